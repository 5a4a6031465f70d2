// The Word binary writer's pictures: inline pictures as a picture character whose
// PICF and OfficeArt shape lie in the "Data" stream, floating pictures as an
// anchor character with an FSPA and a shape of the drawing group in the table
// stream, horizontal rules, and the hidden pictures of picture bullets.
#include "formats/WinWordWriter.h"
#include "formats/WinWordWriterInternal.h"

#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/ObjectRefs.h"
#include "document/Shape.h"
#include "files/DocWriter.h"
#include "foundation/Constants.h"
#include "foundation/Units.h"
#include "formats/OfficeArt.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace wwt {

// ---------------------------------------------------------------------------
// OfficeArt records

TEscherRecord* TEscherRecord::AddChild(uint16_t ChildVerInstance, uint16_t ChildType) {
    Children.push_back(std::make_unique<TEscherRecord>(ChildVerInstance, ChildType));
    return Children.back().get();
}

void TEscherRecord::AddProperty(uint16_t Id, uint32_t Value) {
    Put16(Body, Id);
    Put32(Body, Value);
    const uint16_t Count = uint16_t((VerInstance >> 4) + 1);
    VerInstance = uint16_t((Count << 4) | 3);
}

uint32_t TEscherRecord::TotalSize() const {
    uint32_t Size = art::HeaderSize + uint32_t(Body.size());
    for (const auto& C : Children) Size += C->TotalSize();
    return Size;
}

void TEscherRecord::WriteTo(std::string& Buffer) {
    Length = TotalSize() - art::HeaderSize;
    Put16(Buffer, VerInstance);
    Put16(Buffer, Type);
    Put32(Buffer, Length);
    Buffer += Body;
    for (const auto& C : Children) C->WriteTo(Buffer);
}

namespace {

// BLIP types of the blip store.
constexpr uint8_t WwpBlipJpeg = 5, WwpBlipPng = 6;
constexpr int32_t WwpMaxGoal = 31680;
constexpr uint32_t WwpPicfSize = 68;
// The property ids of the shapes written here.
constexpr uint16_t WwpProtection = 0x007F, WwpPib = 0x4104, WwpPibFlags = 0x0106, WwpFillColor = 0x0181,
                   WwpFillBooleans = 0x01BF, WwpLineBooleans = 0x01FF, WwpGroupBooleans = 0x03BF,
                   WwpWrapPolygon = 0x8383;
// Shape ids come in clusters of 1024; the main drawing starts at 1024.
constexpr uint32_t WwpCluster = 1024;
// Inline pictures live outside the drawings, so their ids come from below the
// first cluster and never meet a floating shape's. Other readers take a shape
// id of 0 as no shape and then show the picture at its pixel size.
uint32_t WwpInlineShapeId(uint32_t Index) { return 1 + Index % (WwpCluster - 1); }

// The picture's bytes for its BLIP: the backing file of a PNG or JPEG picture,
// else the PNG rendered from it. A picture file that cannot be read ends the save.
std::string WwpPictureBytes(TShape& Shape, bool& Jpeg) {
    Jpeg = false;
    TDocGraphic* G = Shape.Picture.get();
    if (!G) return {};
    if (G->Kind == pkPng || G->Kind == pkJpeg) {
        std::string Bytes = G->ReadData();
        if (Bytes.empty()) throw Exception("A picture file cannot be read.");
        Jpeg = G->Kind == pkJpeg;
        return Bytes;
    }
    G->EnsurePngData();
    return std::string(reinterpret_cast<const char*>(G->PngCopy.Data), size_t(std::max(0, G->PngCopy.Size)));
}

// Drops the in-memory forms again once the pictures of all documents hold too much.
void WwpReleasePicture(TShape& Shape) {
    if (Shape.Picture && PictureMemoryExceeded()) Shape.Picture->SetUnloaded(true);
}

// The BLIP record: a UID of zeros, the tag and the picture file; its length
// counts all of them.
void WwpAppendBlip(std::string& Out, const std::string& Bytes, bool Jpeg) {
    Put16(Out, Jpeg ? 0x46A0 : 0x6E00);
    Put16(Out, Jpeg ? art::rtBlipJpeg : art::rtBlipPng);
    Put32(Out, uint32_t(Bytes.size() + 17));
    Out.append(17, '\0');
    Out += Bytes;
}

// The 36 bytes of an FBSE.
void WwpFbseBody(std::string& Out, uint8_t BlipType, uint32_t DataSize, uint32_t Refs, uint32_t Delay) {
    Put8(Out, BlipType);
    Put8(Out, BlipType);
    Out.append(16, '\0');
    Put16(Out, 0);
    Put32(Out, DataSize + 25);
    Put32(Out, Refs);
    Put32(Out, Delay);
    Out.append(4, '\0');
}

int32_t WwpRound(double V) { return int32_t(std::lround(V)); }

} // namespace

