/*
 * Reads the table and header groups of an RTF file (fonts, colours, styles, lists, document
 * information, old-style numbering) into the reader's own tables and the document. Entries are
 * first collected with the numbers the file gives them and resolved when their table ends: fonts
 * are registered and sorted for FindFont, and style numbers become indexes. List definitions are
 * kept in ListsRead, from which a later override builds the document's lists. Styles and list
 * levels pass their formatting words to ControlWord, and tabs and borders left pending by it must
 * be committed or reset before the next entry begins.
 */
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "files/ReaderRoutines.h"
#include "files/rtf/RtfReader.h"
#include "platform/CodePages.h"
#include "foundation/DateFormats.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"

#include <algorithm>

namespace qv {

namespace {
// Cuts only from the end, in any mix of the listed characters: "Arial; " followed by a line break
// becomes "Arial". The cast to uint8_t matters where char is signed, because letters above 127
// would otherwise compare as negative and be cut off too.
void RtfTrimName(std::string& Name) {
    while (!Name.empty() && (uint8_t(Name.back()) <= 13 || Name.back() == ' ' || Name.back() == ';')) Name.pop_back();
}

// The unset paragraph format: every attribute at its unset marker.
TParFormat RtfUnsetParFormat() {
    // Value-initialising gives zeros, and zero is a real value for an attribute. The style code
    // tests attributes such as paStyle against UnsetInt32 to see whether the file gave them.
    TParFormat F{};
    for (int A = 0; A < ParAttrCount; ++A) UnsetParFormatField(F, A);
    return F;
}
} // namespace

// ---------------------------------------------------------------------------
// Fonts

void TRtfReader::ReadFontTable() {
    SkipDestinationHead();
    // The count taken here shows at the end whether this table added a font. A table without a
    // usable name leaves the default font and the current character format alone.
    const size_t Before = Fonts.size();
    while (!AtDataEnd()) {
        // P refers to the reader's own position, so advancing it consumes input. The group and
        // entry readers called below move the same position.
        uint8_t*& P = Pos();
        if (*P == '}') {
            ++P;
            break;
        }
        if (*P == '\r' || *P == '\n') {
            ++P;
            continue;
        }
        // Without this test an ignorable group between entries would be read as a font entry.
        if (RtfIsIgnorableDest(P, End())) {
            SkipGroup();
            continue;
        }
        ReadFontEntry();
    }
    FinishFontTable(Fonts.size() > Before);
}

// Reads one entry in either form, with its own braces or bare up to a semicolon. Level counts the
// braces opened inside the entry: for "{\f1 Arial;}" the opening brace makes it 1, the word sets
// Number to 1, the name is read at level 1, and the closing brace brings Level back to 0 and ends
// the entry.
void TRtfReader::ReadFontEntry() {
    TDocFontInfo Info;
    int32_t Level = 0;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        // Only a semicolon outside the entry's braces ends a bare entry; inside them the closing
        // brace does.
        if (C == ';' && Level == 0) {
            ++P;
            break;
        }
        if (C == '\\' && RtfIsControlWord(P, End())) {
            TRtfToken Token;
            RtfScanWord(P + 1, End(), Token);
            const int32_t Id = RtfLookupWord(Token);
            const int32_t N = RtfWordParam(Token);
            P = Token.Word + Token.End;
            if (Id == rwF) Info.Number = N;
            // 77 and 256 are what Mac writers call the Mac Roman set; the text is
            // converted from it, and a set outside a byte is none a file can hold.
            else if (Id == rwFcharset)
                Info.Charset = N == 77 || N < 0 || N > 255 ? 0 : N == MacJapaneseCharset ? ShiftJisCharset : N;
            continue;
        }
        if (C == '\\' && Level <= 1) {
            // A control symbol (a hexadecimal escape) starts the name.
            Info.Face += ReadDestText(false, nullptr, ';');
            if (Level == 1) ConsumeClosingBrace();
            if (Level == 1) Level = 0;
            break;
        }
        // An escape nested more deeply is no part of the name. The minimum keeps a backslash that
        // is the last byte of the data from moving the position past End().
        if (C == '\\') {
            P += std::min<ptrdiff_t>(2, End() - P);
            continue;
        }
        if (C == '{') {
            if (RtfIsIgnorableDest(P, End())) {
                SkipGroup();
                continue;
            }
            ++P;
            ++Level;
            continue;
        }
        if (C == '}') {
            if (Level == 0) break;   // the table's own brace: left for the table
            ++P;
            if (--Level == 0) break;
            continue;
        }
        if (Level == 0) {
            // A bare name stops before the semicolon, which the next turn of the loop takes as the
            // end of the entry. Control bytes, such as a line break inside the name, are dropped.
            while (P < End() && *P != ';' && *P != '\\' && *P != '{' && *P != '}') {
                if (*P >= 32) Info.Face.push_back(char(*P));
                ++P;
            }
        } else {
            Info.Face += ReadDestText(false, nullptr, ';');
        }
    }
    RtfTrimName(Info.Face);
    // An entry without a name is not kept, so FindFont answers its number with the default font.
    if (!Info.Face.empty()) Fonts.push_back(std::move(Info));
}

