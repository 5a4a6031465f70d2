// The typing popups as windows: shown under the caret without taking the focus,
// keys forwarded to the document window, an empty clip folder reported.
#include "foundation/MsgBox.h"
#include "layout/TypingPopupForm.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QScrollBar>
#include <QTest>

namespace qv {
namespace QV_FILE_NS {

// Builds a caret 20 pixels tall on a 1920 by 1080 work area, so the line it stands on ends at Top
// + 20.
TTypingPopupCaret CaretAt(int32_t X, int32_t Top) {
    TTypingPopupCaret C;
    C.X = X;
    C.Top = Top;
    C.Height = 20;
    C.WorkArea = TRect{0, 0, 1920, 1080};
    return C;
}

TEST(TypingPopupForms, WordCompletionListUnderTheCaretForwardsEnter) {
    TWordCompletionRequest R;
    R.Proposals = {"completion", "complete", "compiler"};
    R.FontFace = "Liberation Sans";
    R.FontHalfPoints = 10;
    R.Caret = CaretAt(400, 300);
    R.WordStartOffset = 30;
    ShowWordCompletionPopup(R);
    TZuzedIrudForm* F = WordCompletionForm();
    ASSERT_NE(F, nullptr);
    EXPECT_TRUE(WordCompletionPopupShown());
    EXPECT_EQ(F->LstBx->count(), 3);
    EXPECT_EQ(F->LstBx->currentRow(), 0);
    // The list starts where the caret line ends: 300 + 20.
    EXPECT_EQ(F->y(), 320);
    // The list goes back from the caret by the word's 30 pixels, and 5 more, which gives 365.
    EXPECT_EQ(F->x(), 400 - 30 - 5);
    std::vector<int32_t> Keys;
    // The handler holds a reference to the local Keys, and the form outlives the hide calls below,
    // so it has to be cleared before this test returns.
    F->ForwardKey = [&](int32_t Key) { Keys.push_back(Key); };
    QTest::keyClick(F->LstBx, Qt::Key_Return);
    QTest::keyClick(F->LstBx, Qt::Key_Escape);
    EXPECT_EQ(Keys, (std::vector<int32_t>{13, 27}));
    // Near the bottom of the work area: above the caret, best proposal nearest.
    HideWordCompletionPopup();
    R.Proposals = {"completion", "complete", "compiler"};
    // A caret line from 1070 to 1090 already passes the work area's bottom at 1080, which leaves
    // no room below it.
    R.Caret = CaretAt(400, 1070);
    ShowWordCompletionPopup(R);
    EXPECT_LT(F->y() + F->height(), 1071);
    // Above the caret the order is reversed: the first proposal moves to row 2, next to the typed
    // word, and is the one selected.
    EXPECT_EQ(F->LstBx->item(2)->text(), "completion");
    EXPECT_EQ(F->LstBx->currentRow(), 2);
    HideWordCompletionPopup();
    EXPECT_FALSE(F->isVisible());
    F->ForwardKey = nullptr;
}

TEST(TypingPopupForms, WordCompletionListHoldsItsWidestProposalAndEveryRow) {
    // The list box's frame and item margins come on top of the text width: one
    // short proposal, several, and one long one all show whole.
    for (const std::vector<std::string>& Proposals :
         {std::vector<std::string>{"house"}, std::vector<std::string>{"houses", "house", "household"},
          std::vector<std::string>{"internationalisation of everything"}}) {
        SCOPED_TRACE(Proposals.front());
        TWordCompletionRequest R;
        R.Proposals = Proposals;
        R.FontFace = "Arial";
        R.FontHalfPoints = 22;
        R.Caret = CaretAt(400, 300);
        ShowWordCompletionPopup(R);
        TZuzedIrudForm* F = WordCompletionForm();
        ASSERT_NE(F, nullptr);
        QListWidget& L = *F->LstBx;
        EXPECT_FALSE(L.horizontalScrollBar()->isVisible());
        for (int I = 0; I < L.count(); ++I) {
            const QRect Row = L.visualItemRect(L.item(I));
            // The size hint is the width the widest item asks for; a narrower viewport would cut
            // that item off.
            EXPECT_LE(L.sizeHintForColumn(0), L.viewport()->width()) << I;
            EXPECT_LE(Row.bottom(), L.viewport()->height()) << I;
        }
        EXPECT_LE(L.x() + L.width(), F->width());
        EXPECT_LE(L.y() + L.height(), F->height());
        HideWordCompletionPopup();
    }
}

TEST(TypingPopupForms, ClipNamesListedAndAnEmptyFolderReported) {
    // This search stands in for a clip library and builds its two paths from the name it is asked
    // for. It stays set beyond this test unless it is reset.
    SetClipSearch([](int32_t, const std::string& Name) {
        return std::vector<std::string>{"/clips/Letters/" + Name + "-end.rtf", "/clips/Letters/" + Name + "-start.rtf"};
    });
    EXPECT_FALSE(ShowClipNamePopup("typed *lo", CaretAt(100, 100)));   // two letters are not enough
    ASSERT_TRUE(ShowClipNamePopup("typed *logo", CaretAt(100, 100)));
    TReplaceClipFileNameForm* F = ClipNameForm();
    EXPECT_EQ(F->MainLbl->text().toStdString(), "Press Enter to insert highlighted clip:");
    // The caption is the path without folder and extension: /clips/Letters/logo-end.rtf becomes
    // logo-end.
    EXPECT_EQ(F->LstBx->item(0)->text(), "logo-end");
    // The star counts as typed text to replace: "*logo" is 5 characters, and "typed " before it
    // stays.
    EXPECT_EQ(F->ReplaceLength, 5);
    EXPECT_FALSE(F->PreviewBtn->isHidden());
    // The script must exist before the call below, since it answers the message box with OK and
    // keeps its text for the checks.
    TMessageBoxScript Script({mrOk});
    EXPECT_FALSE(ShowClipFolderPopup({}, CaretAt(100, 100)));
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "This folder is empty.");
    // The name popup shown earlier must be gone as well, not just the folder list refused.
    EXPECT_FALSE(ClipNamePopupShown());
    // Other tests in the same process expect no clips without a library, so the search is removed.
    SetClipSearch(nullptr);
}

} // namespace
} // namespace qv
