// The document window driven by key events: typing, the navigation keys with
// Shift and Ctrl, table cells, code entry and input-method text, the caret's
// place on the screen, the scroll bars and the wheel. Also the caret bitmap and
// the scroll placement rules on their own.
#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "commands/EditCommands.h"
#include "commands/FontCommands.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/ScrollControlsW.h"
#include "layout/Caret.h"
#include "layout/DocForm.h"
#include "layout/DocView.h"
#include "layout/FastNavForm.h"
#include "layout/HoverPreview.h"
#include "layout/Pagination.h"
#include "layout/TypingPopupForm.h"
#include "platform/Caret.h"
#include "shell/Sounds.h"
#include "tests/layout/DocFormTestSupport.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace QV_FILE_NS {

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

    // "before", a table of two rows of the cells "ab" and "cd" (paragraphs 1-3 and
    // 4-6, each row ending in its row-end paragraph), "after".
    void OpenTable() {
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
    }

    void Show(int32_t Width, int32_t Height) {
        SavedSuppressed = MessageBoxesSuppressed;
        MessageBoxesSuppressed = true;
        Form = test::ShowFocusedDocForm(*Doc, Width, Height);
        ASSERT_TRUE(Form->hasFocus());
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
    // A tap of Ctrl as the platform reports it: the release still carries the
    // Ctrl state of before (the event takes it out).
    void CtrlTap(Qt::KeyboardModifiers Held = Qt::NoModifier) {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Control, Held);
        QApplication::sendEvent(Form, &Press);
        QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Control, Held | Qt::ControlModifier);
        QApplication::sendEvent(Form, &Release);
    }
    void Type(const char* Text) {
        for (const char* C = Text; *C; ++C) {
            const char Upper = (*C >= 'a' && *C <= 'z') ? char(*C - 32) : *C;
            Send(Upper, Qt::NoModifier, QString(QChar(*C)));
        }
    }
    TDocPos Caret() const { return Doc->Caret; }
    std::string ParText(int32_t I) const {
        const TPar& P = *Doc->Pars[size_t(I)];
        return std::string(reinterpret_cast<const char*>(P.TextBytes().Data), size_t(std::max(0, P.Length() - 1)));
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

// Typed text takes the format of the character before the caret, wherever the
// caret was before it came there.
TEST_F(DocFormTest, TypedTextTakesTheFormatBeforeTheCaret) {
    Doc = test::MakeEditableDoc();
    SetParContent(*Doc, 0, Styled(test::ArialFont(), 20).Run("Arial words").Mark());
    SetParContent(*Doc, 1, Styled(test::TimesFont(), 28).Run("Times words").Mark());
    SetParContent(*Doc, 2, test::TContent().Mark());
    Show(500, 300);
    struct TCase {
        const char* Name;
        std::function<void()> Reach;
        TDocPos Typed;   // the position after the first typed character
        int32_t Font, Size;
    };
    const TCase Cases[] = {
        {"End of a Times paragraph reached with End", [&] { Key(Qt::Key_Down); Key(Qt::Key_End); }, {1, 12, 0, 0},
         test::TimesFont(), 28},
        {"End of an Arial paragraph reached with Up", [&] { Key(Qt::Key_Up); Key(Qt::Key_End); }, {0, 12, 0, 0},
         test::ArialFont(), 20},
        {"Times paragraph reached with a click-like caret move", [&] { Form->SetCaretPos(TDocPos{1, 5, 0, 0}); },
         {1, 6, 0, 0}, test::TimesFont(), 28},
    };
    for (const TCase& C : Cases) {
        Form->SetCaretPos(TDocPos{0, 2, 0, 0});
        C.Reach();
        Type("x");
        TCharFormat F = Doc->GetCharFormatAt(C.Typed);
        EXPECT_EQ(F[csFont], C.Font) << C.Name;
        EXPECT_EQ(F[csSize], C.Size) << C.Name;
    }
    // An empty paragraph: the whole default format, never a half-made one.
    Form->SetCaretPos(TDocPos{2, 0, 0, 0});
    Type("y");
    TCharFormat F = Doc->GetCharFormatAt(TDocPos{2, 1, 0, 0});
    EXPECT_GT(F[csSize], 0);
    EXPECT_GT(F[csScale], 0);
    EXPECT_NE(F[csLanguage], 0);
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

TEST_F(DocFormTest, UpAndDownLeaveAnEditedHeaderOrFooterForTheNextOne) {
    std::vector<std::string> Texts;
    for (int I = 0; I < 200; ++I) Texts.push_back("paragraph number " + std::to_string(I));
    Open(Texts, 500, 300);
    Doc->ToggleHeaderFooterEditing(nullptr, 0, Doc->Caret);
    Doc->PaginateAll();
    ASSERT_GT(Doc->PageCount(), 2);
    ASSERT_NE(Doc->PageHeaderField(0), nullptr);
    if (Doc->EditedHeaderFooter != Doc->PageHeaderField(0)) Doc->EditHeaderFooter(Doc->PageHeaderField(0), 0);
    ASSERT_EQ(Doc->EditedHeaderFooter, Doc->PageHeaderField(0));
    struct TStep {
        Qt::Key Key;
        bool Header;
        int32_t Page;
    };
    const TStep Steps[] = {
        {Qt::Key_Up, true, 0},      // the first page's header: nothing above it
        {Qt::Key_Down, false, 0},   // the same page's footer
        {Qt::Key_Down, true, 1},    // the next page's header
        {Qt::Key_Up, false, 0},     // back to the previous page's footer
        {Qt::Key_Up, true, 0},      // and its header
    };
    for (const TStep& S : Steps) {
        Key(S.Key);
        const int N = int(&S - Steps);
        EXPECT_EQ(Doc->HeaderFooterEditPage, S.Page) << N;
        EXPECT_EQ(Doc->EditedHeaderFooter, S.Header ? Doc->PageHeaderField(S.Page) : Doc->PageFooterField(S.Page)) << N;
        const TDocRange Story = Doc->GetEditedHeaderFooterRange();
        EXPECT_TRUE(RangeContainsPosClosed(Doc->Caret, Story)) << N;
    }
    // Page Down goes on with the header or footer of the page the view reaches.
    for (int I = 0; I < 10 && Doc->HeaderFooterEditPage == 0; ++I) Key(Qt::Key_PageDown);
    const int32_t Page = Doc->HeaderFooterEditPage;
    EXPECT_GT(Page, 0);
    EXPECT_TRUE(Doc->EditedHeaderFooter == Doc->PageHeaderField(Page) || Doc->EditedHeaderFooter == Doc->PageFooterField(Page));
}

TEST_F(DocFormTest, HiddenDocumentTextIsNotPaintedWhileAHeaderIsEdited) {
    std::vector<std::string> Texts;
    for (int I = 0; I < 40; ++I) Texts.push_back("body paragraph number " + std::to_string(I));
    Open(Texts, 500, 300);
    Doc->ToggleHeaderFooterEditing(nullptr, 0, Doc->Caret);
    Doc->PaginateAll();
    ASSERT_NE(Doc->EditedHeaderFooter, nullptr);
    TPage& Page = *Doc->PageList.front();
    const int32_t W = Page.PixelRect.Right - Page.PixelRect.Left, H = Page.PixelRect.Bottom - Page.PixelRect.Top;
    // Ink in the middle of the page, inside the margin guides: body text only.
    auto BodyInk = [&] {
        TServiceBitmap Bitmap(W + 2, H + 2);
        RenderPage(*Doc, Page, Bitmap, 1, 1);
        GdiFlush();
        const uint32_t Paper = Bitmap.Bits()[size_t(H / 2) * Bitmap.Width + 2];
        int32_t Count = 0;
        for (int32_t Y = H / 3; Y < 2 * H / 3; ++Y)
            for (int32_t X = W / 8 + 8; X < W / 2; ++X)
                if (Bitmap.Bits()[size_t(Y) * Bitmap.Width + X] != Paper) ++Count;
        return Count;
    };
    const int32_t Dimmed = BodyInk();
    EXPECT_GT(Dimmed, 200);   // the dimmed body text shows
    Doc->SetSwitch(dsMainTextHidden, true);
    EXPECT_EQ(BodyInk(), 0);
    Doc->SetSwitch(dsMainTextHidden, false);
    EXPECT_EQ(BodyInk(), Dimmed);
    // Out of header editing the text shows normally whatever the switch says.
    Doc->SetSwitch(dsMainTextHidden, true);
    Doc->ToggleHeaderFooterEditing(nullptr, 0, Doc->Caret);
    ASSERT_EQ(Doc->EditedHeaderFooter, nullptr);
    EXPECT_GT(BodyInk(), 200);
}

// ---------------------------------------------------------------------------
// Tables

TEST_F(DocFormTest, ArrowsMoveAcrossTableCells) {
    OpenTable();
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

TEST_F(DocFormTest, TabAndShiftTabMoveBetweenCellsAndAddRowsAsOneUndoStepEach) {
    OpenTable();   // rows p1-p3 and p4-p6
    // A vertical merge: the first cell of row 0 covers the one below it.
    std::vector<TTableRow*> Rows;
    TDocRange Table;
    Doc->GetTableRows(1, Rows, Table);
    ASSERT_EQ(Rows.size(), 2u);
    Rows[0]->Cells[0].Merged = Rows[0]->Cells[0].FirstMerged = 1;
    Rows[1]->Cells[0].Merged = 1;
    Form->SetCaretPos(TDocPos{2, 0, 0, 0});
    // Tab from the end of row 0 into the covered cell lands in its origin.
    Key(Qt::Key_Tab);
    EXPECT_EQ(Caret().Par, 1);
    // Tab goes on in the row the caret came from.
    Key(Qt::Key_Tab);
    EXPECT_EQ(Caret().Par, 5);
    // Tab in the last cell of the last row: a new row, the caret in its first cell.
    const int32_t Pars = Doc->ParCount(), Undo = Doc->UndoIndex;
    Key(Qt::Key_Tab);
    EXPECT_EQ(Doc->ParCount(), Pars + 3);
    EXPECT_EQ(Caret().Par, 7);
    EXPECT_EQ(Doc->CellIndexInRow(7), 0);
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    // Shift+Tab moves back to "cd" and selects it.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Caret().Par, 5);
    EXPECT_TRUE(Doc->HasSelection());
    Doc->Undo(true);
    EXPECT_EQ(Doc->ParCount(), Pars);
    // Enter on a row end inserts a copy of the row, one undo step.
    Doc->ClearSelection(0);
    Form->SetCaretPos(TDocPos{3, 0, 0, 0});
    ASSERT_EQ(Caret().Par, 3);
    Key(Qt::Key_Return);
    EXPECT_EQ(Doc->ParCount(), Pars + 3);
    Doc->GetTableRows(1, Rows, Table);
    EXPECT_EQ(Rows.size(), 3u);
    Doc->Undo(true);
    EXPECT_EQ(Doc->ParCount(), Pars);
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

TEST_F(DocFormTest, DeleteKeysEditTheTextThroughTheEditCommands) {
    InstallEditCommands();
    Open({"hello world"});
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Delete);
    EXPECT_EQ(ParText(0), "helo world");
    ExpectCaret(0, 2, "Delete");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(ParText(0), "hlo world");
    ExpectCaret(0, 1, "Backspace");
    // A selection goes as a whole.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(ParText(0), "h world");
    ExpectCaret(0, 1, "Backspace over a selection");
    EXPECT_FALSE(Doc->HasSelection());
    // The character typed next is not taken for one of the keys' own.
    Type("a");
    EXPECT_EQ(ParText(0), "ha world");
    CommandManager().SetGroup(cmgEditInsert, nullptr);
}

// Ctrl+B and Ctrl+I with nothing selected: the characters typed next take the
// format, the text around them keeps its own, and a move of the caret forgets it.
TEST_F(DocFormTest, BoldAndItalicChosenAtTheCaretGoToTheTypedText) {
    InstallFontCommands();
    Open({"hello world"});
    Form->SetCaretPos(TDocPos{0, 6, 0, 0});
    auto SlotAt = [this](int32_t Offset, int S) { return Doc->GetParCharFormat(0, Offset + 1)[S]; };
    Send(Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"));
    Type("new ");
    Send(Qt::Key_I, Qt::ControlModifier, QStringLiteral("\x09"));
    Type("it");
    EXPECT_EQ(ParText(0), "hello new itworld");
    for (int32_t O : {6, 7, 8, 9, 10, 11}) EXPECT_EQ(SlotAt(O, csBold), 1) << O;
    for (int32_t O : {6, 9}) EXPECT_EQ(SlotAt(O, csItalic), 0) << O;
    for (int32_t O : {10, 11}) EXPECT_EQ(SlotAt(O, csItalic), 1) << O;
    for (int32_t O : {5, 12}) EXPECT_EQ(SlotAt(O, csBold), 0) << O;
    EXPECT_EQ(SlotAt(12, csItalic), 0);
    // Bold off again, then the caret moves: the next text is in the format of its place.
    Send(Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"));
    Key(Qt::Key_End);
    Type("s");
    EXPECT_EQ(ParText(0), "hello new itworlds");
    EXPECT_EQ(SlotAt(17, csBold), 0);
    EXPECT_EQ(SlotAt(17, csItalic), 0);
    CommandManager().SetGroup(cmgFont, nullptr);
}

// ---------------------------------------------------------------------------
// Typing into several places, Enter on highlighted instances, Escape, Ctrl taps

TEST_F(DocFormTest, TypingOverSeveralRangesTypesIntoEachAndUndoesByKeystroke) {
    Open({"abcdef", "ghij"});
    auto SelectTwoRanges = [this] {
        Doc->Selection->SetRangeCount(2);
        RangeFromOffsets(0, 1, 0, 3, *Doc->Selection->GetRange(0));
        RangeFromOffsets(1, 1, 1, 3, *Doc->Selection->GetRange(1));
    };
    SelectTwoRanges();
    Type("xy");
    EXPECT_EQ(ParText(0), "axydef");
    EXPECT_EQ(ParText(1), "gxyj");
    EXPECT_TRUE(Doc->Switch(dsOvertypeMultiSelection));
    ExpectCaret(0, 3, "after the first place's characters");
    // One undo per keystroke; the first takes the ranges' text back with it.
    Doc->Undo(true);
    EXPECT_EQ(ParText(0), "axdef");
    EXPECT_EQ(ParText(1), "gxj");
    Doc->Undo(true);
    EXPECT_EQ(ParText(0), "abcdef");
    EXPECT_EQ(ParText(1), "ghij");
    EXPECT_FALSE(Doc->Switch(dsOvertypeMultiSelection));

    // A navigation key ends the mode: typing goes to the caret alone again.
    SelectTwoRanges();
    Type("x");
    ASSERT_TRUE(Doc->Switch(dsOvertypeMultiSelection));
    Key(Qt::Key_Right);
    EXPECT_FALSE(Doc->Switch(dsOvertypeMultiSelection));
    Type("z");
    EXPECT_EQ(ParText(0), "axdzef");
    EXPECT_EQ(ParText(1), "gxj");
}

TEST_F(DocFormTest, TypingOverWholeCellsReplacesEachCellsText) {
    OpenTable();
    // The first column: two whole cells.
    Doc->Selection->SetRangeCount(2);
    RangeFromOffsets(1, 0, 1, Doc->ParLength(1), *Doc->Selection->GetRange(0));
    RangeFromOffsets(4, 0, 4, Doc->ParLength(4), *Doc->Selection->GetRange(1));
    ASSERT_TRUE(Doc->FragmentIsWholeCells(*Doc->Selection));
    Type("z");
    EXPECT_EQ(ParText(1), "z");
    EXPECT_EQ(ParText(4), "z");
    EXPECT_EQ(ParText(2), "cd");
    EXPECT_EQ(ParText(5), "cd");
    EXPECT_TRUE(Doc->IsTablePar(1));
    EXPECT_TRUE(Doc->IsTablePar(4));
    EXPECT_EQ(Doc->ParCount(), 8);
}

TEST_F(DocFormTest, EnterSelectsTheHighlightedInstancesOnlyWithItsOption) {
    std::vector<int32_t> Log;
    CommandManager().SetGroup(cmgEditInsert, std::make_unique<TRecordingGroup>(Log));
    Open({"cat dog cat", "cat"});
    const int32_t SavedFlags = Options.Edit.Flags;
    for (const bool On : {false, true}) {
        Log.clear();
        Doc->Selection->SetSingleRange(0, 0, 0, 3);
        THighlightState& S = HighlightState(*Doc);
        S.Occurrences->SetRangeCount(3);
        RangeFromOffsets(0, 0, 0, 3, *S.Occurrences->GetRange(0));
        RangeFromOffsets(0, 8, 0, 11, *S.Occurrences->GetRange(1));
        RangeFromOffsets(1, 0, 1, 3, *S.Occurrences->GetRange(2));
        S.SearchCursor = -2;   // the search has finished
        Options.Edit.Flags = On ? (SavedFlags | 0x40000) : (SavedFlags & ~0x40000);
        Key(Qt::Key_Return);
        if (On) {
            EXPECT_EQ(Doc->Selection->RangeCount(), 3);
            EXPECT_TRUE(Log.empty());
        } else {
            EXPECT_EQ(Doc->Selection->RangeCount(), 1);
            EXPECT_EQ(Log, (std::vector<int32_t>{3000}));   // Enter goes to its command
        }
    }
    Options.Edit.Flags = SavedFlags;
    CommandManager().SetGroup(cmgEditInsert, nullptr);
}

TEST_F(DocFormTest, EscapeEndsTheFirstStateThatRuns) {
    std::vector<int32_t> Log;
    CommandManager().SetGroup(cmgFileTools, std::make_unique<TRecordingGroup>(Log));
    CommandManager().SetGroup(cmgView, std::make_unique<TRecordingGroup>(Log));
    CommandManager().SetGroup(cmgFormatObject, std::make_unique<TRecordingGroup>(Log));
    Open({"text"});
    TShape Shape(Doc.get());
    static bool FullScreen = false;
    uint8_t MouseMode = 0;
    DocFormHooks().FullScreen = [] { return FullScreen; };
    CommandHooks().MouseMode = [&MouseMode] { return MouseMode; };
    struct TCase {
        bool WrapPoints, Completion;
        uint8_t MouseMode;
        bool FullScreen;
        std::vector<int32_t> Expected;
    };
    const TCase Cases[] = {
        {true, true, 2, true, {15088}},   // wrap points before everything
        {false, true, 2, true, {}},       // the word-completion popup goes
        {false, false, 2, true, {700}},   // a special mouse mode
        {false, false, 0, true, {7000}},  // Full Screen
        {false, false, 0, false, {}},     // nothing runs
    };
    for (const TCase& C : Cases) {
        Log.clear();
        WrapPointEditingShape = C.WrapPoints ? &Shape : nullptr;
        MouseMode = C.MouseMode;
        FullScreen = C.FullScreen;
        if (C.Completion) {
            TWordCompletionRequest Request;
            Request.Proposals = {"alpha", "alphabet"};
            ShowWordCompletionPopup(Request);
            ASSERT_TRUE(WordCompletionPopupShown());
        }
        Key(Qt::Key_Escape);
        EXPECT_EQ(Log, C.Expected) << int(&C - Cases);
        if (C.Completion) EXPECT_EQ(WordCompletionPopupShown(), C.WrapPoints) << int(&C - Cases);
        HideWordCompletionPopup();
    }
    WrapPointEditingShape = nullptr;
    DocFormHooks().FullScreen = nullptr;
    CommandHooks().MouseMode = nullptr;
    for (int32_t Group : {cmgFileTools, cmgView, cmgFormatObject}) CommandManager().SetGroup(Group, nullptr);
}

TEST_F(DocFormTest, WarningSoundsNearTheLineEndAndAfterCapsLock) {
    std::string Long;
    for (int I = 0; I < 200; ++I) Long += "a ";
    Open({"short", Long});
    static std::vector<int32_t> Played;
    Played.clear();
    DocFormHooks().PlayEvent = [](int32_t Event) { Played.push_back(Event); };
    DocFormHooks().EventEnabled = [](int32_t Event) { return Event == 12500 || Event == 12470; };
    Key(Qt::Key_End);
    Type("x");
    EXPECT_TRUE(Played.empty()) << "far from the line's end";
    const TPar& P = *Doc->Pars[1];
    ASSERT_GT(P.LineCount(), 1);
    Form->SetCaretPos(TDocPos{1, P.Lines[0]->EndOffset() - 1, 0, 0});
    Type("b");
    EXPECT_EQ(Played, (std::vector<int32_t>{12500}));
    // Right after Caps Lock the first character warns of it, once.
    Played.clear();
    Form->SetCaretPos(TDocPos{0, 0, 0, 0});
    Key(Qt::Key_CapsLock);
    Type("AB");
    EXPECT_EQ(Played, (std::vector<int32_t>{12470}));
    DocFormHooks().PlayEvent = nullptr;
    DocFormHooks().EventEnabled = nullptr;
}

TEST_F(DocFormTest, WarningIsNotCutByTheKeysOwnSoundWhenSoundsPlayOneAtATime) {
    std::string Long;
    for (int I = 0; I < 200; ++I) Long += "a ";
    Open({Long});
    CreateSoundManager();
    // Each sound played, with whether sounds were held back at that moment.
    static std::vector<std::pair<int32_t, bool>> Played;
    Played.clear();
    DocFormHooks().PlayEvent = [](int32_t Event) { Played.push_back({Event, SoundManager()->SuspendCount > 0}); };
    DocFormHooks().EventEnabled = [](int32_t Event) { return Event == 12500; };
    DocFormHooks().TypingSoundsOn = [] { return true; };
    const TPar& P = *Doc->Pars[0];
    ASSERT_GT(P.LineCount(), 1);
    for (bool OneAtATime : {true, false}) {
        SoundStreamingOff() = OneAtATime;
        Played.clear();
        Form->SetCaretPos(TDocPos{0, P.Lines[0]->EndOffset() - 1, 0, 0});
        Type("b");
        const std::vector<std::pair<int32_t, bool>> Expected = {{12500, false}, {12000, OneAtATime}};
        EXPECT_EQ(Played, Expected) << OneAtATime;
        EXPECT_EQ(SoundManager()->SuspendCount, 0);
    }
    SoundStreamingOff() = false;
    DocFormHooks().PlayEvent = nullptr;
    DocFormHooks().EventEnabled = nullptr;
    DocFormHooks().TypingSoundsOn = nullptr;
    FreeSoundManager();
}

TEST_F(DocFormTest, AKeyOtherThanAModifierEndsTheHoverPreview) {
    Open({"hello world"});
    // A preview shows "hello" selected; before it the caret stood at offset 6.
    THighlightState& S = HighlightState(*Doc);
    S.SavedCaret = TDocPos{0, 6, 0, 0};
    S.SavedSelection->Clear();
    S.SavedScroll = Doc->ScrollOrigin;
    S.Stage = 3;
    S.Applied = true;
    Doc->Selection->SetSingleRange(0, 0, 0, 5);
    Key(Qt::Key_Shift);
    EXPECT_EQ(S.Stage, 3) << "Shift alone";
    Key(Qt::Key_Right);
    EXPECT_EQ(S.Stage, 0);
    EXPECT_FALSE(Doc->HasSelection());
    ExpectCaret(0, 7, "Right from the place before the preview");
}

TEST_F(DocFormTest, ListKeysMoveTheOpenPopupsSelectionNotTheCaret) {
    Open({"text"});
    TWordCompletionRequest Request;
    Request.Proposals = {"alpha", "alphabet", "alpine"};
    ShowWordCompletionPopup(Request);
    ASSERT_TRUE(WordCompletionPopupShown());
    QListWidget& List = *WordCompletionForm()->LstBx;
    const std::pair<Qt::Key, int> Steps[] = {
        {Qt::Key_Home, 0}, {Qt::Key_Up, 2}, {Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Home, 0},
    };
    for (const auto& [K, Row] : Steps) {
        Key(K);
        EXPECT_EQ(List.currentRow(), Row) << K;
        EXPECT_EQ(LastChosenCompletion(), List.currentItem()->text().toStdString()) << K;
        ExpectCaret(0, 0, "the caret stays");
    }
    // A page of the list down and back up.
    Key(Qt::Key_PageDown);
    EXPECT_GT(List.currentRow(), 0);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(List.currentRow(), 0);
    HideWordCompletionPopup();
    Key(Qt::Key_End);
    ExpectCaret(0, 4, "End with the popup closed");
}

// Ctrl held for Shift+Ctrl+Right is part of a chord, not a tap, however the
// keys are released.
TEST_F(DocFormTest, CtrlHeldWithOtherKeysIsNoTapForFastNavigation) {
    Open({"one two three four five"});
    static int Opened = 0;
    Opened = 0;
    DocFormHooks().OpenFastNavigation = [](TDoc&) { ++Opened; };
    for (int I = 0; I < 3; ++I) {
        QKeyEvent CtrlDown(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(Form, &CtrlDown);
        QKeyEvent ShiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
        QApplication::sendEvent(Form, &ShiftDown);
        Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QKeyEvent ShiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(Form, &ShiftUp);
        QKeyEvent CtrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        QApplication::sendEvent(Form, &CtrlUp);
    }
    EXPECT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Opened, 0);
    DocFormHooks().OpenFastNavigation = OpenFastNavigationWindow;
}

TEST_F(DocFormTest, ThreeQuickCtrlTapsOpenFastNavigation) {
    Open({"text"});
    static int Opened = 0;
    Opened = 0;
    DocFormHooks().OpenFastNavigation = [](TDoc&) { ++Opened; };
    const int32_t SavedFlags = Options.Edit.Flags;
    CtrlTap();
    CtrlTap();
    EXPECT_EQ(Opened, 0) << "two taps";
    CtrlTap();
    EXPECT_EQ(Opened, 1) << "the third tap";
    // Another key between the taps starts the count again.
    CtrlTap();
    CtrlTap();
    CtrlTap(Qt::ShiftModifier);
    CtrlTap();
    EXPECT_EQ(Opened, 1) << "a tap with Shift held";
    // The option off: nothing opens.
    Options.Edit.Flags = SavedFlags | 0x100000;
    for (int I = 0; I < 3; ++I) CtrlTap();
    EXPECT_EQ(Opened, 1) << "option off";
    Options.Edit.Flags = SavedFlags;
    // The program's own opening: the window, modal.
    DocFormHooks().OpenFastNavigation = OpenFastNavigationWindow;
    bool Seen = false;
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&Seen, &Closer] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* Form = qobject_cast<TFastNavForm*>(W); Form && Form->isVisible()) {
                Seen = Form->isModal();
                Closer.stop();
                Form->close();
            }
    });
    Closer.start(5);
    for (int I = 0; I < 3; ++I) CtrlTap();
    Closer.stop();
    EXPECT_TRUE(Seen);
}

// A Ctrl+Alt chord that is no hot key types nothing, whatever text the key
// carries; Alt+Shift and plain keys still type theirs.
TEST_F(DocFormTest, ACtrlAltChordWithoutAHotKeyTypesNothing) {
    Open({"x"});
    Send(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("1"));
    Send(Qt::Key_Period, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QStringLiteral(">"));
    EXPECT_EQ(ParText(0), "x");
    Send(Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    EXPECT_EQ(ParText(0), "1x");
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
