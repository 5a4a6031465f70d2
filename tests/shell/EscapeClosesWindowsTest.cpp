// Windows whose Close or Cancel button is their cancel button close on Escape,
// as a dialog with a Cancel button does, in whichever form they are shown.
#include "panels/FavoritesForms.h"
#include "printing/AddrBookFrm.h"
#include "printing/EnvelopeForm.h"
#include "proofing/AutocorrectForm.h"
#include "proofing/FindForm.h"
#include "proofing/OverusedWordsForm.h"
#include "shell/FactSettingsForm.h"
#include "shell/GoToFrm.h"
#include "tests/shell/ShellTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace qv::test {
namespace QV_FILE_NS {

class EscapeCloses : public TShellFixture {
protected:
    // Escape as the window gets it from its focused control.
    static bool ClosesOnEscape(QWidget& Form) {
        Form.show();
        QApplication::processEvents();
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QWidget* Target = Form.focusWidget() ? Form.focusWidget() : &Form;
        QApplication::sendEvent(Target, &Press);
        for (int I = 0; I < 3; ++I) QApplication::processEvents();
        return !Form.isVisible();
    }
};

TEST_F(EscapeCloses, WindowsWithACloseOrCancelButton) {
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<QWidget>()> Make;
    };
    const TCase Cases[] = {
        {"Envelopes", [] { return std::make_unique<TEnvelopeForm>(); }},
        {"Go To", [] { return std::make_unique<TGoToForm>(); }},
        {"Address Books", [] { return std::make_unique<TManageAddrBookFrm>(); }},
        {"Factory settings", [] { return std::make_unique<TFactSettingsForm>(); }},
        {"Overused Words", [] { return std::make_unique<TOverusedWordsForm>(); }},
        {"Organize Favorites", [] { return std::make_unique<TOrgFavForm>(); }},
    };
    for (const TCase& C : Cases) {
        std::unique_ptr<QWidget> Form = C.Make();
        EXPECT_TRUE(ClosesOnEscape(*Form)) << C.Name;
        // Enter has a button to press too.
        const QList<QPushButton*> Buttons = Form->findChildren<QPushButton*>();
        EXPECT_TRUE(std::any_of(Buttons.begin(), Buttons.end(), [](QPushButton* B) { return B->isDefault(); })) << C.Name;
    }
}

TEST_F(EscapeCloses, TheAutoCorrectReviewAnswersCancel) {
    // The review's wait ends on the answer and hides the window itself.
    TAutocorrectForm Form;
    ClosesOnEscape(Form);
    EXPECT_EQ(Form.Answer, 6);
}

TEST_F(EscapeCloses, TheCompactEnvelopesWindow) {
    TEnvelopeForm Form;
    // The third mode shows only the modes, the feed and Print and Close.
    Form.AddresseeRadBtn3->setEnabled(true);
    Form.AddresseeRadBtn3->setChecked(true);
    ASSERT_EQ(Form.Mode(), 2);
    EXPECT_TRUE(ClosesOnEscape(Form));
}

TEST_F(EscapeCloses, TheFindAndReplaceWindow) {
    CreateFindReplaceForm();
    ASSERT_TRUE(FindReplaceForm());
    EXPECT_TRUE(ClosesOnEscape(*FindReplaceForm()));
    FreeFindReplaceForm();
}

} // namespace QV_FILE_NS
} // namespace qv::test
