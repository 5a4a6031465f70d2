/*
 * Turns HTML bytes into a tree of TXML nodes and then tidies its white space. Parse is a character
 * state machine that hangs each element or text node under an open one and closes elements whose
 * end tag was left out. NormalizeHtmlSpace then decodes entities and folds line breaks;
 * CollapseHtmlSpace comes last, because it recognises plain spaces alone. Along the way Data1
 * holds the element id, Data2 the nesting depth and Tag the block mark. Attributes live in tables
 * that outlast the tree, and the destructor cuts these back.
 */
#include "files/HtmlTree.h"

#include "foundation/Locale.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv {

namespace {

// An element's id is its position here, so the order must match the he... constants and the bare
// numbers in IsHtmlVoidElement. HtmlElementId searches by halves with strcmp, which also needs the
// names lower-case and in byte order. A name inserted in the middle shifts each id after it.
const std::array<const char*, HtmlVocabularySize> HtmlElementNames = {
    "a", "abbr", "acronym", "address", "applet", "area", "article", "aside", "audio", "b", "base", "basefont",
    "bdi", "bdo", "big", "blockquote", "body", "br", "button", "canvas", "caption", "center", "cite", "code",
    "col", "colgroup", "data", "datalist", "dd", "del", "details", "dfn", "dialog", "dir", "div", "dl", "dt",
    "em", "embed", "fieldset", "figcaption", "figure", "font", "footer", "form", "frame", "frameset", "h1",
    "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "head", "header", "hr", "html", "i", "iframe", "img",
    "input", "ins", "kbd", "label", "legend", "li", "link", "main", "map", "mark", "meta", "meter", "nav",
    "noframes", "noscript", "object", "ol", "optgroup", "option", "output", "p", "param", "picture", "pre",
    "progress", "q", "rp", "rt", "ruby", "s", "samp", "script", "section", "select", "small", "source", "span",
    "strike", "strong", "style", "sub", "summary", "sup", "svg", "table", "tbody", "td", "template",
    "textarea", "tfoot", "th", "thead", "time", "title", "tr", "track", "tt", "u", "ul", "var", "video", "wbr"};

bool HtmlIdIn(int32_t Id, std::initializer_list<int32_t> Ids) {
    return std::find(Ids.begin(), Ids.end(), Id) != Ids.end();
}

bool HtmlIsLetter(char16_t C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool HtmlIsDigit(char16_t C) { return C >= '0' && C <= '9'; }
// Zero is not a space here, so a zero character in the input is kept as text. The no-break space,
// 160, is not one either.
bool HtmlIsSpace(char16_t C) { return C >= 1 && C <= 32; }

} // namespace

// Void elements take no children: Parse goes on in their parent without waiting for an end tag.
// The bare numbers are vocabulary positions: 5 area, 24 col, 38 embed, 63 input, 69 link, 73 meta,
// 84 param, 98 source, 118 track, 124 wbr.
bool IsHtmlVoidElement(int32_t Id) {
    return HtmlIdIn(Id, {5, heBase, heBr, 24, 38, heHr, heImg, 63, 69, 73, 84, 98, 118, 124});
}

// Blocks set the borders of white-space collapsing: MarkBlocks passes the answer up to the
// ancestors, and Collapse ends a run of inline text at each marked node.
bool IsHtmlBlockElement(int32_t Id) {
    if (IsHtmlHeading(Id)) return true;
    return HtmlIdIn(Id, {heAddress, heArticle, heAside, heBlockquote, heBody, heCanvas, heDd, heDiv, heDl, heDt,
                         heFieldset, heFigcaption, heFigure, heFooter, heForm, heHeader, heHr, heLi, heMain, heNav,
                         heNoscript, heOl, heP, hePre, heSection, heTable, heTd, heTfoot, heTh, heThead, heTr, heUl,
                         heVideo});
}

// Changes A to Z alone, independent of locale, so "IMG" matches the vocabulary and bytes outside
// ASCII stay as they are.
std::string HtmlLowerCase(std::string Text) {
    for (char& C : Text)
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
    return Text;
}

WideString HtmlLowerCase(WideString Text) {
    for (char16_t& C : Text)
        if (C >= 'A' && C <= 'Z') C = char16_t(C + 32);
    return Text;
}

// Control characters, zero included, go along with the spaces at both ends; a no-break space
// stays. Text made of nothing else gives an empty string.
WideString HtmlTrimSpace(const WideString& Text) {
    size_t A = 0, B = Text.size();
    while (A < B && Text[A] <= 32) ++A;
    while (B > A && Text[B - 1] <= 32) --B;
    return Text.substr(A, B - A);
}

// Decodes in a single pass and does not read its own output again: "&amp;lt;" becomes "&lt;", not
// "<". A second call on the same text would decode one level further. Names are case-sensitive and
// need their semicolon; whatever is not recognised is copied unchanged.
void DecodeHtmlEntities(WideString& Text) {
    if (Text.find(u'&') == WideString::npos) return;
    WideString Out;
    Out.reserve(Text.size());
    size_t I = 0;
    while (I < Text.size()) {
        const char16_t C = Text[I];
        if (C != u'&') {
            Out += C;
            ++I;
            continue;
        }
        size_t J = I + 1;
        // The reference runs up to and including the first semicolon, or stops before a character
        // that cannot belong to one. In "&&amp;" the first "&" therefore stands alone and is
        // copied, and the second starts a reference of its own.
        while (J < Text.size()) {
            const char16_t D = Text[J];
            if (D > 255 || !(D == u'#' || D == u';' || HtmlIsDigit(D) || HtmlIsLetter(D))) break;
            ++J;
            if (D == u';') break;
        }
        const WideString Ref = Text.substr(I + 1, J - I - 1);
        int64_t Code = -1;
        if (Ref.size() >= 2 && Ref.back() == u';') {
            const WideString Body = Ref.substr(0, Ref.size() - 1);
            auto Number = [](const WideString& Digits, int Base) -> int64_t {
                if (Digits.empty()) return -1;
                int64_t V = 0;
                for (char16_t D : Digits) {
                    int N;
                    if (HtmlIsDigit(D)) N = D - '0';
                    else if (Base == 16 && D >= 'a' && D <= 'f') N = D - 'a' + 10;
                    else if (Base == 16 && D >= 'A' && D <= 'F') N = D - 'A' + 10;
                    else return -1;
                    V = V * Base + N;
                    // Stopping inside the loop keeps V from overflowing on a long row of digits.
                    // For "#x41" the digits give 4 * 16 + 1 = 65, the letter A.
                    if (V > 0x10FFFF) return -1;
                }
                return V;
            };
            if (Body.size() >= 2 && Body[0] == u'#' && (Body[1] == u'x' || Body[1] == u'X')) Code = Number(Body.substr(2), 16);
            else if (!Body.empty() && Body[0] == u'#') Code = Number(Body.substr(1), 10);
            else if (Body == u"quot") Code = 34;
            else if (Body == u"amp") Code = 38;
            else if (Body == u"apos") Code = 39;
            else if (Body == u"lt") Code = 60;
            else if (Body == u"gt") Code = 62;
            else if (Body == u"nbsp") Code = 160;
        }
        // The result has to fit one char16_t, so larger codes keep their source spelling. Codes
        // below 32 do too, which means a reference such as "&#13;" cannot bring in the carriage
        // return that Normalize takes for a line break.
        if (Code >= 32 && Code <= 65535) {
            Out += char16_t(Code);
        } else {
            Out += Text.substr(I, J - I);
        }
        I = J;
    }
    Text = std::move(Out);
}

// ---------------------------------------------------------------------------
// THtmlTree

THtmlTree::THtmlTree() : FAttrBase(XMLAttrNames.size()) {
    Root = NewXMLNode();
    Root->Data1 = heRoot;
}

THtmlTree::~THtmlTree() {
    ReleaseXMLTree(Root);
    // The attributes this tree added are given back; those of others stay.
    if (XMLAttrNames.size() > FAttrBase) XMLAttrNames.resize(FAttrBase);
    // Values are cut at the length the name table had at construction, so both tables must run
    // index for index. Entries appended by anyone else during this tree's life would be cut off as
    // well.
    if (XMLAttrValues.size() > FAttrBase) XMLAttrValues.resize(FAttrBase);
}

// Names outside the vocabulary get ids from HtmlVocabularySize upwards in order of first
// appearance, start and end tags alike. The same unknown name keeps its id for the life of the
// tree, which lets its end tag find its start tag.
int32_t THtmlTree::HtmlElementId(const std::string& Name) {
    const std::string Lower = HtmlLowerCase(Name);
    const auto It = std::lower_bound(HtmlElementNames.begin(), HtmlElementNames.end(), Lower,
                                     [](const char* A, const std::string& B) { return std::strcmp(A, B.c_str()) < 0; });
    if (It != HtmlElementNames.end() && Lower == *It) return int32_t(It - HtmlElementNames.begin());
    for (size_t I = 0; I < FExtraNames.size(); ++I)
        if (FExtraNames[I] == Lower) return HtmlVocabularySize + int32_t(I);
    FExtraNames.push_back(Lower);
    return HtmlVocabularySize + int32_t(FExtraNames.size() - 1);
}

// Current is the open element that receives text; Tag is set only while a start tag is being read.
// A new element is linked into the tree at its "<", before its name is known, and FinishStartTag
// gives it its id and final place.
void THtmlTree::Parse(const uint8_t* Data, size_t Size) {
    // A byte that starts no valid UTF-8 sequence costs one "?".
    const WideString In = Utf8ToWide(std::string(reinterpret_cast<const char*>(Data), Size), u'?');
    const size_t N = In.size();
    enum { stText, stTagName, stEndTagName, stAttrName, stAttrValue } State = stText;
    TXML* Current = Root;
    TXML* Tag = nullptr;          // the element whose start tag is being read
    std::string Name;             // tag name or end-tag name
    std::string AttrName;
    WideString Value;
    bool Quoted = false;
    bool ValueStarted = false;

    auto At = [&](size_t I) -> char16_t { return I < N ? In[I] : char16_t(0); };
    auto AddText = [&](char16_t C) {
        // Adjacent characters share one text node, even when a skipped comment or an ignored end
        // tag stood between them.
        if (!Current->Items.empty() && IsText(Current->Items.back())) {
            Current->Items.back()->Text += C;
            return;
        }
        TXML* T = NewXMLNode();
        T->Data1 = heText;
        T->Parent = Current;
        T->Text = WideString(1, C);
        Current->Items.push_back(T);
    };
    auto StoreAttr = [&] {
        // With no name collected there is nothing to store, so the callers may call this at the
        // end of any tag.
        if (AttrName.empty()) return;
        WideString V = Value;
        // Value still carries its double quotes. One is taken off each end, and the second test
        // covers a value that the end of the input cut off before its closing quote.
        if (!V.empty() && V.front() == u'"') V.erase(0, 1);
        if (!V.empty() && V.back() == u'"') V.pop_back();
        DecodeHtmlEntities(V);
        Tag->AddAttrW(HtmlLowerCase(AttrName), V);
        AttrName.clear();
        Value.clear();
    };
    // Id, implied end tags; the element then holds the place of the current node.
    auto FinishStartTag = [&] {
        Tag->Name = Name;
        const int32_t Id = HtmlElementId(Name);
        Tag->Data1 = Id;
        // Climbs one level per turn for as long as the new element implies the end of its parent.
        // In "<tr><td>a<tr>" the second tr leaves the td, then the first tr, and ends up beside
        // the latter. The climb stops below the root and at the first parent that may stay open.
        for (;;) {
            TXML* P = Tag->Parent;
            if (!P || !P->Parent) break;
            const int32_t Pid = P->Data1;
            bool Leave = false;
            if ((Pid == heDd || Pid == heDt) && (Id == heDd || Id == heDt)) Leave = true;
            else if (Pid == heLi && Id == heLi) Leave = true;
            else if (Pid == heTr && Id == heTr) Leave = true;
            else if (Pid == heOption && (Id == heOptgroup || Id == heOption)) Leave = true;
            else if (Pid == heP && (IsHtmlHeading(Id) ||
                                    HtmlIdIn(Id, {heAddress, heArticle, heAside, heBlockquote, heDetails, heDiv, heDl,
                                                  heFieldset, heFigcaption, heFigure, heFooter, heForm, heHeader,
                                                  heHr, heMain, heNav, heOl, heP, hePre, heSection, heTable, heUl})))
                Leave = true;
            else if ((Pid == heTbody || Pid == heThead) && (Id == heTbody || Id == heTfoot)) Leave = true;
            else if ((Pid == heTd || Pid == heTh) && (Id == heTd || Id == heTh || Id == heTr)) Leave = true;
            if (!Leave) break;
            // The element leaves its parent for good: later content and the walk
            // over the tree both find it beside the element it closed, so an
            // unclosed cell or item is not read as nested in the one before.
            if (!P->Items.empty() && P->Items.back() == Tag) P->Items.pop_back();
            Tag->Parent = P->Parent;
            Tag->Parent->Items.push_back(Tag);
            Tag->Data2 = Tag->Parent->Data2 + 1;
        }
        // A single zero character makes the picture count as an item with visible text in
        // Collapse, so a space between a word and a picture is not taken for one at the edge of
        // the run.
        if (Id == heImg) Tag->Text = WideString(1, char16_t(0));
    };
    auto EndStartTag = [&] {
        FinishStartTag();
        // Taken from Tag->Parent and not from the old Current, since implied end tags or the depth
        // limit may have moved the element further up.
        Current = IsHtmlVoidElement(Tag->Data1) ? Tag->Parent : Tag;
        Tag = nullptr;
        State = stText;
    };
    // "/>" closes whatever element it ends, so "<div/>" stays empty and the text after it goes to
    // the parent.
    auto SelfClose = [&] {
        FinishStartTag();
        Current = Tag->Parent;
        Tag = nullptr;
        State = stText;
    };

    size_t I = 0;
    while (I < N) {
        const char16_t C = In[I];
        switch (State) {
        case stText:
            if (C == u'<' && At(I + 1) == u'!') {
                if (At(I + 2) == u'-' && At(I + 3) == u'-') {
                    // A comment without its "-->" swallows the rest of the input.
                    const size_t End = In.find(u"-->", I + 4);
                    I = End == WideString::npos ? N : End + 3;
                } else {
                    // Skips the declaration alone: for "<![if x]>text<![endif]>" both markers go
                    // and the text between them stays.
                    const size_t End = In.find(u'>', I + 2);
                    I = End == WideString::npos ? N : End + 1;
                }
                continue;
            }
            if (C == u'<' && HtmlIsLetter(At(I + 1))) {
                // Deeper than the limit, the element joins the nearest ancestor
                // that still has room.
                TXML* Holder = Current;
                while (Holder->Parent && Holder->Data2 >= HtmlMaxDepth) Holder = Holder->Parent;
                // Depth is capped at HtmlMaxDepth, which also bounds the recursion of Normalize,
                // MarkBlocks and Collapse.
                Tag = NewXMLNode();
                Tag->Parent = Holder;
                Tag->Data2 = Holder->Data2 + 1;
                Holder->Items.push_back(Tag);
                Name = std::string(1, char(At(I + 1)));
                State = stTagName;
                I += 2;
                continue;
            }
            if (C == u'<' && At(I + 1) == u'/' && HtmlIsLetter(At(I + 2))) {
                Name = std::string(1, char(At(I + 2)));
                State = stEndTagName;
                I += 3;
                continue;
            }
            // Line breaks become a single carriage return: in a CR LF pair the CR adds nothing and
            // the LF supplies it. The mark stays distinct from a space until Normalize, because
            // pre text keeps it. Tabs and other control characters turn into spaces.
            if (HtmlIsSpace(C)) {
                if (C == u'\n') AddText(u'\r');
                else if (C == u'\r') {
                    if (At(I + 1) != u'\n') AddText(u'\r');
                } else {
                    AddText(u' ');
                }
            } else {
                AddText(C);
            }
            ++I;
            break;
        case stTagName:
            // Characters that match no branch are dropped from the name, so "<o:p>" reads as "op".
            // End tags drop them too and still match.
            if (HtmlIsLetter(C) || HtmlIsDigit(C)) Name += char(C);
            else if (HtmlIsSpace(C)) {
                AttrName.clear();
                State = stAttrName;
            } else if (C == u'/' && At(I + 1) == u'>') {
                SelfClose();
                ++I;
            } else if (C == u'>') {
                EndStartTag();
            }
            ++I;
            break;
        case stAttrName:
            if (HtmlIsLetter(C) || HtmlIsDigit(C) || C == u'-') AttrName += char(C);
            else if (C == u'=') {
                State = stAttrValue;
                Value.clear();
                Quoted = false;
                ValueStarted = false;
            } else if (C == u'>') {
                Value.clear();
                StoreAttr();
                EndStartTag();
            } else if (C == u'/' && At(I + 1) == u'>') {
                Value.clear();
                StoreAttr();
                SelfClose();
                ++I;
            }
            ++I;
            break;
        case stAttrValue:
            if (!ValueStarted) {
                if (HtmlIsSpace(C)) {
                    ++I;
                    break;
                }
                ValueStarted = true;
                if (C == u'"') {
                    Quoted = true;
                    // The opening quote is stored with the value; StoreAttr removes it.
                    Value += C;
                    ++I;
                    break;
                }
            }
            if (Quoted) {
                if (C == u'"') {
                    Value += C;
                    StoreAttr();
                    State = stAttrName;
                } else {
                    Value += HtmlIsSpace(C) ? u' ' : C;
                }
                ++I;
                break;
            }
            if (HtmlIsSpace(C) || C == u'"') {
                StoreAttr();
                State = stAttrName;
            } else if (C == u'>') {
                StoreAttr();
                EndStartTag();
            } else if (C == u'/' && At(I + 1) == u'>') {
                StoreAttr();
                SelfClose();
                ++I;
            } else if (C != u'<' && C != u'=') {
                Value += C;
            }
            ++I;
            break;
        case stEndTagName:
            if (HtmlIsLetter(C) || HtmlIsDigit(C)) Name += char(C);
            else if (C == u'>') {
                const int32_t Id = HtmlElementId(Name);
                // Closes the nearest open element of that id together with all elements still open
                // inside it: "</b>" after "<b><i>" ends both. With no match the end tag has no
                // effect, and the root cannot be closed.
                for (TXML* P = Current; P && P->Parent; P = P->Parent)
                    if (P->Data1 == Id) {
                        Current = P->Parent;
                        break;
                    }
                State = stText;
            }
            ++I;
            break;
        }
    }
    // A start tag cut off by the end of the input still becomes an element.
    if (Tag) {
        if (State == stAttrValue || State == stAttrName) StoreAttr();
        FinishStartTag();
    }
}

// Run this once, after Parse and before CollapseHtmlSpace. A second run would decode entities
// twice, and a carriage return left in place would not collapse.
void THtmlTree::NormalizeHtmlSpace() { Normalize(Root, false); }

void THtmlTree::Normalize(TXML* Node, bool InPre) {
    if (!Node->Text.empty()) {
        DecodeHtmlEntities(Node->Text);
        if (!InPre && Node->Text.find(u'\r') != WideString::npos) {
            WideString Out;
            const WideString& T = Node->Text;
            for (size_t I = 0; I < T.size(); ++I) {
                if (T[I] != u'\r') {
                    Out += T[I];
                    continue;
                }
                while (!Out.empty() && Out.back() == u' ') Out.pop_back();
                // Spaces on both sides merge with the break: "a, two spaces, CR, space, b" becomes
                // "a b". Several breaks in a row also leave one space, as the next one first
                // removes the space just added.
                Out += u' ';
                while (I + 1 < T.size() && T[I + 1] == u' ') ++I;
            }
            Node->Text = std::move(Out);
        }
    }
    // Pre text gets its entities decoded but keeps its line breaks, at any depth below the pre
    // element.
    const bool Pre = InPre || Node->Data1 == hePre;
    for (TXML* Child : Node->Items) Normalize(Child, Pre);
}

// Tag bit 0x100: the node or one of its descendants is a block.
bool THtmlTree::MarkBlocks(TXML* Node) {
    bool Block = Node->Data1 >= 0 && IsHtmlBlockElement(Node->Data1);
    // Visits each child even when the answer is already known, since every node needs its own
    // mark. An inline element around a block gets marked too, so Collapse descends into it.
    for (TXML* Child : Node->Items)
        if (MarkBlocks(Child)) Block = true;
    if (Block) Node->Tag |= 0x100;
    return Block;
}

void THtmlTree::CollapseHtmlSpace() {
    MarkBlocks(Root);
    Collapse(Root);
}

// Treats neighbouring children without a block inside as one run of text, whatever their inline
// nesting, and descends into the others. A pre is itself a block, so it ends a run and its text is
// never collected into one.
void THtmlTree::Collapse(TXML* Node) {
    if (Node->Data1 == hePre) return;
    std::vector<TXML*> Run;
    auto CollectItems = [](TXML* From, std::vector<TXML*>& Items) {
        std::vector<TXML*> Stack{From};
        while (!Stack.empty()) {
            TXML* X = Stack.back();
            Stack.pop_back();
            if (X->Data1 == heBr || !X->Text.empty()) Items.push_back(X);
            // Children go on the stack in reverse so that the items come out in document order,
            // which PrevChar and NextChar rely on.
            for (auto It = X->Items.rbegin(); It != X->Items.rend(); ++It) Stack.push_back(*It);
        }
    };
    auto CollapseRun = [&] {
        if (Run.empty()) return;
        std::vector<TXML*> Items;
        for (TXML* X : Run) CollectItems(X, Items);
        Run.clear();
        const int32_t Count = int32_t(Items.size());
        // The neighbour characters across items; a "br" or the run's edge is a space.
        auto PrevChar = [&](int32_t Item) -> char16_t {
            for (int32_t K = Item - 1; K >= 0; --K) {
                if (Items[size_t(K)]->Data1 == heBr) return u' ';
                if (!Items[size_t(K)]->Text.empty()) return Items[size_t(K)]->Text.back();
            }
            return u' ';
        };
        auto NextChar = [&](int32_t Item) -> char16_t {
            for (int32_t K = Item + 1; K < Count; ++K) {
                if (Items[size_t(K)]->Data1 == heBr) return u' ';
                if (!Items[size_t(K)]->Text.empty()) return Items[size_t(K)]->Text.front();
            }
            return u' ';
        };
        // Works from the end to the start, so of several spaces the first survives. For the items
        // "a " and " b", the second loses its space because the first ends in one; the first then
        // sees "b" after it and keeps its own.
        for (int32_t K = Count - 1; K >= 0; --K) {
            TXML* X = Items[size_t(K)];
            if (X->Data1 == heBr) continue;
            WideString& T = X->Text;
            for (int32_t P = int32_t(T.size()) - 1; P >= 0; --P) {
                if (T[size_t(P)] != u' ') continue;
                const char16_t Before = P > 0 ? T[size_t(P - 1)] : PrevChar(K);
                const char16_t After = P + 1 < int32_t(T.size()) ? T[size_t(P + 1)] : NextChar(K);
                // Since the run's edges and a br count as spaces, leading and trailing spaces go
                // as well. An item of spaces alone may become empty; it stays in the tree, and the
                // neighbour search passes over it.
                if (Before == u' ' || After == u' ') T.erase(size_t(P), 1);
            }
        }
    };
    for (TXML* Child : Node->Items) {
        if (Child->Tag & 0x100) {
            CollapseRun();
            Collapse(Child);
        } else {
            Run.push_back(Child);
        }
    }
    // Inline children after the last block still wait in Run.
    CollapseRun();
}

} // namespace qv
