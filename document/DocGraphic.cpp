/*
 * Keeps each picture's bytes in a file and decodes them only when they are needed for drawing,
 * measuring or tracing. StoreData fills the file, SetUnloaded decodes it into the form that Kind
 * names or frees that form again, and Draw paints it. Because the file stays open while the
 * picture is unloaded, decoding can be repeated at any time. All pictures share one memory total
 * and one list of live pictures; when the total passes the limit, KeepPictureLoaded gives up a
 * less drawn picture or tells Draw to unload its own. The wrap contour is traced from a 24-bit
 * bitmap of the same data.
 */
#include "document/DocGraphic.h"

#include "document/Doc.h"
#include "document/Shape.h"
#include "foundation/Colors.h"
#include "foundation/Files.h"
#include "foundation/PNG.h"
#include "foundation/Pictures.h"
#include "foundation/Quantizer.h"
#include "foundation/Units.h"
#include "platform/Exception.h"
#include "platform/Jpeg.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <list>
#include <vector>

namespace qv {

// Sum of LoadedSize over the loaded pictures. SetUnloaded adds and subtracts, and the destructor
// takes off what is still loaded; a change elsewhere to LoadedSize would put the sum out.
int64_t LoadedPictureTotal = 0;
bool ShowPicturePlaceholders = false;
// Used here for comparing addresses, not for reaching the shape, which may be gone by then.
TShape* LastDrawnShape = nullptr;

bool PictureMemoryExceeded() { return LoadedPictureTotal > PictureMemoryLimit; }

namespace {

// Every live picture, so that the least drawn one can be unloaded to make room.
std::vector<TDocGraphic*>& LivePictures() {
    // A static inside the function is built at the first call, so a picture created during program
    // start finds the list ready.
    static std::vector<TDocGraphic*> List;
    return List;
}

// Reads the whole file from the start, wherever the last read ended. Any failure gives an empty
// string, and a short read gives the bytes that did arrive.
std::string DocGraphicReadHandle(std::FILE* File) {
    std::string Bytes;
    if (!File || std::fseek(File, 0, SEEK_END) != 0) return Bytes;
    const long Size = std::ftell(File);
    if (Size <= 0 || std::fseek(File, 0, SEEK_SET) != 0) return Bytes;
    Bytes.resize(size_t(Size));
    const size_t Read = std::fread(Bytes.data(), 1, Bytes.size(), File);
    Bytes.resize(Read);
    return Bytes;
}

// An empty source also returns false, since streaming no characters sets the stream's fail bit.
bool DocGraphicCopyFile(const std::string& From, const std::string& To) {
    std::ifstream In(From, std::ios::binary);
    if (!In) return false;
    std::ofstream Out(To, std::ios::binary | std::ios::trunc);
    if (!Out) return false;
    Out << In.rdbuf();
    return bool(Out.flush());
}

TDib DibOfPng(const TPNGImage& Image) { return static_cast<const TDib&>(Image); }

// Twips to pixels at the document's zoom.
int32_t DocGraphicTwipsToPixels(const TDoc* Doc, int32_t Twips) {
    return TwipsToZoomedPixels(Twips, Doc ? Doc->Zoom : 100);
}

// Inverting the same pixels twice restores them, so callers must mind where bands overlap. Empty
// or reversed bands are dropped, which lets callers pass the edges of tiny rectangles unchecked.
void InvertBand(TDeviceContext& Dc, int32_t L, int32_t T, int32_t R, int32_t B) {
    if (R > L && B > T) Dc.InvertRect(TRect{L, T, R, B});
}

} // namespace

// ---------------------------------------------------------------------------

std::unique_ptr<TPNGImage> LoadPngFromBytes(const void* Data, int32_t Size) {
    auto Image = std::make_unique<TPNGImage>();
    // On a decoding error the unique_ptr frees the half-made image as the error
    // passes on.
    Image->LoadFromStream(Data, size_t(std::max(Size, 0)));
    return Image;
}

// Says whether the shape's picture may stay loaded, making room if it can. The least drawn of the
// other loaded pictures is the candidate: with an own count of 5 against 3 and 9, the one with 3
// goes. At most one picture is unloaded per call, so the total may still be over the limit
// afterwards.
bool KeepPictureLoaded(TShape* Shape) {
    TDocGraphic* Own = Shape ? Shape->Picture.get() : nullptr;
    if (!Own || Own->Unloaded || !PictureMemoryExceeded()) return true;
    TDocGraphic* Candidate = nullptr;
    for (TDocGraphic* P : LivePictures()) {
        if (P == Own || P->Unloaded) continue;
        if (!Candidate || P->DrawCount < Candidate->DrawCount) Candidate = P;
    }
    if (!Candidate) return false;
    // A picture drawn twice running wins whatever the counts, because Draw sets LastDrawnShape
    // after this call. Otherwise a tie goes against the caller: 3 against 3 returns false.
    if (Shape != LastDrawnShape && Candidate->DrawCount >= Own->DrawCount) return false;
    Candidate->SetUnloaded(true);
    return true;
}

TDocGraphic::TDocGraphic(TShape* Owner) : Shape(Owner) { LivePictures().push_back(this); }

TDocGraphic::~TDocGraphic() {
    auto& List = LivePictures();
    List.erase(std::remove(List.begin(), List.end(), this), List.end());
    // A picture destroyed while loaded gives its bytes back to the total; otherwise
    // the total would creep up and every picture would be unloaded after each draw.
    if (!Unloaded) LoadedPictureTotal -= LoadedSize;
    FreeForms();
    // The file is closed before it is removed, as Windows does not delete a file that is open this
    // way.
    if (FFile) std::fclose(FFile);
    if (!FileName.empty()) std::remove(FileName.c_str());
}

// Frees whatever can be made again from the file, the scaled cache and PNG copy included. The file
// itself stays, and the memory total is left to the caller.
void TDocGraphic::FreeForms() {
    Metafile.reset();
    PngCopy.Clear();
    PngImage.reset();
    JpegImage.reset();
    ScaledCache.reset();
}

// Replaces the picture's data. With Adopt the given file itself becomes the picture's own and is
// removed along with it; otherwise a new temporary file gets a copy of that file or the given
// bytes. Kind is not touched, so it has to be set to suit the data.
void TDocGraphic::StoreData(const std::string& ExistingFile, const void* Bytes, int32_t Count, bool Adopt) {
    // The decoded forms belong to the old data, so they go before the file changes.
    SetUnloaded(true);
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
    const std::string Old = FileName;
    FileName.clear();
    ColorCountCache = 0;
    if (Adopt && !ExistingFile.empty()) {
        FileName = ExistingFile;
    } else {
        FileName = MakeTempFileNameExt(0);
        if (!ExistingFile.empty()) {
            DocGraphicCopyFile(ExistingFile, FileName);
        } else {
            std::FILE* Out = std::fopen(FileName.c_str(), "wb");
            const size_t Size = size_t(std::max(Count, 0));
            const bool Written = Out && (Size == 0 || std::fwrite(Bytes, 1, Size, Out) == Size);
            // The close is checked too, since buffered bytes may fail to reach the disk only then.
            const bool Closed = Out && std::fclose(Out) == 0;
            if (!Written || !Closed) throw Exception("Cannot write the picture to \"" + FileName + "\".");
        }
    }
    // An adopted file may be the one already in use, which must not be deleted.
    if (!Old.empty() && Old != FileName) std::remove(Old.c_str());
    FFile = std::fopen(FileName.c_str(), "rb");
}

std::string TDocGraphic::ReadData() const { return DocGraphicReadHandle(FFile); }

// An estimate for the memory total: three bytes for each pixel, so 800 x 600 counts as 1,440,000.
// The product is made in 64 bits and then capped, as it could overflow 32.
int32_t TDocGraphic::ComputeLoadedSize() const {
    switch (Kind) {
    case pkMetafile: return Metafile ? int32_t(std::min<size_t>(Metafile->Bytes().size(), INT32_MAX)) : 0;
    case pkPng: return PngImage ? int32_t(std::min<int64_t>(int64_t(PngImage->Width) * PngImage->Height * 3, INT32_MAX)) : 0;
    case pkJpeg:
        return JpegImage ? int32_t(std::min<int64_t>(int64_t(JpegImage->Width()) * JpegImage->Height() * 3, INT32_MAX)) : 0;
    default: return 0;
    }
}

// Decodes the file into the one form Kind calls for and throws if that fails. It leaves the flags
// and totals alone, so loading goes through SetUnloaded.
void TDocGraphic::Load() {
    const std::string Bytes = DocGraphicReadHandle(FFile);
    if (Bytes.empty()) throw Exception("No picture data.");
    switch (Kind) {
    case pkMetafile: {
        auto Meta = std::make_shared<TMetafile>(Bytes.data(), Bytes.size());
        if (!Meta->IsValid()) throw Exception("Not a metafile.");
        Metafile = std::move(Meta);
        break;
    }
    case pkPng: PngImage = LoadPngFromBytes(Bytes.data(), int32_t(Bytes.size())); break;
    case pkJpeg: {
        auto Image = std::make_unique<TJPEGImage>();
        Image->LoadFromStream(Bytes.data(), Bytes.size());
        JpegImage = std::move(Image);
        break;
    }
    default: throw Exception("No picture data.");
    }
}

// The gate for loading and unloading. A call that changes nothing returns at once, which keeps the
// total from being adjusted twice. A failed load is swallowed and the picture stays unloaded, so
// callers must check Unloaded or the form they need.
void TDocGraphic::SetUnloaded(bool Value) {
    if (Value == Unloaded) return;
    if (Value) {
        FreeForms();
        // Takes off the size noted at loading; computed now it would be 0, because the forms have
        // just been freed.
        LoadedPictureTotal -= LoadedSize;
        LoadedSize = 0;
        Unloaded = true;
        return;
    }
    try {
        Load();
    } catch (const std::exception&) {
        FreeForms();
        return;
    }
    LoadedSize = ComputeLoadedSize();
    LoadedPictureTotal += LoadedSize;
    Unloaded = false;
}

// Makes a PNG rendering of a metafile at its natural pixel size, once per load: FreeForms clears
// the copy. Its bytes are not part of LoadedSize.
void TDocGraphic::EnsurePngData() {
    if (PngCopy.Size > 0 || Kind != pkMetafile) return;
    SetUnloaded(false);
    if (!Metafile) return;
    TDib Bitmap;
    RenderMetafileToBitmap(*Metafile, Bitmap, Shape ? Shape->NaturalPixelSize() : TSize{});
    TPNGImage Png;
    Png = Bitmap;
    Png.SaveToStream(PngCopy);
}

// Returns a 24-bit bitmap, or an empty one on failure. The picture is left loaded, so ColorCount
// and TraceWrapContour unload it themselves when memory is short.
TDib TDocGraphic::GetBitmap() {
    SetUnloaded(false);
    TDib Out;
    try {
        if (Kind == pkMetafile && Metafile) {
            RenderMetafileToBitmap(*Metafile, Out, Shape ? Shape->NaturalPixelSize() : TSize{});
        } else if (Kind == pkPng && PngImage) {
            Out = DibOfPng(*PngImage);
        } else if (Kind == pkJpeg && JpegImage) {
            Out = JpegImage->Bitmap();
        }
        // Alpha has to be blended before the conversion, since 24 bits have no room for it.
        if (!Out.Empty() && Out.BitsPerPixel == 32 && Out.HasAlpha) Out.FlattenAlphaOnWhite();
        if (!Out.Empty() && Out.BitsPerPixel != 24) {
            // The transparency marks are noted first, because the converted bitmap replaces Out
            // and they are to carry over.
            const bool Transparent = Out.Transparent;
            const uint32_t TransparentColor = Out.TransparentColor;
            Out = Out.Converted(24);
            Out.Transparent = Transparent;
            Out.TransparentColor = TransparentColor;
        }
    } catch (const std::exception&) {
        Out = TDib{};
    }
    return Out;
}

int32_t TDocGraphic::ColorCount() {
    // Zero stands for not yet counted, so a picture that could not be decoded is tried again at
    // the next call.
    if (ColorCountCache == 0) {
        const TDib Bitmap = GetBitmap();
        if (!Bitmap.Empty()) {
            std::vector<uint32_t> Colors;
            CollectBitmapColors(Bitmap, Colors);
            ColorCountCache = int32_t(Colors.size());
        }
        if (PictureMemoryExceeded()) SetUnloaded(true);
    }
    return ColorCountCache;
}

// ---------------------------------------------------------------------------
// Wrap contour

namespace {

// A corner of the grid's cells, not a cell: X runs from 0 to GW and Y from 0 to GH, one further
// than the cell indices.
struct TGridPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};

// Cells of 2 x 2 pixels, classified lazily as ink (1), background (0) or outside (2).
class TContourGrid {
public:
    // Sizes round up, so 101 pixels make 51 cells. State 3 means not classified yet. The grid
    // keeps a reference, so the bitmap must outlive it, and it must have 24 bits, as State reads
    // three bytes per pixel.
    TContourGrid(const TDib& Bitmap) : FBitmap(Bitmap) {
        W = Bitmap.Width;
        H = Bitmap.Height;
        GW = (W + 1) / 2;
        GH = (H + 1) / 2;
        FRadius = std::clamp((W + H) / 200, 2, 8);
        FStates.assign(size_t(GW) * size_t(GH), 3);
    }
    int32_t W, H, GW, GH;

