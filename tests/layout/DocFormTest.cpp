// The document window driven by key events: typing, the navigation keys with
// Shift and Ctrl, table cells, code entry and input-method text, the caret's
// place on the screen, the scroll bars and the wheel. Also the caret bitmap and
// the scroll placement rules on their own.
#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ScrollControlsW.h"
#include "layout/Caret.h"
#include "layout/DocForm.h"
#include "layout/Pagination.h"
#include "platform/Caret.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace {

using test::SetParContent;
using test::Styled;

// Records the commands the window hands to the command manager.
class TRecordingGroup : public TCommandGroup {
public:
    explicit TRecordingGroup(std::vector<int32_t>& Log) : FLog(Log) {}
    bool IsEnabled(int32_t) override { return true; }
    void Execute(int32_t Id) override { FLog.push_back(Id); }

private:
    std::vector<int32_t>& FLog;
};

class DocFormTest : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    TDocForm* Form = nullptr;
    bool SavedSuppressed = false;

    void TearDown() override {
        delete Form;
        Form = nullptr;
        Doc.reset();
        SetActiveDoc(nullptr);
        MessageBoxesSuppressed = SavedSuppressed;
    }

    // Paragraphs of 12-point Times text, each its own line or lines.
    void Open(const std::vector<std::string>& Texts, int32_t Width = 500, int32_t Height = 300) {
        Doc = test::MakeEditableDoc();
        for (size_t I = 0; I < Texts.size(); ++I) SetParContent(*Doc, int32_t(I), Styled(test::TimesFont(), 24).Run(Texts[I]).Mark());
        Show(Width, Height);
    }

    void Show(int32_t Width, int32_t Height) {
        SavedSuppressed = MessageBoxesSuppressed;
        MessageBoxesSuppressed = true;
        SetActiveDoc(Doc.get());
        Form = new TDocForm(*Doc);
        Form->resize(Width, Height);
        Form->show();
        Form->activateWindow();
        Form->setFocus();
        for (int I = 0; I < 50 && !Form->hasFocus(); ++I) QApplication::processEvents();
        ASSERT_TRUE(Form->hasFocus());
        Doc->PaginateAll();
        Form->RefreshLayout();
        Form->SetCaretPos(TDocPos{0, 0, 0, 0});
        Form->SyncCaretVisibility();
    }

    void Send(int K, Qt::KeyboardModifiers M, const QString& Text) {
        QKeyEvent Press(QEvent::KeyPress, K, M, Text);
        QApplication::sendEvent(Form, &Press);
        QKeyEvent Release(QEvent::KeyRelease, K, M, Text);
        QApplication::sendEvent(Form, &Release);
    }
    void Key(Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier) { Send(K, M, QString()); }
    void Type(const char* Text) {
        for (const char* C = Text; *C; ++C) {
            const char Upper = (*C >= 'a' && *C <= 'z') ? char(*C - 32) : *C;
            Send(Upper, Qt::NoModifier, QString(QChar(*C)));
        }
    }
    TDocPos Caret() const { return Doc->Caret; }
    std::string ParText(int32_t I) const {
        const TPar& P = *Doc->Pars[size_t(I)];
        return std::string(reinterpret_cast<const char*>(P.Text.Data), size_t(std::max(0, P.Length() - 1)));
    }
    // Paragraph 0's characters without its mark.
    WideString Text0() {
        TDocRange R;
        RangeFromOffsets(0, 0, 0, Doc->ParLength(0) - 1, R);
        return Doc->GetRangeTextW(R, 0);
    }
    void ExpectCaret(int32_t Par, int32_t Offset, const char* Where) {
        EXPECT_EQ(Caret().Par, Par) << Where;
        EXPECT_EQ(Caret().Offset, Offset) << Where;
    }
};

// ---------------------------------------------------------------------------
// The caret bitmap and the placement rules

