/*
 * Holds what the editing units share: the table of shell callbacks, the browse object, the
 * installation of the units and the helpers for fields. Copying and deleting fields both turn the
 * fields into the document's selection first and then act on that selection. Copying puts the
 * former selection and caret back afterwards, while deleting does not.
 */
#include "commands/EditUnits.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Services.h"
#include "foundation/MsgBox.h"

#include <algorithm>

namespace qv {

namespace {



// Restores the selection and caret kept when it was made, also when an
// exception passes.
class TEuSelectionKeeper {
public:
    explicit TEuSelectionKeeper(TDoc& Doc) : FDoc(Doc), FSelection(CloneFragment(*Doc.Selection)), FCaret(Doc.Caret) {}
    ~TEuSelectionKeeper() {
        // Selection and caret are both back in place before SelectionChanged runs, so whatever
        // reacts to it sees a matching pair.
        FDoc.Selection->AssignMemory(*FSelection);
        FDoc.Caret = FCaret;
        FDoc.SelectionChanged();
    }
    TEuSelectionKeeper(const TEuSelectionKeeper&) = delete;
    TEuSelectionKeeper& operator=(const TEuSelectionKeeper&) = delete;

private:
    TDoc& FDoc;
    TPooledFragment FSelection;
    TDocPos FCaret;
};

} // namespace

TEditUnitServices& EditUnitServices() {
    static TEditUnitServices Services;
    return Services;
}

uint8_t& BrowseObject() {
    static uint8_t Object = 4;   // page
    return Object;
}

void InstallEditCommandUnits() {
    InstallEditSelectCommands();
    InstallEditInsertCommands();
    InstallEditNavCommands();
    InstallEditFieldCommands();
}

void LeaveHeaderFooterEditing(TDoc& Doc) {
    if (!Doc.EditedHeaderFooter) return;
    if (!CommandManager().GroupMissingFor(7200)) CommandManager().ExecuteCommand(7200);
    // Tested again because the command may already have left the editing mode, and this toggle
    // could otherwise enter it once more.
    if (Doc.EditedHeaderFooter) Doc.ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
}

void SelectFields(TDoc& Doc, const std::vector<TField*>& Fields) {
    if (Fields.empty()) return;
    Doc.RebuildFieldIndex();
    std::vector<TDocRange> Ranges;
    for (TField* F : Fields)
        if (F && Doc.FieldInDocument(F)) Ranges.push_back(F->Range);
    if (Ranges.empty()) return;
    // The fields may come in any order, but the ranges are appended in document order.
    std::sort(Ranges.begin(), Ranges.end(),
              [](const TDocRange& A, const TDocRange& B) { return ComparePos(A.Start, B.Start) < 0; });
    Doc.Selection->SetRangeCount(0);
    for (const TDocRange& R : Ranges) Doc.Selection->InsertRange(Doc.Selection->RangeCount(), R);
    Doc.NormalizeSelection();
    Doc.SelectionChanged();
    {
        TStateSwitchGuard ViewChanging(Doc, dsViewChanging, true);
        // The caret moves only when it lies outside the new selection.
        if (Doc.HasSelection() && !Doc.PosInSelection(Doc.Caret)) {
            const TDocPos Start = Doc.Selection->GetRange(0)->Start;
            Doc.MoveCaretTo(Start.Par, Start.Offset, 0, 0x7FFFFFFF);
        }
        if (Doc.IsSelectionOutOfView()) Doc.ScrollSelectionIntoView();
    }
    if (!Doc.Switch(dsNoRepaint)) Doc.Repaint();
    RequestUIUpdate();
}

bool SelectionEndsOnNoteMark(TDoc& Doc) {
    for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
        // End is a copy, so stepping it back leaves the selection alone. The end is exclusive:
        // with an end offset of 12, the last selected unit is at 11.
        TDocPos End = Doc.Selection->GetRange(I)->End;
        const int32_t Story = Doc.StoryOfPar(End.Par);
        if ((Story == stFootnotes || Story == stEndnotes) && End.Offset > 0) {
            --End.Offset;
            if (Doc.IsNoteTextEnd(End)) return true;
        }
    }
    return false;
}

void CopyFields(TDoc& Doc, const std::vector<TField*>& Fields) {
    TStateSwitchGuard NoRepaint(Doc, dsNoSelectionRepaint, true);
    // Declared after NoRepaint and so destroyed before it: the selection is restored while its
    // repainting is still off.
    TEuSelectionKeeper Keep(Doc);
    SelectFields(Doc, Fields);
    CommandManager().ExecuteCommand(3340);
}

void DeleteFields(TDoc& Doc, const std::vector<TField*>& Fields) {
    if (Fields.empty()) return;
    {
        TStateSwitchGuard NoRepaint(Doc, dsNoSelectionRepaint, true);
        SelectFields(Doc, Fields);
    }
    if (!Doc.HasSelection()) return;
    if (SelectionEndsOnNoteMark(Doc)) {
        ShowInfoBox(NoteMarkMessage);
        return;
    }
    // The field marks go first, then their text: one undo step for both.
    std::vector<TField*> List = Fields;
    Doc.NextOperationName = 20;
    Doc.PerformEdit(42, {&List});
    const bool Removed = Doc.Switch(dsEditCommitted);
    TPooledFragment Ranges(CloneFragment(*Doc.Selection));
    TDocPos None;
    int32_t Flags = 0;
    // When the first edit was committed, the text removal is chained to it; otherwise it runs as
    // an edit of its own.
    if (Removed) Doc.PerformChainedEdit(16, {Ranges.get(), &None, &None, &Flags});
    else Doc.PerformEdit(16, {Ranges.get(), &None, &None, &Flags});
}

} // namespace qv
