#include "formats/SaveAsWeb.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/ObjectRefs.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "files/DocFormats.h"
#include "files/HtmlWriter.h"
#include "files/SaveCommands.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

namespace qv {

namespace {

std::string SwLower(std::string S) {
    for (char& C : S) C = char(std::tolower(uint8_t(C)));
    return S;
}

// Puts the plan in place for one write and takes it away afterwards.
struct TSwPlanScope {
    explicit TSwPlanScope(THtmlPagePlan Plan) { HtmlPagePlan = std::move(Plan); }
    ~TSwPlanScope() { HtmlPagePlan = THtmlPagePlan{}; }
};

void SwNameShape(TShape* Shape, TWebPictureNaming& Naming) {
    if (!Shape || !Shape->Picture) return;
    MakeWebPictureName(Naming, Shape->Picture.get(), std::string());
    Shape->ExportNumber = int32_t(Naming.Names.size());
}

} // namespace

std::string MakeWebPictureName(TWebPictureNaming& Naming, const TDocGraphic* Picture, const std::string& SourceFile) {
    std::string Ext = ".png";
    if (!SourceFile.empty()) Ext = ExtractFileExt(SourceFile);
    else if (Picture && Picture->Kind == pkJpeg) Ext = ".jpg";
    for (;;) {
        char Number[16];
        std::snprintf(Number, sizeof Number, "%.6d", int(Naming.Counter));
        std::string Digits = Number;
        if (Naming.Clipboard) Digits = std::to_string(Naming.Tick) + Digits;
        ++Naming.Counter;
        const std::string Name = Naming.Prefix + "Img" + Digits + Ext;
        if (!FileExists(Naming.PageFolder + Name)) {
            Naming.Names.push_back(Name);
            return Name;
        }
    }
}

void AssignWebPictureNames(TDoc& Doc, TWebPictureNaming& Naming, const std::string& Background, const TDocRange* Selection) {
    Naming.Counter = 1;
    Naming.Names.clear();
    std::error_code Error;
    if (!Background.empty() && std::filesystem::is_regular_file(Background, Error))
        MakeWebPictureName(Naming, nullptr, Background);
    int32_t First = 0;
    int32_t Last = Doc.StoryParCounts[stMain] + Doc.StoryParCounts[stFootnotes] + Doc.StoryParCounts[stEndnotes] - 1;
    if (Selection) {
        First = Selection->Start.Par;
        Last = Selection->End.Par;
    }
    Last = std::min(Last, Doc.ParCount() - 1);
    std::set<const TShape*> Bullets;
    for (int32_t I = std::max(0, First); I <= Last; ++I) {
        const TPar& P = *Doc.Pars[size_t(I)];
        if (const TAutoList* List = P.List()) {
            const int32_t Level = std::clamp(GetParFormatField(P.ParFormat, paListLevel), 0, ListLevelCount - 1);
            TShape* Bullet = List->Levels[size_t(Level)].PictureBullet;
            if (Bullet && Bullets.insert(Bullet).second) SwNameShape(Bullet, Naming);
        }
        const TMemory& M = P.Content;
        for (int32_t K = 0; K < M.Size;) {
            if (M.Data[K] != 0) {
                K += FindZeroByte(M.Data + K, M.Size - K);
                continue;
            }
            if (M.Size - K < ContentItemSize) break;
            const uint8_t Code = M.Data[K + 1];
            const int32_t Value = ItemValueAt(M.Data + K);
            if (Code == icShape) SwNameShape(RefTarget<TShape>(Value), Naming);
            else if (Code == icFieldStart)
                if (TField* F = FieldOfRef(Value); F && F->Kind == fkAnchored) SwNameShape(F->FieldObject, Naming);
            K += ContentItemSize;
        }
    }
}

bool IsOwnWebPictureName(const std::string& Name) {
    if (Name.size() < 5 || Name.compare(0, 3, "Img") != 0) return false;
    const size_t Dot = Name.find('.', 3);
    if (Dot == std::string::npos || Dot == 3) return false;
    for (size_t I = 3; I < Dot; ++I)
        if (!std::isdigit(uint8_t(Name[I]))) return false;
    static const char* const Exts[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};
    const std::string Ext = SwLower(Name.substr(Dot));
    return std::any_of(std::begin(Exts), std::end(Exts), [&Ext](const char* E) { return Ext == E; });
}

void RemoveOwnWebPictures(const std::string& Folder) {
    std::error_code Error;
    if (!std::filesystem::is_directory(Folder, Error)) return;
    std::vector<std::filesystem::path> Own;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
        std::error_code E;
        if (Entry.is_regular_file(E) && !Entry.is_symlink(E) && IsOwnWebPictureName(Entry.path().filename().string()))
            Own.push_back(Entry.path());
    }
    for (const auto& Path : Own) std::filesystem::remove(Path, Error);
}

