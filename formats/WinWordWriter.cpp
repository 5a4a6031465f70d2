// The Word binary writer: the compound file and its streams, the FIB, the text
// of the stories with the piece table, the document properties (DOP), the
// associated strings and the summary property sets.
#include "formats/WinWordWriter.h"
#include "formats/WinWordWriterInternal.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/DocWriter.h"
#include "platform/CodePages.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/ProgramVersion.h"
#include "platform/CompoundFile.h"
#include "platform/Exception.h"

#include <algorithm>

namespace qv {

// ---------------------------------------------------------------------------
// Word date-time values

uint32_t PackDttm(TDateTime Value) {
    // Zero stands for "no date" on both sides, so it passes through unchanged instead of being
    // decoded.
    if (Value == 0) return 0;
    const TSystemTime T = DecodeDateTime(Value);
    // The year is stored as an offset from 1900 in nine bits, so 2411 is the last year that fits.
    // A year outside the range gives 0 rather than spilling into the bits above.
    if (T.Year < 1900 || T.Year > 1900 + 511) return 0;
    // The minute starts at bit 0, the hour at bit 6, the day at bit 11, the month at bit 16 and
    // the year at bit 20; the three top bits stay zero. For 15 March 2024, 14:30, the parts are
    // 124, 3, 15, 14 and 30, which give 0x07C37B9E.
    return (uint32_t(T.Year - 1900) << 20) + (uint32_t(T.Month) << 16) + (uint32_t(T.Day) << 11) +
           (uint32_t(T.Hour) << 6) + uint32_t(T.Minute);
}

TDateTime UnpackDttm(uint32_t Dttm) {
    if (Dttm == 0) return 0;
    const int Minute = int(Dttm & 0x3F), Hour = int((Dttm >> 6) & 0x1F), Day = int((Dttm >> 11) & 0x1F);
    const int Month = int((Dttm >> 16) & 0xF), Year = int((Dttm >> 20) & 0x1FF) + 1900;
    TDateTime Value = 0;
    // Five bits can hold an hour up to 31 and six bits a minute up to 63, so both are clamped
    // before encoding. An impossible date leaves Value at 0.
    if (!TryEncodeDateTime(Year, Month, Day, std::min(Hour, 23), std::min(Minute, 59), 0, 0, Value)) Value = 0;
    // A nonzero input that yields no usable date becomes the current time, unlike a zero input,
    // which stays 0.
    if (Value < 1.0) return NowDateTime();
    return Value;
}

namespace wwt {

// ---------------------------------------------------------------------------
// Byte helpers

void Put8(std::string& S, uint32_t V) { S.push_back(char(V & 0xFF)); }
// Writes the low byte first by shifting, so the result is little-endian whatever the host's byte
// order. Bits above the sixteenth are dropped.
void Put16(std::string& S, uint32_t V) {
    S.push_back(char(V & 0xFF));
    S.push_back(char((V >> 8) & 0xFF));
}
void Put32(std::string& S, uint32_t V) {
    Put16(S, V & 0xFFFF);
    Put16(S, V >> 16);
}
// Overwrites bytes in place and does not grow the string, so both At and At + 1 must already lie
// inside it.
void Set16(std::string& S, size_t At, uint32_t V) {
    S[At] = char(V & 0xFF);
    S[At + 1] = char((V >> 8) & 0xFF);
}
void Set32(std::string& S, size_t At, uint32_t V) {
    Set16(S, At, V & 0xFFFF);
    Set16(S, At + 2, V >> 16);
}
void PutWide(std::string& S, const WideString& Text) {
    for (char16_t C : Text) Put16(S, C);
}

WideString AnsiToWide(const AnsiString& Text) { return CodePageToWide(Text, DefaultCodePage); }

// Writes a 16-bit count of UTF-16 units followed by the units themselves, with no terminator. Max
// limits units, not bytes, and the count is that of the shortened text.
void AppendSttbString(std::string& Buffer, const WideString& Text, size_t Max) {
    const WideString Cut = Text.substr(0, std::min(Text.size(), Max));
    Put16(Buffer, uint32_t(Cut.size()));
    PutWide(Buffer, Cut);
}

// ---------------------------------------------------------------------------
// The context

TWordWriteContext::TWordWriteContext(TDocWriter& Writer)
    : W(Writer), Doc(Writer.Doc), R(Writer.Request), Fib(1536, '\0'), Word(1536, '\0') {
    // Fib and Word both begin as 1536 zero bytes. Fib is filled in during the passes, while the
    // same space at the front of Word is held free for FinishFib to copy it into, so text appended
    // to Word starts at offset 1536.
    Papx.Pap = true;
    Papx.Top = 510;
}

// The FIB holds its table references as 8-byte pairs from offset 154, the stream offset first and
// the byte count after it. Pair 2, for example, lies at 170 and 174.
void TWordWriteContext::SetPair(int Pair, uint32_t Fc, uint32_t Lcb) {
    Set32(Fib, 154 + 8 * size_t(Pair), Fc);
    Set32(Fib, 154 + 8 * size_t(Pair) + 4, Lcb);
}

// Appends the block to the table stream and records its place in the FIB under Pair. A negative
// Pair leaves the FIB alone, for a block the caller refers to through the returned offset.
uint32_t TWordWriteContext::WriteTableBlock(int Pair, const std::string& Block) {
    const uint32_t At = uint32_t(Table.size());
    Table += Block;
    if (Pair >= 0) SetPair(Pair, At, uint32_t(Block.size()));
    return At;
}

// Turns a byte offset in Word into a character position by taking off the 1536 header bytes.
// Offset 1546 is position 5 in Unicode mode and 10 in 8-bit mode, so the result means something
// only once Unicode has been decided.
int64_t TWordWriteContext::CpAt(uint32_t Fc) const {
    const int64_t Bytes = int64_t(Fc) - 1536;
    return Unicode ? Bytes / 2 : Bytes;
}

// In 8-bit mode the upper byte of C is dropped, so the caller must pass a value that already fits
// one byte of code page 1252.
void TWordWriteContext::AppendUnit(char16_t C) {
    if (Unicode) Put16(Word, C);
    else Word.push_back(char(uint8_t(C)));
}

void TWordWriteContext::AppendText(const uint8_t* Bytes, int32_t Count) {
    if (Count <= 0) return;
    // The bytes can be copied unchanged here because NeedsUnicodeText turns Unicode on for high
    // bytes in a font of any other code page.
    if (!Unicode) {
        Word.append(reinterpret_cast<const char*>(Bytes), size_t(Count));
        return;
    }
    // The symbol test goes before the code page conversion, since these bytes are glyph numbers
    // rather than letters: 0xB7 becomes 0xF0B7.
    if (SymbolFont) {
        // Characters of a symbol font are written in the private-use range, as
        // Word keeps them.
        for (int32_t I = 0; I < Count; ++I) Put16(Word, 0xF000u | Bytes[I]);
        return;
    }
    const WideString Wide = CodePageToWide(AnsiString(reinterpret_cast<const char*>(Bytes), size_t(Count)), CodePage);
    PutWide(Word, Wide);
}

void TWordWriteContext::AppendWide(const WideString& Text) {
    if (Unicode) {
        PutWide(Word, Text);
        return;
    }
    // One byte is written for each unit, with '?' where code page 1252 has no match, so the
    // character count equals Text.size() in both modes.
    for (char16_t C : Text) {
        const int B = C < 0x80 ? int(C) : WideCharToSingleByte(1252, C);
        Word.push_back(char(B < 0 ? '?' : B));
    }
}

// Keeps the two values AppendText depends on in step with the font. It has to be called whenever
// CurChar[csFont] changes, or later bytes are converted with the previous font's code page.
void TWordWriteContext::SetCurrentFont(int32_t Font) {
    CodePage = FontCodePageOf(Font);
    SymbolFont = Font != UnsetInt32 && Font >= 0 && FontCharset(Font) == SymbolCharset;
}

int32_t TWordWriteContext::FontCodePageOf(int32_t Font) const {
    if (Font == UnsetInt32 || Font < 0) return 1252;
    return int32_t(FontCodePage(Font));
}

// ---------------------------------------------------------------------------
// Text mode

bool NeedsUnicodeText(TWordWriteContext& C) {
    // Chooses one mode for the whole file, because WriteClx describes the text as a single piece.
    // The scan goes through Doc.Pars and is not limited to the range being written. It tracks
    // fonts as WriteParagraph does, since a byte's meaning depends on the font in effect.
    TDoc& Doc = C.Doc;
    for (auto& P : Doc.Pars) {
        // Each paragraph starts again from the default font; a font item does not carry over from
        // the paragraph before.
        int32_t CodePage = C.FontCodePageOf(DefaultCharFormat[csFont]);
        const uint8_t* D = P->Content.Data;
        const int32_t Size = P->Content.Size;
        for (int32_t I = 0; I < Size;) {
            // A nonzero byte is text, while a zero byte opens an item of ContentItemSize bytes
            // with its code in the second byte. The other content loops here rely on the same
            // layout.
            if (D[I] != 0) {
                const uint8_t B = D[I];
                // Byte 0x80 asks for Unicode even under code page 1252; the other high bytes do so
                // only under a different code page.
                if (B >= 0x80 && (CodePage != 1252 || B == 0x80)) return true;
                ++I;
                continue;
            }
            if (I + ContentItemSize > Size) break;
            const uint8_t Code = D[I + 1];
            const int32_t Value = ItemValueAt(D + I);
            if (Code == csFont && Value != UnsetInt32) CodePage = C.FontCodePageOf(Value);
            else if (Code == icUnicodeChar) return true;
            else if (Code == icSpecialChar && (Value == tcEnSpace || Value == tcEmSpace || Value == tcQuarterEmSpace))
                return true;
            I += ContentItemSize;
        }
    }
    // Field and bookmark text has a stricter limit than paragraph text: a character above 127
    // selects Unicode even if code page 1252 contains it.
    for (auto& F : Doc.Fields)
        if (F->Kind == fkField || F->Kind == fkBookmark)
            for (char16_t Ch : F->CodeText)
                if (Ch > 127) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Stories

namespace {

// The range of content bytes a paragraph writes, as the RTF writer takes it: from
// the start offset (with the field starts right in front of it) to the character
// before the end offset and the field ends that follow it.
void ContentBounds(TPar& P, int32_t Start, int32_t End, int32_t& From, int32_t& To) {
    const uint8_t* D = P.Content.Data;
    const int32_t Size = P.Content.Size;
    From = 0;
    if (Start > 0) {
        From = P.ContentIndexOf(Start);
        // Walks back over format items and field starts and moves From only when it meets a field
        // start. With a field start, a font item and then the first wanted character, From goes
        // back two items; with the font item alone it stays, as FormatBefore already accounts for
        // that format.
        for (int32_t J = From - ContentItemSize; J >= 0 && D[J] == 0 && IsZeroWidthCode(D[J + 1]) &&
                                                 (D[J + 1] == icFieldStart || IsCharFormatCode(D[J + 1]));
             J -= ContentItemSize)
            if (D[J + 1] == icFieldStart) From = J;
    }
    To = Size;
    // A negative End, or one at or past the length, keeps To at Size, so trailing zero-width items
    // are included.
    if (End >= 0 && End < P.Length()) {
        To = From;
        // End 0 selects no characters, so To stays equal to From.
        if (End > 0) {
            const int32_t Last = P.ContentIndexOf(End - 1);
            // A character is one byte when it is text and a whole item otherwise, so the step past
            // the last one depends on its first byte.
            To = Last + (D[Last] != 0 ? 1 : ContentItemSize);
            // To advances only as far as the last field end found; zero-width items after that one
            // are left out.
            for (int32_t J = To; J + ContentItemSize <= Size && D[J] == 0 && IsZeroWidthCode(D[J + 1]); J += ContentItemSize)
                if (D[J + 1] == icFieldEnd) To = J + ContentItemSize;
        }
        // Keeps the range from being negative when End lies before Start.
        To = std::max(To, From);
    }
}

} // namespace

// The character format in effect at a content byte: the paragraph's format items up to it.
TCharFormat FormatBefore(const TPar& P, int32_t Byte) {
    // Replays the format items that start before Byte on top of the defaults. Unset values are
    // passed over and leave the earlier value standing, which matches how WriteParagraph treats
    // them.
    TCharFormat F = DefaultCharFormat;
    const uint8_t* D = P.Content.Data;
    for (int32_t J = 0; J < Byte && J < P.Content.Size;) {
        if (D[J] != 0) {
            J += FindZeroByte(D + J, Byte - J);
            continue;
        }
        if (J + ContentItemSize > P.Content.Size) break;
        if (IsCharFormatCode(D[J + 1]) && ItemValueAt(D + J) != UnsetInt32) F[D[J + 1]] = ItemValueAt(D + J);
        J += ContentItemSize;
    }
    return F;
}

void TWordWriteContext::WriteParagraph(int32_t Index, int32_t Start, int32_t End) {
    TPar* P = Doc.Par(Index);
    if (!P) return;
    // Normalize runs before the content pointer and the byte bounds are taken, as neither would
    // stay valid across a change of the content.
    P->Normalize();
    // WriteStoryRange passes -1 for both offsets of an inner paragraph, which makes it whole; an
    // End at or past the length counts as whole too.
    const bool WholePar = Start <= 0 && (End < 0 || End >= P->Length());
    int32_t From = 0, To = 0;
    ContentBounds(*P, WholePar ? 0 : std::max(0, Start), WholePar ? -1 : End, From, To);
    const uint8_t* D = P->Content.Data;

    TCharFormat First = FormatBefore(*P, From);
    // The run is closed only if the format really differs, so text with equal formatting can
    // continue in one run across a paragraph boundary.
    if (!CharFormatsEqual(First, CurChar)) EndRun();
    CurChar = First;
    SetCurrentFont(CurChar[csFont]);
    CurParIndex = Index;

    // A collapsed heading written from its start carries its marker.
    if (Story == 0 && (WholePar || Start <= 0)) AddCollapsedMarker(*P);

    // A drop cap is considered only when the paragraph is written whole, and one with no data or
    // fewer than 8 bytes of it is treated as absent.
    TField* DropCap = WholePar ? Doc.DropCapOfPar(Index) : nullptr;
    if (DropCap && (!DropCap->DropCapData || DropCap->DropCapData->Size < 8)) DropCap = nullptr;
    DropCapOpen = DropCap;

    bool EndedWithMark = false;
    for (int32_t I = From; I < To;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, To - I);
            AppendText(D + I, Run);
            I += Run;
            continue;
        }
        if (I + ContentItemSize > To) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        I += ContentItemSize;
        if (IsCharFormatCode(Code)) {
            // An unset or repeated value changes nothing and must not split the run.
            if (Value == UnsetInt32 || CurChar[Code] == Value) continue;
            // The text written so far has the old format, so the run is closed before CurChar
            // takes the new value.
            EndRun();
            CurChar[Code] = Value;
            if (Code == csFont) SetCurrentFont(Value);
            continue;
        }
        const bool EndsPar = (Code == icSpecialChar && Value == tcParMark) || Code == icSectionBreak || Code == icCellEnd ||
                             Code == icRowEnd;
        // The end markers go in front of the closing mark, so that they stay inside the last
        // paragraph of the range.
        if (EndsPar && Story == 0 && Index == LastParOfRange) WriteEndMarkers();
        switch (Code) {
            case icSpecialChar:
                switch (Value) {
                    case tcParMark:
                        AppendUnit(13);
                        EndedWithMark = true;
                        break;
                    case tcColumnBreak: AppendUnit(14); break;
                    case tcLineBreak: AppendUnit(11); break;
                    case tcPageBreak: AppendUnit(12); break;
                    case tcTab: AppendUnit(9); break;
                    case tcNoBreakSpace: AppendUnit(160); break;
                    case tcNoBreakHyphen: AppendUnit(30); break;
                    // 151 and 150 are the code page 1252 bytes for the em and en dash, used when
                    // the text is 8-bit.
                    case tcEmDash: AppendUnit(Unicode ? 0x2014 : 151); break;
                    case tcEnDash: AppendUnit(Unicode ? 0x2013 : 150); break;
                    case tcSoftHyphen: AppendUnit(31); break;
                    case tcAutoNoteNumber: WriteSpecialRun(2, false); break;
                    case tcEnSpace: AppendUnit(Unicode ? 0x2002 : 32); break;
                    case tcEmSpace: AppendUnit(Unicode ? 0x2003 : 32); break;
                    case tcQuarterEmSpace: AppendUnit(Unicode ? 0x2005 : 32); break;
                    default: break;
                }
                break;
            case icUnicodeChar: AppendUnit(char16_t(Value)); break;
            case icSectionBreak:
                // A section break that closes the main range becomes a plain paragraph mark,
                // because WriteStories adds the end of the final section itself.
                if (Index == LastParOfRange && Story == 0) AppendUnit(13);
                else {
                    // This is the same character a page break writes; what makes it a section end
                    // is the entry in SectionEnds. The position is taken after the character is
                    // appended, so it points just behind the break.
                    AppendUnit(12);
                    if (Story == 0)
                        if (TSection* Ended = RefTarget<TSection>(Value)) SectionEnds.push_back({CpAt(uint32_t(Word.size())), Ended});
                }
                EndedWithMark = true;
                break;
            case icCellEnd:
            case icRowEnd:
                // Cell and row ends both write character 7, so the text alone does not tell them
                // apart.
                AppendUnit(7);
                EndedWithMark = true;
                break;
            case icShape: WriteInlineShape(Value); break;
            case icFieldStart:
            case icFieldEnd: WriteFieldMark(FieldOfRef(Value), Code == icFieldStart); break;
            default: break;
        }
        // Remembers the offset just behind the first closing mark, since items after it, such as
        // field ends, may still add text. Zero can mean "not set" because text offsets start at
        // 1536.
        if (EndedWithMark && ParMarkFc == 0) ParMarkFc = uint32_t(Word.size());
    }
    // A paragraph cut short by the range, or one without a closing item, still gets a mark of its
    // own.
    if (!EndedWithMark) {
        if (Story == 0 && Index == LastParOfRange) WriteEndMarkers();
        AppendUnit(13);
        ParMarkFc = uint32_t(Word.size());
    }
    WriteParagraphEnd(*P, false);
    // Cleared only after WriteParagraphEnd, so that the next paragraph can record its own mark.
    ParMarkFc = 0;
    if (Story == 0) {
        ++W.ParsWritten;
        W.UpdateWriteProgress();
    }
}

// Writes the paragraphs from StartPar to EndPar, both included, and returns the number of
// characters added. The offsets apply to the first and last paragraph only; if those are the same
// paragraph, both apply to it.
int64_t TWordWriteContext::WriteStoryRange(int32_t StartPar, int32_t StartOffset, int32_t EndPar, int32_t EndOffset) {
    const int64_t Before = CpAt(uint32_t(Word.size()));
    // The previous value is put back at the end, so a story written while another range is in
    // progress does not disturb that range's last paragraph.
    const int32_t SavedLast = LastParOfRange;
    LastParOfRange = EndPar;
    // The starting value is chosen to differ from a real style, so the first paragraph opens a
    // group.
    int32_t GroupStyle = INT32_MIN;
    for (int32_t I = StartPar; I <= EndPar; ++I) {
        TPar* P = Doc.Par(I);
        if (!P) break;
        const int32_t Style = GetParFormatField(P->ParFormat, paStyle);
        if (Style != GroupStyle) {
            // The open run is closed first, so that it does not reach across into the next style
            // group.
            EndRun();
            StartGroup(Style);
            GroupStyle = Style;
        }
        const int32_t Start = I == StartPar ? StartOffset : -1;
        const int32_t End = I == EndPar ? EndOffset : -1;
        WriteParagraph(I, Start, End);
    }
    EndRun();
    LastParOfRange = SavedLast;
    return CpAt(uint32_t(Word.size())) - Before;
}

void TWordWriteContext::WriteStories() {
    // This must be settled before the first character is written, because both the appending
    // methods and CpAt depend on it.
    Unicode = NeedsUnicodeText(*this);
    const TDocRange& Range = R.Range;
    RangeHasTables = false;
    for (int32_t I = Range.Start.Par; I <= Range.End.Par; ++I)
        if (Doc.IsTablePar(I)) RangeHasTables = true;
    W.ParsWritten = 0;
    Story = 0;
    FirstParOfRange = Range.Start.Par;
    FirstRowEnd = -1;
    Ccp[0] = WriteStoryRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
    // Fields and bookmarks still open end with the range.
    while (!OpenFields.empty()) WriteFieldMark(OpenFields.back(), false);
    // Field ends written after the last paragraph mark would otherwise lie beyond PapxEnd, in no
    // paragraph, so a further mark closes them.
    if (uint32_t(Word.size()) > PapxEnd) WriteExtraParagraphMark(Range.End.Par);
    // The main text never ends inside a table: other readers leave out a table
    // whose last row no paragraph mark follows.
    else if (RangeHasTables && LastUnitWritten() == 7) WriteExtraParagraphMark(Range.End.Par, true);
    // The count is taken again because the field ends and extra marks above were added after
    // WriteStoryRange returned, and they belong to the main text.
    Ccp[0] = CpAt(uint32_t(Word.size()));
    BaseCp = Ccp[0];
    MainDone = true;

    bool Any = false;
    // The order is fixed as footnotes, headers, endnotes: the FIB stores only the length of each
    // story, and readers find a story by adding up the lengths before it. The |= operator does not
    // short-circuit, so each call runs.
    Any |= WriteNoteStories(false);
    Any |= WriteHeaderStories();
    Any |= WriteNoteStories(true);
    if (Any) {
        Story = 0;
        // Text with further stories ends in one more paragraph mark. Ccp[0] has already been taken
        // and does not include it.
        WriteExtraParagraphMark(Range.End.Par);
    }
    MainDone = false;
    // The last section has no break in the text, so its end is recorded here, behind the notes and
    // headers as well.
    SectionEnds.push_back({CpAt(uint32_t(Word.size())), Doc.SectionOfPar(Range.End.Par)});
    // Marks the end of the text, not of the stream, so it is fixed before the closing passes;
    // FinishFib stores the two lengths separately.
    FcMac = uint32_t(Word.size());
    CloseFkpPages();
    WriteDrawingGroup();
    WriteHeaderPlex();
    WriteBinTables();
    WriteSectionTable();
    WriteShapePlexes();
}

// ---------------------------------------------------------------------------
// Piece table, DOP, associated strings, summary information

void TWordWriteContext::WriteClx() {
    // Total covers the text of all the stories, and FcMac must be set, so this can run only after
    // WriteStories.
    const int64_t Total = CpAt(FcMac);
    std::string Clx;
    Put8(Clx, 2);
    // The length is 16: two 4-byte character positions, 0 and Total, and one 8-byte piece
    // descriptor.
    Put32(Clx, 12 * 1 + 4);
    Put32(Clx, 0);
    Put32(Clx, uint32_t(Total));
    Put16(Clx, 0);
    // For 8-bit text the format sets bit 30 and stores the offset doubled, so 1536 becomes
    // 0x40000C00. Unicode text stores the plain offset.
    Put32(Clx, Unicode ? 1536u : (0x40000000u | (1536u * 2)));
    Put16(Clx, 0);
    WriteTableBlock(fpwClx, Clx);
}

void TWordWriteContext::WriteDop() {
    std::string Dop(500, '\0');
    // These fields exist once per document, so the first section supplies them; without sections
    // they stay zero.
    TSection* First = Doc.Sections.empty() ? nullptr : Doc.Sections.front().get();
    uint8_t B0 = 0;
    if (First) {
        B0 |= First->PageParams.FacingPages ? 1 : 0;
        B0 |= uint8_t((First->FootnoteSettings.Placement & 3) << 5);
        // The restart mode takes the two low bits and the start number the fourteen above: mode 1
        // with start 5 gives 1 | 20 = 21.
        Set16(Dop, 2, uint32_t(First->FootnoteSettings.RestartMode & 3) | (uint32_t(First->FootnoteSettings.StartNumber & 0x3FFF) << 2));
        if (First->PageParams.MirrorMargins) Dop[6] = char(0x20);
        Set16(Dop, 52, uint32_t(First->EndnoteSettings.RestartMode & 3) | (uint32_t(First->EndnoteSettings.StartNumber & 0x3FFF) << 2));
        Dop[54] = char(First->EndnoteSettings.Placement & 3);
        Set16(Dop, 492, uint32_t(First->FootnoteSettings.NumberStyle));
        Set16(Dop, 494, uint32_t(First->EndnoteSettings.NumberStyle));
    }
    Dop[0] = char(B0);
    uint16_t Flags4 = 0;
    if (Doc.HyphenateCaps) Flags4 |= 1u << 11;
    if (Doc.HyphenateAuto) Flags4 |= 1u << 12;
    Set16(Dop, 4, Flags4);
    Set16(Dop, 10, uint32_t(Doc.DefaultTab));
    Set16(Dop, 14, uint32_t(Doc.HyphenationZone));
    Set16(Dop, 16, uint32_t(Doc.HyphenationLimit));
    Set16(Dop, 18, uint32_t(Doc.FileState.DefaultLangCoding) & 0xFFFF);
    const TDocProps& Props = Doc.DocProps;
    Set32(Dop, 20, PackDttm(Props.CreationTime));
    Set32(Dop, 24, PackDttm(Props.RevisionTime));
    Set32(Dop, 28, PackDttm(Props.PrintTime));
    Set32(Dop, 38, uint32_t(Props.Words));
    Set32(Dop, 42, uint32_t(Props.Characters));
    Set16(Dop, 46, uint32_t(Props.Pages));
    // Zoom begins at bit 3 and the fit mode at bit 12, which leaves nine bits for the zoom; the
    // limit of 500 fits them. Zoom 100 with fit mode 2 gives 800 | 8192 = 0x2320.
    Set16(Dop, 82, (uint32_t(std::clamp(Doc.Zoom, 10, 500)) << 3) | (uint32_t(Doc.FitMode & 3) << 12));
    Set16(Dop, 410, 9u << 1);
    Set32(Dop, 426, uint32_t(Props.CharactersWithSpaces));
    WriteTableBlock(fpwDop, Dop);
}

void TWordWriteContext::WriteAssocAndSummary() {
    const TDocProps& P = Doc.DocProps;
    const WideString LastBy = P.LastAuthor.empty() ? P.Author : P.LastAuthor;
    std::string Sttb;
    // 0xFFFF announces a string table with 16-bit characters; the count of 18 and a zero size for
    // extra data follow.
    Put16(Sttb, 0xFFFF);
    Put16(Sttb, 18);
    Put16(Sttb, 0);
    // A string's position is its meaning, so the two blanks in front keep the title at index 2.
    // The ten entries not listed are empty and still write their length.
    const WideString Texts[18] = {u"", u"", P.Title, P.Subject, P.Keywords, P.Comments, P.Author, LastBy};
    for (const WideString& T : Texts) AppendSttbString(Sttb, T, 256);
    WriteTableBlock(fpwSttbfAssoc, Sttb);

    auto Text = [](const WideString& S) {
        TPropertyValue V;
        V.Type = PropertyTypeString;
        // Strings are stored as UTF-8, which has to agree with the code page 65001 set on both
        // property sets.
        V.Bytes = WideToUtf8(S);
        return V;
    };
    auto Number = [](int32_t N) {
        TPropertyValue V;
        V.Type = PropertyTypeI4;
        V.Number = N;
        return V;
    };
    TPropertySet Summary;
    Summary.CodePage = 65001;
    Summary.Values[2] = Text(P.Title);
    Summary.Values[3] = Text(P.Subject);
    Summary.Values[4] = Text(P.Author);
    Summary.Values[5] = Text(P.Keywords);
    Summary.Values[6] = Text(P.Comments);
    Summary.Values[18] = Text(Utf8ToWide(ApplicationName));
    Summary.Values[8] = Text(LastBy);
    if (!Doc.FileState.ProgramInternal) Summary.Values[9] = Text(Utf8ToWide(std::to_string(P.RevisionNumber)));
    Summary.Values[14] = Number(P.Pages);
    Summary.Values[15] = Number(P.Words);
    Summary.Values[16] = Number(P.Characters);
    SummaryStream = WritePropertySet(SummaryInformationId, Summary);

    TPropertySet DocSummary;
    DocSummary.CodePage = 65001;
    DocSummary.Values[2] = Text(P.Category);
    // The last paragraph's index plus one is the paragraph count, held at zero or above.
    DocSummary.Values[6] = Number(int32_t(std::max<int64_t>(0, Doc.LastParOfStory(stMain) + 1)));
    DocSummary.Values[14] = Text(P.Manager);
    if (P.Version != 0) DocSummary.Values[29] = Text(Utf8ToWide(std::to_string(P.Version)));
    DocSummary.Values[15] = Text(P.Company);
    DocSummaryStream = WritePropertySet(DocumentSummaryInformationId, DocSummary);
}

void TWordWriteContext::FillFibConstants() {
    Set16(Fib, 0, 0xA5EC);
    Set16(Fib, 2, 0x00C1);
    Set16(Fib, 6, 0x0409);
    // Bit 0x0200 sends readers to the table stream named "1Table", so it must agree with the name
    // used in Run.
    Set16(Fib, 10, 0x1200);
    Set16(Fib, 12, 0x0065);
    Set32(Fib, 24, 1536);
    // The counts fix the layout: 14 words from offset 34 end at 62, 22 longs from 64 end at 152,
    // and 0xA4 = 164 pairs from 154 end at 1466, where the next count is written. Changing one
    // would move everything behind it.
    Set16(Fib, 32, 14);
    Set16(Fib, 62, 22);
    Set32(Fib, 140, 1);
    Set16(Fib, 152, 0x00A4);
    Fib[1018] = char(0x02);
    Fib[1020] = char(0xD9);
    Set16(Fib, 1466, 2);
    Set16(Fib, 1468, 0x010C);
}

void TWordWriteContext::FinishFib() {
    Set32(Fib, 28, FcMac);
    Set32(Fib, 64, uint32_t(Word.size()));
    Set32(Fib, 76, uint32_t(Ccp[0]));
    Set32(Fib, 80, uint32_t(Ccp[1]));
    Set32(Fib, 84, uint32_t(Ccp[2]));
    Set32(Fib, 96, uint32_t(Ccp[3]));
    Set32(Fib, 116, uint32_t(ChpxPageCount));
    Set32(Fib, 128, uint32_t(PapxPageCount));
    // Repeats the value from FillFibConstants with the picture bit added, so the two must be
    // changed together.
    if (HasPictures) Set16(Fib, 10, 0x1200 | 0x0008);
    // Copies the finished header over the space reserved in Word. A SetPair call after this point
    // would not reach the file.
    std::copy(Fib.begin(), Fib.end(), Word.begin());
}

std::string TWordWriteContext::Run() {
    // The passes look up code pages and character sets by font, so the font manager has to exist
    // first.
    if (!FontManagerExists()) CreateSharedGraphics();
    Doc.UpdateSectionRanges();
    Doc.RebuildFieldIndex();
    FillFibConstants();
    // The temporary markers are undone however the passes end.
    struct TMarkerGuard {
        TWordWriteContext& C;
        ~TMarkerGuard() { C.RemoveMarkerBookmarks(); }
    } Guard{*this};
    NumberFontsForWord();
    PrepareWordStyles();
    CollectPictureBullets();
    AddMarkerBookmarks();
    WriteStyleSheet();
    // Sets Ccp and FcMac, which WriteClx and FinishFib read, so it has to come before both.
    WriteStories();
    WriteNotePlcs();
    WriteBookmarkTables();
    WriteFieldPlcs();
    WriteListTables();
    WriteClx();
    WriteFontTable();
    WriteDop();
    WriteAssocAndSummary();
    // Runs before the padding below, so the size stored in the header is the length without the
    // filler.
    FinishFib();

    // A "WordDocument" stream under 4096 bytes would live in the mini stream, where
    // some readers do not look for it: it is padded to lie in ordinary sectors.
    if (Word.size() < 4096) Word.resize(4096, '\0');
    TCompoundFileWriter Storage;
    Storage.AddStream("WordDocument", Word);
    Storage.AddStream("1Table", Table);
    if (HasData) Storage.AddStream("Data", Data);
    Storage.AddStream("\005SummaryInformation", SummaryStream);
    Storage.AddStream("\005DocumentSummaryInformation", DocSummaryStream);
    return Storage.Save();
}

std::string ApplicationName = std::string("Quenvale Word Processor ") + ProgramVersion;

} // namespace wwt

int32_t WriteWordBinary(TDocWriter& Writer) {
    std::string File;
    try {
        wwt::TWordWriteContext Context(Writer);
        File = Context.Run();
    } catch (const std::exception&) {
        return WriteFailed;
    }
    // The file is built completely in memory first, so after an exception no bytes of it have been
    // passed to Writer.
    Writer.WriteBytes(File.data(), int32_t(File.size()));
    return WriteSucceeded;
}


} // namespace qv