    uint8_t State(int32_t A, int32_t B) {
        // Places beyond the grid count as outside, which keeps the contour from growing past the
        // picture's edge.
        if (A < 0 || B < 0 || A >= GW || B >= GH) return 2;
        uint8_t& S = FStates[size_t(B) * size_t(GW) + size_t(A)];
        if (S != 3) return S;
        // Averages the cell with a margin of FRadius / 2 around it, so that specks and ragged
        // edges even out. For an 800 x 600 picture FRadius is 7 and the margin 3, so column 10
        // reads pixels 17 to 24.
        const int32_t X0 = std::max(0, 2 * A - FRadius / 2), X1 = std::min(W, 2 * A + 2 + FRadius / 2);
        const int32_t Y0 = std::max(0, 2 * B - FRadius / 2), Y1 = std::min(H, 2 * B + 2 + FRadius / 2);
        int64_t Sum = 0, Count = 0;
        for (int32_t Y = Y0; Y < Y1; ++Y) {
            const uint8_t* Row = FBitmap.Row(Y);
            for (int32_t X = X0; X < X1; ++X) {
                Sum += Row[3 * X] + Row[3 * X + 1] + Row[3 * X + 2];
                ++Count;
            }
        }
        // 744 is 3 x 248, so a box is background when its mean channel value is at least 248 of
        // 255, that is, nearly white.
        S = (Count > 0 && Sum / Count < 744) ? 1 : 0;
        return S;
    }
    void SetOutside(int32_t A, int32_t B) {
        if (A >= 0 && B >= 0 && A < GW && B < GH) FStates[size_t(B) * size_t(GW) + size_t(A)] = 2;
    }

private:
    const TDib& FBitmap;
    int32_t FRadius;
    std::vector<uint8_t> FStates;
};

// Takes out repeated points and spikes that run out and straight back, treating the ring as
// closed. From A, B, A, C, D it first drops B, then one of the two A points now side by side,
// leaving A, C, D.
void ContourCleanUp(std::vector<TGridPoint>& Ring) {
    size_t I = 0;
    while (Ring.size() > 2 && I < Ring.size()) {
        const size_t N = Ring.size();
        const TGridPoint& Prev = Ring[(I + N - 1) % N];
        const TGridPoint& Next = Ring[(I + 1) % N];
        if (Prev == Next || Prev == Ring[I]) {
            const bool Last = I == N - 1;
            Ring.erase(Ring.begin() + std::ptrdiff_t(I));
            // Only the neighbours of the deleted point can have changed; the last
            // point is the first one's neighbour.
            I = Last ? 0 : (I > 0 ? I - 1 : 0);
            continue;
        }
        ++I;
    }
}

// Squared distance from C to the segment A-B, not to the endless line through it: T places the
// nearest point and is held to the ends. When A and B coincide, T is 0 and the distance is to A.
double ContourDistance2(const TGridPoint& C, const TGridPoint& A, const TGridPoint& B) {
    const double Dx = B.X - A.X, Dy = B.Y - A.Y;
    const double Len2 = Dx * Dx + Dy * Dy;
    double T = Len2 == 0 ? 0 : ((C.X - A.X) * Dx + (C.Y - A.Y) * Dy) / Len2;
    double Px, Py;
    if (T <= 0) {
        Px = A.X;
        Py = A.Y;
    } else if (T > 1) {
        Px = B.X;
        Py = B.Y;
    } else {
        Px = A.X + T * Dx;
        Py = A.Y + T * Dy;
    }
    return (C.X - Px) * (C.X - Px) + (C.Y - Py) * (C.Y - Py);
}

} // namespace