std::string WebPictureFolderPrefix(const std::string& PagePath, bool Separate) {
    if (!Separate) return {};
    return RemoveFileExt(ExtractFileName(PagePath)) + "_files/";
}

std::string OfferedWebPageName(const TDoc& Doc) {
    std::string Name = Doc.DocFileName;
    if (Options.LoadSave.Flags & 0x80) Name = GetDefaultFilesFolder() + ExtractFileName(Name);
    return RemoveFileExt(Name) + ".htm";
}

int32_t WriteWebPage(TDoc& Doc, const std::string& Path, const TWebPageFields& Fields) {
    TWebPictureNaming Naming;
    Naming.PageFolder = ExtractFilePath(Path);
    if (!Naming.PageFolder.empty() && Naming.PageFolder.back() != '/') Naming.PageFolder += '/';
    Naming.Prefix = WebPictureFolderPrefix(Path, Options.SaveAsWeb.SepFldr != 0);
    // Pictures this program wrote into the page's folder before are replaced;
    // files the user put there stay.
    if (!Naming.Prefix.empty()) RemoveOwnWebPictures(Naming.PageFolder + Naming.Prefix);
    AssignWebPictureNames(Doc, Naming, Options.SaveAsWeb.BkImg);
    THtmlPagePlan Plan;
    Plan.Prepared = true;
    Plan.FolderPrefix = Naming.Prefix;
    Plan.PictureNames = Naming.Names;
    std::error_code Error;
    const std::string& Background = Options.SaveAsWeb.BkImg;
    if (!Background.empty() && std::filesystem::is_regular_file(Background, Error)) Plan.BackgroundNumber = 1;
    Plan.Title = Fields.Title;
    Plan.Keywords = Fields.Keywords;
    Plan.Author = Fields.Author;
    TSwPlanScope Scope(std::move(Plan));
    return DocSaveToPath(Doc, Path, true);
}

// ---------------------------------------------------------------------------

TWebPageLayout::TWebPageLayout(TDoc& Doc) : FDoc(Doc) {
    Doc.RebuildFieldIndex();
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkNoteRef) FNotes = true;
    if (FNotes) {
        for (auto& S : Doc.Sections) {
            FRestarts.emplace_back(S->FootnoteSettings.RestartMode, S->EndnoteSettings.RestartMode);
            // Continuous numbers: the low byte is the restart kind.
            S->FootnoteSettings.RestartMode &= ~0xFF;
            S->EndnoteSettings.RestartMode &= ~0xFF;
        }
    }
    if (Doc.CollapsedRangeCount() > 0) {
        FCollapsed = true;
        Doc.CollapsedRanges.clear();
    }
    if (FNotes || FCollapsed) Doc.RelayoutAll();
    Doc.PaginateAll();
}

void TWebPageLayout::Restore() {
    if (FDone) return;
    FDone = true;
    if (FNotes)
        for (size_t I = 0; I < FDoc.Sections.size() && I < FRestarts.size(); ++I) {
            FDoc.Sections[I]->FootnoteSettings.RestartMode = FRestarts[I].first;
            FDoc.Sections[I]->EndnoteSettings.RestartMode = FRestarts[I].second;
        }
    if (FCollapsed) FDoc.SetSwitch(dsCollapsedListStale, true);
    if (FNotes || FCollapsed) FDoc.RelayoutAll();
}

// ---------------------------------------------------------------------------

TClipboardWebPage::TClipboardWebPage(TDoc& Source, const TDocRange& Range) {
    TWebPictureNaming Naming;
    Naming.PageFolder = HtmlClipboardFolder;
    Naming.Clipboard = true;
    Naming.Tick = GetTickCount31();
    AssignWebPictureNames(Source, Naming, std::string(), &Range);
    THtmlPagePlan Plan;
    Plan.Prepared = true;
    Plan.Clipboard = true;
    Plan.PictureNames = std::move(Naming.Names);
    HtmlPagePlan = std::move(Plan);
}

TClipboardWebPage::~TClipboardWebPage() { HtmlPagePlan = THtmlPagePlan{}; }

} // namespace qv
