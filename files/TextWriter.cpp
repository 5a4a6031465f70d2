#include "files/TextWriter.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "files/DocWriter.h"
#include "platform/CodePages.h"

#include <algorithm>

namespace qv {

namespace {

bool TextWriterToFile(const TDocWriter& W) { return W.Request.ToMemory == 0; }

void WriteTextUnit(TDocWriter& W, char16_t Unit) {
    if (W.Request.Encoding == teUtf16LE) {
        W.WriteByte(uint8_t(Unit & 0xFF));
        W.WriteByte(uint8_t(Unit >> 8));
    } else {
        W.WriteByte(uint8_t(Unit >> 8));
        W.WriteByte(uint8_t(Unit & 0xFF));
    }
}

// One character (a whole code point) in the request's encoding.
void WriteTextChar(TDocWriter& W, uint32_t C) {
    const int32_t Encoding = W.Request.Encoding;
    switch (Encoding) {
    case teUtf16LE:
    case teUtf16BE:
        if (C > 0xFFFF) {
            C -= 0x10000;
            WriteTextUnit(W, char16_t(0xD800 + (C >> 10)));
            WriteTextUnit(W, char16_t(0xDC00 + (C & 0x3FF)));
        } else {
            WriteTextUnit(W, char16_t(C));
        }
        return;
    case teUtf8:
    case teUtf8Bom:
    default:
        if (Encoding >= teFirstWindowsCodePage && Encoding < TextEncodingCount) {
            if (C < 128) {
                W.WriteByte(uint8_t(C));
                return;
            }
            const int Byte = C > 0xFFFF ? -1 : WideCharToSingleByte(TextEncodingCodePage(Encoding), char16_t(C));
            W.WriteByte(Byte < 0 ? uint8_t('?') : uint8_t(Byte));
            return;
        }
        if (C < 0x80) {
            W.WriteByte(uint8_t(C));
        } else if (C < 0x800) {
            W.WriteByte(uint8_t(0xC0 | (C >> 6)));
            W.WriteByte(uint8_t(0x80 | (C & 0x3F)));
        } else if (C < 0x10000) {
            W.WriteByte(uint8_t(0xE0 | (C >> 12)));
            W.WriteByte(uint8_t(0x80 | ((C >> 6) & 0x3F)));
            W.WriteByte(uint8_t(0x80 | (C & 0x3F)));
        } else {
            W.WriteByte(uint8_t(0xF0 | (C >> 18)));
            W.WriteByte(uint8_t(0x80 | ((C >> 12) & 0x3F)));
            W.WriteByte(uint8_t(0x80 | ((C >> 6) & 0x3F)));
            W.WriteByte(uint8_t(0x80 | (C & 0x3F)));
        }
        return;
    }
}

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
    Par.EnsureUnicodeText();
    const WideString& Text = Par.UnicodeText;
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
        uint32_t Char = C;
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < End && Text[size_t(I) + 1] >= 0xDC00 && Text[size_t(I) + 1] <= 0xDFFF) {
            Char = 0x10000 + ((uint32_t(C) - 0xD800) << 10) + (uint32_t(Text[size_t(I) + 1]) - 0xDC00);
            ++I;
        }
        WriteTextChar(W, Char);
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
