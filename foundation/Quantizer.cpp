/*
 * Reduces bitmaps to palette pictures, working on 24-bit rows and colours as 0x00RRGGBB.
 * ReduceBitmapToPalette keeps colours exact, apart from making transparent pixels white, and
 * leaves a picture of more than 256 colours in 24 bits. ReduceBitmapColors and QuantizeBitmap aim
 * at 2 << Level colours, from 2 at level 0 to 256 at level 7. Low levels take the most frequent
 * colours, while higher levels and crowded pictures go through the octree of TColorQuantizer. Its
 * palette feeds a TColorLookup, used directly up to level 4 and through TDitherer above that.
 */
#include "foundation/Quantizer.h"

#include "foundation/Feedback.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace qv {

bool ForceSixteenColors = false;

namespace {

uint8_t QRed(uint32_t C) { return uint8_t(C >> 16); }
uint8_t QGreen(uint32_t C) { return uint8_t(C >> 8); }
uint8_t QBlue(uint32_t C) { return uint8_t(C); }
uint32_t QColor(int R, int G, int B) { return uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B); }

uint32_t QPixel(const uint8_t* Row, int32_t X) {
    // Valid for 24-bit rows only, whose pixels hold blue first: the bytes 0x10, 0x20, 0x30 give
    // 0x302010.
    const uint8_t* P = Row + size_t(X) * 3;
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16;
}

TDib QTo24(const TDib& Bitmap) {
    if (Bitmap.BitsPerPixel == 24) return Bitmap;
    return Bitmap.Converted(24);
}

int QLevel(int Level) { return std::clamp(Level, 0, 7); }

} // namespace

int ColorDistance(uint32_t A, uint32_t B) {
    // The bytes are promoted to int, so a difference can go negative before abs; the sum runs from
    // 0 to 765.
    return std::abs(QRed(A) - QRed(B)) + std::abs(QGreen(A) - QGreen(B)) + std::abs(QBlue(A) - QBlue(B));
}

void CollectBitmapColors(const TDib& Bitmap, std::vector<uint32_t>& List) {
    // Entries already in List count as seen and towards the limit. Scanning stops after the row
    // that takes the list past 256, so a size above 256 means too many colours and is not their
    // number.
    std::unordered_set<uint32_t> Seen(List.begin(), List.end());
    for (int32_t Y = Bitmap.Height - 1; Y >= 0 && List.size() <= 256; --Y) {
        const uint8_t* Row = Bitmap.Row(Y);
        for (int32_t X = Bitmap.Width - 1; X >= 0; --X) {
            uint32_t C = QPixel(Row, X);
            if (Seen.insert(C).second) List.push_back(C);
        }
    }
    // ReduceBitmapToPalette turns transparent pixels white, so white needs an entry even if no
    // pixel has it.
    if (Bitmap.Transparent && !Seen.count(0xFFFFFF)) List.push_back(0xFFFFFF);
}

void ReduceBitmapToPalette(TDib& Bitmap) {
    Bitmap = QTo24(Bitmap);
    std::vector<uint32_t> Colors;
    CollectBitmapColors(Bitmap, Colors);
    if (Colors.size() > 256) return;
    if (ForceSixteenColors && Colors.size() >= 3 && Colors.size() <= 16) {
        std::unordered_set<uint32_t> Have(Colors.begin(), Colors.end());
        // Fills up with the smallest colour values not in use, so the 16 entries stay distinct:
        // black, red and white gain 0x000001 to 0x00000D.
        for (uint32_t V = 0; Colors.size() < 16; ++V)
            if (!Have.count(V)) Colors.push_back(V);
    }
    // The search for each pixel is binary and needs sorted colours. Five colours at this point
    // take 4 bits, and the palette is then padded with 11 black entries to 16.
    std::sort(Colors.begin(), Colors.end());
    int Bits = Colors.size() <= 2 ? 1 : Colors.size() <= 16 ? 4 : 8;

    TDib Result;
    Result.SetSize(Bitmap.Width, Bitmap.Height, Bits);
    Result.Palette = Colors;
    Result.Palette.resize(size_t(1) << Bits, 0);
    for (int32_t Y = 0; Y < Bitmap.Height; ++Y) {
        const uint8_t* Row = Bitmap.Row(Y);
        for (int32_t X = 0; X < Bitmap.Width; ++X) {
            uint32_t C = QPixel(Row, X);
            if (Bitmap.Transparent && C == (Bitmap.TransparentColor & 0xFFFFFF)) C = 0xFFFFFF;
            // This finds the exact colour, because with at most 256 colours the collection has
            // covered all rows.
            auto It = std::lower_bound(Colors.begin(), Colors.end(), C);
            Result.SetPixelIndex(X, Y, uint32_t(It - Colors.begin()));
        }
    }
    Bitmap = std::move(Result);
}

