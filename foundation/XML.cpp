/*
 * Turns XML bytes into trees of TXML nodes and such trees back into bytes. ReadXMLFile loads a
 * file and hands it to ParseXML, whose parser recurses between ParseElement and ReadContent; the
 * writer walks a tree into one string that goes to the caller, to disk or to the ZIP writer. Nodes
 * come from NewXMLNode and return through ReleaseXMLTree, which refills the pool. Attributes are
 * kept in lists shared by the trees in memory, so clearing those lists belongs before a run or
 * after its trees are released. The lists, the pool and the parse switches are plain globals
 * without locking.
 */
#include "foundation/XML.h"

#include "foundation/Memory.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"
#include "platform/HeapUsage.h"
#include "platform/Locale.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qv {

std::vector<std::string> XMLAttrNames;
std::vector<WideString> XMLAttrValues;
bool XMLTrimText = false;
bool XMLOpenDocumentMode = false;
bool XMLContentNodes = false;
bool XMLLineBreaks = false;

namespace {

// Parent points back to the node itself, so a walk upwards from it stays on it and never meets a
// null pointer.
TXML* MakeEmptyXMLNode() {
    static TXML Node;
    Node.Parent = &Node;
    return &Node;
}

// Never destroyed: nodes may still be released into it while the program ends.
std::vector<TXML*>& XMLNodePool() {
    static auto* Pool = [] {
        auto* P = new std::vector<TXML*>;
        P->reserve(32768);
        return P;
    }();
    return *Pool;
}

// Compares by address. The builders call this before they touch anything; code that writes the
// public fields directly does not pass through here and has to keep the rule itself.
void XMLCheckChangeable(const TXML* Node) {
    if (Node == EmptyXMLNode) throw Exception("The empty XML node cannot be changed");
}

} // namespace

TXML* const EmptyXMLNode = MakeEmptyXMLNode();

// Swapping with temporaries gives the memory back, which clear() would not do. Nodes still alive
// keep their old indexes: while the lists are empty these find nothing, but once the lists fill
// again they would point at attributes of other nodes.
void ClearXMLAttributes() {
    std::vector<std::string>().swap(XMLAttrNames);
    std::vector<WideString>().swap(XMLAttrValues);
}

// ---------------------------------------------------------------------------
// Nodes, builders and finders

TXML* NewXMLNode() {
    auto& Pool = XMLNodePool();
    TXML* Node;
    if (!Pool.empty()) {
        Node = Pool.back();
        Pool.pop_back();
        // ReleaseXMLTree has already emptied Name, Text and Path of a pooled node; the other
        // fields are reset here and below. A field added to TXML needs a reset in one of the two
        // places, or its value would show up in the next tree.
        Node->Items.clear();
        Node->PreserveSpace = 0;
        Node->Parent = nullptr;
        Node->Tag = 0;
        Node->Data1 = 0;
        Node->Data2 = 0;
    } else {
        Node = new TXML;
    }
    Node->FirstAttr = -1;
    Node->LastAttr = -1;
    return Node;
}

// The child's Parent stays null. The returned pointer remains good while more children are added,
// because Items holds pointers and not the nodes.
TXML* TXML::AddChild(const std::string& ChildName) {
    XMLCheckChangeable(this);
    TXML* Child = NewXMLNode();
    Child->Name = ChildName;
    Items.push_back(Child);
    return Child;
}

// The range must stay unbroken. If node A adds index 0, node B index 1 and A then index 2, A's
// range becomes 0..2 and B's attribute appears to belong to A as well.
void TXML::AddAttrW(const std::string& AttrName, const WideString& Value) {
    XMLCheckChangeable(this);
    XMLAttrNames.push_back(AttrName);
    XMLAttrValues.push_back(Value);
    LastAttr = int32_t(XMLAttrNames.size() - 1);
    if (FirstAttr == -1) FirstAttr = LastAttr;
}

void TXML::AddAttr(const std::string& AttrName, const AnsiString& Value) { AddAttrW(AttrName, Cp1252ToWide(Value)); }

void TXML::AddAttrInt(const std::string& AttrName, int32_t Value) { AddAttr(AttrName, std::to_string(Value)); }