TEST(CaretBitmap, SizesFollowTheOptionsAndTheFont) {
    SetSystemCaretWidth(1);
    struct TCase {
        const char* Name;
        TCaretOptions Options;
        TCaretFontInfo Font;
        uint32_t Flags;
        TCaretSize Expected;
    };
    TCaretOptions Plain;
    TCaretOptions Indicator;
    Indicator.Flags = 1;
    Indicator.IndicatorSize = 3;
    TCaretOptions Thick;
    Thick.Thickness = 3;
    const TCase Cases[] = {
        {"system width", Plain, {18, 4, false, false}, 0, {1, 18, 0, 0}},
        {"own thickness", Thick, {18, 4, false, false}, 0, {3, 18, 0, 0}},
        {"overwrite thickness", Plain, {18, 4, false, false}, cbOverwrite, {5, 18, 0, 0}},
        // c = 3 x 2 + 5 = 11, the same parity as the 1-pixel bar: 11 wide, 20 taller.
        {"indicator", Indicator, {18, 4, false, false}, 0, {11, 38, 5, 10}},
        // 40 high italic: slant 10, the bar leans 9 pixels; shift = ceil(9 / 4) + 1.
        {"italic", Plain, {40, 9, true, false}, 0, {10, 40, 4, 0}},
        {"small capitals are taller", Plain, {16, 4, false, true}, 0, {1, 20, 0, 0}},
    };
    for (const TCase& C : Cases) {
        TCaretSize Out;
        BuildCaretBitmap(C.Options, C.Font, Out, C.Flags);
        EXPECT_EQ(Out.Width, C.Expected.Width) << C.Name;
        EXPECT_EQ(Out.Height, C.Expected.Height) << C.Name;
        EXPECT_EQ(Out.XShift, C.Expected.XShift) << C.Name;
        EXPECT_EQ(Out.TopDot, C.Expected.TopDot) << C.Name;
    }
    SetSystemCaretWidth(2);
}

TEST(CaretBitmap, ItalicBarLeansRightInBandsOfFourPixels) {
    SetSystemCaretWidth(1);
    TCaretSize Out;
    BuildCaretBitmap(TCaretOptions{}, TCaretFontInfo{40, 9, true, false}, Out, cbDraw);
    SetSystemCaretWidth(2);
    HBITMAP B = SharedCaretBitmap();
    ASSERT_EQ(B->Width(), 10);
    ASSERT_EQ(B->Height(), 40);
    // The default colour draws white, which inverts the text under it.
    auto Lit = [&](int32_t X, int32_t Y) { return (B->GetPixel(X, Y) & 0xFFFFFF) == 0xFFFFFF; };
    EXPECT_TRUE(Lit(0, 39));   // bottom band
    EXPECT_FALSE(Lit(1, 39));
    EXPECT_TRUE(Lit(9, 0));    // top band, nine pixels further right
    EXPECT_FALSE(Lit(0, 0));
}

TEST(CaretScroll, PositionToShowAnArea) {
    auto Doc = test::MakeEditableDoc();
    Doc->ViewSize = TSize{200, 100};
    Doc->DocExtent = TSize{1000, 2000};
    struct TCase {
        const char* Name;
        int32_t Kind;
        TRect Area;
        TPoint Expected;
    };
    const TCase Cases[] = {
        {"inside: stays", 0, {510, 520, 520, 540}, {500, 500}},
        {"left of the view", 0, {400, 520, 410, 540}, {400, 500}},
        {"left, kind 3 leads by a fifth", 3, {400, 520, 410, 540}, {360, 500}},
        {"right, narrow: by the overflow", 0, {690, 520, 720, 540}, {520, 500}},
        {"right, wider than the view", 0, {650, 520, 900, 540}, {650, 500}},
        {"above", 0, {510, 450, 520, 470}, {500, 450}},
        {"below: by the overflow", 0, {510, 610, 520, 630}, {500, 530}},
        {"taller than the view", 0, {510, 610, 520, 800}, {500, 610}},
        {"kind 1: the middle line", 1, {510, 560, 520, 580}, {500, 530}},
        {"kind 2: near the top", 2, {510, 560, 520, 580}, {500, 560}},
        {"clamped at the end", 0, {510, 1990, 520, 2010}, {500, 1900}},
    };
    for (const TCase& C : Cases) {
        Doc->ScrollOrigin = TPoint{500, 500};
        TPoint Out;
        Doc->ScrollPosToShow(C.Area, C.Kind, Out);
        EXPECT_EQ(Out.X, C.Expected.X) << C.Name;
        EXPECT_EQ(Out.Y, C.Expected.Y) << C.Name;
    }
}

// ---------------------------------------------------------------------------
// Typing and the horizontal keys

