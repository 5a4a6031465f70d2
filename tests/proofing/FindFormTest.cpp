// The Find and Replace window: either tab, pasting a tab, the options byte on
// the check boxes, More and Less, and the settings through a restart.
#include "proofing/FindForm.h"

#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "proofing/FindOperations.h"

#include <QIcon>
#include <QToolButton>

#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

class FindFormTest : public testing::Test {
protected:
    uint8_t SavedOptions = FindState().OptionByte;
    void SetUp() override {
        FindReplaceOps().FindHistory.clear();
        FindReplaceOps().ReplaceHistory.clear();
        FindReplaceOps().OptionsShown = false;
        FindReplaceOps().FindFormatChecked = FindReplaceOps().ReplaceFormatChecked = false;
        FindReplaceOps().ActiveTab = 0;
        CreateFindReplaceForm();
    }
    void TearDown() override {
        FreeFindReplaceForm();
        FindState().OptionByte = SavedOptions;
        FindReplaceOps().FindText.clear();
        FindReplaceOps().ReplaceText.clear();
    }
};

TEST_F(FindFormTest, OpensOnEitherTab) {
    const WideString Text = u"word";
    ShowFindReplace(1, &Text);
    TFindReplaceForm* F = FindReplaceForm();
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->isVisible());
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Find/Replace"));
    EXPECT_EQ(F->PageControl->currentIndex(), 1);
    EXPECT_TRUE(F->ReplaceCmbBx->isVisibleTo(F));
    EXPECT_TRUE(F->RplcAllBtn->isVisibleTo(F));
    EXPECT_EQ(F->FindCmbBx->currentText(), QStringLiteral("word"));
    ShowFindReplace(0, nullptr);
    EXPECT_EQ(F->PageControl->currentIndex(), 0);
    EXPECT_FALSE(F->ReplaceCmbBx->isVisibleTo(F));
    EXPECT_FALSE(F->OptPanel->isVisibleTo(F));
    // Closing hides the window; it stays for the next showing.
    F->close();
    EXPECT_FALSE(F->isVisible());
    EXPECT_EQ(FindReplaceForm(), F);
}

TEST_F(FindFormTest, FormatButtonsShowTheirCommandsPictures) {
    TFindReplaceForm* F = FindReplaceForm();
    QToolButton* Font = F->FormatBtns[0][0];
    // The window is made before the picture strip is loaded: captions stand in.
    EXPECT_EQ(Font->text(), QStringLiteral("Font..."));
    EXPECT_EQ(F->SymbolBtns[0]->text(), QStringLiteral("^"));
    CreateToolbarManager();
    LoadToolbarImages(true, 1);
    F->UpdateControls(false);
    for (const auto& Bar : F->FormatBtns)
        for (QToolButton* B : Bar) {
            EXPECT_FALSE(B->icon().isNull()) << B->accessibleName().toStdString();
            EXPECT_TRUE(B->text().isEmpty()) << B->accessibleName().toStdString();
        }
    EXPECT_EQ(Font->accessibleName(), QStringLiteral("Font..."));
    // "Add special symbol" shows the program's own small picture at its own size,
    // not shrunk with the rest of its cell.
    for (QToolButton* B : F->SymbolBtns) {
        EXPECT_TRUE(B->text().isEmpty());
        EXPECT_EQ(B->accessibleName(), QStringLiteral("Add special symbol"));
        ASSERT_FALSE(B->icon().isNull());
        const QList<QSize> Sizes = B->icon().availableSizes();
        ASSERT_EQ(Sizes.size(), 1);
        EXPECT_GE(Sizes[0].width(), 8);
        EXPECT_LE(Sizes[0].width(), 12);
        EXPECT_LE(Sizes[0].height(), 12);
    }
    // Find and replace side show one picture per kind; the kinds differ.
    for (size_t I = 0; I < 4; ++I) {
        EXPECT_EQ(F->FormatBtns[0][I]->icon().cacheKey(), F->FormatBtns[1][I]->icon().cacheKey()) << I;
        if (I > 0) {
            EXPECT_NE(F->FormatBtns[0][I]->icon().cacheKey(), Font->icon().cacheKey()) << I;
        }
    }
    FreeToolbarImages();
    FreeToolbarManager();
}

TEST_F(FindFormTest, PastedTabsShowAsCaretCodes) {
    TFindReplaceForm* F = FindReplaceForm();
    auto* Edit = dynamic_cast<TFindBoxEdit*>(F->FindCmbBx->lineEdit());
    ASSERT_TRUE(Edit);
    Edit->setText(QStringLiteral("xy"));
    Edit->setCursorPosition(1);
    Edit->PasteText(QStringLiteral("a\tb"));
    EXPECT_EQ(Edit->text(), QStringLiteral("xa^tby"));
    EXPECT_EQ(Edit->cursorPosition(), 1);
}