// Turns the raw entries into registered fonts, picks the document's default and sorts the table.
// The order matters: the default is the first entry in file order, which can no longer be told
// once the entries are sorted by number.
void TRtfReader::FinishFontTable(bool AnyRead) {
    if (!AnyRead) return;
    // The first entry read follows the built-in default entry.
    const int32_t DocCharset =
        DocCodePage > 0 && DocCodePage != 1252 && IsCodePageSupported(DocCodePage) ? CodePageToCharset(DocCodePage) : UnsetInt32;
    for (size_t I = 1; I < Fonts.size(); ++I) {
        TDocFontInfo& F = Fonts[I];
        // The document's character set fills in only for fonts that name none. It is unset for
        // code page 1252 and for unsupported pages, and such fonts then stay unset.
        if (F.Charset == UnsetInt32 && DocCharset != UnsetInt32) F.Charset = DocCharset;
        F.FontEntry = FontManagerExists() ? FontManager().FindOrAddFont(F.Face, F.Charset, false) : 0;
        // DefaultFont is still the built-in one here; it is replaced only after the loop, so a
        // font that cannot be registered falls back to the built-in entry.
        if (F.FontEntry < 0) F.FontEntry = DefaultFont.FontEntry;
    }
    // With a table that lists font 3 before font 0, font 3 becomes the default. It is copied
    // before the built-in entry is erased, as the erase shifts the elements.
    DefaultFont = Fonts[1];
    Fonts.erase(Fonts.begin());
    int32_t Current = DefaultFont.FontEntry;
    if (FontManagerExists()) {
        const TRegFont* Font = FontManager().Font(DefaultFont.FontEntry);
        // An installed symbol font stays the current font as it is. Another font is exchanged for
        // the entry of the same face in the document's character set, or in set 0 when the
        // document names none.
        if (Font && !(Font->Installed && Font->Charset == SymbolCharset)) {
            const int32_t Ansi = FontManager().GetFontForCharset(Font->FaceId, DocCharset != UnsetInt32 ? DocCharset : 0);
            if (Ansi >= 0) Current = Ansi;
        }
    }
    SetChar(Char, csFont, Current);
    // FindFont searches by halves and needs this order. The sort is stable, so of two entries with
    // the same number the one read first is found.
    std::stable_sort(Fonts.begin(), Fonts.end(),
                     [](const TDocFontInfo& A, const TDocFontInfo& B) { return A.Number < B.Number; });
}

// Falls back to DefaultFont for a number the table does not hold. The reference may point into
// Fonts, so it must not be kept while another font table is read.
const TDocFontInfo& TRtfReader::FindFont(int32_t Number) const {
    auto It = std::lower_bound(Fonts.begin(), Fonts.end(), Number,
                               [](const TDocFontInfo& F, int32_t N) { return F.Number < N; });
    return It != Fonts.end() && It->Number == Number ? *It : DefaultFont;
}

// ---------------------------------------------------------------------------
// Colours

void TRtfReader::ReadColorTable() {
    SkipDestinationHead();
    int32_t Red = 0, Green = 0, Blue = 0;
    bool Filled = false;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (C == '}') {
            ++P;
            break;
        }
        if (C == ';') {
            ++P;
            // Red goes into the low byte: red 255, green 128, blue 0 gives 0x0080FF. An entry
            // without any control word still takes its place, so that later colour indexes stay
            // right; its 0xFF000000 cannot equal a mixed colour, whose top byte is zero.
            Colors.push_back(Filled ? (Red | (Green << 8) | (Blue << 16)) : int32_t(0xFF000000));
            Red = Green = Blue = 0;
            Filled = false;
            continue;
        }
        if (C == '{') {
            SkipGroup();
            continue;
        }
        if (C == '\\' && RtfIsControlWord(P, End())) {
            TRtfToken Token;
            RtfScanWord(P + 1, End(), Token);
            const int32_t Id = RtfLookupWord(Token);
            // Wraps the value into 0 to 255, for negative numbers too: 300 gives 44, and -1 gives
            // 255. The remainder alone would keep the minus sign.
            const int32_t N = ((RtfWordParam(Token) % 256) + 256) % 256;
            P = Token.Word + Token.End;
            if (Id == rwRed) Red = N;
            else if (Id == rwGreen) Green = N;
            else if (Id == rwBlue) Blue = N;
            // Set for every control word, not only the three colour words, so an entry holding
            // just some other word is stored as 0 and not as the empty marker.
            Filled = true;
            continue;
        }
        P += (C == '\\') ? std::min<ptrdiff_t>(2, End() - P) : 1;
    }
}

// ---------------------------------------------------------------------------
// Styles

