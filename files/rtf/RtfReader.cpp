#include "files/rtf/RtfReader.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "files/ReaderRoutines.h"
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Memory.h"
#include "platform/CodePages.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {
// Bytes 9, 10, 13, 150, 151 and 160 are handled one by one; the others of the
// plain-text table go in runs.
inline bool RtfIsSingleByteSpecial(uint8_t C) {
    return C == 9 || C == 10 || C == 13 || C == 150 || C == 151 || C == 160;
}
// The single bytes Mac Japanese gives where Shift-JIS leaves them unassigned.
char16_t MacJapaneseSingleByte(uint8_t B) {
    switch (B) {
    case 0x80: return u'\\';
    case 0xa0: return u'\u00a0';
    case 0xfd: return u'\u00a9';
    case 0xfe: return u'\u2122';
    case 0xff: return u'\u2026';
    default: return 0;
    }
}
// The Mac Roman characters that the Western page has no byte for (the
// Macintosh-to-ANSI table leaves their bytes as they are, which would show
// other letters: a lozenge as a multiplication sign, a not-equal sign as a
// soft hyphen). The Apple logo (private use) and the currency byte, which the
// table gives a letter of its own, are left to the table.
char16_t MacRomanCharOutsideAnsi(uint8_t B) {
    switch (B) {
    case 0xad: return u'\u2260';
    case 0xb0: return u'\u221e';
    case 0xb2: return u'\u2264';
    case 0xb3: return u'\u2265';
    case 0xb6: return u'\u2202';
    case 0xb7: return u'\u2211';
    case 0xb8: return u'\u220f';
    case 0xb9: return u'\u03c0';
    case 0xba: return u'\u222b';
    case 0xbd: return u'\u03a9';
    case 0xc3: return u'\u221a';
    case 0xc5: return u'\u2248';
    case 0xc6: return u'\u2206';
    case 0xd7: return u'\u25ca';
    case 0xda: return u'\u2044';
    case 0xde: return u'\ufb01';
    case 0xdf: return u'\ufb02';
    case 0xf5: return u'\u0131';
    case 0xf9: return u'\u02d8';
    case 0xfa: return u'\u02d9';
    case 0xfb: return u'\u02da';
    case 0xfd: return u'\u02dd';
    case 0xfe: return u'\u02db';
    case 0xff: return u'\u02c7';
    default: return 0;
    }
}

// Mac Roman bytes in order: each stretch the Western page can show is mapped
// through the Macintosh-to-ANSI table and given to Text; a letter it cannot show
// goes to Unit as its character. Symbol fonts (Letters false) keep their bytes'
// table mapping: their bytes are signs of the font, not letters.
template <class TText, class TUnit>
void SplitMacRoman(uint8_t* Bytes, int32_t Count, bool Letters, TText&& Text, TUnit&& Unit) {
    int32_t From = 0;
    for (int32_t I = 0; I <= Count; ++I) {
        const char16_t U = I < Count && Letters ? MacRomanCharOutsideAnsi(Bytes[I]) : 0;
        if (I < Count && !U) continue;
        if (I > From) {
            MacRomanToAnsiBytes(Bytes + From, Bytes + From, I - From);
            Text(Bytes + From, I - From);
        }
        if (U) Unit(U);
        From = I + 1;
    }
}
} // namespace

TRtfReader::TRtfReader(TDocReader& Reader) : R(Reader), Doc(Reader.Doc) {}

TRtfReader::~TRtfReader() = default;

bool TRtfReader::Read() {
    if (!FontManagerExists()) CreateSharedGraphics();
    if (R.Options.Format == dfEncrypted) R.BufPos = std::min(R.BufPos + 42, R.BufEnd);

    FirstList = std::make_unique<TAutoList>();
    ListsRead.push_back(FirstList.get());
    Char = DefaultCharFormat;
    Stack.reserve(4);
    ParList = &Doc.Pars;
    Cur = R.CurPar;
    Section = Doc.Sections.back().get();
    Row = NewRow(nullptr);
    ResetPendingCell();
    PendingBorders.Reset();
    DefaultFont.Number = 0x7FFFFFFF;
    DefaultFont.Face = DefaultFontName;
    DefaultFont.Charset = DefaultCharset;
    DefaultFont.FontEntry = DefaultCharFormat[csFont];
    Fonts.push_back(DefaultFont);
    Doc.Sections.front()->PageParams.NoEndnotesHere = 1;
    Doc.FileState.WidowControlDefault = 0;

    bool Result = false;
    try {
        ParseGroup(false);
        CloseOpenFields(R);
        Result = true;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        Result = false;
    }
    // The character styles go to the open routine for the note-reference fix-up.
    for (auto& S : CharStyles) {
        S->Owner = R.ReaderStyles.get();
        R.ReaderStyles->Items.push_back(std::move(S));
    }
    CharStyles.clear();
    R.CurPar = Cur;
    return Result;
}

// ---------------------------------------------------------------------------
// Writing into the current paragraph

