// Line breaking of a whole 1,000-page document: about 450 words a page of
// headings, bulleted items with a hanging tab, short table-like paragraphs and
// justified body paragraphs with bold, italic and coloured underlined runs, in
// Times New Roman and Arial at 96 ppi. Every paragraph is broken into lines at a
// 6.5-inch text width; the target is well under one second for the document.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "foundation/FontManager.h"
#include "layout/LineLayout.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qv;

// Generates a long document from random words and times breaking all of its paragraphs into lines.
// BenchWords supplies the vocabulary, and TBigDocument's constructor draws words, paragraph kinds
// and formatting from one TRandom with a fixed seed, so the same word list gives the same text on
// each run. Its Words count drives the generation: paragraphs are added until it reaches 450 for
// each page asked for. The benchmark builds this once, outside the timed loop.
class TRandom {
public:
    uint32_t Next() {
        FState = FState * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after very few steps, so they are dropped,
        // leaving a 24-bit value. The unsigned multiplication is meant to wrap.
        return FState >> 8;
    }
    // Both ends are included: Between(3, 6) takes the remainder by 4, 0 to 3, and adds 3.
    int32_t Between(int32_t Low, int32_t High) { return Low + int32_t(Next() % uint32_t(High - Low + 1)); }
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }

private:
    uint32_t FState = 42;
};

std::vector<std::string> BenchWords() {
    std::vector<std::string> Words;
    std::ifstream In("/usr/share/hunspell/en_US.dic");
    std::string Line;
    // A Hunspell dictionary starts with its entry count, which is not a word.
    std::getline(In, Line);
    while (std::getline(In, Line) && Words.size() < 60000) {
        // Cuts off the affix flags, so "cat/SM" gives "cat"; a line without a slash is kept whole.
        const std::string W = Line.substr(0, Line.find('/'));
        bool Plain = W.size() >= 2 && W.size() <= 12;
        for (char C : W) Plain = Plain && C >= 'a' && C <= 'z';
        if (Plain) Words.push_back(W);
    }
    // Reached when the dictionary is absent or yields nothing. The text is then quite different,
    // so timings with and without the dictionary should not be compared.
    if (Words.empty()) Words = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
    return Words;
}

struct TBigDocument {
    std::unique_ptr<TDoc> Doc = std::make_unique<TDoc>(true);
    int32_t Words = 0;

