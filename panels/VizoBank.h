#pragma once
// The Varodu Vizo: a document that collects material. Selections are appended or
// cut into it, and while its collection is switched on every new clipboard
// content is pasted into it; its whole content pastes into any document as one
// undoable edit. It is kept as "Varodu Vizo.rtf" in the program's documents
// folder and formatted after the template of that name.
//
// The same container class holds a copy of a selection for other documents
// (a container made from a source document takes that document's page format).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TDoc;

class TVizoBank {
public:
    // With a source document: an empty document with the page format of the
    // source's first section. Without one: the document of the "Varodu Vizo.rtf"
    // template (an empty new document when no template can be had).
    explicit TVizoBank(TDoc* Source);
    ~TVizoBank();
    TVizoBank(const TVizoBank&) = delete;
    TVizoBank& operator=(const TVizoBank&) = delete;

    TDoc* SourceDoc = nullptr;
    std::unique_ptr<TDoc> Doc;

    // One paragraph holding only its mark.
    bool IsEmpty() const;
    // False only for an empty bank with no table and no shapes.
    bool HoldsContent() const;
    // Pastes a copy of the source's selection at the bank's caret as one
    // operation; false when nothing could be copied.
    bool AddSelection(TDoc& Source);
    // Pastes the whole content into the target at each of its selected ranges as
    // one undoable edit. Throws when a part fails; the part already pasted is
    // then taken back and the target is as it was.
    void PasteInto(TDoc& Target);
    // Empties the bank and gives it the template's formats again; one undoable
    // operation.
    void Clear();

    // The bank's content as RTF (the final paragraph mark left out unless the
    // last paragraph anchors shapes); empty when it cannot be written.
    std::string ContentAsRtf() const;
    // The step that pastes one range; tests make it fail part-way.
    std::function<void(TDoc& Target, int32_t RangeIndex)> BeforeRangePasted;

private:
    void PasteRanges(TDoc& Target);
    friend void VizoBankPasteKindBody(TDoc& Target, TVizoBank& Bank);
};

// "Varodu Vizo.rtf" in the program's documents folder.
std::string VizoBankFileName();
// The name of the bank's template in the templates folder.
inline constexpr const char* VizoBankTemplateName = "Varodu Vizo.rtf";

// The clipboard watch's idle step while the Vizo collects: pastes the new
// clipboard content into the bank (message 33 when its caret is not at the end;
// plain text when "Collect Plain Text" is on). The clipboard is open and its
// content changed.
void CollectIntoVizoBank();

// Saves the bank when it is loaded and modified; false when a save failed.
bool SaveVizoBankIfModified();

// Start-up: the paste edit, the bank's commands (3440, 3445, 3460, 3480), the
// dispatcher's bank document, the saves every "AutoSave" minutes and at exit.
void InstallVizoBank();

} // namespace qv