void TRtfReader::AppendFormatItem(int32_t Slot, int32_t Value) { AppendContentItem(Cur->Content, uint8_t(Slot), Value); }

void TRtfReader::AppendTextBytes(const uint8_t* Bytes, int32_t Count) {
    if (Count <= 0) return;
    Cur->Content.Append(Bytes, Count);
    Cur->Text.Append(Bytes, Count);
}

void TRtfReader::AppendSpecial(uint8_t Code) {
    AppendContentItem(Cur->Content, icSpecialChar, Code);
    Cur->Text.AppendByte(Code);
}

void TRtfReader::AppendPositionItem(uint8_t Code, int32_t Value) {
    AppendContentItem(Cur->Content, Code, Value);
    Cur->Text.AppendByte(TextCodeOfItem(Code, Value));
}

void TRtfReader::AppendFieldMark(uint8_t Code, TField* Field, TPar* Par) {
    AppendContentItem((Par ? Par : Cur)->Content, Code, Field->Ref());
}

bool TRtfReader::SpecialChar(char16_t C) {
    const uint8_t Code = UnicodeToSpecialCode(C);
    if (Code == 255) return false;
    AppendSpecial(Code);
    return true;
}

bool TRtfReader::MacLetters() const {
    return !(Flags & rfStyleSheet) && FontCharset(Char[csFont]) != SymbolCharset && FontCodePage() == 1252;
}

int32_t TRtfReader::FontCodePage() const {
    const uint8_t Set = FontCharset(Char[csFont]);
    return Set == SymbolCharset ? 1252 : CharsetToCodePage(Set);
}

bool TRtfReader::TargetNotMain() const { return R.Flags.NotMainStory || R.Flags.InTable; }

void TRtfReader::SetChar(TCharFormat& Target, int32_t Slot, int32_t Value) {
    if (Target[Slot] == Value) return;
    Target[Slot] = Value;
    if (&Target == &Char) AppendFormatItem(Slot, Value);
}

// ---------------------------------------------------------------------------
// Groups

void TRtfReader::PushGroup() {
    // Inside the style sheet the pending stops and borders belong to the style
    // entry being read, which takes them at its end.
    if (!(Flags & rfStyleSheet)) CommitPendingTabsAndBorders(Cur->ParFormat);
    Stack.push_back(TRtfGroupState{Char, Cur->ParFormat, SkipCount, uint8_t(Ignore)});
}

void TRtfReader::PopGroup() {
    if (Stack.empty()) return;
    const TRtfGroupState Saved = Stack.back();
    Stack.pop_back();
    for (int Slot = icLastCharFormat; Slot >= 0; --Slot)
        if (Saved.Char[Slot] != Char[Slot]) {
            Char[Slot] = Saved.Char[Slot];
            AppendFormatItem(Slot, Char[Slot]);
        }
    Cur->ParFormat = Saved.Par;
    SkipCount = Saved.SkipCount;
    Ignore = Saved.Ignore != 0;
}

void TRtfReader::SkipGroup() {
    int32_t Levels = 0;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (C == '\\') {
            P += std::min<ptrdiff_t>(2, End() - P);
        } else if (C == '{') {
            ++Levels;
            ++P;
        } else if (C == '}') {
            ++P;
            if (Levels < 2) return;
            --Levels;
        } else {
            ++P;
            while (P < End() && *P != '\\' && *P != '{' && *P != '}') ++P;
        }
    }
}

int32_t TRtfReader::FindDestination(TRtfToken& Token, bool& Ignorable) {
    R.EnsureAhead(64);
    uint8_t* P = Pos() + 1;
    Ignorable = false;
    Token = TRtfToken{};
    if (End() - P >= 2 && P[0] == '\\' && P[1] == '*') {
        Ignorable = true;
        P += 2;
        while (P < End() && (*P == '\r' || *P == '\n' || *P == ' ')) ++P;
    }
    if (!RtfIsControlWord(P, End())) return -1;
    RtfScanWord(P + 1, End(), Token);
    const int32_t Id = RtfLookupWord(Token);
    return Id >= 0 && IsRtfDestinationWord(Id) ? Id : -1;
}

bool TRtfReader::GroupIsDestination() {
    TRtfToken Token;
    bool Ignorable = false;
    return FindDestination(Token, Ignorable) >= 0 || Ignorable;
}

bool TRtfReader::GroupOpensWith(const char* Word) {
    TRtfToken Token;
    bool Ignorable = false;
    FindDestination(Token, Ignorable);
    return Token.Word && RtfTokenIs(Token, Word);
}

void TRtfReader::SkipDestinationHead() {
    R.EnsureAhead(64);
    uint8_t*& P = Pos();
    if (P < End() && *P == '{') ++P;
    if (End() - P >= 2 && P[0] == '\\' && P[1] == '*') {
        P += 2;
        while (P < End() && (*P == '\r' || *P == '\n' || *P == ' ')) ++P;
    }
    if (RtfIsControlWord(P, End())) {
        TRtfToken Token;
        RtfScanWord(P + 1, End(), Token);
        P += 1 + Token.End;
    }
}