// Shrinks a frame around the picture onto its ink, thins out the points and writes them as X, Y
// pairs scaled to WrapPolygonExtent. A picture that cannot be decoded, or has no ink to hold the
// frame, gets the default polygon.
void TDocGraphic::TraceWrapContour(TMemory& Out) {
    Out.Clear();
    const TDib Bitmap = GetBitmap();
    std::vector<TGridPoint> Ring;
    int32_t GW = 1, GH = 1;
    if (!Bitmap.Empty()) {
        TContourGrid Grid(Bitmap);
        GW = Grid.GW;
        GH = Grid.GH;
        const int32_t Radius = std::clamp((Grid.W + Grid.H) / 200, 2, 8);
        // A list, because points are added and removed in mid-walk while iterators to their
        // neighbours must stay valid.
        std::list<TGridPoint> Points;
        // The starting frame has a point at every cell corner along the border, so neighbouring
        // points are one step apart and each edge lies between exactly two cells. The moves below
        // rely on that.
        for (int32_t Y = 0; Y < GH; ++Y) Points.push_back({0, Y});
        for (int32_t X = 0; X < GW; ++X) Points.push_back({X, GH});
        for (int32_t Y = GH; Y >= 1; --Y) Points.push_back({GW, Y});
        for (int32_t X = GW; X >= 1; --X) Points.push_back({X, 0});

        auto Prev = [&](std::list<TGridPoint>::iterator It) {
            return It == Points.begin() ? std::prev(Points.end()) : std::prev(It);
        };
        auto Next = [&](std::list<TGridPoint>::iterator It) {
            auto N = std::next(It);
            return N == Points.end() ? Points.begin() : N;
        };
        bool Changed = true;
        // Passes repeat until one moves nothing. This ends, since each move turns one background
        // cell into outside for good. Background that the contour cannot reach, such as a hole
        // enclosed by ink, stays inside.
        while (Changed) {
            Changed = false;
            auto PIt = Points.begin();
            while (Points.size() >= 2 && std::next(PIt) != Points.end()) {
                auto QIt = std::next(PIt);
                const TGridPoint P = *PIt, Q = *QIt;
                TGridPoint D;
                TGridPoint Cell;
                bool Move = false;
                // An upright edge has its two cells left and right, a level one above and below.
                // The edge is pushed across whichever is background, so the cell ends up on its
                // other side.
                if (P.X == Q.X) {
                    const int32_t M = std::min(P.Y, Q.Y);
                    if (Grid.State(P.X - 1, M) == 0) {
                        D = {-1, 0};
                        Cell = {P.X - 1, M};
                        Move = true;
                    } else if (Grid.State(P.X, M) == 0) {
                        D = {1, 0};
                        Cell = {P.X, M};
                        Move = true;
                    }
                } else {
                    const int32_t M = std::min(P.X, Q.X);
                    if (Grid.State(M, P.Y - 1) == 0) {
                        D = {0, -1};
                        Cell = {M, P.Y - 1};
                        Move = true;
                    } else if (Grid.State(M, P.Y) == 0) {
                        D = {0, 1};
                        Cell = {M, P.Y};
                        Move = true;
                    }
                }
                if (!Move) {
                    PIt = QIt;
                    continue;
                }
                const TGridPoint P2{P.X + D.X, P.Y + D.Y}, Q2{Q.X + D.X, Q.Y + D.Y};
                // If the point before P is already where P would move, P would be left as a spike
                // and goes; otherwise P stays and the moved point joins it to the new edge. With
                // (1,0) before P (0,0) and a move to the right, P is erased. Q is treated the same
                // way with the point after it.
                if (*Prev(PIt) == P2) Points.erase(PIt);
                else Points.insert(QIt, P2);
                auto After = Next(QIt);
                std::list<TGridPoint>::iterator Continue;
                if (*After == Q2) {
                    Continue = std::next(QIt);
                    Points.erase(QIt);
                } else {
                    Points.insert(QIt, Q2);
                    Continue = QIt;
                }
                // Marked as outside so that the moved edge does not cross the same cell back
                // again.
                Grid.SetOutside(Cell.X, Cell.Y);
                Changed = true;
                if (Continue == Points.end()) break;
                PIt = Continue;
            }
        }
        Ring.assign(Points.begin(), Points.end());
        ContourCleanUp(Ring);
        if (Ring.size() >= 3) {
            // Repeating the first point lets one span cover the whole ring. Its ends coincide, so
            // the first split falls at the point farthest from the start.
            Ring.push_back(Ring.front());
            std::vector<bool> Kept(Ring.size(), false);
            Kept.front() = Kept.back() = true;
            // Spans wait on an explicit stack, so a long contour does not need deep recursion.
            // Each is split at its farthest point until its points lie close enough to the chord.
            std::vector<std::pair<size_t, size_t>> Spans{{0, Ring.size() - 1}};
            while (!Spans.empty()) {
                const auto [A, B] = Spans.back();
                Spans.pop_back();
                if (B <= A + 1) continue;
                size_t Far = A + 1;
                double FarDistance = -1;
                for (size_t C = A + 1; C < B; ++C) {
                    const double Dist = ContourDistance2(Ring[C], Ring[A], Ring[B]);
                    if (Dist > FarDistance) {
                        FarDistance = Dist;
                        Far = C;
                    }
                }
                // The distance is squared while Radius is not: a Radius of 4 drops points up to 2
                // cells from the chord.
                if (double(Radius) >= FarDistance) continue;
                Kept[Far] = true;
                Spans.push_back({Far, B});
                Spans.push_back({A, Far});
            }
            std::vector<TGridPoint> Simplified;
            for (size_t I = 0; I < Ring.size(); ++I)
                if (Kept[I]) Simplified.push_back(Ring[I]);
            Ring = std::move(Simplified);
            // Also takes out the repeated closing point, as long as more than two points are left.
            ContourCleanUp(Ring);
        }
    }
    if (Ring.size() >= 3) {
        for (const TGridPoint& P : Ring) {
            Out.AppendInt(std::clamp(MulDiv(P.X, WrapPolygonExtent, GW), 0, WrapPolygonExtent));
            Out.AppendInt(std::clamp(MulDiv(P.Y, WrapPolygonExtent, GH), 0, WrapPolygonExtent));
        }
    } else {
        for (int32_t V : DefaultWrapPolygon) Out.AppendInt(V);
    }
    if (PictureMemoryExceeded()) SetUnloaded(true);
}

