// Name checks and the system's font files.
#include "commands/NameChecks.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "foundation/Constants.h"
#include "foundation/MsgBox.h"
#include "foundation/Utils.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qv {

std::function<void(TDoc&, TField&)> ShowExistingBookmark;

namespace {

// The code points of a UTF-8 text with their encoded pieces (a byte that
// starts no valid sequence stands for itself).
std::vector<std::pair<uint32_t, std::string>> NcCodePoints(const std::string& Text) {
    std::vector<std::pair<uint32_t, std::string>> Out;
    for (size_t I = 0; I < Text.size();) {
        const uint8_t B = uint8_t(Text[I]);
        size_t Length = B < 0x80 ? 1 : (B >> 5) == 6 ? 2 : (B >> 4) == 14 ? 3 : (B >> 3) == 30 ? 4 : 1;
        if (I + Length > Text.size()) Length = 1;
        uint32_t C = Length == 1 ? B : Length == 2 ? B & 0x1F : Length == 3 ? B & 0x0F : B & 0x07;
        bool Valid = true;
        for (size_t K = 1; K < Length; ++K) {
            const uint8_t Next = uint8_t(Text[I + K]);
            if ((Next & 0xC0) != 0x80) Valid = false;
            C = (C << 6) | (Next & 0x3F);
        }
        if (!Valid) {
            Length = 1;
            C = B;
        }
        Out.emplace_back(C, Text.substr(I, Length));
        I += Length;
    }
    return Out;
}

// The code page 1252 code of the typographic quotes and guillemets among code
// points (0 for others).
uint32_t NcWindowsCode(uint32_t C) {
    switch (C) {
    case 0x201E: return 132;
    case 0x2018: return 145;
    case 0x2019: return 146;
    case 0x201C: return 147;
    case 0x201D: return 148;
    default: return C < 256 ? C : 0;
    }
}

bool NcIsBookmarkQuote(uint32_t Code) {
    switch (Code) {
    case 34: case 39: case 96: case 132: case 145: case 146: case 147: case 148: case 171: case 187: return true;
    default: return false;
    }
}

bool NcIsClipRefused(uint32_t Code) {
    switch (Code) {
    case 34: case 42: case 47: case 58: case 60: case 62: case 63: case 91: case 92: case 93: case 123: case 124:
    case 125: case 132: case 147: case 148: case 171: case 187:
        return true;
    default: return false;
    }
}

std::string NcLower(std::string S) {
    for (char& C : S) C = char(std::tolower(uint8_t(C)));
    return S;
}

} // namespace

bool CheckBookmarkName(std::string& Name, TDoc* Doc) {
    if (Name.empty()) {
        ShowInfoBox("Please specify a name for the bookmark.");
        return false;
    }
    if (NcLower(Name) == "_picturebullets") {
        ShowInfoBox(FormatMessage("\"%s\" is a reserved bookmark name. Please choose another name.", Name));
        return false;
    }
    std::replace(Name.begin(), Name.end(), ' ', '_');
    for (const auto& [C, Piece] : NcCodePoints(Name)) {
        if (C == '_') continue;
        const uint32_t Code = NcWindowsCode(C);
        const bool Delimiter = C < 128 && WordSeparators.Contains(uint8_t(C));
        if (Delimiter || NcIsBookmarkQuote(Code)) {
            ShowInfoBox(FormatMessage("Bookmark names cannot contain the following character:\r\r%s", Piece));
            return false;
        }
    }
    if (Name[0] >= '0' && Name[0] <= '9') {
        ShowInfoBox("Bookmark names must begin with a letter.");
        return false;
    }
    if (!Doc) return true;
    TField* Existing = Doc->FindBookmark(Name);
    if (!Existing) return true;
    if (ShowExistingBookmark) ShowExistingBookmark(*Doc, *Existing);
    ShowInfoBox(FormatMessage("Bookmark \"%s\" already exists. Please choose another name.", Name));
    return false;
}

bool CheckClipName(const std::string& Name, const std::string& Folder, const std::string& Extension,
                   const std::string& CurrentFile) {
    if (Name.empty()) {
        ShowInfoBox("Please specify a non-blank clip name.");
        return false;
    }
    const auto Points = NcCodePoints(Name);
    if (Points.size() > 128) {
        ShowInfoBox("The clip name is too long.");
        return false;
    }
    for (const auto& [C, Piece] : Points) {
        if (NcIsClipRefused(NcWindowsCode(C)) || C < 32) {
            ShowInfoBox(FormatMessage("The clip name contains invalid character: \"%s\"", Piece));
            return false;
        }
    }
    if (Name == "." || Name == "..") {
        ShowInfoBox(FormatMessage("The clip name contains invalid character: \"%s\"", "."));
        return false;
    }
    const std::string Wanted = NcLower(Name + Extension);
    const std::string Current = NcLower(std::filesystem::path(CurrentFile).filename().string());
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
        const std::string File = NcLower(Entry.path().filename().string());
        if (File != Wanted || File == Current) continue;
        ShowInfoBox(FormatMessage("A clip with same name (\"%s\") is already present in the current clip folder. "
                                  "Please choose a different name.",
                                  Name));
        return false;
    }
    return true;
}