void TRtfReader::ReadStyleSheet() {
    SkipDestinationHead();
    Flags |= rfStyleSheet;
    StyleOverridesSeen = false;
    // Formatting words in style definitions also append to the current paragraph. These sizes and
    // StyleSheetPar let FinishStyleSheet cut that off again.
    const int32_t ContentSize = Cur->Content.Size, TextSize = Cur->Text.Size;
    StyleSheetPar = Cur;
    TStyleList& Styles = *Doc.Styles;
    // Item 0 has to exist before the first entry is read: EndStyleEntry merges the file's "Normal"
    // into it, and FinishStyleSheet treats it as the style without a base.
    if (Styles.Count() == 0) {
        TStyleList Standard(&Doc);
        FillStandardStyles(Standard);
        TStyle* Normal = Styles.Add(Standard.Count() > 0 ? Standard.Items[0]->Name : AnsiString("Normal"));
        if (Standard.Count() > 0) {
            Normal->CharFormat = Standard.Items[0]->CharFormat;
            Normal->ParFormat = Standard.Items[0]->ParFormat;
            Normal->BuiltInId = Standard.Items[0]->BuiltInId;
        } else {
            Normal->CharFormat = DefaultCharFormat;
            Normal->ParFormat = DefaultParFormat;
            Normal->BuiltInId = 0;
        }
    }
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        if (*P == '}') {
            ++P;
            break;
        }
        if (*P == '{') {
            ++P;
            // The ignorable mark before an entry is stepped over, so that a marked style is read
            // like the others and not skipped.
            if (End() - P >= 2 && P[0] == '\\' && P[1] == '*') P += 2;
            ReadStyleEntry();
            continue;
        }
        ++P;
    }
    FinishStyleSheet(ContentSize, TextSize);
}

// Collects one entry: control words go into the style's formats, marked groups are handled by
// kind, and the first other byte starts the name, which ends the entry. Nothing is added to the
// style list here; EndStyleEntry decides that once the name and number are known.
void TRtfReader::ReadStyleEntry() {
    auto Style = std::make_unique<TStyle>(Doc.Styles.get());
    CharFormatClear(Style->CharFormat);
    Style->ParFormat = RtfUnsetParFormat();
    // Lets ReadPn put the numbering of a nested group into this style instead of the current
    // paragraph.
    CurStyle = Style.get();
    int32_t CharStyleNumber = -1;
    bool Discard = false;
    bool HasNumber = false;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (C == '}') {
            ++P;
            break;
        }
        if (C == '\r' || C == '\n') {
            // A line break is one byte, or a CR LF pair: a lone LF is followed by
            // the next word's backslash.
            P += (C == '\r' && End() - P >= 2 && P[1] == '\n') ? 2 : 1;
            continue;
        }
        if (C == ' ') {
            ++P;
            continue;
        }
        if (C == '\\' && RtfIsControlWord(P, End())) {
            TRtfToken Token;
            RtfScanWord(P + 1, End(), Token);
            const int32_t Id = RtfLookupWord(Token);
            const int32_t N = RtfWordParam(Token);
            P = Token.Word + Token.End;
            if (Id == rwCs) CharStyleNumber = N;
            else if (Id == rwDs) Discard = true;
            else if (Id == rwSbasedon) Style->BasedOn = N;
            else if (Id == rwSnext) Style->NextStyle = N;
            else if (Id >= 0) {
                // Notes that the entry names a paragraph style number itself. ControlWord may
                // reach the style attribute by other words, and the check after the loop relies on
                // this flag instead.
                if (Id == rwS) HasNumber = true;
                ControlWord(Token, Id, Style->CharFormat, Style->ParFormat);
            }
            continue;
        }
        if (C == '{' && RtfIsIgnorableDest(P, End())) {
            TRtfToken Token;
            bool Ignorable = false;
            FindDestination(Token, Ignorable);
            // Token.Word is null when no control word follows the mark; the group then falls
            // through to SkipGroup.
            const int32_t Id = Token.Word ? RtfLookupWord(Token) : -1;
            if (Id == rwKeycode) {
                SkipDestinationHead();
                ReadKeyCode(*Style);
            } else if (Id == rwPn) {
                ReadPn();
            } else if (Id == rwStloverrides) {
                SkipDestinationHead();
                StyleOverridesSeen = true;
                // The style's own formats replace the resolved ones read so far.
                ResetPendingTabsAndBorders();
                // The style number was read before this group, so it is carried over the clearing.
                // Without it EndStyleEntry would find no number and drop the style.
                const int32_t Number = GetParFormatField(Style->ParFormat, paStyle);
                Style->ParFormat = RtfUnsetParFormat();
                SetParFormatField(Style->ParFormat, paStyle, Number);
                CharFormatClear(Style->CharFormat);
                ReadGroupItems([&](int32_t, bool) { SkipGroup(); },
                               [&](const TRtfToken& T, int32_t W) {
                                   if (W >= 0) ControlWord(T, W, Style->CharFormat, Style->ParFormat);
                               });
            } else {
                SkipGroup();
            }
            continue;
        }
        if (C == '\\' && End() - P >= 2 && P[1] == '*') {
            P += 2;
            continue;
        }
        // The name runs to the entry's closing brace.
        std::string Name = ReadDestText(false, nullptr, -1);
        ConsumeClosingBrace();
        // One semicolon, the end sign of the entry, goes first and then the spaces before it:
        // "Body Text ;" gives "Body Text".
        if (!Name.empty() && Name.back() == ';') Name.pop_back();
        while (!Name.empty() && Name.back() == ' ') Name.pop_back();
        if (Name.size() > 255) Name.resize(255);
        Style->Name = Style->DisplayName = Name;
        break;
    }
    // Cleared before the style is handed over, because EndStyleEntry may destroy it and the
    // pointer would dangle.
    CurStyle = nullptr;
    // Without a number of its own the entry must not pass for a paragraph style. EndStyleEntry
    // then drops it, except for "Normal", which gets the source number -1.
    if (!HasNumber && CharStyleNumber < 0) UnsetParFormatField(Style->ParFormat, paStyle);
    EndStyleEntry(std::move(Style), Discard, CharStyleNumber);
}