// ---------------------------------------------------------------------------
// Drawing

bool TDocGraphic::UseScaledCache(const TRect& Target, bool Lightened) {
    // The size streak is counted before any return, so lightened draws add to it as well.
    const int32_t W = Target.Width(), H = Target.Height();
    if (W == LastWidth && H == LastHeight) {
        ++SameSizeStreak;
    } else {
        LastWidth = W;
        LastHeight = H;
        SameSizeStreak = 0;
    }
    if (Lightened) return true;
    if (Kind != pkPng && Kind != pkJpeg) return false;
    // The first draw at a size sets the streak to 0, so the fourth in a row is the earliest to use
    // the cache. That spares building one for each step of a resize.
    if (SameSizeStreak < 3 || W + H < 256) return false;
    int32_t Sx = 100, Sy = 100;
    if (Shape) Shape->GetScale(Sx, Sy);
    const int32_t Zoom = Shape && Shape->Doc ? Shape->Doc->Zoom : 100;
    int32_t PixelWidth = 0, PixelHeight = 0;
    if (PngImage) {
        PixelWidth = PngImage->Width;
        PixelHeight = PngImage->Height;
    } else if (JpegImage) {
        PixelWidth = JpegImage->Width();
        PixelHeight = JpegImage->Height();
    }
    // If the picture already has the target's pixel size at full scale and zoom, no stretching is
    // saved and a cache would be a waste.
    return Sx != 100 || Sy != 100 || Zoom != 100 || PixelWidth != W || PixelHeight != H;
}

