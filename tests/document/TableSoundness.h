#pragma once
// Soundness checks of whole tables and of the layout, for tests and the undo
// oracle: each answers a message naming the first fault, empty when none.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/ObjectRefs.h"
#include "document/Par.h"
#include "document/TableRow.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace qv::test {

// Tables whole, as a message naming the first fault; empty when none: every cell
// end stands in a table paragraph and belongs to a row (a row end of its level
// follows it before its table ends), and each row ends as many cells as its
// record describes.
inline std::string TableStructureError(const TDoc& Doc) {
    for (int S = 0; S < StoryCount; ++S) {
        const int32_t First = Doc.FirstParOfStory(S), Last = Doc.LastParOfStory(S);
        std::map<int32_t, std::pair<int32_t, int32_t>> Open;   // level: first open cell paragraph, cells ended
        std::map<int32_t, int32_t> Loose;                      // level: first paragraph no cell end has closed yet
        auto Unended = [&](int32_t Above) -> std::string {
            for (const auto& [Level, First] : Loose)
                if (Level > Above) return "paragraph " + std::to_string(First) + ": table text that no cell ends";
            for (const auto& [Level, State] : Open)
                if (Level > Above && State.second > 0)
                    return "paragraph " + std::to_string(State.first) + ": cells that belong to no row";
            return {};
        };
        for (int32_t I = First; I <= Last && I < Doc.ParCount(); ++I) {
            const TPar& P = *Doc.Pars[size_t(I)];
            const int32_t Level = Doc.IsTablePar(I) ? GetParFormatField(P.ParFormat, paTableLevel) : 0;
            if (std::string E = Unended(Level); !E.empty()) return E;
            for (auto It = Open.begin(); It != Open.end();) It = It->first > Level ? Open.erase(It) : std::next(It);
            const uint8_t End = P.Length() > 0 ? P.TextBytes().Data[P.Length() - 1] : 0;
            // Paragraphs of a cell run up to its cell end (a nested table's row end
            // closes the outer cell's paragraphs of that level as well).
            if (Level > 0 && End != tcCellEnd && End != tcRowEnd) Loose.emplace(Level, I);
            // A row end closes no paragraph of its own level: one left open there
            // is text after the row's last cell that no cell holds.
            if (End == tcRowEnd)
                if (auto It = Loose.find(Level); It != Loose.end())
                    return "paragraph " + std::to_string(It->second) + ": table text that no cell ends";
            if (End == tcCellEnd || End == tcRowEnd)
                for (auto It = Loose.begin(); It != Loose.end();) It = It->first >= Level ? Loose.erase(It) : std::next(It);
            const std::string Where = "paragraph " + std::to_string(I) + ": ";
            if ((End == tcCellEnd || End == tcRowEnd) && Level <= 0)
                return Where + (End == tcCellEnd ? "a cell end" : "a row end") + " outside a table";
            if (End == tcCellEnd) {
                auto& State = Open[Level];
                if (State.second == 0) State.first = I;
                ++State.second;
            } else if (End == tcRowEnd) {
                const TTableRow* Row = nullptr;
                for (int32_t K = 0; K + ContentItemSize <= P.Content.Size && !Row;) {
                    if (P.Content.Data[K] != 0) {
                        ++K;
                        continue;
                    }
                    if (P.Content.Data[K + 1] == icRowEnd) Row = RefTarget<TTableRow>(ItemValueAt(P.Content.Data + K));
                    K += ContentItemSize;
                }
                const int32_t Cells = Open[Level].second;
                if (Row && int32_t(Row->Cells.size()) != Cells)
                    return Where + "a row of " + std::to_string(Row->Cells.size()) + " cells ends " +
                           std::to_string(Cells) + " cell ends";
                Open[Level] = {I + 1, 0};
            }
        }
        if (std::string E = Unended(0); !E.empty()) return E;
    }
    return {};
}

// Lays the document out whole and names the first paragraph of the main text
// that no page shows (hidden paragraphs aside); empty when every one is shown.
inline std::string UnplacedParagraphError(TDoc& Doc) {
    Doc.PaginateAll();
    for (int32_t P = 0; P < Doc.StoryParCounts[stMain] && P < Doc.ParCount(); ++P) {
        if (Doc.IsParHidden(P)) continue;
        const TPar& Par = *Doc.Pars[size_t(P)];
        if (Par.Lines.empty() || !Par.Lines.front()->Box) return "paragraph " + std::to_string(P) + " is on no page";
    }
    return {};
}

} // namespace qv::test
