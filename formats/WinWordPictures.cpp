// Pictures of DOC files: inline pictures (a PICF in the data stream, with a
// metafile or OfficeArt records after it) and floating picture frames (an FSPA in
// the anchor plex naming a shape of the drawing group), with their BLIPs: EMF and
// WMF (inflated when packed), PNG, JPEG and DIB (kept as PNG). Other drawing
// objects are not kept. Every offset and length is checked against its buffer.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Shape.h"
#include "files/DocOpen.h"
#include "formats/OfficeArt.h"
#include "formats/WinWordInternal.h"
#include "foundation/PNG.h"
#include "platform/Exception.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"

#include <zlib.h>

#include <algorithm>
#include <unordered_set>
#include <climits>

namespace qv {
namespace wwr {

namespace {

// The PICF header: the fields the reader takes, by offset.
constexpr uint64_t PicfMm = 6, PicfXExt = 8, PicfYExt = 10, PicfDxaGoal = 28, PicfDyaGoal = 30, PicfMx = 32, PicfMy = 34,
                   PicfFitByte = 44, PicfMinHeader = 46;
// Mapping modes of linked pictures, which hold no picture of their own.
constexpr int32_t MmLinked1 = 98, MmLinked2 = 99;
constexpr uint32_t FspaSize = 26;
// Containers nest only a few levels in real files; deeper ones are damage.
constexpr int MaxArtDepth = 16;

int16_t WwpSigned16(const std::string& S, uint64_t At) { return int16_t(Get16(S, At)); }

// Inflates a zlib stream into at most Limit bytes (what is inflated before an
// error or the limit is kept).
std::string WwpInflate(const uint8_t* Data, uint64_t Size, uint64_t Limit) {
    std::string Out;
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return Out;
    Z.next_in = const_cast<Bytef*>(Data);
    Z.avail_in = uInt(std::min<uint64_t>(Size, UINT_MAX));
    char Chunk[65536];
    while (Out.size() < Limit) {
        Z.next_out = reinterpret_cast<Bytef*>(Chunk);
        Z.avail_out = uInt(std::min<uint64_t>(sizeof Chunk, Limit - Out.size()));
        const int Status = inflate(&Z, Z_NO_FLUSH);
        Out.append(Chunk, size_t(reinterpret_cast<char*>(Z.next_out) - Chunk));
        if (Status != Z_OK) break;
        if (Z.avail_in == 0 && Z.avail_out != 0) break;
    }
    inflateEnd(&Z);
    return Out;
}

// Gives the picture its bytes; false when it cannot be decoded (checked now, as
// the document loads its pictures when they are added).
bool WwpStore(TDocGraphic& Picture, uint8_t Kind, const void* Bytes, uint64_t Count) {
    if (Count == 0 || Count > uint64_t(INT32_MAX)) return false;
    Picture.StoreData({}, Bytes, int32_t(Count));
    Picture.Kind = Kind;
    if (!PictureMemoryExceeded()) {
        Picture.SetUnloaded(false);
        if (Picture.Unloaded) {
            Picture.Kind = pkNone;
            return false;
        }
    }
    return true;
}

// The BLIP record at At of Buffer (up to End) into the picture; ExtX and ExtY are
// the metafile extents (those of the inline picture, 0 for a floating one).
bool WwpLoadBlipRecord(const std::string& Buffer, uint64_t At, uint64_t End, TDocGraphic& Picture, int32_t ExtX,
                       int32_t ExtY) {
    art::TRecord Blip;
    // A BLIP cut by the end of its buffer gives what it holds.
    if (!art::ReadRecord(Buffer, At, End, Blip, true)) return false;
    const auto* Base = reinterpret_cast<const uint8_t*>(Buffer.data());
    uint64_t Pos = Blip.Data;
    const uint64_t Lim = Blip.Data + Blip.Length;
    auto Skip = [&](uint64_t N) {
        if (Lim - Pos < N) return false;
        Pos += N;
        return true;
    };
    try {
        switch (Blip.Type) {
        case art::rtBlipEmf:
        case art::rtBlipWmf: {
            const bool Emf = Blip.Type == art::rtBlipEmf;
            const bool OneUid = Blip.Instance == (Emf ? art::biEmfOneUid : art::biWmfOneUid);
            if (!Skip(OneUid ? 16 : 32) || Lim - Pos < art::MetafileHeaderSize) return false;
            const uint64_t Declared = Get32(Buffer, Pos);
            const uint64_t Saved = Get32(Buffer, Pos + 28);
            const uint8_t Compression = Base[Pos + 32];
            Pos += art::MetafileHeaderSize;
            const uint64_t Count = std::min<uint64_t>(Saved, Lim - Pos);
            Picture.MappingMode = 8;
            Picture.SourceWidth = ExtX;
            Picture.SourceHeight = ExtY;
            Picture.FromWindowsMetafile = !Emf;
            if (Compression == art::MetafileDeflated) {
                const uint64_t Limit = std::min<uint64_t>(Declared, uint64_t(PictureMemoryLimit));
                const std::string Inflated = WwpInflate(Base + Pos, Count, Limit);
                return WwpStore(Picture, pkMetafile, Inflated.data(), Inflated.size());
            }
            return WwpStore(Picture, pkMetafile, Base + Pos, Count);
        }
        case art::rtBlipJpeg:
        case art::rtBlipPng:
        case art::rtBlipDib: {
            const bool OneUid = Blip.Instance == art::biJpegOneUid || Blip.Instance == art::biJpegCmykOneUid ||
                                Blip.Instance == art::biPngOneUid || Blip.Instance == art::biDibOneUid;
            if (!Skip(OneUid ? 17 : 33)) return false;
            if (Blip.Type == art::rtBlipJpeg) return WwpStore(Picture, pkJpeg, Base + Pos, Lim - Pos);
            if (Blip.Type == art::rtBlipPng) return WwpStore(Picture, pkPng, Base + Pos, Lim - Pos);
            const HBITMAP Bitmap = PackedDibToBitmap(Base + Pos, size_t(Lim - Pos));
            if (!Bitmap) return false;
            TPNGImage Png;
            Png = GdiBitmapToDib(*Bitmap);
            TMemory Bytes;
            Png.SaveToStream(Bytes);
            return WwpStore(Picture, pkPng, Bytes.Data, uint64_t(Bytes.Size));
        }
        default: return false;   // PICT and the other kinds are not kept
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        Picture.Kind = pkNone;
        return false;
    }
}

// The BLIP of a blip store entry whose data (the FBSE) lies at [At, At + Length)
// of Buffer: the one that follows it and its name, or the one at its delay
// offset in the "WordDocument" stream.
bool WwpLoadBlip(const TWordFile& F, const std::string& Buffer, uint64_t At, uint64_t Length, TDocGraphic& Picture,
                 int32_t ExtX, int32_t ExtY) {
    if (Length < art::FbseSize || At + Length > Buffer.size()) return false;
    const uint64_t Size = Get32(Buffer, At + 20);
    const uint64_t Delay = Get32(Buffer, At + 28);
    const uint64_t NameBytes = uint64_t(Get8(Buffer, At + 33)) * 2;
    const uint64_t Embedded = At + art::FbseSize + NameBytes;
    if (Embedded + art::HeaderSize <= At + Length)
        return WwpLoadBlipRecord(Buffer, Embedded, At + Length, Picture, ExtX, ExtY);
    if (Delay > 0 && Delay < F.Word->size()) {
        const uint64_t End = Size > F.Word->size() - Delay ? F.Word->size() : Delay + Size;
        return WwpLoadBlipRecord(*F.Word, Delay, End, Picture, ExtX, ExtY);
    }
    return false;
}

// The simple properties of an FOPT record (and the complex ones the reader
// takes) into Shape: the inline set of ids or the floating one.
void WwpReadFopt(const std::string& S, const art::TRecord& Rec, bool Inline, TArtShape& Shape) {
    const uint64_t Count = std::min<uint64_t>(Rec.Instance, Rec.Length / 6);
    uint64_t Complex = Rec.Data + Count * 6;
    const uint64_t Lim = Rec.Data + Rec.Length;
    for (uint64_t I = 0; I < Count; ++I) {
        const uint16_t Opid = Get16(S, Rec.Data + 6 * I);
        const uint32_t Value = Get32(S, Rec.Data + 6 * I + 2);
        const int32_t Id = Opid & art::PropIdMask;
        if (Opid & art::PropComplex) {
            const uint64_t At = Complex;
            Complex = Value > Lim - std::min(Complex, Lim) ? Lim : Complex + Value;
            if (Inline || Id != spWrapPolygonVertices || Complex - At < 6) continue;
            // The array: its element count, the count allocated, the element size.
            const uint64_t Elements = Get16(S, At);
            const uint16_t ElementSize = Get16(S, At + 4);
            const uint64_t Step = ElementSize == 0xFFF0 || ElementSize == 4 ? 4 : 8;
            Shape.Polygon.clear();
            for (uint64_t K = 0; K < Elements && At + 6 + Step * (K + 1) <= Complex; ++K) {
                const uint64_t P = At + 6 + Step * K;
                if (Step == 4) Shape.Polygon.emplace_back(WwpSigned16(S, P), WwpSigned16(S, P + 2));
                else Shape.Polygon.emplace_back(int32_t(Get32(S, P)), int32_t(Get32(S, P + 4)));
            }
            continue;
        }
        if (Id == art::PropProtection) {
            if (Value & 0x80) Shape.Props.emplace_back(spLockAspectRatio, 1);
            continue;
        }
        if (!Inline && (Opid & art::PropBlipId) && Id == spPib) {
            Shape.Blip = int32_t(std::min<uint32_t>(Value, INT32_MAX));
            continue;
        }
        if (!Inline && Id == art::PropTextId) {
            const int64_t Number = int64_t(Value / 65536) - 1;
            Shape.TextBox = Number < 0 ? -1 : int32_t(Number);
            continue;
        }
        const bool Kept = Inline ? (Id == spLockAspectRatio || Id == spFillColor || Id == spFilled || Id == spLine ||
                                    (Id >= spPctHR && Id <= spDxWidthHR) || (Id >= spStandardHR && Id <= spFHorizRule))
                                 : (Id == spLockAspectRatio || (Id >= spDxWrapDistLeft && Id <= spDyWrapDistBottom) ||
                                    (Id >= spPosH && Id <= spPosRelV) || Id == spLayoutInCell);
        if (Kept) Shape.Props.emplace_back(Id, int32_t(Value));
    }
}

bool WwpIsFopt(uint16_t Type) {
    return Type == art::rtFopt || Type == art::rtSecondaryFopt || Type == art::rtTertiaryFopt;
}

void WwpApplyProps(const TArtShape& Art, TShape& Shape) {
    for (const auto& [Id, Value] : Art.Props) Shape.Props.SetProp(Id, Value);
}

} // namespace

TPictureScale PieceScale(const std::string& Grpprl, bool Word97) {
    TPictureScale Scale;
    const auto* P = reinterpret_cast<const uint8_t*>(Grpprl.data());
    const uint32_t Length = uint32_t(Grpprl.size());
    uint32_t At = 0;
    while (At < Length) {
        const uint32_t L = SprmLength(P + At, Length - At, Word97);
        if (L == 0) break;
        const bool IsScale = Word97 ? Peek16(P + At) == 0xCE01 : P[At] == 120;
        const uint32_t Op = At + (Word97 ? 3 : 2);   // after the opcode and the count byte
        if (IsScale && Op + 4 <= At + L) {
            Scale.X = Peek16(P + Op);
            Scale.Y = Peek16(P + Op + 2);
        }
        At += L;
    }
    return Scale;
}

std::unique_ptr<TShape> FinishPictureShape(std::unique_ptr<TShape> Shape) {
    if (!Shape) return nullptr;
    if (Shape->IsHorizontalRule()) {
        SetHorizontalLineProps(Shape->Props);
        Shape->MakeFillColorPicture();
    }
    if (Shape->Picture->Kind == pkNone) return nullptr;
    TShapeProps& Props = Shape->Props;
    Props.GoalWidth = std::max(Props.GoalWidth, 1);
    Props.GoalHeight = std::max(Props.GoalHeight, 1);
    Props.ScaleX = std::clamp(Props.ScaleX / 10, 1, 1000);
    Props.ScaleY = std::clamp(Props.ScaleY / 10, 1, 1000);
    return Shape;
}

TWordFormField ReadFormFieldData(const TWordFile& F, int32_t PicLocation) {
    TWordFormField Out;
    if (!F.Data || PicLocation == UnsetInt32) return Out;
    const std::string& Data = *F.Data;
    // The data follows a picture-like header (its size, then the header's size).
    uint64_t At = uint32_t(PicLocation);
    if (At + 6 > Data.size()) return Out;
    const uint64_t Lcb = Get32(Data, At), CbHeader = Get16(Data, At + 4);
    if (Lcb > Data.size() - At || CbHeader + 10 > Lcb) return Out;
    const uint64_t End = At + Lcb;
    At += CbHeader;
    if (Get32(Data, At) != 0xFFFFFFFF) return Out;
    const uint16_t Bits = Get16(Data, At + 4);
    const int32_t Kind = Bits & 3, Res = (Bits >> 2) & 31;
    const bool ExactSize = (Bits >> 10) & 1;
    const int32_t Hps = Get16(Data, At + 8);
    At += 10;
    // A string with its length in front and a closing zero after (xstz); false
    // past the data's end.
    auto Xstz = [&](std::u16string* Text) {
        if (At + 2 > End) return false;
        const uint64_t Count = Get16(Data, At);
        if (At + 2 + Count * 2 + 2 > End) return false;
        if (Text)
            for (uint64_t I = 0; I < Count; ++I) Text->push_back(char16_t(Get16(Data, At + 2 + I * 2)));
        At += 2 + Count * 2 + 2;
        return true;
    };
    if (!Xstz(nullptr)) return Out;                        // the field's name
    if (Kind == 0) {
        if (!Xstz(nullptr)) return Out;                    // default text
        Out.Kind = 0;
        Out.Read = true;
        return Out;
    }
    if (Kind != 1 && Kind != 2) return Out;
    if (At + 2 > End) return Out;
    const int32_t Default = Get16(Data, At);
    At += 2;
    Out.Kind = Kind;
    if (Kind == 1) {
        // 25 stands for "as the default says".
        Out.Checked = Res == 25 ? Default != 0 : Res == 1;
        Out.BoxSize = ExactSize && Hps > 0 ? Hps : 0;
        Out.Read = true;
        return Out;
    }
    for (int I = 0; I < 5; ++I)                             // format, help, status, entry and exit macros
        if (!Xstz(nullptr)) return Out;
    // The entries: a string table of two-byte characters without closing zeros.
    if (At + 6 > End || Get16(Data, At) != 0xFFFF) return Out;
    const uint64_t Count = Get16(Data, At + 2);
    At += 6;
    std::vector<std::u16string> Entries;
    for (uint64_t I = 0; I < Count; ++I) {
        if (At + 2 > End) return Out;
        const uint64_t Length = Get16(Data, At);
        if (At + 2 + Length * 2 > End) return Out;
        std::u16string Text;
        for (uint64_t J = 0; J < Length; ++J) Text.push_back(char16_t(Get16(Data, At + 2 + J * 2)));
        Entries.push_back(std::move(Text));
        At += 2 + Length * 2;
    }
    const int32_t Chosen = Res < int32_t(Entries.size()) ? Res : Default < int32_t(Entries.size()) ? Default : 0;
    if (!Entries.empty()) Out.Entry = Entries[size_t(Chosen)];
    Out.Read = true;
    return Out;
}

std::unique_ptr<TShape> ReadInlinePicture(const TWordFile& F, TDoc& Doc, const TWordChp& Chp, TPictureScale Scale) {
    if (Chp[chOle2] == 1 || !F.Data || Chp[chPicLocation] == UnsetInt32) return nullptr;
    const std::string& Data = *F.Data;
    const uint64_t At = uint32_t(Chp[chPicLocation]);
    if (At + 4 > Data.size()) return nullptr;
    const uint64_t Lcb = Get32(Data, At);
    if (Lcb < PicfMinHeader || Lcb > Data.size() - At) return nullptr;
    const uint64_t CbHeader = Get16(Data, At + 4);
    if (CbHeader < PicfMinHeader || CbHeader > Lcb) return nullptr;
    const uint64_t End = At + Lcb;
    const int32_t Mm = WwpSigned16(Data, At + PicfMm);
    const int32_t ExtX = WwpSigned16(Data, At + PicfXExt), ExtY = WwpSigned16(Data, At + PicfYExt);

    auto Shape = std::make_unique<TShape>(&Doc);
    TShapeProps& Props = Shape->Props;
    Props.GoalWidth = WwpSigned16(Data, At + PicfDxaGoal);
    Props.GoalHeight = WwpSigned16(Data, At + PicfDyaGoal);
    Props.ScaleX = Scale.X != 0 ? Scale.X : Get16(Data, At + PicfMx);
    Props.ScaleY = Scale.Y != 0 ? Scale.Y : Get16(Data, At + PicfMy);
    TDocGraphic& Picture = *Shape->Picture;
    const uint64_t Body = At + CbHeader;
    if (Mm >= 1 && Mm <= 8) {
        // A Windows metafile follows the header.
        Picture.MappingMode = Mm;
        Picture.SourceWidth = ExtX;
        Picture.SourceHeight = ExtY;
        Picture.FromWindowsMetafile = true;
        WwpStore(Picture, pkMetafile, Data.data() + Body, End - Body);
    } else if (Mm != MmLinked1 && Mm != MmLinked2 && F.Fib.Word97) {
        // OfficeArt records: the shape's properties, then its blip store entry.
        TArtShape Art;
        uint64_t Pos = Body;
        while (Pos < End) {
            art::TRecord Rec;
            if (!art::ReadRecord(Data, Pos, End, Rec)) {
                ++Pos;
                continue;
            }
            Pos = Rec.Data + Rec.Length;
            if (Rec.Type == art::rtSpContainer) {
                art::TRecord Inner;
                for (uint64_t I = Rec.Data; art::ReadRecord(Data, I, Rec.Data + Rec.Length, Inner); I = Inner.Data + Inner.Length)
                    if (WwpIsFopt(Inner.Type)) WwpReadFopt(Data, Inner, true, Art);
            } else if (Rec.Type == art::rtFbse) {
                WwpLoadBlip(F, Data, Rec.Data, Rec.Length, Picture, ExtX, ExtY);
                break;
            }
        }
        WwpApplyProps(Art, *Shape);
    }
    if ((Get8(Data, At + PicfFitByte) & 0x0F) == 1) Props.FitToPage = 1;
    return FinishPictureShape(std::move(Shape));
}

void TDrawingGroup::Read(const TWordFile& F) {
    Dgg = FibBlock(F.Fib, fpDggInfo, *F.Table);
    // The anchors of the main text and of the header story.
    const int Plexes[2] = {fpPlcSpaMom, fpPlcSpaHdr};
    for (int K = 0; K < 2; ++K) {
        const std::string Plc = FibBlock(F.Fib, Plexes[K], *F.Table);
        if (Plc.size() < 4 + 4 + FspaSize) continue;
        const uint64_t Count = (Plc.size() - 4) / (4 + FspaSize);
        const uint64_t DataAt = 4 * (Count + 1);
        for (uint64_t I = 0; I < Count; ++I) {
            AnchorCps[K].push_back(int32_t(Get32(Plc, 4 * I)));
            const uint64_t P = DataAt + FspaSize * I;
            TFspa A;
            A.Spid = Get32(Plc, P);
            A.Left = int32_t(Get32(Plc, P + 4));
            A.Top = int32_t(Get32(Plc, P + 8));
            A.Right = int32_t(Get32(Plc, P + 12));
            A.Bottom = int32_t(Get32(Plc, P + 16));
            A.Flags = Get16(Plc, P + 20);
            Anchors[K].push_back(A);
        }
    }
    // The blip store of the drawing group container, then the shapes of every
    // drawing container. A byte that starts no record at the top is passed over.
    int32_t ZOrder = 0;
    TArtShape* Current = nullptr;
    // The group containers being walked: the spid of each group's own shape (the
    // first shape of the container, flagged as a group), 0 until it is met.
    std::vector<uint32_t> Groups;
    auto Walk = [&](auto&& Self, uint64_t From, uint64_t To, int Depth) -> void {
        art::TRecord Rec;
        for (uint64_t Pos = From; art::ReadRecord(Dgg, Pos, To, Rec); Pos = Rec.Data + Rec.Length) {
            if (Rec.Type == art::rtSpgrContainer || Rec.Type == art::rtSpContainer) {
                const bool Group = Rec.Type == art::rtSpgrContainer;
                if (Group) Groups.push_back(0);
                if (Depth < MaxArtDepth) Self(Self, Rec.Data, Rec.Data + Rec.Length, Depth + 1);
                if (Group) Groups.pop_back();
                Current = nullptr;
            } else if (Rec.Type == art::rtFsp && Rec.Length >= 4) {
                TArtShape Shape;
                Shape.Spid = Get32(Dgg, Rec.Data);
                Shape.Type = Rec.Instance;
                Shape.ZOrder = ZOrder++;
                const bool IsGroup = Rec.Length >= 8 && (Get32(Dgg, Rec.Data + 4) & 1) != 0;
                if (!Groups.empty() && Groups.back() == 0 && IsGroup) {
                    Groups.back() = Shape.Spid;
                    // The group's own shape belongs to the group around it.
                    if (Groups.size() > 1) Shape.Group = Groups[Groups.size() - 2];
                } else if (!Groups.empty()) {
                    Shape.Group = Groups.back();
                }
                auto Placed = Shapes.try_emplace(Shape.Spid, Shape);
                Current = Placed.second ? &Placed.first->second : nullptr;   // the first of a shape id counts
            } else if (WwpIsFopt(Rec.Type) && Current) {
                WwpReadFopt(Dgg, Rec, false, *Current);
            }
        }
    };
    uint64_t Pos = 0;
    while (Pos < Dgg.size()) {
        art::TRecord Rec;
        if (!art::ReadRecord(Dgg, Pos, Dgg.size(), Rec)) {
            ++Pos;
            continue;
        }
        Pos = Rec.Data + Rec.Length;
        if (Rec.Type == art::rtDggContainer) {
            art::TRecord Inner;
            for (uint64_t I = Rec.Data; art::ReadRecord(Dgg, I, Pos, Inner); I = Inner.Data + Inner.Length) {
                if (Inner.Type != art::rtBStoreContainer) continue;
                art::TRecord Entry;
                for (uint64_t J = Inner.Data; art::ReadRecord(Dgg, J, Inner.Data + Inner.Length, Entry);
                     J = Entry.Data + Entry.Length)
                    if (Entry.Type == art::rtFbse) Blips.emplace_back(Entry.Data, Entry.Length);
            }
        } else if (Rec.Type == art::rtDgContainer) {
            Current = nullptr;
            Walk(Walk, Rec.Data, Pos, 0);
        }
    }
}

std::vector<const TArtShape*> TDrawingGroup::Members(uint32_t GroupSpid) const {
    std::vector<const TArtShape*> Out;
    if (GroupSpid == 0) return Out;
    std::vector<uint32_t> Open{GroupSpid};
    std::unordered_set<uint32_t> Seen{GroupSpid};
    while (!Open.empty()) {
        const uint32_t Group = Open.back();
        Open.pop_back();
        for (const auto& [Spid, Shape] : Shapes) {
            if (Shape.Group != Group || !Seen.insert(Spid).second) continue;
            Out.push_back(&Shape);
            Open.push_back(Spid);
        }
    }
    std::sort(Out.begin(), Out.end(), [](const TArtShape* A, const TArtShape* B) { return A->ZOrder < B->ZOrder; });
    return Out;
}

bool TDrawingGroup::Anchor(bool Header, int64_t Cp, TFspa& Out) const {
    const std::vector<int64_t>& Cps = AnchorCps[Header ? 1 : 0];
    const auto It = std::lower_bound(Cps.begin(), Cps.end(), Cp);
    if (It == Cps.end() || *It != Cp) {
        // CPs that do not rise (a damaged plex) are searched one by one.
        const auto Found = std::find(Cps.begin(), Cps.end(), Cp);
        if (Found == Cps.end()) return false;
        Out = Anchors[Header ? 1 : 0][size_t(Found - Cps.begin())];
        return true;
    }
    Out = Anchors[Header ? 1 : 0][size_t(It - Cps.begin())];
    return true;
}

const TArtShape* TDrawingGroup::Shape(uint32_t Spid) const {
    const auto It = Shapes.find(Spid);
    return It == Shapes.end() ? nullptr : &It->second;
}

std::unique_ptr<TShape> TDrawingGroup::Picture(const TWordFile& F, TDoc& Doc, const TArtShape& Art, const TFspa& Anchor,
                                               TPictureScale Scale) const {
    if (Art.Blip <= 0 || size_t(Art.Blip) > Blips.size()) return nullptr;
    auto Shape = std::make_unique<TShape>(&Doc);
    TShapeProps& Props = Shape->Props;
    Props.GoalWidth = int32_t(std::clamp<int64_t>(int64_t(Anchor.Right) - Anchor.Left, 0, INT32_MAX));
    Props.GoalHeight = int32_t(std::clamp<int64_t>(int64_t(Anchor.Bottom) - Anchor.Top, 0, INT32_MAX));
    Props.ScaleX = Scale.X != 0 ? Scale.X : 1000;
    Props.ScaleY = Scale.Y != 0 ? Scale.Y : 1000;
    WwpApplyProps(Art, *Shape);
    Props.ZOrder = Art.ZOrder;
    for (const auto& [X, Y] : Art.Polygon) Props.AddWrapPoint(X, Y);
    const auto& [At, Length] = Blips[size_t(Art.Blip - 1)];
    if (!WwpLoadBlip(F, Dgg, At, Length, *Shape->Picture, 0, 0)) Shape->Picture->Kind = pkNone;
    return FinishPictureShape(std::move(Shape));
}

} // namespace wwr
} // namespace qv
