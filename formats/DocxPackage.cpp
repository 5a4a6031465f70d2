// The DOCX package: [Content_Types].xml, the parts found by content type or by
// relationship, and the order in which the reader takes them. Parts are parsed
// straight from the archive in memory; only pictures are written out, each to a
// temporary file of its own that the picture loader copies.
#include "formats/DocxInternal.h"
#include "formats/DocxWriter.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "files/ReaderRoutines.h"
#include "foundation/Locale.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"

#include <algorithm>
#include <charconv>

namespace qv {
namespace docx {

// Turns an opened archive into document content by locating XML parts, parsing them into trees and
// handing them to the reader in a fixed order. ReadDocxPackage obtains the archive and decides
// what a failure leaves behind, while ReadDocxParts finds the main part, loads notes, settings,
// fonts, numbering and styles, and then walks the body. TDocxPackage owns the parsed trees, so the
// reader's node pointers are valid only while the package lives. Part names reach the parser
// through ResolveTarget when they come from a content type entry or a relationship. The small
// value readers at the top define how missing or malformed attributes behave for the whole reader.
static_assert([] {
    // Starts at 2 because entry 0 is the reserved empty name. The strict comparison also rejects
    // duplicates, so a name inserted out of order stops the build instead of making El miss names.
    for (size_t I = 2; I < ElementNames.size(); ++I)
        if (!(ElementNames[I - 1] < ElementNames[I])) return false;
    return true;
}(), "the element names are sorted for the binary search");

// "w:p" is looked up as "p", while "a:blip" and an unlisted "w:" name both give 0, so a caller
// that must tell those apart has to compare the name itself.
int32_t DocxElementIndex(const TXML* Node) {
    const std::string& Name = Node->Name;
    if (Name.size() <= 2 || Name[0] != 'w' || Name[1] != ':') return 0;
    return El(std::string_view(Name).substr(2));
}

// ---------------------------------------------------------------------------
// Values

WideString AttrText(const TXML* Node, const char* Name) {
    // Missing and empty attributes look the same in the result; use HasAttr where the difference
    // matters.
    WideString Value;
    Node->FindAttr(Name, Value);
    return Value;
}

// The result is UTF-8, so characters outside ASCII are kept rather than dropped.
std::string AttrAscii(const TXML* Node, const char* Name) { return WideToUtf8(AttrText(Node, Name)); }

bool HasAttr(const TXML* Node, const char* Name) {
    WideString Value;
    return Node->FindAttr(Name, Value);
}

bool ParseDocxInt(const WideString& Text, int32_t& Value) {
    if (Text.empty() || Text.size() > 24) return false;
    std::string Narrow;
    for (char16_t C : Text) {
        if (C > 127) return false;
        Narrow += char(C);
    }
    const char* First = Narrow.data();
    const char* Last = First + Narrow.size();
    if (*First == '+') ++First;
    int64_t Parsed = 0;
    const auto [End, Error] = std::from_chars(First, Last, Parsed);
    if (Error != std::errc() || End != Last) return false;
    // Text that fits 64 bits but not 32 is clamped, not refused: "99999999999" gives 2147483647.
    // INT32_MIN itself is never produced. Text too long even for 64 bits has already failed above.
    Value = int32_t(std::clamp<int64_t>(Parsed, INT32_MIN + 1, INT32_MAX));
    return true;
}

// Value is written only on success, because the text goes into a local first and ParseDocxInt
// assigns as its last step. Callers may therefore preload a default.
bool AttrInt(const TXML* Node, const char* Name, int32_t& Value) {
    WideString Text;
    return Node->FindAttr(Name, Text) && ParseDocxInt(Text, Value);
}

int32_t AttrIntOr(const TXML* Node, const char* Name, int32_t Default) {
    int32_t Value = Default;
    return AttrInt(Node, Name, Value) ? Value : Default;
}

std::string ReadDocxVal(const TXML* Node) { return AttrAscii(Node, "w:val"); }

// The bare element means on, as in <w:b/>, which is why a missing value gives true here but leaves
// the target alone in ReadDocxBoolAttr. The comparison is case-sensitive.
bool ReadDocxToggle(const TXML* Node) {
    WideString Value;
    if (!Node->FindAttr("w:val", Value) || Value.empty()) return true;
    return Value == u"on" || Value == u"1" || Value == u"true";
}

void ReadDocxBoolAttr(const TXML* Node, const char* Name, bool& Target) {
    WideString Value;
    if (!Node->FindAttr(Name, Value)) return;
    Target = Value == u"on" || Value == u"1" || Value == u"true";
}

int32_t ParseDocxColor(const std::string& Text) {
    if (Text.size() != 6) return ColorAutomatic;
    // Checking the digits first means the conversion below cannot stop early. As an example,
    // "FF8000" parses to 0xFF8000 and is returned as 0x0080FF, with red and blue swapped.
    for (char C : Text)
        if (!std::isxdigit(static_cast<unsigned char>(C))) return ColorAutomatic;
    uint32_t Rgb = 0;
    std::from_chars(Text.data(), Text.data() + 6, Rgb, 16);
    // Windows order: red in the low byte.
    return int32_t(((Rgb >> 16) & 0xFF) | (Rgb & 0xFF00) | ((Rgb & 0xFF) << 16));
}

int32_t NodeIntOr(const TXML* Node, int32_t Default) {
    int32_t Value = Default;
    return ParseDocxInt(Node->Text, Value) ? Value : Default;
}

// Converts to the default code page, unlike AttrAscii, which gives UTF-8; the two results are not
// interchangeable for names outside ASCII.
AnsiString DocxNarrow(const WideString& Text) { return WideToCodePage(Text, DefaultCodePage); }

// ---------------------------------------------------------------------------
// The package

namespace {

const char* const OfficeDocumentPrefix = "application/vnd.openxmlformats-officedocument.";

// The switches of the XML unit this read sets, restored however it ends.
struct TDocxXmlSwitches {
    // These initializers run before the constructor body, so they capture the caller's settings.
    // Trimming is saved here but set by Parse, as it differs from part to part.
    bool Trim = XMLTrimText, OpenDocument = XMLOpenDocumentMode, ContentNodes = XMLContentNodes;
    bool Neutral = NeutralSpecialChars;
    TDocxXmlSwitches() {
        XMLOpenDocumentMode = false;
        XMLContentNodes = false;
        NeutralSpecialChars = true;
        ClearXMLAttributes();
    }
    ~TDocxXmlSwitches() {
        XMLTrimText = Trim;
        XMLOpenDocumentMode = OpenDocument;
        XMLContentNodes = ContentNodes;
        NeutralSpecialChars = Neutral;
        ClearXMLAttributes();
    }
};

// The trailing slash is kept so that a name can be appended directly: "word/document.xml" gives
// "word/", and a member at the root gives an empty string.
std::string FolderOf(const std::string& Name) {
    const size_t Slash = Name.rfind('/');
    return Slash == std::string::npos ? std::string() : Name.substr(0, Slash + 1);
}

std::string FileNameOf(const std::string& Name) {
    const size_t Slash = Name.rfind('/');
    return Slash == std::string::npos ? Name : Name.substr(Slash + 1);
}

} // namespace

TDocxPackage::TDocxPackage(TUnpackedZip& Z) : Zip(Z), Types(EmptyXMLNode) {}

TDocxPackage::~TDocxPackage() {
    for (TXML* Tree : FTrees) ReleaseXMLTree(Tree);
}

std::string TDocxPackage::ResolveTarget(const std::string& OwnerName, const std::string& Target) {
    if (Target.empty()) return {};
    std::string Path = Target;
    std::replace(Path.begin(), Path.end(), '\\', '/');
    // A drive letter or a scheme names something outside the package.
    if (Path.find(':') != std::string::npos) return {};
    // A leading "/" starts at the package root; anything else at the owner's folder.
    const std::string Joined = Path[0] == '/' ? Path.substr(1) : FolderOf(OwnerName) + Path;
    // Segments works as a stack of folders. With the owner "word/document.xml", the target
    // "../media/a.png" is joined to "word/../media/a.png"; ".." removes "word" and the result is
    // "media/a.png".
    std::vector<std::string> Segments;
    size_t Start = 0;
    while (Start <= Joined.size()) {
        size_t Slash = Joined.find('/', Start);
        if (Slash == std::string::npos) Slash = Joined.size();
        const std::string Segment = Joined.substr(Start, Slash - Start);
        if (Segment == "..") {
            // A ".." with no folder left to remove would climb above the package root, so the
            // whole target is refused rather than cut short.
            if (Segments.empty()) return {};
            Segments.pop_back();
        } else if (!Segment.empty() && Segment != ".") {
            Segments.push_back(Segment);
        }
        Start = Slash + 1;
    }
    std::string Result;
    for (const std::string& S : Segments) {
        if (!Result.empty()) Result += '/';
        Result += S;
    }
    return Result;
}

TXML* TDocxPackage::Parse(const std::string& Name, bool Trim) {
    const int Index = Name.empty() ? -1 : Zip.IndexOf(Name);
    if (Index < 0) return EmptyXMLNode;
    // The key uses the archive's own spelling of the name, so different spellings that IndexOf
    // maps to one member share one tree. Trimming is part of the key because it changes the parsed
    // text.
    const auto Key = std::make_pair(Zip.Names(Index), Trim);
    if (auto Known = FParsed.find(Key); Known != FParsed.end()) return Known->second;
    const std::string Bytes = Zip.ReadMember(Index);
    // The parser takes this setting from a global, so it must be set immediately before each
    // parse; an earlier part may have left the other value.
    XMLTrimText = Trim;
    TXML* Root = ParseXML(Bytes.data(), Bytes.size());
    // A failed parse is remembered too, which avoids unpacking the member again. The shared
    // EmptyXMLNode must stay out of FTrees, since the destructor releases what is listed there.
    FParsed[Key] = Root;
    if (Root == EmptyXMLNode) return Root;
    Root->Path = Name;
    FTrees.push_back(Root);
    return Root;
}

bool TDocxPackage::ReadContentTypes() {
    Types = Parse("[Content_Types].xml", false);
    return Types->Count() > 0;
}

TDocxPart TDocxPackage::OpenMember(const std::string& Name, bool Trim) {
    TDocxPart Part;
    Part.Name = Name;
    Part.Root = Parse(Name, Trim);
    // The relationships of "word/document.xml" are in "word/_rels/document.xml.rels". They are
    // read untrimmed, whatever the mode of the part itself.
    Part.Rels = Part.Root == EmptyXMLNode ? EmptyXMLNode : Parse(FolderOf(Name) + "_rels/" + FileNameOf(Name) + ".rels", false);
    return Part;
}

TDocxPart TDocxPackage::OpenByType(const std::string& Prefix, const std::string& Suffix, bool Trim) {
    const std::string Wanted = (Prefix.empty() ? std::string(OfficeDocumentPrefix) : Prefix) + Suffix;
    const WideString WideWanted = Utf8ToWide(Wanted);
    for (const TXML* Child : Types->Items) {
        // The type must match exactly, including case, and the first match decides.
        if (Child->Name != "Override" || AttrText(Child, "ContentType") != WideWanted) continue;
        const std::string Name = ResolveTarget("", AttrAscii(Child, "PartName"));
        // An unusable part name ends the search; later entries of the same type are not tried.
        if (Name.empty()) break;
        return OpenMember(Name, Trim);
    }
    return TDocxPart{EmptyXMLNode, EmptyXMLNode, {}};
}

TXML* TDocxPackage::FindRelationship(const TDocxPart& Owner, const WideString& Id) const {
    // Rels is null in a default-constructed part, as opposed to EmptyXMLNode in one that was
    // opened and has no relationships.
    if (!Owner.Rels || Id.empty()) return EmptyXMLNode;
    return Owner.Rels->FindChildByAttr("Relationship", "Id", Id);
}

TDocxPart TDocxPackage::OpenByRelId(const TDocxPart& Owner, const WideString& Id, bool Trim) {
    const TXML* Rel = FindRelationship(Owner, Id);
    if (Rel == EmptyXMLNode || AttrText(Rel, "TargetMode") == u"External") return TDocxPart{EmptyXMLNode, EmptyXMLNode, {}};
    const std::string Name = ResolveTarget(Owner.Name, AttrAscii(Rel, "Target"));
    if (Name.empty()) return TDocxPart{EmptyXMLNode, EmptyXMLNode, {}};
    return OpenMember(Name, Trim);
}

TDocxReader::TDocxReader(TDocReader& Reader, TDocxPackage& Package) : R(Reader), Doc(Reader.Doc), Pkg(Package) {
    // EmptyXMLNode takes the place of null roots, so lookups can be chained on parts that were
    // never found.
    Main = Current = Footnotes = Endnotes = StylesPart = Numbering = TDocxPart{EmptyXMLNode, EmptyXMLNode, {}};
    ParList = &Doc.Pars;
}

namespace {

// Step 3 of the read: a separator note whose first run has no w:separator hides
// the separator line of its kind.
void CheckSeparatorNote(TDoc& Doc, const TXML* Root, const char* NoteName, uint8_t Flag) {
    const TXML* Note = Root->FindChildByAttr(NoteName, "w:type", u"separator");
    if (Note == EmptyXMLNode) return;
    // The lookups can be chained without tests because FindChild yields EmptyXMLNode for a missing
    // child. A note without a paragraph or a run therefore also clears the flag, whereas a missing
    // separator note returned above and leaves it set.
    if (Note->FindChild("w:p")->FindChild("w:r")->FindChild("w:separator") == EmptyXMLNode)
        Doc.FileState.NoteSeparators = uint8_t(Doc.FileState.NoteSeparators & ~Flag);
}

bool ReadDocxParts(TDocReader& Reader, TUnpackedZip& Zip) {
    // Declaration order matters: locals are destroyed in reverse, so the reader goes first, then
    // the package with its trees, and the XML switches are restored last.
    TDocxXmlSwitches Switches;
    TDocxPackage Package(Zip);
    if (!Package.ReadContentTypes()) return false;
    TDocxReader D(Reader, Package);
    TDoc& Doc = Reader.Doc;

    // The main part: the document, the template, the macro-enabled forms of both,
    // else the usual member name.
    const char* const MainKinds[] = {"wordprocessingml.document.main+xml", "wordprocessingml.template.main+xml"};
    for (const char* Kind : MainKinds) {
        D.Main = Package.OpenByType("", Kind, true);
        // A part counts as found only when its root has children, so an empty or unparsable one
        // lets the next kind be tried.
        if (D.Main.Root->Count() > 0) break;
    }
    if (D.Main.Root->Count() == 0) {
        const char* const MacroKinds[] = {"application/vnd.ms-word.document.macroEnabled.main+xml",
                                          "application/vnd.ms-word.template.macroEnabledTemplate.main+xml"};
        for (const char* Kind : MacroKinds) {
            // The full type is passed as the prefix because these types do not start with the
            // default one that an empty prefix selects.
            D.Main = Package.OpenByType(Kind, "", true);
            if (D.Main.Root->Count() > 0) break;
        }
    }
    if (D.Main.Root->Count() == 0) D.Main = Package.OpenMember("word/document.xml", true);
    if (D.Main.Root->Count() == 0) return false;
    // Relationship ids are resolved against Current, so it has to name the main part before any
    // content is read.
    D.Current = D.Main;

    D.Footnotes = Package.OpenByType("", "wordprocessingml.footnotes+xml", true);
    D.Endnotes = Package.OpenByType("", "wordprocessingml.endnotes+xml", true);
    CheckSeparatorNote(Doc, D.Footnotes.Root, "w:footnote", 1);
    CheckSeparatorNote(Doc, D.Endnotes.Root, "w:endnote", 2);

    D.ReadSettings();
    D.ReadFontTable();
    D.ReadProperties();
    D.ReadNumbering();
    D.ReadStyles();
    // Without styles of its own the document gets the standard set, with unset attributes filled
    // from the reader's defaults. This has to precede the body, whose paragraphs refer to styles.
    if (Doc.Styles->Count() == 0) {
        StyleManager().AddStandardStyles(*Doc.Styles);
        for (auto& S : Doc.Styles->Items) {
            CharFormatFillUnset(S->CharFormat, Reader.DefaultCharFormat);
            ParFormatFillUnset(S->ParFormat, Reader.DefaultParFormat);
        }
    }

    const TXML* Body = D.Main.Root->FindChild("w:body");
    D.ReadStory(Body, !ProgressSuppressed());
    D.ClosePendingCustomRef();
    CloseOpenFields(Reader);

    // Left until the body has been read, so the styles still hold their clear stops during the
    // walk.
    for (auto& S : Doc.Styles->Items) RemoveClearTabs(S->ParFormat);
    return true;
}

} // namespace

void DropHalfReadText(TDocReader& Reader) {
    // A read that broke off leaves paragraphs without their ends and stories
    // outside the document: the document goes back to one empty paragraph.
    TDoc& Doc = Reader.Doc;
    for (auto& Story : Reader.StoryPars) Story.clear();
    Reader.OpenFields.clear();
    Doc.Pars.clear();
    Doc.Pars.push_back(std::make_unique<TPar>(&Doc));
    Doc.Pars.back()->ParFormat = Reader.DefaultParFormat;
    // The paragraph CurPar pointed to was destroyed by the clear above, so it must be set to the
    // new one.
    Reader.CurPar = Doc.Pars.back().get();
}

} // namespace docx

bool ReadDocxPackage(TDocReader& Reader) {
    // An archive already opened while the format was detected is reused. Otherwise it is opened
    // from the path, or from the memory buffer when there is no file and the buffer is not empty.
    std::unique_ptr<TUnpackedZip> Zip = TakeDetectedZip(Reader.OpenedPath);
    if (!Zip) {
        if (Reader.File || Reader.BufEnd <= Reader.BufStart) Zip = std::make_unique<TUnpackedZip>(Reader.OpenedPath, "");
        else Zip = std::make_unique<TUnpackedZip>(Reader.BufStart, size_t(Reader.BufEnd - Reader.BufStart), "");
    }
    try {
        return docx::ReadDocxParts(Reader, *Zip);
    } catch (const EZipMemberTooLarge&) {
        // A zip bomb: the file is refused as damaged, as in every package format.
        docx::DropHalfReadText(Reader);
        // This refusal carries no reason text, unlike the general handler below, which passes on
        // the exception's message. The specific handlers must stay ahead of that one or it would
        // take their exceptions.
        Reader.FailReason.clear();
        return false;
    } catch (const EAbort&) {
        docx::DropHalfReadText(Reader);
        // Cancelling is not a format error: the document is reset first, then the exception
        // continues to the caller. Running out of memory is treated the same way.
        throw;
    } catch (const std::bad_alloc&) {
        docx::DropHalfReadText(Reader);
        throw;
    } catch (const std::exception& E) {
        docx::DropHalfReadText(Reader);
        Reader.FailReason = E.what();
        return false;
    }
}

} // namespace qv
