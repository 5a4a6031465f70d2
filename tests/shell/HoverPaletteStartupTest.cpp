// The hover palette of a bar (its overflow window) in the running program, as a
// user meets it: the Font bar above a document whose caret line lies right under
// it. The palette drops when the pointer is brought onto the bar and rests there;
// clicking a button of the bar or typing into the document while the pointer
// stays put never drops it over the line being written. A whole program runs, so
// the test has a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/CommandBar.h"
#include "commands/CommandBarBand.h"
#include "commands/CommandBarHints.h"
#include "document/Doc.h"
#include "layout/DocForm.h"
#include "platform/Caret.h"
#include "shell/MainForm.h"
#include "tests/document/EditTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTest>

#include <string>
#include <vector>

namespace qv::test {
namespace QV_FILE_NS {

class HoverPaletteIsolated : public TStartUpFixture {};

void RunEventsFor(int Ms) {
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(HoverPaletteIsolated, APaletteNeverDropsUnbiddenOverTheCaretsLine) {
    const TCommandBarHooks SavedHooks = CommandBarHooks();
    bool Ran = false, CoversTheLine = false;
    std::vector<std::string> Failures;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        if (!Doc || !Doc->Window || !MainForm() || !CommandBarBand()) return;
        TCommandBar* Font = CommandBarBand()->Bars[2];
        if (!Font) return;
        QApplication::setActiveWindow(MainForm()->Widget());
        Font->setVisible(true);
        Doc->SetViewMode(vmDraft);   // the text from the window's left edge, its first line at the top
        Doc->TypeText(WideString(u"A line typed just now"), 0);
        auto* Form = static_cast<TDocForm*>(Doc->Window);
        QTest::keyClick(Form, Qt::Key_End, Qt::ControlModifier);
        RunEventsFor(200);
        TCommandBarButton* Bold = nullptr;
        for (auto& B : Font->Buttons)
            if (B->Tag == 12120 && !B->IsArrowHalf) Bold = B.get();
        if (!Font->Extendable || !Font->OverflowBar() || Font->OverflowBar()->Buttons.empty() || !Bold) {
            Failures.push_back("the Font bar has no hover palette or no Bold button");
            return;
        }
        // The pointer, as the bars read it.
        TPoint Pointer{-1000, -1000};
        CommandBarHooks().CursorPos = [&Pointer] { return Pointer; };
        CommandBarHooks().ApplicationActive = [] { return true; };
        auto PointAt = [&](const QPoint& Local) {
            const QPoint G = Font->mapToGlobal(Local);
            Pointer = TPoint{G.x(), G.y()};
            QTest::mouseMove(Font, Local);
        };
        // The caret's line across the document window, on the screen.
        auto CaretLine = [&] {
            const TRect C = Form->Caret().Rect();
            const QPoint Top = Form->mapToGlobal(QPoint(0, C.Top + Form->ViewRect.Top));
            return QRect(Top.x(), Top.y(), Form->width(), C.Bottom - C.Top);
        };
        auto Open = [&] { return Font->Expanded && Font->OverflowForm && Font->OverflowForm->isVisible(); };
        auto Check = [&](bool Expected, const char* What) {
            if (Open() != Expected) Failures.push_back(std::string(What) + (Expected ? ": closed" : ": open"));
        };
        const QPoint OnBold((Bold->Bounds.Left + Bold->Bounds.Right) / 2, (Bold->Bounds.Top + Bold->Bounds.Bottom) / 2);

        // 1. The pointer comes to Bold and clicks it at once, then stays put.
        PointAt(OnBold);
        QTest::mouseClick(Font, Qt::LeftButton, Qt::NoModifier, OnBold);
        RunEventsFor(1200);
        Check(false, "a click on the bar, the pointer resting");

        // 2. The pointer moves on the bar and rests: the palette drops, after its delay.
        PointAt(OnBold + QPoint(3, 0));
        RunEventsFor(300);
        Check(false, "300 ms of rest");
        RunEventsFor(600);
        Check(true, "the pointer brought onto the bar and resting");
        if (Open()) CoversTheLine = Font->OverflowForm->frameGeometry().intersects(CaretLine());

        // 3. Typing into the document with the pointer still there closes it and
        //    keeps it closed.
        QTest::keyClicks(Form, QStringLiteral(" and more"));
        Check(false, "keys typed into the document");
        RunEventsFor(1200);
        Check(false, "typed, the pointer resting");
        Ran = test::DocText(*Doc) == "A line typed just now and more<2>|";
        if (!Ran) Failures.push_back("the document holds " + test::DocText(*Doc));
    };
    RunProgram({"-dls", "-dss", "-sd"});
    CommandBarHooks() = SavedHooks;
    EXPECT_TRUE(Ran);
    EXPECT_TRUE(CoversTheLine) << "where it opens the palette lies over the caret's line, so the cases above matter";
    EXPECT_TRUE(Failures.empty()) << [&] {
        std::string All;
        for (const std::string& F : Failures) All += F + "\n";
        return All;
    }();
}

} // namespace QV_FILE_NS
} // namespace qv::test