TDib ReduceBitmapColors(TDib& Bitmap, int Level) {
    Level = QLevel(Level);
    // The caller's bitmap itself becomes 24-bit here; the reduced picture is the return value.
    Bitmap = QTo24(Bitmap);
    size_t N = size_t(2) << Level;
    if (Level >= 4) return QuantizeBitmap(Bitmap, Level);

    // Colours counted in buckets by their blue byte; too many for one bucket means
    // too many colours for this way.
    struct TBucket {
        std::vector<uint32_t> Values;
        std::vector<uint32_t> Counts;
    };
    std::vector<TBucket> Buckets(256);
    for (int32_t Y = Bitmap.Height - 1; Y >= 0; --Y) {
        const uint8_t* Row = Bitmap.Row(Y);
        for (int32_t X = Bitmap.Width - 1; X >= 0; --X) {
            uint32_t C = QPixel(Row, X);
            TBucket& B = Buckets[QBlue(C)];
            // Values stays sorted and Counts runs parallel to it, so both inserts must use the
            // same position.
            auto It = std::lower_bound(B.Values.begin(), B.Values.end(), C);
            size_t At = size_t(It - B.Values.begin());
            if (It != B.Values.end() && *It == C) {
                ++B.Counts[At];
                continue;
            }
            B.Values.insert(It, C);
            B.Counts.insert(B.Counts.begin() + std::ptrdiff_t(At), 1);
            if (B.Values.size() > 256) return QuantizeBitmap(Bitmap, Level);
        }
        StepProgressFeedback();
    }
    std::vector<std::pair<uint32_t, uint32_t>> Counted;   // colour, count
    auto Join = [&](const TBucket& B) {
        for (size_t I = 0; I < B.Values.size(); ++I) Counted.push_back({B.Values[I], B.Counts[I]});
    };
    // The joining order decides ties, because the sort is stable: among equally frequent colours
    // those with blue 0 come first, then blue from 255 down to 1.
    Join(Buckets[0]);
    for (int K = 255; K >= 1; --K) Join(Buckets[size_t(K)]);
    std::stable_sort(Counted.begin(), Counted.end(), [](const auto& A, const auto& B) { return A.second > B.second; });

    std::vector<uint32_t> Palette;
    if (Level == 0) Palette = {0x000000, 0xFFFFFF};
    else
        for (size_t I = 0; I < N && I < Counted.size(); ++I) Palette.push_back(Counted[I].first);
    // With fewer colours than N the rest is black, so the search below can rely on N entries.
    Palette.resize(N, 0);

    TDib Result;
    Result.SetSize(Bitmap.Width, Bitmap.Height, 8);
    Result.Palette = Palette;
    for (int32_t Y = 0; Y < Bitmap.Height; ++Y) {
        const uint8_t* Row = Bitmap.Row(Y);
        uint8_t* Out = Result.Row(Y);
        for (int32_t X = 0; X < Bitmap.Width; ++X) {
            uint32_t C = QPixel(Row, X);
            // Starts from the last entry and moves only on a smaller distance, so the higher index
            // wins a tie.
            int Best = int(N) - 1;
            int BestDistance = ColorDistance(C, Palette[N - 1]);
            for (int I = int(N) - 2; I >= 0; --I) {
                int D = ColorDistance(C, Palette[size_t(I)]);
                if (D < BestDistance) {
                    BestDistance = D;
                    Best = I;
                }
            }
            Out[X] = uint8_t(Best);
        }
        StepProgressFeedback();
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Octree

TColorQuantizer::TColorQuantizer(int MaxLeaves) : FRoot(std::make_unique<TOctreeNode>()), FMaxLeaves(MaxLeaves) {
    // FReducible[D] heads a list of the inner nodes at depth D, chained by NextReducible. These
    // links do not own the nodes; the parents' Children do.
    FReducible[0] = FRoot.get();
}

void TColorQuantizer::AddColor(uint32_t Color) {
    TOctreeNode* Node = FRoot.get();
    // One bit of each channel per level, highest first, picks the child: 0xFF8000 goes to child 6
    // at the root and to child 4 below it. The walk ends at depth 8, or earlier at a leaf made by
    // Reduce, which then takes in the colour.
    for (int Depth = 0; Depth < 8 && !Node->Leaf; ++Depth) {
        int Shift = 7 - Depth;
        int Index = ((QRed(Color) >> Shift) & 1) << 2 | ((QGreen(Color) >> Shift) & 1) << 1 | ((QBlue(Color) >> Shift) & 1);
        auto& Child = Node->Children[Index];
        if (!Child) {
            Child = std::make_unique<TOctreeNode>();
            if (Depth + 1 == 8) {
                Child->Leaf = true;
                ++FLeafCount;
            } else {
                Child->NextReducible = FReducible[size_t(Depth + 1)];
                FReducible[size_t(Depth + 1)] = Child.get();
            }
        }
        Node = Child.get();
    }
    Node->PixelCount++;
    Node->Red += QRed(Color);
    Node->Green += QGreen(Color);
    Node->Blue += QBlue(Color);
}

void TColorQuantizer::Reduce() {
    // Taking the deepest non-empty list ensures that the node's children are all leaves, so
    // freeing them leaves no dangling pointer in a list.
    int Depth = 7;
    while (Depth > 0 && !FReducible[size_t(Depth)]) --Depth;
    TOctreeNode* Node = FReducible[size_t(Depth)];
    if (!Node) return;
    FReducible[size_t(Depth)] = Node->NextReducible;
    int Children = 0;
    for (auto& Child : Node->Children) {
        if (!Child) continue;
        Node->PixelCount += Child->PixelCount;
        Node->Red += Child->Red;
        Node->Green += Child->Green;
        Node->Blue += Child->Blue;
        Child.reset();
        ++Children;
    }
    Node->Leaf = true;
    // Merging 3 children lowers the count by 2, but a single child lowers it by 0, which is why
    // QuantizeBitmap calls Reduce in a loop.
    FLeafCount += 1 - Children;
}

std::vector<uint32_t> TColorQuantizer::Palette() const {
    std::vector<uint32_t> Result;
    std::vector<const TOctreeNode*> Stack {FRoot.get()};
    while (!Stack.empty()) {
        const TOctreeNode* Node = Stack.back();
        Stack.pop_back();
        if (Node->Leaf) {
            uint32_t N = Node->PixelCount;
            // A leaf gives the mean of the pixels gathered in it, each channel rounded down.
            // Places left over after the walk are filled with black up to FMaxLeaves.
            Result.push_back(N ? QColor(int(Node->Red / N), int(Node->Green / N), int(Node->Blue / N)) : 0);
            continue;
        }
        // Pushed from 7 to 0 so that child 0 is popped first and leaves come out in child order.
        for (int I = 7; I >= 0; --I)
            if (Node->Children[I]) Stack.push_back(Node->Children[I].get());
    }
    Result.resize(size_t(FMaxLeaves), 0);
    return Result;
}

// ---------------------------------------------------------------------------

namespace {
// The top five bits of each channel form the number of one of the 32768 cells in TColorLookup:
// white gives 31 + 992 + 31744 = 32767.
int QLookupCell(uint32_t C) { return (QRed(C) >> 3) + 32 * (QGreen(C) >> 3) + 1024 * (QBlue(C) >> 3); }
} // namespace

TColorLookup::TColorLookup(std::vector<uint32_t> Palette) : FPalette(std::move(Palette)), FCells(32768, -1) {
    // Each palette colour claims its own cell in advance; when two share a cell, the first keeps
    // it.
    for (size_t I = 0; I < FPalette.size(); ++I) {
        int16_t& Cell = FCells[size_t(QLookupCell(FPalette[I]))];
        if (Cell == -1) Cell = int16_t(I);
    }
}

int TColorLookup::Lookup(uint32_t Color) {
    int16_t& Cell = FCells[size_t(QLookupCell(Color))];
    // An empty cell is filled for the first colour asked for in it, and later colours of that cell
    // get the same answer without a search. The result for a colour can thus depend on the order
    // of calls.
    if (Cell == -1) {
        int Best = 0;
        int BestDistance = INT32_MAX;
        for (size_t I = 0; I < FPalette.size(); ++I) {
            int D = ColorDistance(Color, FPalette[I]);
            if (D < BestDistance) {
                BestDistance = D;
                Best = int(I);
            }
        }
        Cell = int16_t(Best);
    }
    return Cell;
}

TDitherer::TDitherer(int32_t Width, TColorLookup& Lookup) : FWidth(Width), FLookup(Lookup) {
    // Two spare places at each end let the weights reach two pixels sideways without bounds
    // checks.
    for (auto& Channel : FErrors)
        for (auto& Row : Channel) Row.assign(size_t(Width) + 4, 0);
}

// Call it once for each row, in order, since FErrors and FDirection carry over from row to row.
// Successive rows run in opposite directions.
void TDitherer::MapRow(const uint8_t* Source, uint8_t* Indexes) {
    const std::vector<uint32_t>& Palette = FLookup.Palette();
    int32_t Start = FDirection > 0 ? 0 : FWidth - 1;
    for (int32_t Step = 0; Step < FWidth; ++Step) {
        int32_t X = Start + Step * FDirection;
        size_t E = size_t(X) + 2;
        int Value[3];
        const uint8_t* P = Source + size_t(X) * 3;
        // Channels in colour order red, green, blue; pixels hold blue first.
        int Channel[3] = {P[2], P[1], P[0]};
        // Errors are stored in 32nds, as the ten weights below add up to 32. Adding 16 rounds: a
        // stored 80 contributes (80 + 16) / 32 = 3.
        for (int C = 0; C < 3; ++C) Value[C] = std::clamp(Channel[C] + (FErrors[C][0][E] + 16) / 32, 0, 255);
        int Index = FLookup.Lookup(QColor(Value[0], Value[1], Value[2]));
        Indexes[X] = uint8_t(Index);
        uint32_t Chosen = Palette[size_t(Index)];
        int ChosenChannel[3] = {QRed(Chosen), QGreen(Chosen), QBlue(Chosen)};
        for (int C = 0; C < 3; ++C) {
            int Error = Value[C] - ChosenChannel[C];
            auto& Current = FErrors[C][0];
            auto& Next = FErrors[C][1];
            auto& After = FErrors[C][2];
            ptrdiff_t D = FDirection;
            // Only the current row depends on the direction; the weights of the next two rows are
            // symmetric.
            Current[size_t(ptrdiff_t(E) + D)] += 5 * Error;
            Current[size_t(ptrdiff_t(E) + 2 * D)] += 3 * Error;
            Next[E - 2] += 2 * Error;
            Next[E - 1] += 4 * Error;
            Next[E] += 5 * Error;
            Next[E + 1] += 4 * Error;
            Next[E + 2] += 2 * Error;
            After[E - 1] += 2 * Error;
            After[E] += 3 * Error;
            After[E + 1] += 2 * Error;
        }
    }
    for (auto& Channel : FErrors) {
        // Moves the rows up by one: next becomes current, the one after becomes next, and the
        // spent row is cleared for reuse as the last.
        std::swap(Channel[0], Channel[1]);
        std::swap(Channel[1], Channel[2]);
        std::fill(Channel[2].begin(), Channel[2].end(), 0);
    }
    FDirection = -FDirection;
}

TDib QuantizeBitmap(const TDib& Source, int Level) {
    Level = QLevel(Level);
    TDib Converted;
    const TDib* Image = &Source;
    if (Source.BitsPerPixel != 24) {
        Converted = QTo24(Source);
        Image = &Converted;
    }
    size_t N = size_t(2) << Level;
    std::vector<uint32_t> Palette;
    if (Level == 0) {
        Palette = {0x000000, 0xFFFFFF};
    } else {
        TColorQuantizer Quantizer {int(N)};
        for (int32_t Y = Image->Height - 1; Y >= 0; --Y) {
            const uint8_t* Row = Image->Row(Y);
            for (int32_t X = 0; X < Image->Width; ++X) {
                // Reducing after each pixel keeps the tree at N leaves or fewer, however many
                // colours the picture has.
                Quantizer.AddColor(QPixel(Row, X));
                while (Quantizer.LeafCount() > int(N)) Quantizer.Reduce();
            }
        }
        Palette = Quantizer.Palette();
    }
    TColorLookup Lookup(Palette);
    TDib Result;
    Result.SetSize(Image->Width, Image->Height, 8);
    Result.Palette = Palette;
    // Up to 32 colours go straight through the lookup; 64 and more are dithered.
    if (Level <= 4) {
        for (int32_t Y = 0; Y < Image->Height; ++Y) {
            const uint8_t* Row = Image->Row(Y);
            uint8_t* Out = Result.Row(Y);
            for (int32_t X = 0; X < Image->Width; ++X) Out[X] = uint8_t(Lookup.Lookup(QPixel(Row, X)));
            StepProgressFeedback();
        }
    } else {
        TDitherer Ditherer(Image->Width, Lookup);
        for (int32_t Y = 0; Y < Image->Height; ++Y) {
            Ditherer.MapRow(Image->Row(Y), Result.Row(Y));
            StepProgressFeedback();
        }
    }
    return Result;
}

} // namespace qv