// ---------------------------------------------------------------------------
// Inline pictures

void TWordWriteContext::WriteInlineShape(int32_t Ref) {
    if (TShape* Shape = RefTarget<TShape>(Ref)) WriteInlinePicture(*Shape, (Shape->Flags & sfHiddenPictureBullet) != 0);
}

void TWordWriteContext::WriteInlinePicture(TShape& Shape, bool Hidden) {
    EndRun();
    const uint32_t At = uint32_t(Data.size());
    AppendUnit(1);
    std::string G = EncodeRunFormat();
    Sprm32(G, 0x6A03, At);
    Sprm8(G, 0x0855, 1);
    if (Hidden) Sprm8(G, 0x083C, 1);

    const TShapeProps& Pr = Shape.Props;
    const bool Rule = Shape.IsHorizontalRule();
    int32_t GoalX = 0, GoalY = 0, Mx = 0, My = 0;
    uint8_t FitMark = 0;
    if (Rule) {
        const int32_t Height = Pr.GetProp(spDxHeightHR);
        GoalX = std::clamp(Pr.GoalWidth, 0, WwpMaxGoal);
        GoalY = Height >= 2 && Height <= WwpMaxGoal ? Height : 30;
        Mx = std::clamp(Pr.ScaleX * 10, 0, 0xFFFF);
        My = std::clamp(Pr.ScaleY * 10, 0, 0xFFFF);
    } else {
        const int32_t Larger = std::max(Pr.GoalWidth, Pr.GoalHeight);
        const double Factor = Larger > WwpMaxGoal ? double(WwpMaxGoal) / Larger : 1.0;
        GoalX = WwpRound(Pr.GoalWidth * Factor);
        GoalY = WwpRound(Pr.GoalHeight * Factor);
        int32_t ScaleX = Pr.ScaleX, ScaleY = Pr.ScaleY;
        // The fit-to-page mark is kept whether or not the layout has chosen a
        // scale yet; the chosen scale, when known, is the one written.
        if (Pr.FitToPage) {
            FitMark = 1;
            if (Pr.FitToPageScale > 0) ScaleX = ScaleY = Pr.FitToPageScale;
        }
        Mx = std::clamp(WwpRound(ScaleX * 10 / Factor), 0, 0xFFFF);
        My = std::clamp(WwpRound(ScaleY * 10 / Factor), 0, 0xFFFF);
    }

    std::string Record(WwpPicfSize, '\0');
    Set16(Record, 4, WwpPicfSize);
    Set16(Record, 6, 0x0064);
    Set16(Record, 28, uint32_t(GoalX));
    Set16(Record, 30, uint32_t(GoalY));
    Set16(Record, 32, uint32_t(Mx));
    Set16(Record, 34, uint32_t(My));
    Record[44] = char(FitMark);

    TEscherRecord Sp(0x000F, art::rtSpContainer);
    TEscherRecord* Fsp = Sp.AddChild(Rule ? 0x0012 : 0x04B2, art::rtFsp);
    Put32(Fsp->Body, WwpInlineShapeId(InlineShapes++));
    Put32(Fsp->Body, 0x0A00);
    TEscherRecord* Opt = Sp.AddChild(0x0003, art::rtFopt);
    const int32_t Fill = Pr.GetProp(spFillColor, ShapePropUnset);
    if (Rule) {
        if (Fill != ShapePropUnset) Opt->AddProperty(WwpFillColor, uint32_t(Fill));
        Opt->AddProperty(WwpFillBooleans, 0x00100010);
        Opt->AddProperty(WwpLineBooleans, 0x00080000);
    } else {
        Opt->AddProperty(WwpProtection, 0x00E10000u | (Pr.GetProp(spLockAspectRatio, 0) ? 0x80u : 0u));
        Opt->AddProperty(WwpPib, 1);
        Opt->AddProperty(WwpLineBooleans, 0x00080000);
        if (Fill != ShapePropUnset) Opt->AddProperty(WwpFillColor, uint32_t(Fill));
    }
    TEscherRecord* Tertiary = Sp.AddChild(0x0003, art::rtTertiaryFopt);
    for (int32_t Id = spPctHR; Id <= spDxWidthHR; ++Id)
        if (Pr.HasProp(Id)) Tertiary->AddProperty(uint16_t(Id), uint32_t(Pr.GetProp(Id)));
    if (Rule) Tertiary->AddProperty(WwpGroupBooleans, 0x38003800);
    if (Tertiary->Body.empty()) Sp.Children.pop_back();
    TEscherRecord* Anchor = Sp.AddChild(0x0000, 0xF010);
    Put32(Anchor->Body, Rule ? 0x80000000u : 0u);
    Sp.WriteTo(Record);

    if (!Rule) {
        bool Jpeg = false;
        const std::string Bytes = WwpPictureBytes(Shape, Jpeg);
        const uint8_t Type = Jpeg ? WwpBlipJpeg : WwpBlipPng;
        Put16(Record, uint32_t(Type) * 16 + 2);
        Put16(Record, art::rtFbse);
        Put32(Record, uint32_t(Bytes.size() + 61));
        WwpFbseBody(Record, Type, uint32_t(Bytes.size()), 0, 0);
        WwpAppendBlip(Record, Bytes, Jpeg);
    }
    Set32(Record, 0, uint32_t(Record.size()));
    Data += Record;
    HasData = true;
    Chpx.Add(RunStart, uint32_t(Word.size()), G);
    RunStart = uint32_t(Word.size());
    HasPictures = true;
    WwpReleasePicture(Shape);
}