// Expects the destination head to be skipped already and consumes the group's closing brace. The
// last plain byte or function key wins, while modifiers add up: shift, ctrl and "n" give modifiers
// 5 and key 0x6E, stored as 0x6E05. Modifiers without a key give 0.
void TRtfReader::ReadKeyCode(TStyle& Style) {
    uint32_t Modifiers = 0, Key = 0;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (C == '}') {
            ++P;
            break;
        }
        if (C == '\r' || C == '\n') {
            // A line break is one byte, or a CR LF pair: a lone LF is followed by
            // the next word's backslash.
            P += (C == '\r' && End() - P >= 2 && P[1] == '\n') ? 2 : 1;
            continue;
        }
        if (C == '\\' && RtfIsControlWord(P, End())) {
            TRtfToken Token;
            RtfScanWord(P + 1, End(), Token);
            const int32_t N = RtfWordParam(Token);
            if (RtfTokenIs(Token, "shift")) Modifiers |= 1;
            else if (RtfTokenIs(Token, "alt")) Modifiers |= 2;
            else if (RtfTokenIs(Token, "ctrl")) Modifiers |= 4;
            else if (RtfTokenIs(Token, "fn")) Key = uint32_t(std::clamp(N + 111, 0, 255));
            P = Token.Word + Token.End;
            continue;
        }
        if (C == '{') {
            SkipGroup();
            continue;
        }
        if (C == '\\') {
            P += std::min<ptrdiff_t>(2, End() - P);
            continue;
        }
        Key = C;
        ++P;
    }
    // The hot-key manager's code: the shift byte, then the key.
    Style.HotKey = Key == 0 ? 0 : (Modifiers & 0xFF) | (Key & 0xFF) << 8;
}

// Takes over a finished entry and files it as a character style, as the document's "Normal", as a
// new paragraph style, or not at all. Each way out commits or resets the pending tabs and borders;
// left pending, they would end up in the next style.
void TRtfReader::EndStyleEntry(std::unique_ptr<TStyle> Style, bool Discard, int32_t CharStyleNumber) {
    TStyleList& Styles = *Doc.Styles;
    if (CharStyleNumber >= 0) {
        Style->SourceNumber = CharStyleNumber;
        CharStyles.push_back(std::move(Style));
        ResetPendingTabsAndBorders();
        return;
    }
    if (Discard) {
        ResetPendingTabsAndBorders();
        return;
    }
    // "Normal" is merged into item 0 and not appended, so that it keeps the first index. Only
    // formats the file gives replace the standard ones.
    if (Style->Name == "Normal" && Styles.Count() > 0) {
        TStyle& First = *Styles.Items[0];
        First.Name = First.DisplayName = Style->Name;
        CharFormatOverwriteSet(First.CharFormat, Style->CharFormat);
        ParFormatOverwriteSet(First.ParFormat, Style->ParFormat);
        const int32_t Number = GetParFormatField(Style->ParFormat, paStyle);
        First.SourceNumber = Number == UnsetInt32 ? -1 : Number;
        // The merge may have copied the file's number into the style attribute. Here the attribute
        // holds the style's index, which is 0, while SourceNumber keeps the file's number.
        SetParFormatField(First.ParFormat, paStyle, 0);
        First.BasedOn = -1;
        First.NextStyle = Style->NextStyle;
        CommitPendingTabsAndBorders(First.ParFormat);
        return;
    }
    const int32_t Number = GetParFormatField(Style->ParFormat, paStyle);
    // Of two styles with the same name the first one read stays. An unnamed style is let through
    // and gets its name in FinishStyleSheet.
    if (Number == UnsetInt32 || (!Style->Name.empty() && Styles.IndexOfName(Style->Name) >= 0)) {
        ResetPendingTabsAndBorders();
        return;
    }
    Style->SourceNumber = Number;
    CommitPendingTabsAndBorders(Style->ParFormat);
    Styles.Items.push_back(std::move(Style));
}

// Completes the sheet once every entry is known, since a style may refer to one defined after it.
// Unnamed styles are named first, then file numbers are turned into indexes, and only then is
// inheritance worked out, which needs those indexes.
void TRtfReader::FinishStyleSheet(int32_t ContentSize, int32_t TextSize) {
    TStyleList& Styles = *Doc.Styles;
    int32_t Counter = 1;
    for (auto& S : Styles.Items) {
        if (!S->Name.empty()) continue;
        std::string Name;
        // Numbers already in use are passed over: if the file has its own "Style 1", the first
        // unnamed style becomes "Style 2".
        do Name = "Style " + std::to_string(Counter++);
        while (Styles.IndexOfName(Name) >= 0 || Styles.IndexOfDisplayName(Name) >= 0);
        S->Name = S->DisplayName = Name;
    }
    for (auto& S : CharStyles)
        if (S->Name.empty()) S->Name = S->DisplayName = "Style " + std::to_string(Counter++);
    // Numbers become indexes.
    std::vector<int32_t> Based;
    // The indexes are gathered in a separate list and stored after ResolveNextStyles, so the
    // file's numbers stay in place until then. A negative number and 222 both count as no base.
    for (const auto& S : Styles.Items)
        Based.push_back(S->BasedOn == 222 || S->BasedOn < 0 ? -1 : IndexOfStyleId(Styles, S->BasedOn));
    ResolveNextStyles(Styles);
    // Item 0 never gets a base, whatever the file says.
    for (int32_t I = 0; I < Styles.Count(); ++I) Styles.Items[size_t(I)]->BasedOn = I == 0 ? -1 : Based[size_t(I)];
    FixStyleInheritance(Styles, R.DefaultCharFormat, R.DefaultParFormat);
    // The formatting words of the styles appended format items to the paragraph.
    if (Cur == StyleSheetPar) {
        if (Cur->Content.Size > ContentSize) Cur->Content.SetSize(ContentSize);
        if (Cur->Text.Size > TextSize) Cur->Text.SetSize(TextSize);
    }
    Flags &= uint16_t(~rfStyleSheet);
}

