/*
 * Turns laid-out lines and boxes into plain text. DumpDocLines breaks every paragraph of a
 * document at a given width and passes each to DumpParLines, which writes a paragraph's present
 * lines with their text, x positions and extents. DumpBoxTree walks a box and its children through
 * the recursive DumpBox, two spaces deeper per level. The results are built up in one string, and
 * numbers are written as they are stored, without converting units.
 */
#include "layout/LayoutDump.h"

#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "layout/Box.h"

#include <cstdio>

namespace qv {

namespace {

std::string DumpHex(uint32_t V) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "0x%X", V);
    return Buffer;
}

// The paragraph's text of a line, codes below 32 as <n>.
std::string DumpLineText(const TPar& P, const TLine& L) {
    std::string Out;
    // Bounded by the paragraph's length as well as the line's end, so a line reaching past the
    // text is not read beyond it.
    for (int32_t K = L.StartOffset; K < L.EndOffset() && K < P.Length(); ++K) {
        const uint8_t C = P.CharAt(K);
        if (C < 32) Out += "<" + std::to_string(C) + ">";
        else Out += char(C);
    }
    return Out;
}

void DumpBox(const TBox& B, int Depth, std::string& Out) {
    static const char* const KindNames[] = {"box", "cell", "table", "page"};
    Out.append(size_t(Depth) * 2, ' ');
    // The mask keeps the index inside the four names whatever Kind holds.
    Out += KindNames[B.Kind & 3];
    Out += " flags=" + DumpHex(B.Flags) + " story=" + std::to_string(B.Story) + " rect=" + std::to_string(B.Rect.Left) + "," +
           std::to_string(B.Rect.Top) + "," + std::to_string(B.Rect.Right) + "," + std::to_string(B.Rect.Bottom);
    if (B.Insets.Left || B.Insets.Top || B.Insets.Right || B.Insets.Bottom)
        Out += " insets=" + std::to_string(B.Insets.Left) + "," + std::to_string(B.Insets.Top) + "," +
               std::to_string(B.Insets.Right) + "," + std::to_string(B.Insets.Bottom);
    if (B.Cursor) Out += " cursor=" + std::to_string(B.Cursor);
    if (B.MaxHeight != UnlimitedHeight) Out += " max=" + std::to_string(B.MaxHeight);
    Out += "\n";
    if (B.Lines)
        for (const TLine* L : *B.Lines) {
            Out.append(size_t(Depth) * 2 + 2, ' ');
            // A null slot is written out, so it still shows in the dump.
            if (!L) {
                Out += "(empty slot)\n";
                continue;
            }
            Out += "line par=" + std::to_string(L->Par ? L->Par->Index : -1) + " " + std::to_string(L->StartOffset) + "+" +
                   std::to_string(L->Length) + " top=" + std::to_string(L->Top) + " h=" + std::to_string(L->Height) + "\n";
        }
    for (const TBox* C : B.Children) DumpBox(*C, Depth + 1, Out);
}

} // namespace

std::string DumpParLines(const TPar& P) {
    std::string Out;
    int32_t Row = -1;
    for (TLine* L : P.Lines) {
        // The x positions are asked for before X() is read below; a line left without them gets an
        // empty list.
        L->EnsureXPos();
        // Pieces of one wrapped row share their first line, so the row number rises just when a
        // line is its own first.
        if (L->FirstOfRow() == L) ++Row;
        Out += "  line " + std::to_string(L->Index) + " row=" + std::to_string(Row) + " start=" +
               std::to_string(L->StartOffset) + " len=" + std::to_string(L->Length) + " content=" +
               std::to_string(L->ContentStart) + "+" + std::to_string(L->ContentLength) + " limit=" +
               std::to_string(L->RightLimit) + " flags=" + DumpHex(L->Flags) + "\n";
        Out += "    text=\"" + DumpLineText(P, *L) + "\"\n";
        Out += "    x=";
        // A line of n characters has n + 1 positions: each left edge and the end of the last.
        for (int32_t K = 0; L->XPos && K <= L->Length; ++K) Out += (K ? "," : "") + std::to_string(L->X(K));
        Out += "\n    above=" + std::to_string(L->AboveBase) + " textabove=" + std::to_string(L->TextAboveBase) +
               " below=" + std::to_string(L->BelowBase) + " height=" + std::to_string(L->Height);
        if (L->HasFlag(lfRowPiece)) Out += " top=" + std::to_string(L->Top);
        Out += "\n";
    }
    return Out;
}

std::string DumpDocLines(TDoc& Doc, int32_t Width) {
    std::string Out;
    for (int32_t I = 0; I < Doc.ParCount(); ++I) {
        TPar& P = *Doc.Pars[size_t(I)];
        P.InvalidateLines(true, Width);
        Out += "par " + std::to_string(I) + " length=" + std::to_string(P.Length()) + " lines=" +
               std::to_string(P.LineCount()) + "\n";
        Out += DumpParLines(P);
    }
    return Out;
}

std::string DumpBoxTree(const TBox& Box) {
    std::string Out;
    DumpBox(Box, 0, Out);
    return Out;
}

} // namespace qv
