/*
 * Realises fonts for character formats, measures them once and keeps them for reuse, together with
 * their kerning pairs. A request is first compared with the current font, then with the cache, and
 * only then is a font created, selected and measured; the same eight format slots decide a match
 * for fonts and for kerning. The current font, its context and the current pairs are shared
 * globals, so a font must be selected in a context before pairs or code-page widths are read from
 * it. Separate readers take character coverage and family names straight from font tables,
 * checking the size of each read.
 */
#include "foundation/SharedFont.h"

#include "foundation/Encrypt.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "platform/CodePages.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qv {

// Points into the font manager's SharedFonts, which owns the object.
TSharedFont* CurrentSharedFont = nullptr;
// Null means that no context is known to hold the current font, so the next call that asks for
// selection selects it again.
HDC CurrentFontDC = nullptr;
TKerningPairs* CurrentKerningPairs = nullptr;

namespace {

// The sizes are compared first because std::equal reads as many characters of B as A has. The
// casts keep bytes above 127 from reaching tolower as negative values, which it does not accept.
bool SameFaceText(const std::string& A, const std::string& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(uint8_t(X)) == std::tolower(uint8_t(Y));
           });
}

// The font-table entry of a format, or null when the table has no such index.
const TRegFont* EntryOf(const int32_t* Format) {
    if (!FontManagerExists()) return nullptr;
    return FontManager().Font(Format[0]);
}

const TFontFamily* FamilyOf(const TRegFont* Entry) {
    // An entry that is not installed has no family, even if its index is in range. Callers then
    // fall back on the entry's own face name.
    if (!Entry || !Entry->Installed || !FontManagerExists()) return nullptr;
    const auto& Families = FontManager().Families;
    if (Entry->FamilyIndex < 0 || Entry->FamilyIndex >= int32_t(Families.size())) return nullptr;
    return Families[size_t(Entry->FamilyIndex)].get();
}

// The caller's context comes first, then the service context if there is one, then the screen.
HDC MeasuringDC(HDC Dc) { return Dc ? Dc : (ServiceDC ? ServiceDC : ScreenDC()); }

} // namespace

// Format must point to all 23 slots. They are all copied, though only eight of them take part in
// comparisons.
TFormatKey MakeFormatKey(const int32_t* Format, int32_t Height) {
    TFormatKey Key{};
    std::copy(Format, Format + FormatKeySlotCount, Key.begin());
    Key[1] = Height;
    return Key;
}

// Slot 1 of Format is not looked at; Height stands in for it, as it does in the key.
bool SameSharedFontKey(const TFormatKey& Key, const int32_t* Format, int32_t Height) {
    return Key[0] == Format[0] && Key[1] == Height && Key[2] == Format[2] && Key[3] == Format[3] &&
           Key[4] == Format[4] && Key[5] == Format[5] && Key[6] == Format[6] && Key[18] == Format[18];
}

int32_t WideCharWidth(HDC Dc, uint32_t Code) {
    TABC Abc;
    if (!Dc || !Dc->GetCharABCWidthsW(Code, Code, &Abc)) return 0;
    // A and C may be negative where a glyph overhangs its cell: -1, 9 and 1 give an advance of 9.
    return Abc.A + int32_t(Abc.B) + Abc.C;
}

// Starts from a default structure, so the width stays unset and a format without a table entry
// keeps the default face and character set. The family's name is preferred; without a family the
// font manager is asked for a substitute.
void MakeLogFont(const int32_t* Format, TLogFont& LogFont) {
    LogFont = TLogFont();
    LogFont.Weight = Format[2] == 1 ? FW_BOLD : FW_NORMAL;
    LogFont.Height = Format[1];
    LogFont.Italic = uint8_t(Format[3]);
    LogFont.Underline = uint8_t(Format[6]);
    LogFont.StrikeOut = uint8_t(Format[4]);
    const TRegFont* Entry = EntryOf(Format);
    if (!Entry) return;
    LogFont.CharSet = uint8_t(Entry->Charset);
    if (const TFontFamily* F = FamilyOf(Entry)) LogFont.SetFaceName(F->Name);
    else LogFont.SetFaceName(FontManager().GetSubstituteName(Entry->FaceName, false));
}

