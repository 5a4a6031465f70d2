// The undo list: committing, the history indexes, grouping of typed characters at
// undo time, chained and linked operations, and the modified state.
#include "document/Doc.h"
#include "document/Operations.h"
#include "document/PostEdit.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::MakeEditableDoc;

// A step that counts how many times it is applied: Counter is the number of done
// operations that hold one.
class TCountStep : public TSubOperation {
public:
    TCountStep(TDoc& Doc, int32_t& Counter) : TSubOperation(Doc), FCounter(Counter) {}
    void Swap() override {
        FCounter += FDelta;
        FDelta = -FDelta;
    }

private:
    int32_t& FCounter;
    int32_t FDelta = 1;
};

TOperation* CommitCounted(TDoc& Doc, int32_t& Counter, uint8_t Flags = 0, uint8_t Group = 0, int32_t CaretOffset = 0) {
    auto Operation = std::make_unique<TOperation>(Doc, 15);
    {
        TOperationGuard Recording(Doc, Operation.get());
        TSubOperation::Perform(std::make_unique<TCountStep>(Doc, Counter));
    }
    Operation->Flags = Flags;
    Operation->Group = Group;
    Doc.Caret.Offset = CaretOffset;
    TOperation* Raw = Operation.get();
    Doc.CommitOperation(std::move(Operation));
    return Raw;
}

// Restores the "Edit" flags a test changes.
struct TEditFlagsScope {
    uint32_t Saved = EditFlagsOption();
    explicit TEditFlagsScope(uint32_t Flags) { SetEditFlagsOption(Flags); }
    ~TEditFlagsScope() { SetEditFlagsOption(Saved); }
};

TEST(UndoList, CommitAndTheHistoryIndexes) {
    auto Doc = MakeEditableDoc();
    int32_t Done = 0;
    Doc->CommitOperation(std::make_unique<TOperation>(*Doc, 0));   // no steps: nothing happens
    EXPECT_TRUE(Doc->UndoList.empty());
    EXPECT_EQ(Doc->UndoIndex, -1);
    EXPECT_FALSE(Doc->Modified);
    EXPECT_EQ(Doc->LastOperationSerial(), 0u);

    for (int I = 0; I < 5; ++I) CommitCounted(*Doc, Done);
    EXPECT_EQ(Done, 5);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_TRUE(Doc->Switch(dsNeedsSafeCopy));
    EXPECT_EQ(Doc->LastOperationSerial(), OperationSerialCounter);
    EXPECT_EQ(Doc->NextRedoSerial(), 0u);

    // Saved at the end, two undone, a new edit: the saved state cannot come back.
    Doc->SavedIndex = 4;
    Doc->SafeCopyIndex = 2;
    TEditFlagsScope NoGrouping(0);
    Doc->Undo(true);
    Doc->Undo(true);
    EXPECT_EQ(Done, 3);
    EXPECT_EQ(Doc->UndoIndex, 2);
    EXPECT_EQ(Doc->NextRedoSerial(), Doc->UndoList[3]->Serial);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_FALSE(Doc->Switch(dsNeedsSafeCopy));   // back at the safe copy's state
    CommitCounted(*Doc, Done);
    EXPECT_EQ(Doc->UndoList.size(), 4u);
    EXPECT_EQ(Doc->UndoIndex, 3);
    EXPECT_EQ(Doc->SavedIndex, UnsetInt32);
    EXPECT_EQ(Doc->SafeCopyIndex, 2);
    Doc->UndoAll();
    EXPECT_EQ(Done, 0);
    EXPECT_TRUE(Doc->Modified);   // the saved state is gone: it stays modified
    Doc->RedoAll();
    EXPECT_EQ(Done, 4);
    EXPECT_EQ(Doc->UndoIndex, 3);
}