void TRtfReader::ConsumeClosingBrace() {
    if (!AtDataEnd() && *Pos() == '}') ++Pos();
}

void TRtfReader::ParseGroup(bool Push) {
    if (Depth >= RtfMaxGroupDepth) {
        SkipGroup();
        return;
    }
    R.EnsureAhead(64);
    uint8_t*& P = Pos();
    if (P >= End()) return;
    if (*P != '{') {
        ParseGroupBody(Push);
        return;
    }
    TRtfToken Token;
    bool Ignorable = false;
    const int32_t Dest = FindDestination(Token, Ignorable);
    if (Dest >= 0) {
        Destination(Dest);
        return;
    }
    if (Ignorable) {
        Destination(-1);
        return;
    }
    if (Token.Word) {
        if (Push) PushGroup();
        P = Token.Word + Token.End;
        const int32_t Id = RtfLookupWord(Token);
        // The words outside the table (a nested cell's end, the fixed-width
        // spaces, ...) mean the same when they open a group as inside it.
        if (Id >= 0) ControlWord(Token, Id, Char, Cur->ParFormat);
        else HandleControlWord(Token, Id);
        ParseGroupBody(false);
        if (Push) PopGroup();
        return;
    }
    ++P;
    if (Push) PushGroup();
    ParseGroupBody(false);
    if (Push) PopGroup();
}

void TRtfReader::ParseGroupBody(bool Push) {
    ++Depth;
    if (Push) PushGroup();
    // Plain groups opened here beyond the recursion limit, read in this loop.
    int32_t Flat = 0;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (RtfIsSingleByteSpecial(C)) {
            ++P;
            if (!Ignore && C != 10 && C != 13) SpecialChar(C == 9 ? 9 : C);
            continue;
        }
        if (C == '\\') {
            if (End() - P < 2) {
                ++P;
                continue;
            }
            const uint8_t N = P[1];
            if (RtfIsControlWord(P, End())) {
                HandleControlWordAt();
            } else if (N == '\n' || N == '\r') {
                P += 2;
                if (!Ignore && !(Flags & rfFieldInst)) ParMark();
            } else if (N == '\'') {
                HandleHexEscapes();
            } else {
                P += 2;
                if (Ignore) continue;
                switch (N) {
                case '-': AppendSpecial(tcSoftHyphen); break;
                case '_': AppendSpecial(tcNoBreakHyphen); break;
                case '~': AppendSpecial(tcNoBreakSpace); break;
                case '\\':
                case '{':
                case '}': AppendTextBytes(&N, 1); break;
                default: break;
                }
            }
            continue;
        }
        if (C == '{') {
            if (RtfIsIgnorableDest(P, End())) {
                TRtfToken Token;
                bool Ignorable = false;
                Destination(FindDestination(Token, Ignorable));
            } else if (GroupOpensWith("nonesttables")) {
                // The plain stand-in for nested tables, which are read themselves.
                SkipGroup();
            } else if (Depth >= RtfMaxGroupDepth && !GroupIsDestination()) {
                // Too deep to recurse: the group's text is still the document's.
                ++P;
                if (Flat < RtfMaxFlatGroupStates) PushGroup();
                ++Flat;
            } else {
                ParseGroup(true);
            }
            continue;
        }
        if (C == '}') {
            ++P;
            if (Flat > 0) {
                if (Flat <= RtfMaxFlatGroupStates) PopGroup();
                --Flat;
                continue;
            }
            break;
        }
        // A plain run.
        int32_t Run = 0;
        const int32_t Avail = int32_t(End() - P);
        while (Run < Avail && RtfPlainChars[P[Run]]) ++Run;
        if (Run == 0) {
            ++P;   // a control byte without a meaning
            continue;
        }
        if (!Ignore) {
            const int32_t Page = (Flags & rfStyleSheet) ? 0 : FontCodePage();
            if (IsDoubleByteCodePage(Page)) {
                AppendDoubleByteText(P, Run, Page);
            } else {
                if (Flags & rfMac)
                    SplitMacRoman(
                        P, Run, MacLetters(), [&](const uint8_t* S, int32_t N) { AppendTextBytes(S, N); },
                        [&](char16_t U) { StoreUnicodeUnit(U); });
                else
                    AppendTextBytes(P, Run);
            }
        }
        P += Run;
    }
    for (; Flat > 0; --Flat)
        if (Flat <= RtfMaxFlatGroupStates) PopGroup();
    if (Push) PopGroup();
    --Depth;
}

void TRtfReader::HandleControlWordAt() {
    uint8_t*& P = Pos();
    TRtfToken Token;
    RtfScanWord(P + 1, End(), Token);
    P = Token.Word + Token.End;
    HandleControlWord(Token, RtfLookupWord(Token));
}