// The steps build on each other: the logical font is realised at its natural width, then again if
// scaled, then the face obtained is compared with the one wanted, which may realise it once more.
// Line height and widths are taken last because they must describe the final font. That font stays
// selected in Dc.
TSharedFont::TSharedFont(const int32_t* Format, int32_t Height, HDC Dc, bool DoNotRemember) {
    Dc = MeasuringDC(Dc);
    Key = MakeFormatKey(Format, Height);
    const TRegFont* Entry = EntryOf(Key.data());
    const TFontFamily* Family = FamilyOf(Entry);
    std::string Wanted = Family ? Family->Name : (Entry ? Entry->FaceName : std::string());
    // True when the face belongs to an installed family or the font manager names a substitute for
    // it. It decides below whether a face that was found under its own name may be kept.
    bool SubstituteKnown = Family != nullptr ||
                           (Entry && FontManagerExists() && !FontManager().GetSubstituteName(Entry->FaceName, true).empty());
    TLogFont Lf;
    MakeLogFont(Key.data(), Lf);
    // For these three East Asian families the set becomes the default one, so the retry for ANSI
    // requests further down does not apply to them.
    if (Family && (Family->Charset == SHIFTJIS_CHARSET || Family->Charset == GB2312_CHARSET ||
                   Family->Charset == CHINESEBIG5_CHARSET))
        Lf.CharSet = DEFAULT_CHARSET;
    // Layout draws underlines and strike-outs itself.
    Lf.Underline = 0;
    Lf.StrikeOut = 0;

    // Metrics can be read only after the new font is selected, so creating, selecting and
    // measuring stay together. Each later change to Lf needs another call to take effect.
    auto Realise = [&] {
        Handle = CreateFontIndirect(Lf);
        // Where fonts land in memory is a little randomness for the key pool.
        EncryptionManager().AddEntropy(uint8_t(reinterpret_cast<uintptr_t>(Handle.get())));
        Dc->SelectFont(Handle);
        Dc->GetTextMetrics(Metrics);
    };
    Realise();
    int32_t Scale = Key[18];
    // The natural average width is known only from the first realisation, hence the second one for
    // scaled text. At 100, zero or a negative scale the width stays 0, which lets the font keep
    // its own proportions; the lower limit of 1 keeps a very small scale from falling back to that
    // meaning.
    if (Scale != 100 && Scale > 0) {
        Lf.Width = std::max(1, ScaleByPercent(Metrics.AveCharWidth, Scale));
        Realise();
    }
    // This is the face really selected, which can differ from the one requested when the system
    // replaces a missing font.
    std::string Used = Dc->GetTextFace();
    if (SameFaceText(Used, Wanted)) {
        if (!SubstituteKnown) {
            // The system has the face, but it is no family of ours: use the fallback.
            Lf.SetFaceName(FallbackFaceName);
            Realise();
        }
    } else {
        int32_t Cs = Lf.CharSet;
        // Symbol bytes stay symbol bytes on a stand-in face: asked again in the
        // default set, they would be Latin text and their private-range characters
        // (list bullets, symbols pasted as Unicode) would find no glyph at all.
        // Bytes of any other set keep their set too: a stand-in for a Cyrillic or
        // Greek face not installed here is found by name alone, and asked again in
        // the default set it would show the bytes' Latin letters.
        bool Retry = Cs == ANSI_CHARSET && Family && Family->Charset != SYMBOL_CHARSET;
        if (Retry) {
            Lf.CharSet = DEFAULT_CHARSET;
            Realise();
            Used = Dc->GetTextFace();
        }
        // Asked may already be a substitute and differ from Wanted. If X is wanted, Y is its
        // substitute and Y is what was obtained, Used equals Asked and nothing is noted.
        std::string Asked = Lf.GetFaceName();
        if (!DoNotRemember && FontManagerExists() && !SameFaceText(Used, Asked)) {
            // Each replacement is noted once; later fonts of that name ask for it directly.
            TFontManager& M = FontManager();
            bool Known = std::any_of(M.RequestedFaces.begin(), M.RequestedFaces.end(),
                                     [&](const std::string& R) { return SameFaceText(R, Asked); });
            if (!Known) {
                // The two lists run in parallel: the same index holds the requested face and the
                // face that replaced it, so both must grow together.
                M.RequestedFaces.push_back(Asked);
                M.ActualFaces.push_back(Used);
            }
        }
    }
    // With ascent 15, descent 4 and external leading 1, BelowBase is 5 and LineHeight is 20.
    BelowBase = Metrics.Descent + Metrics.ExternalLeading;
    LineHeight = Metrics.Ascent + BelowBase;
    // All 256 widths are asked for in one call. If that fails, each character is asked for alone,
    // and one that still fails counts as 0 wide.
    if (!Dc->GetCharWidth(0, 255, Widths.data()))
        for (int C = 255; C >= 0; --C)
            if (!Dc->GetCharWidth(uint32_t(C), uint32_t(C), &Widths[size_t(C)])) Widths[size_t(C)] = 0;
}

