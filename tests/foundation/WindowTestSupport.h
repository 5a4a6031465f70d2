#pragma once
// Driving modal windows from a test: WhenShown schedules an action for the moment
// the next modal loop runs; it finds the visible top-level window of the class
// (and matching the predicate, when given), runs the action, and closes the window
// with a failure should the action have left it open, so a test never hangs.
#include "foundation/MsgDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

template <class TWindow>
void WhenShown(std::function<void(TWindow*)> Act, std::function<bool(TWindow*)> Match = nullptr) {
    QTimer::singleShot(0, [Act, Match] {
        TWindow* Found = nullptr;
        for (QWidget* Widget : QApplication::topLevelWidgets()) {
            auto* Window = dynamic_cast<TWindow*>(Widget);
            if (Window && Window->isVisible() && (!Match || Match(Window))) Found = Window;
        }
        if (!Found) {
            ADD_FAILURE() << "the expected window was not shown";
            if (QWidget* Modal = QApplication::activeModalWidget()) Modal->close();
            return;
        }
        QPointer<TWindow> Guard(Found);
        Act(Found);
        QTimer::singleShot(0, [Guard] {
            if (Guard && Guard->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                Guard->hide();
            }
        });
    });
}

// Runs Action (a click, a key) as a user does it and answers every message box
// that it brings up: the program's real message dialog, whose own event loop
// runs the answer (a timer clicks the button of index Answers[i], mbOK, mbYes,
// ... as the user would). Returns the texts shown; a box beyond the answers
// given gets the last answer, so a test never hangs.
inline std::vector<std::string> DoAnsweringMessages(const std::function<void()>& Action,
                                                    std::vector<uint8_t> Answers = {mbOK}) {
    struct TState {
        std::vector<std::string> Texts;
        std::deque<uint8_t> Answers;
        bool Done = false;
    };
    auto State = std::make_shared<TState>();
    State->Answers.assign(Answers.begin(), Answers.end());
    auto Arm = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> WeakArm = Arm;
    *Arm = [State, WeakArm] {
        QTimer::singleShot(0, [State, WeakArm] {
            if (State->Done) return;
            TMessageDlgForm* Box = nullptr;
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* M = qobject_cast<TMessageDlgForm*>(W); M && M->isVisible()) Box = M;
            if (Box) {
                // The text as the program gave it: the box shows "\r" as a line break.
                std::string Text = Box->TextLbl ? Box->TextLbl->text().toStdString() : std::string();
                std::replace(Text.begin(), Text.end(), '\n', '\r');
                State->Texts.push_back(Text);
                uint8_t Index = State->Answers.empty() ? uint8_t(mbOK) : State->Answers.front();
                if (State->Answers.size() > 1) State->Answers.pop_front();
                QPushButton* Button = Index < Box->Buttons.size() ? Box->Buttons[Index] : nullptr;
                if (!Button)
                    for (QPushButton* Any : Box->Buttons)
                        if (Any && !Button) Button = Any;
                if (Button) QTest::mouseClick(Button, Qt::LeftButton);
                else Box->close();
            }
            // Another box may follow (the handler's next message), or the
            // first may not have opened yet: look again at the next turn.
            if (auto Again = WeakArm.lock()) (*Again)();
        });
    };
    (*Arm)();
    Action();
    State->Done = true;
    return State->Texts;
}

inline std::vector<std::string> ClickAnsweringMessages(QWidget* Widget, std::vector<uint8_t> Answers = {mbOK}) {
    return DoAnsweringMessages([Widget] { QTest::mouseClick(Widget, Qt::LeftButton); }, std::move(Answers));
}

// Runs Form modally, as the program does, with Act running inside its event
// loop once it shows; a form that Act leaves open is closed afterwards, so a
// test never hangs. The modal result the run ended with is returned.
template <class TForm>
int RunShownModal(TForm& Form, std::function<void()> Act) {
    QPointer<TForm> Guard(&Form);
    QTimer::singleShot(0, &Form, [Guard, Act] {
        Act();
        QTimer::singleShot(0, [Guard] {
            if (Guard && Guard->isVisible()) Guard->QDialog::done(QDialog::Rejected);
        });
    });
    return Form.ShowModal();
}

// Where screenshots of tests go: a folder in the build tree.
inline QString ScreenshotPath(const char* Name) {
    QDir Folder(QCoreApplication::applicationDirPath());
    Folder.mkpath(QStringLiteral("screenshots"));
    return Folder.filePath(QStringLiteral("screenshots/") + QLatin1String(Name));
}

// Pixels of Area (clipped to the picture) that are clearly darker than a
// window's light background: the ink of text and lines.
inline int InkPixels(const QImage& Picture, const QRect& Area) {
    const QRect Inside = Area.intersected(Picture.rect());
    int Count = 0;
    for (int Y = Inside.top(); Y <= Inside.bottom(); ++Y)
        for (int X = Inside.left(); X <= Inside.right(); ++X)
            if (qGray(Picture.pixel(X, Y)) < 110) ++Count;
    return Count;
}

// Pixels of the picture within Tolerance of Color on every channel.
inline int PixelsOfColor(const QImage& Picture, QRgb Color, int Tolerance = 8) {
    int Count = 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            const QRgb P = Picture.pixel(X, Y);
            if (std::abs(qRed(P) - qRed(Color)) <= Tolerance && std::abs(qGreen(P) - qGreen(Color)) <= Tolerance &&
                std::abs(qBlue(P) - qBlue(Color)) <= Tolerance)
                ++Count;
        }
    return Count;
}

} // namespace qv::test