TEST(UndoList, DiscardingTheDoneAndTheRedoParts) {
    struct TCase {
        int32_t Saved, Expected;
    };
    for (const TCase& C : {TCase{4, 1}, TCase{2, UnsetInt32}, TCase{-1, UnsetInt32}, TCase{UnsetInt32, UnsetInt32}}) {
        auto Doc = MakeEditableDoc();
        int32_t Done = 0;
        for (int I = 0; I < 5; ++I) CommitCounted(*Doc, Done);
        TEditFlagsScope NoGrouping(0);
        Doc->Undo(true);
        Doc->Undo(true);
        ASSERT_EQ(Doc->UndoIndex, 2);
        Doc->SavedIndex = C.Saved;
        Doc->DiscardUndoSteps();
        EXPECT_EQ(Doc->SavedIndex, C.Expected) << "saved at " << C.Saved;
        EXPECT_EQ(Doc->UndoIndex, -1);
        EXPECT_EQ(Doc->UndoList.size(), 2u);
        Doc->DiscardRedoSteps();
        EXPECT_TRUE(Doc->UndoList.empty());
        EXPECT_EQ(Done, 3);
    }
}

TEST(UndoList, TypedCharactersGroupAtUndoTime) {
    TEditFlagsScope Grouping(DefaultEditFlags);
    struct TTyped {
        uint8_t Flag;
        int32_t CaretAfter;
    };
    struct TCase {
        std::vector<TTyped> Typed;
        std::vector<int32_t> DoneAfterEachUndo;
    };
    const TTyped A{ofCharacter, 1}, B{ofCharacter, 2}, Space{ofSpace, 3}, C{ofCharacter, 4}, D{ofCharacter, 5};
    const TCase Cases[] = {
        {{A, B, Space, C, D}, {2, 0}},               // c, d and the space before them; then a, b
        {{A, B, Space}, {0}},                        // the space typed after the word goes with it
        {{A, {ofCharacter, 3}}, {1, 0}},             // the caret moved between them
        {{A, B, {ofSpace, 3}, {ofSpace, 4}}, {3, 0}},   // never two spaces
    };
    for (const TCase& Case : Cases) {
        auto Doc = MakeEditableDoc();
        int32_t Done = 0;
        for (const TTyped& T : Case.Typed) CommitCounted(*Doc, Done, T.Flag, ogTyping, T.CaretAfter);
        std::vector<int32_t> Seen;
        while (Doc->UndoIndex >= 0) {
            Doc->Undo(true);
            Seen.push_back(Done);
        }
        EXPECT_EQ(Seen, Case.DoneAfterEachUndo) << "case of " << Case.Typed.size() << " operations";
    }
    // Typing and deleting never group with each other.
    auto Doc = MakeEditableDoc();
    int32_t Done = 0;
    CommitCounted(*Doc, Done, ofCharacter, ogTyping, 1);
    CommitCounted(*Doc, Done, ofCharacter, ogDeleting, 1);
    Doc->Undo(true);
    EXPECT_EQ(Done, 1);
    // Redo groups the same run forwards.
    Doc->Undo(true);
    EXPECT_EQ(Done, 0);
    auto Run = MakeEditableDoc();
    int32_t RunDone = 0;
    for (int32_t O = 1; O <= 3; ++O) CommitCounted(*Run, RunDone, ofCharacter, ogTyping, O);
    Run->UndoAll();
    Run->Redo();
    EXPECT_EQ(RunDone, 3);
}

TEST(UndoList, ChainedOperationsGoTogetherEvenWithoutGrouping) {
    TEditFlagsScope NoGrouping(0);
    auto Doc = MakeEditableDoc();
    int32_t Done = 0;
    CommitCounted(*Doc, Done);
    CommitCounted(*Doc, Done);
    CommitCounted(*Doc, Done, ofChained);
    Doc->Undo(true);
    EXPECT_EQ(Done, 1);
    Doc->Redo();
    EXPECT_EQ(Done, 3);
    // Nothing to undo or redo changes nothing but the modified flag.
    Doc->UndoAll();
    Doc->Undo(true);
    EXPECT_EQ(Done, 0);
    EXPECT_FALSE(Doc->Modified);
    Doc->RedoAll();
    Doc->Redo();
    EXPECT_EQ(Done, 3);
    EXPECT_TRUE(Doc->Modified);
}