// Paints from the decoded form and does nothing if there is none, so the picture must be loaded
// first. Alpha is blended onto white beforehand, because a plain SRCCOPY ignores it.
void TDocGraphic::DrawPicture(TDeviceContext& Dc, const TRect& Target) {
    if (Kind == pkMetafile && Metafile) {
        Metafile->Play(Dc, Target);
        return;
    }
    TDib Dib;
    if (Kind == pkPng && PngImage) Dib = DibOfPng(*PngImage);
    else if (Kind == pkJpeg && JpegImage) Dib = JpegImage->Bitmap();
    if (Dib.Empty()) return;
    if (Dib.BitsPerPixel == 32 && Dib.HasAlpha) Dib.FlattenAlphaOnWhite();
    HBITMAP Bitmap = DibToGdiBitmap(Dib);
    if (!Bitmap) return;
    Dc.StretchBitmap(Target.Left, Target.Top, Target.Width(), Target.Height(), *Bitmap, 0, 0, Bitmap->Width(),
                     Bitmap->Height(), SRCCOPY);
}

// A rule is painted from the shape's properties alone, without loading a picture. The bar starts
// 50 twips down and is 100 shorter than the goal height, so a goal of 130 leaves 30 twips; it is
// at least one pixel high to stay visible.
void TDocGraphic::DrawRule(TDeviceContext& Dc, const TPaintRequest& Request) {
    const TDoc* Doc = Shape ? Shape->Doc : nullptr;
    const TRect& T = Request.Target;
    const int32_t Top = T.Top + DocGraphicTwipsToPixels(Doc, 50);
    const int32_t GoalHeight = Shape ? Shape->Props.GoalHeight : 0;
    const int32_t Height = std::max(1, DocGraphicTwipsToPixels(Doc, GoalHeight - 100));
    TColor Color = Shape ? TColor(Shape->Props.GetProp(spFillColor)) : TColor(0xFFFFFF);
    if (Color == ShapePropUnset) Color = 0xFFFFFF;
    if (Request.Background == ViewBackgroundMarker && ColorManagerExists()) Color = ColorManager().VisibleColor(Color);
    if (Request.Flags & prLightened) Color = LightenColor(Color);
    Dc.FillRect(TRect{T.Left, Top, T.Right, Top + Height}, SolidBrush(Color));
}