TSystemFontFiles BuildFontFileList(const std::vector<std::pair<std::string, TFontFileEntry>>& Fonts) {
    TSystemFontFiles Out;
    for (const auto& [Family, Entry] : Fonts) {
        Out.Families.emplace_back(Family, int32_t(Out.Files.size()));
        Out.Files.push_back(Entry);
    }
    auto ByName = [](const auto& A, const auto& B) { return A.first < B.first; };
    std::stable_sort(Out.Families.begin(), Out.Families.end(), ByName);
    const size_t Count = Out.Families.size();
    for (size_t I = 0; I < Count;) {
        size_t End = I;
        while (End < Count && Out.Families[End].first == Out.Families[I].first) ++End;
        bool Has[4] = {};
        int32_t Lowest = -1;
        for (size_t K = I; K < End; ++K) {
            const TFontFileEntry& F = Out.Files[size_t(Out.Families[K].second)];
            Has[F.Style & 3] = true;
            if (Lowest < 0 || F.Style < Out.Files[size_t(Lowest)].Style) Lowest = Out.Families[K].second;
        }
        for (int32_t Style = 0; Style < 4; ++Style) {
            if (Has[Style]) continue;
            TFontFileEntry Copy{Out.Files[size_t(Lowest)].File, Style};
            Out.Families.emplace_back(Out.Families[I].first, int32_t(Out.Files.size()));
            Out.Files.push_back(Copy);
        }
        I = End;
    }
    std::stable_sort(Out.Families.begin(), Out.Families.end(), ByName);
    return Out;
}

TSystemFontFiles ListSystemFontFiles() {
    std::vector<std::pair<std::string, TFontFileEntry>> Fonts;
    FcConfig* Config = FcInitLoadConfigAndFonts();
    if (!Config) return {};
    FcPattern* Pattern = FcPatternCreate();
    FcObjectSet* Objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* Set = Pattern && Objects ? FcFontList(Config, Pattern, Objects) : nullptr;
    for (int I = 0; Set && I < Set->nfont; ++I) {
        FcPattern* Font = Set->fonts[I];
        FcChar8* File = nullptr;
        if (FcPatternGetString(Font, FC_FILE, 0, &File) != FcResultMatch || !File) continue;
        int Weight = FC_WEIGHT_REGULAR, Slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(Font, FC_WEIGHT, 0, &Weight);
        FcPatternGetInteger(Font, FC_SLANT, 0, &Slant);
        const int32_t Style = (Weight >= FC_WEIGHT_BOLD ? 1 : 0) | (Slant != FC_SLANT_ROMAN ? 2 : 0);
        // Every family name the font gives, each once.
        std::vector<std::string> Seen;
        FcChar8* Family = nullptr;
        for (int K = 0; FcPatternGetString(Font, FC_FAMILY, K, &Family) == FcResultMatch; ++K) {
            const std::string Name(reinterpret_cast<const char*>(Family));
            if (std::find(Seen.begin(), Seen.end(), Name) != Seen.end()) continue;
            Seen.push_back(Name);
            Fonts.push_back({Name, TFontFileEntry{reinterpret_cast<const char*>(File), Style}});
        }
    }
    if (Set) FcFontSetDestroy(Set);
    if (Objects) FcObjectSetDestroy(Objects);
    if (Pattern) FcPatternDestroy(Pattern);
    FcConfigDestroy(Config);
    return BuildFontFileList(Fonts);
}

bool GoToBookmarkByIndex(TDoc& Doc, int32_t Index) {
    if (Index < 0 || size_t(Index) >= Doc.Bookmarks.size() || !Doc.Bookmarks[size_t(Index)]) return false;
    TDocRange Range;
    Doc.GetFieldRange(*Doc.Bookmarks[size_t(Index)], Range);
    Doc.ClearSelection(0);
    Doc.MoveCaretTo(Range.Start.Par, Range.Start.Offset, 0, 0);
    Doc.ScrollCaretIntoView(1);
    return true;
}

std::vector<std::string> CollectThesaurusWindows() { return {}; }

} // namespace qv