int32_t TSharedFont::CodePageCharWidth(HDC Dc, int32_t CodePage, uint8_t B) {
    // One code page is remembered at a time; a request for another page discards the widths
    // measured so far.
    if (CodePageWidthsPage != CodePage) {
        CodePageWidths.fill(NotMeasured);
        CodePageWidthsPage = CodePage;
    }
    int32_t& Width = CodePageWidths[B];
    if (Width != NotMeasured) return Width;
    std::u16string W;
    // A byte the code page cannot convert is read as Windows-1252 instead. Only the first UTF-16
    // unit of the result is measured, and an empty result is 0 wide.
    if (!MultiByteToWide(CodePage, std::string(1, char(B)), W)) W = Cp1252ToWide(std::string(1, char(B)));
    Width = W.empty() ? 0 : WideCharWidth(Dc, W[0]);
    return Width;
}

// Adds up the stored widths without kerning or a context. The sum is kept in 64 bits and clamped,
// so a very long text cannot wrap around; the cast to uint8_t keeps bytes above 127 from becoming
// negative indices.
int32_t TSharedFont::TextWidth(const std::string& Text) const {
    int64_t W = 0;
    for (char C : Text) W += Widths[uint8_t(C)];
    return int32_t(std::clamp<int64_t>(W, INT32_MIN, INT32_MAX));
}

// Each path makes the returned font current and counts one more use. The pointer stays owned by
// SharedFonts, so callers must not delete it.
TSharedFont* TFontManager::SelectSharedFont(const int32_t* Format, int32_t Height, HDC Dc, bool Select, bool DoNotRemember) {
    if (CurrentSharedFont && SameSharedFontKey(CurrentSharedFont->Key, Format, Height)) {
        // Selection is skipped when the context is recorded as holding this font already. Code
        // that selects another font there must put the old one back or reset CurrentFontDC, or
        // text would be measured in the wrong font.
        if (Select && Dc && Dc != CurrentFontDC) {
            Dc->SelectFont(CurrentSharedFont->Handle);
            CurrentFontDC = Dc;
        }
        ++CurrentSharedFont->UseCount;
        return CurrentSharedFont;
    }
    for (auto& F : SharedFonts) {
        // The current font was ruled out above, so it is not compared again.
        if (F.get() == CurrentSharedFont || !SameSharedFontKey(F->Key, Format, Height)) continue;
        CurrentSharedFont = F.get();
        if (Select && Dc) {
            Dc->SelectFont(F->Handle);
            CurrentFontDC = Dc;
        } else {
            // The current font has changed but was selected nowhere, so the recorded context would
            // be wrong.
            CurrentFontDC = nullptr;
        }
        ++F->UseCount;
        return F.get();
    }
    // Creating a font selects it in order to measure it, even when Select is false. The context
    // really used is therefore the one recorded below, and it may be the service or screen
    // context.
    HDC Target = MeasuringDC(Dc);
    auto F = std::make_unique<TSharedFont>(Format, Height, Target, DoNotRemember);
    TSharedFont* Result = F.get();
    SharedFonts.insert(SharedFonts.begin(), std::move(F));
    CurrentSharedFont = Result;
    ++Result->UseCount;
    CurrentFontDC = Target;
    return Result;
}

// Puts the most used fonts first, where the cache search meets them soonest; fonts with equal
// counts keep their order. Only the owning pointers move, so CurrentSharedFont stays valid.
void TFontManager::SortSharedFontsByUse() {
    std::stable_sort(SharedFonts.begin(), SharedFonts.end(),
                     [](const auto& A, const auto& B) { return A->UseCount > B->UseCount; });
}