void TRtfReader::HandleControlWord(const TRtfToken& Token, int32_t Id) {
    if (Id >= 0) {
        if ((Flags & rfStyleSheet) && CurStyle) ControlWord(Token, Id, CurStyle->CharFormat, CurStyle->ParFormat);
        else ControlWord(Token, Id, Char, Cur->ParFormat);
    } else if (RtfTokenIs(Token, "bin")) {
        SkipBinary(RtfWordParam(Token));
    } else if (RtfTokenIs(Token, "enspace") || RtfTokenIs(Token, "emspace") || RtfTokenIs(Token, "qmspace")) {
        // The fixed-width spaces are characters of the text.
        if (!Ignore && !(Flags & rfStyleSheet))
            StoreUnicodeUnit(Token.Word[0] == 'q' ? u'\u2005' : Token.Word[1] == 'n' ? u'\u2002' : u'\u2003');
    } else if (RtfTokenIs(Token, "clmrg")) {
        if (!(Flags & rfStyleSheet)) PendingJoinsLeft = 1;
    } else if (RtfTokenIs(Token, "nestcell")) {
        // A nested table keeps its text: each of its cells becomes a paragraph of
        // the enclosing cell (its row end adds nothing).
        if (!Ignore && !(Flags & (rfFieldInst | rfStyleSheet))) ParMark();
    } else if (RtfTokenIs(Token, "ansicpg")) {
        // The code page of the document's 8-bit text: fonts that name no
        // character set of their own are in it.
        // Mac Japanese is Shift-JIS with a few single bytes of its own, which the
        // double-byte reading of Mac files gives.
        DocCodePage = RtfWordParam(Token);
        if (DocCodePage == MacJapaneseCodePage) DocCodePage = 932;
    }
}

void TRtfReader::SkipBinary(int32_t Count) {
    // Binary data is never read as text; its bytes are stepped over across blocks.
    int64_t Left = std::max<int64_t>(0, Count);
    while (Left > 0) {
        R.EnsureAhead(ReadBufferSlack);
        const int64_t Here = std::min<int64_t>(Left, End() - Pos());
        if (Here <= 0) break;
        Pos() += Here;
        Left -= Here;
    }
}

void TRtfReader::HandleHexEscapes() {
    int32_t Consumed = 0;
    uint8_t* Start = Pos();
    const int32_t Count = RtfDecodeHexEscapes(Start, int32_t(End() - Start), Consumed);
    if (Consumed == 0) {
        // A cut-short escape at the very end of the data.
        Pos() = End();
        return;
    }
    const int32_t Page = Ignore || (Flags & rfStyleSheet) ? 0 : FontCodePage();
    if (!Ignore && IsDoubleByteCodePage(Page)) {
        AppendDoubleByteText(Start, Count, Page);
    } else if (!Ignore) {
        auto Bytes = [&](const uint8_t* From, int32_t N) {
            int32_t I = 0;
            while (I < N) {
                int32_t Run = 0;
                while (I + Run < N && RtfPlainChars[From[I + Run]]) ++Run;
                if (Run > 0) {
                    AppendTextBytes(From + I, Run);
                    I += Run;
                    continue;
                }
                const uint8_t B = From[I++];
                if (SpecialChar(B)) continue;
                if (B >= 32) AppendTextBytes(&B, 1);
            }
        };
        if (Flags & rfMac) SplitMacRoman(Start, Count, MacLetters(), Bytes, [&](char16_t U) { StoreUnicodeUnit(U); });
        else Bytes(Start, Count);
    }
    Pos() = Start + Consumed;
}

void TRtfReader::HandleUnicode(int32_t Param) {
    const char16_t Unit = char16_t(uint16_t(Param));
    SkipUnicodeFallback();
    if (Ignore) return;
    StoreUnicodeUnit(Unit);
}

void TRtfReader::AppendDoubleByteText(const uint8_t* Bytes, int32_t Count, int32_t CodePage) {
    if (PendingLead >= 0 && PendingLeadPage != CodePage) PendingLead = -1;
    for (int32_t I = 0; I < Count; ++I) {
        const uint8_t B = Bytes[I];
        char Pair[2];
        int32_t Length = 0;
        if (PendingLead >= 0) {
            Pair[0] = char(PendingLead);
            Pair[1] = char(B);
            Length = 2;
            PendingLead = -1;
        } else if (IsLeadByteOf(CodePage, B)) {
            PendingLead = B;
            PendingLeadPage = CodePage;
            continue;
        } else if (B < 0x80) {
            // ASCII is the same in every double-byte page and in the font's own bytes.
            if (B >= 32) AppendTextBytes(&B, 1);
            continue;
        } else if (const char16_t Mac = (Flags & rfMac) && CodePage == 932 ? MacJapaneseSingleByte(B) : 0) {
            StoreUnicodeUnit(Mac);
            continue;
        } else {
            Pair[0] = char(B);
            Length = 1;
        }
        std::u16string Wide;
        if (!MultiByteToWide(CodePage, std::string_view(Pair, size_t(Length)), Wide)) continue;
        for (char16_t Unit : Wide)
            if (Unit >= 32) StoreUnicodeUnit(Unit);
    }
}

