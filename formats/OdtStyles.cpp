// The OpenDocument package as a whole: its members and the order in which they are
// read, lengths, colours and number formats, formatting properties, styles with
// their inheritance, list levels and outline numbering, the notes configuration,
// master pages and page layouts turned into sections with headers and footers,
// view settings and document metadata.
#include "formats/OdtInternal.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/ViewState.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"
#include "formats/DocxInternal.h"
#include "foundation/DateFormats.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace qv {
namespace odt {

static_assert([] {
    for (size_t I = 2; I < OdtNames.size(); ++I)
        if (!(OdtNames[I - 1] < OdtNames[I])) return false;
    return true;
}(), "the name table is sorted for the binary search");
static_assert(Nm("zxx") == 189 && Nm("always") == 1 && Nm("no such name") == 0, "the name table has 190 entries");

// ---------------------------------------------------------------------------
// Values

int32_t OdtNameId(const std::string& Name) { return Nm(Name); }

WideString OdtAttr(const TXML* Node, const char* Name) {
    WideString Value;
    Node->FindAttr(Name, Value);
    return Value;
}

bool OdtHasAttr(const TXML* Node, const char* Name) {
    WideString Value;
    return Node->FindAttr(Name, Value);
}

int32_t OdtAttrId(const TXML* Node, const char* Name) { return Nm(OdtId(OdtAttr(Node, Name))); }

int32_t OdtIntOr(const WideString& Text, int32_t Default) {
    int32_t Value = Default;
    return docx::ParseDocxInt(Text, Value) ? Value : Default;
}

AnsiString OdtNarrow(const WideString& Text) { return WideToCodePage(Text, DefaultCodePage); }

std::string OdtId(const WideString& Text) { return WideToUtf8(Text); }

int32_t OdtRound(double Value) {
    if (!(Value == Value)) return 0;
    const double Rounded = std::nearbyint(std::clamp(Value, double(INT32_MIN + 1), double(INT32_MAX)));
    return int32_t(Rounded);
}

TOdtLength ParseOdtLength(const WideString& Text) {
    TOdtLength Result;
    size_t End = 0;
    while (End < Text.size() && (Text[End] == u'-' || Text[End] == u'.' || (Text[End] >= u'0' && Text[End] <= u'9'))) ++End;
    const WideString Unit = Text.substr(End);
    if (Unit == u"pt") Result.Unit = ouPoint;
    else if (Unit == u"in") Result.Unit = ouInch;
    else if (Unit == u"cm") Result.Unit = ouCentimetre;
    else if (Unit == u"%") Result.Unit = ouPercent;
    else if (Unit == u"mm") Result.Unit = ouMillimetre;
    else if (Unit == u"pc") Result.Unit = ouPica;
    // The number: an optional minus, digits, at most one point; anything else is 0.
    size_t I = 0;
    bool Negative = false;
    if (I < End && Text[I] == u'-') {
        Negative = true;
        ++I;
    }
    double Value = 0, Scale = 1;
    bool Digits = false, Point = false;
    for (; I < End; ++I) {
        const char16_t C = Text[I];
        if (C == u'.') {
            if (Point) return {0, Result.Unit};
            Point = true;
        } else if (C == u'-') {
            return {0, Result.Unit};
        } else {
            Digits = true;
            if (Point) {
                Scale /= 10;
                Value += (C - u'0') * Scale;
            } else if (Value < 1e15) {
                Value = Value * 10 + (C - u'0');
            }
        }
    }
    Result.Value = Digits ? (Negative ? -Value : Value) : 0;
    return Result;
}

int32_t OdtLengthToTwips(const WideString& Text) {
    const TOdtLength L = ParseOdtLength(Text);
    const int32_t Hundredths = OdtRound(L.Value * 100);
    auto Scaled = [&](int32_t Factor, int32_t Divisor) {
        const int64_t Product = int64_t(Hundredths) * Factor;
        const int64_t Value = Product >= 0 ? (Product + Divisor / 2) / Divisor : (Product - Divisor / 2) / Divisor;
        return int32_t(std::clamp<int64_t>(Value, INT32_MIN + 1, INT32_MAX));
    };
    switch (L.Unit) {
    case ouPoint: return Scaled(20, 100);
    case ouInch: return Scaled(1440, 100);
    case ouCentimetre: return Scaled(1440, 254);
    case ouMillimetre: return Scaled(1440, 2540);
    case ouPica: return Scaled(240, 100);
    default: return OdtRound(L.Value);
    }
}

int32_t ParseOdtColor(const WideString& Text) {
    if (Text.empty() || Text.size() > 8) return ColorAutomatic;
    uint32_t Rgb = 0;
    for (char16_t C : Text) {
        uint32_t Digit;
        if (C >= u'0' && C <= u'9') Digit = uint32_t(C - u'0');
        else if (C >= u'a' && C <= u'f') Digit = uint32_t(C - u'a' + 10);
        else if (C >= u'A' && C <= u'F') Digit = uint32_t(C - u'A' + 10);
        else return ColorAutomatic;
        Rgb = Rgb * 16 + Digit;
    }
    if (Rgb > 0xFFFFFF) return ColorAutomatic;
    return int32_t(((Rgb >> 16) & 0xFF) | (Rgb & 0xFF00) | ((Rgb & 0xFF) << 16));
}

int32_t OdtColorValue(const WideString& Value) { return ParseOdtColor(Value.empty() ? Value : Value.substr(1)); }

int32_t OdtNumFormatCode(const WideString& Text) {
    if (Text.empty()) return 0;
    switch (Text[0]) {
    case u'a': return 1;
    case u'A': return 2;
    case u'i': return 3;
    case u'I': return 4;
    default: return 0;
    }
}

namespace {

// A paragraph attribute within what its width holds.
void SetOdtParField(TParFormat& Format, int Attr, int32_t Value) {
    if (Value != UnsetInt32) {
        const int Width = ParAttrTable[size_t(Attr)].Width;
        if (Width == 1) Value = std::clamp(Value, -127, 127);
        else if (Width == 2) Value = std::clamp(Value, -32767, 32767);
    }
    SetParFormatField(Format, Attr, Value);
}

int32_t OdtUnderlineCode(const TXML* Props, int32_t Style, int32_t Current) {
    const bool Bold = OdtAttr(Props, "style:text-underline-width") == u"bold";
    const bool Double = OdtAttr(Props, "style:text-underline-type") == u"double";
    const bool Words = OdtAttr(Props, "style:text-underline-mode") == u"skip-white-space";
    switch (Style) {
    case Nm("solid"): return Words ? ulWords : Bold ? ulThick : Double ? ulDouble : ulSingle;
    case Nm("dotted"): return Bold ? ulThickDotted : ulDotted;
    case Nm("dash"): return Bold ? ulThickDash : ulDash;
    case Nm("long-dash"): return Bold ? 55 : ulLongDash;
    case Nm("dot-dash"): return Bold ? ulThickDotDash : ulDotDash;
    case Nm("dot-dot-dash"): return Bold ? ulThickDotDotDash : ulDotDotDash;
    case Nm("wave"): return Double ? ulDoubleWave : Bold ? ulHeavyWave : ulWave;
    case Nm("none"): return ulNone;
    default: return Current;
    }
}

// The XML switches of one read, restored however it ends.
struct TOdtXmlSwitches {
    bool Trim = XMLTrimText, OpenDocument = XMLOpenDocumentMode, ContentNodes = XMLContentNodes;
    bool Neutral = NeutralSpecialChars;
    TOdtXmlSwitches() {
        XMLTrimText = true;
        XMLOpenDocumentMode = true;
        XMLContentNodes = false;
        NeutralSpecialChars = true;
        ClearXMLAttributes();
    }
    ~TOdtXmlSwitches() {
        XMLTrimText = Trim;
        XMLOpenDocumentMode = OpenDocument;
        XMLContentNodes = ContentNodes;
        NeutralSpecialChars = Neutral;
        ClearXMLAttributes();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The package

TOdtReader::TOdtReader(TDocReader& Reader, TUnpackedZip& Z) : R(Reader), Doc(Reader.Doc), Zip(Z) {
    Content = Styles = EmptyXMLNode;
    AutoPar = std::make_unique<TStyleList>(&Doc);
    AutoText = std::make_unique<TStyleList>(&Doc);
    ParList = &Doc.Pars;
    ForInsertion = R.Flags.NotMainStory || R.Flags.InNote || R.Flags.InTable;
}

TOdtReader::~TOdtReader() {
    for (TXML* Tree : Trees) ReleaseXMLTree(Tree);
}

TXML* TOdtReader::ParseMember(const std::string& Name) {
    const int Index = Zip.IndexOf(Name);
    if (Index < 0) return EmptyXMLNode;
    const std::string Bytes = Zip.ReadMember(Index);
    TXML* Root = ParseXML(Bytes.data(), Bytes.size());
    if (Root == EmptyXMLNode) return Root;
    Root->Path = Name;
    Trees.push_back(Root);
    return Root;
}

bool TOdtReader::ContentIsEncrypted() {
    const bool ContentNodes = XMLContentNodes;
    XMLContentNodes = false;
    const TXML* Manifest = ParseMember("META-INF/manifest.xml");
    XMLContentNodes = ContentNodes;
    for (const TXML* Entry : Manifest->Items)
        if (Entry->Name == "manifest:file-entry" && OdtAttr(Entry, "manifest:full-path") == u"content.xml")
            return Entry->FindChild("manifest:encryption-data") != EmptyXMLNode;
    return false;
}

void TOdtReader::ReadViewSettings(const TXML* Settings) {
    const TXML* Root = Settings->Name == "office:document-settings" ? Settings->FindChild("office:settings") : Settings;
    const TXML* View = Root->FindChildByAttr("config:config-item-set", "config:name", u"ooo:view-settings")
                           ->FindChildByAttr("config:config-item-map-indexed", "config:name", u"Views")
                           ->FindChild("config:config-item-map-entry");
    const int32_t ZoomType = OdtIntOr(View->FindChildByAttr("config:config-item", "config:name", u"ZoomType")->Text, 0);
    Doc.FitMode = uint8_t(ZoomType == 1 ? fmTextWidth : ZoomType == 2 ? fmWholePage : ZoomType == 3 ? fmPageWidth : fmNone);
    const int32_t Factor = OdtIntOr(View->FindChildByAttr("config:config-item", "config:name", u"ZoomFactor")->Text, 100);
    Doc.Zoom = std::clamp(Factor, MinZoomPercent, MaxZoomPercent);
    const TXML* Relative = Root->FindChildByAttr("config:config-item-set", "config:name", u"ooo:configuration-settings")
                               ->FindChildByAttr("config:config-item", "config:name", u"TabsRelativeToIndent");
    TabsRelativeToIndent = Relative->Text != u"false";
}

void TOdtReader::ReadMetaElement(const TXML* Element) {
    TDocProps& P = Doc.DocProps;
    const WideString& Text = Element->Text;
    auto Date = [&](TDateTime& Target) {
        TDateTime Value = 0;
        if (ParseIso8601(WideToUtf8(Element->Text), Value)) Target = Value;
    };
    switch (Nm(Element->Name)) {
    case Nm("dc:title"): P.Title = Text; break;
    case Nm("dc:subject"): P.Subject = Text; break;
    case Nm("meta:initial-creator"): P.Author = Text; break;
    case Nm("meta:keyword"): P.Keywords = P.Keywords.empty() ? Text : P.Keywords + u", " + Text; break;
    case Nm("dc:description"): P.Comments = Text; break;
    case Nm("dc:creator"): P.LastAuthor = Text; break;
    case Nm("meta:creation-date"):
        Date(P.CreationTime);
        if (P.CreationTime != 0) {
            Doc.CreationTime = P.CreationTime;
            R.CreationTimeSet = true;
        }
        break;
    case Nm("dc:date"): Date(P.RevisionTime); break;
    case Nm("meta:print-date"): Date(P.PrintTime); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Formatting properties

int32_t TOdtReader::FontOfName(const WideString& Name) {
    WideString Family = Name;
    int32_t Charset = DefaultCharset;
    for (const TXML* Root : {Content, Styles}) {
        const TXML* Face = Root->FindChild("office:font-face-decls")->FindChildByAttr("style:font-face", "style:name", Name);
        if (Face == EmptyXMLNode) continue;
        // A face in the symbol set (Symbol, Wingdings) holds its signs at the
        // private characters U+F020-U+F0FF; read as a text face they show nothing.
        if (OdtAttr(Face, "style:font-charset") == u"x-symbol") Charset = SymbolCharset;
        WideString Value;
        if (Face->FindAttr("svg:font-family", Value)) {
            Value.erase(std::remove(Value.begin(), Value.end(), u'\''), Value.end());
            const size_t Comma = Value.find(u',');
            if (Comma != WideString::npos) Value.resize(Comma);
            const size_t First = Value.find_first_not_of(u' ');
            Value = First == WideString::npos ? WideString() : Value.substr(First, Value.find_last_not_of(u' ') - First + 1);
            if (!Value.empty()) Family = Value;
        }
        break;
    }
    if (!FontManagerExists() || Family.empty()) return UnsetInt32;
    return FontManager().FindOrAddFont(OdtNarrow(Family), Charset, false);
}

void TOdtReader::ReadOdtProperties(const TXML* Props, TParFormat& Par, TCharFormat& Chars) {
    if (Props == EmptyXMLNode || Props->FirstAttr < 0) {
        // Tab stops may stand without attributes.
    } else {
        for (int32_t A = Props->FirstAttr; A <= Props->LastAttr && A < int32_t(XMLAttrNames.size()); ++A) {
            const WideString& V = XMLAttrValues[size_t(A)];
            const int32_t Value = Nm(OdtId(V));
            switch (Nm(XMLAttrNames[size_t(A)])) {
            case Nm("fo:background-color"): Chars[csHighlight] = OdtColorValue(V); break;
            case Nm("fo:break-before"): SetOdtParField(Par, paPageBreakBefore, Value == Nm("page") ? 1 : 0); break;
            case Nm("fo:color"): Chars[csTextColor] = OdtColorValue(V); break;
            case Nm("fo:font-size"): {
                const TOdtLength L = ParseOdtLength(V);
                if (L.Unit == ouPoint) Chars[csSize] = std::clamp(OdtRound(L.Value * 2), 2, 3276);
                else if (L.Unit == ouPercent && L.Value >= 1) Chars[csSize] = -int32_t(std::min(L.Value, 10000.0));
                break;
            }
            case Nm("fo:font-style"): Chars[csItalic] = Value != Nm("normal") ? 1 : 0; break;
            case Nm("fo:font-variant"):
                Chars[csSmallCaps] = Value == Nm("small-caps") ? 1 : 0;
                if (Chars[csSmallCaps]) Chars[csAllCaps] = 0;
                break;
            case Nm("fo:font-weight"): {
                // A numeric weight is bold from 600 on; the lighter ones (100-500)
                // are regular text, not bold.
                const int32_t Weight = OdtIntOr(V, 0);
                Chars[csBold] = Value == Nm("normal") || (Weight > 0 && Weight < 600) ? 0 : 1;
                break;
            }
            case Nm("fo:hyphenate"): SetOdtParField(Par, paNoHyphenation, Value != Nm("true") ? 1 : 0); break;
            case Nm("fo:keep-together"): SetOdtParField(Par, paKeepTogether, Value == Nm("always") ? 1 : 0); break;
            case Nm("fo:keep-with-next"): SetOdtParField(Par, paKeepWithNext, Value == Nm("always") ? 1 : 0); break;
            case Nm("fo:language"):
                if (Value == Nm("zxx")) {
                    Chars[csLanguage] = 1024;
                } else if (OdtHasAttr(Props, "fo:country")) {
                    const WideString Tag = V.substr(0, 255) + u"-" + OdtAttr(Props, "fo:country").substr(0, 255);
                    const int32_t Id = LanguageIdFromText(OdtNarrow(Tag));
                    if (Id > 0) Chars[csLanguage] = Id;
                }
                break;
            case Nm("fo:letter-spacing"):
                Chars[csSpacing] = Value == Nm("normal") ? 0 : std::clamp(OdtLengthToTwips(V), -31680, 31680);
                break;
            case Nm("fo:line-height"): {
                const TOdtLength L = ParseOdtLength(V);
                if (L.Unit == ouPercent) {
                    SetOdtParField(Par, paLineSpacing, MulDiv(240, std::clamp(OdtRound(L.Value), 0, 10000), 100));
                    SetOdtParField(Par, paLineRule, 1);
                } else {
                    SetOdtParField(Par, paLineSpacing, -OdtLengthToTwips(V));
                    SetOdtParField(Par, paLineRule, 0);
                }
                break;
            }
            case Nm("fo:margin-bottom"): SetOdtParField(Par, paSpaceAfter, OdtLengthToTwips(V)); break;
            case Nm("fo:margin-left"): SetOdtParField(Par, paLeftIndent, OdtLengthToTwips(V)); break;
            case Nm("fo:margin-right"): SetOdtParField(Par, paRightIndent, OdtLengthToTwips(V)); break;
            case Nm("fo:margin-top"): SetOdtParField(Par, paSpaceBefore, OdtLengthToTwips(V)); break;
            case Nm("fo:orphans"):
            case Nm("fo:widows"): SetOdtParField(Par, paWidowControl, OdtIntOr(V, 0) != 0 ? 1 : 0); break;
            case Nm("fo:text-align"):
                SetOdtParField(Par, paAlignment,
                               Value == Nm("center") ? 1 : Value == Nm("end") || Value == Nm("right") ? 2 : Value == Nm("justify") ? 3 : 0);
                break;
            case Nm("fo:text-indent"): SetOdtParField(Par, paFirstIndent, OdtLengthToTwips(V)); break;
            case Nm("fo:text-shadow"):
                Chars[csShadow] = Value != Nm("none") ? 1 : 0;
                if (Chars[csShadow]) Chars[csOutline] = 0;
                break;
            case Nm("fo:text-transform"):
                Chars[csAllCaps] = Value == Nm("uppercase") ? 1 : 0;
                if (Chars[csAllCaps]) Chars[csSmallCaps] = 0;
                break;
            case Nm("style:font-name"): {
                const int32_t Font = FontOfName(V);
                if (Font != UnsetInt32 && Font >= 0) Chars[csFont] = Font;
                break;
            }
            case Nm("style:font-relief"):
                Chars[csEmboss] = Value == Nm("embossed") ? 1 : 0;
                Chars[csEngrave] = Value == Nm("engraved") ? 1 : 0;
                break;
            case Nm("style:letter-kerning"): Chars[csKerning] = Value == Nm("true") ? 20 : 0; break;
            case Nm("style:line-height-at-least"):
                SetOdtParField(Par, paLineSpacing, OdtLengthToTwips(V));
                SetOdtParField(Par, paLineRule, 0);
                break;
            case Nm("style:line-spacing"):
                SetOdtParField(Par, paLineSpacing, int32_t(std::clamp<int64_t>(int64_t(OdtLengthToTwips(V)) + 240, -32767, 32767)));
                SetOdtParField(Par, paLineRule, 0);
                break;
            case Nm("style:tab-stop-distance"): {
                const int32_t Distance = OdtLengthToTwips(V);
                if (Distance >= MinTabPosition && Distance <= 31680) Doc.DefaultTab = Distance;
                break;
            }
            case Nm("style:text-line-through-style"):
                if (Value == Nm("none")) Chars[csStrike] = Chars[csDoubleStrike] = 0;
                else Chars[csStrike] = 1;
                break;
            case Nm("style:text-line-through-type"):
                Chars[csStrike] = Value == Nm("double") || Value == Nm("none") ? 0 : 1;
                Chars[csDoubleStrike] = Value == Nm("double") ? 1 : 0;
                break;
            case Nm("style:text-outline"):
                Chars[csOutline] = Value == Nm("true") ? 1 : 0;
                if (Chars[csOutline]) Chars[csShadow] = 0;
                break;
            case Nm("style:text-position"):
                Chars[csScript] = V.compare(0, 5, u"super") == 0 ? 1 : V.compare(0, 3, u"sub") == 0 ? 2 : 0;
                break;
            case Nm("style:text-scale"): {
                const int32_t Scale = OdtRound(ParseOdtLength(V).Value);
                if (Scale >= 1 && Scale <= 600) Chars[csScale] = Scale;
                break;
            }
            case Nm("style:text-underline-color"):
                Chars[csUnderlineColor] = V == u"font-color" ? ColorAutomatic : OdtColorValue(V);
                break;
            case Nm("style:text-underline-style"): Chars[csUnderline] = OdtUnderlineCode(Props, Value, Chars[csUnderline]); break;
            case Nm("style:use-window-font-color"):
                if (Value == Nm("true")) Chars[csTextColor] = ColorAutomatic;
                break;
            default: break;
            }
        }
    }
    for (const TXML* Stops : Props->Items) {
        if (Stops->Name != "style:tab-stops") continue;
        TTabTable Table;
        for (const TXML* Stop : Stops->Items) {
            if (Stop->Name != "style:tab-stop" || !OdtHasAttr(Stop, "style:position")) continue;
            const int32_t Position = OdtLengthToTwips(OdtAttr(Stop, "style:position"));
            if (Position <= 0 || Position > 31680) continue;
            const int32_t Type = OdtAttrId(Stop, "style:type");
            const uint8_t Kind = Type == Nm("center") ? 1 : Type == Nm("right") ? 2 : Type == Nm("char") ? 3 : 0;
            const WideString Leader = OdtAttr(Stop, "style:leader-text");
            const uint8_t Fill = Leader.empty() ? 0 : Leader[0] == u'.' ? 1 : Leader[0] == u'-' ? 2 : Leader[0] == u'_' ? 3 : 0;
            TabListAddStop(Table, PackTabStop(Position, Kind, Fill));
        }
        TabListSort(Table);
        SetParFormatField(Par, paTabs, TabManager().InternTabList(Table));
    }
}

void TOdtReader::ApplyTabsRelativeToIndent(TParFormat& Format) const {
    if (!TabsRelativeToIndent) return;
    const int32_t Index = GetParFormatField(Format, paTabs);
    const int32_t Left = GetParFormatField(Format, paLeftIndent);
    if (Index == UnsetInt32 || Index < 1 || Left == UnsetInt32 || Left == 0) return;
    const TTabTable* Old = TabManager().TabList(Index);
    if (!Old) return;
    TTabTable Moved;
    for (uint32_t Stop : Old->Stops) {
        const int32_t Position = std::clamp(TabStopPosition(Stop) + Left, int32_t(MinTabPosition), int32_t(31680));
        TabListAddStop(Moved, PackTabStop(Position, TabStopKind(Stop), UnpackTabStop(Stop).Leader));
    }
    TabListSort(Moved);
    SetParFormatField(Format, paTabs, TabManager().InternTabList(Moved));
}

// ---------------------------------------------------------------------------
// Styles

void TOdtReader::ReadOdtStyle(const TXML* Element, bool Automatic, bool Prefixed) {
    const WideString Name = OdtAttr(Element, "style:name");
    const WideString Family = OdtAttr(Element, "style:family");
    if (Name.empty() || (Family != u"paragraph" && Family != u"text")) return;
    const bool Paragraph = Family == u"paragraph";
    TStyleList* Target = Automatic ? (Paragraph ? AutoPar.get() : AutoText.get()) : Paragraph ? Doc.Styles.get() : R.ReaderStyles.get();
    auto Style = std::make_unique<TStyle>(Target);
    CharFormatClear(Style->CharFormat);
    Style->ParFormat = ClearParFormat;
    Style->DocxStyleId = (Prefixed ? "_qdx_" : "") + OdtId(Name);
    const WideString Display = OdtAttr(Element, "style:display-name");
    Style->Name = Style->DisplayName = OdtNarrow(Display.empty() ? Name : Display);
    Style->DocxBasedOnId = OdtId(OdtAttr(Element, "style:parent-style-name"));
    Style->DocxNextId = OdtId(OdtAttr(Element, "style:next-style-name"));
    ReadOdtProperties(Element->FindChild("style:paragraph-properties"), Style->ParFormat, Style->CharFormat);
    ReadOdtProperties(Element->FindChild("style:text-properties"), Style->ParFormat, Style->CharFormat);
    if (OdtHasAttr(Element, "style:default-outline-level")) {
        const int32_t Level = OdtIntOr(OdtAttr(Element, "style:default-outline-level"), 10);
        SetParFormatField(Style->ParFormat, paOutlineLevel, std::min(9, std::max(0, Level - 1)));
    }
    const WideString Master = OdtAttr(Element, "style:master-page-name");
    Style->SourceNumber = Target->Count();
    TStyle* Added = Target->AddStyle(std::move(Style));
    if (Automatic) UnsetParFormatField(Added->ParFormat, paStyle);
    if (!Master.empty()) MasterPageOfStyle[Added] = Master;
}

int32_t TOdtReader::FindOdtStyle(const TStyleList& List, bool Prefixable, const WideString& Id) const {
    if (Id.empty()) return -1;
    const std::string Wanted = (Prefixable && Mode == omHeaderFooter ? "_qdx_" : "") + OdtId(Id);
    for (int32_t I = List.Count() - 1; I >= 0; --I)
        if (List.Items[size_t(I)]->DocxStyleId == Wanted) return I;
    return -1;
}

bool TOdtReader::FindParStyle(const WideString& Id, int32_t& Index, bool& Automatic) const {
    Index = FindOdtStyle(*Doc.Styles, false, Id);
    Automatic = false;
    if (Index >= 0) return true;
    Index = FindOdtStyle(*AutoPar, true, Id);
    Automatic = Index >= 0;
    return Automatic;
}

const TStyle* TOdtReader::FindTextStyle(const WideString& Id) const {
    int32_t Index = FindOdtStyle(*AutoText, true, Id);
    if (Index >= 0) return AutoText->Items[size_t(Index)].get();
    Index = FindOdtStyle(*R.ReaderStyles, false, Id);
    return Index >= 0 ? R.ReaderStyles->Items[size_t(Index)].get() : nullptr;
}

const TXML* TOdtReader::FindAutomaticStyle(const TXML* Root, const WideString& Name) const {
    auto [Entry, Made] = AutomaticStylesByName.try_emplace(Root);
    std::unordered_map<WideString, const TXML*>& ByName = Entry->second;
    if (Made)
        for (const TXML* Child : Root->FindChild("office:automatic-styles")->Items) {
            WideString Found;
            if (Child->Name == "style:style" && Child->FindAttr("style:name", Found)) ByName.try_emplace(Found, Child);
        }
    const auto Style = ByName.find(Name);
    return Style != ByName.end() ? Style->second : EmptyXMLNode;
}

void TOdtReader::ReadOdtStyles() {
    TSection& First = *Doc.Sections.front();
    const TXML* Common = Styles->FindChild("office:styles");

    // 1. Notes.
    for (int Class = 0; Class < 2; ++Class) {
        const TXML* Config = Common->FindChildByAttr("text:notes-configuration", "text:note-class", Class == 0 ? u"footnote" : u"endnote");
        if (Config == EmptyXMLNode) continue;
        TNoteSettings& Settings = Class == 0 ? First.FootnoteSettings : First.EndnoteSettings;
        for (int32_t A = Config->FirstAttr; A >= 0 && A <= Config->LastAttr; ++A) {
            const std::string& Name = XMLAttrNames[size_t(A)];
            const WideString& V = XMLAttrValues[size_t(A)];
            const int32_t Value = Nm(OdtId(V));
            if (Name == "style:num-format" && !V.empty()) {
                const char16_t C = V[0];
                if (C == u'1') Settings.NumberStyle = 0;
                else if (C == u'I') Settings.NumberStyle = 1;
                else if (C == u'i') Settings.NumberStyle = 2;
                else if (C == u'A') Settings.NumberStyle = 3;
                else if (C == u'a') Settings.NumberStyle = 4;
            } else if (Name == "text:footnotes-position") {
                if (Value == Nm("section")) Settings.Placement = 0;
                else if (Value == Nm("page")) Settings.Placement = 1;
                else if (Value == Nm("text")) Settings.Placement = 2;
                else if (Value == Nm("document")) Settings.Placement = 3;
            } else if (Name == "text:start-numbering-at") {
                if (Value == Nm("document")) Settings.RestartMode = 0;
                else if (Value == Nm("chapter")) Settings.RestartMode = 1;
                else if (Value == Nm("page")) Settings.RestartMode = 2;
            } else if (Name == "text:start-value") {
                Settings.StartNumber = std::clamp(OdtIntOr(V, 0), 0, 32766) + 1;
            }
        }
    }

    // 2. Defaults and common styles.
    TStyleList& List = *Doc.Styles;
    for (const TXML* Node : Common->Items) {
        const int32_t Id = Nm(Node->Name);
        if (Id == Nm("style:default-style") && OdtAttr(Node, "style:family") == u"paragraph") {
            ReadOdtProperties(Node->FindChild("style:paragraph-properties"), R.DefaultParFormat, R.DefaultCharFormat);
            ReadOdtProperties(Node->FindChild("style:text-properties"), R.DefaultParFormat, R.DefaultCharFormat);
            if (R.DefaultCharFormat[csSize] < 0) R.DefaultCharFormat[csSize] = qv::DefaultCharFormat[csSize];
            ApplyTabsRelativeToIndent(R.DefaultParFormat);
        } else if (Id == Nm("style:style")) {
            ReadOdtStyle(Node, false, false);
        }
    }

    // 3. Based-on and next styles.
    const int32_t Count = List.Count();
    for (int32_t I = 0; I < Count; ++I) {
        TStyle& S = *List.Items[size_t(I)];
        S.BasedOn = FindOdtStyle(List, false, Utf8ToWide(S.DocxBasedOnId));
        const int32_t Next = FindOdtStyle(List, false, Utf8ToWide(S.DocxNextId));
        S.NextStyle = Next >= 0 ? Next : 0;
        SetParFormatField(S.ParFormat, paStyle, I);
    }
    // 4. Self-references and cycles.
    FixStyleInheritance(List, R.DefaultCharFormat, R.DefaultParFormat);

    // 5. Inheritance.
    DocEffective.assign(size_t(Count), TOdtStyleFormats{});
    for (int32_t I = 0; I < Count; ++I) {
        TStyle& S = *List.Items[size_t(I)];
        TOdtStyleFormats& E = DocEffective[size_t(I)];
        E.Char = S.CharFormat;
        E.Par = S.ParFormat;
        for (int32_t P : StyleBaseChain(List, I)) {
            const TStyle& Ancestor = *List.Items[size_t(P)];
            const int32_t Size = E.Char[csSize];
            const int32_t AncestorSize = Ancestor.CharFormat[csSize];
            if (Size != UnsetInt32 && Size < 0 && AncestorSize != UnsetInt32) {
                E.Char[csSize] = AncestorSize < 0 ? std::max(-100000, MulDiv(Size, -AncestorSize, 100)) : MulDiv(-Size, AncestorSize, 100);
            }
            CharFormatFillUnset(E.Char, Ancestor.CharFormat);
            ParFormatFillUnset(E.Par, Ancestor.ParFormat);
        }
        if (E.Char[csSize] != UnsetInt32 && E.Char[csSize] < 0) {
            const int32_t DefaultSize = R.DefaultCharFormat[csSize] != UnsetInt32 ? R.DefaultCharFormat[csSize] : 20;
            E.Char[csSize] = MulDiv(-E.Char[csSize], DefaultSize, 100);
        }
        if (E.Char[csSize] != UnsetInt32) E.Char[csSize] = std::clamp(E.Char[csSize], 2, 3276);
        CharFormatFillUnset(E.Char, R.DefaultCharFormat);
        ParFormatFillUnset(E.Par, R.DefaultParFormat);
        SetParFormatField(E.Par, paStyle, I);
        if (S.CharFormat[csSize] != UnsetInt32 && S.CharFormat[csSize] < 0) S.CharFormat[csSize] = E.Char[csSize];
        const int32_t Tabs = GetParFormatField(S.ParFormat, paTabs);
        if (Tabs != UnsetInt32 && Tabs >= 1) {
            ApplyTabsRelativeToIndent(E.Par);
            SetParFormatField(S.ParFormat, paTabs, GetParFormatField(E.Par, paTabs));
        }
    }

    // 6. A package without paragraph styles takes the standard ones.
    if (List.Count() == 0) {
        StyleManager().AddStandardStyles(List);
        DocEffective.assign(size_t(List.Count()), TOdtStyleFormats{});
        for (int32_t I = 0; I < List.Count(); ++I) {
            TStyle& S = *List.Items[size_t(I)];
            TOdtStyleFormats& E = DocEffective[size_t(I)];
            E.Char = S.CharFormat;
            E.Par = S.ParFormat;
            for (int32_t P : StyleBaseChain(List, I)) {
                CharFormatFillUnset(E.Char, List.Items[size_t(P)]->CharFormat);
                ParFormatFillUnset(E.Par, List.Items[size_t(P)]->ParFormat);
            }
            CharFormatFillUnset(E.Char, R.DefaultCharFormat);
            ParFormatFillUnset(E.Par, R.DefaultParFormat);
            SetParFormatField(E.Par, paStyle, I);
        }
    }

    // 7. Automatic styles of both parts.
    for (const TXML* Node : Content->FindChild("office:automatic-styles")->Items)
        if (Node->Name == "style:style") ReadOdtStyle(Node, true, false);
    for (const TXML* Node : Styles->FindChild("office:automatic-styles")->Items)
        if (Node->Name == "style:style") ReadOdtStyle(Node, true, true);

    // 8. Automatic paragraph styles over their parents.
    AutoEffective.assign(size_t(AutoPar->Count()), TOdtStyleFormats{});
    for (int32_t I = 0; I < AutoPar->Count(); ++I) {
        TStyle& S = *AutoPar->Items[size_t(I)];
        TOdtStyleFormats& E = AutoEffective[size_t(I)];
        E.Char = S.CharFormat;
        E.Par = S.ParFormat;
        S.BasedOn = FindOdtStyle(List, false, Utf8ToWide(S.DocxBasedOnId));
        if (S.BasedOn >= 0 && S.BasedOn < int32_t(DocEffective.size())) {
            const int32_t Size = E.Char[csSize];
            const TOdtStyleFormats& Parent = DocEffective[size_t(S.BasedOn)];
            if (Size != UnsetInt32 && Size < 0 && Parent.Char[csSize] != UnsetInt32)
                E.Char[csSize] = std::clamp(MulDiv(-Size, Parent.Char[csSize], 100), 2, 3276);
            CharFormatFillUnset(E.Char, Parent.Char);
            ParFormatFillUnset(E.Par, Parent.Par);
        } else {
            if (E.Char[csSize] != UnsetInt32 && E.Char[csSize] < 0) {
                const int32_t DefaultSize = R.DefaultCharFormat[csSize] != UnsetInt32 ? R.DefaultCharFormat[csSize] : 20;
                E.Char[csSize] = std::clamp(MulDiv(-E.Char[csSize], DefaultSize, 100), 2, 3276);
            }
            CharFormatFillUnset(E.Char, R.DefaultCharFormat);
            ParFormatFillUnset(E.Par, R.DefaultParFormat);
        }
        const int32_t Tabs = GetParFormatField(S.ParFormat, paTabs);
        if (Tabs != UnsetInt32 && Tabs >= 1) ApplyTabsRelativeToIndent(E.Par);
    }

    // 9. Outline numbering.
    const TXML* Outline = Common->FindChild("text:outline-style");
    if (Outline != EmptyXMLNode) {
        TAutoList* List9 = Doc.AddList();
        ListInfo[List9].StyleName = OdtId(OdtAttr(Outline, "style:name"));
        for (const TXML* Level : Outline->Items) ReadOdtLevelStyle(Level, *List9);
        for (int32_t I = 0; I < List.Count(); ++I) {
            TStyle& S = *List.Items[size_t(I)];
            const int32_t Level = GetParFormatField(S.ParFormat, paOutlineLevel);
            if (Level == UnsetInt32 || Level == 9 || Level < 0 || Level > 8) continue;
            SetParFormatField(S.ParFormat, paList, List9->Ref());
            SetParFormatField(S.ParFormat, paListLevel, Level);
            if (size_t(I) >= DocEffective.size()) continue;
            TParFormat& E = DocEffective[size_t(I)].Par;
            SetParFormatField(E, paList, List9->Ref());
            SetParFormatField(E, paListLevel, Level);
            const TParFormat& L = List9->Levels[size_t(Level)].ParFormat;
            if (!IsParFormatFieldUnset(L, paLeftIndent)) CopyParFormatField(E, paLeftIndent, L);
            if (!IsParFormatFieldUnset(L, paFirstIndent)) CopyParFormatField(E, paFirstIndent, L);
        }
        // Automatic styles over an outline style follow their parent.
        for (int32_t I = 0; I < AutoPar->Count(); ++I) {
            const int32_t Parent = AutoPar->Items[size_t(I)]->BasedOn;
            if (Parent < 0 || Parent >= List.Count()) continue;
            TParFormat& E = AutoEffective[size_t(I)].Par;
            const TParFormat& P = DocEffective[size_t(Parent)].Par;
            if (IsParFormatFieldUnset(AutoPar->Items[size_t(I)]->ParFormat, paList)) {
                CopyParFormatField(E, paList, P);
                CopyParFormatField(E, paListLevel, P);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// List levels

void TOdtReader::ReadOdtLevelStyle(const TXML* Element, TAutoList& List) {
    const int32_t Kind = Nm(Element->Name);
    if (Kind != Nm("text:list-level-style-number") && Kind != Nm("text:list-level-style-bullet") &&
        Kind != Nm("text:list-level-style-image") && Kind != Nm("text:outline-level-style"))
        return;
    const int32_t Number = OdtIntOr(OdtAttr(Element, "text:level"), 1);
    if (Number < 1 || Number > 9) return;
    const int32_t Index = Number - 1;
    TListLevel& L = List.Levels[size_t(Index)];

    // 1. The label's character style.
    if (const TStyle* Label = FindTextStyle(OdtAttr(Element, "text:style-name"))) {
        L.ParFormat = Label->ParFormat;
        L.CharFormat = Label->CharFormat;
        if (L.CharFormat[csTextColor] != UnsetInt32 && L.CharFormat[csHighlight] != UnsetInt32) L.CharFormat[csTextColor] = UnsetInt32;
    }
    if (Kind == Nm("text:list-level-style-bullet")) {
        L.LevelText = OdtAttr(Element, "text:bullet-char");
        L.NumberStyle = nsFirstBullet;
    } else if (Kind == Nm("text:list-level-style-image")) {
        L.NumberStyle = nsFirstBullet;
        WideString Href;
        if (Element->FindAttr("xlink:href", Href)) {
            if (TShape* Picture = PictureFromHref(Href)) {
                L.PictureBullet = Picture;
                const int32_t Pixels = TwipsToPixels(Picture->Props.GoalHeight);
                for (int32_t S = 2; S <= 2000; ++S) {
                    const int32_t HalfPoints = MulDiv(2 * S, 85, 100);
                    if (MulDiv(HalfPoints, 96, 144) >= Pixels) {
                        L.CharFormat[csSize] = 2 * S;
                        break;
                    }
                }
            }
            L.LevelText = WideString(1, char16_t(0xF0B7));
        }
    } else {
        const WideString Format = OdtAttr(Element, "style:num-format");
        if (!Format.empty()) {
            static const int32_t Styles[] = {nsDecimal, nsLowerLetter, nsUpperLetter, nsLowerRoman, nsUpperRoman};
            L.NumberStyle = Styles[OdtNumFormatCode(Format)];
            L.LevelText = WideString(1, char16_t(Index));
        } else {
            L.NumberStyle = nsNone;
            L.LevelText.clear();
        }
        if (Index > 0) {
            const int32_t Shown = OdtIntOr(OdtAttr(Element, "text:display-levels"), 1);
            for (int32_t K = Index - 1; K >= std::max(0, Index - Shown + 1); --K)
                L.LevelText = WideString(1, char16_t(K)) + u"." + L.LevelText;
        }
        L.LevelText = OdtAttr(Element, "style:num-prefix") + L.LevelText + OdtAttr(Element, "style:num-suffix");
        if (OdtHasAttr(Element, "text:start-value"))
            L.StartNumber = std::clamp(OdtIntOr(OdtAttr(Element, "text:start-value"), 1), 0, 32767);
    }
    ReadOdtProperties(Element->FindChild("style:text-properties"), L.ParFormat, L.CharFormat);
    ReadOdtListLevelProperties(Element->FindChild("style:list-level-properties"), List, Index);
}

void TOdtReader::ReadOdtListLevelProperties(const TXML* Element, TAutoList& List, int32_t Level) {
    TListLevel& L = List.Levels[size_t(Level)];
    if (OdtAttr(Element, "text:list-level-position-and-space-mode") == u"label-alignment") {
        const TXML* Alignment = Element->FindChild("style:list-level-label-alignment");
        const int32_t Follow = OdtAttrId(Alignment, "text:label-followed-by");
        if (Follow == Nm("nothing")) L.Follow = lfNothing;
        else if (Follow == Nm("space")) L.Follow = lfSpace;
        if (OdtHasAttr(Alignment, "fo:margin-left"))
            SetOdtParField(L.ParFormat, paLeftIndent, OdtLengthToTwips(OdtAttr(Alignment, "fo:margin-left")));
        if (OdtHasAttr(Alignment, "fo:text-indent"))
            SetOdtParField(L.ParFormat, paFirstIndent, OdtLengthToTwips(OdtAttr(Alignment, "fo:text-indent")));
        const int32_t Align = OdtAttrId(Alignment, "text:label-alignment");
        L.Alignment = uint8_t(Align == Nm("center") ? 1 : Align == Nm("right") ? 2 : 0);
        // No label (an outline level without numbering): nothing precedes the
        // text, so no tab pushes it to the label's tab stop.
        if (L.LevelText.empty() && !L.PictureBullet) L.Follow = lfNothing;
        return;
    }
    int64_t A = 0;
    if (OdtAttrId(Element, "fo:text-align") == Nm("end"))
        A = int64_t(OdtLengthToTwips(OdtAttr(Element, "text:min-label-width"))) + OdtLengthToTwips(OdtAttr(Element, "text:min-label-distance"));
    const int64_t C = OdtLengthToTwips(OdtAttr(Element, "text:space-before"));
    if (A != 0 || C != 0) {
        SetOdtParField(L.ParFormat, paLeftIndent, int32_t(std::clamp<int64_t>(A + C, -32767, 32767)));
        ListInfo[&List].IndentAdds = uint16_t(ListInfo[&List].IndentAdds | (1u << Level));
    }
    if (!IsParFormatFieldUnset(L.ParFormat, paLeftIndent)) L.Follow = lfSpace;
    else if (L.LevelText.empty() || L.LevelText.back() == u' ') L.Follow = lfNothing;
    else L.Follow = lfSpace;
}

// ---------------------------------------------------------------------------
// Pictures

TShape* TOdtReader::PictureFromHref(const WideString& Href) {
    // Only members of the package: a reference with a scheme or one that climbs
    // out of the package names nothing here.
    const std::string Member = docx::TDocxPackage::ResolveTarget("", WideToUtf8(Href));
    const int Index = Member.empty() ? -1 : Zip.IndexOf(Member);
    if (Index < 0) return nullptr;
    return docx::PictureFromPackageMember(Doc, Zip, Index, Member);
}

// ---------------------------------------------------------------------------
// Page layouts, master pages, columns, headers and footers

void TOdtReader::ReadOdtColumns(const TXML* Element, TSection& Section) {
    for (const TXML* Columns : Element->Items) {
        if (Columns->Name != "style:columns" || !OdtHasAttr(Columns, "fo:column-count")) continue;
        TSectionFormat& F = Section.SectFormat;
        // A section holds at most MaxColumns columns; more are cut to that.
        const int32_t Count = std::clamp(OdtIntOr(OdtAttr(Columns, "fo:column-count"), 1), 1, MaxColumns);
        const int32_t Gap = std::clamp(OdtLengthToTwips(OdtAttr(Columns, "fo:column-gap")), 0, 31680);
        F.ColumnCount = Count;
        F.ColumnSpacing = Gap;
        F.EqualColumns = 0;
        std::array<int64_t, MaxColumns> Relative{};
        std::array<int32_t, MaxColumns> After{};
        After.fill(Gap);
        int32_t I = 0;
        for (const TXML* Column : Columns->Items) {
            if (Column->Name == "style:column-sep") {
                F.LineBetween = OdtAttr(Column, "style:style") == u"none" ? 0 : 1;
                continue;
            }
            if (Column->Name != "style:column" || I >= Count) continue;
            const WideString Width = OdtAttr(Column, "style:rel-width");
            if (Width.size() > 1) Relative[size_t(I)] = std::clamp(OdtIntOr(Width.substr(0, Width.size() - 1), 0), 0, 1 << 20);
            After[size_t(I)] = OdtHasAttr(Column, "fo:end-indent") ? std::clamp(OdtLengthToTwips(OdtAttr(Column, "fo:end-indent")), 0, 31680) : Gap;
            if (I > 0) After[size_t(I - 1)] = std::min(31680, After[size_t(I - 1)] + std::clamp(OdtLengthToTwips(OdtAttr(Column, "fo:start-indent")), 0, 31680));
            ++I;
        }
        int64_t Sum = 0;
        for (int32_t K = 0; K < Count; ++K) Sum += Relative[size_t(K)];
        if (Sum <= 0) {
            // Without relative widths there is nothing to share the text width by:
            // the columns are equal.
            F.EqualColumns = 1;
            continue;
        }
        const int64_t TextWidth = std::max(0, Section.PageParams.PageWidth - Section.PageParams.LeftMargin - Section.PageParams.RightMargin);
        for (int32_t K = Count - 1; K >= 0; --K) {
            int64_t W = Relative[size_t(K)] * TextWidth / Sum;
            if (K < Count - 1) W -= After[size_t(K)] / 2;
            if (K > 0) W -= After[size_t(K - 1)] / 2;
            F.Columns[size_t(K)].Width = int32_t(std::max<int64_t>(0, W));
            F.Columns[size_t(K)].SpaceAfter = After[size_t(K)];
        }
    }
}

void TOdtReader::ReadOdtHeaderFooter(const TXML* Element, int32_t Slot, TSection& S, TSection* P) {
    S.HeaderFooters[size_t(Slot)] = nullptr;
    if (Element == EmptyXMLNode) {
        if (!P || !P->HeaderFooters[size_t(Slot)]) return;
        // An empty story, so that this section does not go on with the one before.
        TField* Holder = Doc.AddField(fkStory);
        auto Par = std::make_unique<TPar>(&Doc);
        Par->ParFormat = R.DefaultParFormat;
        AppendContentItem(Par->Content, icFieldStart, Holder->Ref());
        AppendContentItem(Par->Content, icSpecialChar, tcParMark);
        Par->Text.AppendByte(tcParMark);
        AppendContentItem(Par->Content, icFieldEnd, Holder->Ref());
        R.StoryPars[stHeadersFooters].push_back(std::move(Par));
        S.HeaderFooters[size_t(Slot)] = Holder;
        return;
    }
    const bool SavedInPar = InPar;
    const int32_t SavedMode = Mode;
    std::vector<std::unique_ptr<TPar>>* SavedList = ParList;
    TPar* SavedCur = R.CurPar;
    std::vector<std::unique_ptr<TPar>> Pars;
    auto Holder = std::make_unique<TField>(fkStory);
    struct TRestore {
        TOdtReader& D;
        bool InPar;
        int32_t Mode;
        std::vector<std::unique_ptr<TPar>>* List;
        TPar* Cur;
        ~TRestore() {
            D.InPar = InPar;
            D.Mode = Mode;
            D.ParList = List;
            D.R.CurPar = Cur;
        }
    } Restore{*this, SavedInPar, SavedMode, SavedList, SavedCur};
    InPar = false;
    Mode = omHeaderFooter;
    ParList = &Pars;
    NewCurrentParagraph();
    AppendContentItem(R.CurPar->Content, icFieldStart, Holder->Ref());
    ReadOdtElements(Element);
    DropOpenParagraph(Pars);
    if (Pars.empty()) return;
    TPar& Last = *Pars.back();
    AppendContentItem(Last.Content, icFieldEnd, Holder->Ref());
    Doc.Fields.push_back(std::move(Holder));
    Doc.SetSwitch(dsFieldIndexStale, true);
    S.HeaderFooters[size_t(Slot)] = Doc.Fields.back().get();
    for (auto& Par : Pars) R.StoryPars[stHeadersFooters].push_back(std::move(Par));
}

WideString TOdtReader::MasterPageForBreak() const {
    const WideString Standard = u"Standard";
    if (Styles->FindChild("office:master-styles")->FindChildByAttr("style:master-page", "style:name", Standard) !=
        EmptyXMLNode)
        return Standard;
    // Files from other writers name their page styles otherwise: a break that
    // names none keeps the last section's page style, its headers and its page
    // size, where a missing "Standard" would drop them all.
    // A page style that names the style of the pages after it (a first-page style)
    // hands over to that one.
    const auto Last = MasterPageOfSection.find(Doc.Sections.back().get());
    if (Last == MasterPageOfSection.end() || Last->second.empty()) return Standard;
    const TXML* Masters = Styles->FindChild("office:master-styles");
    WideString Next;
    if (Masters->FindChildByAttr("style:master-page", "style:name", Last->second)->FindAttr("style:next-style-name", Next) &&
        !Next.empty() && Masters->FindChildByAttr("style:master-page", "style:name", Next) != EmptyXMLNode)
        return Next;
    return Last->second;
}

void TOdtReader::ApplyOdtMasterPage(const WideString& Name, TSection& S) {
    MasterPageOfSection[&S] = Name;
    TSection* P = nullptr;
    for (size_t I = 1; I < Doc.Sections.size(); ++I)
        if (Doc.Sections[I].get() == &S) P = Doc.Sections[I - 1].get();
    const TXML* Master = Styles->FindChild("office:master-styles")->FindChildByAttr("style:master-page", "style:name", Name);
    if (!ForInsertion) {
        ReadOdtHeaderFooter(Master->FindChild("style:header"), hfHeader, S, P);
        ReadOdtHeaderFooter(Master->FindChild("style:header-left"), hfEvenHeader, S, P);
        ReadOdtHeaderFooter(Master->FindChild("style:footer"), hfFooter, S, P);
        ReadOdtHeaderFooter(Master->FindChild("style:footer-left"), hfEvenFooter, S, P);
        if (&S == Doc.Sections.front().get() && (S.HeaderFooters[hfEvenHeader] || S.HeaderFooters[hfEvenFooter]))
            S.PageParams.FacingPages = 1;
    }
    WideString LayoutName;
    if (!Master->FindAttr("style:page-layout-name", LayoutName)) return;
    const TXML* Layout = Styles->FindChild("office:automatic-styles")->FindChildByAttr("style:page-layout", "style:name", LayoutName);
    const TXML* Props = Layout->FindChild("style:page-layout-properties");
    TPageParams& Page = S.PageParams;
    for (int32_t A = Props->FirstAttr; A >= 0 && A <= Props->LastAttr; ++A) {
        const std::string& N = XMLAttrNames[size_t(A)];
        const WideString& V = XMLAttrValues[size_t(A)];
        const int32_t Twips = std::clamp(OdtLengthToTwips(V), -31680 * 4, 31680 * 4);
        if (N == "fo:page-width") Page.PageWidth = Twips;
        else if (N == "fo:page-height") Page.PageHeight = Twips;
        else if (N == "fo:margin-left") Page.LeftMargin = Twips;
        else if (N == "fo:margin-right") Page.RightMargin = Twips;
        else if (N == "fo:margin-top") Page.TopMargin = Twips;
        else if (N == "fo:margin-bottom") Page.BottomMargin = Twips;
        else if (N == "style:num-format") {
            S.PageNumberStyle = OdtNumFormatCode(V);
            if (P && P->PageNumberStyle != S.PageNumberStyle) S.PageNumberStart = 1;
        } else if (N == "style:print-orientation") {
            Page.Orientation = V == u"portrait" ? 0 : 1;
        }
    }
    ReadOdtColumns(Props, S);
    const TXML* Header = Layout->FindChild("style:header-style")->FindChild("style:header-footer-properties");
    if (OdtHasAttr(Header, "fo:margin-bottom")) {
        Page.HeaderDistance = Page.TopMargin;
        int32_t Grow = OdtLengthToTwips(OdtAttr(Header, "fo:margin-bottom"));
        if (OdtHasAttr(Header, "fo:min-height")) Grow = std::max(Grow, OdtLengthToTwips(OdtAttr(Header, "fo:min-height")));
        Page.TopMargin = int32_t(std::clamp<int64_t>(int64_t(Page.TopMargin) + Grow, -31680 * 4, 31680 * 4));
    }
    const TXML* Footer = Layout->FindChild("style:footer-style")->FindChild("style:header-footer-properties");
    if (OdtHasAttr(Footer, "fo:margin-top")) {
        Page.FooterDistance = Page.BottomMargin;
        int32_t Grow = OdtLengthToTwips(OdtAttr(Footer, "fo:margin-top"));
        if (OdtHasAttr(Footer, "fo:min-height")) Grow = std::max(Grow, OdtLengthToTwips(OdtAttr(Footer, "fo:min-height")));
        Page.BottomMargin = int32_t(std::clamp<int64_t>(int64_t(Page.BottomMargin) + Grow, -31680 * 4, 31680 * 4));
    }
}

// ---------------------------------------------------------------------------
// Date and time pictures

WideString TOdtReader::OdtDataStylePicture(const WideString& Name) const {
    const TXML* Style = EmptyXMLNode;
    for (const TXML* Root : {Content, Styles}) {
        const TXML* Automatic = Root->FindChild("office:automatic-styles");
        Style = Automatic->FindChildByAttr("number:date-style", "style:name", Name);
        if (Style == EmptyXMLNode) Style = Automatic->FindChildByAttr("number:time-style", "style:name", Name);
        if (Style != EmptyXMLNode) break;
    }
    if (Style == EmptyXMLNode) return {};
    const bool AmPm = Style->FindChild("number:am-pm") != EmptyXMLNode;
    WideString Picture;
    for (const TXML* Part : Style->Items) {
        const bool Short = OdtAttr(Part, "number:style") == u"short";
        switch (Nm(Part->Name)) {
        case Nm("number:day"): Picture += Short ? u"d" : u"dd"; break;
        case Nm("number:day-of-week"): Picture += Short ? u"ddd" : u"dddd"; break;
        case Nm("number:month"):
            if (OdtAttr(Part, "number:textual") == u"true") Picture += Short ? u"MMM" : u"MMMM";
            else Picture += Short ? u"M" : u"MM";
            break;
        case Nm("number:year"): Picture += Short ? u"yy" : u"yyyy"; break;
        case Nm("number:hours"): Picture += AmPm ? (Short ? u"h" : u"hh") : (Short ? u"H" : u"HH"); break;
        case Nm("number:minutes"): Picture += Short ? u"m" : u"mm"; break;
        case Nm("number:seconds"): Picture += Short ? u"s" : u"ss"; break;
        case Nm("number:am-pm"): Picture += u"tt"; break;
        case Nm("number:text"): {
            WideString Text = Part->Text;
            for (const TXML* Data : Part->Items) Text += Data->Text;
            Picture += Text;
            break;
        }
        default: break;
        }
    }
    return Picture;
}

// ---------------------------------------------------------------------------
// The read

namespace {

bool ReadOdtPackage(TDocReader& Reader, TUnpackedZip& Zip) {
    TOdtXmlSwitches Switches;
    TOdtReader D(Reader, Zip);
    TDoc& Doc = Reader.Doc;
    const std::string ShownName = Reader.Options.FileName;

    if (D.ContentIsEncrypted()) {
        Reader.FailReason = FormatMessage("Document \"%s\" cannot be opened because it is encrypted.", ShownName);
        return false;
    }

    bool Damaged = false;
    try {
        XMLContentNodes = true;
        D.Content = D.ParseMember("content.xml");
        D.Styles = D.ParseMember("styles.xml");
        XMLContentNodes = false;
        D.ReadViewSettings(D.ParseMember("settings.xml"));
        D.ReadOdtStyles();
        CharFormatClear(D.Cur);
        D.Progress = !ProgressSuppressed();
        D.ReadOdtElements(D.Content->FindChild("office:body")->FindChild("office:text"));
        D.Progress = false;
        D.Mode = omBody;
        const TXML* Meta = D.ParseMember("meta.xml");
        for (const TXML* Node : Meta->FindChild("office:meta")->Items) D.ReadMetaElement(Node);
    } catch (const EAbort&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const EZipMemberTooLarge&) {
        throw;   // not damage part-way: the whole file is refused
    } catch (const std::exception&) {
        Damaged = true;
    }
    XMLContentNodes = false;
    // The walk may have stopped inside a story: the main text is current again.
    D.ParList = &Doc.Pars;
    Reader.CurPar = Doc.Pars.back().get();
    D.Mode = omBody;

    // Styles keep their resolved formats; the open routine turns them into
    // differences from their parents.
    for (int32_t I = 0; I < Doc.Styles->Count() && size_t(I) < D.DocEffective.size(); ++I) {
        TStyle& S = *Doc.Styles->Items[size_t(I)];
        const TOdtStyleFormats& E = D.DocEffective[size_t(I)];
        S.CharFormat = E.Char;
        const int32_t List = GetParFormatField(S.ParFormat, paList);
        const int32_t Level = GetParFormatField(S.ParFormat, paListLevel);
        S.ParFormat = E.Par;
        SetParFormatField(S.ParFormat, paList, List == UnsetInt32 ? 0 : List);
        SetParFormatField(S.ParFormat, paListLevel, Level);
        SetParFormatField(S.ParFormat, paStyle, I);
    }
    Reader.StylesAsDifferences = false;

    D.DropTrailingSectionBreak();
    D.LinkOdtOutlineHyperlinks();
    if (D.ChapterSeen) D.FixOdtChapterFields();
    CloseOpenFields(Reader);

    if (Damaged) {
        const std::string Text = FormatMessage("Document \"%s\" is damaged. Only part of it could be read.", ShownName);
        if (Doc.Switch(dsHeadless) || Reader.Flags.NoPrompts) {
            // Without a window (batch work) the file counts as failed.
            Reader.FailReason = Text;
            docx::DropHalfReadText(Reader);
            return false;
        }
        ShowMessageBox(Text, mkWarning, mbsOK);
    }
    return true;
}

} // namespace

} // namespace odt

bool ReadOdt(TDocReader& Reader) {
    std::unique_ptr<TUnpackedZip> Zip = TakeDetectedZip(Reader.OpenedPath);
    if (!Zip) {
        if (Reader.File || Reader.BufEnd <= Reader.BufStart) Zip = std::make_unique<TUnpackedZip>(Reader.OpenedPath, "");
        else Zip = std::make_unique<TUnpackedZip>(Reader.BufStart, size_t(Reader.BufEnd - Reader.BufStart), "");
    }
    try {
        return odt::ReadOdtPackage(Reader, *Zip);
    } catch (const EZipMemberTooLarge&) {
        // A zip bomb: the file is refused as damaged, as in every package format.
        XMLContentNodes = false;
        docx::DropHalfReadText(Reader);
        Reader.FailReason.clear();
        return false;
    }
}

} // namespace qv
