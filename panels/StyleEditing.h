#pragma once
// The change records of the style sheet, kept apart from the windows: a copy of
// a document's style list whose styles know their previous index (EditorIndex[0],
// -1 for a style made in this change) and current index (EditorIndex[1]);
// marking styles changed; new style names; base-style cycle checks; the name and
// hot-key checks of the style dialog with their messages; deleting styles with
// their derived ones; and the copies of the document's lists that a cancelled
// dialog puts back. The Styles pane, the style dialog and the style list manager
// all prepare their changes here and apply them as one edit (kind 10).
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TAutoList;
class TDoc;
class TFormatStyleListInfo;
class TStyle;
class TStyleList;

// The previous and current index of a style in a change.
int32_t PreviousIndex(const TStyle& Style);

// A change record holding a copy of the document's style list (previous and
// current indices set).
std::unique_ptr<TFormatStyleListInfo> NewStyleListChange(TDoc& Doc);
// Renumbers the current indices after styles were added or deleted.
void RenumberStyles(TStyleList& List);

// "Style %d" with the smallest n from 1 that is neither a name nor a display name.
std::string FreeStyleName(const TStyleList& List);
// Appends a new style (previous index -1) named FreeStyleName, based on style 0,
// with itself as next style; built-in styles are identified again. Its index.
int32_t AppendNewStyle(TStyleList& List);

// Adds the style's previous index to the changed list once (none for a new style).
void MarkStyleChanged(TFormatStyleListInfo& Info, const TStyle& Style);
// The style and every style derived from it (recursively).
void MarkStyleAndDerivedChanged(TFormatStyleListInfo& Info, const TStyleList& List, int32_t Index);
// Whether Candidate is Base or derived (recursively) from it.
bool IsStyleDerivedFrom(const TStyleList& List, int32_t Candidate, int32_t Base);
// Whether dragging Dragged onto Target may make Target its base: not onto itself,
// its present base or a style derived from it.
bool CanRebaseStyle(const TStyleList& List, int32_t Dragged, int32_t Target);

// The style dialog's checks on OK, in order, each showing its message. The
// style list is the one being edited; Style (at Index) is its edited copy.
// OpeningHotKey is the key the style had when the dialog opened. Hot keys of
// commands, valued commands, Format Palette entries and symbols are taken from
// their owners after the user's Yes.
enum class TStyleCheck { Accepted, NameRefused, HotKeyRefused };
TStyleCheck CheckEditedStyle(TStyle& Style, int32_t Index, const TStyleList& List, uint32_t OpeningHotKey);

// The style list manager's and the Styles pane's deletion. The default style is
// refused (with its message unless Silent); with derived styles the question
// offers Yes (all), No (the style alone, the derived ones re-based) and Cancel.
// Index moves to the new selected style. True when styles were deleted.
bool DeleteStyleFromList(TFormatStyleListInfo& Info, int32_t& Index, bool Silent);

// Copies of a document's list definitions, to put back when a dialog that may
// have changed them in place is cancelled, or to turn the in-place changes into
// one undoable change on OK.
class TListSnapshot {
public:
    explicit TListSnapshot(TDoc& Doc);
    ~TListSnapshot();
    TListSnapshot(const TListSnapshot&) = delete;
    TListSnapshot& operator=(const TListSnapshot&) = delete;
    // Puts the copied definitions back (lists added since are left).
    void Restore();
    // On OK: the definitions as they are now go into the record (the edit makes
    // them, undoably), and the document gets the copies back until then. The
    // snapshot must live until the record was applied.
    void HandTo(TFormatStyleListInfo& Info);

private:
    TDoc& FDoc;
    std::vector<std::unique_ptr<TAutoList>> FCopies;
    std::vector<std::unique_ptr<TAutoList>> FChanged;
};

} // namespace qv

namespace qv {

// The style dialog's "&List..." step: the list dialog (Hook) on the style's list
// and level (the style's list level; for a heading its number less 1; else its
// outline level). OK with a list makes it the style's list (added to the
// document's lists when new) at the level returned; no list clears both.
bool EditListOfStyle(TStyle& Style, TDoc& Doc,
                     const std::function<bool(TAutoList& List, bool StyleHasList, int32_t& Level, TDoc& Doc,
                                              const std::string& Caption, bool& NoList)>& Hook);

} // namespace qv

namespace qv {

// After styles came from another document: every style whose list is not one of
// Target's lists gets a copy of it (pictures copied) added to Target's lists,
// one copy per source list however many styles share it. The number of copies.
int32_t CopyForeignStyleLists(TStyleList& List, TDoc& Target);

} // namespace qv

namespace qv {

class TOperation;

// Gives Doc every section the page settings of Source's first section and all
// of Source's styles (replacing those of the same name), as one undoable step.
// Answers the newest operation of that step (nullptr when nothing changed).
TOperation* ApplyDocumentTemplate(TDoc& Doc, TDoc& Source);
// Takes back a step ApplyDocumentTemplate made, when it is still the newest,
// and forgets it (no Redo brings it back).
void UndoDocumentTemplate(TDoc& Doc, TOperation* Applied);

} // namespace qv