void TRtfReader::StoreUnicodeUnit(char16_t Unit) {
    const int32_t Page = CodePageForChar(Unit, UnsetInt32);
    // A character the page holds only by a look-alike (the ring above as a degree
    // sign) keeps its own code.
    if (Page == UnsetInt32 || !CodePageHasChar(Page, Unit)) {
        if (SpecialChar(Unit)) return;
        AppendContentItem(Cur->Content, icUnicodeChar, Unit);
        Cur->Text.AppendByte(tcUnicode);
        return;
    }
    const int Byte = WideCharToSingleByte(Page, Unit);
    const uint8_t Ansi = Byte < 0 ? uint8_t('?') : uint8_t(Byte);
    const int32_t OldFont = Char[csFont];
    const bool Switch = !(Flags & rfStyleSheet) && FontCodePage() != Page && FontManagerExists();
    if (Switch) {
        const TRegFont* Font = FontManager().Font(OldFont);
        const int32_t Other = Font ? FontManager().GetFontForCharset(Font->FaceId, CodePageToCharset(Page)) : -1;
        if (Other >= 0) SetChar(Char, csFont, Other);
    }
    const uint8_t Code = UnicodeToSpecialCode(Unit);
    if (Code != 255) AppendSpecial(Code);
    else if (Ansi >= 32) AppendTextBytes(&Ansi, 1);
    if (Char[csFont] != OldFont) SetChar(Char, csFont, OldFont);
}

void TRtfReader::SkipUnicodeFallback() {
    int32_t Counted = 0;
    while (Counted < SkipCount && !AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (C == '}') break;
        if (C == '{') {
            SkipGroup();
            continue;
        }
        if (C == '\\') {
            if (End() - P >= 4 && P[1] == '\'') {
                P += 4;
                ++Counted;
            } else if (RtfIsControlWord(P, End())) {
                TRtfToken Token;
                RtfScanWord(P + 1, End(), Token);
                P = Token.Word + Token.End;
            } else {
                P += std::min<ptrdiff_t>(2, End() - P);
                ++Counted;
            }
            continue;
        }
        ++P;
        if (C >= 32) ++Counted;
    }
}

void TRtfReader::AppendDestBytes(WideString& Out, const std::string& Bytes) {
    if (!DestRawMask) {
        Out += CodePageToWide(Bytes, FontCodePage());
        return;
    }
    // Units added in between (from "u" and escaped symbols) are decoded already.
    DestRawMask->resize(Out.size(), false);
    for (char B : Bytes) Out.push_back(char16_t(uint8_t(B)));
    DestRawMask->resize(Out.size(), true);
}