TEST_F(DocFormTest, TypingInsertsAtTheCaretAndTheCaretFollowsOnScreen) {
    Open({"hello world", "second"});
    ASSERT_TRUE(Form->Caret().Exists());
    const int32_t X0 = Form->Caret().Pos().X;
    Key(Qt::Key_End);
    ExpectCaret(0, 11, "End");
    EXPECT_GT(Form->Caret().Pos().X, X0 + 50);
    Type("!?");
    EXPECT_EQ(ParText(0), "hello world!?");
    ExpectCaret(0, 13, "after typing");
    Key(Qt::Key_Home);
    ExpectCaret(0, 0, "Home");
    EXPECT_EQ(Form->Caret().Pos().X, X0);
    EXPECT_TRUE(Form->Caret().Visible());
    // Each character is an undoable edit of its own.
    EXPECT_EQ(Doc->UndoList.size(), 2u);
}

TEST_F(DocFormTest, CaretAfterABreakAtALineEndGoesInFrontOfIt) {
    Doc = test::MakeEditableDoc();
    SetParContent(*Doc, 0, Styled(test::TimesFont(), 24).Run("ab").Item(icSpecialChar, tcLineBreak).Run("cd").Mark());
    Show(500, 300);
    TDocPos AtLineEnd{0, 3, 0, 0};
    Doc->LocatePos(AtLineEnd, 1);
    ASSERT_EQ(AtLineEnd.Line, 0);
    Doc->PlaceCaret(AtLineEnd, 0);
    EXPECT_EQ(Caret().Offset, 2);
    EXPECT_EQ(Caret().Line, 0);
    Doc->PlaceCaret(AtLineEnd, 2);   // flag 2 keeps it after the break
    EXPECT_EQ(Caret().Offset, 3);
    EXPECT_EQ(Caret().Line, 0);
}

TEST_F(DocFormTest, ArrowsWordsAndShiftExtension) {
    Open({"one two three", "four"});
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    ExpectCaret(0, 2, "Right twice");
    Key(Qt::Key_Right, Qt::ControlModifier);
    ExpectCaret(0, 4, "Ctrl+Right: next word start");
    Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Offset, 4);
    EXPECT_EQ(Doc->Selection->GetRange(0)->End.Offset, 8);
    EXPECT_FALSE(Form->Caret().Visible());   // no caret over a selection
    // Without Shift the selection collapses to its end, then its start.
    Key(Qt::Key_Right);
    EXPECT_FALSE(Doc->HasSelection());
    ExpectCaret(0, 8, "Right collapses to the end");
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left);
    ExpectCaret(0, 6, "Left collapses to the start");
    // Across the paragraph mark and back.
    Key(Qt::Key_End);
    Key(Qt::Key_Right);
    ExpectCaret(1, 0, "Right at the end");
    Key(Qt::Key_Left);
    ExpectCaret(0, 13, "Left at the start");
    Key(Qt::Key_Left, Qt::ControlModifier);
    ExpectCaret(0, 8, "Ctrl+Left");
    // Nothing moves before the story's start.
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Left);
    ExpectCaret(0, 0, "Left at the document start");
}

TEST_F(DocFormTest, ParagraphStepsWithCtrlUpAndDown) {
    Open({"first paragraph", "second one", "last"});
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Down, Qt::ControlModifier);
    ExpectCaret(1, 0, "Ctrl+Down from the middle: the next start");
    Key(Qt::Key_Down, Qt::ControlModifier);
    Key(Qt::Key_Down, Qt::ControlModifier);
    ExpectCaret(2, 4, "Ctrl+Down in the last paragraph: its end");
    Key(Qt::Key_Up, Qt::ControlModifier);
    ExpectCaret(2, 0, "Ctrl+Up from inside: its start");
    Key(Qt::Key_Up, Qt::ControlModifier);
    ExpectCaret(1, 0, "Ctrl+Up from the start: the previous start");
}

// ---------------------------------------------------------------------------
// Vertical moves