// Replaces the text. Digits and the minus sign are ASCII, so widening them one by one is a
// complete conversion.
void TXML::SetTextInt(int32_t Value) {
    XMLCheckChangeable(this);
    std::string Digits = std::to_string(Value);
    Text.assign(Digits.begin(), Digits.end());
}

// The first attribute of that name wins when there are duplicates. On a miss Value keeps what it
// held, unlike in the FindWAttr forms, which empty it.
bool TXML::FindAttr(const std::string& AttrName, WideString& Value) const {
    if (FirstAttr < 0) return false;
    // Indexes of a tree whose run already cleared the lists are simply not found.
    int32_t Last = std::min<int32_t>(LastAttr, int32_t(std::min(XMLAttrNames.size(), XMLAttrValues.size())) - 1);
    for (int32_t I = FirstAttr; I <= Last; ++I) {
        if (XMLAttrNames[size_t(I)] == AttrName) {
            Value = XMLAttrValues[size_t(I)];
            return true;
        }
    }
    return false;
}

bool TXML::FindWAttrW(const std::string& LocalName, WideString& Value) const {
    if (FindAttr("w:" + LocalName, Value)) return true;
    Value.clear();
    return false;
}

bool TXML::FindWAttr(const std::string& LocalName, AnsiString& Value) const {
    WideString Wide;
    bool Found = FindWAttrW(LocalName, Wide);
    Value = Found ? WideToCp1252(Wide) : AnsiString();
    return Found;
}

// Looks at direct children only and returns the first match. EmptyXMLNode has no children and so
// returns itself, which lets a chain of finders run on after a miss.
TXML* TXML::FindChild(const std::string& ChildName) const {
    for (TXML* Child : Items)
        if (Child->Name == ChildName) return Child;
    return EmptyXMLNode;
}

// A child without the attribute does not match, even when Value is empty, because FindAttr has to
// succeed first.
TXML* TXML::FindChildByAttr(const std::string& ChildName, const std::string& AttrName, const WideString& Value) const {
    for (TXML* Child : Items) {
        WideString Found;
        if (Child->Name == ChildName && Child->FindAttr(AttrName, Found) && Found == Value) return Child;
    }
    return EmptyXMLNode;
}

// Tag starts as 0, so a search for 0 finds the first child that was never tagged.
TXML* TXML::FindChildByTag(int32_t Value) const {
    for (TXML* Child : Items)
        if (Child->Tag == Value) return Child;
    return EmptyXMLNode;
}

void ReleaseXMLTree(TXML* Node) {
    if (!Node || Node == EmptyXMLNode) return;
    // Measured once, so a single decision between pooling and freeing holds for the whole tree.
    bool Free = GetHeapInUse() > HeapPressureLimit;
    auto& Pool = XMLNodePool();
    // Children from the last to the first, then the node; an explicit stack keeps
    // deep trees off the call stack.
    std::vector<std::pair<TXML*, size_t>> Stack {{Node, Node->Items.size()}};
    while (!Stack.empty()) {
        // Current and Next refer into the stack. Next is lowered before push_back, which may move
        // the stack's storage, and the loop then continues at once, so neither reference is used
        // after it has gone stale.
        auto& [Current, Next] = Stack.back();
        if (Next > 0) {
            TXML* Child = Current->Items[--Next];
            if (Child && Child != EmptyXMLNode) Stack.push_back({Child, Child->Items.size()});
            continue;
        }
        // The pointer is copied out first because pop_back ends the life of the entry that Current
        // refers to.
        TXML* Done = Current;
        Stack.pop_back();
        // Deleting a node does not delete its children, since Items holds plain pointers; they
        // have left the stack before their parent does.
        if (Free || Pool.size() >= MaxPooledXMLNodes) {
            delete Done;
            continue;
        }
        Done->Name.clear();
        Done->Text.clear();
        Done->Path.clear();
        Done->Items.clear();
        // A node that once had many children would otherwise hold on to its large array while it
        // sits in the pool. Small arrays are kept for reuse.
        if (Done->Items.capacity() > 8) Done->Items.shrink_to_fit();
        Pool.push_back(Done);
    }
}

