#pragma once
// A section's own headers and footers, as the Sections pane creates, shows and
// deletes them: a new story (empty, or a copy of the same kind's story of the
// nearest earlier section) made in one "format sections" edit, opened for editing
// on the first page that shows it, and taken back with a message when no page of
// the section would show it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TDoc;
class TField;
class TSection;

// Actions of the header/footer links, by link code 18 + 4 x kind + action.
enum THeaderFooterAction : int32_t { hfaCreate = 0, hfaView = 1, hfaCreateOwn = 2, hfaDelete = 3 };

// "header" for the kinds 0, 1 and 4, else "footer".
const char* HeaderFooterNoun(int32_t Kind);

// Creates the story of slot Kind of the section, empty or (Own) as a copy of the
// nearest earlier section's story of that kind, and makes sure the first section
// has all six stories; one undoable step named "format sections". nullptr when the
// slot is taken or nothing could be made.
TField* CreateSectionStory(TDoc& Doc, TSection& Section, int32_t Kind, bool Own);
// Removes the story of slot Kind from the section and deletes its text, one
// "format sections" step; false when the slot is empty.
bool DeleteSectionStory(TDoc& Doc, TSection& Section, int32_t Kind);
// The first page (after full pagination) whose header or footer shows Story; -1
// when none does.
int32_t FirstPageShowingStory(TDoc& Doc, const TField* Story);

// What the link does: asks first where a page type must be switched on, creates,
// opens for editing, deletes, or tells why nothing can be shown. False when the
// section is gone.
bool RunHeaderFooterLink(TDoc& Doc, TSection* Section, int32_t Kind, int32_t Action);

// The story on its own in a document without window that takes the section's
// page settings (for the preview window).
std::unique_ptr<TDoc> MakeStoryPreviewDocument(TDoc& Doc, TSection& Section, TField& Story);

struct TSectionStoryHooks {
    // Shows a document in the preview window (installed at start-up).
    std::function<void(TDoc&)> ShowPreview;
    // The document window takes the keyboard focus.
    std::function<void()> FocusDocument;
};
TSectionStoryHooks& SectionStoryHooks();

} // namespace qv
