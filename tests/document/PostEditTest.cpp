// The post-edit update: where caret and selection go after an edit, and what it
// resets.
#include "document/Doc.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;

TEST(PostEdit, CaretAndSelectionFollowTheRecord) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("first"));
    SetParContent(*Doc, 1, TextPar("second"));
    TPostActions& R = *Doc->PostActions;
    MakePos(1, 3, R.CaretAfter);
    R.SelectionAfter->SetSingleRange(0, 1, 0, 3);
    Doc->PostEditUpdate();
    EXPECT_EQ(Doc->Caret.Par, 1);
    EXPECT_EQ(Doc->Caret.Offset, 3);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Offset, 1);
    EXPECT_EQ(Doc->SelectionAnchor.Offset, 1);
    // The record is reset, the caret and the scroll position keep their values.
    EXPECT_TRUE(IsFragmentEmpty(R.SelectionAfter.get()));
    EXPECT_EQ(R.FirstPage, UnsetInt32);
    EXPECT_EQ(R.CaretAfter.Offset, 3);
    EXPECT_FALSE(Doc->Switch(dsPostEditRunning));
    EXPECT_EQ(Doc->SwitchStackTop(), 0);

    // A caret past its paragraph is brought back to the last position.
    MakePos(0, 99, R.CaretAfter);
    Doc->PostEditUpdate();
    EXPECT_EQ(Doc->Caret.Offset, 5);
}

TEST(PostEdit, TheCaretStaysOutOfHeadersNotBeingEdited) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("main"));
    TPar* Header = Doc->AddPar(stHeadersFooters);
    test::TStreamBuilder B;
    B.Run("header").Mark();
    Header->SetContent(B.Data(), B.Size());
    MakePos(1, 2, Doc->PostActions->CaretAfter);
    Doc->PostActions->SelectionAfter->SetSingleRange(1, 0, 1, 3);
    Doc->PostEditUpdate();
    EXPECT_EQ(Doc->StoryOfPar(Doc->Caret.Par), stMain);
    EXPECT_FALSE(Doc->HasSelection());
}

TEST(PostEdit, TheCaretIsHeldByFewerMouseStatesThanTheWindowIsBusy) {
    auto Doc = MakeEditableDoc();
    EXPECT_FALSE(Doc->IsMouseOperationActive());
    Doc->MouseTrackingState = 0x40;   // a state only the wider test includes
    EXPECT_TRUE(Doc->IsMouseOperationActive());
    EXPECT_FALSE(Doc->IsCaretHeldByMouse());
    Doc->MouseTrackingState = 0x2;
    EXPECT_TRUE(Doc->IsCaretHeldByMouse());
    Doc->MouseTrackingState = 0;
    Doc->RulerTracking = true;
    EXPECT_TRUE(Doc->IsCaretHeldByMouse());
}

} // namespace
} // namespace qv