// On a hit Dc is not touched. On a miss the pairs are read from whatever font is selected in it,
// so the font of this format and height must be selected there beforehand, or the wrong pairs
// would be cached under this key.
TKerningPairs* TFontManager::SelectKerningPairs(const int32_t* Format, int32_t Height, HDC Dc) {
    auto Same = [&](const TKerningPairs* P) {
        return P && P->Key[0] == Format[0] && P->Key[1] == Height && P->Key[2] == Format[2] && P->Key[3] == Format[3] &&
               P->Key[4] == Format[4] && P->Key[5] == Format[5] && P->Key[6] == Format[6] && P->Key[18] == Format[18];
    };
    if (Same(CurrentKerningPairs)) return CurrentKerningPairs;
    // Searched from the end, where the latest additions are.
    for (size_t I = KerningCache.size(); I-- > 0;)
        if (Same(KerningCache[I].get())) return CurrentKerningPairs = KerningCache[I].get();
    KerningCache.push_back(std::make_unique<TKerningPairs>(Format, Height, MeasuringDC(Dc)));
    return CurrentKerningPairs = KerningCache.back().get();
}

// Builds the face's whole character list for each call and searches it from the start, so for many
// characters of one face a single FaceCharacters call is cheaper. Codes that list leaves out, such
// as those below 32 or 173, give false.
bool TFontManager::FaceCoversChar(const std::string& FaceName, int32_t Code) const {
    std::vector<int32_t> Codes;
    bool Flag = false;
    FaceCharacters(FaceName, Codes, Flag);
    return std::find(Codes.begin(), Codes.end(), Code) != Codes.end();
}

void TFontManager::FaceCharacters(const std::string& FaceName, std::vector<int32_t>& Codes, bool& Flag) const {
    TLogFont Lf;
    Lf.Weight = FW_NORMAL;
    Lf.CharSet = DEFAULT_CHARSET;
    Lf.OutPrecision = OUT_CHARACTER_PRECIS;
    Lf.SetFaceName(FaceName);
    HDC Dc = MeasuringDC(nullptr);
    // The measuring context is shared, and CurrentFontDC may record it as holding the current
    // font. The old font is put back below so that this record stays true.
    HFONT Old = Dc->SelectFont(CreateFontIndirect(Lf));
    ReadFontCmapRanges(Dc, Codes, Flag);
    Dc->SelectFont(Old);
}

// ---------------------------------------------------------------------------

TKerningPairs::TKerningPairs(const int32_t* Format, int32_t Height, HDC Dc) {
    Key = MakeFormatKey(Format, Height);
    Dc = MeasuringDC(Dc);
    uint32_t N = Dc->GetKerningPairs(0, nullptr);
    // With no pairs, or more than the memory block may hold, the index stays empty and each lookup
    // gives 0.
    if (N == 0 || N > uint32_t(MaxSize / 8)) return;
    std::vector<TKerningPair> Pairs(N);
    // The second call reports how many pairs it really filled in, and only those are stored.
    N = Dc->GetKerningPairs(N, Pairs.data());
    SetSize(int32_t(N) * 8);
    for (uint32_t I = 0; I < N; ++I) {
        // Each record is packed as two bytes for the first character, two for the second and four
        // for the amount. PairAt reads the same layout.
        uint8_t* P = Data + 8 * I;
        std::memcpy(P, &Pairs[I].First, 2);
        std::memcpy(P + 2, &Pairs[I].Second, 2);
        std::memcpy(P + 4, &Pairs[I].Amount, 4);
        // Pairs with a character outside a single byte are stored but not indexed, so
        // KerningAmount does not look for them.
        if (Pairs[I].First < 256 && Pairs[I].Second < 256) {
            TIndexEntry& E = Index[Pairs[I].First];
            // An entry describes one unbroken run, which requires pairs with the same first
            // character to be adjacent. If pairs 10, 11 and 12 share it, First is 10 and Count is
            // 3.
            if (E.Count == 0) E.First = int32_t(I);
            ++E.Count;
        }
    }
}

TKerningPair TKerningPairs::PairAt(int32_t I) const {
    TKerningPair P;
    // An index out of range gives a default pair instead of reading outside the block.
    if (I < 0 || I >= PairCount()) return P;
    std::memcpy(&P.First, Data + 8 * I, 2);
    std::memcpy(&P.Second, Data + 8 * I + 2, 2);
    std::memcpy(&P.Amount, Data + 8 * I + 4, 4);
    return P;
}

