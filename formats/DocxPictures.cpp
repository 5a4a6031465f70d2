// DOCX pictures: DrawingML inline and anchored pictures, VML pictures, VML
// horizontal rules and picture bullets, and pictures linked to outside files
// (which become INCLUDEPICTURE fields; nothing outside the package is read).
#include "formats/DocxInternal.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "files/DocOpen.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Utils.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace qv {
namespace docx {

namespace {

// Turns picture markup into shapes and puts them into the current paragraph or returns them to the
// caller. ReadDrawing and ReadVmlPicture each find the image element and pass it to LoadPicture,
// which follows its relationship from the Current part. An internal target becomes a shape through
// PictureFromPackageMember; an external one is written at once as a field, and null is returned.
// ReadDrawing then applies size, wrapping and position and appends the result itself, whereas
// ReadVmlPicture only returns a shape. Sizes arrive in EMU, with 12700 to a point and 635 to a
// twip, while the stored rectangle and rule sizes are in twips.
constexpr uint8_t IncludePictureType = 67;

// Cx * 1440 / (Natural * 9144), rounded, within 1..1000; 0 when there is no
// natural size to divide by.
int32_t DocxScale(int64_t Extent, int32_t Natural) {
    if (Natural <= 0) return 0;
    const int64_t Divisor = int64_t(Natural) * 9144;
    // The result is a percentage, and adding half the divisor rounds it. For a natural width of
    // 1440 twips and an extent of 457200 EMU, 658368000 / 13167360 gives 50. Negative extents end
    // up as 1.
    const int64_t Value = (Extent * 1440 + Divisor / 2) / Divisor;
    return int32_t(std::clamp<int64_t>(Value, 1, 1000));
}

// Each axis is handled alone. A zero extent, or a picture without a natural size on that axis,
// leaves the scale the picture already has.
void ApplyDocxScales(TShape& Shape, int64_t Cx, int64_t Cy) {
    if (Cx != 0)
        if (const int32_t X = DocxScale(Cx, Shape.Props.GoalWidth)) Shape.Props.ScaleX = X;
    if (Cy != 0)
        if (const int32_t Y = DocxScale(Cy, Shape.Props.GoalHeight)) Shape.Props.ScaleY = Y;
}

// The extension of a member name for its temporary copy: letters and digits only.
std::string SafeExtension(const std::string& Name) {
    const size_t Dot = Name.rfind('.');
    const size_t Slash = Name.rfind('/');
    // A dot that comes before the last slash belongs to a folder name, so it does not start an
    // extension.
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
    std::string Ext;
    for (char C : Name.substr(Dot + 1)) {
        // One unsuitable character, or a ninth one, discards the whole extension instead of
        // shortening it. "image1.png" gives ".png", while "image1.p-g" gives an empty string.
        if (!std::isalnum(static_cast<unsigned char>(C)) || Ext.size() >= 8) return {};
        Ext += C;
    }
    return Ext.empty() ? Ext : "." + Ext;
}

bool ParseWrapInt(const TXML* Node, const char* Name, int32_t& Value) { return AttrInt(Node, Name, Value); }

// Callers store the returned position as a property value, so the order of the names in their
// lists carries meaning and must not be rearranged.
int32_t IndexInList(const std::string& Text, std::initializer_list<const char*> Names) {
    int32_t I = 0;
    for (const char* Name : Names) {
        if (Text == Name) return I;
        ++I;
    }
    return -1;
}

// The sixteen colour names of VML; UnsetInt32 for another name.
int32_t VmlColorByName(std::string Name) {
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    // The values have red in the low byte, like the result of ParseDocxColor, so "red" is 0x0000FF
    // and "navy" is 0x800000.
    static const std::pair<const char*, int32_t> Colors[] = {
        {"black", 0x000000}, {"silver", 0xC0C0C0}, {"gray", 0x808080},  {"white", 0xFFFFFF},
        {"maroon", 0x000080}, {"red", 0x0000FF},   {"purple", 0x800080}, {"fuchsia", 0xFF00FF},
        {"green", 0x008000}, {"lime", 0x00FF00},   {"olive", 0x008080},  {"yellow", 0x00FFFF},
        {"navy", 0x800000},  {"blue", 0xFF0000},   {"teal", 0x808000},   {"aqua", 0xFFFF00}};
    for (const auto& [N, C] : Colors)
        if (Name == N) return C;
    return UnsetInt32;
}

// "width" and "height" of a VML style in EMU (the first of each counts).
void ReadVmlStyleSize(const std::string& Style, int64_t& Width, bool& HasWidth, int64_t& Height, bool& HasHeight) {
    size_t Start = 0;
    while (Start <= Style.size()) {
        size_t End = Style.find(';', Start);
        if (End == std::string::npos) End = Style.size();
        const std::string Item = Style.substr(Start, End - Start);
        Start = End + 1;
        const size_t Colon = Item.find(':');
        // Only items with exactly one colon are taken as a name and a value.
        if (Colon == std::string::npos || Item.find(':', Colon + 1) != std::string::npos) continue;
        const std::string Name = Item.substr(0, Colon);
        const std::string Value = Item.substr(Colon + 1);
        // The last two characters are the unit, so a value needs at least one more character to
        // contain a number.
        if (Value.size() <= 2 || (Name != "width" && Name != "height")) continue;
        const std::string Unit = Value.substr(Value.size() - 2);
        const std::string Number = Value.substr(0, Value.size() - 2);
        double Parsed = 0;
        const char* First = Number.data();
        const char* Last = First + Number.size();
        const auto [Ptr, Error] = std::from_chars(First, Last, Parsed);
        if (Error != std::errc() || Ptr != Last || !std::isfinite(Parsed)) continue;
        // A point is 12700 EMU and an inch is 72 points: "1.5in" and "108pt" both give 1371600.
        double Emu = Parsed * 12700.0 * (Unit == "in" ? 72.0 : 1.0);
        // The limit keeps the rounding below within 64 bits and leaves room for the
        // multiplications that callers do with the result.
        Emu = std::clamp(Emu, -2e12, 2e12);
        if (Name == "width" && !HasWidth) {
            Width = std::llround(Emu);
            HasWidth = true;
        } else if (Name == "height" && !HasHeight) {
            Height = std::llround(Emu);
            HasHeight = true;
        }
    }
}

// Extents are read in 64 bits because EMU values can exceed the 32-bit range. The whole text must
// be a number, otherwise the default is returned.
int64_t AttrInt64Or(const TXML* Node, const char* Name, int64_t Default) {
    const std::string Text = AttrAscii(Node, Name);
    int64_t Value = 0;
    const char* First = Text.data();
    const char* Last = First + Text.size();
    const auto [Ptr, Error] = std::from_chars(First, Last, Value);
    return Text.empty() || Error != std::errc() || Ptr != Last ? Default : Value;
}

} // namespace

TShape* TDocxReader::LoadPicture(const TXML* Element) {
    WideString Id;
    if (Element->Name == "a:blip") {
        // An embedded copy is preferred; the link is looked at only when r:embed is absent.
        if (!Element->FindAttr("r:embed", Id)) Element->FindAttr("r:link", Id);
    } else if (Element->Name == "v:imagedata") {
        Element->FindAttr("r:id", Id);
    } else {
        return nullptr;
    }
    // The same id can mean different targets in different parts, so the lookup uses the part being
    // read, not the main one.
    const TXML* Rel = Pkg.FindRelationship(Current, Id);
    WideString Target;
    if (Rel == EmptyXMLNode || !Rel->FindAttr("Target", Target)) return nullptr;
    if (AttrText(Rel, "TargetMode") == u"External") {
        // A linked picture: only its field is kept; nothing is fetched or read now.
        WideString Path = Target;
        // Only the escaped space is decoded, so "my%20photo.png" becomes "my photo.png" and other
        // escapes remain as they are. The search resumes after the inserted space.
        for (size_t At = Path.find(u"%20"); At != WideString::npos; At = Path.find(u"%20", At + 1)) Path.replace(At, 3, u" ");
        TField* Field = Doc.AddField(fkField, IncludePictureType);
        Field->CodeText = u"INCLUDEPICTURE \"" + Path + u"\"";
        AppendFieldStart(Field);
        // A single space stands as the field's result between its start and end. It is added to
        // both Content and Text.
        const uint8_t Space = ' ';
        R.CurPar->Content.Append(&Space, 1);
        R.CurPar->Text.Append(&Space, 1);
        AppendContentItem(R.CurPar->Content, icFieldEnd, Field->Ref());
        // Null here does not mean that nothing was added: the field is already in the paragraph,
        // and the caller must not append a shape for it.
        return nullptr;
    }
    const std::string Member = TDocxPackage::ResolveTarget(Current.Name, WideToUtf8(Target));
    const int Index = Member.empty() ? -1 : Pkg.Zip.IndexOf(Member);
    if (Index < 0) return nullptr;
    return PictureFromPackageMember(Doc, Pkg.Zip, Index, Member);
}

TShape* PictureFromPackageMember(TDoc& Doc, TUnpackedZip& Zip, int Index, const std::string& Member) {
    // A damaged member (a bad checksum, a broken stream) is a missing picture;
    // a zip bomb refuses the whole file.
    std::string Bytes;
    try {
        Bytes = Zip.ReadMember(Index);
    } catch (const EZipMemberTooLarge&) {
        // This handler has to come before the general one, which would turn the refusal into a
        // missing picture.
        throw;
    } catch (const Exception&) {
        return nullptr;
    }
    if (Bytes.empty()) return nullptr;
    const std::string Temp = MakeTempFileName(SafeExtension(Member));
    if (Temp.empty()) return nullptr;
    TShape* Shape = nullptr;
    {
        std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), std::streamsize(Bytes.size()));
        // Closing before the loader opens the file flushes the buffered bytes, and it makes a
        // failed write show in the stream state tested next.
        Out.close();
        if (Out) Shape = Doc.CreatePictureFromFile(Temp, pfkRecognise, pcfNoMessages | pcfNoLockAspect);
    }
    std::remove(Temp.c_str());
    return Shape;
}