TEST_F(DocFormTest, UpAndDownKeepTheGoalColumnOverShortLines) {
    Open({"a long line of text here", "ab", "another long line of text"});
    for (int I = 0; I < 10; ++I) Key(Qt::Key_Right);
    ExpectCaret(0, 10, "start");
    const int32_t X = Form->Caret().Pos().X;
    const int32_t Y = Form->Caret().Pos().Y;
    Key(Qt::Key_Down);
    ExpectCaret(1, 2, "the short line's end");
    EXPECT_GT(Form->Caret().Pos().Y, Y);
    Key(Qt::Key_Down);
    EXPECT_EQ(Caret().Par, 2);
    EXPECT_NEAR(Form->Caret().Pos().X, X, 6);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    ExpectCaret(0, 10, "back at the same column");
    // Right forgets the column: Down then takes it from the new place.
    Key(Qt::Key_End);
    Key(Qt::Key_Down);
    ExpectCaret(1, 2, "End then Down");
}

TEST_F(DocFormTest, ShiftDownSelectsLinesAndShiftUpShrinksBack) {
    Open({"alpha beta", "gamma delta", "epsilon"});
    // A line down from a paragraph's start selects that whole paragraph.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 0);
    EXPECT_EQ(Doc->Selection->LastRange->End.Par, 0);
    EXPECT_EQ(Doc->Selection->LastRange->End.Offset, Doc->ParLength(0));
    // The caret stays on the selection's end, after the paragraph mark.
    ExpectCaret(0, Doc->ParLength(0), "the selection's end");
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Doc->Selection->LastRange->End.Par, 1);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_FALSE(Doc->HasSelection());
    ExpectCaret(0, 0, "back at the anchor");
}

TEST_F(DocFormTest, PageKeysAcrossPagesAndAtTheEnds) {
    std::vector<std::string> Texts;
    for (int I = 0; I < 120; ++I) Texts.push_back("paragraph number " + std::to_string(I));
    Open(Texts, 500, 300);
    ASSERT_GT(Doc->PageCount(), 1);
    // Page Up at the top: the story start.
    Key(Qt::Key_Right);
    Key(Qt::Key_PageUp);
    ExpectCaret(0, 0, "Page Up at the top");
    // Page Down scrolls by most of the view and takes the caret along.
    Key(Qt::Key_PageDown);
    EXPECT_GT(Doc->ScrollOrigin.Y, 200);
    EXPECT_GT(Caret().Par, 5);
    const int32_t ScreenY = Form->Caret().Pos().Y;
    Key(Qt::Key_PageDown);
    EXPECT_NEAR(Form->Caret().Pos().Y, ScreenY, 20);   // the caret keeps its place in the window
    // Ctrl+End: the last paragraph's end, scrolled into view on its page.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Caret().Par, 119);
    EXPECT_EQ(Caret().Offset, Doc->ParLength(119) - 1);
    EXPECT_GT(Caret().Page, 0);
    EXPECT_TRUE(Doc->IsCaretInView());
    // Page Down at the end: the story's end position.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Caret().Par, 119);
    Key(Qt::Key_Home, Qt::ControlModifier);
    ExpectCaret(0, 0, "Ctrl+Home");
    EXPECT_EQ(Doc->ScrollOrigin.Y, 0);
    // Down from the last line of a page goes on with the next page.
    TPage* First = Doc->PageList.front();
    ASSERT_NE(First, nullptr);
    const std::vector<TLine*> Lines = First->CollectLines(0);
    ASSERT_FALSE(Lines.empty());
    const int32_t LastPar = Lines.back()->Par->Index;
    Form->SetCaretPos(TDocPos{LastPar, 0, 0, 0});
    Key(Qt::Key_Down);
    EXPECT_EQ(Caret().Par, LastPar + 1);
    EXPECT_EQ(Caret().Page, 1);
}

// ---------------------------------------------------------------------------
// Tables