void TDocGraphic::DrawPlaceholder(TDeviceContext& Dc, const TRect& Target, bool Selected) {
    // When selected, the frame is left out, as DrawSelectionMarks then marks the same edges by
    // inverting them.
    if (!Selected) {
        const TColor Frame = ColorManagerExists() ? ColorManager().Current->Colors[crPageBorder].Color : TColor(0);
        Dc.FrameRect(Target, SolidBrush(Frame));
    }
    const int32_t Zoom = Shape && Shape->Doc ? Shape->Doc->Zoom : 100;
    TLogFont Log;
    // A negative height asks for character height without the internal leading. At 96 dpi and 100
    // percent zoom it comes to 16 x 96 / 144, rounded to 11 pixels.
    Log.Height = -std::max(1, MulDiv(16, MulDiv(ScreenDpi, Zoom, 100), 144));
    Log.SetFaceName("Arial");
    HFONT Old = Dc.SelectFont(CreateFontIndirect(Log));
    static const char Text[] = "Picture";
    const int32_t Length = int32_t(sizeof(Text) - 1);
    const TSize Extent = Dc.GetTextExtentPoint(Text, Length);
    const int32_t X = Target.Left + (Target.Width() - Extent.Cx) / 2;
    const int32_t Y = Target.Top + (Target.Height() - Extent.Cy) / 2;
    const int32_t OldMode = Dc.SetBkMode(TRANSPARENT);
    Dc.ExtTextOut(X, Y, ETO_CLIPPED, &Target, Text, Length, nullptr);
    Dc.SetBkMode(OldMode);
    Dc.SelectFont(Old);
}