int32_t KerningAmount(const TKerningPairs& Pairs, uint8_t First, uint8_t Second) {
    const TKerningPairs::TIndexEntry& E = Pairs.Index[First];
    if (E.Count == 0) return 0;
    // Walks the run backwards and relies on the second characters ascending, so a smaller one ends
    // the search. With seconds 65, 86 and 89, a search for 87 passes 89, meets 86 and returns 0.
    for (int32_t I = E.First + E.Count - 1; I >= E.First; --I) {
        TKerningPair P = Pairs.PairAt(I);
        if (P.Second < Second) return 0;
        if (P.Second == Second) return P.Amount;
    }
    return 0;
}

void ReadFontCmapRanges(HDC Dc, std::vector<int32_t>& Codes, bool& Flag) {
    Codes.clear();
    Flag = false;
    const uint32_t Cmap = FontTableTag("cmap");
    auto Read = [&](uint32_t Offset, uint8_t* Buffer, uint32_t Size) {
        // A short read counts as a failure, and so does a null context; both lead to the fallback
        // range below.
        return Dc && Dc->GetFontData(Cmap, Offset, Buffer, Size) == Size;
    };
    auto Be16 = [](const uint8_t* P) { return uint16_t((P[0] << 8) | P[1]); };
    std::vector<uint16_t> Starts, Ends;
    uint8_t Header[4];
    if (Read(0, Header, 4)) {
        uint16_t Records = Be16(Header + 2);
        for (uint32_t I = 0; I < Records; ++I) {
            uint8_t R[8];
            if (!Read(4 + 8 * I, R, 8)) break;
            uint16_t Platform = Be16(R), Encoding = Be16(R + 2);
            uint32_t Offset = uint32_t(R[4]) << 24 | uint32_t(R[5]) << 16 | uint32_t(R[6]) << 8 | R[7];
            // Of the Windows records, only the symbol (0) and Unicode (1) encodings are
            // considered.
            if (Platform != 3 || (Encoding != 0 && Encoding != 1)) continue;
            uint8_t Word[2];
            if (Read(Offset, Word, 2) && Be16(Word) == 4 && Read(Offset + 6, Word, 2)) {
                // Format 4 stores twice the number of segments here. Clearing the low bit keeps
                // the count even, so the two-byte reads below stay inside the buffers.
                uint16_t SegX2 = Be16(Word) & 0xFFFE;
                std::vector<uint8_t> EndBytes(SegX2), StartBytes(SegX2);
                // The end codes start at 14 and are followed by two bytes of padding, then the
                // start codes. For four segments SegX2 is 8: ends fill bytes 14 to 21 and starts
                // begin at 24.
                if (SegX2 > 0 && Read(Offset + 14, EndBytes.data(), SegX2) &&
                    Read(Offset + 16 + SegX2, StartBytes.data(), SegX2)) {
                    for (uint32_t S = 0; S < SegX2; S += 2) {
                        Ends.push_back(Be16(&EndBytes[S]));
                        Starts.push_back(Be16(&StartBytes[S]));
                    }
                    Flag = true;
                }
            }
            break;   // the first Windows map decides, whatever its format
        }
    }
    // Flag stays false here, which tells the caller that the codes are assumed and not read from
    // the font. The range 0-255 yields 190 codes once the exclusions below are applied.
    if (Starts.empty()) {
        Starts = {0, 0xFFFF};
        Ends = {255, 0xFFFF};
    }
    for (size_t S = 0; S < Starts.size(); ++S) {
        int32_t First = Starts[S], Last = Ends[S];
        // Segments wholly below 32 hold nothing to list. One that ends at 0xFFFF is skipped whole;
        // the format closes its list with such a segment.
        if ((First < 32 && Last < 32) || Last == 0xFFFF) continue;
        for (int32_t C = std::max(32, First); C <= Last; ++C)
            if (!(C >= 128 && C <= 160) && C != 173) Codes.push_back(C);
    }
}