TEST(UndoList, KeepViewAndOneCharacterUndo) {
    auto Doc = MakeEditableDoc();
    int32_t Done = 0;
    Doc->SetSwitch(dsKeepView, true);
    TOperation* Mouse = CommitCounted(*Doc, Done);
    Doc->SetSwitch(dsKeepView, false);
    TOperation* Typed = CommitCounted(*Doc, Done, ofCharacter);
    EXPECT_FALSE(Mouse->HasFlag(ofScrolls));
    EXPECT_TRUE(Typed->HasFlag(ofScrolls));
    TEditFlagsScope NoGrouping(0);
    Doc->Undo(true);
    Doc->Undo(true);
    // The switches an undo uses are back off afterwards.
    EXPECT_FALSE(Doc->Switch(dsKeepView));
    EXPECT_FALSE(Doc->Switch(dsOneCharacterUndone));
    EXPECT_FALSE(Doc->Switch(dsUndoRunning));
    EXPECT_EQ(CriticalChangeDepth(), 0);
}

TEST(UndoList, LinkedOperationsOfADragBetweenDocuments) {
    TEditFlagsScope NoGrouping(0);
    auto Source = MakeEditableDoc();
    auto Target = MakeEditableDoc();
    int32_t SourceDone = 0, TargetDone = 0;
    TOperation* Removed = CommitCounted(*Source, SourceDone);
    TOperation* Dropped = CommitCounted(*Target, TargetDone);
    TOperation::Link(*Dropped, *Removed);
    EXPECT_EQ(Removed->NameIndex, 21);
    Target->Undo(true);
    EXPECT_EQ(TargetDone, 0);
    EXPECT_EQ(SourceDone, 0);
    Target->Redo();
    EXPECT_EQ(SourceDone, 1);
    EXPECT_EQ(DocToActivateAtIdle(), Source.get());
    Source->Undo(true);
    EXPECT_EQ(TargetDone, 0);
    EXPECT_EQ(DocToActivateAtIdle(), Target.get());
    Source->Redo();
    EXPECT_EQ(TargetDone, 1);
    // Once the source was edited further, only the target side goes back.
    CommitCounted(*Source, SourceDone);
    Target->Undo(true);
    EXPECT_EQ(TargetDone, 0);
    EXPECT_EQ(SourceDone, 2);
    // Freeing one side clears the other's link.
    Source.reset();
    EXPECT_EQ(Dropped->LinkedOperation, nullptr);
    ActivateDocAtIdle(nullptr);
}

TEST(UndoList, RecordingStackAndPostActions) {
    auto Doc = MakeEditableDoc();
    int32_t Done = 0;
    auto Outer = std::make_unique<TOperation>(*Doc, 0);
    {
        TOperationGuard Recording(*Doc, Outer.get());
        EXPECT_EQ(&Doc->CurrentPostActions(), Doc->PostActions.get());
        {
            TOperationGuard Suspended(*Doc, nullptr);
            EXPECT_EQ(Doc->CurrentOperation, nullptr);
            EXPECT_EQ(&Doc->CurrentPostActions(), Doc->SuspendedPostActions.get());
            TSubOperation::Perform(std::make_unique<TCountStep>(*Doc, Done));   // applied, not recorded
        }
        EXPECT_EQ(Doc->CurrentOperation, Outer.get());
        TSubOperation::Perform(std::make_unique<TCountStep>(*Doc, Done));
    }
    EXPECT_TRUE(Doc->OperationStack.empty());
    EXPECT_EQ(Done, 2);
    EXPECT_EQ(Outer->StepCount(), 1);
    EXPECT_FALSE(Outer->ShowsProgress());
}

} // namespace
} // namespace qv