void TDocxReader::ReadDrawing(const TXML* Drawing) {
    const TXML* Frame = Drawing->FindChild("wp:inline");
    const bool IsInline = Frame != EmptyXMLNode;
    if (!IsInline) Frame = Drawing->FindChild("wp:anchor");
    if (Frame == EmptyXMLNode) return;
    // Inside a note an anchored picture is placed inline, so its wrapping and position are not
    // read.
    const bool AsInline = IsInline || InNote || R.Flags.InNote;
    const TXML* Extent = Frame->FindChild("wp:extent");
    const int64_t Cx = AttrInt64Or(Extent, "cx", 0);
    const int64_t Cy = AttrInt64Or(Extent, "cy", 0);
    // A missing link in this chain yields an element that LoadPicture rejects by name. Drawings
    // without a picture, such as charts, therefore leave at the next test, as does a linked
    // picture whose field has already been written.
    TShape* Shape = LoadPicture(Frame->FindChild("a:graphic")->FindChild("a:graphicData")->FindChild("pic:pic")->FindChild("pic:blipFill")->FindChild("a:blip"));
    if (!Shape) return;
    TShapeProps& Props = Shape->Props;
    const TXML* Locks = Frame->FindChild("wp:cNvGraphicFramePr")->FindChild("a:graphicFrameLocks");
    // The lock is changed only when the attribute is present, so a picture without it keeps the
    // setting it was created with.
    if (HasAttr(Locks, "noChangeAspect")) {
        bool Lock = false;
        ReadDocxBoolAttr(Locks, "noChangeAspect", Lock);
        Props.SetProp(spLockAspectRatio, Lock ? 1 : 0);
    }
    ApplyDocxScales(*Shape, Cx, Cy);
    if (AsInline) {
        if (Frame->FindChild("qdx:zoomToFitPage") != EmptyXMLNode) Props.FitToPage = 1;
        Append(icShape, Shape->Ref());
        return;
    }
    bool Flag = false;
    ReadDocxBoolAttr(Frame, "behindDoc", Flag);
    if (Flag) Props.SetProp(spBehindDocument, 1);
    if (HasAttr(Frame, "layoutInCell")) {
        Flag = false;
        ReadDocxBoolAttr(Frame, "layoutInCell", Flag);
        Props.SetProp(spLayoutInCell, Flag ? 1 : 0);
    }
    Props.ZOrder = AttrIntOr(Frame, "relativeHeight", 0);
    // Square wrapping applies when the frame has no wrap element, the same code as for
    // wp:wrapSquare in the table below.
    Props.WrapKind = 2;
    static const std::pair<const char*, int32_t> Wraps[] = {
        {"wp:wrapThrough", 5}, {"wp:wrapTight", 4}, {"wp:wrapNone", 3}, {"wp:wrapSquare", 2}, {"wp:wrapTopAndBottom", 1}};
    for (const auto& [Name, Kind] : Wraps) {
        const TXML* Wrap = Frame->FindChild(Name);
        if (Wrap == EmptyXMLNode) continue;
        Props.WrapKind = Kind;
        const std::string Side = AttrAscii(Wrap, "wrapText");
        // Other values, including a missing attribute, leave WrapSide as it was.
        if (Side == "left") Props.WrapSide = 1;
        else if (Side == "right") Props.WrapSide = 2;
        else if (Side == "largest") Props.WrapSide = 3;
        for (const TXML* Point : Wrap->FindChild("wp:wrapPolygon")->Items) {
            int32_t X = 0, Y = 0;
            if (Point->Name == "wp:lineTo" && ParseWrapInt(Point, "x", X) && ParseWrapInt(Point, "y", Y)) Props.AddWrapPoint(X, Y);
        }
        break;
    }
    // All edges start as unset so that the code after the two Position calls can tell whether an
    // edge was given.
    Props.StoredRect = TRect{ShapePropUnset, ShapePropUnset, ShapePropUnset, ShapePropUnset};
    auto Position = [&](const char* Name, std::initializer_list<const char*> Aligns, int32_t PosId, int32_t RelId,
                        std::initializer_list<const char*> Relatives, int32_t& Edge) {
        const TXML* Pos = Frame->FindChild(Name);
        if (Pos == EmptyXMLNode) return;
        const TXML* Align = Pos->FindChild("wp:align");
        if (Align != EmptyXMLNode) {
            const int32_t Index = IndexInList(WideToUtf8(Align->Text), Aligns);
            if (Index >= 0) {
                // Alignments are stored counting from 1, so "left" is 1 and "center" is 2. The
                // edge becomes 0, which still counts as given when the opposite edge is worked
                // out.
                Props.SetProp(PosId, Index + 1);
                Edge = 0;
            }
        } else {
            const TXML* Offset = Pos->FindChild("wp:posOffset");
            int32_t Value = 0;
            // EMU to twips: an offset of 914400 gives 1440, one inch. Text that is not a number
            // leaves the edge unset.
            if (ParseDocxInt(Offset->Text, Value)) Edge = Value / 635;
        }
        // Unlike alignments, these are stored counting from 0, so "margin" is 0 and "page" is 1.
        // An unknown name sets nothing.
        const int32_t Relative = IndexInList(AttrAscii(Pos, "relativeFrom"), Relatives);
        if (Relative >= 0) Props.SetProp(RelId, Relative);
    };
    Position("wp:positionH", {"left", "center", "right", "inside", "outside"}, spPosH, spPosRelH,
             {"margin", "page", "column", "character", "leftMargin", "rightMargin", "insideMargin", "outsideMargin"},
             Props.StoredRect.Left);
    Position("wp:positionV", {"top", "center", "bottom", "inside", "outside"}, spPosV, spPosRelV,
             {"margin", "page", "paragraph", "line", "topMargin", "bottomMargin", "insideMargin", "outsideMargin"},
             Props.StoredRect.Top);
    // Must follow the Position calls, which supply the left and top edges. With Left at 1440 and a
    // width of 1828800 EMU, Right is 1440 + 2880 = 4320.
    if (Props.StoredRect.Left != ShapePropUnset && HasAttr(Extent, "cx"))
        Props.StoredRect.Right = int32_t(std::clamp<int64_t>(Props.StoredRect.Left + Cx / 635, -31680 * 4, 31680 * 4));
    if (Props.StoredRect.Top != ShapePropUnset && HasAttr(Extent, "cy"))
        Props.StoredRect.Bottom = int32_t(std::clamp<int64_t>(Props.StoredRect.Top + Cy / 635, -31680 * 4, 31680 * 4));
    static const std::pair<const char*, int32_t> Distances[] = {
        {"distL", spDxWrapDistLeft}, {"distT", spDyWrapDistTop}, {"distR", spDxWrapDistRight}, {"distB", spDyWrapDistBottom}};
    // The distances are stored as read, without the division by 635 used for the rectangle. Those
    // not present in the frame are left unset.
    for (const auto& [Name, Id] : Distances)
        if (HasAttr(Frame, Name)) Props.SetProp(Id, AttrIntOr(Frame, Name, 0));
    // The shape and its field refer to each other, and both links have to be set. The field's
    // start and end go into the paragraph with nothing between them, marking the place of the
    // anchor.
    TField* Field = Doc.AddField(fkAnchored);
    Field->FieldObject = Shape;
    Shape->AnchorField = Field;
    AppendFieldStart(Field);
    AppendContentItem(R.CurPar->Content, icFieldEnd, Field->Ref());
}