void TDocGraphic::DrawSelectionMarks(TDeviceContext& Dc, const TRect& R) {
    if (Shape && (Shape->IsHorizontalRule() || Shape->Props.FitToPage)) {
        const int32_t T = Shape->Props.FitToPage ? 2 : 1;
        // The side bands stop short of the top and bottom ones; pixels inverted twice at the
        // corners would look unmarked.
        InvertBand(Dc, R.Left, R.Top, R.Right, R.Top + T);
        InvertBand(Dc, R.Left, R.Top + T, R.Left + T, R.Bottom - T);
        InvertBand(Dc, R.Right - T, R.Top + T, R.Right, R.Bottom - T);
        InvertBand(Dc, R.Left, R.Bottom - T, R.Right, R.Bottom);
        return;
    }
    const int32_t S = ShapeHandleSize();
    const int32_t Mx = (R.Left + R.Right - S) / 2, My = (R.Top + R.Bottom - S) / 2;
    const TPoint Corners[] = {{R.Left, R.Top},         {R.Right - S, R.Top}, {R.Left, R.Bottom - S},
                              {R.Right - S, R.Bottom - S}, {Mx, R.Top},          {Mx, R.Bottom - S},
                              {R.Left, My},            {R.Right - S, My}};
    for (const TPoint& P : Corners) InvertBand(Dc, P.X, P.Y, P.X + S, P.Y + S);
    // The four edge lines are cut so that each corner pixel belongs to just one of them.
    InvertBand(Dc, R.Left, R.Top, R.Right, R.Top + 1);
    InvertBand(Dc, R.Right - 1, R.Top + 1, R.Right, R.Bottom);
    InvertBand(Dc, R.Left, R.Bottom - 1, R.Right - 1, R.Bottom);
    InvertBand(Dc, R.Left, R.Top + 1, R.Left + 1, R.Bottom - 1);
}

