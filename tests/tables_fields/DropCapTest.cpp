// Drop caps: made only where they belong, sized from glyph metrics to the
// dropped lines, re-made with keep markers, kept through replacements and
// removed when an edit leaves them invalid.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "layout/LineLayout.h"
#include "tests/SharedGraphics.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/layout/PaintTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

QV_TEST_SHARED_GRAPHICS();

using test::FieldText;
using test::TFieldDoc;

void MakeDropCapAt(TDoc& Doc, int32_t Par, uint8_t Position, uint8_t Lines, const AnsiString* Face = nullptr) {
    uint8_t Settings[4] = {Position, Lines, 0, 0};
    Doc.Selection->Clear();
    MakePos(Par, 0, Doc.Caret);
    Doc.PerformEdit(86, {nullptr, Settings, const_cast<AnsiString*>(Face)});
}

TField* DropCapOf(TDoc& Doc, int32_t Par) { return Doc.DropCapOfPar(Par); }

TEST(DropCaps, MadeOnlyWhereTheyBelong) {
    TFieldDoc D("Alpha| space|\ttab|\xC5ngstr\xF6m|in note", {});
    TDoc& Doc = *D.Doc;
    for (int32_t P = 0; P < 4; ++P) MakeDropCapAt(Doc, P, 1, 3);
    EXPECT_TRUE(DropCapOf(Doc, 0));
    EXPECT_FALSE(DropCapOf(Doc, 1)) << "a space takes no drop cap";
    EXPECT_FALSE(DropCapOf(Doc, 2)) << "a tab takes no drop cap";
    EXPECT_TRUE(DropCapOf(Doc, 3));
    // A paragraph of another story gets none.
    Doc.StoryParCounts[stMain] = 4;
    Doc.StoryParCounts[stFootnotes] = 1;
    MakeDropCapAt(Doc, 4, 1, 3);
    EXPECT_FALSE(DropCapOf(Doc, 4));
}

TEST(DropCaps, SizedToTheDroppedLinesAndRemadeWithKeepMarkers) {
    TFieldDoc D("Once upon a time there was a drop cap.", {});
    TDoc& Doc = *D.Doc;
    const std::string Before = test::DumpDoc(Doc);
    MakeDropCapAt(Doc, 0, 1, 3);
    TField* Drop = DropCapOf(Doc, 0);
    ASSERT_TRUE(Drop);
    ASSERT_TRUE(Drop->DropCapData && Drop->DropCapData->Size == 8);
    EXPECT_EQ(Drop->DropCapData->Data[0], 1);
    EXPECT_EQ(Drop->DropCapData->Data[1], 3);
    const int32_t Text = Doc.GetParCharFormat(0, 2)[csSize];
    const int32_t Three = Doc.GetParCharFormat(0, 0)[csSize];
    // Capital letters are about two thirds of the font's size high.
    EXPECT_GT(Three, 3 * Text) << "the letter fills three lines";
    EXPECT_LT(Three, 6 * Text);
    // Lines kept (0x80), position changed: three lines still, same size.
    uint8_t Keep[4] = {2, 0x80, 0x00, 0x80};
    Doc.PerformEdit(86, {nullptr, Keep, nullptr});
    Drop = DropCapOf(Doc, 0);
    ASSERT_TRUE(Drop);
    EXPECT_EQ(Drop->DropCapData->Data[0], 2);
    EXPECT_EQ(Drop->DropCapData->Data[1], 3);
    EXPECT_EQ(Doc.GetParCharFormat(0, 0)[csSize], Three);
    // Five lines make a bigger letter.
    MakeDropCapAt(Doc, 0, 1, 5);
    EXPECT_GT(Doc.GetParCharFormat(0, 0)[csSize], Three);
    // Removing gives the letter the format of the text after it; all undoes exactly.
    Doc.PerformEdit(86, {nullptr, nullptr, nullptr});
    EXPECT_FALSE(DropCapOf(Doc, 0));
    EXPECT_EQ(Doc.GetParCharFormat(0, 0)[csSize], Text);
    Doc.UndoAll();
    EXPECT_EQ(test::DumpDoc(Doc), Before);
}

// The first box of a kind under Box, depth first.
const TBox* FirstBoxWith(const TBox& Box, uint32_t Flag) {
    if (Box.HasFlag(Flag)) return &Box;
    for (const TBox* C : Box.Children)
        if (const TBox* Found = FirstBoxWith(*C, Flag)) return Found;
    return nullptr;
}

// Dark pixels (text) of a bitmap inside a rectangle.
int32_t DarkPixels(TServiceBitmap& Bitmap, const TRect& R) {
    int32_t Count = 0;
    for (int32_t Y = std::max(0, R.Top); Y < std::min(Bitmap.Height, R.Bottom); ++Y)
        for (int32_t X = std::max(0, R.Left); X < std::min(Bitmap.Width, R.Right); ++X) {
            const TColor C = test::PixelAt(Bitmap, X, Y);
            if (GetRValue(C) < 96 && GetGValue(C) < 96 && GetBValue(C) < 96) ++Count;
        }
    return Count;
}