TEST_F(DocFormTest, ArrowsMoveAcrossTableCells) {
    Doc = test::MakeEditableDoc();
    SetParContent(*Doc, 0, Styled(test::TimesFont(), 24).Run("before").Mark());
    int32_t I = 1;
    for (int32_t Row = 0; Row < 2; ++Row) {
        TTableRow* Record = Doc->AddTableRow();
        for (const char* Text : {"ab", "cd"}) {
            TPar& P = SetParContent(*Doc, I++, Styled(test::TimesFont(), 24).Run(Text).Item(icCellEnd, 0));
            SetParFormatField(P.ParFormat, paTableLevel, 1);
            Record->Cells.push_back(TTableCell{2880 * int32_t(Record->Cells.size() + 1)});
        }
        TPar& End = SetParContent(*Doc, I++, test::TContent().Item(icRowEnd, Record->Ref()));
        SetParFormatField(End.ParFormat, paTableLevel, 1);
    }
    SetParContent(*Doc, I, Styled(test::TimesFont(), 24).Run("after").Mark());
    Show(500, 300);
    Key(Qt::Key_Down);
    ExpectCaret(1, 0, "Down into the first cell");
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    ExpectCaret(1, 2, "the cell's end");
    Key(Qt::Key_Right);
    ExpectCaret(2, 0, "Right into the next cell");
    Key(Qt::Key_Down);
    ExpectCaret(5, 0, "Down into the cell below");
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    EXPECT_EQ(Caret().Par, 4);
    Key(Qt::Key_Down);
    EXPECT_EQ(Caret().Par, 7);
    // Shift+Right from before the table selects its row as a whole.
    Form->SetCaretPos(TDocPos{0, 6, 0, 0});
    // Shift+Right into the table takes its first row whole, the next one the second row.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 0);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Offset, 6);
    EXPECT_EQ(Caret().Par, 3);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Caret().Par, 6);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 0);
}

// ---------------------------------------------------------------------------
// Keys that go to commands, codes and input methods

TEST_F(DocFormTest, DeleteKeysAndTabGoToTheirCommands) {
    std::vector<int32_t> Log;
    CommandManager().SetGroup(cmgEditInsert, std::make_unique<TRecordingGroup>(Log));
    Open({"text"});
    // Away from the paragraph start, where Backspace may change list levels.
    Key(Qt::Key_Right);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    CommandManager().SetGroup(cmgEditInsert, nullptr);
    EXPECT_EQ(Log, (std::vector<int32_t>{3200, 3220, 3240}));
    EXPECT_EQ(ParText(0), "text");
}

TEST_F(DocFormTest, CharacterCodesByKind) {
    Open({"x"});
    struct TCase {
        const char* Code;
        const char16_t* Expected;   // nullptr: refused, nothing typed
    };
    const TCase Cases[] = {
        {"0128", u"\u20AC"},     // ANSI 128 in the current font
        {"236", u"\u221E"},      // OEM 236
        {"1", u"\u263A"},        // OEM 1: its picture
        {"X20AC", u"\u20AC"},    // hexadecimal, above 255: Unicode
        {"0065", u"A"},          // "00": Unicode
        {"0300", u"\u012C"},     // above 255 is always Unicode
        {"031", nullptr},        // ANSI below 32
        {"0065534", nullptr},    // Unicode 65534
        {"12a", nullptr},        // not a number
    };
    for (const TCase& C : Cases) {
        Form->SetCaretPos(TDocPos{0, 0, 0, 0});
        const WideString Before = Text0();
        Form->EnterCharacterCode(C.Code);
        const WideString After = Text0();
        if (!C.Expected) {
            EXPECT_EQ(After, Before) << C.Code;
            continue;
        }
        ASSERT_EQ(After.size(), Before.size() + 1) << C.Code;
        EXPECT_EQ(After.substr(0, 1), WideString(C.Expected)) << C.Code;
        Doc->Undo(true);
    }
}