void TDocGraphic::Draw(const TPaintRequest& Request) {
    if (!Request.Dc) return;
    TDeviceContext& Dc = *Request.Dc;
    const TRect& Target = Request.Target;
    const bool Selected = (Request.Flags & prSelected) != 0;
    const bool Lightened = (Request.Flags & prLightened) != 0;
    const TDoc* Doc = Shape ? Shape->Doc : nullptr;
    const bool PreviewWindow = Doc && Doc->Switch(dsPreviewOnly);
    // A rule is drawn even when placeholders are on. Preview windows and print preview show the
    // real picture whatever that setting says.
    if (Shape && Shape->IsHorizontalRule()) {
        DrawRule(Dc, Request);
    } else if (!ShowPicturePlaceholders || PreviewWindow || (Doc && Doc->PrintPreview)) {
        SetUnloaded(false);
        // Loading may have failed, in which case nothing is painted but the selection marks below.
        if (!Unloaded && !Target.IsEmpty()) {
            const bool Cached = !PreviewWindow && UseScaledCache(Target, Lightened);
            if (Cached) {
                const int32_t W = Target.Width(), H = Target.Height();
                if (ScaledCache && (ScaledCache->Width() != W || ScaledCache->Height() != H ||
                                    CacheLightened != Lightened))
                    ScaledCache.reset();
                if (!ScaledCache) {
                    HBITMAP Cache = std::make_shared<TGdiBitmap>(W, H, 32);
                    // Starts from white, as a metafile need not paint its whole area.
                    Cache->Fill(RGB(255, 255, 255));
                    {
                        TDeviceContext Memory;
                        Memory.SelectBitmap(Cache);
                        DrawPicture(Memory, TRect{0, 0, W, H});
                        Memory.Flush();
                        // The bitmap is taken out of the device context before its pixels are
                        // read, which GDI requires.
                        Memory.SelectBitmap(nullptr);
                    }
                    if (Lightened) {
                        TDib Dib = GdiBitmapToDib(*Cache);
                        LightenBitmap(Dib, LightenFraction);
                        Cache = DibToGdiBitmap(Dib);
                    }
                    ScaledCache = Cache;
                    CacheLightened = Lightened;
                }
                if (ScaledCache)
                    Dc.StretchBitmap(Target.Left, Target.Top, W, H, *ScaledCache, 0, 0, W, H, SRCCOPY);
            } else {
                DrawPicture(Dc, Target);
            }
            // Counted before KeepPictureLoaded, so that this draw weighs in the comparison.
            // LastDrawnShape follows after it, so that the call still sees the shape of the draw
            // before.
            ++DrawCount;
            if (!KeepPictureLoaded(Shape)) SetUnloaded(true);
            LastDrawnShape = Shape;
        }
    } else {
        DrawPlaceholder(Dc, Target, Selected);
    }
    // Comes last because the marks invert what has been painted beneath them.
    if (Selected) DrawSelectionMarks(Dc, Target);
}

} // namespace qv