// ---------------------------------------------------------------------------
// Lists

void TRtfReader::ReadListTable() {
    SkipDestinationHead();
    // A list table inside another (a damaged file) reads into the outer table's
    // scratch paragraph: a fresh one would free the paragraph the outer table
    // goes on reading into.
    const bool Outermost = !ScratchPar;
    if (Outermost) ScratchPar = std::make_unique<TPar>(nullptr);
    // For a nested table this is the scratch paragraph itself, so putting it back lets the outer
    // table go on in it.
    TPar* Saved = Cur;
    Cur = ScratchPar.get();
    R.CurPar = Cur;
    ParseGroupBody(false);
    // Cur and R.CurPar change together, and both leave the scratch paragraph before it is freed
    // below.
    Cur = Saved;
    R.CurPar = Cur;
    if (Outermost) ScratchPar.reset();
    R.ListsFromTable = true;
}

void TRtfReader::ReadList() {
    SkipDestinationHead();
    auto List = std::make_unique<TAutoList>();
    // R.ListDefs owns the definition. The plain pointer stays valid when that vector grows,
    // because only the unique_ptr moves, and ListsRead keeps it for ReadListOverride.
    TAutoList* Added = List.get();
    R.ListDefs.push_back(std::move(List));
    ListsRead.push_back(Added);
    int32_t LevelsRead = 0;
    ReadGroupItems([&](int32_t Dest, bool Ignorable) {
        if (Dest == rwListlevel) {
            SkipDestinationHead();
            // A list has nine levels, so a tenth or later one is read into the last, at index 8,
            // instead of past the end.
            ReadListLevel(Added->Levels[size_t(std::min(8, LevelsRead))], Added);
            ++LevelsRead;
        } else if (Dest >= 0 || Ignorable) {
            Destination(Dest);
        } else {
            ParseGroup(true);
        }
    });
}

// Fills one level, either of a list definition or, with a null List, of an override. Only
// formatting words named in LevelWords reach ControlWord; other words the switch does not handle
// have no effect on the level.
void TRtfReader::ReadListLevel(TListLevel& Level, TAutoList* List) {
    static const int16_t LevelWords[] = {
        rwB, rwCaps, rwCf, rwCharscalex, rwDn, rwEmbo, rwExpnd, rwExpndtw, rwF, rwFi, rwFs, rwHyphpar, rwI, rwImpr,
        rwJclisttab, rwKeep, rwKeepn, rwKeepnoff, rwKeepoff, rwKerning, rwLi, rwNosupersub, rwNowidctlpar, rwOutl,
        rwPagebb, rwPagebboff, rwPlain, rwQc, rwQj, rwQl, rwQr, rwRi, rwSa, rwSb, rwScaps, rwShad, rwSl, rwSlmult,
        rwStrike, rwStriked, rwSub, rwSuper, rwTb, rwTldot, rwTlhyph, rwTlul, rwTqc, rwTqdec, rwTqr, rwTx, rwUl,
        rwUlc, rwUld, rwUldash, rwUldashd, rwUldashdd, rwUldb, rwUlhwave, rwUlldash, rwUlnone, rwUlth, rwUlthd,
        rwUlthdash, rwUlthdashd, rwUlthdashdd, rwUlthldash, rwUluldbwave, rwUlw, rwUlwave, rwUp, rwWidctlpar};
    // The level's font often follows its text: the text's bytes are decoded when
    // the level is complete, in the level's own font (a symbol face keeps them as
    // its private-range characters).
    std::vector<bool> RawMask;
    // The code page in force before the level's words are read; it decodes the level text if the
    // level names no font.
    const int32_t ReadCodePage = FontCodePage();
    ReadGroupItems(
        [&](int32_t Dest, bool) {
            if (Dest == rwLeveltext) {
                SkipDestinationHead();
                ReadLevelText(Level, RawMask);
            } else {
                SkipGroup();
            }
        },
        [&](const TRtfToken& Token, int32_t Id) {
            const int32_t N = RtfWordParam(Token);
            switch (Id) {
            case rwLevelstartat: Level.StartNumber = N; break;
            case rwLevelnfc: Level.NumberStyle = std::clamp(N, 0, 255); break;
            case rwLeveljc: Level.Alignment = uint8_t(std::clamp(N, 0, 2)); break;
            case rwLevelfollow: Level.Follow = uint8_t(std::clamp(N, 0, 2)); break;
            // The word without a parameter switches the setting on, and a parameter of 0 switches
            // it off.
            case rwLevelnorestart: Level.NoRestart = uint8_t(RtfWordParamOrOne(Token) != 0); break;
            case rwLevellegal: Level.Legal = uint8_t(RtfWordParamOrOne(Token) != 0); break;
            case rwLevelpicture:
                if (PictureBullets.empty()) {
                    const int32_t LevelIndex = int32_t(&Level - List->Levels.data());
                    if (List && LevelIndex >= 0 && LevelIndex < ListLevelCount)
                        R.DeferredPictureBullets[{List, LevelIndex}] = N;
                } else if (N >= 0 && N < int32_t(PictureBullets.size())) {
                    // An index beyond the pictures read leaves the level's bullet as it was.
                    Level.PictureBullet = PictureBullets[size_t(N)];
                }
                break;
            default:
                if (Id >= 0 && std::find(std::begin(LevelWords), std::end(LevelWords), Id) != std::end(LevelWords))
                    ControlWord(Token, Id, Level.CharFormat, Level.ParFormat);
                break;
            }
        });
    DecodeLevelText(Level, RawMask, ReadCodePage);
    // A level's stops are where its number ends, not stops of a paragraph.
    ResetPendingTabsAndBorders();
}