TEST_F(DocFormTest, InputMethodTextKeepsSurrogatePairsTogether) {
    Open({"x"});
    QInputMethodEvent Event;
    Event.setCommitString(QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"));   // é and U+1F600
    QApplication::sendEvent(Form, &Event);
    EXPECT_EQ(Text0(), WideString(u"\u00E9\xD83D\xDE00x"));
    // The pair undoes as one character.
    Doc->Undo(true);
    EXPECT_EQ(Text0(), WideString(u"\u00E9x"));
}

// ---------------------------------------------------------------------------
// Scroll bars and the wheel

TEST_F(DocFormTest, ScrollBarsFollowTheViewOption) {
    const uint8_t Saved = Options.View.ScrollBars;
    std::vector<std::string> Texts(80, "some text");
    Options.View.ScrollBars = 2;
    Open(Texts, 300, 200);
    EXPECT_TRUE(Form->VertScrollBar->isVisibleTo(Form));
    EXPECT_FALSE(Form->HorzScrollBar->isVisibleTo(Form));
    EXPECT_EQ(Form->ViewWidth, 300 - TScrollBarEx::SystemThickness());
    // A page wider than the window asks for the horizontal bar; whole-page fit never does.
    Options.View.ScrollBars = 3;
    Form->RefreshLayout();
    EXPECT_TRUE(Form->HorzScrollBar->isVisibleTo(Form));
    Doc->FitMode = 3;
    Form->ArrangeControls(TRect{0, 0, 300, 200});
    EXPECT_FALSE(Form->HorzScrollBar->isVisibleTo(Form));
    Options.View.ScrollBars = 0;
    Form->ArrangeControls(TRect{0, 0, 300, 200});
    EXPECT_FALSE(Form->VertScrollBar->isVisibleTo(Form));
    EXPECT_EQ(Form->ViewHeight, 200);
    Options.View.ScrollBars = Saved;
}

TEST_F(DocFormTest, ThumbHintShowsThePageAndItsHeadingChain) {
    std::vector<std::string> Texts;
    for (int I = 0; I < 120; ++I) Texts.push_back("paragraph number " + std::to_string(I));
    Open(Texts, 400, 300);
    ASSERT_GT(Doc->PageCount(), 2);
    EXPECT_EQ(Form->ThumbHintText(1), WideString(u"Page 2"));   // no heading on or before it
    const int32_t OnSecond = Doc->PageList[1]->CollectLines(0).front()->Par->Index + 1;
    SetParFormatField(Doc->Pars[3]->ParFormat, paOutlineLevel, 0);
    SetParFormatField(Doc->Pars[size_t(OnSecond)]->ParFormat, paOutlineLevel, 1);
    const std::string Second = "paragraph number " + std::to_string(OnSecond);
    EXPECT_EQ(Form->ThumbHintText(1),
              u"Page 2\rparagraph number 3\r       " + WideString(Second.begin(), Second.end()));
    // A page without a heading shows the chain of the nearest heading before it.
    EXPECT_EQ(Form->ThumbHintText(2),
              u"Page 3\rparagraph number 3\r       " + WideString(Second.begin(), Second.end()));
}

TEST(DocFormPlacement, NewWindowsStaggerAndStartAgainWhenRoomRunsOut) {
    const TSize Area{1000, 700};
    const int32_t Step = 30;
    EXPECT_EQ(TDocForm::NextStaggeredRect(Area, true, Step).Left, 6);
    TRect R;
    for (int I = 2; I <= 7; ++I) R = TDocForm::NextStaggeredRect(Area, false, Step);
    EXPECT_EQ(R.Left, 6 + 6 * Step);   // the seventh window
    EXPECT_EQ(R.Top, 6 + 6 * Step);
    EXPECT_EQ(R.Right, 1000 - 12);
    // In a small area the offset goes back to the corner once twice the minimum
    // size no longer fits beyond it.
    const TSize Small{2 * DocFormMinimumPixels() + 70, 600};
    TDocForm::NextStaggeredRect(Small, true, Step);
    EXPECT_EQ(TDocForm::NextStaggeredRect(Small, false, Step).Left, 6 + Step);
    EXPECT_EQ(TDocForm::NextStaggeredRect(Small, false, Step).Left, 6 + 2 * Step);
    EXPECT_EQ(TDocForm::NextStaggeredRect(Small, false, Step).Left, 6);
}

TEST_F(DocFormTest, WheelScrollsByLinesOrPages) {
    std::vector<std::string> Texts(200, "wheel text");
    Open(Texts, 400, 300);
    const int32_t Page = Form->ViewHeight;
    Form->MouseWheel(0, 120, 3, 1);
    EXPECT_EQ(Doc->ScrollOrigin.Y, 48);   // three lines of 16 pixels
    Form->MouseWheel(0, 121, 3, -1);      // two notches started: back past the top
    EXPECT_EQ(Doc->ScrollOrigin.Y, 0);
    Form->MouseWheel(1, 120, 3, 1);       // Shift: one view page
    EXPECT_EQ(Doc->ScrollOrigin.Y, Page);
    Form->MouseWheel(5, 120, 3, 1);       // Ctrl+Shift: nothing
    EXPECT_EQ(Doc->ScrollOrigin.Y, Page);
    EXPECT_EQ(Form->VertScrollBar->Position, Page);
}

} // namespace
} // namespace qv