size_t PooledXMLNodeCount() { return XMLNodePool().size(); }

// Trees in use are not affected, because a node is in the pool only after its release. The small
// reservation afterwards keeps the pool usable, and it grows again on demand.
void EmptyXMLNodePool() {
    auto& Pool = XMLNodePool();
    for (TXML* Node : Pool) delete Node;
    Pool.clear();
    Pool.shrink_to_fit();
    Pool.reserve(32);
}

// ---------------------------------------------------------------------------
// Parser

namespace {

bool XMLIsBlank(uint8_t C) { return C == 9 || C == 10 || C == 13 || C == 32; }

// Codes from 0x10000 up become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits
// 0x3D give D83D and whose lower ten bits 0x200 give DE00. Callers have already refused codes
// above 0x10FFFF.
void XMLAppendCode(WideString& Out, uint32_t Code) {
    if (Code < 0x10000) {
        Out += char16_t(Code);
    } else {
        Code -= 0x10000;
        Out += char16_t(0xD800 + (Code >> 10));
        Out += char16_t(0xDC00 + (Code & 0x3FF));
    }
}

// A cursor over the caller's bytes, which are not copied and must outlive the parser. Each step
// leaves P at or before End, so input that breaks off anywhere ends the parse with what was read
// so far instead of raising an error.
class TXMLParser {
public:
    TXMLParser(const uint8_t* Data, size_t Size) : P(Data), End(Data + Size) {}
    TXML* ParseElement(TXML* Parent, int Depth);
    bool AtEnd() const { return P >= End; }

private:
    const uint8_t* P;
    const uint8_t* End;

