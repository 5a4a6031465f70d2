#pragma once
// Styles a document takes from its template when it lacks them: single built-in
// styles, the Header and Footer styles of header and footer editing, and the
// heading styles that setting a paragraph's outline level asks for.
#include <cstdint>
#include <vector>

namespace qv {

class TDoc;
class TStyle;
class TStyleList;

// The template of the document's format: the open one, else one loaded without a
// window that the caller frees (Owned). nullptr when none is offered, and for a
// document that is that template itself.
TDoc* OpenDocTemplate(TDoc& Doc, bool& Owned);

// A style's built-in id: its own, else the id whose name it bears in any case (a
// list read from a file names its built-in styles only by name); -1 for none.
int32_t BuiltInIdOfStyle(const TStyle& Style);
// 1-9 for the styles Heading 1 to Heading 9 (by id or, as above, by name); 0 for
// any other style and for none.
int32_t HeadingStyleLevel(const TStyle* Style);

// The index of the built-in style Id in a list: by its id, else by its name (a
// list read from a file names its built-in styles only by name); -1 when none.
int32_t IndexOfBuiltInStyle(const TStyleList& List, int32_t Id);

// Adds to the document, as one style-list step of the operation being recorded,
// every style of Ids it lacks: from Source (may be null), else from the built-in
// sheet. False when nothing was added.
bool ImportMissingBuiltInStyles(TDoc& Doc, const TStyleList* Source, const std::vector<int32_t>& Ids);

// "Header" and "Footer" when missing: from the template, else from the built-in
// sheet with a centre tab at half and a right tab at the full text width of the
// first section. Part of the operation being recorded.
void EnsureHeaderFooterStyles(TDoc& Doc);
bool HasHeaderFooterStyles(const TDoc& Doc);

// Sets the heading level of paragraphs First..Last: 0-8 heading levels 1-9, 9 body
// text. Built-in headings change to the heading style of the new level (brought in
// from the template or the built-in sheet), numbered custom styles ("Chapter 1")
// to their sibling of that level; otherwise the paragraphs' outline level changes.
// Records into the open operation, else into an undoable operation of its own
// ("format paragraph").
void SetHeadingLevel(TDoc& Doc, int32_t First, int32_t Last, int32_t Level);
// Several runs at once, as one operation named Name when none is open.
struct THeadingLevelChange {
    int32_t First, Last, Level;
};
void SetHeadingLevels(TDoc& Doc, const std::vector<THeadingLevelChange>& Changes, uint8_t Name);

} // namespace qv
