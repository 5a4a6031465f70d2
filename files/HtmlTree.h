#pragma once
// The element tree of clipboard HTML: a tolerant UTF-8 tokenizer of our own that
// builds TXML nodes (element ids in Data1, text nodes -1), the element vocabulary,
// character references and the two white-space passes. The conversion into a
// document (HtmlImport) walks the tree this unit builds.
//
// Nesting is bounded: an element that would lie deeper than HtmlMaxDepth is
// attached higher up, so every walk over the tree stays shallow whatever the input.
#include "foundation/XML.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Ids of the element vocabulary (position in the sorted list); names outside it
// get ids from HtmlVocabularySize on, per tree.
enum THtmlElementId : int32_t {
    heText = -1,
    heRoot = -2,
    heA = 0, heAddress = 3, heArticle = 6, heAside = 7, heB = 9, heBase = 10, heBig = 14, heBlockquote = 15,
    heBody = 16, heBr = 17, heCanvas = 19, heCode = 23, heDd = 28, heDetails = 30, heDiv = 34, heDl = 35,
    heDt = 36, heEm = 37, heFieldset = 39, heFigcaption = 40, heFigure = 41, heFont = 42, heFooter = 43,
    heForm = 44, heH1 = 47, heH9 = 55, heHead = 56, heHeader = 57, heHr = 58, heHtml = 59, heI = 60,
    heImg = 62, heLi = 68, heMain = 70, heNav = 75, heNoscript = 77, heOl = 79, heOptgroup = 80,
    heOption = 81, heP = 83, hePre = 86, heQ = 88, heScript = 94, heSection = 95, heSmall = 97, heStrong = 101,
    heStyle = 102, heSub = 103, heSup = 105, heTable = 107, heTbody = 108, heTd = 109, heTfoot = 112,
    heTh = 113, heThead = 114, heTr = 117, heU = 120, heUl = 121, heVideo = 123,
};
constexpr int32_t HtmlVocabularySize = 125;
constexpr int HtmlMaxDepth = 200;

bool IsHtmlVoidElement(int32_t Id);
bool IsHtmlBlockElement(int32_t Id);
inline bool IsHtmlHeading(int32_t Id) { return Id >= heH1 && Id <= heH9; }

// The named references this reader knows: quot, amp, apos, lt, gt, nbsp (case
// matters); numeric references of 32..65535. Other references stay as written.
void DecodeHtmlEntities(WideString& Text);
// ASCII letters to lower case (the names and keywords of HTML and CSS).
std::string HtmlLowerCase(std::string Text);
WideString HtmlLowerCase(WideString Text);
// Spaces and control characters off both ends.
WideString HtmlTrimSpace(const WideString& Text);

class THtmlTree {
public:
    THtmlTree();
    ~THtmlTree();
    THtmlTree(const THtmlTree&) = delete;
    THtmlTree& operator=(const THtmlTree&) = delete;

    TXML* Root;

    // The element id of a name (any case); an unlisted name is added.
    int32_t HtmlElementId(const std::string& Name);
    // Tokenizes the bytes (UTF-8) into the tree under Root.
    void Parse(const uint8_t* Data, size_t Size);
    // Entities in every text; outside "pre" each line break with the spaces
    // around it becomes one space.
    void NormalizeHtmlSpace();
    // Removes the spaces HTML does not show between inline texts of each block.
    void CollapseHtmlSpace();

    static int32_t IdOf(const TXML* Node) { return Node->Data1; }
    static bool IsText(const TXML* Node) { return Node->Data1 == heText; }
    // An attribute's value (names are stored lower case).
    static bool Attr(const TXML* Node, const char* Name, WideString& Value) { return Node->FindAttr(Name, Value); }

private:
    std::vector<std::string> FExtraNames;   // lower case, ids HtmlVocabularySize + index
    size_t FAttrBase = 0;                   // size of the attribute lists before this tree

    void Normalize(TXML* Node, bool InPre);
    bool MarkBlocks(TXML* Node);
    void Collapse(TXML* Node);
};

} // namespace qv