// ---------------------------------------------------------------------------
// Picture bullets

void TWordWriteContext::CollectPictureBullets() {
    BulletPictures.clear();
    BulletIndexes.clear();
    for (TAutoList* L : W.UsedLists)
        for (int32_t Level = 0; Level < L->UsedLevelCount(); ++Level)
            if (TShape* Picture = L->Levels[size_t(Level)].PictureBullet) {
                BulletIndexes[{L, Level}] = int32_t(BulletPictures.size());
                Picture->Flags |= sfHiddenPictureBullet;
                BulletPictures.push_back(Picture);
            }
}

int32_t TWordWriteContext::PictureBulletIndex(const TAutoList* List, int32_t Level) const {
    const auto It = BulletIndexes.find({List, Level});
    return It == BulletIndexes.end() ? -1 : It->second;
}

void TWordWriteContext::WritePictureBullets() {
    if (BulletPictures.empty()) return;
    // Written once, at the end of the range; the levels keep their indexes.
    std::vector<TShape*> Pictures;
    Pictures.swap(BulletPictures);
    const int64_t Start = CpAt(uint32_t(Word.size()));
    for (TShape* Picture : Pictures) WriteInlinePicture(*Picture, true);
    EndRun();
    AddVirtualBookmark(AnsiToWide(PictureBulletsName), Start, CpAt(uint32_t(Word.size())));
}

// ---------------------------------------------------------------------------
// Floating shapes

void TWordWriteContext::WriteShapeAnchor(TField* Field) {
    TShape* Shape = Field ? Field->FieldObject : nullptr;
    if (!Shape) return;
    const int K = Story == 3 ? 1 : 0;
    // The header plex counts from the start of the header story; the other plex
    // holds document CPs (shapes of notes come after the main text's).
    Put32(SpaCps[K], uint32_t(K == 1 ? StoryCp() : CpAt(uint32_t(Word.size()))));
    WriteSpecialRun(8, false);
    FloatingShapes[K].push_back(Shape);

    const TShapeProps& Pr = Shape->Props;
    TRect R = Pr.StoredRect;
    if (R.Left == ShapePropUnset || R.Top == ShapePropUnset || R.Right == ShapePropUnset || R.Bottom == ShapePropUnset)
        R = TRect{0, 0, ScaleByPercent(Pr.GoalWidth, Pr.ScaleX), ScaleByPercent(Pr.GoalHeight, Pr.ScaleY)};
    Put32(Fspas[K], 0);   // the shape id, known once every story is written
    Put32(Fspas[K], uint32_t(R.Left));
    Put32(Fspas[K], uint32_t(R.Top));
    Put32(Fspas[K], uint32_t(R.Right));
    Put32(Fspas[K], uint32_t(R.Bottom));
    uint32_t Flags = (uint32_t(Pr.GetProp(spPosRelH) & 3) << 1) | (uint32_t(Pr.GetProp(spPosRelV) & 3) << 3) |
                     (uint32_t(Pr.WrapKind & 0xF) << 5) | (uint32_t(Pr.WrapSide & 0xF) << 9);
    if (Pr.GetProp(spBehindDocument, 0) > 0) Flags |= 0x4000;
    Put16(Fspas[K], Flags);
    Put32(Fspas[K], 0);
    HasPictures = true;
}