std::string TRtfReader::ReadDestText(bool Wide, WideString* WideOut, int32_t StopChar) {
    std::string Ansi;
    ++Depth;
    ++InDestText;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (C == '}') break;
        if (C == '{') {
            if (Depth >= RtfMaxGroupDepth) {
                SkipGroup();
                continue;
            }
            TRtfToken Token;
            bool Ignorable = false;
            const int32_t Dest = FindDestination(Token, Ignorable);
            if (Ignorable) {
                SkipGroup();
                continue;
            }
            if ((Flags & rfFieldInst) && Dest >= 0) {
                if (Dest == rwField) ReadField();
                else SkipGroup();
                continue;
            }
            ++P;
            PushGroup();
            const std::string Inner = ReadDestText(Wide, WideOut, -1);
            Ansi += Inner;
            ConsumeClosingBrace();
            PopGroup();
            continue;
        }
        if (C == '\\') {
            if (End() - P < 2) {
                ++P;
                continue;
            }
            const uint8_t N = P[1];
            if (RtfIsControlWord(P, End())) {
                TRtfToken Token;
                RtfScanWord(P + 1, End(), Token);
                const int32_t Id = RtfLookupWord(Token);
                const int32_t Param = RtfWordParam(Token);
                const bool IsBin = Id < 0 && RtfTokenIs(Token, "bin");
                P = Token.Word + Token.End;
                if (IsBin) {
                    SkipBinary(Param);
                } else if ((Flags & rfFieldInst) && Token.Length == 1 && RtfHasParam(Token) == 0 && (Id < 0 || Id == rwU)) {
                    // A field switch some writers leave unescaped (HYPERLINK \l "x"): a
                    // letter no control word of the format claims stays the switch it is.
                    const char Switch[] = {'\\', char(Token.Word[0]), ' '};
                    if (Wide && WideOut) WideOut->append(Switch, Switch + 3);
                    else Ansi.append(Switch, 3);
                } else if (Id == rwU) {
                    const char16_t Unit = char16_t(uint16_t(Param));
                    SkipUnicodeFallback();
                    if (Wide) {
                        if (WideOut) WideOut->push_back(Unit);
                    } else {
                        const int32_t Page = CodePageForChar(Unit, DefaultCodePage);
                        const int B = WideCharToSingleByte(Page, Unit);
                        Ansi.push_back(char(B < 0 ? '?' : B));
                    }
                } else if (Id == rwTab && (Flags & rfFieldInst)) {
                    if (Wide && WideOut) WideOut->push_back(u'\t');
                    else Ansi.push_back('\t');
                } else if (Id >= 0) {
                    if ((Flags & rfStyleSheet) && CurStyle) ControlWord(Token, Id, CurStyle->CharFormat, CurStyle->ParFormat);
                    else ControlWord(Token, Id, Char, Cur->ParFormat);
                }
                continue;
            }
            if (N == '\'') {
                int32_t Consumed = 0;
                const int32_t Count = RtfDecodeHexEscapes(P, int32_t(End() - P), Consumed);
                if (Consumed == 0) {
                    P = End();
                    continue;
                }
                // Escaped bytes below 32 are kept: list level texts carry their
                // length and their number placeholders that way.
                const std::string Bytes(reinterpret_cast<const char*>(P), size_t(Count));
                P += Consumed;
                if (Wide && WideOut) AppendDestBytes(*WideOut, Bytes);
                else Ansi += Bytes;
            } else {
                P += 2;
                if (N == '\\' || N == '{' || N == '}') {
                    if (Wide && WideOut) WideOut->push_back(char16_t(N));
                    else Ansi.push_back(char(N));
                }
            }
            continue;
        }
        if (C < 32) {
            ++P;
            continue;
        }
        int32_t Run = 0;
        const int32_t Avail = int32_t(End() - P);
        while (Run < Avail && P[Run] >= 32 && P[Run] != '\\' && P[Run] != '{' && P[Run] != '}') ++Run;
        const std::string Bytes(reinterpret_cast<const char*>(P), size_t(Run));
        P += Run;
        if (Wide && WideOut) AppendDestBytes(*WideOut, Bytes);
        else Ansi += Bytes;
        if (StopChar >= 0) {
            const int32_t Last = Wide && WideOut ? (WideOut->empty() ? -1 : int32_t(WideOut->back()))
                                                 : (Ansi.empty() ? -1 : int32_t(uint8_t(Ansi.back())));
            if (Last == StopChar) break;
        }
    }
    --InDestText;
    --Depth;
    return Ansi;
}

// ---------------------------------------------------------------------------
// Paragraph, cell, row and section marks

void TRtfBorderSet::Reset() {
    for (size_t Side = 0; Side < Sides.size(); ++Side)
        Sides[Side] = TRtfBorder{0, btNone, int32_t(0xFF000000), Side == bsLeft || Side == bsRight ? 80 : 20};
    SidesGiven = 0;
}

void TRtfReader::ResetPendingTabsAndBorders() {
    PendingTabs.Stops.clear();
    PendingBorders.Reset();
    Flags &= uint16_t(~rfBordersPending);
}

void TRtfReader::CommitPendingTabsAndBorders(TParFormat& Format) {
    // Stops and borders are committed whenever a group opens as well as at the
    // paragraph's end, so a paragraph may get them in several pieces: each piece
    // adds to what the paragraph already has instead of replacing it.
    if (!PendingTabs.Stops.empty()) {
        const int32_t Index = GetParFormatField(Format, paTabs);
        TTabTable List;
        if (Index != UnsetInt32 && Index > 0)
            if (const TTabTable* Existing = TabManager().TabList(Index)) List = *Existing;
        for (const uint32_t Stop : PendingTabs.Stops) {
            TabListDeleteStop(List, TabStopPosition(Stop));
            TabListAddStop(List, Stop);
        }
        TabListSort(List);
        SetParFormatField(Format, paTabs, TabManager().InternTabList(List));
        PendingTabs.Stops.clear();
    }
    if (Flags & rfBordersPending) {
        const int32_t Index = GetParFormatField(Format, paBorders);
        TBorderSet Set;
        if (Index != UnsetInt32 && Index > 0) Set = GetBorderSet(Index);
        else InitBorderSet(Set);
        for (int Side = 0; Side < BorderSideCount; ++Side) {
            if (!(PendingBorders.SidesGiven & (1u << Side))) continue;
            const TRtfBorder& B = PendingBorders.Sides[size_t(Side)];
            TBorderRecord& Target = Set.Borders[Side];
            Target.Width = B.Width;
            Target.Type = B.Style;
            Target.Color = B.Color;
            Target.Distance = B.Spacing;
        }
        SetParFormatField(Format, paBorders, FindOrAddBorderSet(Set));
        PendingBorders.Reset();
        Flags &= uint16_t(~rfBordersPending);
    }
}

