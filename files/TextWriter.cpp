#include "files/TextWriter.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "files/DocWriter.h"
#include "foundation/Locale.h"
#include "platform/CodePages.h"

#include <algorithm>

namespace qv {

namespace {

bool TextWriterToFile(const TDocWriter& W) { return W.Request.ToMemory == 0; }

// One character, as one UTF-16 unit or a surrogate pair (Count 2), in the
// request's encoding; "?" for what a code page cannot hold.
void WriteTextUnits(TDocWriter& W, const char16_t* Units, int Count) {
    const int32_t Encoding = W.Request.Encoding;
    if (Encoding == teUtf16LE || Encoding == teUtf16BE) {
        for (int I = 0; I < Count; ++I) {
            const uint8_t High = uint8_t(Units[I] >> 8), Low = uint8_t(Units[I] & 0xFF);
            W.WriteByte(Encoding == teUtf16LE ? Low : High);
            W.WriteByte(Encoding == teUtf16LE ? High : Low);
        }
    } else if (Encoding >= teFirstWindowsCodePage && Encoding < TextEncodingCount) {
        const int Byte = Count > 1 ? -1 : Units[0] < 128 ? Units[0] : WideCharToSingleByte(TextEncodingCodePage(Encoding), Units[0]);
        W.WriteByte(Byte < 0 ? uint8_t('?') : uint8_t(Byte));
    } else {
        char Bytes[4];
        W.WriteBytes(Bytes, Utf16ToUtf8Buffer(Units, Count, Bytes, 4));
    }
}

void WriteTextChar(TDocWriter& W, char16_t C) { WriteTextUnits(W, &C, 1); }

void WriteTextLineBreak(TDocWriter& W) {
    for (const char* P = LineBreakBytes(W.Request.LineBreaks); *P; ++P) WriteTextChar(W, uint8_t(*P));
}

// The list number in front of a paragraph; empty when it has none to show.
WideString TextListPrefix(const TPar& Par) {
    const TAutoList* List = Par.List();
    if (!List) return {};
    const int32_t Level = List->EffectiveLevel(GetParFormatField(Par.ParFormat, paListLevel));
    if (Level < 0 || Level >= int32_t(List->Levels.size())) return {};
    const int32_t Style = List->Levels[size_t(Level)].NumberStyle;
    if (Style == nsNone) return {};
    if (IsBulletStyle(Style)) return u"* ";
    return Par.ListNumberText();
}

bool NextParIsRowEnd(TDoc& Doc, const TPar& Par) {
    const TPar* Next = Doc.Par(Par.Index + 1);
    return Next && Next->Length() > 0 && Next->CharAt(Next->Length() - 1) == tcRowEnd;
}

} // namespace

void WriteTextSpan(TDocWriter& W, TPar& Par, int32_t Start, int32_t End, bool WithPrefix) {
    const WideString& Text = Par.EnsureUnicodeText();
    Start = std::max(Start, 0);
    End = std::min(End, int32_t(Text.size()));
    const bool Plain = (W.Request.Flags & dsfPlainForMemory) != 0;
    if (WithPrefix && Start == 0 && TextWriterToFile(W))
        for (char16_t C : TextListPrefix(Par)) WriteTextChar(W, C);
    for (int32_t I = Start; I < End; ++I) {
        const char16_t C = Text[size_t(I)];
        if (C < 32) {
            switch (C) {
            case tcParMark:
            case tcSectionBreak:
            case tcColumnBreak:
            case tcLineBreak:
                if (Plain) WriteTextChar(W, ' ');
                else WriteTextLineBreak(W);
                break;
            case tcCellEnd:
                if (Plain) WriteTextChar(W, ' ');
                else if (NextParIsRowEnd(W.Doc, Par)) WriteTextLineBreak(W);
                else WriteTextChar(W, '\t');
                break;
            case tcPageBreak: WriteTextChar(W, Plain ? ' ' : 12); break;
            case tcTab: WriteTextChar(W, Plain ? ' ' : '\t'); break;
            case tcObject:
            case tcNoBreakSpace:
            case tcEnSpace:
            case tcEmSpace:
            case tcQuarterEmSpace: WriteTextChar(W, ' '); break;
            case tcNoBreakHyphen: WriteTextChar(W, '-'); break;
            case tcEmDash: WriteTextChar(W, Plain ? '-' : 0x2014); break;
            case tcEnDash: WriteTextChar(W, Plain ? '-' : 0x2013); break;
            // The soft hyphen is written as the character it stands for.
            case tcSoftHyphen: WriteTextChar(W, Plain ? '-' : 0x00AD); break;
            // A row end follows the line break of its last cell, and an automatic
            // note number has no character of its own: neither writes a byte.
            case tcRowEnd:
            case tcAutoNoteNumber: break;
            default: WriteTextChar(W, C); break;
            }
            continue;
        }
        // A surrogate pair is one character.
        const bool Pair = C >= 0xD800 && C <= 0xDBFF && I + 1 < End && Text[size_t(I) + 1] >= 0xDC00 &&
                          Text[size_t(I) + 1] <= 0xDFFF;
        WriteTextUnits(W, &Text[size_t(I)], Pair ? 2 : 1);
        if (Pair) ++I;
    }
}

int32_t WritePlainText(TDocWriter& W) {
    TDoc& Doc = W.Doc;
    const bool ToFile = TextWriterToFile(W);
    if (ToFile) {
        switch (W.Request.Encoding) {
        case teUtf8Bom: W.WriteBytes("\xEF\xBB\xBF", 3); break;
        case teUtf16LE: W.WriteBytes("\xFF\xFE", 2); break;
        case teUtf16BE: W.WriteBytes("\xFE\xFF", 2); break;
        default: break;
        }
    }
    TDocRange Range = W.Request.Range;
    TPar* Last = Doc.Par(Range.End.Par);
    TPar* First = Doc.Par(Range.Start.Par);
    if (!First || !Last || Range.End.Par < Range.Start.Par) {
        if (ToFile) W.FlushOutput();
        return WriteSucceeded;
    }
    bool MarkLeftOut = false;
    // Only a final paragraph mark is left out: a last paragraph without one (a
    // headless document's) keeps its last character.
    if (ToFile && Range.End.Offset >= Last->Length() && Last->Length() > 0 &&
        IsParEndTextCode(Last->CharAt(Last->Length() - 1))) {
        Range.End.Offset = Last->Length() - 1;
        MarkLeftOut = true;
    }
    if (Range.Start.Par == Range.End.Par) {
        const bool Whole = Range.End.Offset >= First->Length() || MarkLeftOut;
        WriteTextSpan(W, *First, Range.Start.Offset, Range.End.Offset, Whole);
    } else {
        WriteTextSpan(W, *First, Range.Start.Offset, First->Length(), true);
        ++W.ParsWritten;
        W.UpdateWriteProgress();
        for (int32_t I = Range.Start.Par + 1; I < Range.End.Par; ++I) {
            TPar* P = Doc.Par(I);
            WriteTextSpan(W, *P, 0, P->Length(), true);
            ++W.ParsWritten;
            W.UpdateWriteProgress();
        }
        WriteTextSpan(W, *Last, 0, Range.End.Offset, Range.End.Offset >= Last->Length() || MarkLeftOut);
    }
    if (ToFile) W.FlushOutput();
    return WriteSucceeded;
}

} // namespace qv