// Reads the number text together with a mask that marks the characters still standing for
// undecoded bytes. Text and mask are cut in step throughout, because DecodeLevelText pairs them by
// index and leaves the text alone when their lengths differ.
void TRtfReader::ReadLevelText(TListLevel& Level, std::vector<bool>& RawMask) {
    RawMask.clear();
    WideString Text;
    DestRawMask = &RawMask;
    try {
        ReadDestText(true, &Text, -1);
    } catch (...) {
        // The mask belongs to the caller, so the reader must not keep a pointer to it once an
        // exception has unwound that frame.
        DestRawMask = nullptr;
        throw;
    }
    DestRawMask = nullptr;
    ConsumeClosingBrace();
    RawMask.resize(Text.size(), false);
    if (!Text.empty() && Text.back() == u';') {
        Text.pop_back();
        RawMask.pop_back();
    }
    if (!Text.empty()) {
        // The first character is the length count, not text. From "\'02\'00.;" the semicolon goes
        // first, then the 2, and what remains is the placeholder for level 0 followed by a full
        // stop.
        Text.erase(0, 1);
        RawMask.erase(RawMask.begin());
    }
    if (Text.size() > 255) {
        Text.resize(255);
        RawMask.resize(255);
    }
    Level.LevelText = Text;
}

void TRtfReader::DecodeLevelText(TListLevel& Level, const std::vector<bool>& RawMask, int32_t ReadCodePage) const {
    WideString& Text = Level.LevelText;
    if (RawMask.size() != Text.size()) return;
    const int32_t Font = Level.CharFormat[csFont];
    const bool HasFont = Font != UnsetInt32 && Font >= 0;
    const bool Symbol = HasFont && FontCharset(Font) == SymbolCharset;
    // Without a font of its own the level uses the page in force when it began. The symbol case
    // never uses this value, as its bytes are mapped directly.
    const int32_t CodePage = !HasFont ? ReadCodePage : Symbol ? 1252 : CharsetToCodePage(FontCharset(Font));
    WideString Out;
    for (size_t I = 0; I < Text.size();) {
        if (!RawMask[I]) {
            Out += Text[I++];
            continue;
        }
        std::string Bytes;
        // Neighbouring bytes are gathered into one run before decoding, because in a double-byte
        // code page a character may take two of them.
        for (; I < Text.size() && RawMask[I]; ++I) Bytes.push_back(char(Text[I]));
        if (Symbol) {
            // Bytes below 32 are the number placeholders, not signs of the face.
            for (char B : Bytes) Out += uint8_t(B) < 32 ? char16_t(uint8_t(B)) : char16_t(0xF000 + uint8_t(B));
        } else {
            Out += CodePageToWide(Bytes, CodePage);
        }
    }
    if (Out.size() > 255) Out.resize(255);
    Text = Out;
}

void TRtfReader::ReadListPicture() {
    SkipDestinationHead();
    Flags |= rfListPicture;
    ParseGroupBody(false);
    Flags &= uint16_t(~rfListPicture);
}