// On either tab, with the options shown and both format rows checked, no two
// controls of the boxes' panel overlap, each lies inside it, and the button row
// lies below it.
TEST_F(FindFormTest, NoControlCoversAnotherOnEitherTab) {
    TFindReplaceForm* F = FindReplaceForm();
    ShowFindReplace(1, nullptr);
    F->MoreLessBtn->click();
    F->FindFmtChkBx->click();
    F->RplcFmtChkBx->click();
    for (int Tab : {1, 0}) {
        F->PageControl->setCurrentIndex(Tab);
        std::vector<QWidget*> Shown;
        for (QObject* O : F->Panel->children())
            if (auto* W = qobject_cast<QWidget*>(O); W && W->isVisibleTo(F)) Shown.push_back(W);
        ASSERT_GE(Shown.size(), 6u) << Tab;
        for (size_t A = 0; A < Shown.size(); ++A) {
            EXPECT_TRUE(F->Panel->rect().contains(Shown[A]->geometry()))
                << Tab << " " << Shown[A]->metaObject()->className();
            for (size_t B = A + 1; B < Shown.size(); ++B)
                EXPECT_FALSE(Shown[A]->geometry().intersects(Shown[B]->geometry()))
                    << "tab " << Tab << ": " << Shown[A]->metaObject()->className() << " at "
                    << Shown[A]->geometry().y() << " and " << Shown[B]->metaObject()->className() << " at "
                    << Shown[B]->geometry().y();
        }
        EXPECT_GE(F->FindNextBtn->geometry().top(), F->Panel->geometry().bottom()) << Tab;
        EXPECT_LE(F->CloseBtn->geometry().bottom(), F->height()) << Tab;
    }
}

TEST_F(FindFormTest, OptionsFollowTheOptionByte) {
    TFindReplaceForm* F = FindReplaceForm();
    F->MoreLessBtn->click();
    EXPECT_TRUE(FindReplaceOps().OptionsShown);
    EXPECT_TRUE(F->OptPanel->isVisibleTo(F));
    EXPECT_TRUE(F->MoreLessBtn->text().startsWith(QStringLiteral("Less")));
    F->WildcardChkBx->click();
    EXPECT_EQ(FindState().OptionByte & foWildcards, foWildcards);
    // Whole words cannot be asked together with wildcards.
    EXPECT_FALSE(F->WholeWordsChkBx->isEnabled());
    F->MatchChkBx->click();
    EXPECT_EQ(FindState().OptionByte & foExactMatch, foExactMatch);
    F->DirectionCmbBx->setCurrentIndex(0);
    EXPECT_EQ(FindState().OptionByte & foBackward, foBackward);
    F->FindFmtChkBx->click();
    FindState().FindFormat.CharFormat[csBold] = 1;
    EXPECT_TRUE(FindReplaceOps().FindFormatChecked);
    // Hiding the options unchecks the format boxes and clears the formats.
    F->MoreLessBtn->click();
    EXPECT_FALSE(FindReplaceOps().FindFormatChecked);
    EXPECT_TRUE(FindState().FindFormat.IsEmpty());
}

TEST_F(FindFormTest, SettingsSurviveARestart) {
    TFindReplaceState Stored;
    Stored.X = 120;
    Stored.Y = 80;
    Stored.Size = 1;
    Stored.FindTextFlags = foWildcards | foExactMatch;
    Stored.FindHistory = {u"newest", u"older"};
    Stored.ReplaceHistory = {u"with"};
    LoadFindReplaceSettings(Stored);
    EXPECT_TRUE(FindReplaceOps().FindText.empty());
    EXPECT_EQ(FindReplaceForm()->FindCmbBx->count(), 2);
    EXPECT_EQ(FindReplaceForm()->FindCmbBx->itemText(0), QStringLiteral("newest"));
    TFindReplaceState Saved = Stored;
    Saved.FindHistory.clear();
    SaveFindReplaceSettings(Saved);
    // Never shown in this run: the position read at start-up goes back.
    EXPECT_EQ(Saved.X, 120);
    EXPECT_EQ(Saved.Size, 1);
    EXPECT_EQ(Saved.FindTextFlags, foWildcards | foExactMatch);
    EXPECT_EQ(Saved.FindHistory, Stored.FindHistory);
    EXPECT_EQ(Saved.ReplaceHistory, Stored.ReplaceHistory);
}

// With the pane wanted, opening the search shows the pane and not the window;
// without it the window opens, on the current tab when none is asked for.
TEST_F(FindFormTest, ThePaneTakesTheWindowsPlaceWhenWanted) {
    bool Pane = true;
    int Asked = 0;
    FindReplaceOps().Host.UseFindPane = [&] {
        ++Asked;
        return Pane;
    };
    ShowFindReplace(1, nullptr);
    TFindReplaceForm* F = FindReplaceForm();
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(F->isVisible());
    EXPECT_EQ(FindReplaceOps().ActiveTab, 1);
    Pane = false;
    ShowFindReplace(-1, nullptr);
    EXPECT_TRUE(F->isVisible());
    EXPECT_EQ(F->PageControl->currentIndex(), 1);
    F->close();
    FindReplaceOps().Host.UseFindPane = nullptr;
}

// "More" makes the window 80 pixels taller: sitting on the main window's bottom
// edge it moves up to stay inside, and "Less" brings it back down.
TEST_F(FindFormTest, MoreKeepsTheWindowInsideTheMainWindow) {
    SetFindMainWindowRect([] { return QRect(0, 0, 1000, 700); });
    ShowFindReplace(0, nullptr);
    TFindReplaceForm* F = FindReplaceForm();
    F->move(100, 700 - F->frameGeometry().height());
    const int Top = F->y();
    F->MoreLessBtn->click();
    EXPECT_EQ(F->y(), Top - 80);
    EXPECT_LE(F->frameGeometry().bottom(), 699);
    F->MoreLessBtn->click();
    EXPECT_EQ(F->y(), Top);
    // Far from the edge it stays where it is.
    F->move(100, 50);
    F->MoreLessBtn->click();
    EXPECT_EQ(F->y(), 50);
    F->MoreLessBtn->click();
    F->close();
    SetFindMainWindowRect(nullptr);
}

} // namespace QV_FILE_NS
} // namespace qv