    uint8_t At(size_t Ahead) const { return P + Ahead < End ? P[Ahead] : 0; }
    bool StartsWith(const char* Text) const {
        size_t N = std::char_traits<char>::length(Text);
        return size_t(End - P) >= N && std::equal(Text, Text + N, P);
    }
    void SkipPast(const char* Marker) {
        size_t N = std::char_traits<char>::length(Marker);
        const uint8_t* Found = std::search(P, End, Marker, Marker + N);
        // Without the marker the rest of the input is swallowed, so an unclosed comment or CDATA
        // section ends the parse.
        P = Found == End ? End : Found + N;
    }
    void SkipPastChar(uint8_t C) {
        P = std::find(P, End, C);
        if (P < End) ++P;
    }
    // Leaves P on the byte that stopped it, which the callers then test. The result may be empty,
    // and its bytes are taken over without decoding.
    std::string ReadName(const char* Stops) {
        const uint8_t* Start = P;
        while (P < End && *P != 0 && !XMLIsBlank(*P) && !std::char_traits<char>::find(Stops, std::char_traits<char>::length(Stops), char(*P)))
            ++P;
        return std::string(Start, P);
    }
    void SkipDeclaration();
    void SkipElementBody();
    void DecodeText(WideString& Out, uint8_t Stop, bool Entities);
    bool DecodeReference(WideString& Out, uint8_t Stop);
    void ReadComment(TXML* Parent);
    void ReadContent(TXML* Node, int Depth);
    static bool TrimsText(const TXML* Node);
};

// "<!DOCTYPE ...>", "<?xml ...?>", "<![CDATA[...]]>" outside text and comments
// without a blank: skipped up to the matching ">", nested brackets counted. A
// document type's internal subset is skipped this way too, so no entity it
// declares is ever expanded and nothing outside the file is read.
void TXMLParser::SkipDeclaration() {
    if (StartsWith("![CDATA[")) {
        SkipPast("]]>");
        return;
    }
    // P is just after the "<" that opened the declaration, so that one already counts. For a
    // DOCTYPE with one entity declared inside, the count runs 1, 2, 1, 0.
    int Open = 1;
    while (P < End && Open > 0) {
        if (*P == '<') ++Open;
        else if (*P == '>') --Open;
        ++P;
    }
}

// Skips the rest of an element nested too deep, without building anything: P is
// just after its name.
void TXMLParser::SkipElementBody() {
    // Counts open elements in a loop instead of recursing, so any depth is possible. After "<a",
    // the rest "><b x='>'/></a>" takes Open from 1 to 2 at "<b", back to 1 at "/>" and to 0 at
    // "</a>". Quote is tracked because a ">" inside an attribute value does not end the tag.
    int Open = 1;
    bool InStartTag = true;
    uint8_t Quote = 0;
    while (P < End) {
        if (InStartTag) {
            uint8_t C = *P++;
            if (Quote) {
                if (C == Quote) Quote = 0;
            } else if (C == '"' || C == '\'') {
                Quote = C;
            } else if (C == '>') {
                InStartTag = false;
                if (P[-2] == '/') --Open;   // P - 2 still lies within "<name"
                if (Open == 0) return;
            }
            continue;
        }
        P = std::find(P, End, '<');
        if (P >= End) return;
        // Comments and CDATA sections are tested before the general "<!" case because they may
        // contain ">" and text that looks like tags, which must not change the count.
        if (StartsWith("<!--")) SkipPast("-->");
        else if (StartsWith("<![CDATA[")) SkipPast("]]>");
        else if (StartsWith("</")) {
            SkipPastChar('>');
            if (--Open == 0) return;
        } else if (StartsWith("<!") || StartsWith("<?")) SkipPastChar('>');
        else {
            ++P;
            ++Open;
            InStartTag = true;
        }
    }
}

// Returns false only when no ";" came before Stop, a NUL or the end, and leaves P there. An
// unknown or malformed reference that does end in ";" returns true and adds nothing.
bool TXMLParser::DecodeReference(WideString& Out, uint8_t Stop) {
    // P is after "&". The reference ends at ";"; one cut off by the end of the run
    // is dropped.
    const uint8_t* Semicolon = P;
    while (Semicolon < End && *Semicolon != ';' && *Semicolon != Stop && *Semicolon != 0) ++Semicolon;
    if (Semicolon >= End || *Semicolon != ';') {
        P = Semicolon;
        return false;
    }
    std::string Name(P, Semicolon);
    P = Semicolon + 1;
    if (Name == "lt") Out += u'<';
    else if (Name == "gt") Out += u'>';
    else if (Name == "amp") Out += u'&';
    else if (Name == "apos") Out += u'\'';
    else if (Name == "quot") Out += u'"';
    else if (Name.size() > 1 && Name[0] == '#') {
        // "&#x41;" gives the name "#x41": digits start at index 2 and yield 0x41, "A". Only a
        // small "x" marks hexadecimal.
        bool Hex = Name[1] == 'x';
        size_t I = Hex ? 2 : 1;
        if (I >= Name.size()) return true;
        uint32_t Code = 0;
        for (; I < Name.size(); ++I) {
            char C = Name[I];
            int Digit = C >= '0' && C <= '9' ? C - '0'
                        : Hex && C >= 'a' && C <= 'f' ? C - 'a' + 10
                        : Hex && C >= 'A' && C <= 'F' ? C - 'A' + 10
                                                      : -1;
            if (Digit < 0) return true;
            Code = Code * (Hex ? 16 : 10) + uint32_t(Digit);
            // Testing after each digit keeps Code small enough that the next multiplication cannot
            // overflow 32 bits, however long the digits run.
            if (Code > 0x10FFFF) return true;
        }
        // Codes below 32 and single surrogates are dropped, so "&#10;" and "&#9;" add nothing.
        if (Code >= 32 && Code <= 0x10FFFF && (Code < 0xD800 || Code > 0xDFFF)) XMLAppendCode(Out, Code);
    }
    return true;
}

// Appends to Out and stops in front of Stop or a NUL without consuming it; the caller has to step
// over it. With Stop 0 only a NUL or the end stops it, which suits a CDATA section.
void TXMLParser::DecodeText(WideString& Out, uint8_t Stop, bool Entities) {
    while (P < End && *P != 0 && *P != Stop) {
        uint8_t C = *P;
        if (C < 0x80) {
            ++P;
            if (C == '&' && Entities) {
                // CR and LF add nothing, not even a blank: "a", LF, "b" becomes "ab". TAB is the
                // one control character that is kept.
                if (!DecodeReference(Out, Stop) && P >= End) return;
            } else if (C >= 32 || C == 9) {
                Out += char16_t(C);
            }
            continue;
        }
        // UTF-8. A byte that starts no valid sequence costs just itself. Three-byte
        // forms of surrogates are taken as they are: older files of ours wrote
        // characters above U+FFFF that way.
        int More = (C & 0xE0) == 0xC0 ? 1 : (C & 0xF0) == 0xE0 ? 2 : (C & 0xF8) == 0xF0 ? 3 : 0;
        uint32_t Code = More == 1 ? C & 0x1F : More == 2 ? C & 0x0F : C & 0x07;
        // The whole sequence must lie before End. E2 82 AC has More 2 and builds 0x2, 0x82 and
        // then 0x20AC.
        bool Valid = More > 0 && End - P > More;
        for (int K = 1; Valid && K <= More; ++K) {
            if ((P[K] & 0xC0) != 0x80) Valid = false;
            else Code = (Code << 6) | (P[K] & 0x3F);
        }
        // The smallest code each length may carry, which rejects overlong forms: C0 80 decodes to
        // 0, below 0x80, so its bytes are skipped one at a time.
        static constexpr uint32_t Least[4] = {0, 0x80, 0x800, 0x10000};
        if (!Valid || Code < Least[More] || Code > 0x10FFFF) {
            ++P;
            continue;
        }
        P += More + 1;
        XMLAppendCode(Out, Code);
    }
}

// Moves past the comment in every case, but builds a node only below a Parent; comments in front
// of the root are just skipped.
void TXMLParser::ReadComment(TXML* Parent) {
    // P is after "<!--" and its blank.
    const uint8_t* Start = P;
    const char* Marker = "-->";
    const uint8_t* Close = std::search(P, End, Marker, Marker + 3);
    P = Close == End ? End : Close + 3;
    if (!Parent) return;
    // ReadName stopped at the blank, so Text still starts with it and the mark is looked for at
    // index 1. " qdx:caretPosPar=12 " loses its outer characters and splits at the first "=" into
    // the name "qdx:caretPosPar" and the text "12"; the value may itself contain "=".
    std::string Text(Start, Close);
    // "qdx:name=value" between a blank after the opening and one before the closing.
    if (Text.size() < 2 || Text.compare(1, 4, "qdx:") != 0) return;
    Text = Text.substr(1, Text.size() - 2);
    auto Equals = Text.find('=');
    if (Equals == std::string::npos) return;
    // Tag stays 0, so a caller that wants this node written as a comment again has to set it.
    TXML* Node = NewXMLNode();
    Node->Name = Text.substr(0, Equals);
    Node->Text = Cp1252ToWide(Text.substr(Equals + 1));
    Parent->Items.push_back(Node);
}

// Outside OpenDocument mode the switch and the inherited xml:space decide. In that mode only the
// names listed here keep their outer blanks.
bool TXMLParser::TrimsText(const TXML* Node) {
    if (!XMLOpenDocumentMode) return XMLTrimText && Node->PreserveSpace == 0;
    const std::string& N = Node->Name;
    if (N.size() > 5 && N.compare(0, 5, "text:") == 0) {
        if (N == "text:a" || N == "text:h" || N == "text:p" || N == "text:span" || N == "text:bookmark") return false;
        if (N.size() >= 14 && N.compare(5, 8, "ref-poin") == 0) return false;
        // Start and end marks such as "text:bookmark-start" keep their blanks, while
        // "text:bookmark-ref" is trimmed.
        if (N.size() > 13 && N.compare(0, 13, "text:bookmark") == 0 && (N.compare(13, 2, "-e") == 0 || N.compare(13, 2, "-s") == 0))
            return false;
        return true;
    }
    // Either half of the test is enough at a length of 11, so "number:date" keeps its blanks just
    // as "number:text" does.
    if (N.size() == 11 && (N.compare(0, 4, "numb") == 0 || N.compare(4, 4, "er:t") == 0)) return false;
    return true;
}

void TXMLParser::ReadContent(TXML* Node, int Depth) {
    while (P < End) {
        // Any end tag closes the current element; its name is not compared. In "<a><b>x</a>" the
        // end tag closes b.
        if (*P == '<' && At(1) == '/') {
            SkipPastChar('>');
            return;
        }
        if (*P == '<' && !StartsWith("<![CDATA[")) {
            // Null means that something was consumed without yielding an element to add: a
            // comment, whose node ReadComment has already appended, a declaration, or an element
            // nested too deep.
            if (TXML* Child = ParseElement(Node, Depth + 1)) Node->Items.push_back(Child);
            continue;
        }
        // DecodeText stops at a NUL without consuming it, so it has to be stepped over here or the
        // loop would not advance.
        if (*P == 0) {
            ++P;
            continue;
        }
        // A text run, CDATA sections included, up to the next markup.
        WideString Run;
        // Pieces are joined into one run, so "a<![CDATA[<]]>b" gives "a<b".
        for (;;) {
            DecodeText(Run, '<', true);
            if (P < End && *P == 0) {
                ++P;
                continue;
            }
            if (!StartsWith("<![CDATA[")) break;
            P += 9;
            const char* Marker = "]]>";
            const uint8_t* Close = std::search(P, End, Marker, Marker + 3);
            // A second parser limited to the section's own bytes lets "<" and "&" pass as plain
            // characters and cannot read beyond the closing marker.
            TXMLParser Section(P, size_t(Close - P));
            Section.DecodeText(Run, 0, false);
            P = Close == End ? End : Close + 3;
        }
        if (TrimsText(Node)) {
            // Only the space character is trimmed; a TAB at either end stays.
            size_t First = Run.find_first_not_of(u' ');
            if (First == WideString::npos) Run.clear();
            else Run = Run.substr(First, Run.find_last_not_of(u' ') - First + 1);
        }
        if (XMLContentNodes) {
            TXML* Content = NewXMLNode();
            Content->Name = "content:qdx";
            Content->Text = std::move(Run);
            Node->Items.push_back(Content);
        } else {
            // Each run replaces the one before, so "<a>x<b/>y</a>" leaves "y". With
            // XMLContentNodes set, the runs become children and keep their place among the
            // elements.
            Node->Text = std::move(Run);
        }
    }
}

// Without a Parent it keeps looking until it finds the root or reaches the end, passing over
// declarations and comments. With a Parent it returns null after one such item, so that
// ReadContent can check for the end tag again.
TXML* TXMLParser::ParseElement(TXML* Parent, int Depth) {
    while (P < End) {
        P = std::find(P, End, '<');
        if (P >= End) return nullptr;
        ++P;
        const uint8_t* AfterOpen = P;
        std::string Name = ReadName("/>");
        if (Name.empty() || Name[0] == '!' || Name[0] == '?') {
            // "<!--" with a blank after it is a comment; anything else that is not
            // an element (declarations, processing instructions, stray end tags,
            // "<!--" without the blank) is skipped to its matching ">".
            if (Name == "!--") {
                ReadComment(Parent);
            } else {
                P = AfterOpen;
                SkipDeclaration();
            }
            if (Parent) return nullptr;
            continue;
        }
        // The root has depth 0, so an element at depth 256 is still built and one at 257 is
        // skipped. Its name has been read already, which is where SkipElementBody expects P.
        if (Depth > XMLMaxDepth) {
            SkipElementBody();
            return nullptr;
        }
        TXML* Node = NewXMLNode();
        Node->Name = std::move(Name);
        // Inherited first, so that the element's own xml:space attribute, read below, can override
        // it.
        if (Parent) Node->PreserveSpace = Parent->PreserveSpace;
        for (;;) {
            while (P < End && XMLIsBlank(*P)) ++P;
            if (P >= End) return Node;
            if (*P == '/') {
                SkipPastChar('>');
                return Node;
            }
            if (*P == '>') {
                ++P;
                break;
            }
            std::string AttrName = ReadName("/=>");
            if (AttrName.empty()) {
                ++P;   // a stray byte (a NUL, a quote without a name)
                continue;
            }
            while (P < End && (*P == '=' || XMLIsBlank(*P))) ++P;
            // Only quoted values are stored. In "a=b" the name a is dropped, and b is then read as
            // a further name without a value and dropped too.
            if (P < End && (*P == '"' || *P == '\'')) {
                uint8_t Quote = *P++;
                WideString Value;
                DecodeText(Value, Quote, true);
                if (P < End && *P == Quote) ++P;
                if (!XMLOpenDocumentMode && AttrName == "xml:space") Node->PreserveSpace = Value == u"default" ? 0 : 1;
                XMLAttrNames.push_back(std::move(AttrName));
                XMLAttrValues.push_back(std::move(Value));
                Node->LastAttr = int32_t(XMLAttrNames.size() - 1);
                if (Node->FirstAttr == -1) Node->FirstAttr = Node->LastAttr;
            }
        }
        // The attributes are in the lists by now, before any child adds its own, which keeps this
        // node's range unbroken.
        ReadContent(Node, Depth);
        return Node;
    }
    return nullptr;
}

} // namespace

