// The DOCX parts read before the body: settings and theme fonts, document
// properties, numbering (lists) and styles with the document defaults.
#include "formats/DocxInternal.h"

#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"
#include "foundation/DateFormats.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Utils.h"

#include <algorithm>

namespace qv {
namespace docx {

namespace {

// Gives the index of the style with this id, or -1. An empty id is refused at once, since styles
// read without an id would match it. The search from the end makes the last of several equal ids
// win.
int32_t DocxStyleIndex(const TStyleList& Styles, const AnsiString& Id) {
    if (Id.empty()) return -1;
    for (int32_t I = Styles.Count() - 1; I >= 0; --I)
        if (Styles.Items[size_t(I)]->DocxStyleId == Id) return I;
    return -1;
}

// Font names compare without regard to the case of ASCII letters.
std::string DocxFontKey(const AnsiString& Face) {
    // ReadFontTable stores under this key and FontOfName searches with it, so both have to go on
    // using the same folding. Bytes outside A to Z pass unchanged.
    std::string Key = Face;
    for (char& C : Key)
        if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
    return Key;
}

} // namespace

// Changes only the settings whose elements occur, so Target has to hold the defaults beforehand.
void TDocxReader::ReadNoteProps(const TXML* Pr, TNoteSettings& Target) {
    for (const TXML* Node : Pr->Items) {
        const std::string V = ReadDocxVal(Node);
        switch (DocxElementIndex(Node)) {
        case El("numFmt"):
            // Decimal and unknown formats both end as 0.
            Target.NumberStyle = V == "chicago" ? 9 : V == "lowerLetter" ? 4 : V == "lowerRoman" ? 2 : V == "upperLetter" ? 3
                                 : V == "upperRoman"                    ? 1
                                                                        : 0;
            break;
        case El("numRestart"): Target.RestartMode = V == "eachPage" ? 2 : V == "eachSect" ? 1 : 0; break;
        case El("numStart"): Target.StartNumber = std::clamp(AttrIntOr(Node, "w:val", 1), 0, 32767); break;
        case El("pos"):
            // An unknown position keeps the earlier placement, whereas an unknown number format or
            // restart mode falls back to 0.
            if (V == "beneathText") Target.Placement = 2;
            else if (V == "docEnd") Target.Placement = 3;
            else if (V == "pageBottom") Target.Placement = 1;
            else if (V == "sectEnd") Target.Placement = 0;
            break;
        default: break;
        }
    }
}

// Needs a document that already has a section, as the first one is used without a test. Its note
// settings are the starting values for FootnoteProps and EndnoteProps, and the file's settings are
// laid over them. The theme fonts are fetched here too, because ReadRunProps needs them for styles
// and runs.
void TDocxReader::ReadSettings() {
    TSection& First = *Doc.Sections.front();
    FootnoteProps = First.FootnoteSettings;
    EndnoteProps = First.EndnoteSettings;
    const TXML* Root = Pkg.OpenByType("", "wordprocessingml.settings+xml", false).Root;
    for (const TXML* Node : Root->Items) {
        switch (DocxElementIndex(Node)) {
        case El("autoHyphenation"): Doc.HyphenateAuto = ReadDocxToggle(Node) ? 1 : 0; break;
        // The element forbids what the field allows, so the switch is turned round.
        case El("doNotHyphenateCaps"): Doc.HyphenateCaps = ReadDocxToggle(Node) ? 0 : 1; break;
        case El("hyphenationZone"): Doc.HyphenationZone = std::clamp(AttrIntOr(Node, "w:val", 360), 0, 31680); break;
        // The lower limit of 15 keeps a zero or negative distance between default stops out of the
        // document.
        case El("defaultTabStop"): Doc.DefaultTab = std::clamp(AttrIntOr(Node, "w:val", 720), 15, 31680); break;
        case El("zoom"): {
            const std::string V = ReadDocxVal(Node);
            Doc.FitMode = uint8_t(V == "bestFit" ? 1 : V == "textFit" ? 2 : V == "fullPage" ? 3 : 0);
            // The percentage is touched only when given, so a zoom element with just a fit mode
            // keeps the present zoom.
            if (HasAttr(Node, "w:percent")) Doc.Zoom = std::clamp(AttrIntOr(Node, "w:percent", 100), 10, 500);
            break;
        }
        // This setting and the mirrored margins belong to the whole file but are kept in the page
        // parameters of the first section.
        case El("evenAndOddHeaders"): First.PageParams.FacingPages = ReadDocxToggle(Node) ? 1 : 0; break;
        case El("mirrorMargins"): First.PageParams.MirrorMargins = ReadDocxToggle(Node) ? 1 : 0; break;
        case El("footnotePr"): ReadNoteProps(Node, FootnoteProps); break;
        case El("endnotePr"): ReadNoteProps(Node, EndnoteProps); break;
        default: break;
        }
    }
    const TXML* Theme = Pkg.OpenByType("", "theme+xml", false).Root;
    // A missing child comes back as EmptyXMLNode and not as null, so the chain can run through
    // absent elements and ends in an empty face name. ReadRunProps takes an empty name as no theme
    // font.
    const TXML* Fonts = Theme->FindChild("a:themeElements")->FindChild("a:fontScheme");
    MinorFont = DocxNarrow(AttrText(Fonts->FindChild("a:minorFont")->FindChild("a:latin"), "typeface"));
    MajorFont = DocxNarrow(AttrText(Fonts->FindChild("a:majorFont")->FindChild("a:latin"), "typeface"));
}

// The font table: each face's character set, so that a symbol face (Wingdings,
// Webdings) stays one and its signs keep their glyphs, and a face named in a
// script's set is asked for in that set. Family and pitch have no place in the
// font manager's entries and are not read.
void TDocxReader::ReadFontTable() {
    // Has to run before styles and text are read, because FontOfName consults this map whenever a
    // font is asked for.
    FontCharsets.clear();
    const TXML* Root = Pkg.OpenByType("", "wordprocessingml.fontTable+xml", false).Root;
    for (const TXML* Node : Root->Items) {
        if (Node->Name != "w:font") continue;
        const AnsiString Face = DocxNarrow(AttrText(Node, "w:name"));
        if (Face.empty()) continue;
        // The attribute is hexadecimal text: "80" is 128. A face whose number does not fit in one
        // byte gets no entry and is later treated as one the table does not name.
        const int32_t Charset = ParseHex(AttrAscii(Node->FindChild("w:charset"), "w:val"));
        if (Charset < 0 || Charset > 255) continue;
        // The first entry of a face stays; emplace ignores a repeated one.
        FontCharsets.emplace(DocxFontKey(Face), Charset);
    }
}

// Asks the font manager for the face in the set the font table gave it. An entry of 0 counts as
// none, so a face listed with "00" and a face not listed are both asked for with 1, while one
// listed with "02" is asked for with 2.
int32_t TDocxReader::FontOfName(const AnsiString& Face) const {
    int32_t Charset = 1;
    if (auto It = FontCharsets.find(DocxFontKey(Face)); It != FontCharsets.end() && It->second != 0) Charset = It->second;
    return FontManager().FindOrAddFont(Face, Charset, false);
}

// Core properties are read first, then the extended ones, through one chain of names. An element
// is recognised in either part, and a repeated one takes the value read last.
void TDocxReader::ReadProperties() {
    TDocProps& P = Doc.DocProps;
    TDocFileState& S = Doc.FileState;
    const TXML* Roots[] = {Pkg.OpenByType("application/vnd.openxmlformats-package.", "core-properties+xml", false).Root,
                           Pkg.OpenByType("", "extended-properties+xml", false).Root};
    // A date that cannot be parsed leaves the target as it was.
    auto Date = [](const TXML* Node, TDateTime& Target) {
        TDateTime Value = 0;
        if (ParseIso8601(WideToUtf8(Node->Text), Value)) Target = Value;
    };
    for (const TXML* Root : Roots)
        for (const TXML* Node : Root->Items) {
            const std::string& N = Node->Name;
            // The caret position is only noted in the open routine here, with negative numbers
            // raised to 0.
            if (N == "qdx:caretPosChar") R.CaretChar = std::max(0, NodeIntOr(Node, 0));
            else if (N == "qdx:caretPosPar") R.CaretPar = std::max(0, NodeIntOr(Node, 0));
            else if (N == "qdx:tblSelType") {
                // Only the kinds a copied table selection can have.
                const int32_t Kind = NodeIntOr(Node, -1);
                if (Kind >= -1 && Kind <= 3) S.TableSelectionKind = Kind;
            } else if (N == "qdx:wrtTarg") S.WritingTarget = std::max(0, NodeIntOr(Node, 0));
            else if (N == "qdx:wrtTargRelTo") S.WritingTargetRelTo = std::max(0, NodeIntOr(Node, 0));
            else if (N == "qdx:wrtTargType") {
                const int32_t Kind = NodeIntOr(Node, 0);
                // A kind outside 0 to 2 is ignored, so the state keeps its earlier value.
                if (Kind >= 0 && Kind <= 2) S.WritingTargetKind = Kind;
            } else if (N == "Characters") P.Characters = NodeIntOr(Node, 0);
            else if (N == "CharactersWithSpaces") P.CharactersWithSpaces = NodeIntOr(Node, 0);
            else if (N == "Words") P.Words = NodeIntOr(Node, 0);
            else if (N == "Pages") P.Pages = NodeIntOr(Node, 0);
            else if (N == "Company") P.Company = Node->Text;
            else if (N == "Manager") P.Manager = Node->Text;
            else if (N == "cp:category") P.Category = Node->Text;
            else if (N == "cp:keywords") P.Keywords = Node->Text;
            else if (N == "dc:creator") P.Author = Node->Text;
            else if (N == "dc:description") P.Comments = Node->Text;
            else if (N == "dc:subject") P.Subject = Node->Text;
            else if (N == "dc:title") P.Title = Node->Text;
            else if (N == "cp:lastModifiedBy") P.LastAuthor = Node->Text;
            else if (N == "cp:lastPrinted") Date(Node, P.PrintTime);
            else if (N == "dcterms:created") {
                Date(Node, P.CreationTime);
                // Only a date other than zero is passed on to the document. CreationTimeSet is
                // raised together with it, so the flag stays down when the file has no usable
                // creation date.
                if (P.CreationTime != 0) {
                    Doc.CreationTime = P.CreationTime;
                    R.CreationTimeSet = true;
                }
            } else if (N == "dcterms:modified") Date(Node, P.RevisionTime);
            else if (N == "cp:revision") P.RevisionNumber = NodeIntOr(Node, 1);
            else if (N == "cp:version") P.Version = NodeIntOr(Node, 0);
        }
}

// Writes into the level named by w:ilvl and changes only what the elements give. For a
// w:lvlOverride the level already holds the copied definition, so whatever the override leaves out
// stays as defined.
void TDocxReader::ReadListLevel(TAutoList& List, const TXML* Lvl) {
    const int32_t Index = std::clamp(AttrIntOr(Lvl, "w:ilvl", 0), 0, 8);
    TListLevel& L = List.Levels[size_t(Index)];
    for (const TXML* Node : Lvl->Items) {
        const std::string V = ReadDocxVal(Node);
        switch (DocxElementIndex(Node)) {
        case El("start"): L.StartNumber = std::clamp(AttrIntOr(Node, "w:val", 1), 0, 32767); break;
        case El("numFmt"): {
            // A format not in this table leaves NumberStyle as it was.
            static const std::pair<const char*, int32_t> Styles[] = {
                {"bullet", 23}, {"cardinalText", 6}, {"decimal", 0}, {"decimalZero", 22}, {"lowerLetter", 4},
                {"lowerRoman", 2}, {"none", 255}, {"ordinal", 5}, {"ordinalText", 7}, {"upperLetter", 3}, {"upperRoman", 1}};
            for (const auto& [Name, Style] : Styles)
                if (V == Name) L.NumberStyle = Style;
            break;
        }
        case El("lvlJc"): L.Alignment = uint8_t(V == "center" ? 1 : V == "right" ? 2 : 0); break;
        case El("suff"): L.Follow = uint8_t(V == "nothing" ? lfNothing : V == "space" ? lfSpace : lfTab); break;
        // Only the value 0 stops the numbering from restarting; other values leave the restart on
        // and are not kept.
        case El("lvlRestart"): L.NoRestart = V == "0" ? 1 : 0; break;
        case El("isLgl"): L.Legal = ReadDocxToggle(Node) ? 1 : 0; break;
        case El("lvlText"): {
            const WideString Text = AttrText(Node, "w:val");
            WideString Out;
            for (size_t I = 0; I < Text.size(); ++I) {
                // A placeholder such as %1 becomes one character whose code is the level counted
                // from 0. On level index 1 the text "%1.%2" turns into code 0, a full stop and
                // code 1. A reference to a deeper level is lowered to this one, so %3 there also
                // gives code 1. A percent sign without a digit from 1 to 9 stays as text. As code
                // 0 can occur, LevelText has to be handled by its length and not as
                // zero-terminated text.
                if (Text[I] == u'%' && I + 1 < Text.size() && Text[I + 1] >= u'1' && Text[I + 1] <= u'9') {
                    Out += char16_t(std::min<int32_t>(Text[I + 1] - u'1', Index));
                    // Steps over the digit, which would otherwise be copied as text too.
                    ++I;
                } else {
                    Out += Text[I];
                }
            }
            L.LevelText = Out;
            break;
        }
        case El("lvlPicBulletId"): {
            // The picture is looked up in the root of the numbering part, so Numbering has to be
            // set before any level is read.
            const TXML* Bullet = Numbering.Root->FindChildByAttr("w:numPicBullet", "w:numPicBulletId", AttrText(Node, "w:val"));
            if (Bullet != EmptyXMLNode)
                if (TShape* Shape = ReadVmlPicture(Bullet->FindChild("w:pict"))) L.PictureBullet = Shape;
            break;
        }
        // The list level is not applied here, since this format is itself what ReadParProps merges
        // into paragraphs.
        case El("pPr"): ReadParProps(Node, L.ParFormat, false); break;
        case El("rPr"): ReadRunProps(Node, L.CharFormat); break;
        default: break;
        }
    }
}

// Works in two passes: the definitions go into R.ListDefs, then each w:num becomes a list of the
// document with a copy of its definition. Because the passes are separate, a w:num may stand
// before the definition it names. Run it before ReadStyles, whose numbering references are
// resolved against Doc.Lists.
void TDocxReader::ReadNumbering() {
    Numbering = Pkg.OpenByType("", "wordprocessingml.numbering+xml", false);
    // Without numbering content ListsFromTable keeps its earlier value.
    if (Numbering.Root->Count() == 0) return;
    const TDocxPart Saved = Current;
    // Current points to the numbering part while its levels and bullet pictures are read, and is
    // put back at the end. A return added in between would have to restore it too.
    Current = Numbering;
    for (const TXML* Node : Numbering.Root->Items) {
        if (Node->Name != "w:abstractNum") continue;
        auto List = std::make_unique<TAutoList>();
        // In a definition ListId holds the abstract id; in the document's lists it holds the
        // w:numId. The two number ranges are separate and may overlap.
        List->ListId = AttrIntOr(Node, "w:abstractNumId", 0);
        const std::string LevelType = AttrAscii(Node->FindChild("w:multiLevelType"), "w:val");
        if (LevelType == "singleLevel") List->SingleLevel = 1;
        else if (LevelType == "hybridMultilevel") List->Flags |= ListFlagHybrid;
        for (const TXML* Child : Node->Items) {
            const int32_t Index = DocxElementIndex(Child);
            if (Index == El("lvl")) ReadListLevel(*List, Child);
            else if (Index == El("numStyleLink")) List->LinkedStyleId = ReadDocxVal(Child);
        }
        R.ListDefs.push_back(std::move(List));
    }
    for (const TXML* Node : Numbering.Root->Items) {
        if (Node->Name != "w:num") continue;
        TAutoList* List = Doc.AddList();
        // The fallback is a number no ordinary definition has. Zero would not do, as it is a
        // common abstract id.
        const int32_t AbstractId = AttrIntOr(Node->FindChild("w:abstractNumId"), "w:val", INT32_MIN);
        for (auto It = R.ListDefs.rbegin(); It != R.ListDefs.rend(); ++It)
            if ((*It)->ListId == AbstractId) {
                List->Assign(**It);
                // ReadStyles looks for the link on the document's lists, so it has to be there as
                // well as on the definition.
                List->LinkedStyleId = (*It)->LinkedStyleId;
                break;
            }
        // Set after Assign, so that the list ends with its own number whatever the copy brought.
        // FindListByNumId searches by this id.
        List->ListId = AttrIntOr(Node, "w:numId", 0);
        for (const TXML* Child : Node->Items)
            if (Child->Name == "w:lvlOverride") {
                const TXML* Lvl = Child->FindChild("w:lvl");
                if (Lvl != EmptyXMLNode) ReadListLevel(*List, Lvl);
                // A list restarted at a chosen number keeps that number only here;
                // without it the list would start at the definition's number. Each
                // instance is a list of its own, so the restart value is its start.
                const TXML* Restart = Child->FindChild("w:startOverride");
                // Comes after the replaced level, so the restart value wins over a w:start inside
                // it. With a definition starting at 1 and an override of 5, this list starts at 5
                // while others made from the same definition still start at 1.
                if (Restart != EmptyXMLNode) {
                    const int32_t Level = std::clamp(AttrIntOr(Child, "w:ilvl", 0), 0, 8);
                    List->Levels[size_t(Level)].StartNumber = std::clamp(AttrIntOr(Restart, "w:val", 1), 0, 32767);
                }
            }
    }
    Current = Saved;
    R.ListsFromTable = true;
}

// The order matters: defaults first, then the styles with their links still as ids, then the ids
// turned into indexes, the inheritance put right, and the full formats worked out. Links from
// lists to numbering styles come last. Fonts, theme and numbering have to be read already.
void TDocxReader::ReadStyles() {
    // Half-points, so 10 points; a size in the document defaults replaces it.
    R.DefaultCharFormat[csSize] = 20;
    StylesPart = Pkg.OpenByType("", "wordprocessingml.styles+xml", false);
    const TXML* Root = StylesPart.Root;
    NumberingStyles = std::make_unique<TStyleList>(&Doc);

    const TXML* Defaults = Root->FindChild("w:docDefaults");
    if (Defaults != EmptyXMLNode) {
        // Read before InStyleDef goes on, so a switched-on toggle is stored here as 1 and not as a
        // style's toggle value.
        ReadParProps(Defaults->FindChild("w:pPrDefault")->FindChild("w:pPr"), R.DefaultParFormat, false);
        ReadRunProps(Defaults->FindChild("w:rPrDefault")->FindChild("w:rPr"), R.DefaultCharFormat);
        const int32_t Language = NodeIntOr(Defaults->FindChild("qdx:defLang"), 0);
        Doc.FileState.DefaultLanguage = Language >= 0 && Language <= 0xFFFF ? Language : 0;
    }

    TStyleList& Paragraph = *Doc.Styles;
    for (const TXML* Node : Root->Items) {
        if (DocxElementIndex(Node) != El("style")) continue;
        const std::string Type = AttrAscii(Node, "w:type");
        // A style without a type counts as a paragraph style. Types other than these three, such
        // as table styles, are skipped.
        TStyleList* Target = Type == "character" ? R.ReaderStyles.get()
                             : Type == "numbering" ? NumberingStyles.get()
                             : Type.empty() || Type == "paragraph" ? &Paragraph
                                                                   : nullptr;
        if (!Target) continue;
        auto Style = std::make_unique<TStyle>(Target);
        Style->DocxStyleId = AttrAscii(Node, "w:styleId");
        Style->Name = Style->DisplayName = DocxNarrow(AttrText(Node->FindChild("w:name"), "w:val"));
        // Kept as text for now, because the style named may stand further down the file and have
        // no index yet.
        Style->DocxBasedOnId = ReadDocxVal(Node->FindChild("w:basedOn"));
        Style->DocxNextId = ReadDocxVal(Node->FindChild("w:next"));
        // Makes the toggles store their style values and w:numPr act as in a style. It has to be
        // off again before body paragraphs are read.
        InStyleDef = true;
        ReadParProps(Node->FindChild("w:pPr"), Style->ParFormat, false);
        ReadRunProps(Node->FindChild("w:rPr"), Style->CharFormat);
        InStyleDef = false;
        const int32_t HotKey = NodeIntOr(Node->FindChild("qdx:hotKey"), 0);
        Style->HotKey = HotKey > 0 && HotKey <= 0xFFFF ? uint32_t(HotKey) : 0;
        // The count before adding is the index the style is about to get.
        Style->SourceNumber = Target->Count();
        bool IsDefault = false;
        ReadDocxBoolAttr(Node, "w:default", IsDefault);
        // The first paragraph style marked as default wins; later marks are ignored.
        if (IsDefault && Target == &Paragraph && DefaultParStyle < 0) DefaultParStyle = Paragraph.Count();
        Target->AddStyle(std::move(Style));
    }

    const int32_t Count = Paragraph.Count();
    for (int32_t I = Count - 1; I >= 0; --I) {
        TStyle& S = *Paragraph.Items[size_t(I)];
        S.BasedOn = DocxStyleIndex(Paragraph, S.DocxBasedOnId);
        const int32_t Next = DocxStyleIndex(Paragraph, S.DocxNextId);
        // A style without a known successor is followed by itself.
        S.NextStyle = Next >= 0 ? Next : I;
        // Each paragraph style's format names the style itself, replacing anything a w:pStyle
        // inside the definition had put there.
        SetParFormatField(S.ParFormat, paStyle, I);
    }
    // Self-references and cycles of the based-on chains.
    FixStyleInheritance(Paragraph, R.DefaultCharFormat, R.DefaultParFormat);

    // Both arrays run parallel to the paragraph styles, by index. Adding or moving a style
    // afterwards would make them point to the wrong one.
    StyleChar.assign(size_t(Count), TCharFormat{});
    StylePar.assign(size_t(Count), TParFormat{});
    for (int32_t I = Count - 1; I >= 0; --I) {
        TStyle& S = *Paragraph.Items[size_t(I)];
        // A style without a base has no chain to take a font from, so the default font is written
        // into the style itself.
        if (S.BasedOn < 0 && S.CharFormat[csFont] == UnsetInt32) S.CharFormat[csFont] = R.DefaultCharFormat[csFont];
        // The gaps are filled in copies, so the style keeps only its own values and still shows
        // what it inherits.
        TCharFormat Chars = S.CharFormat;
        TParFormat Pars = S.ParFormat;
        // A base only fills what is still unset, so a style met earlier in the chain wins over a
        // later one: with the size unset here, 24 in the first base and 28 in the next, the result
        // is 24. Tab stops are joined along the whole chain.
        for (int32_t P : StyleBaseChain(Paragraph, I)) {
            CharFormatFillUnset(Chars, Paragraph.Items[size_t(P)]->CharFormat);
            MergeParFormat(Pars, Paragraph.Items[size_t(P)]->ParFormat);
        }
        StyleChar[size_t(I)] = Chars;
        StylePar[size_t(I)] = Pars;
    }

    // A list that refers to a numbering style takes its content from the list that this style
    // names in its w:numPr. This can only be done now, once the numbering styles have been read.
    for (auto& List : Doc.Lists) {
        if (List->LinkedStyleId.empty()) continue;
        const int32_t Index = DocxStyleIndex(*NumberingStyles, List->LinkedStyleId);
        if (Index < 0) continue;
        const int32_t Ref = GetParFormatField(NumberingStyles->Items[size_t(Index)]->ParFormat, paList);
        const TAutoList* Linked = Ref == UnsetInt32 ? nullptr : ListOfRef(Ref);
        // When the style points back to this same list there is nothing to copy, and the list
        // keeps its own levels.
        if (Linked && Linked != List.get()) List->Assign(*Linked);
    }
}

} // namespace docx
} // namespace qv
