// Pictures and shapes of RTF files: "pict" groups (inline pictures, the pictures
// of shapes and of picture bullets), "shp" groups (floating pictures; the other
// drawing objects are not kept), their property groups and the program's own
// "jpegdata".
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Shape.h"
#include "files/DocFormats.h"
#include "files/rtf/RtfReader.h"
#include "foundation/Constants.h"
#include "foundation/PNG.h"
#include "platform/Exception.h"
#include "platform/Jpeg.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace qv {

namespace {

// The SHAPE field type: pictures in its instructions are its result's own
// business, and shapes in its result are inline.
constexpr uint8_t RtfShapeFieldType = 95;

// Picture data kinds while a "pict" is read.
enum TRtfPictKind : uint8_t { rpkNone = 0, rpkEmf = 1, rpkWmf = 2, rpkJpeg = 3, rpkPng = 4 };

bool RtfIsHexDigit(uint8_t C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }

bool RtfInShapeField(const TRtfReader& Rtf) {
    return !Rtf.R.OpenFields.empty() && Rtf.R.OpenFields.back()->FieldType == RtfShapeFieldType;
}

// Shapes are not made inside notes or for a paste into a note.
bool RtfIgnoreInShapeOrNote(const TRtfReader& Rtf) { return (Rtf.Flags & rfInNote) || Rtf.R.Flags.InNote; }

// Steps to just after the closing brace of the group the reader is inside.
void RtfSkipToGroupEnd(TRtfReader& Rtf) {
    int32_t Levels = 0;
    while (!Rtf.AtDataEnd()) {
        uint8_t*& P = Rtf.Pos();
        const uint8_t C = *P;
        if (C == '\\') {
            P += std::min<ptrdiff_t>(2, Rtf.End() - P);
        } else if (C == '{') {
            ++Levels;
            ++P;
        } else if (C == '}') {
            ++P;
            if (Levels == 0) return;
            --Levels;
        } else {
            ++P;
        }
    }
}

// Hexadecimal data up to the closing brace of its group (consumed) into Out; the
// buffer grows by at most half of what is left in the input block at a time.
// Line breaks, spaces and other bytes between the pairs are skipped.
int32_t RtfReadHexData(TRtfReader& Rtf, TMemory& Out) {
    Out.Clear();
    // Where in the file a pair was last found cut by the end of the block. A file
    // position, not a buffer address: after a refill the same address holds other
    // bytes, and a cut pair taken for one already waited for would shift every
    // later pair by one digit and swallow the group's closing brace.
    int64_t CutAt = -1;
    while (true) {
        Rtf.R.EnsureAhead(2);
        if (Rtf.Pos() >= Rtf.End()) break;
        const int32_t Left = int32_t(Rtf.End() - Rtf.Pos());
        const int32_t Room = Left / 2 + 1;
        const int32_t Old = Out.Size;
        Out.SetSize(Old + Room);
        const uint8_t* P = Rtf.Pos();
        const int32_t Decoded = RtfHexToBytes(P, Rtf.End(), Out.Data + Old, Room);
        Out.SetSize(Old + Decoded);
        Rtf.Pos() = const_cast<uint8_t*>(P);
        if (Rtf.Pos() >= Rtf.End()) continue;
        const uint8_t C = *Rtf.Pos();
        // A pair cut by the end of the block is completed after the refill (once).
        const int64_t Here = Rtf.R.BufFileOffset + (Rtf.Pos() - Rtf.R.BufStart);
        if (RtfIsHexDigit(C) && Rtf.End() - Rtf.Pos() < 2 && !Rtf.R.AtEof && CutAt != Here) {
            CutAt = Here;
            continue;
        }
        ++Rtf.Pos();
        if (C == '}') break;
    }
    return Out.Size;
}

// The number a value text holds; false when it is not a whole decimal integer.
bool RtfParseShapeValue(const std::string& Text, int32_t& Value) {
    size_t First = 0, Last = Text.size();
    while (First < Last && uint8_t(Text[First]) <= ' ') ++First;
    while (Last > First && uint8_t(Text[Last - 1]) <= ' ') --Last;
    if (First == Last) return false;
    const char* Begin = Text.data() + First;
    const char* End = Text.data() + Last;
    if (*Begin == '+') ++Begin;
    const auto Result = std::from_chars(Begin, End, Value);
    return Result.ec == std::errc() && Result.ptr == End;
}

// "8;3;(0,0);(10,-5);(21600,0)": the parenthesised pairs become points; the count
// fields before them are not needed.
void RtfReadWrapPolygon(const std::string& Text, TShapeProps& Props) {
    size_t I = 0;
    while ((I = Text.find('(', I)) != std::string::npos) {
        const size_t Close = Text.find(')', I);
        const std::string Pair = Text.substr(I + 1, Close == std::string::npos ? std::string::npos : Close - I - 1);
        I = Close == std::string::npos ? Text.size() : Close + 1;
        const size_t Comma = Pair.find(',');
        if (Comma == std::string::npos) continue;
        auto Keep = [](const std::string& S) {
            std::string Out;
            for (char C : S)
                if (C == '-' || (C >= '0' && C <= '9')) Out += C;
            return Out;
        };
        int32_t X = 0, Y = 0;
        const std::string Xs = Keep(Pair.substr(0, Comma)), Ys = Keep(Pair.substr(Comma + 1));
        if (RtfParseShapeValue(Xs, X) && RtfParseShapeValue(Ys, Y)) Props.AddWrapPoint(X, Y);
    }
    // Writers close the polygon by repeating its first point; kept, it would grow
    // by a point at every save.
    const int32_t Count = Props.WrapPointCount();
    if (Count > 3) {
        const TPoint First = Props.WrapPoint(0), Last = Props.WrapPoint(Count - 1);
        if (First.X == Last.X && First.Y == Last.Y) Props.WrapPolygon.SetSize(Props.WrapPolygon.Size - 8);
    }
}

void RtfReadShapeBody(TRtfReader& Rtf, bool Push);

// At the "{" of an "sv" group.
void RtfReadShapeValue(TRtfReader& Rtf) {
    Rtf.SkipDestinationHead();
    const bool Made = !RtfIgnoreInShapeOrNote(Rtf);
    int32_t Id = -1;
    if (Rtf.CurShape || !Made) Id = ShapePropIdByName(Rtf.ShapePropName);
    if (!Made && Id != spPib && !(Rtf.Flags & rfInPicProp)) Id = -1;
    if (Id == -1) {
        RtfSkipToGroupEnd(Rtf);
        return;
    }
    if (Id == spPib) {
        RtfReadShapeBody(Rtf, false);
        return;
    }
    const std::string Text = Rtf.ReadDestTextAnsi();
    Rtf.ConsumeClosingBrace();
    if (!Rtf.CurShape) return;
    if (Id == spWrapPolygonVertices) {
        RtfReadWrapPolygon(Text, Rtf.CurShape->Props);
        return;
    }
    int32_t Value = 0;
    if (RtfParseShapeValue(Text, Value)) Rtf.CurShape->Props.SetProp(Id, Value);
}

void RtfShapeWord(TRtfReader& Rtf, int32_t Id, int32_t N) {
    TShape* Shape = Rtf.CurShape;
    if (!Shape) return;
    switch (Id) {
    case rwShpleft: Shape->Props.StoredRect.Left = N; break;
    case rwShptop: Shape->Props.StoredRect.Top = N; break;
    case rwShpright: Shape->Props.StoredRect.Right = N; break;
    case rwShpbottom: Shape->Props.StoredRect.Bottom = N; break;
    case rwShpleftpg: Shape->StoredPageRect.Left = N; break;
    case rwShptoppg: Shape->StoredPageRect.Top = N; break;
    case rwShprightpg: Shape->StoredPageRect.Right = N; break;
    case rwShpbottompg: Shape->StoredPageRect.Bottom = N; break;
    case rwShpwr: Shape->Props.WrapKind = N; break;
    case rwShpwrk: Shape->Props.WrapSide = N; break;
    case rwShpz: Shape->Props.ZOrder = N; break;
    default: break;
    }
}

// The inside of "shp", "shpinst", "sp" and a "pib" value, up to and with the
// closing brace.
void RtfReadShapeBody(TRtfReader& Rtf, bool Push) {
    if (Rtf.Depth >= RtfMaxGroupDepth) {
        RtfSkipToGroupEnd(Rtf);
        return;
    }
    ++Rtf.Depth;
    if (Push) Rtf.PushGroup();
    // Text of a shape group means nothing.
    Rtf.ReadGroupItems(
        [&](int32_t Dest, bool Ignorable) {
            switch (Dest) {
            case rwShpinst:
            case rwSp:
                Rtf.SkipDestinationHead();
                RtfReadShapeBody(Rtf, false);
                break;
            case rwSn:
                Rtf.SkipDestinationHead();
                Rtf.ShapePropName = Rtf.ReadDestTextAnsi();
                Rtf.ConsumeClosingBrace();
                break;
            case rwSv: RtfReadShapeValue(Rtf); break;
            case -1:
                // An unknown destination (marked or starting with a word) goes whole;
                // a plain group is read like this one.
                if (Ignorable || RtfIsControlWord(Rtf.Pos() + 1, Rtf.End())) {
                    Rtf.SkipGroup();
                } else {
                    ++Rtf.Pos();
                    RtfReadShapeBody(Rtf, true);
                }
                break;
            default: Rtf.Destination(Dest); break;
            }
        },
        [&](const TRtfToken& Token, int32_t Id) {
            if (Id >= 0) RtfShapeWord(Rtf, Id, RtfWordParam(Token));
            else if (RtfTokenIs(Token, "bin")) Rtf.SkipBinary(RtfWordParam(Token));
        });
    if (Push) Rtf.PopGroup();
    --Rtf.Depth;
}

// The natural size of a picture read without goal sizes, in pixels.
TSize RtfPictureNaturalSize(TDocGraphic& Picture) {
    Picture.SetUnloaded(false);
    if (Picture.Unloaded) throw Exception("The picture cannot be decoded.");
    if (Picture.Kind == pkPng && Picture.PngImage) return TSize{Picture.PngImage->Width, Picture.PngImage->Height};
    if (Picture.Kind == pkJpeg && Picture.JpegImage) return TSize{Picture.JpegImage->Width(), Picture.JpegImage->Height()};
    if (Picture.Kind == pkMetafile && Picture.Metafile) return Picture.Metafile->SizeInPixels(96, 96);
    throw Exception("The picture cannot be measured.");
}

// The content of a "pict" group after its head, up to and with its closing brace.
bool RtfReadPictureData(TRtfReader& Rtf, TShape& Shape) {
    uint8_t Kind = rpkNone;
    Rtf.HexData.Clear();
    Rtf.JpegData.Clear();
    TShapeProps& Props = Shape.Props;
    TDocGraphic& Picture = *Shape.Picture;
    while (!Rtf.AtDataEnd()) {
        uint8_t*& P = Rtf.Pos();
        const uint8_t C = *P;
        if (C == '}') {
            ++P;
            break;
        }
        if (C == '\\') {
            if (!RtfIsControlWord(P, Rtf.End())) {
                P += std::min<ptrdiff_t>(2, Rtf.End() - P);
                continue;
            }
            TRtfToken Token;
            RtfScanWord(P + 1, Rtf.End(), Token);
            P = Token.Word + Token.End;
            const int32_t N = RtfWordParam(Token);
            switch (RtfLookupWord(Token)) {
            case rwEmfblip: Kind = rpkEmf; break;
            case rwWmetafile:
                Picture.MappingMode = N;
                Kind = rpkWmf;
                break;
            case rwJpegblip: Kind = rpkJpeg; break;
            case rwPngblip: Kind = rpkPng; break;
            case rwPicw: Picture.SourceWidth = N; break;
            case rwPich: Picture.SourceHeight = N; break;
            case rwPicwgoal: Props.GoalWidth = N; break;
            case rwPichgoal: Props.GoalHeight = N; break;
            case rwPicscalex: Props.ScaleX = std::clamp(N, 1, 1000); break;
            case rwPicscaley: Props.ScaleY = std::clamp(N, 1, 1000); break;
            case rwZoomtofitpage: Props.FitToPage = 1; break;
            default:
                if (RtfTokenIs(Token, "bin")) Rtf.SkipBinary(N);
                break;
            }
            continue;
        }
        if (C == '{') {
            TRtfToken Token;
            bool Ignorable = false;
            const int32_t Dest = Rtf.FindDestination(Token, Ignorable);
            if (Dest == rwJpegdata && Ignorable) {
                Rtf.SkipDestinationHead();
                TMemory Saved;
                Saved.AppendMemory(Rtf.HexData);
                RtfReadHexData(Rtf, Rtf.JpegData);
                Rtf.HexData.Clear();
                Rtf.HexData.AppendMemory(Saved);
                Kind = rpkJpeg;
            } else if (Dest == rwPicprop && Ignorable) {
                Rtf.SkipDestinationHead();
                const uint16_t Saved = Rtf.Flags & rfInPicProp;
                Rtf.Flags |= rfInPicProp;
                RtfReadShapeBody(Rtf, false);
                Rtf.Flags = uint16_t((Rtf.Flags & ~rfInPicProp) | Saved);
            } else {
                Rtf.SkipGroup();
            }
            continue;
        }
        if (RtfIsHexDigit(C)) {
            RtfReadHexData(Rtf, Rtf.HexData);
            break;
        }
        ++P;
    }

    if (Shape.IsHorizontalRule()) {
        SetHorizontalLineProps(Props);
        Shape.MakeFillColorPicture();
        return true;
    }
    if (Kind == rpkNone || (Rtf.HexData.Size == 0 && Rtf.JpegData.Size == 0)) return false;
    try {
        switch (Kind) {
        case rpkEmf:
        case rpkWmf:
            if (Rtf.HexData.Size == 0) return false;
            Picture.StoreData({}, Rtf.HexData.Data, Rtf.HexData.Size);
            Picture.Kind = pkMetafile;
            Picture.FromWindowsMetafile = Kind == rpkWmf;
            break;
        case rpkJpeg:
            if (Rtf.JpegData.Size > 0) {
                Picture.StoreData({}, Rtf.JpegData.Data, Rtf.JpegData.Size);
                Rtf.JpegData.Clear();
            } else {
                Picture.StoreData({}, Rtf.HexData.Data, Rtf.HexData.Size);
            }
            Picture.Kind = pkJpeg;
            break;
        case rpkPng:
            if (Rtf.HexData.Size == 0) return false;
            Picture.StoreData({}, Rtf.HexData.Data, Rtf.HexData.Size);
            Picture.Kind = pkPng;
            break;
        default: return false;
        }
        // The document loads its pictures as they are added: one that cannot be
        // decoded is dropped now rather than kept as an empty frame.
        if (!PictureMemoryExceeded()) {
            Picture.SetUnloaded(false);
            if (Picture.Unloaded) return false;
        }
        if (Props.GoalWidth <= 0 || Props.GoalHeight <= 0) {
            const TSize Natural = RtfPictureNaturalSize(Picture);
            Props.ScaleX = Props.ScaleY = 100;
            Props.GoalWidth = int32_t(std::min<int64_t>(int64_t(Natural.Cx) * 15, INT32_MAX));
            Props.GoalHeight = int32_t(std::min<int64_t>(int64_t(Natural.Cy) * 15, INT32_MAX));
            if (PictureMemoryExceeded()) Picture.SetUnloaded(true);
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Shape properties from their text form, through the reader: a one-pixel picture
// carries them, since a picture group without data makes no shape.
bool RtfLoadShapeProps(const std::string& RtfText, TShapeProps& Props) {
    TPNGImage Png;
    Png.SetSize(1, 1, 24);
    TMemory PngBytes;
    Png.SaveToStream(PngBytes);
    std::string Pixel(size_t(PngBytes.Size) * 2, '0');
    RtfBytesToHex(PngBytes.Data, PngBytes.Size, Pixel.data());
    std::string Text = RtfText;
    const size_t Pict = Text.find("{\\pict");
    if (Pict == std::string::npos) return false;
    const size_t Last = Text.rfind("}}}");
    if (Last == std::string::npos || Last < Pict) return false;
    Text.insert(Last + 1, Pixel);
    Text.insert(Pict + 6, "\\pngblip");
    TDoc Scratch(true);
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    if (!OpenRtfText(Scratch, Text, Flags) || Scratch.Shapes.empty()) return false;
    Props.Assign(Scratch.Shapes.front()->Props);
    return true;
}

const bool RtfShapePropsLoaderInstalled = (ShapePropsRtfLoader = &RtfLoadShapeProps, true);

} // namespace

void TRtfReader::ReadPicture() {
    if (RtfInShapeField(*this) && !(Flags & rfInShape)) {
        SkipGroup();
        return;
    }
    SkipDestinationHead();
    std::unique_ptr<TShape> Made;
    if (!CurShape) {
        Made = std::make_unique<TShape>(&Doc);
        CurShape = Made.get();
    }
    TShape* Shape = CurShape;
    bool Ok = false;
    try {
        Ok = RtfReadPictureData(*this, *Shape);
    } catch (...) {
        if (Made) CurShape = nullptr;
        throw;
    }
    if (!Ok || (Made && Ignore)) {
        if (!Made) Shape->Picture->Kind = pkNone;   // the shape is dropped at its end
        else CurShape = nullptr;
        return;
    }
    if (!Made) return;   // the picture of the shape being read
    CurShape = nullptr;
    TShape* Added = Doc.AddShape(std::move(Made));
    if (Flags & rfListPicture) {
        PictureBullets.push_back(Added);
    } else {
        AppendPositionItem(icShape, Added->Ref());
    }
}

void TRtfReader::ReadShape() {
    if (RtfIgnoreInShapeOrNote(*this)) {
        // Only the picture of its "pib" property is read, as an inline picture.
        SkipDestinationHead();
        RtfReadShapeBody(*this, true);
        return;
    }
    SkipDestinationHead();
    auto Shape = std::make_unique<TShape>(&Doc);
    Shape->Props.DeleteProp(spShapeType);
    TShape* SavedShape = CurShape;
    const uint16_t SavedFlags = Flags & rfInShape;
    CurShape = Shape.get();
    Flags |= rfInShape;
    try {
        RtfReadShapeBody(*this, false);
    } catch (...) {
        CurShape = SavedShape;
        Flags = uint16_t((Flags & ~rfInShape) | SavedFlags);
        throw;
    }
    CurShape = SavedShape;
    Flags = uint16_t((Flags & ~rfInShape) | SavedFlags);
    // Text boxes, lines and drawings are not kept; neither is a frame without a picture.
    if (Shape->Props.GetProp(spShapeType) != PictureFrameShapeType || Shape->Picture->Kind == pkNone) return;
    if (RtfInShapeField(*this)) {
        Shape->Props.WrapKind = 0;
        TShape* Added = Doc.AddShape(std::move(Shape));
        AppendPositionItem(icShape, Added->Ref());
        return;
    }
    if (Shape->Props.WrapKind <= 0) Shape->Props.WrapKind = 2;
    if (Flags & rfInHeaderFooter) Shape->StoryKind = HeaderFooterStoryKind;
    TShape* Added = Doc.AddShape(std::move(Shape));
    TField* Field = Doc.AddField(fkAnchored);
    Field->FieldObject = Added;
    AppendFieldMark(icFieldStart, Field);
    AppendFieldMark(icFieldEnd, Field);
}

// "shppict" holds the picture in the program's own form, "nonshppict" the
// alternative for readers that do not know it: the first is read, the second
// stepped over.
void TRtfReader::ReadShapePicture(bool Alternative) {
    if (Alternative) {
        SkipGroup();
        return;
    }
    SkipDestinationHead();
    ParseGroupBody(true);
}

// An INCLUDEPICTURE field without a result gets a white placeholder picture of an
// inch square, which the linked-picture fix-up replaces after loading.
void TRtfReader::AddPlaceholderPicture() {
    auto Shape = std::make_unique<TShape>(&Doc);
    Shape->MakeFillColorPicture();
    Shape->Props.GoalWidth = Shape->Props.GoalHeight = 1440;
    TShape* Added = Doc.AddShape(std::move(Shape));
    AppendPositionItem(icShape, Added->Ref());
}

} // namespace qv