// Reads one override and ties its number to a document list. The override's levels are collected
// first, since whether it restarts the numbering decides if an existing list can be shared or a
// copy of the definition is needed.
void TRtfReader::ReadListOverride() {
    SkipDestinationHead();
    OverrideListId = UnsetInt32;
    OverrideListNumber = 1;
    for (auto& L : OverrideLevels) {
        L = TListLevel{};
        // Zero is a valid setting for these fields, so "not given" is marked by UnsetInt32 or 255.
        // Resetting all the levels also keeps values of the previous override out of this one.
        L.StartNumber = UnsetInt32;
        L.NumberStyle = UnsetInt32;
        L.Alignment = L.Follow = L.NoRestart = 255;
        CharFormatClear(L.CharFormat);
        L.ParFormat = RtfUnsetParFormat();
    }
    OverrideLevelCounter = 0;
    Flags |= rfListOverride;
    Flags &= uint16_t(~rfOverrideStartAt);
    ReadGroupItems([&](int32_t Dest, bool) {
        if (Dest == rwLfolevel) ReadLfoLevel();
        else SkipGroup();
    });
    Flags &= uint16_t(~rfListOverride);
    // Read before the flag is cleared; it tells whether the group just read gave its own start
    // numbers.
    const bool OwnStarts = (Flags & rfOverrideStartAt) != 0;
    Flags &= uint16_t(~rfOverrideStartAt);

    // Runs from the back, so of two definitions with the same id the one read later is taken.
    for (size_t I = ListsRead.size(); I-- > 1;) {
        TAutoList* Definition = ListsRead[I];
        if (Definition->ListId != OverrideListId) continue;
        // Without start numbers of its own, an override joins the list already made for that id.
        // If overrides 1 and 2 both name list 7, both numbers lead to one list and its numbering
        // runs on; the override's other level settings are then not applied.
        if (!OwnStarts) {
            for (const auto& L : Doc.Lists)
                if (L->ListId == OverrideListId) {
                    R.ListOverrideNumbers[L.get()].push_back(OverrideListNumber);
                    return;
                }
        }
        TAutoList* List = Doc.AddList();
        List->Assign(*Definition);
        List->ListId = OverrideListId;
        R.ListOverrideNumbers[List].push_back(OverrideListNumber);
        for (int32_t Lv = 0; Lv < Definition->UsedLevelCount(); ++Lv) {
            const TListLevel& O = OverrideLevels[size_t(Lv)];
            TListLevel& T = List->Levels[size_t(Lv)];
            // Only what the override gave replaces the copied definition. An empty level text
            // counts as not given.
            if (O.StartNumber != UnsetInt32) T.StartNumber = O.StartNumber;
            if (O.NumberStyle != UnsetInt32) T.NumberStyle = O.NumberStyle;
            if (O.Alignment != 255) T.Alignment = O.Alignment;
            if (O.Follow != 255) T.Follow = O.Follow;
            if (O.NoRestart != 255) T.NoRestart = O.NoRestart;
            if (!O.LevelText.empty()) T.LevelText = O.LevelText;
            CharFormatOverwriteSet(T.CharFormat, O.CharFormat);
            ParFormatOverwriteSet(T.ParFormat, O.ParFormat);
        }
        // The loop adds entries to the map itself, so it walks a copy. The new list needs entries
        // of its own because the pictures are noted by list and level.
        auto Deferred = R.DeferredPictureBullets;
        for (const auto& [Key, Index] : Deferred)
            if (Key.first == Definition) R.DeferredPictureBullets[{List, Key.second}] = Index;
        return;
    }
}

void TRtfReader::ReadLfoLevel() {
    SkipDestinationHead();
    // Levels come in order without an index in the file, so the counter supplies it. It stops at
    // 8, and surplus levels land in the last one.
    TListLevel& Level = OverrideLevels[size_t(std::min(OverrideLevelCounter, 8))];
    ReadGroupItems(
        [&](int32_t Dest, bool) {
            if (Dest == rwListlevel) {
                SkipDestinationHead();
                ReadListLevel(Level, nullptr);
            } else {
                SkipGroup();
            }
        },
        [&](const TRtfToken& Token, int32_t Id) {
            if (Id == rwLevelstartat) Level.StartNumber = RtfWordParam(Token);
        });
    OverrideLevelCounter = std::min(OverrideLevelCounter + 1, 8);
}

// ---------------------------------------------------------------------------
// Document information

void TRtfReader::ReadInfoString(int32_t WordId) {
    SkipDestinationHead();
    // The text is read before the word is looked at, so the group is consumed even when the word
    // matches no property.
    const WideString Text = ReadDestTextWide();
    ConsumeClosingBrace();
    const WideString& Value = Text;
    TDocProps& Props = Doc.DocProps;
    switch (WordId) {
    case rwTitle: Props.Title = Value; break;
    case rwSubject: Props.Subject = Value; break;
    case rwAuthor: Props.Author = Value; break;
    case rwManager: Props.Manager = Value; break;
    case rwCompany: Props.Company = Value; break;
    case rwCategory: Props.Category = Value; break;
    case rwKeywords: Props.Keywords = Value; break;
    case rwDoccomm: Props.Comments = Value; break;
    case rwOperator: Props.LastAuthor = Value; break;
    default: break;
    }
}

void TRtfReader::ReadDate(int32_t WordId) {
    SkipDestinationHead();
    // A part missing from this group must count as zero and not keep the value of the date read
    // before.
    std::fill(std::begin(DateParts), std::end(DateParts), 0);
    ParseGroupBody(false);
    TDateTime Value = 0;
    // Tries the full date and time, then the date alone, then takes the current time. A valid date
    // with hour 25 thus keeps its day at midnight, while a group without any parts ends up with
    // the current time.
    if (!TryEncodeDateTime(DateParts[0], DateParts[1], DateParts[2], DateParts[3], DateParts[4], DateParts[5], 0,
                           Value) ||
        Value < 1) {
        TDateTime DateOnly = 0;
        if (TryEncodeDateTime(DateParts[0], DateParts[1], DateParts[2], 0, 0, 0, 0, DateOnly) && DateOnly >= 1)
            Value = DateOnly;
        else Value = CurrentDateTime();
    }
    if (WordId == rwCreatim) {
        Doc.DocProps.CreationTime = Value;
        Doc.CreationTime = Value;
        R.CreationTimeSet = true;
    } else if (WordId == rwRevtim) {
        Doc.DocProps.RevisionTime = Value;
    } else {
        Doc.DocProps.PrintTime = Value;
    }
}