// Stops after the first root element; whatever follows it is not read. Attributes are appended to
// the shared lists, so several parsed trees can be in use together.
TXML* ParseXML(const void* Data, size_t Size) {
    TXMLParser Parser(static_cast<const uint8_t*>(Data), Size);
    while (!Parser.AtEnd()) {
        if (TXML* Root = Parser.ParseElement(nullptr, 0)) return Root;
    }
    return EmptyXMLNode;
}

TXML* ReadXMLFile(const std::string& FileName, std::vector<TXML*>* Roots) {
    TMemory Buffer;
    try {
        Buffer.LoadFromFile(FileName);
    } catch (const Exception&) {
        return EmptyXMLNode;
    }
    TXML* Root = ParseXML(Buffer.Data, size_t(Buffer.Size));
    // Tested before Path is set, because the shared empty node must not be changed. The nodes hold
    // copies of the names and texts, so Buffer may go when this returns.
    if (Root == EmptyXMLNode) return Root;
    Root->Path = FileName;
    if (Roots) Roots->push_back(Root);
    return Root;
}

// ---------------------------------------------------------------------------
// Writer

namespace {

// 0x20AC becomes E2 82 AC. XMLEscape, the only caller, has already combined pairs and replaced
// single surrogates.
void XMLAppendUtf8(std::string& Out, uint32_t Code) {
    if (Code < 0x80) {
        Out += char(Code);
    } else if (Code < 0x800) {
        Out += char(0xC0 | (Code >> 6));
        Out += char(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += char(0xE0 | (Code >> 12));
        Out += char(0x80 | ((Code >> 6) & 0x3F));
        Out += char(0x80 | (Code & 0x3F));
    } else {
        Out += char(0xF0 | (Code >> 18));
        Out += char(0x80 | ((Code >> 12) & 0x3F));
        Out += char(0x80 | ((Code >> 6) & 0x3F));
        Out += char(0x80 | (Code & 0x3F));
    }
}

// A surrogate pair becomes one four-byte sequence; a lone surrogate and the
// characters XML cannot hold (controls other than TAB, LF and CR) are replaced or
// dropped so that the file stays well-formed.
void XMLEscape(std::string& Out, const WideString& Text, bool Attribute) {
    for (size_t I = 0; I < Text.size(); ++I) {
        uint32_t C = Text[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The index then moves past the
            // second half as well.
            XMLAppendUtf8(Out, 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00));
            ++I;
            continue;
        }
        if (C >= 0xD800 && C <= 0xDFFF) C = 0xFFFD;
        if ((C < 32 && C != 9 && C != 10 && C != 13) || C == 0xFFFE || C == 0xFFFF) continue;
        switch (C) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        // Quotes need escaping only inside attribute values, which XMLWriteNode puts between
        // double quotes.
        case '"': Out += Attribute ? "&quot;" : "\""; break;
        case '\'': Out += Attribute ? "&apos;" : "'"; break;
        default: XMLAppendUtf8(Out, C);
        }
    }
}