void TRtfReader::NewParagraph() {
    if (Flags & rfDropCapEnded) {
        Flags &= uint16_t(~rfDropCapEnded);
        return;
    }
    CommitPendingTabsAndBorders(Cur->ParFormat);
    auto Next = std::make_unique<TPar>(&Doc);
    Next->ParFormat = Cur->ParFormat;
    Next->Index = int32_t(ParList->size());
    TPar* Added = Next.get();
    ParList->push_back(std::move(Next));
    Cur = Added;
    R.CurPar = Cur;
    for (int Slot = icLastCharFormat; Slot >= 0; --Slot)
        if (Char[Slot] != DefaultCharFormat[Slot]) AppendFormatItem(Slot, Char[Slot]);
}

void TRtfReader::ParMark() {
    if (MarksHeld()) return;
    const bool InMainText = !(Flags & (rfInNote | rfInHeaderFooter)) && !TargetNotMain() && !CurParInTable();
    if ((DropCap.Kind == 1 || DropCap.Kind == 2) && ParHasText() && InMainText) {
        if (GetParFormatField(Cur->ParFormat, paLineRule) == 0) {
            const int32_t Value = GetParFormatField(Cur->ParFormat, paLineSpacing);
            if (Value < 0 && Value != UnsetInt32) DropCap.LineHeight = -Value;
        }
        TField* Field = Doc.AddField(fkDropCap);
        Field->DropCapData = std::make_unique<TMemory>();
        Field->DropCapData->AppendByte(DropCap.Kind);
        Field->DropCapData->AppendByte(DropCap.Lines);
        Field->DropCapData->AppendWord(uint16_t(DropCap.Distance));
        Field->DropCapData->AppendInt(DropCap.LineHeight);
        InsertContentItem(Cur->Content, 0, icFieldStart, Field->Ref());
        AppendFieldMark(icFieldEnd, Field);
        Flags |= rfDropCapEnded;
        DropCap = TRtfDropCap{};
        NewParagraph();   // clears the mark: the text that follows joins this paragraph
        return;
    }
    AppendSpecial(tcParMark);
    NewParagraph();
}

void TRtfReader::CellMark() {
    if (MarksHeld()) return;
    const bool TablesAllowed = !R.Flags.NoTables;
    if (TablesAllowed && CellCount < MaxCellsPerRow) {
        const size_t Next = size_t(CellCount) + 1;
        if (Next < CellJoinsLeft.size() && Next < Row->Cells.size() && CellJoinsLeft[Next]) {
            // The next cell is merged into this one: its text follows in this cell.
            ++CellCount;
            ++JoinedMarks;
            return;
        }
        AppendPositionItem(icCellEnd, 0);
        ++CellCount;
        NewParagraph();
        return;
    }
    ParMark();
}

void TRtfReader::RowMark() {
    if (R.Flags.NoTables || MarksHeld()) return;
    if (CellCount == 0) {
        // A row end without a cell since the last row: with nothing before it there
        // is no row to end; text without its cell mark gets a cell of its own
        // rather than being dropped.
        if (Cur->Text.Size == 0) return;
        CellMark();
        if (CellCount == 0) return;
    }
    // The next row takes this row's definitions as they were written; this row's
    // merged cells give their width to the cell they are merged into.
    std::unique_ptr<TTableRow> Following = NewRow(Row.get());
    for (size_t I = std::min(CellJoinsLeft.size(), Row->Cells.size()); I-- > 1;) {
        if (!CellJoinsLeft[I]) continue;
        Row->Cells[I - 1].RightEdge = Row->Cells[I].RightEdge;
        Row->Cells.erase(Row->Cells.begin() + std::ptrdiff_t(I));
    }
    CellCount -= JoinedMarks;
    JoinedMarks = 0;
    while (int32_t(Row->Cells.size()) < CellCount && int32_t(Row->Cells.size()) < MaxCellsPerRow) {
        TTableCell Cell;
        const int32_t Base = Row->Cells.empty() ? Row->LeftEdge : Row->Cells.back().RightEdge;
        Cell.RightEdge = std::min<int32_t>(Base + 720, 31680);
        Row->Cells.push_back(Cell);
    }
    // Text between the last cell and the row end has no place, but the marks of
    // fields and bookmarks written there do: without them a field would lose one end.
    TMemory Marks;
    const uint8_t* D = Cur->Content.Data;
    for (int32_t I = 0; I < Cur->Content.Size;) {
        if (D[I] != 0) {
            ++I;
            continue;
        }
        if (I + ContentItemSize > Cur->Content.Size) break;
        if (IsFieldMarkCode(D[I + 1])) Marks.Append(D + I, ContentItemSize);
        I += ContentItemSize;
    }
    Cur->Content.Clear();
    Cur->Text.Clear();
    Cur->Content.AppendMemory(Marks);
    TTableRow* Done = Row.get();
    AppendPositionItem(icRowEnd, Done->Ref());
    Doc.TableRows.push_back(std::move(Row));
    Doc.FileState.HasTables = true;
    Row = std::move(Following);
    CellCount = 0;
    NewParagraph();
}

TSection* TRtfReader::AddSectionAfterCurrent() {
    auto Next = std::make_unique<TSection>(&Doc);
    Next->Assign(*Section);
    TSection* Added = Next.get();
    Doc.Sections.push_back(std::move(Next));
    Doc.SetSwitch(dsSectionRangesStale, true);
    return Added;
}