void TRtfReader::ReadOwnInfoText(int32_t WordId) {
    SkipDestinationHead();
    const WideString Text = ReadDestTextWide();
    ConsumeClosingBrace();
    const AnsiString Value = WideToAnsi(Text);
    if (WordId == rwAutosavedorigname) {
        Doc.DocFileName = Value.empty() ? Doc.MakeDefaultFileName() : Value;
        return;
    }
    // The position in this array is the number stored in R.OrigFormat, so "ODT" gives 3.
    // Reordering the names changes that number, and a new name needs the loop's limit raised as
    // well.
    static const char* const Names[] = {"RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT"};
    AnsiString Upper = Value;
    for (auto& C : Upper) C = char(std::toupper(uint8_t(C)));
    for (int32_t I = 0; I < 7; ++I)
        if (Upper == Names[I]) R.OrigFormat = I;
}

// ---------------------------------------------------------------------------
// Old-style numbering

void TRtfReader::ReadPn() {
    // Turns an old-style numbering group into a single-level list of its own and links the
    // paragraph, or the style being read, to it. Texts and number style are collected first,
    // because the level text can be put together only when the whole group is known.
    SkipDestinationHead();
    TListLevel Level;
    CharFormatClear(Level.CharFormat);
    Level.ParFormat = RtfUnsetParFormat();
    TParFormat& Target = (Flags & rfStyleSheet) && CurStyle ? CurStyle->ParFormat : Cur->ParFormat;
    std::string Before, After;
    bool Continued = false;   // a paragraph that continues the item above: no number of its own
    ReadGroupItems(
        [&](int32_t Dest, bool) {
            if (Dest == rwPntxtb || Dest == rwPntxta) {
                SkipDestinationHead();
                std::string Text = ReadDestTextAnsi();
                ConsumeClosingBrace();
                (Dest == rwPntxtb ? Before : After) = Text;
            } else {
                SkipGroup();
            }
        },
        [&](const TRtfToken& Token, int32_t Id) {
            const int32_t N = RtfWordParam(Token);
            switch (Id) {
            case rwPnf: Level.CharFormat[csFont] = FindFont(N).FontEntry; break;
            // The file counts levels from 1 and the format from 0: level 1 becomes 0, and values
            // outside 1 to 9 are held at the ends.
            case rwPnlvl: SetParFormatField(Target, paListLevel, std::clamp(N - 1, 0, 8)); break;
            case rwPnlvlblt:
                Level.NumberStyle = nsFirstBullet;
                SetParFormatField(Target, paListLevel, 0);
                break;
            case rwPnstart: Level.StartNumber = N; break;
            // These words are missing from the word table, so the lookup gives -1 for them and
            // they are compared by spelling.
            case -1:
                // The number styles of old-style numbering.
                if (RtfTokenIs(Token, "pnucrm")) Level.NumberStyle = nsUpperRoman;
                else if (RtfTokenIs(Token, "pnlcrm")) Level.NumberStyle = nsLowerRoman;
                else if (RtfTokenIs(Token, "pnucltr")) Level.NumberStyle = nsUpperLetter;
                else if (RtfTokenIs(Token, "pnlcltr")) Level.NumberStyle = nsLowerLetter;
                else if (RtfTokenIs(Token, "pndec")) Level.NumberStyle = nsDecimal;
                else if (RtfTokenIs(Token, "pnlvlcont")) Continued = true;
                break;
            default: break;
            }
        });
    // A numbered level shows its number between the texts before and after, even
    // without either of them; a bullet shows only its text.
    const bool Numbered = IsNumberStyle(Level.NumberStyle) && !Continued;
    if (Before.empty() && After.empty() && !Numbered) return;
    SetParFormatField(Level.ParFormat, paFirstIndent, GetParFormatField(Cur->ParFormat, paFirstIndent));
    SetParFormatField(Level.ParFormat, paLeftIndent, GetParFormatField(Cur->ParFormat, paLeftIndent));
    int32_t LevelIndex = GetParFormatField(Target, paListLevel);
    // A group that names no level, in a target that has none either, uses the first. The clamp
    // below keeps an inherited value within the nine levels.
    if (LevelIndex == UnsetInt32) LevelIndex = 0;
    LevelIndex = std::clamp(LevelIndex, 0, 8);
    Level.LevelText = CodePageToWide(Before, FontCodePage());
    // The character with the level's index is the placeholder for the number. With "(" before and
    // ")" after on level 0, the text is "(", character 0, ")" and shows as "(1)" for a decimal
    // first item.
    if (Numbered) Level.LevelText += char16_t(LevelIndex);
    Level.LevelText += CodePageToWide(After, FontCodePage());
    TAutoList* List = Doc.AddList();
    List->SingleLevel = 1;
    List->Levels[size_t(LevelIndex)] = Level;
    SetParFormatField(Target, paList, List->Ref());
}

} // namespace qv