    TBigDocument(int32_t Pages) {
        EnsureLayoutGraphics();
        const int32_t Times = FontManager().TimesFont, Arial = FontManager().ArialFont;
        const std::vector<std::string> W = BenchWords();
        TRandom Rnd;
        // Also adds to Words, so each call moves the generating loop nearer its end.
        auto Sentence = [&] {
            std::string S;
            const int32_t N = Rnd.Between(6, 22);
            for (int32_t I = 0; I < N; ++I) S += (I ? " " : "") + W[Rnd.Next() % W.size()];
            // Subtracting 32 makes a capital only of a to z, which is all that BenchWords lets
            // through.
            S[0] = char(S[0] - 32);
            Words += N;
            return S + ".";
        };
        int32_t Index = 0, Chapter = 0;
        // Fills the paragraphs the document already has before adding new ones, with Index as the
        // next to fill.
        auto Add = [&](const TMemory& M, int32_t Alignment, int32_t Left, int32_t First) {
            while (Doc->ParCount() <= Index) Doc->AddPar(stMain);
            TPar& P = *Doc->Pars[size_t(Index++)];
            P.SetContent(M.Data, M.Size);
            SetParFormatField(P.ParFormat, paAlignment, Alignment);
            SetParFormatField(P.ParFormat, paLeftIndent, Left);
            SetParFormatField(P.ParFormat, paFirstIndent, First);
        };
        while (Words < Pages * 450) {
            TMemory M;
            // A heading adds nothing to Words, so the first test alone would hold again on the
            // next pass. Chapter stops that: at 0 words, 0 <= 0 gives chapter 1, then 1 <= 0 fails
            // until Words reaches 9,000. No pass adds more than 154 words (7 sentences of 22), so
            // the 450-word window cannot be jumped over.
            if (Words % 9000 < 450 && Chapter <= Words / 9000) {
                ++Chapter;
                AppendContentItem(M, csFont, Arial);
                AppendContentItem(M, csSize, 32);
                AppendContentItem(M, csBold, 1);
                M.AppendText("Chapter " + std::to_string(Chapter) + " " + W[Rnd.Next() % W.size()]);
                AppendContentItem(M, icSpecialChar, tcParMark);
                Add(M, 0, 0, 0);
                continue;
            }
            const double Kind = Rnd.Unit();
            // The limits apply to passes, not paragraphs: 8% make a group of bulleted items, 4% a
            // group of short paragraphs and the rest one body paragraph.
            if (Kind < 0.08) {
                for (int32_t I = Rnd.Between(3, 6); I > 0; --I) {
                    TMemory Item;
                    AppendContentItem(Item, csFont, Arial);
                    AppendContentItem(Item, csSize, 24);
                    Item.AppendText("\x95");
                    AppendContentItem(Item, csFont, Times);
                    AppendContentItem(Item, icSpecialChar, tcTab);
                    Item.AppendText(Sentence());
                    AppendContentItem(Item, icSpecialChar, tcParMark);
                    Add(Item, 0, 720, -360);
                }
            } else if (Kind < 0.12) {
                for (int32_t I = Rnd.Between(4, 12); I > 0; --I) {
                    TMemory Cell;
                    AppendContentItem(Cell, csFont, Times);
                    AppendContentItem(Cell, csSize, 20);
                    std::string T;
                    for (int32_t K = Rnd.Between(1, 5); K > 0; --K) T += (T.empty() ? "" : " ") + W[Rnd.Next() % W.size()];
                    // Adds 3, the mean of Between(1, 5), instead of the number drawn, so the words
                    // counter is close but not exact.
                    Words += 3;
                    Cell.AppendText(T);
                    AppendContentItem(Cell, icSpecialChar, tcParMark);
                    Add(Cell, 0, 0, 0);
                }
            } else {
                AppendContentItem(M, csFont, Times);
                AppendContentItem(M, csSize, 24);
                for (int32_t I = Rnd.Between(2, 7); I > 0; --I) {
                    const double R = Rnd.Unit();
                    const std::string S = Sentence() + " ";
                    if (R < 0.1) {
                        AppendContentItem(M, csBold, 1);
                        M.AppendText(S);
                        AppendContentItem(M, csBold, 0);
                    } else if (R < 0.2) {
                        AppendContentItem(M, csItalic, 1);
                        M.AppendText(S);
                        AppendContentItem(M, csItalic, 0);
                    } else if (R < 0.23) {
                        AppendContentItem(M, csTextColor, 0x0000C0);
                        AppendContentItem(M, csUnderline, 1);
                        M.AppendText(S);
                        AppendContentItem(M, csUnderline, 0);
                        AppendContentItem(M, csTextColor, ColorAutomatic);
                    } else {
                        M.AppendText(S);
                    }
                }
                AppendContentItem(M, icSpecialChar, tcParMark);
                Add(M, 3, 0, 0);
            }
        }
    }
};

void BreakAllParagraphsOfAThousandPages(benchmark::State& State) {
    TBigDocument Big(1000);
    int64_t Lines = 0;
    for (auto _ : State) {
        // Starting again at zero makes the counter show the lines of one pass, not the sum of all
        // three.
        Lines = 0;
        for (auto& P : Big.Doc->Pars) {
            // 9360 is 6.5 inches at 1440 units to the inch.
            P->InvalidateLines(true, 9360);
            Lines += P->LineCount();
        }
    }
    State.counters["paragraphs"] = double(Big.Doc->ParCount());
    State.counters["lines"] = double(Lines);
    State.counters["words"] = double(Big.Words);
}
BENCHMARK(BreakAllParagraphsOfAThousandPages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