void TWordWriteContext::WriteDrawingGroup() {
    const uint32_t Main = uint32_t(FloatingShapes[0].size()), Header = uint32_t(FloatingShapes[1].size());
    if (Main + Header == 0) return;
    const bool H = Header > 0;
    // Each drawing has clusters of shape ids of its own, as many as it needs: the
    // main drawing from 1024 (group 1024, background 1025, shapes from 1026),
    // the header drawing from the next free cluster (group, then its shapes).
    const uint32_t MainIds = Main + 2, HeaderIds = H ? Header + 1 : 0;
    const uint32_t MainClusters = (MainIds + WwpCluster - 1) / WwpCluster;
    const uint32_t HeaderClusters = (HeaderIds + WwpCluster - 1) / WwpCluster;
    const uint32_t HeaderBase = WwpCluster * (1 + MainClusters);
    const uint32_t MainDg = H ? 2 : 1;
    auto SpidOf = [&](int K, uint32_t Number) { return K == 0 ? 1025 + Number : HeaderBase + Number; };
    for (int K = 0; K < 2; ++K)
        for (uint32_t I = 0; I < FloatingShapes[K].size(); ++I) Set32(Fspas[K], 26 * size_t(I), SpidOf(K, I + 1));

    TEscherRecord Dgg(0x000F, art::rtDggContainer);
    TEscherRecord* Fdgg = Dgg.AddChild(0x0000, 0xF006);
    Put32(Fdgg->Body, std::max<uint32_t>(4096, HeaderBase + WwpCluster * HeaderClusters));
    Put32(Fdgg->Body, MainClusters + HeaderClusters + 1);
    Put32(Fdgg->Body, Main + Header + 1 + (H ? 1 : 0));
    Put32(Fdgg->Body, 1 + (H ? 1 : 0));
    for (uint32_t C = 0, Left = MainIds; C < MainClusters; ++C, Left -= std::min(Left, WwpCluster)) {
        Put32(Fdgg->Body, MainDg);
        Put32(Fdgg->Body, std::min(Left, WwpCluster));
    }
    for (uint32_t C = 0, Left = HeaderIds; C < HeaderClusters; ++C, Left -= std::min(Left, WwpCluster)) {
        Put32(Fdgg->Body, 1);
        Put32(Fdgg->Body, std::min(Left, WwpCluster));
    }
    TEscherRecord* Store = Dgg.AddChild(uint16_t(((Main + Header) << 4) | 0xF), art::rtBStoreContainer);

    TEscherRecord Drawings[2] = {TEscherRecord(0x000F, art::rtDgContainer), TEscherRecord(0x000F, art::rtDgContainer)};
    uint32_t BlipNumber = 0;
    for (int K = 0; K < (H ? 2 : 1); ++K) {
        const uint32_t Count = K == 0 ? Main : Header;
        TEscherRecord& Dg = Drawings[K];
        TEscherRecord* Fdg = Dg.AddChild(uint16_t((K == 0 ? MainDg : 1) << 4), 0xF008);
        Put32(Fdg->Body, Count + 1);
        Put32(Fdg->Body, K == 0 ? Main + 1025 : HeaderBase + Header);
        // The shapes in drawing order, each keeping the id of its anchor.
        std::vector<std::pair<TShape*, uint32_t>> Order;
        for (uint32_t I = 0; I < Count; ++I) Order.push_back({FloatingShapes[K][I], SpidOf(K, I + 1)});
        std::stable_sort(Order.begin(), Order.end(),
                         [](const auto& A, const auto& B) { return CompareShapesForDrawing(A.first, B.first) < 0; });
        TEscherRecord* Group = Dg.AddChild(0x000F, art::rtSpgrContainer);
        TEscherRecord* GroupSp = Group->AddChild(0x000F, art::rtSpContainer);
        GroupSp->AddChild(0x0001, 0xF009)->Body.assign(16, '\0');
        TEscherRecord* GroupFsp = GroupSp->AddChild(0x0002, art::rtFsp);
        Put32(GroupFsp->Body, K == 0 ? WwpCluster : HeaderBase);
        Put32(GroupFsp->Body, 5);
        for (const auto& [Shape, Spid] : Order) {
            bool Jpeg = false;
            const std::string Bytes = WwpPictureBytes(*Shape, Jpeg);
            const uint8_t Type = Jpeg ? WwpBlipJpeg : WwpBlipPng;
            TEscherRecord* Fbse = Store->AddChild(uint16_t(Type * 16 + 2), art::rtFbse);
            WwpFbseBody(Fbse->Body, Type, uint32_t(Bytes.size()), 1, uint32_t(Word.size()));
            WwpAppendBlip(Word, Bytes, Jpeg);
            WwpReleasePicture(*Shape);
            ++BlipNumber;

            const TShapeProps& Pr = Shape->Props;
            TEscherRecord* Sp = Group->AddChild(0x000F, art::rtSpContainer);
            TEscherRecord* Fsp = Sp->AddChild(0x04B2, art::rtFsp);
            Put32(Fsp->Body, Spid);
            Put32(Fsp->Body, 0x0A00);
            TEscherRecord* Opt = Sp->AddChild(0x0003, art::rtFopt);
            Opt->AddProperty(WwpProtection, Pr.GetProp(spLockAspectRatio, 0) ? 0x00E10080u : 0x00E10000u);
            Opt->AddProperty(WwpPib, BlipNumber);
            Opt->AddProperty(WwpPibFlags, 2);
            for (size_t I = 0; I + 1 < Pr.Pairs.size(); I += 2) {
                const int32_t Id = Pr.Pairs[I];
                if (Id > 262 && Id < 0x4000 && Id != spLayoutInCell && Id != spBehindDocument && Id != spWrapPolygonVertices)
                    Opt->AddProperty(uint16_t(Id), uint32_t(Pr.Pairs[I + 1]));
            }
            std::string Polygon;
            if (Pr.HasWrapPolygon()) {
                // The array closes the polygon with a copy of its first point.
                const int32_t Points = Pr.WrapPointCount();
                Put16(Polygon, uint32_t(Points + 1));
                Put16(Polygon, uint32_t(Points + 1));
                Put16(Polygon, 8);
                for (int32_t P = 0; P <= Points; ++P) {
                    const TPoint Point = Pr.WrapPoint(P == Points ? 0 : P);
                    Put32(Polygon, uint32_t(Point.X));
                    Put32(Polygon, uint32_t(Point.Y));
                }
                Opt->AddProperty(WwpWrapPolygon, uint32_t(Polygon.size()));
            }
            const bool Behind = Pr.GetProp(spBehindDocument, 0) > 0;
            Opt->AddProperty(WwpGroupBooleans, Pr.WrapKind == 3 && !Behind ? 0x00600000u : 0x00200020u);
            Opt->Body += Polygon;
            Put32(Sp->AddChild(0x0002, 0xF010)->Body, 0);
            Put32(Sp->AddChild(0x0002, 0xF011)->Body, 1);
        }
        if (K == 0) {
            TEscherRecord* Background = Dg.AddChild(0x000F, art::rtSpContainer);
            TEscherRecord* Fsp = Background->AddChild(0x0012, art::rtFsp);
            Put32(Fsp->Body, 1025);
            Put32(Fsp->Body, 0x0E00);
            TEscherRecord* Opt = Background->AddChild(0x0003, art::rtFopt);
            Opt->AddProperty(WwpFillBooleans, 0x00100000);
            Opt->AddProperty(0x01CB, 0);
            Opt->AddProperty(WwpLineBooleans, 0x00080000);
            Opt->AddProperty(0x0304, 9);
            Opt->AddProperty(0x033F, 0x00010001);
            Put32(Background->AddChild(0x0002, 0xF011)->Body, 1);
        }
    }
    std::string Block;
    Dgg.WriteTo(Block);
    Put8(Block, 0);
    Drawings[0].WriteTo(Block);
    if (H) {
        Put8(Block, 1);
        Drawings[1].WriteTo(Block);
    }
    WriteTableBlock(fpwDggInfo, Block);
}

void TWordWriteContext::WriteShapePlexes() {
    const uint32_t End = uint32_t(CpAt(FcMac));
    const int Pairs[2] = {fpwPlcSpaMom, fpwPlcSpaHdr};
    for (int K : {1, 0}) {
        if (FloatingShapes[K].empty()) continue;
        std::string Plc = SpaCps[K];
        Put32(Plc, End);
        Plc += Fspas[K];
        WriteTableBlock(Pairs[K], Plc);
    }
}

} // namespace wwt
} // namespace qv
