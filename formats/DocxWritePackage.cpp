// The DOCX package as it is written: content types, relationships, the document
// properties, the settings, the style preparation, the numbering and the styles,
// then the parts zipped in the staging folder and handed to the save routine.
#include "formats/DocxWriter.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "files/DocWriter.h"
#include "formats/DocxInternal.h"
#include "foundation/DateFormats.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ProgramVersion.h"
#include "foundation/Units.h"
#include "foundation/XML.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>

namespace qv {
namespace docx {

namespace {

const std::string OoxmlBase = "http://schemas.openxmlformats.org/";

std::string OoxmlNamespace(const std::string& Path) { return OoxmlBase + Path; }
// Path brings its own leading slash, since nothing is put between the two halves: "/settings"
// gives ".../2006/relationships/settings". Package-level relationship types have a different base
// and are built without this helper.
std::string OfficeRelationshipType(const std::string& Path) {
    return OoxmlBase + "officeDocument/2006/relationships" + Path;
}
std::string WordprocessingContentType(const std::string& Kind) {
    return "application/vnd.openxmlformats-officedocument.wordprocessingml." + Kind + "+xml";
}

// Addressed by position: AddDefaultType takes the row index, and Write asks for 3 (rels) and 5
// (xml). Inserting or sorting rows means changing those indexes and the bound of 6 together.
const char* const DefaultTypes[6][2] = {
    {"emf", "image/x-emf"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"wmf", "image/x-wmf"},
    {"xml", "application/xml"},
};

const char* const XmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

// The part names of relationships: folder, "_rels/", file name, ".rels".
std::string RelsNameOf(const std::string& PartPath) {
    // "word/document.xml" becomes "word/_rels/document.xml.rels". A path without a slash gets an
    // empty folder, so "a.xml" becomes "_rels/a.xml.rels".
    const size_t Slash = PartPath.rfind('/');
    const std::string Folder = Slash == std::string::npos ? std::string() : PartPath.substr(0, Slash + 1);
    const std::string File = Slash == std::string::npos ? PartPath : PartPath.substr(Slash + 1);
    return Folder + "_rels/" + File + ".rels";
}

// Sets a switch for one write and puts it back however the write ends.
template <class T>
class TSwitchGuard {
public:
    // The old value is copied in the initializer list, before the body overwrites the target.
    TSwitchGuard(T& Target, T Value) : FTarget(Target), FSaved(Target) { Target = Value; }
    ~TSwitchGuard() { FTarget = FSaved; }
    // A copy would restore the switch a second time, possibly after someone else has set it again,
    // so copying is ruled out.
    TSwitchGuard(const TSwitchGuard&) = delete;
    TSwitchGuard& operator=(const TSwitchGuard&) = delete;

private:
    // Held by reference, so the switch must outlive the guard.
    T& FTarget;
    T FSaved;
};

// Differs from AddTextChild in setting Tag to 1. The program's own qdx: values in this file go
// through here, directly or by way of the integer form below; their prefix is not declared on the
// roots they hang under.
void AddDocxComment(TXML* Parent, const std::string& Name, const WideString& Text) {
    TXML* Node = Parent->AddChild(Name);
    Node->Text = Text;
    Node->Tag = 1;
}

void AddDocxIntComment(TXML* Parent, const std::string& Name, int32_t Value) {
    AddDocxComment(Parent, Name, Utf8ToWide(std::to_string(Value)));
}

void AddTextChild(TXML* Parent, const std::string& Name, const WideString& Text) {
    Parent->AddChild(Name)->Text = Text;
}

// Returns nullptr for a number style that has no name here. The numbering writer then leaves out
// w:numFmt, which readers take as decimal.
const char* NumberStyleName(int32_t Style) {
    switch (Style) {
    case 23: return "bullet";
    case 6: return "cardinalText";
    case 0: return "decimal";
    case 22: return "decimalZero";
    case 4: return "lowerLetter";
    case 2: return "lowerRoman";
    case 255: return "none";
    case 5: return "ordinal";
    case 7: return "ordinalText";
    case 3: return "upperLetter";
    case 1: return "upperRoman";
    // The explicit cases win; IsBulletStyle is asked only about values not listed above.
    default: return IsBulletStyle(Style) ? "bullet" : nullptr;
    }
}

} // namespace

TDocxWriter::TDocxWriter(TDocWriter& Writer) : W(Writer), Doc(Writer.Doc) {}

// Runs after success, failure and exceptions alike, so it is the one place that frees the trees
// and removes the staging folder. In RelsOf the values are released here, while the keys merely
// point at the owning parts.
TDocxWriter::~TDocxWriter() {
    for (TXML* Part : Parts) ReleaseXMLTree(Part);
    for (auto& [Owner, Rels] : RelsOf) ReleaseXMLTree(Rels);
    ReleaseXMLTree(Types);
    ReleaseXMLTree(PackageRels);
    ClearXMLAttributes();
    ZipMemoryPath.clear();
    ZipMemoryData.reset();
    // Empty when no temporary folder could be made; there is nothing to delete then.
    if (!Staging.empty()) DeleteFolderTree(Staging);
}

const TDocRange& TDocxWriter::Range() const { return W.Request.Range; }

// ---------------------------------------------------------------------------
// Package bookkeeping

TXML* TDocxWriter::NewPart(const std::string& Name, const std::string& RootName) {
    TXML* Root = NewXMLNode();
    Root->Name = RootName;
    Root->Path = Name;
    Parts.push_back(Root);
    return Root;
}

void TDocxWriter::AddDefaultType(int Index) {
    // An index out of range and a repeated request are both ignored, so callers may ask for a type
    // each time they need it and the extension is still declared once.
    if (Index < 0 || Index >= 6 || DefaultDeclared[size_t(Index)]) return;
    DefaultDeclared[size_t(Index)] = true;
    TXML* Node = Types->AddChild("Default");
    Node->AddAttr("Extension", DefaultTypes[Index][0]);
    Node->AddAttr("ContentType", DefaultTypes[Index][1]);
}

// PartName starts with a slash here, unlike the name given to NewPart. Repeats are not filtered,
// so call it once for a part: a package may not hold two overrides for the same name.
void TDocxWriter::AddOverride(const std::string& PartName, const std::string& ContentType) {
    TXML* Node = Types->AddChild("Override");
    Node->AddAttr("PartName", PartName);
    Node->AddAttr("ContentType", ContentType);
}

// Returns the id by which Owner's XML refers to Target, creating Owner's relationship part on
// first use. Owner->Path must already be set, because the name of that part is derived from it.
std::string TDocxWriter::AddRelationship(TXML* Owner, const std::string& Type, const std::string& Target) {
    // A reference into the map: the lookup inserts a null entry for a new owner, and the
    // assignment below fills it in place.
    TXML*& Rels = RelsOf[Owner];
    if (!Rels) {
        Rels = NewXMLNode();
        Rels->Name = "Relationships";
        Rels->Path = RelsNameOf(Owner->Path);
        Rels->AddAttr("xmlns", OoxmlBase + "package/2006/relationships");
    }
    const WideString WideTarget = Utf8ToWide(Target);
    // A target already linked from this owner gives back its existing id, so a picture used twice
    // shares one relationship. Only the target is compared, not the type. The search runs from the
    // newest entry backwards.
    for (auto It = Rels->Items.rbegin(); It != Rels->Items.rend(); ++It) {
        WideString Existing, Id;
        if ((*It)->FindAttr("Target", Existing) && Existing == WideTarget && (*It)->FindAttr("Id", Id)) return WideToUtf8(Id);
    }
    // One counter serves all owners, so ids are unique across parts but may have gaps within one.
    // Starting from 0, the settings link made first in Write becomes rId0 of the document part.
    const std::string Id = "rId" + std::to_string(RelCounter++);
    TXML* Node = Rels->AddChild("Relationship");
    Node->AddAttr("Id", Id);
    Node->AddAttr("Type", Type);
    Node->AddAttrW("Target", WideTarget);
    return Id;
}

void TDocxWriter::AddNamespaces(TXML* Root) {
    Root->AddAttr("xmlns:mc", OoxmlNamespace("markup-compatibility/2006"));
    Root->AddAttr("xmlns:o", "urn:schemas-microsoft-com:office:office");
    Root->AddAttr("xmlns:r", OoxmlNamespace("officeDocument/2006/relationships"));
    Root->AddAttr("xmlns:m", OoxmlNamespace("officeDocument/2006/math"));
    Root->AddAttr("xmlns:v", "urn:schemas-microsoft-com:vml");
    Root->AddAttr("xmlns:wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing");
    Root->AddAttr("xmlns:wp", OoxmlNamespace("drawingml/2006/wordprocessingDrawing"));
    Root->AddAttr("xmlns:w10", "urn:schemas-microsoft-com:office:word");
    Root->AddAttr("xmlns:w", OoxmlNamespace("wordprocessingml/2006/main"));
    Root->AddAttr("xmlns:wne", "http://schemas.microsoft.com/office/word/2006/wordml");
    Root->AddAttr("xmlns:w15", "http://schemas.microsoft.com/office/word/2012/wordml");
    // Readers that do not know w15 may skip its markup instead of rejecting the file. A prefix
    // named here must also be declared on the root, as is done just above.
    Root->AddAttr("mc:Ignorable", "w15");
}

// ---------------------------------------------------------------------------
// Properties and settings

void TDocxWriter::WriteProperties() {
    const TDocProps& P = Doc.DocProps;
    const TDocFileState& S = Doc.FileState;
    // A selection or clipboard write is not a revision of the document, so cp:revision is left out
    // for it further down.
    const bool Selection = S.SavingSelection || Doc.Switch(dsWritingClipboardPart);

    AddOverride("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    TXML* Core = NewPart("docProps/core.xml", "cp:coreProperties");
    Core->AddAttr("xmlns:cp", OoxmlNamespace("package/2006/metadata/core-properties"));
    Core->AddAttr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    Core->AddAttr("xmlns:dcterms", "http://purl.org/dc/terms/");
    Core->AddAttr("xmlns:dcmitype", "http://purl.org/dc/dcmitype/");
    Core->AddAttr("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    if (!P.Author.empty()) {
        AddTextChild(Core, "dc:creator", P.Author);
        // The last author falls back to the author, and neither element is written while the
        // author is empty.
        AddTextChild(Core, "cp:lastModifiedBy", P.LastAuthor.empty() ? P.Author : P.LastAuthor);
    }
    // The times go out in UTC, labelled "Z".
    auto Date = [&](const std::string& Name, TDateTime Value, bool Typed) {
        TXML* Node = Core->AddChild(Name);
        // The dcterms elements need this type attribute in the core properties part;
        // cp:lastPrinted must go without it.
        if (Typed) Node->AddAttr("xsi:type", "dcterms:W3CDTF");
        Node->Text = Cp1252ToWide(FormatIso8601(Value));
    };
    // A time of 0 means the date is not set. The revision time is left out as well when it equals
    // the creation time.
    if (P.CreationTime != 0) Date("dcterms:created", P.CreationTime, true);
    if (P.RevisionTime != 0 && P.RevisionTime != P.CreationTime) Date("dcterms:modified", P.RevisionTime, true);
    if (P.PrintTime != 0) Date("cp:lastPrinted", P.PrintTime, false);
    if (!P.Title.empty()) AddTextChild(Core, "dc:title", P.Title);
    if (!P.Subject.empty()) AddTextChild(Core, "dc:subject", P.Subject);
    if (!P.Category.empty()) AddTextChild(Core, "cp:category", P.Category);
    if (!P.Keywords.empty()) AddTextChild(Core, "cp:keywords", P.Keywords);
    if (!Selection) Core->AddChild("cp:revision")->SetTextInt(P.RevisionNumber);
    if (P.Version != 0) Core->AddChild("cp:version")->SetTextInt(P.Version);
    if (!P.Comments.empty()) AddTextChild(Core, "dc:description", P.Comments);

    AddOverride("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    TXML* App = NewPart("docProps/app.xml", "Properties");
    App->AddAttr("xmlns", OoxmlNamespace("officeDocument/2006/extended-properties"));
    App->AddAttr("xmlns:vt", OoxmlNamespace("officeDocument/2006/docPropsVTypes"));
    // Statistics of zero are omitted, whereas the paragraph count below is written in any case and
    // covers the main story alone.
    if (P.Characters > 0) App->AddChild("Characters")->SetTextInt(P.Characters);
    if (P.CharactersWithSpaces > 0) App->AddChild("CharactersWithSpaces")->SetTextInt(P.CharactersWithSpaces);
    if (P.Words > 0) App->AddChild("Words")->SetTextInt(P.Words);
    if (P.Pages > 0) App->AddChild("Pages")->SetTextInt(P.Pages);
    if (!P.Manager.empty()) AddTextChild(App, "Manager", P.Manager);
    if (!P.Company.empty()) AddTextChild(App, "Company", P.Company);
    App->AddChild("Paragraphs")->SetTextInt(Doc.StoryParCounts[stMain]);
    App->AddChild("Application")->Text = u"Quenvale Word Processor";
    AddDocxComment(App, "qdx:appVersion", Utf8ToWide(ProgramVersion));
    // A copy does not carry the caret position, even with the option on. A position of 0 is not
    // written either, so its absence stands for the start.
    const bool Copy = (W.Request.Flags & dsfCopy) != 0;
    if ((Options.LoadSave.Flags & 8) && !Copy) {
        if (Doc.Caret.Par > 0) AddDocxIntComment(App, "qdx:caretPosPar", Doc.Caret.Par);
        if (Doc.Caret.Offset > 0) AddDocxIntComment(App, "qdx:caretPosChar", Doc.Caret.Offset);
    }
    // Both 0 and 0x7FFFFFFF count as no target.
    const bool HasTarget = S.WritingTarget != 0 && S.WritingTargetEnd != 0x7FFFFFFF;
    // An ordinary save writes the target whenever there is one. A copy writes it only if it is
    // also a safe copy or a backup, or if VizoBank is set.
    if (HasTarget && (!Copy || S.MakingSafeCopy || S.MakingBackup || S.VizoBank)) {
        AddDocxIntComment(App, "qdx:wrtTargType", S.WritingTargetKind);
        AddDocxIntComment(App, "qdx:wrtTarg", S.WritingTarget);
        AddDocxIntComment(App, "qdx:wrtTargRelTo", S.WritingTargetRelTo);
    }
    if (S.TableSelectionCopy) AddDocxIntComment(App, "qdx:tblSelType", S.TableSelectionKind);
}

// DocumentPart must exist already, since the relationship to the settings hangs on it.
void TDocxWriter::WriteSettings() {
    AddOverride("/word/settings.xml", WordprocessingContentType("settings"));
    AddRelationship(DocumentPart, OfficeRelationshipType("/settings"), "settings.xml");
    TXML* Root = NewPart("word/settings.xml", "w:settings");
    Root->AddAttr("xmlns:o", "urn:schemas-microsoft-com:office:office");
    Root->AddAttr("xmlns:r", OoxmlNamespace("officeDocument/2006/relationships"));
    Root->AddAttr("xmlns:m", OoxmlNamespace("officeDocument/2006/math"));
    Root->AddAttr("xmlns:v", "urn:schemas-microsoft-com:vml");
    Root->AddAttr("xmlns:w10", "urn:schemas-microsoft-com:office:word");
    Root->AddAttr("xmlns:w", OoxmlNamespace("wordprocessingml/2006/main"));
    Root->AddAttr("xmlns:sl", OoxmlNamespace("schemaLibrary/2006/main"));
    // The document's own zoom, not the one a preview applies for the moment.
    const int32_t Zoom = Doc.PrintPreview && Doc.OwnZoomSettings.Zoom > 0 ? Doc.OwnZoomSettings.Zoom : Doc.Zoom;
    // Tests the same condition as the zoom above, so that percent and fit mode come from the same
    // source. A preview whose stored zoom is 0 falls back to the current values for both.
    const int32_t Fit = Doc.PrintPreview && Doc.OwnZoomSettings.Zoom > 0 ? Doc.OwnZoomSettings.FitMode : Doc.FitMode;
    static const char* const ZoomNames[] = {"none", "bestFit", "textFit", "fullPage"};
    // In the order of the standard's schema.
    TXML* ZoomNode = Root->AddChild("w:zoom");
    // The clamp keeps the index inside ZoomNames: -1 gives "none" and 7 gives "fullPage".
    ZoomNode->AddWVal(ZoomNames[std::clamp<int32_t>(Fit, 0, 3)]);
    ZoomNode->AddWAttrInt("percent", Zoom);
    // DOCX keeps mirrored margins and even/odd headers once for the whole document, so the first
    // section decides for all. Without sections both elements are left out.
    const TPageParams* First = Doc.Sections.empty() ? nullptr : &Doc.Sections.front()->PageParams;
    if (First && First->MirrorMargins) Root->AddChild("w:mirrorMargins");
    Root->AddChild("w:defaultTabStop")->AddWAttrInt("val", Doc.DefaultTab);
    if (Doc.HyphenateAuto) Root->AddChild("w:autoHyphenation");
    Root->AddChild("w:hyphenationZone")->AddWAttrInt("val", Doc.HyphenationZone);
    if (!Doc.HyphenateCaps) Root->AddChild("w:doNotHyphenateCaps");
    if (First && First->FacingPages) Root->AddChild("w:evenAndOddHeaders");
    // Pass 0 handles footnotes and pass 1 endnotes. Each lists ids 0 and 1, which the notes parts
    // must use for the special separator notes, not for ordinary ones.
    for (int Kind = 0; Kind < 2; ++Kind) {
        if (!(Kind == 0 ? W.HasFootnotes : W.HasEndnotes)) continue;
        TXML* Pr = Root->AddChild(Kind == 0 ? "w:footnotePr" : "w:endnotePr");
        for (int Id = 0; Id < 2; ++Id) Pr->AddChild(Kind == 0 ? "w:footnote" : "w:endnote")->AddWAttrInt("id", Id);
    }
}

// ---------------------------------------------------------------------------
// Styles and numbering

void TDocxWriter::PrepareStyles() {
    // The level links are made afresh by the numbering writer from the styles.
    // The note reference styles of this save.
    const int32_t Count = Doc.Styles->Count();
    // The size before the push is the index the new entry gets. These entries must be added before
    // the ids are handed out at the end of the method.
    if (W.HasFootnotes) {
        FootnoteRefStyle = int32_t(TempStyles.size());
        TempStyles.push_back({"Footnote Reference", "", 38, Doc.FootnoteRefFormat});
    }
    if (W.HasEndnotes) {
        EndnoteRefStyle = int32_t(TempStyles.size());
        TempStyles.push_back({"Endnote Reference", "", 42, Doc.EndnoteRefFormat});
    }
    // Ids: the letters and digits of the name, else "Style%d".
    std::vector<AnsiString> Taken;
    // Shared by all fallback ids, so the search for a free one goes on from the last number tried.
    int32_t Counter = 0;
    auto MakeId = [&](const AnsiString& Name) {
        AnsiString Id = DocxIdOfName(Name);
        // With "Heading 1" already holding "Heading1", a style named "Heading-1" would reduce to
        // the same id and gets "Style0" instead. The loop repeats because a document style may
        // itself be called "Style0".
        if (Id.empty() || std::find(Taken.begin(), Taken.end(), Id) != Taken.end()) {
            do Id = "Style" + std::to_string(Counter++);
            while (std::find(Taken.begin(), Taken.end(), Id) != Taken.end());
        }
        Taken.push_back(Id);
        return Id;
    };
    // Document styles choose first, so a user's own "Footnote Reference" keeps the plain id and
    // the temporary style takes a numbered one. The id is stored in the document's style, where
    // the numbering and style writers read it.
    for (int32_t I = 0; I < Count; ++I) Doc.Styles->Items[size_t(I)]->DocxStyleId = MakeId(Doc.Styles->Items[size_t(I)]->Name);
    for (TDocxTempStyle& T : TempStyles) T.Id = MakeId(T.Name);
}

void TDocxWriter::WriteNumbering() {
    // Without lists there is no part, no content type and no relationship; a link to an absent
    // part would make the package invalid.
    if (W.UsedLists.empty()) return;
    AddOverride("/word/numbering.xml", WordprocessingContentType("numbering"));
    AddRelationship(DocumentPart, OfficeRelationshipType("/numbering"), "numbering.xml");
    TXML* Root = NewPart("word/numbering.xml", "w:numbering");
    Root->AddAttr("xmlns:ve", OoxmlNamespace("markup-compatibility/2006"));
    Root->AddAttr("xmlns:o", "urn:schemas-microsoft-com:office:office");
    Root->AddAttr("xmlns:r", OoxmlNamespace("officeDocument/2006/relationships"));
    Root->AddAttr("xmlns:m", OoxmlNamespace("officeDocument/2006/math"));
    Root->AddAttr("xmlns:v", "urn:schemas-microsoft-com:vml");
    Root->AddAttr("xmlns:wp", OoxmlNamespace("drawingml/2006/wordprocessingDrawing"));
    Root->AddAttr("xmlns:w10", "urn:schemas-microsoft-com:office:word");
    Root->AddAttr("xmlns:w", OoxmlNamespace("wordprocessingml/2006/main"));
    Root->AddAttr("xmlns:wne", "http://schemas.microsoft.com/office/word/2006/wordml");
    // An r:id is looked up in the relationships of the part it stands in. The bullet pictures
    // therefore belong to the numbering part while it is written, and the previous part is put
    // back at the end.
    TXML* SavedPart = PicturePart;
    PicturePart = Root;

    // Picture bullets, numbered from 0 in the order they are met.
    std::map<const TShape*, int32_t> BulletIds;
    // UsedLists is walked backwards here and in both loops below, so bullets, abstract lists and
    // list instances come out in the same order.
    for (auto It = W.UsedLists.rbegin(); It != W.UsedLists.rend(); ++It)
        for (int32_t L = 0; L < (*It)->UsedLevelCount(); ++L) {
            TShape* Picture = (*It)->Levels[size_t(L)].PictureBullet;
            // A picture shared by several levels is written once, and the levels refer to the same
            // id.
            if (!Picture || BulletIds.count(Picture)) continue;
            // The size is read before the insertion, so the first picture gets 0 and the second 1.
            const int32_t Id = int32_t(BulletIds.size());
            BulletIds[Picture] = Id;
            TXML* Bullet = Root->AddChild("w:numPicBullet");
            Bullet->AddWAttrInt("numPicBulletId", Id);
            WriteVmlPictureBullet(*Picture, Bullet);
        }

    // The level links: the style with the lowest index that names a list level.
    std::map<std::pair<const TAutoList*, int32_t>, int32_t> Linked;
    // Counting down lets a lower index overwrite a higher one: if styles 5 and 2 both name level 0
    // of a list, 2 remains. A w:lvl can hold just one w:pStyle.
    for (int32_t I = Doc.Styles->Count() - 1; I >= 0; --I) {
        const TStyle& S = *Doc.Styles->Items[size_t(I)];
        const TAutoList* List = S.List();
        const int32_t Level = GetParFormatField(S.ParFormat, paListLevel);
        // The link needs both a list and a set level. The key holds the effective level, to match
        // the level index used in the loop below.
        if (List && Level != UnsetInt32) Linked[{List, List->EffectiveLevel(Level)}] = I;
    }

    for (auto It = W.UsedLists.rbegin(); It != W.UsedLists.rend(); ++It) {
        const TAutoList& List = **It;
        // Each list has one abstract definition and one instance, and both carry this same number.
        const int32_t Number = W.ListNumber(&List);
        TXML* Abstract = Root->AddChild("w:abstractNum");
        Abstract->AddWAttrInt("abstractNumId", Number);
        // SingleLevel is tested first and wins over the hybrid flag.
        Abstract->AddChild("w:multiLevelType")
            ->AddWVal(List.SingleLevel                    ? "singleLevel"
                      : (List.Flags & ListFlagHybrid) != 0 ? "hybridMultilevel"
                                                           : "multilevel");
        for (int32_t L = 0; L < List.UsedLevelCount(); ++L) {
            const TListLevel& Level = List.Levels[size_t(L)];
            TXML* Lvl = Abstract->AddChild("w:lvl");
            Lvl->AddWAttrInt("ilvl", L);
            // In the order of the standard's schema.
            Lvl->AddChild("w:start")->AddWAttrInt("val", Level.StartNumber);
            if (const char* Name = NumberStyleName(Level.NumberStyle)) Lvl->AddChild("w:numFmt")->AddWVal(Name);
            // A restart value of 0 tells readers never to restart this level after a higher one.
            if (Level.NoRestart) Lvl->AddChild("w:lvlRestart")->AddWVal("0");
            auto Link = Linked.find({&List, L});
            if (Link != Linked.end()) Lvl->AddChild("w:pStyle")->AddWVal(Doc.Styles->Items[size_t(Link->second)]->DocxStyleId);
            if (Level.Legal) Lvl->AddChild("w:isLgl");
            static const char* const Follow[] = {"tab", "space", "nothing"};
            // Values above 2 are treated as 2, "nothing", which keeps the index inside the table.
            Lvl->AddChild("w:suff")->AddWVal(Follow[std::min<int>(Level.Follow, 2)]);
            WideString Text;
            for (char16_t C : Level.LevelText) {
                // Characters 0 to 8 in the level text stand for the number of that level, counted
                // from 0, while DOCX writes them as %1 to %9. Character 0, a dot, character 1 and
                // a dot thus become "%1.%2.".
                if (C <= 8) {
                    Text += u'%';
                    Text += char16_t(u'1' + C);
                } else Text += C;
            }
            Lvl->AddChild("w:lvlText")->AddAttrW("w:val", Text);
            if (Level.PictureBullet && BulletIds.count(Level.PictureBullet))
                Lvl->AddChild("w:lvlPicBulletId")->AddWAttrInt("val", BulletIds[Level.PictureBullet]);
            static const char* const Jc[] = {"left", "center", "right"};
            Lvl->AddChild("w:lvlJc")->AddWVal(Jc[std::min<int>(Level.Alignment, 2)]);
            // The schema wants the paragraph properties before the run properties, and both after
            // w:lvlJc.
            WriteParProps(Level.ParFormat, Lvl);
            WriteRunProps(Level.CharFormat, Lvl);
        }
    }
    // A second pass, because the schema puts all w:num elements after the last w:abstractNum.
    for (auto It = W.UsedLists.rbegin(); It != W.UsedLists.rend(); ++It) {
        const int32_t Number = W.ListNumber(*It);
        TXML* Num = Root->AddChild("w:num");
        Num->AddWAttrInt("numId", Number);
        Num->AddChild("w:abstractNumId")->AddWAttrInt("val", Number);
    }
    PicturePart = SavedPart;
}

void TDocxWriter::WriteStyles() {
    // The guard resets the flag on every way out, so an exception from the property writers cannot
    // leave it on.
    TSwitchGuard<bool> Styles(WritingStyles, true);
    AddOverride("/word/styles.xml", WordprocessingContentType("styles"));
    AddRelationship(DocumentPart, OfficeRelationshipType("/styles"), "styles.xml");
    TXML* Root = NewPart("word/styles.xml", "w:styles");
    Root->AddAttr("xmlns:r", OoxmlNamespace("officeDocument/2006/relationships"));
    Root->AddAttr("xmlns:w", OoxmlNamespace("wordprocessingml/2006/main"));

    // The defaults: font, size and the language at the start; line spacing and
    // the space around paragraphs.
    CharFormatClear(DefaultChars);
    DefaultChars[csFont] = DefaultCharFormat[csFont];
    DefaultChars[csSize] = 20;
    // The language at the start of the saved range stands for the whole document. 0 means no
    // language and is turned into unset, so that it does not count as a value.
    DefaultChars[csLanguage] = Doc.LanguageAt(Range().Start.Par, 0);
    if (DefaultChars[csLanguage] == 0) DefaultChars[csLanguage] = UnsetInt32;
    // Only the four spacing fields are taken from the program's defaults; the others stay as
    // ClearParFormat has them.
    TParFormat DefaultPars = ClearParFormat;
    for (int A : {int(paLineSpacing), int(paLineRule), int(paSpaceBefore), int(paSpaceAfter)})
        CopyParFormatField(DefaultPars, A, DefaultParFormat);
    TXML* Defaults = Root->AddChild("w:docDefaults");
    WriteRunProps(DefaultChars, Defaults->AddChild("w:rPrDefault"));
    WriteParProps(DefaultPars, Defaults->AddChild("w:pPrDefault"));
    if (Doc.FileState.DefaultLanguage != 0) AddDocxIntComment(Defaults, "qdx:defLang", Doc.FileState.DefaultLanguage);

    // Each style's formats resolved from its chain, the gaps filled from the defaults.
    const int32_t Count = Doc.Styles->Count();
    // Indexed by style and filled completely before the first style is written, because a style
    // may be based on one with a higher index.
    StyleChar.assign(size_t(Count), TCharFormat{});
    StylePar.assign(size_t(Count), TParFormat{});
    TCharFormat FillChars = DefaultCharFormat;
    // The values declared in the document defaults above are laid over the program's own, so that
    // gaps in a style are filled with what the file itself states.
    CharFormatOverwriteSet(FillChars, DefaultChars);
    for (int32_t I = 0; I < Count; ++I) {
        const TStyle& S = *Doc.Styles->Items[size_t(I)];
        TCharFormat Chars;
        TParFormat Pars;
        S.GetEffectiveFormats(&Chars, &Pars, effStartUnset | effListLevelIndents);
        CharFormatFillUnset(Chars, FillChars);
        ParFormatFillUnset(Pars, DefaultParFormat);
        StyleChar[size_t(I)] = Chars;
        StylePar[size_t(I)] = Pars;
    }

    // Changes ASCII letters only, so the result does not depend on the locale and other bytes stay
    // as they are.
    auto Lower = [](AnsiString Name) {
        for (char& C : Name)
            if (C >= 'A' && C <= 'Z') C = char(C + 32);
        return Name;
    };
    for (int32_t I = 0; I < Count; ++I) {
        const TStyle& S = *Doc.Styles->Items[size_t(I)];
        TXML* Style = Root->AddChild("w:style");
        Style->AddWAttr("type", "paragraph");
        // Style 0 is the default paragraph style, the one readers apply to paragraphs that name
        // none.
        if (I == 0) Style->AddWAttr("default", "1");
        Style->AddWAttr("styleId", S.DocxStyleId);
        // Styles in these two ranges are written in lower case, as Word spells such built-in
        // names: "Heading 1" goes out as "heading 1". Ids outside the ranges, such as 28, keep
        // their spelling.
        const bool LowerName = (S.BuiltInId >= 1 && S.BuiltInId <= 27) || (S.BuiltInId >= 29 && S.BuiltInId <= 46);
        Style->AddChild("w:name")->AddWVal(LowerName ? Lower(S.Name) : S.Name);
        // Working copies: the fields dropped below must stay set in the document's own style.
        TCharFormat Chars = S.CharFormat;
        TParFormat Pars = S.ParFormat;
        SetParFormatField(Pars, paStyle, I);
        const TStyle* Base = Doc.Styles->At(S.BasedOn);
        // A style based on itself is written as having no base, which avoids a loop in the file.
        if (Base && S.BasedOn != I) {
            Style->AddChild("w:basedOn")->AddWVal(Base->DocxStyleId);
            const TCharFormat& BaseChars = StyleChar[size_t(S.BasedOn)];
            // A 1 that the resolved base already has is dropped and left to be inherited. A 0 over
            // a base of 1 stays, since it switches the property off.
            for (int Slot : {2, 3, 4, 5, 9, 10, 11, 12, 13, 14})
                if (Chars[Slot] == 1 && BaseChars[Slot] == 1) Chars[Slot] = UnsetInt32;
            // A list value of 0 says "no list". It is dropped as redundant only if the base itself
            // also says 0; over any other base it stays, as it may have to cancel an inherited
            // list. Without a base there is nothing to cancel.
            if (GetParFormatField(Pars, paList) == 0 && GetParFormatField(Base->ParFormat, paList) == 0)
                UnsetParFormatField(Pars, paList);
        } else if (GetParFormatField(Pars, paList) == 0) UnsetParFormatField(Pars, paList);
        // A level without a list means nothing.
        if (IsParFormatFieldUnset(Pars, paList)) UnsetParFormatField(Pars, paListLevel);
        // A style followed by itself needs no w:next, because that is what readers assume when the
        // element is absent.
        if (S.NextStyle >= 0 && S.NextStyle != I)
            if (const TStyle* Next = Doc.Styles->At(S.NextStyle)) Style->AddChild("w:next")->AddWVal(Next->DocxStyleId);
        // The style's own index stays in the format: the tabs find its bases by it.
        WriteParProps(Pars, Style);
        WriteRunProps(Chars, Style);
        if (S.HotKey != 0) AddDocxIntComment(Style, "qdx:hotKey", int32_t(S.HotKey));
    }
    // The note reference styles are character styles without a base. Their names are lowered
    // without a test, which gives "footnote reference" and "endnote reference".
    for (const TDocxTempStyle& T : TempStyles) {
        TXML* Style = Root->AddChild("w:style");
        Style->AddWAttr("type", "character");
        Style->AddWAttr("styleId", T.Id);
        Style->AddChild("w:name")->AddWVal(Lower(T.Name));
        WriteRunProps(T.Format, Style);
    }
}

// The font table: each face the parts name, with its character set, family and
// pitch. Readers take the set from here (the run properties name only the face),
// so a symbol face other than Symbol keeps its signs and a face used in a
// script's set is asked for in that set.
void TDocxWriter::WriteFontTable() {
    // With nothing to list or no font manager the part is skipped altogether, including its
    // content type and relationship.
    if (WrittenFonts.empty() || !FontManagerExists()) return;
    struct TFaceRow {
        // One line of the table. Charset starts at 1, the Windows default set, and Known stays
        // false for a face that is not installed, whose family and pitch are then written as
        // "auto" and "default".
        std::string Name;
        int32_t Charset = 1;
        uint8_t PitchAndFamily = 0;
        bool Known = false;       // installed: family and pitch are the system's
    };
    std::vector<TFaceRow> Rows;
    TFontManager& M = FontManager();
    for (const int32_t Index : WrittenFonts) {
        const TRegFont* Font = M.Font(Index);
        if (!Font) continue;
        TFaceRow Row;
        Row.Name = Font->GetFaceName();
        Row.Charset = Font->Charset;
        if (Font->Installed && Font->FamilyIndex >= 0 && Font->FamilyIndex < int32_t(M.Families.size())) {
            const TFontFamily& Family = *M.Families[size_t(Font->FamilyIndex)];
            // The default set says nothing to a reader, so the installed family's own set takes
            // its place. A set asked for explicitly is kept.
            if (Row.Charset == DEFAULT_CHARSET) Row.Charset = Family.Charset;
            Row.PitchAndFamily = uint8_t(Family.PitchAndFamily);
            Row.Known = true;
        }
        // Faces are matched without regard to case, so "Arial" and "ARIAL" share a row. The cast
        // to uint8_t is needed because std::tolower is undefined for negative char values.
        auto Same = std::find_if(Rows.begin(), Rows.end(), [&](const TFaceRow& R) {
            return R.Name.size() == Row.Name.size() &&
                   std::equal(R.Name.begin(), R.Name.end(), Row.Name.begin(),
                              [](char A, char B) { return std::tolower(uint8_t(A)) == std::tolower(uint8_t(B)); });
        });
        // One row a face; a face used in the symbol set is a symbol face.
        if (Same == Rows.end()) Rows.push_back(Row);
        else if (Row.Charset == SYMBOL_CHARSET) Same->Charset = SYMBOL_CHARSET;
    }
    // Reached when no index led to a registered font.
    if (Rows.empty()) return;
    AddOverride("/word/fontTable.xml", WordprocessingContentType("fontTable"));
    AddRelationship(DocumentPart, OfficeRelationshipType("/fontTable"), "fontTable.xml");
    TXML* Root = NewPart("word/fontTable.xml", "w:fonts");
    Root->AddAttr("xmlns:r", OoxmlNamespace("officeDocument/2006/relationships"));
    Root->AddAttr("xmlns:w", OoxmlNamespace("wordprocessingml/2006/main"));
    static const char* const Families[] = {"auto", "roman", "swiss", "modern", "script", "decorative"};
    for (const TFaceRow& Row : Rows) {
        TXML* Font = Root->AddChild("w:font");
        Font->AddWAttr("name", Row.Name);
        // Two hex digits and the terminator. The clamp to 0..255 guarantees that they fit: 2 gives
        // "02" and 238 gives "EE".
        char Hex[3];
        std::snprintf(Hex, sizeof Hex, "%02X", unsigned(std::clamp(Row.Charset, 0, 255)));
        Font->AddChild("w:charset")->AddWVal(Hex);
        // The high four bits hold the Windows family, whose order the table follows. A value of
        // 0x27 has family 2, "swiss", and its lowest bit set, "variable"; 0x31 would be "modern"
        // and "variable". Families above 5 become "auto".
        const int FamilyNibble = Row.PitchAndFamily >> 4;
        Font->AddChild("w:family")->AddWVal(Row.Known && FamilyNibble <= 5 ? Families[FamilyNibble] : "auto");
        // Text metrics set this bit for variable pitch.
        Font->AddChild("w:pitch")->AddWVal(!Row.Known ? "default" : (Row.PitchAndFamily & TMPF_FIXED_PITCH) ? "variable" : "fixed");
    }
}

// The caller must have set PicturePart to the part that holds Parent, because the r:id written
// here has to resolve there.
void TDocxWriter::WriteVmlPictureBullet(TShape& Shape, TXML* Parent) {
    TXML* Pict = Parent->AddChild("w:pict");
    TXML* VShape = Pict->AddChild("v:shape");
    char Style[96];
    // Sizes are in twentieths of a point, hence the factor 0.05: a width of 240 at 100 percent
    // becomes 12pt.
    std::snprintf(Style, sizeof Style, "width:%gpt;height:%gpt", ScaleByPercent(Shape.Props.GoalWidth, Shape.Props.ScaleX) * 0.05,
                  ScaleByPercent(Shape.Props.GoalHeight, Shape.Props.ScaleY) * 0.05);
    VShape->AddAttr("style", Style);
    const std::string Id = WriteMedia(Shape);
    TXML* Data = VShape->AddChild("v:imagedata");
    Data->AddAttr("r:id", Id);
    Data->AddAttr("o:title", "");
}

// ---------------------------------------------------------------------------
// The whole package

int32_t TDocxWriter::Write() {
    // Both XML switches are global. They are off for the whole write, since trimmed blanks or
    // added line breaks could alter the document's text, and come back when Write returns or
    // throws.
    TSwitchGuard<bool> Trim(XMLTrimText, false);
    TSwitchGuard<bool> Lines(XMLLineBreaks, false);
    ClearXMLAttributes();
    Staging = CreateTempFolder();
    if (Staging.empty()) return WriteFailed;
    // File names are appended directly, so the slash has to be there.
    if (Staging.back() != '/') Staging += '/';

    Types = NewXMLNode();
    Types->Name = "Types";
    Types->Path = "[Content_Types].xml";
    Types->AddAttr("xmlns", OoxmlNamespace("package/2006/content-types"));
    // Rows 3 and 5, rels and xml, are needed by every package.
    AddDefaultType(3);
    AddDefaultType(5);

    // Built by hand because AddRelationship needs an owning part and would draw ids from the
    // shared counter. The root relationships belong to the package itself.
    PackageRels = NewXMLNode();
    PackageRels->Name = "Relationships";
    PackageRels->Path = "_rels/.rels";
    PackageRels->AddAttr("xmlns", OoxmlBase + "package/2006/relationships");
    // The package's own three relationships have fixed ids; the one counter of
    // the other relationship parts starts at 0.
    const std::pair<std::string, const char*> PackageLinks[] = {
        {OfficeRelationshipType("/officeDocument"), "word/document.xml"},
        {OoxmlNamespace("package/2006/relationships/metadata/core-properties"), "docProps/core.xml"},
        {OfficeRelationshipType("/extended-properties"), "docProps/app.xml"}};
    for (size_t I = 0; I < 3; ++I) {
        TXML* Link = PackageRels->AddChild("Relationship");
        Link->AddAttr("Id", "rId" + std::to_string(I + 1));
        Link->AddAttr("Type", PackageLinks[I].first);
        Link->AddAttr("Target", PackageLinks[I].second);
    }

    AddOverride("/word/document.xml", WordprocessingContentType("document.main"));
    // Created before all other parts, since settings, numbering, styles and the font table attach
    // their relationships to it. Its content follows much later.
    DocumentPart = NewPart("word/document.xml", "w:document");
    DocumentPart->PreserveSpace = 1;

    WriteSettings();
    WriteProperties();

    Doc.RebuildFieldIndex();
    Doc.UpdateSectionRanges();
    // The id is the position in Doc.Fields, so the index must be rebuilt first and the fields must
    // not be reordered until the story is written.
    for (size_t I = 0; I < Doc.Fields.size(); ++I) Doc.Fields[I]->FileBookmarkId = int32_t(I);

    // Must come before the next two calls: the numbering links levels to styles by DocxStyleId,
    // and the style writer uses the same ids and the temporary styles.
    PrepareStyles();
    WriteNumbering();
    WriteStyles();

    AddNamespaces(DocumentPart);
    TXML* Body = DocumentPart->AddChild("w:body");
    // From here on, pictures are linked from the document part.
    PicturePart = DocumentPart;
    WriteStory(Range(), DocumentPart, Body);
    // A copied table selection that reaches the end of its last paragraph gets an empty paragraph
    // to close the body.
    if (Doc.FileState.TableSelectionCopy && Range().End.Offset >= Doc.ParLength(Range().End.Par)) Body->AddChild("w:p");

    // Both low bits must be set to skip this; a value of 1, for example, still asks for both notes
    // parts.
    if ((Doc.FileState.NoteSeparators & 3) != 3) {
        EnsureNotesPart(0);
        EnsureNotesPart(1);
    }
    // Comes after styles, story and notes, so that the fonts they use have been collected, and
    // before saving, because it adds a part, an override and a relationship.
    WriteFontTable();

    // Every part to the staging folder; the document part stays in memory for the
    // ZIP writer.
    auto Save = [&](TXML* Root, bool Defer) {
        // The path is switched to the staging location for the write and then put back, so the
        // part keeps its package name. The deferred document part also passes a size hint of 512
        // per paragraph: 51200 for 100 paragraphs.
        const std::string Name = Root->Path;
        Root->Path = PartsRoot() + Name;
        WriteXMLFile(Root, XmlHeader, Defer ? 512 * Doc.ParCount() : 0, Defer);
        Root->Path = Name;
    };
    // The content types and relationships grow with each part, so nothing may be added to them
    // after this point.
    Save(Types, false);
    Save(PackageRels, false);
    for (auto& [Owner, Rels] : RelsOf) Save(Rels, false);
    for (TXML* Part : Parts) Save(Part, Part == DocumentPart);

    // The archive is made beside the parts, then copied out through the save
    // routine, which replaces the target only when all of it was written.
    const std::string Archive = Staging + "package.docx";
    bool Zipped = false;
    {
        // The template argument is spelled out because the global is a pointer to a const map.
        // Closing the block resets it, so it does not go on pointing into this writer.
        TSwitchGuard<const std::map<std::string, std::string>*> Sources(ZipSourceMap, &SourceMap);
        TSwitchGuard<bool> Store(ZipStorePictures, true);
        Zipped = ZipFolder(PartsRoot(), Archive);
    }
    // The document text held for the archive is released before the result is tested, so a failed
    // attempt frees it as well.
    ZipMemoryPath.clear();
    ZipMemoryData.reset();
    if (!Zipped) return WriteFailed;

    std::ifstream In(Archive, std::ios::binary);
    if (!In) return WriteFailed;
    std::vector<char> Buffer(1 << 16);
    // The last read usually comes up short and ends the loop, yet its bytes still count, so gcount
    // decides what is written. An archive of 150000 bytes goes out as 65536, 65536 and 18928.
    while (In) {
        In.read(Buffer.data(), std::streamsize(Buffer.size()));
        const std::streamsize Got = In.gcount();
        if (Got > 0) W.WriteBytes(Buffer.data(), int32_t(Got));
    }
    return WriteSucceeded;
}

} // namespace docx

// Every failure of the package writer is a failure to make the package in the
// staging folder (a full disk, a vanished picture): the user is told, as for any
// other write error, and may try again after making room. A cancel of a later
// write error has been answered already and goes on as it is.
int32_t WriteDocxPackage(TDocWriter& Writer) {
    // Each round is a complete new attempt; the loop ends on success, on an abort, in memory mode,
    // or when the user cancels.
    for (;;) {
        {
            // Lives in its own block so that its destructor has removed the staging folder before
            // the message appears. That gives back the disk space and lets a retry start from an
            // empty state.
            docx::TDocxWriter Docx(Writer);
            try {
                if (Docx.Write() == WriteSucceeded) return WriteSucceeded;
            } catch (const EAbort&) {
                // Passed on without a second message; this handler has to stand before the general
                // one, which would swallow it.
                throw;
            } catch (const std::exception&) {
            }
        }
        // A write to memory shows no message and offers no retry; the caller learns of the failure
        // from the result.
        if (Writer.ToMemory()) return WriteFailed;
        // A document that has no name yet is reported under the name of the target file.
        const std::string Name = Writer.Doc.DocFileName.empty() ? Writer.File.Target() : Writer.Doc.DocFileName;
        if (ShowMessageBox(WriteErrorMessage(Name), mkError, mbsCancelRetry) != mrRetry) return WriteFailed;
    }
}

} // namespace qv
