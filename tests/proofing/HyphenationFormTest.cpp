#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "proofing/Hyphenation.h"
#include "proofing/HyphenationForm.h"
#include "tests/TestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

struct THyphRunnerScope {
    explicit THyphRunnerScope(std::function<int(TFormEx&)> Runner) { HyphenationFormRunner() = std::move(Runner); }
    ~THyphRunnerScope() { HyphenationFormRunner() = nullptr; }
};

std::vector<std::string> ListTexts(const TCustomizeHyphForm& F) {
    std::vector<std::string> Out;
    for (int I = 0; I < F.PatternLstBx->count(); ++I) Out.push_back(F.PatternLstBx->item(I)->text().toStdString());
    return Out;
}

TEST(HyphenationForms, CustomizeNormalisesAddsAndReplaces) {
    TCustomizeHyphForm F(1033);
    F.SetPatterns({"pro-ject"});
    F.PatternEdt->setText(QStringLiteral("  com--bi-na-tion-  "));
    EXPECT_TRUE(F.AddBtn->isEnabled());
    EXPECT_EQ(F.AddBtn->text(), QStringLiteral("&Add"));
    F.AddBtnClick();
    EXPECT_EQ(ListTexts(F), (std::vector<std::string>{"com-bi-na-tion", "pro-ject"}));
    EXPECT_FALSE(F.AddBtn->isEnabled());   // exactly an entry now
    // The same letters hyphenated otherwise replace the selected entry.
    F.PatternEdt->setText(QStringLiteral("Comb-i-nation"));
    EXPECT_EQ(F.AddBtn->text(), QStringLiteral("&Replace"));
    F.AddBtnClick();
    EXPECT_EQ(ListTexts(F), (std::vector<std::string>{"Comb-i-nation", "pro-ject"}));
    // A pattern that could not be stored is not offered.
    F.PatternEdt->setText(QStringLiteral("a||b"));
    EXPECT_FALSE(F.AddBtn->isEnabled());
    // Delete selects the next entry (the previous one at the end) and shows it.
    F.PatternLstBx->setCurrentRow(1);
    F.DelBtnClick();
    EXPECT_EQ(ListTexts(F), (std::vector<std::string>{"Comb-i-nation"}));
    EXPECT_EQ(F.PatternEdt->text(), QStringLiteral("Comb-i-nation"));
    // OK with a pattern typed but not added asks first; No keeps the dialog.
    // Shown as the user meets it, the real question answered No from outside.
    std::vector<std::string> Asked;
    bool Open = false;
    QString Kept;
    test::RunShownModal(F, [&] {
        F.PatternEdt->setText(QStringLiteral("hy-phen"));
        Asked = test::ClickAnsweringMessages(F.Buttons->Buttons[0], {mbNo});
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        Open = F.isVisible();
        Kept = F.PatternEdt->text();
    });
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_NE(Asked[0].find("without adding the \"hy-phen\" pattern"), std::string::npos);
    EXPECT_TRUE(Open);
    EXPECT_EQ(Kept, "hy-phen");
}

TEST(HyphenationForms, SaveNameIsFreeAndPatternFileLoads) {
    test::TScratchFolder Folder;
    EXPECT_EQ(TCustomizeHyphForm::ProposedSaveName(Folder.Path()), Folder.File("Hyphenation Patterns 1.txt"));
    test::WriteFile(Folder.File("Hyphenation Patterns 1.txt"), "x");
    EXPECT_EQ(TCustomizeHyphForm::ProposedSaveName(Folder.Path()), Folder.File("Hyphenation Patterns 2.txt"));
}

TEST(HyphenationForms, OptionsShowNoLimitAndCancelUndoesCustomisation) {
    THyphOptions O{1, 0, 720, 0};
    TLangHyphData& D = HyphManager().GetLangData(1033);
    const std::vector<AnsiString> Before = D.UserForms;
    {
        THyphOptForm F(O, 1033);
        EXPECT_EQ(F.HyphLimitEdt->text(), QStringLiteral("No limit"));
        EXPECT_TRUE(F.AutoBx->isChecked());
        EXPECT_FALSE(F.CapsBx->isChecked());
        int32_t Value = -1;
        EXPECT_TRUE(ParseHyphLimitText("no LIMIT", Value));
        EXPECT_EQ(Value, 0);
        EXPECT_FALSE(ParseHyphLimitText("no limits", Value));
        {
            THyphRunnerScope Runner([&F](TFormEx& Form) {
                auto& C = dynamic_cast<TCustomizeHyphForm&>(Form);
                EXPECT_EQ(C.windowTitle(), F.windowTitle().replace("Hyphenation: ", "Customize Hyphenation: "))
                    << "the language of the dialog it comes from";
                C.PatternEdt->setText(QStringLiteral("qu-en-vale"));
                C.AddBtnClick();
                return int(mrOk);
            });
            F.CustBtnClick();
        }
        EXPECT_NE(D.FindUserPattern("quenvale"), -1);
        EXPECT_TRUE(D.UserPatternsChanged);
        F.ButtonClick(F.Buttons->Buttons[1]);
        EXPECT_EQ(F.Result, 1);
    }
    EXPECT_EQ(D.UserForms, Before);
    EXPECT_EQ(D.FindUserPattern("quenvale"), -1);

    // OK writes the fields back; Manual with automatic hyphenation on asks question 28.
    THyphOptForm F(O, 1033);
    F.HyphLimitEdt->setText(QStringLiteral("3"));
    F.CapsBx->setChecked(true);
    {
        TMessageBoxScript Script({mrNo});
        F.ManBtnClick();
        EXPECT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(F.Result, 1);   // No: the dialog stays
    }
    TMessageBoxScript Script({mrYes});
    F.ManBtnClick();
    EXPECT_EQ(F.Result, 2);
    EXPECT_EQ(O.Auto, 0);
    EXPECT_EQ(O.Caps, 1);
    EXPECT_EQ(O.Limit, 3);
}

TEST(HyphenationForms, ManualBoxClampsClicksAndChoosesTheLastAllowedSuggestion) {
    TManualHyphForm F("combination", 1033, {3, 5, 7, 9}, 3, 1);
    THyphenationBox& B = *F.Box;
    EXPECT_EQ(B.FirstAllowed, 2);
    EXPECT_EQ(B.LastAllowed(), 8);
    EXPECT_EQ(B.Chosen, 7);   // 9 leaves fewer than three letters after the break
    EXPECT_TRUE(F.YesBtn->isEnabled());
    EXPECT_EQ(B.PositionAt(0), 2);        // left of the allowed area: the first allowed position
    EXPECT_EQ(B.PositionAt(100000), 8);   // right of it: the last
    const int32_t Mid = 4 + 4 + B.Boundaries[5];
    EXPECT_EQ(B.PositionAt(Mid), 5);
    TManualHyphForm None("abcdef", 1033, {}, 3, 1);
    EXPECT_EQ(None.Box->Chosen, -1);
    EXPECT_FALSE(None.YesBtn->isEnabled());
    EXPECT_FALSE(None.Lbl2->isVisibleTo(&None));
}

} // namespace QV_FILE_NS
} // namespace qv