// Rows must stay in ascending order without overlaps, because FindUnicodeBlock searches by halves
// and returns the row number. Fewer rows than UnicodeBlockCount would leave zeroed ones at the end
// and break that order.
const std::array<TUnicodeBlock, UnicodeBlockCount> UnicodeBlocks = {{
    {0x0020, 0x007F, "Basic Latin"},
    {0x0080, 0x00FF, "Latin-1"},
    {0x0100, 0x017F, "Latin Extended-A"},
    {0x0180, 0x024F, "Latin Extended-B"},
    {0x0250, 0x02AF, "IPA Extensions"},
    {0x02B0, 0x02FF, "Spacing Modifier Letters"},
    {0x0300, 0x036F, "Combining Diacritical Marks"},
    {0x0370, 0x03FF, "Greek and Coptic"},
    {0x0400, 0x04FF, "Cyrillic"},
    {0x0500, 0x052F, "Cyrillic Supplementary"},
    {0x0530, 0x058F, "Armenian"},
    {0x0590, 0x05FF, "Hebrew"},
    {0x0600, 0x06FF, "Arabic"},
    {0x0700, 0x074F, "Syriac"},
    {0x0750, 0x077F, "Arabic Supplement"},
    {0x0780, 0x07BF, "Thaana"},
    {0x0900, 0x097F, "Devanagari"},
    {0x0980, 0x09FF, "Bengali"},
    {0x0A00, 0x0A7F, "Gurmukhi"},
    {0x0A80, 0x0AFF, "Gujarati"},
    {0x0B00, 0x0B7F, "Oriya"},
    {0x0B80, 0x0BFF, "Tamil"},
    {0x0C00, 0x0C7F, "Telugu"},
    {0x0C80, 0x0CFF, "Kannada"},
    {0x0D00, 0x0D7F, "Malayalam"},
    {0x0D80, 0x0DFF, "Sinhala"},
    {0x0E00, 0x0E7F, "Thai"},
    {0x0E80, 0x0EFF, "Lao"},
    {0x0F00, 0x0FFF, "Tibetan"},
    {0x1000, 0x109F, "Myanmar"},
    {0x10A0, 0x10FF, "Georgian"},
    {0x1100, 0x11FF, "Hangul Jamo"},
    {0x1200, 0x137F, "Ethiopic"},
    {0x1380, 0x139F, "Ethiopic Supplement"},
    {0x13A0, 0x13FF, "Cherokee"},
    {0x1400, 0x167F, "Unified Canadian Aboriginal Syllabics"},
    {0x1680, 0x169F, "Ogham"},
    {0x16A0, 0x16FF, "Runic"},
    {0x1700, 0x171F, "Tagalog"},
    {0x1720, 0x173F, "Hanunoo"},
    {0x1740, 0x175F, "Buhid"},
    {0x1760, 0x177F, "Tagbanwa"},
    {0x1780, 0x17FF, "Khmer"},
    {0x1800, 0x18AF, "Mongolian"},
    {0x1900, 0x194F, "Limbu"},
    {0x1950, 0x197F, "Tai Le"},
    {0x1980, 0x19DF, "New Tai Lue"},
    {0x19E0, 0x19FF, "Khmer Symbols"},
    {0x1A00, 0x1A1F, "Buginese"},
    {0x1D00, 0x1D7F, "Phonetic Extensions"},
    {0x1D80, 0x1DBF, "Phonetic Extensions Supplement"},
    {0x1DC0, 0x1DFF, "Combining Diacritical Marks Supplement"},
    {0x1E00, 0x1EFF, "Latin Extended Additional"},
    {0x1F00, 0x1FFF, "Greek Extended"},
    {0x2000, 0x206F, "General Punctuation"},
    {0x2070, 0x209F, "Superscripts and Subscripts"},
    {0x20A0, 0x20CF, "Currency Symbols"},
    {0x20D0, 0x20FF, "Combining Diacritical Marks for Symbols"},
    {0x2100, 0x214F, "Letterlike Symbols"},
    {0x2150, 0x218F, "Number Forms"},
    {0x2190, 0x21FF, "Arrows"},
    {0x2200, 0x22FF, "Mathematical Operators"},
    {0x2300, 0x23FF, "Miscellaneous Technical"},
    {0x2400, 0x243F, "Control Pictures"},
    {0x2440, 0x245F, "Optical Character Recognition"},
    {0x2460, 0x24FF, "Enclosed Alphanumerics"},
    {0x2500, 0x257F, "Box Drawing"},
    {0x2580, 0x259F, "Block Elements"},
    {0x25A0, 0x25FF, "Geometric Shapes"},
    {0x2600, 0x26FF, "Miscellaneous Symbols"},
    {0x2700, 0x27BF, "Dingbats"},
    {0x27C0, 0x27EF, "Miscellaneous Mathematical Symbols-A"},
    {0x27F0, 0x27FF, "Supplemental Arrows-A"},
    {0x2800, 0x28FF, "Braille Patterns"},
    {0x2900, 0x297F, "Supplemental Arrows-B"},
    {0x2980, 0x29FF, "Miscellaneous Mathematical Symbols-B"},
    {0x2A00, 0x2AFF, "Supplemental Mathematical Operators"},
    {0x2B00, 0x2BFF, "Miscellaneous Symbols and Arrows"},
    {0x2C00, 0x2C5F, "Glagolitic"},
    {0x2C80, 0x2CFF, "Coptic"},
    {0x2D00, 0x2D2F, "Georgian Supplement"},
    {0x2D30, 0x2D7F, "Tifinagh"},
    {0x2D80, 0x2DDF, "Ethiopic Extended"},
    {0x2E00, 0x2E7F, "Supplemental Punctuation"},
    {0x2E80, 0x2EFF, "CJK Radicals Supplement"},
    {0x2F00, 0x2FDF, "Kangxi Radicals"},
    {0x2FF0, 0x2FFF, "Ideographic Description Characters"},
    {0x3000, 0x303F, "CJK Symbols and Punctuation"},
    {0x3040, 0x309F, "Hiragana"},
    {0x30A0, 0x30FF, "Katakana"},
    {0x3100, 0x312F, "Bopomofo"},
    {0x3130, 0x318F, "Hangul Compatibility Jamo"},
    {0x3190, 0x319F, "Kanbun"},
    {0x31A0, 0x31BF, "Bopomofo Extended"},
    {0x31C0, 0x31EF, "CJK Strokes"},
    {0x31F0, 0x31FF, "Katakana Phonetic Extensions"},
    {0x3200, 0x32FF, "Enclosed CJK Letters and Months"},
    {0x3300, 0x33FF, "CJK Compatibility"},
    {0x3400, 0x4DBF, "CJK Unified Ideographs Extension A"},
    {0x4DC0, 0x4DFF, "Yijing Hexagram Symbols"},
    {0x4E00, 0x9FFF, "CJK Unified Ideographs"},
    {0xA000, 0xA48F, "Yi Syllables"},
    {0xA490, 0xA4CF, "Yi Radicals"},
    {0xA700, 0xA71F, "Modifier Tone Letters"},
    {0xA800, 0xA82F, "Syloti Nagri"},
    {0xAC00, 0xD7AF, "Hangul Syllables"},
    {0xD800, 0xDB7F, "High Surrogates"},
    {0xDB80, 0xDBFF, "High Private Use Surrogates"},
    {0xDC00, 0xDFFF, "Low Surrogates"},
    {0xE000, 0xF8FF, "Private Use Area"},
    {0xF900, 0xFAFF, "CJK Compatibility Ideographs"},
    {0xFB00, 0xFB4F, "Alphabetic Presentation Forms"},
    {0xFB50, 0xFDFF, "Arabic Presentation Forms-A"},
    {0xFE00, 0xFE0F, "Variation Selectors"},
    {0xFE10, 0xFE1F, "Vertical Forms"},
    {0xFE20, 0xFE2F, "Combining Half Marks"},
    {0xFE30, 0xFE4F, "CJK Compatibility Forms"},
    {0xFE50, 0xFE6F, "Small Form Variants"},
    {0xFE70, 0xFEFF, "Arabic Presentation Forms-B"},
    {0xFF00, 0xFFEF, "Halfwidth and Fullwidth Forms"},
}};