// Comment text may hold neither "--" nor a final "-".
std::string XMLCommentSafe(const std::string& Text) {
    std::string Out;
    for (char C : Text)
        if (!(C == '-' && !Out.empty() && Out.back() == '-')) Out += C;
    while (!Out.empty() && Out.back() == '-') Out.pop_back();
    return Out;
}

void XMLWriteNode(std::string& Out, const TXML* Node, bool MarkSpaces) {
    if (XMLLineBreaks) Out += "\r\n";
    // Only the low byte counts, so a Tag of 0x100 still writes an element. Attributes and children
    // of a comment node are not written. The blanks on both sides are what ReadComment relies on,
    // and it takes back only names that start with "qdx:".
    if (Node->Tag & 0xFF) {
        Out += "<!-- ";
        Out += XMLCommentSafe(Node->Name + "=" + WideToCp1252(Node->Text));
        Out += " -->";
        return;
    }
    Out += '<';
    Out += Node->Name;
    if (Node->FirstAttr >= 0) {
        // Limited to the lists' present size as in FindAttr, so a tree written after the lists
        // were cleared comes out without attributes instead of reading past their end.
        int32_t Last = std::min<int32_t>(Node->LastAttr, int32_t(std::min(XMLAttrNames.size(), XMLAttrValues.size())) - 1);
        for (int32_t I = Node->FirstAttr; I <= Last; ++I) {
            Out += ' ';
            Out += XMLAttrNames[size_t(I)];
            Out += "=\"";
            XMLEscape(Out, XMLAttrValues[size_t(I)], true);
            Out += '"';
        }
    }
    if (MarkSpaces && !Node->Text.empty() && (Node->Text.front() == u' ' || Node->Text.back() == u' '))
        Out += " xml:space=\"preserve\"";
    if (Node->Text.empty() && Node->Items.empty()) {
        Out += "/>";
        return;
    }
    Out += '>';
    // The node's own text goes before its children, wherever it stood among them in the source.
    XMLEscape(Out, Node->Text, false);
    for (const TXML* Child : Node->Items) XMLWriteNode(Out, Child, MarkSpaces);
    if (XMLLineBreaks && !Node->Items.empty()) Out += "\r\n";
    Out += "</";
    Out += Node->Name;
    Out += '>';
}

} // namespace