TEST(DropCaps, TheLetterIsPaintedWhereTheDropCapStands) {
    TFieldDoc D("Body text of a paragraph long enough to run over several lines beside its dropped first "
                "letter, and on below it for a while, so that the letter has lines to sink into.",
                {});
    TDoc& Doc = *D.Doc;
    MakeDropCapAt(Doc, 0, 1, 3);
    ASSERT_TRUE(DropCapOf(Doc, 0));
    Doc.PaginateAll();
    TPage* Page = Doc.PageList.front();
    Page->UpdatePixelRects();
    const TBox* Box = FirstBoxWith(*Page, bfDropCap);
    ASSERT_TRUE(Box && Box->Parent) << "the drop cap has a box of its own";
    ASSERT_TRUE(Box->Lines && !Box->Lines->empty());
    TLine& Letter = *Box->Lines->front();
    EXPECT_EQ(Letter.Length, 1);
    // The box is as wide as the letter, and the text beside it starts past it.
    const int32_t LetterWidth = Letter.MeasuredWidth();
    EXPECT_GT(LetterWidth, 0);
    EXPECT_EQ(Box->Rect.Right - Box->Rect.Left, LetterWidth + 280);
    const TLine& Beside = *Doc.Pars[0]->Lines[1];
    EXPECT_GE(LayoutToTwips(Beside.X(0), &Doc), LetterWidth);
    // As tall as the three lines it drops over, give or take a line.
    EXPECT_NEAR(Letter.Height, 3 * Beside.Height, Beside.Height);

    // Painted: where the letter stands (the box less its inset) there is a lot
    // of ink, standing at the paragraph's left edge.
    const TPoint At = Box->ToPagePoint(TPoint{0, 0});
    const TPoint Lines = Box->Parent->ToPagePoint(TPoint{0, 0});
    const TRect Area{10 + At.X + Box->PixelInsets.Left, 10 + At.Y, 10 + At.X + (Box->PixelRect.Right - Box->PixelRect.Left),
                     10 + At.Y + (Box->PixelRect.Bottom - Box->PixelRect.Top)};
    EXPECT_EQ(Area.Left, 10 + Lines.X + Box->Parent->PixelInsets.Left);
    auto Bitmap = test::RenderToBitmap(Doc, *Page);
    const int32_t Ink = DarkPixels(*Bitmap, Area);
    const int32_t Cell = (Area.Right - Area.Left) * (Area.Bottom - Area.Top);
    EXPECT_GT(Ink, Cell / 6) << "no large letter where the drop cap stands";
}

TEST(DropCaps, KeptThroughReplacementsAndCheckedAfterEdits) {
    TFieldDoc D("Word one|Next", {});
    TDoc& Doc = *D.Doc;
    MakeDropCapAt(Doc, 0, 1, 2);
    const int32_t Size = Doc.GetParCharFormat(0, 0)[csSize];
    // Replacing the drop cap's letter keeps a drop cap of the same length.
    {
        TDocPos A = D.Pos(0, 0), B = D.Pos(0, 1);
        WideString New = u"S";
        int32_t Flags = isUnicodeText;
        Doc.PerformEdit(17, {&A, &B, &New, &Flags});
    }
    ASSERT_TRUE(DropCapOf(Doc, 0));
    EXPECT_EQ(Doc.GetParCharFormat(0, 0)[csSize], Size);
    EXPECT_EQ(FieldText(Doc, {}).substr(0, 6), "<aSa>o");
    // A replacement after the drop cap leaves it alone.
    TField* Same = DropCapOf(Doc, 0);
    {
        TDocPos A = D.Pos(0, 2), B = D.Pos(0, 3);
        WideString New = u"x";
        int32_t Flags = isUnicodeText;
        Doc.PerformEdit(17, {&A, &B, &New, &Flags});
    }
    EXPECT_EQ(DropCapOf(Doc, 0), Same);

    // Typing a tab into it keeps it; a line break removes it.
    {
        TDocRange R;
        Doc.GetFieldRange(*Same, R);
        Doc.Caret = D.Pos(0, 0);
        AnsiString Tab = "\t";
        int32_t Flags = 0;
        Doc.PerformEdit(13, {&Tab, &Flags});
    }
    EXPECT_TRUE(DropCapOf(Doc, 0)) << FieldText(Doc, {});
    {
        Doc.Caret = D.Pos(0, 0);
        TMemory Break;
        AppendContentItem(Break, icSpecialChar, tcLineBreak);
        int32_t Zero = 0;
        Doc.PerformEdit(12, {&Break, &Zero});
    }
    EXPECT_FALSE(DropCapOf(Doc, 0)) << FieldText(Doc, {});
    EXPECT_EQ(test::FieldIndexError(Doc), "");
}

TEST(DropCaps, JoiningParagraphsRemovesADropCapThatNoLongerStartsOne) {
    TFieldDoc D("First|Second", {});
    TDoc& Doc = *D.Doc;
    MakeDropCapAt(Doc, 1, 1, 2);
    ASSERT_TRUE(DropCapOf(Doc, 1));
    TDocPos A = D.Pos(0, 5), B = D.Pos(1, 0);
    int32_t Flags = 0;
    Doc.PerformEdit(16, {nullptr, &A, &B, &Flags});
    Doc.RebuildFieldIndex();
    for (TField* F : Doc.FieldOrder) EXPECT_NE(F->Kind, fkDropCap) << FieldText(Doc, {});
    EXPECT_EQ(test::FieldIndexError(Doc), "");
}

} // namespace QV_FILE_NS
} // namespace qv