int32_t FindUnicodeBlock(uint32_t Code) {
    // Finds the first block that starts after the code and steps back one row. The blocks have
    // gaps, so the end is checked too: 0x07C5 lands on Thaana, which ends at 0x07BF, and gives
    // UnsetInt32.
    auto It = std::upper_bound(UnicodeBlocks.begin(), UnicodeBlocks.end(), Code,
                               [](uint32_t C, const TUnicodeBlock& B) { return C < B.First; });
    if (It == UnicodeBlocks.begin()) return UnsetInt32;
    --It;
    return Code <= It->Last ? int32_t(It - UnicodeBlocks.begin()) : UnsetInt32;
}

// ---------------------------------------------------------------------------

void ReadFontFileFamilyNames(std::istream& File, int TableCount, const std::string& Path, TNameList& Names,
                             TNameList& Files) {
    if (TableCount <= 0 || TableCount > 4096 || !File) return;
    // The table directory begins at the current position, which must be noted before the seek to
    // the end that measures the file.
    std::streampos DirectoryStart = File.tellg();
    if (DirectoryStart < 0) return;
    File.seekg(0, std::ios::end);
    int64_t FileSize = File.tellg();
    File.clear();
    auto ReadAt = [&](int64_t Offset, void* Buffer, int64_t Size) {
        // The size is compared with what remains after Offset, so the check cannot overflow. The
        // clear below is needed because an earlier short read leaves the stream in a failed state,
        // in which seeking does not work.
        if (Offset < 0 || Size < 0 || Offset > FileSize || Size > FileSize - Offset) return false;
        File.clear();
        File.seekg(Offset);
        File.read(static_cast<char*>(Buffer), Size);
        return File.gcount() == Size;
    };
    auto Be16 = [](const uint8_t* P) { return uint16_t((P[0] << 8) | P[1]); };
    auto Be32 = [](const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; };
    std::vector<uint8_t> Directory(size_t(TableCount) * 16);
    if (!ReadAt(int64_t(DirectoryStart), Directory.data(), int64_t(Directory.size()))) return;
    auto FindTable = [&](const char* Tag, uint32_t& Offset, uint32_t& Length) {
        // Searched from the end, so if a tag occurs twice the later entry is used.
        for (int I = TableCount - 1; I >= 0; --I) {
            const uint8_t* E = &Directory[size_t(I) * 16];
            if (std::memcmp(E, Tag, 4) == 0) {
                Offset = Be32(E + 8);
                Length = Be32(E + 12);
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> Local;
    uint32_t NameOffset = 0, NameLength = 0;
    if (!FindTable("name", NameOffset, NameLength)) return;
    uint8_t Header[6];
    if (!ReadAt(NameOffset, Header, 6)) return;
    uint16_t Count = Be16(Header + 2), Storage = Be16(Header + 4);
    for (uint32_t R = 0; R < Count; ++R) {
        uint8_t Rec[12];
        if (!ReadAt(int64_t(NameOffset) + 6 + 12 * R, Rec, 12)) break;
        uint16_t Encoding = Be16(Rec + 2), NameId = Be16(Rec + 6), Length = Be16(Rec + 8), Offset = Be16(Rec + 10);
        if (NameId != 1) continue;
        std::string Bytes(Length, '\0');
        if (!ReadAt(int64_t(NameOffset) + Storage + Offset, Bytes.data(), Length)) continue;
        std::string Text;
        // Encoding 1 is read as big-endian UTF-16 and turned into Windows-1252; other encodings
        // are taken byte for byte. In those, two-byte text that starts with a zero byte is cut to
        // nothing at the NUL and skipped.
        if (Encoding == 1) {
            std::u16string Wide;
            for (size_t I = 0; I + 1 < Bytes.size(); I += 2)
                Wide += char16_t((uint8_t(Bytes[I]) << 8) | uint8_t(Bytes[I + 1]));
            Text = WideToCp1252(Wide);
        } else {
            Text = Bytes;
        }
        if (auto Nul = Text.find('\0'); Nul != std::string::npos) Text.resize(Nul);
        if (Text.empty()) continue;
        // The same family name is often repeated for several languages or platforms; it is kept
        // once, ignoring case.
        if (std::none_of(Local.begin(), Local.end(), [&](const std::string& L) { return SameFaceText(L, Text); }))
            Local.push_back(Text);
    }
    if (Local.empty()) return;
    int32_t Style = 0;
    uint32_t HeadOffset = 0, HeadLength = 0;
    uint8_t Head[46];
    // The last two of these 46 bytes are the style word, whose low bits are bold and italic.
    // Without a readable table the style stays 0 and the names are still added.
    if (FindTable("head", HeadOffset, HeadLength) && ReadAt(HeadOffset, Head, 46)) Style = Be16(Head + 44) & 3;
    for (size_t I = Local.size(); I-- > 0;) {
        // The index is taken before the file entry is appended, so it points to the entry added
        // next. The order of these two lines matters: with 5 files listed and names A and B, B
        // gets 5 and A gets 6.
        Names.emplace_back(Local[I], int32_t(Files.size()));
        Files.emplace_back(Path, Style);
    }
}

} // namespace qv