void TRtfReader::SectMark() {
    if (MarksHeld()) return;
    const bool Allowed = ParList == &Doc.Pars && !TargetNotMain() && !CurParInTable() &&
                         !(Flags & (rfInNote | rfInHeaderFooter));
    if (!Allowed) {
        ParMark();
        return;
    }
    AppendPositionItem(icSectionBreak, Section->Ref());
    Section = AddSectionAfterCurrent();
    ColumnNumber = 0;
    NewParagraph();
}

std::unique_ptr<TTableRow> TRtfReader::NewRow(const TTableRow* FormatOf) {
    auto Next = std::make_unique<TTableRow>();
    if (FormatOf) {
        Next->LeftEdge = FormatOf->LeftEdge;
        Next->Cells = FormatOf->Cells;
        Next->PercentWidth = FormatOf->PercentWidth;
        Next->Format = FormatOf->Format;
    }
    return Next;
}

void TRtfReader::ResetPendingCell() {
    PendingCell = TTableCell{};
    PendingCell.Format.Paddings = {UnsetInt32, UnsetInt32, UnsetInt32, UnsetInt32};
    PendingCell.Format.PatternColor = UnsetInt32;
    PendingCell.Format.Shading = -1;
}

// ---------------------------------------------------------------------------
// Destinations

void TRtfReader::Destination(int32_t WordId) {
    if (Depth >= RtfMaxGroupDepth) {
        SkipGroup();
        return;
    }
    ++Depth;
    switch (WordId) {
    case rwFonttbl: ReadFontTable(); break;
    case rwColortbl: ReadColorTable(); break;
    case rwStylesheet: ReadStyleSheet(); break;
    case rwListtable: ReadListTable(); break;
    case rwListoverridetable:
    case rwInfo: {
        // Read in place for their words and entries; text between the entries (the
        // spaces and line breaks a file is laid out with) is not document text.
        const bool WasIgnoring = Ignore;
        Ignore = true;
        SkipDestinationHead();
        ParseGroupBody(false);
        Ignore = WasIgnoring;
        break;
    }
    case rwResult:
        // Read in place: the body counts as if it stood outside the group.
        SkipDestinationHead();
        ParseGroupBody(false);
        break;
    case rwListoverride: ReadListOverride(); break;
    case rwList: ReadList(); break;
    case rwListpicture: ReadListPicture(); break;
    case rwTitle:
    case rwSubject:
    case rwAuthor:
    case rwManager:
    case rwCompany:
    case rwCategory:
    case rwKeywords:
    case rwDoccomm:
    case rwOperator: ReadInfoString(WordId); break;
    case rwCreatim:
    case rwRevtim:
    case rwPrintim: ReadDate(WordId); break;
    case rwAutosavedorigname:
    case rwAutosavedorigfmt: ReadOwnInfoText(WordId); break;
    case rwPn: ReadPn(); break;
    case rwBkmkstart: ReadBookmarkStart(); break;
    case rwBkmkend: ReadBookmarkEnd(); break;
    case rwField: ReadField(); break;
    case rwFldinst: ReadFieldInst(); break;
    case rwFldrslt:
        FieldResultRead = true;
        SkipDestinationHead();
        ParseGroupBody(true);
        break;
    case rwXe: ReadIndexEntry(); break;
    case rwFootnote: ReadFootnote(); break;
    case rwHeaderl: ReadHeaderFooter(hfEvenHeader); break;
    case rwHeader:
    case rwHeaderr: ReadHeaderFooter(hfHeader); break;
    case rwFooterl: ReadHeaderFooter(hfEvenFooter); break;
    case rwFooter:
    case rwFooterr: ReadHeaderFooter(hfFooter); break;
    case rwHeaderf: ReadHeaderFooter(hfFirstHeader); break;
    case rwFooterf: ReadHeaderFooter(hfFirstFooter); break;
    case rwShptxt: ReadShapeText(); break;
    case rwUpr: ReadUpr(); break;
    case rwUd: ReadUd(); break;
    case rwFtnsep: ReadNoteSeparator(false); break;
    case rwAftnsep: ReadNoteSeparator(true); break;
    case rwObject: ReadObject(); break;
    case rwPict: ReadPicture(); break;
    case rwShp: ReadShape(); break;
    case rwShppict: ReadShapePicture(false); break;
    case rwNonshppict: ReadShapePicture(true); break;
    default: SkipGroup(); break;
    }
    --Depth;
}

// ---------------------------------------------------------------------------

bool ReadRtf(TDocReader& Reader) {
    // Tables read from RTF are repaired and normalised after loading like those
    // of the other formats: rows share the first row's cell margins, edges meet
    // on the columns, and a border with a style but no width is a thin line.
    Reader.WantsTableRepair = true;
    TRtfReader Rtf(Reader);
    return Rtf.Read();
}

} // namespace qv