TShape* TDocxReader::ReadVmlPicture(const TXML* Element) {
    const TXML* Shape = Element->FindChild("v:shape");
    if (Shape == EmptyXMLNode) Shape = Element->FindChild("v:rect");
    if (Shape == EmptyXMLNode) return nullptr;
    int64_t Width = 0, Height = 0;
    bool HasWidth = false, HasHeight = false;
    ReadVmlStyleSize(AttrAscii(Shape, "style"), Width, HasWidth, Height, HasHeight);
    if (TShape* Picture = LoadPicture(Shape->FindChild("v:imagedata"))) {
        // A size missing from the style is passed as 0, which keeps the picture's own scale on
        // that axis.
        ApplyDocxScales(*Picture, HasWidth ? Width : 0, HasHeight ? Height : 0);
        if (AttrAscii(Shape->FindChild("o:lock"), "aspectratio") == "t") Picture->Props.SetProp(spLockAspectRatio, 1);
        return Picture;
    }
    // Reached when no picture was loaded: the shape is then of use only if it is marked as a
    // horizontal rule.
    if (AttrAscii(Shape, "o:hr") != "t") return nullptr;
    TShape* Rule = Doc.AddShape();
    TShapeProps& Props = Rule->Props;
    // EMU to twips: 468 points are 5943600 EMU and give 9360. The range is limited before the
    // value is narrowed to 32 bits.
    if (HasWidth) Props.SetProp(spDxWidthHR, int32_t(std::clamp<int64_t>(Width * 20 / 12700, 0, 31680)));
    if (HasHeight) Props.SetProp(spDxHeightHR, int32_t(std::clamp<int64_t>(Height * 20 / 12700, 0, 31680)));
    // A missing or unreadable percentage gives 1000, and one outside 0 to 1000 is brought to the
    // nearer end.
    Props.SetProp(spPctHR, HasAttr(Shape, "o:hrpct") ? std::clamp(AttrIntOr(Shape, "o:hrpct", 1000), 0, 1000) : 1000);
    if (HasAttr(Shape, "o:hralign")) {
        const std::string Align = AttrAscii(Shape, "o:hralign");
        Props.SetProp(spAlignHR, Align == "center" ? 1 : Align == "right" ? 2 : 0);
    }
    const std::string Fill = AttrAscii(Shape, "fillcolor");
    if (!Fill.empty()) {
        int32_t Color = UnsetInt32;
        if (Fill[0] == '#') {
            // "#rrggbb"; the short form "#rgb" and text that is not hexadecimal give no colour.
            if (Fill.size() > 6) Color = ParseDocxColor(Fill.substr(1, 6));
            // ParseDocxColor reports bad digits as the automatic colour. It is turned back into
            // unset here so that no fill colour is stored for it.
            if (Color == ColorAutomatic) Color = UnsetInt32;
        } else {
            Color = VmlColorByName(Fill);
        }
        if (Color != UnsetInt32) Props.SetProp(spFillColor, Color);
    }
    // Both calls come after the size, alignment and colour have been stored in Props, so they work
    // on the finished settings.
    SetHorizontalLineProps(Props);
    Rule->MakeFillColorPicture();
    return Rule;
}

} // namespace docx
} // namespace qv