std::string XMLToText(const TXML* Root, const std::string& Header) {
    std::string Out = Header;
    XMLWriteNode(Out, Root, Root->PreserveSpace == 1);
    return Out;
}

void WriteXMLFile(TXML* Root, const std::string& Header, int32_t Capacity, bool Defer) {
    std::string Text;
    // Capacity is only a hint: one no larger than the header is ignored, and it is capped at the
    // largest size a TMemory takes.
    if (Capacity > int32_t(Header.size())) Text.reserve(size_t(std::min(Capacity, TMemory::MaxSize)));
    Text = Header;
    XMLWriteNode(Text, Root, Root->PreserveSpace == 1);
    // Has to come before the conversion to a 32-bit size below.
    if (Text.size() > size_t(TMemory::MaxSize)) throw Exception("The XML part \"" + Root->Path + "\" is too large");
    auto Buffer = std::make_unique<TMemory>();
    Buffer->Assign(Text.data(), int32_t(Text.size()));
    std::filesystem::path Folder = std::filesystem::path(Root->Path).parent_path();
    // A bare file name has no parent folder, and there is nothing to create.
    if (!Folder.empty()) {
        std::error_code Error;
        std::filesystem::create_directories(Folder, Error);
        if (Error) throw Exception("Cannot create the folder \"" + Folder.string() + "\": " + Error.message());
    }
    if (!Defer) {
        Buffer->SaveToFile(Root->Path);
        return;
    }
    // Only one part can wait for the ZIP writer; one still waiting is written out
    // to its own file now rather than lost.
    if (!ZipMemoryPath.empty() && ZipMemoryData) ZipMemoryData->SaveToFile(ZipMemoryPath);
    // The waiting path and data are replaced last, after the placeholder has been written, so an
    // exception before that leaves the earlier pair as it was.
    TMemory Placeholder;
    Placeholder.SaveToFile(Root->Path);
    ZipMemoryPath = Root->Path;
    ZipMemoryData = std::move(Buffer);
}

} // namespace qv
