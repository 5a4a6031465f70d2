// What the laid-out and painted page shows is what the document holds: list
// labels (placed for their alignment), note numbers in the notes' own text,
// paragraph borders below the text, table cells aligned and shaded as their
// records say. The documents are read from RTF as a user opens them (headless,
// as the benchmark tools do), paginated and painted; golden pages are compared
// within a small tolerance (tests/layout/golden/*.png, QV_UPDATE_GOLDEN=1 rewrites
// them).
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "layout/Box.h"
#include "layout/InlineObjects.h"
#include "layout/LineLayout.h"
#include "layout/Pagination.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"
#include "tests/layout/PaintTestSupport.h"

#include <algorithm>
#include <string>

namespace qv {
namespace QV_FILE_NS {

using test::PixelAt;

const std::string Head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\\paperw5760\\paperh4320"
                         "\\margl720\\margr720\\margt720\\margb720";

// Three single-level lists: numbers left-, centre- and right-aligned at the
// first-line indent (360), text at the left indent (720); and a bullet list.
const std::string ListTable =
    "{\\*\\listtable"
    "{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'00.;}"
    "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}"
    "{\\list\\listtemplateid2{\\listlevel\\levelnfc0\\leveljc1\\levelfollow0\\levelstartat8{\\leveltext\\'02\\'00.;}"
    "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid2}"
    "{\\list\\listtemplateid3{\\listlevel\\levelnfc0\\leveljc2\\levelfollow0\\levelstartat9{\\leveltext\\'02\\'00.;}"
    "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid3}"
    "{\\list\\listtemplateid4{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0{\\leveltext\\'01\\'b7;}{\\levelnumbers;}"
    "\\f1\\fi-360\\li720}\\listid4}}"
    "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
    "{\\listoverride\\listid2\\listoverridecount0\\ls2}{\\listoverride\\listid3\\listoverridecount0\\ls3}"
    "{\\listoverride\\listid4\\listoverridecount0\\ls4}}";

// Ink (anything but the page background) inside a rectangle of a bitmap.
int32_t Ink(TServiceBitmap& Bitmap, const TRect& R) {
    int32_t N = 0;
    for (int32_t Y = std::max(0, R.Top); Y < std::min(Bitmap.Height, R.Bottom); ++Y)
        for (int32_t X = std::max(0, R.Left); X < std::min(Bitmap.Width, R.Right); ++X)
            N += PixelAt(Bitmap, X, Y) != PaintPalette()[crPageBackground];
    return N;
}

// The rectangle of a line on its page's bitmap (the page drawn 10 pixels in).
TRect LineRectOnBitmap(TDoc& Doc, TLine& L) {
    const TPoint Origin = L.Box->ToAncestorPixels(TPoint{0, 0}, nullptr);
    TPage* Page = PageAt(Doc, Doc.PageOfLine(&L));
    const int32_t Left = Origin.X - Page->PixelRect.Left + 10 + L.Box->PixelInsets.Left;
    const int32_t Top = Origin.Y - Page->PixelRect.Top + 10 + L.Box->PixelInsets.Top + Doc.TwipsToPixelsY(L.Top);
    return TRect{Left, Top, Left + (L.Box->PixelRect.Right - L.Box->PixelRect.Left), Top + L.PixelHeight()};
}

class PageFidelity : public test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        Saved = Options.View;
        // No formatting marks, margin lines or hidden white space on the golden pages.
        Options.View.Flags = uint16_t(Options.View.Flags & ~(0x08 | 0x20 | 0x40));
    }
    void TearDown() override {
        if (Doc) Doc->FreePages();
        Doc.reset();
        Options.View = Saved;
    }
    TDoc& Open(const std::string& Body) {
        Doc = test::ReadRtfText(Head + Body + "}");
        EXPECT_TRUE(Doc);
        Doc->ViewMode = 0;
        Doc->SetZoom(100);
        Doc->PaginateAll();
        return *Doc;
    }
    std::unique_ptr<TServiceBitmap> RenderPage(int32_t Index) {
        TPage& Page = *PageAt(*Doc, Index);
        Page.UpdatePixelRects();
        return test::RenderToBitmap(*Doc, Page);
    }
    TViewOptions Saved;
    std::unique_ptr<TDoc> Doc;
};

TEST_F(PageFidelity, ListLabelsAreLaidOutAndMakeRoomBeforeTheText) {
    TDoc& D = Open(ListTable + "\\pard\\ls1\\fi-360\\li720\\f0\\fs20 one\\par"
                               "\\pard\\ls2\\fi-360\\li720 centred\\par"
                               "\\pard\\ls3\\fi-360\\li720 right\\par"
                               "\\pard\\ls4\\fi-360\\li720 bullet\\par"
                               "\\pard plain\\par");
    const int32_t TextStart = TwipsToLayout(720, &D);
    for (int32_t I = 0; I < 4; ++I) {
        TPar& P = *D.Par(I);
        ASSERT_TRUE(P.NumberPar) << "paragraph " << I;
        ASSERT_FALSE(P.NumberPar->Lines.empty()) << "paragraph " << I << ": the label has its line";
        ASSERT_FALSE(P.Lines.empty());
        // The text begins at the tab stop the label's tab reaches: the left indent.
        EXPECT_NEAR(P.Lines.front()->X(0), TextStart, 16) << "paragraph " << I;
    }
    // Left-aligned labels start at the indent; centred ones reach left of it by
    // half the number's width, right-aligned ones by all of it.
    const TLine& Left = *D.Par(0)->NumberPar->Lines.front();
    const TLine& Centred = *D.Par(1)->NumberPar->Lines.front();
    const TLine& Right = *D.Par(2)->NumberPar->Lines.front();
    const int32_t Indent = TwipsToLayout(360, &D);
    EXPECT_EQ(ListLabelOffset(*D.Par(0)->NumberPar), 0);
    EXPECT_NEAR(Left.X(0), Indent, 16);
    const int32_t CentredWidth = Centred.X(Centred.Length - 1) - Centred.X(0);
    EXPECT_GT(ListLabelOffset(*D.Par(1)->NumberPar), 0);
    EXPECT_NEAR(ListLabelOffset(*D.Par(1)->NumberPar), CentredWidth / 2, 1);
    const int32_t RightWidth = Right.X(Right.Length - 1) - Right.X(0);
    EXPECT_EQ(ListLabelOffset(*D.Par(2)->NumberPar), RightWidth);
    EXPECT_NEAR(Right.X(Right.Length - 1), Indent, 1) << "a right-aligned number ends at the indent";
    EXPECT_TRUE(D.Par(4)->Lines.front()->X(0) == 0) << "a paragraph without a list has no label";

    // The labels are painted: ink left of the text in every list paragraph.
    auto Bitmap = RenderPage(0);
    for (int32_t I = 0; I < 4; ++I) {
        TLine& L = *D.Par(I)->Lines.front();
        TRect R = LineRectOnBitmap(D, L);
        R.Right = R.Left + D.ZoomScale(L.OffsetToX(0)) - 1;
        EXPECT_GT(Ink(*Bitmap, R), 10) << "paragraph " << I << " shows its label";
    }
    test::ExpectGoldenImage("fidelity-lists", *Bitmap);

    // Painting re-measured the labels in the engine's scratch line; it keeps no
    // box or paragraph of theirs, so freeing the pages (and later the engine at
    // exit) touches nothing freed.
    D.FreePages();
    EXPECT_EQ(LayoutEngine().Scratch.Box, nullptr);
    EXPECT_EQ(LayoutEngine().Scratch.Par, nullptr);
}

// The leftmost column with ink in a rectangle of a bitmap (-1 without ink).
int32_t FirstInkColumn(TServiceBitmap& Bitmap, const TRect& R) {
    for (int32_t X = std::max(0, R.Left); X < std::min(Bitmap.Width, R.Right); ++X)
        for (int32_t Y = std::max(0, R.Top); Y < std::min(Bitmap.Height, R.Bottom); ++Y)
            if (PixelAt(Bitmap, X, Y) != PaintPalette()[crPageBackground]) return X;
    return -1;
}

TEST_F(PageFidelity, ALabelStartsAtTheFirstLineIndentWhereverItsTabEnds) {
    // Each label's tab ends between two pixels (at the left indent, or at a stop
    // of the paragraph before it); each label paragraph is followed by its number
    // and text typed by hand at the same indents. The label starts in the column
    // where the typed number does.
    const struct {
        const char* Indents;
        const char* Stop;
    } Cases[] = {{"\\fi-432\\li792", ""}, {"\\fi-720\\li720", "\\tx220"}, {"\\fi-360\\li720", ""}};
    std::string Body = ListTable;
    int32_t Number = 0;
    for (const auto& Case : Cases) {
        const std::string Format = std::string(Case.Indents) + Case.Stop + "\\f0\\fs20 ";
        Body += "\\pard\\ls1" + Format + "Item\\par\\pard" + Format + std::to_string(++Number) + ".\\tab Item\\par";
    }
    TDoc& D = Open(Body);
    auto Bitmap = RenderPage(0);
    for (int32_t I = 0; I < 3; ++I) {
        SCOPED_TRACE(Cases[I].Indents + std::string(Cases[I].Stop));
        TLine& Listed = *D.Par(2 * I)->Lines.front();
        TLine& Typed = *D.Par(2 * I + 1)->Lines.front();
        ASSERT_TRUE(Listed.ShowsListLabel());
        // Looked for from a little left of the box: a label may hang out of it.
        TRect ListedRect = LineRectOnBitmap(D, Listed), TypedRect = LineRectOnBitmap(D, Typed);
        ListedRect.Left -= 8;
        TypedRect.Left -= 8;
        EXPECT_EQ(FirstInkColumn(*Bitmap, ListedRect) - ListedRect.Left, FirstInkColumn(*Bitmap, TypedRect) - TypedRect.Left);
    }
}

TEST_F(PageFidelity, HeadlessOpeningLaysListsOutAsAWindowDoes) {
    // Opened without a window, the labels are numbered at once: the first line
    // leaves the label's room as it does in a shown document.
    TDoc& D = Open(ListTable + "\\pard\\ls1\\fi-360\\li720\\f0\\fs20 one\\par\\pard\\ls1\\fi-360\\li720 two\\par");
    ASSERT_TRUE(D.Par(1)->NumberPar);
    TPar& Label = *D.Par(1)->NumberPar;
    Label.EnsureUnicodeText();
    EXPECT_EQ(Label.Side().UnicodeText, u"2.\t");
    EXPECT_NEAR(D.Par(1)->Lines.front()->X(0), TwipsToLayout(720, &D), 16);
}

TEST_F(PageFidelity, NoteTextShowsItsNotesNumber) {
    TDoc& D = Open("\\pard\\f0\\fs20 Body with a note{\\super\\chftn{\\footnote\\pard\\plain\\f0\\fs16{\\super\\chftn} "
                   "First note text.}} and another{\\super\\chftn{\\footnote\\pard\\plain\\f0\\fs16{\\super\\chftn} "
                   "Second note text.}} here.\\par}");
    const int32_t FirstNote = D.FirstParOfStory(stFootnotes);
    ASSERT_GE(FirstNote, 0);
    int32_t Found = 0;
    for (int32_t I = FirstNote; I <= D.LastParOfStory(stFootnotes); ++I) {
        TPar& P = *D.Par(I);
        for (int32_t K = 0; K < P.Length(); ++K) {
            if (P.CharAt(K) != tcAutoNoteNumber) continue;
            const TField* Note = NoteOfMark(D, I, K);
            ASSERT_TRUE(Note) << "the mark in note paragraph " << I << " finds its note";
            EXPECT_EQ(Note->NoteNumberText, std::to_string(++Found));
        }
    }
    EXPECT_EQ(Found, 2);
    auto Bitmap = RenderPage(0);
    test::ExpectGoldenImage("fidelity-footnotes", *Bitmap);
}

// A note's or header's text starts from the character format in force where
// the story is met; its own control words change that. "plain" then the body's
// own face, or no change at all, leave the story in the body's face, never in
// the program's default one.
TEST_F(PageFidelity, StoriesStartFromTheCharacterFormatInForce) {
    const std::string Fonts = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}";
    struct TStoryCase {
        const char* Body;
        int32_t Story;
        const char* Face;
        bool Superscript;
    };
    const TStoryCase Cases[] = {
        {"\\pard\\f0\\fs20 Body{\\super\\chftn{\\footnote\\pard\\plain\\f0\\fs16{\\super\\chftn} note}} end.\\par",
         stFootnotes, "Arial", false},
        {"\\pard\\f1\\fs20 Body{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} note} end.\\par", stFootnotes,
         "Courier New", false},
        {"\\pard\\f1\\fs20 Body{\\super\\chftn{\\footnote\\pard{\\super\\chftn} note}} end.\\par", stFootnotes,
         "Courier New", true},
        {"\\f1{\\header\\pard note\\par}\\pard Body\\par", stHeadersFooters, "Courier New", false},
    };
    for (const TStoryCase& Case : Cases) {
        auto D = test::ReadRtfText(Fonts + Case.Body + "}");
        ASSERT_TRUE(D) << Case.Body;
        int32_t Found = 0;
        for (int32_t I = D->FirstParOfStory(Case.Story); I >= 0 && I <= D->LastParOfStory(Case.Story); ++I) {
            TPar& P = *D->Par(I);
            P.EnsureUnicodeText();
            const size_t At = P.Side().UnicodeText.find(u"note");
            if (At == std::u16string::npos) continue;
            const TCharFormat F = D->GetParCharFormat(I, int32_t(At) + 1);
            const TRegFont* Font = FontManager().Font(F[csFont]);
            ASSERT_TRUE(Font) << Case.Body;
            EXPECT_EQ(Font->FaceName, Case.Face) << Case.Body;
            EXPECT_EQ(F[csScript] == 1, Case.Superscript) << Case.Body;
            ++Found;
        }
        EXPECT_EQ(Found, 1) << Case.Body;
    }
}

// ---------------------------------------------------------------------------
// Where notes go: footnotes at the bottom of their reference's column, below the
// room of their separator; endnotes after the text they end.

// A line's top in twips from its page's top edge.
int32_t NoteLineTop(const TLine& L) {
    return L.Box->ToAncestorTwips(TPoint{0, 0}, L.Box->Page).Y + L.Box->Insets.Top + L.Top;
}

// The column box holding a line.
const TBox* ColumnOfLine(const TLine& L) {
    const TBox* B = L.Box;
    while (B && !B->HasFlag(bfColumn)) B = B->Parent;
    return B;
}

// One-line paragraphs "Line 0" ... "Line Count-1" of 10-point Arial; the note
// (one line of 8-point text) is referenced from paragraph Ref.
std::string LinesWithNote(int32_t Count, int32_t Ref, const std::string& Note = " The note.") {
    std::string Body;
    for (int32_t I = 0; I < Count; ++I) {
        Body += "\\pard\\f0\\fs20 Line " + std::to_string(I);
        if (I == Ref) Body += "{\\super\\chftn{\\footnote\\pard\\plain\\f0\\fs16{\\super\\chftn}" + Note + "}}";
        Body += "\\par";
    }
    return Body;
}

TEST_F(PageFidelity, FootnotesGoOnTheirReferencesPageAtTheColumnBottom) {
    constexpr int32_t TextBottom = 4320 - 720;
    // The text area holds about twelve lines: the reference anywhere from the top
    // of the first page to the top of the second, the last lines of the first
    // page among them, where the note no longer fits below its reference.
    for (int32_t Ref = 0; Ref < 15; ++Ref) {
        TDoc& D = Open(LinesWithNote(16, Ref));
        SCOPED_TRACE("reference in paragraph " + std::to_string(Ref));
        const TLine& RefLine = *D.Par(Ref)->Lines.front();
        const int32_t NotePar = D.FirstParOfStory(stFootnotes);
        ASSERT_GE(NotePar, 0);
        const TPar& Note = *D.Par(NotePar + (D.Par(NotePar)->Length() <= 1 ? 1 : 0));
        ASSERT_FALSE(Note.Lines.empty());
        const TLine& NoteLine = *Note.Lines.front();
        ASSERT_TRUE(NoteLine.Box) << "the note is placed";
        EXPECT_EQ(D.PageOfLine(&NoteLine), D.PageOfLine(&RefLine)) << "the note is on its reference's page";
        // The note area keeps the separator's room above the note and sits at the
        // column's bottom; no main-text line of that page runs into it.
        const TBox* NoteBox = NoteLine.Box->Parent && NoteLine.Box->Parent->HasFlag(bfStoryBox) ? NoteLine.Box->Parent : NoteLine.Box;
        EXPECT_GE(NoteLineTop(NoteLine), NoteBox->ToAncestorTwips(TPoint{0, 0}, NoteLine.Box->Page).Y + 270);
        EXPECT_LE(NoteLineTop(NoteLine) + NoteLine.Height, TextBottom);
        EXPECT_GT(NoteLineTop(NoteLine) + NoteLine.Height, TextBottom - 300) << "the note sits at the bottom";
        TPage* Page = PageAt(D, D.PageOfLine(&RefLine));
        for (const TLine* L : Page->CollectLines(StoryBit(stMain)))
            EXPECT_LE(NoteLineTop(*L) + L->Height, NoteLineTop(NoteLine) - 270) << "main line of paragraph " << L->Par->Index;
        // Nothing is lost: every main line is placed once.
        int32_t Placed = 0;
        for (const TPage* P : D.PageList) Placed += int32_t(P->CollectLines(StoryBit(stMain)).size());
        EXPECT_EQ(Placed, 16);
        D.FreePages();
        Doc.reset();
    }
}

TEST_F(PageFidelity, EachColumnKeepsItsOwnNotesAtItsBottom) {
    // Two columns; the first column's reference and the second's each put their
    // note at the bottom of their own column.
    std::string Body = "\\sectd\\cols2\\colsx360";
    for (int32_t I = 0; I < 20; ++I) {
        Body += "\\pard\\f0\\fs20 Line " + std::to_string(I);
        if (I == 1 || I == 16)
            Body += "{\\super\\chftn{\\footnote\\pard\\plain\\f0\\fs16{\\super\\chftn} Note of line " + std::to_string(I) + ".}}";
        Body += "\\par";
    }
    TDoc& D = Open(Body);
    std::vector<const TLine*> Notes;
    for (int32_t I = D.FirstParOfStory(stFootnotes); I <= D.LastParOfStory(stFootnotes); ++I)
        for (const TLine* L : D.Par(I)->Lines)
            if (L->Box && D.Par(I)->Length() > 1) Notes.push_back(L);
    ASSERT_EQ(Notes.size(), 2u);
    const TLine& First = *D.Par(1)->Lines.front();
    const TLine& Second = *D.Par(16)->Lines.front();
    ASSERT_EQ(D.PageOfLine(&First), 0);
    ASSERT_EQ(D.PageOfLine(&Second), 0) << DumpPages(D);
    ASSERT_NE(ColumnOfLine(First), ColumnOfLine(Second)) << "the references stand in different columns";
    EXPECT_EQ(ColumnOfLine(*Notes[0]), ColumnOfLine(First));
    EXPECT_EQ(ColumnOfLine(*Notes[1]), ColumnOfLine(Second));
    // Both note lines sit at the bottom of the text area, side by side.
    EXPECT_EQ(NoteLineTop(*Notes[0]), NoteLineTop(*Notes[1]));
    EXPECT_GT(NoteLineTop(*Notes[0]) + Notes[0]->Height, 4320 - 720 - 300);
}

TEST_F(PageFidelity, EndnotesEndTheLastPageBelowOrRightAfterTheText) {
    // With footnotes at the page's foot the note areas, endnotes among them, sit
    // at the column's bottom; with footnotes beneath the text they follow it.
    for (const bool BeneathText : {false, true}) {
        SCOPED_TRACE(BeneathText ? "beneath the text" : "at the foot of the page");
        TDoc& D = Open(std::string(BeneathText ? "\\ftntj" : "\\ftnbj") +
                       "\\aenddoc\\pard\\f0\\fs20 Text with an endnote{\\super\\chftn{\\footnote\\ftnalt\\pard\\plain"
                       "\\f0\\fs20{\\super\\chftn} The endnote text.}} and the rest of the first paragraph.\\par"
                       "\\pard\\f0\\fs20 The last paragraph of the text.\\par");
        const TLine* Note = nullptr;
        for (int32_t I = D.FirstParOfStory(stEndnotes); I >= 0 && I <= D.LastParOfStory(stEndnotes) && !Note; ++I)
            if (D.Par(I)->Length() > 1 && !D.Par(I)->Lines.empty()) Note = D.Par(I)->Lines.front();
        ASSERT_TRUE(Note && Note->Box);
        const TLine& LastText = *D.Par(1)->Lines.back();
        EXPECT_EQ(D.PageOfLine(Note), D.PageOfLine(&LastText));
        EXPECT_EQ(D.PageOfLine(Note), D.PageCount() - 1);
        EXPECT_GE(NoteLineTop(*Note), NoteLineTop(LastText) + LastText.Height + 270) << "below the text and the separator";
        if (BeneathText) {
            EXPECT_LT(NoteLineTop(*Note), 4320 / 2) << "right after the text";
        } else {
            EXPECT_GT(NoteLineTop(*Note) + Note->Height, 4320 - 720 - 300) << "at the column's bottom";
            auto Bitmap = RenderPage(D.PageOfLine(Note));
            test::ExpectGoldenImage("fidelity-endnotes", *Bitmap);
        }
        D.FreePages();
        Doc.reset();
    }
}

TEST_F(PageFidelity, BottomBorderHasItsRoomBelowTheLastLine) {
    TDoc& D = Open("\\pard\\f0\\fs20 Before\\par"
                   "\\pard\\brdrt\\brdrs\\brdrw30\\brsp40\\brdrb\\brdrs\\brdrw30\\brsp40 Boxed one\\par"
                   "\\pard\\brdrt\\brdrs\\brdrw30\\brsp40\\brdrb\\brdrs\\brdrw30\\brsp40 Boxed two\\par"
                   "\\pard After\\par");
    TPar& Last = *D.Par(2);
    EXPECT_EQ(Last.BorderSpaceBelow(), 30 + 40) << "the bottom border closes the group";
    EXPECT_EQ(D.Par(0)->BorderSpaceBelow(), 0);
    // The last line is as high as a plain one plus the border and its spacing, and
    // the next paragraph starts below them.
    const TLine& Plain = *D.Par(0)->Lines.front();
    const TLine& L = *Last.Lines.back();
    const TLine& After = *D.Par(3)->Lines.front();
    EXPECT_EQ(L.Height, Plain.Height + 70);
    EXPECT_EQ(After.Top, L.Top + L.Height);
    auto Bitmap = RenderPage(0);
    // The border is drawn in that room, under the text.
    const TRect Text = LineRectOnBitmap(D, const_cast<TLine&>(L));
    const int32_t Room = D.TwipsToPixelsY(70);
    EXPECT_GT(Ink(*Bitmap, TRect{Text.Left, Text.Bottom - Room - 1, Text.Right, Text.Bottom + 1}), 100);
    test::ExpectGoldenImage("fidelity-borders", *Bitmap);
}

TEST_F(PageFidelity, CellsAreAlignedVerticallyAndDarkCellsTurnAutomaticTextWhite) {
    TDoc& D = Open("{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue128;}"
                   "\\trowd\\clvertalt\\cellx1500\\clvertalc\\clcbpat2\\cellx3000\\clvertalb\\cellx4500"
                   "\\pard\\intbl\\f0\\fs20 tall\\line cell\\line with\\line four\\cell centred\\cell bottom\\cell\\row"
                   "\\pard after\\par");
    auto LineOf = [&](const char* Word) -> TLine* {
        for (int32_t I = 0; I < D.ParCount(); ++I) {
            TPar& P = *D.Par(I);
            const std::string Text(reinterpret_cast<const char*>(P.TextBytes().Data), size_t(P.Text.Size));
            if (Text.rfind(Word, 0) == 0) return P.Lines.front();
        }
        return nullptr;
    };
    TLine* Tall = LineOf("tall");
    TLine* Centred = LineOf("centred");
    TLine* Bottom = LineOf("bottom");
    ASSERT_TRUE(Tall && Centred && Bottom);
    auto TopOnPage = [](TLine& L) { return L.Box->ToAncestorTwips(TPoint{0, L.Top}, nullptr).Y; };
    TLine* TallLast = Tall->Par->Lines.back();
    const int32_t RowTop = TopOnPage(*Tall), RowBottom = TopOnPage(*TallLast) + TallLast->Height;
    EXPECT_GT(TopOnPage(*Centred), RowTop + (RowBottom - RowTop) / 4) << "a centred cell's text moves down";
    EXPECT_LT(TopOnPage(*Centred), RowTop + (RowBottom - RowTop) * 3 / 4);
    EXPECT_GT(TopOnPage(*Bottom), TopOnPage(*Centred)) << "a bottom-aligned cell's text sits lower still";
    EXPECT_NE(Centred->Box->CellShading(), TColor(0xFF000000)) << "the dark cell's background is known";
    EXPECT_EQ(Tall->Box->CellShading(), TColor(0xFF000000));

    auto Bitmap = RenderPage(0);
    // Automatic text on the dark cell is drawn light: white pixels inside its text.
    TRect R = LineRectOnBitmap(D, *Centred);
    R.Right = R.Left + 60;
    int32_t Light = 0;
    for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
        for (int32_t X = R.Left; X < R.Right; ++X) {
            const TColor C = PixelAt(*Bitmap, X, Y);
            Light += GetRValue(C) > 200 && GetGValue(C) > 200 && GetBValue(C) > 200;
        }
    EXPECT_GT(Light, 10);
    test::ExpectGoldenImage("fidelity-table", *Bitmap);
}


// A bullet in the Symbol face, given as the face's own byte, as word processors
// write it: the level text comes before the level's font, and the font in force
// before the list table (DefaultFont) may use another code page.
std::string SymbolBulletRtf(const std::string& DefaultFont, const std::string& Face = "Symbol",
                            const std::string& Byte = "b7") {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman" + DefaultFont +
           " Times New Roman;}{\\f1\\fnil\\fcharset2 " + Face + ";}}\\paperw5760\\paperh4320\\margl720\\margr720\\margt720"
           "\\margb720{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0"
           "\\levelstartat1{\\leveltext\\leveltemplateid1\\'01\\'" + Byte + ";}"
           "{\\levelnumbers;}\\f1\\fi-360\\li720}"
           "{\\listname ;}\\listid100}}{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}}"
           "\\pard\\ls1\\fi-360\\li720\\f0\\fs24 First item\\par\\pard\\ls1\\fi-360\\li720 Second item\\par}";
}

// The font of the label's first character.
int32_t LabelFont(const TPar& Label) {
    int32_t Font = UnsetInt32;
    for (int32_t K = 0; K + ContentItemSize <= Label.Content.Size && Label.Content.Data[K] == 0; K += ContentItemSize) {
        const uint8_t Code = Label.Content.Data[K + 1];
        if (Code == csFont) Font = ItemValueAt(Label.Content.Data + K);
        if (IsPositionCode(Code)) break;
    }
    return Font;
}

TEST_F(PageFidelity, SymbolFaceBulletIsReadAsItsSignAndPainted) {
    // Western, Cyrillic and symbol fonts before the list: the bullet is the same.
    for (const std::string DefaultFont : {"\\fcharset0", "\\fcharset204", "\\fcharset2"}) {
        SCOPED_TRACE(DefaultFont);
        Doc = test::ReadRtfText(SymbolBulletRtf(DefaultFont));
        ASSERT_TRUE(Doc);
        ASSERT_EQ(Doc->Lists.size(), 1u);
        EXPECT_EQ(Doc->Lists[0]->Levels[0].LevelText, u"\uF0B7");
        TDoc& D = *Doc;
        D.ViewMode = 0;
        D.SetZoom(100);
        D.PaginateAll();
        ASSERT_TRUE(D.Par(0)->NumberPar);
        TPar& Label = *D.Par(0)->NumberPar;
        Label.EnsureUnicodeText();
        EXPECT_EQ(Label.Side().UnicodeText.substr(0, 1), u"\uF0B7");
        EXPECT_TRUE(IsSymbolFont(LabelFont(Label)));
        auto Bitmap = RenderPage(0);
        for (int32_t I = 0; I < 2; ++I) {
            TLine& L = *D.Par(I)->Lines.front();
            TRect R = LineRectOnBitmap(D, L);
            R.Right = R.Left + D.ZoomScale(L.OffsetToX(0)) - 1;
            EXPECT_GT(Ink(*Bitmap, R), 10) << "paragraph " << I << " shows its bullet";
        }
        D.FreePages();
        Doc.reset();
    }
}

TEST_F(PageFidelity, SymbolFaceBulletSurvivesSaving) {
    // Saved as RTF and DOCX and opened again: still the symbol face's bullet, still
    // in the symbol set, and still drawn. A DOCX run names only the face; the set
    // travels in the package's font table (for the Symbol face the name alone does).
    struct TFace {
        const char* Name;
        const char* Byte;
        char16_t Sign;
    } Faces[] = {{"Symbol", "b7", u'\uF0B7'}, {"Wingdings", "a7", u'\uF0A7'}, {"Webdings", "3d", u'\uF03D'}};
    for (const TFace& Face : Faces)
        for (const int32_t Format : {int32_t(dfRtf), int32_t(dfDocx)}) {
            SCOPED_TRACE(std::string(Face.Name) + " " + std::to_string(Format));
            auto First = test::ReadRtfText(SymbolBulletRtf("\\fcharset0", Face.Name, Face.Byte));
            const std::string Saved = test::WriteToMemory(*First, 0, nullptr, Format);
            Doc = test::ReadBytesAs(Format, Saved);
            ASSERT_TRUE(Doc);
            TDoc& D = *Doc;
            D.ViewMode = 0;
            D.SetZoom(100);
            D.PaginateAll();
            ASSERT_TRUE(D.Par(0)->NumberPar);
            TPar& Label = *D.Par(0)->NumberPar;
            Label.EnsureUnicodeText();
            EXPECT_EQ(Label.Side().UnicodeText.substr(0, 1), std::u16string(1, Face.Sign));
            const TRegFont* Font = FontManager().Font(LabelFont(Label));
            ASSERT_TRUE(Font);
            EXPECT_EQ(Font->FaceName, Face.Name);
            EXPECT_TRUE(IsSymbolFont(LabelFont(Label)));
            auto Bitmap = RenderPage(0);
            TLine& L = *D.Par(0)->Lines.front();
            TRect R = LineRectOnBitmap(D, L);
            R.Right = R.Left + D.ZoomScale(L.OffsetToX(0)) - 1;
            EXPECT_GT(Ink(*Bitmap, R), 10);
            D.FreePages();
            Doc.reset();
        }
}

TEST_F(PageFidelity, LevelTextIsDecodedInTheLevelsOwnFont) {
    // A Cyrillic font in force while the text is read, a Western one given after it.
    Doc = test::ReadRtfText("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset0 Arial;}}"
                            "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'03\\'e9\\'00);}\\f1}\\listid5}}"
                            "{\\*\\listoverridetable{\\listoverride\\listid5\\listoverridecount0\\ls1}}"
                            "\\pard\\ls1 item\\par}");
    ASSERT_TRUE(Doc);
    ASSERT_EQ(Doc->Lists.size(), 1u);
    EXPECT_EQ(Doc->Lists[0]->Levels[0].LevelText, std::u16string(u"\u00E9") + char16_t(0) + u")");
}

// A horizontal rule is as thick as its rule height, whatever size its picture was
// stored with: files give rules pictures of any goal height (490 twips from one
// word processor's files, 30 from another's), and the rule is the band of its own
// line, 30 twips = 2 pixels at 100 %.
TEST_F(PageFidelity, AHorizontalRuleIsAsThickAsItsRuleHeight) {
    for (const char* GoalHeight : {"490", "30"}) {
        SCOPED_TRACE(GoalHeight);
        TDoc& D = Open(std::string("\\pard\\f0\\fs20 above\\par\\pard{\\pict{\\*\\picprop{\\sp{\\sn fHorizRule}{\\sv 1}}"
                                   "{\\sp{\\sn dxHeightHR}{\\sv 30}}{\\sp{\\sn fillColor}{\\sv 0}}}\\picwgoal4320\\pichgoal") +
                       GoalHeight + "}\\par\\pard below\\par");
        auto Bitmap = RenderPage(0);
        TLine& Rule = *D.Par(1)->Lines.front();
        const TRect R = LineRectOnBitmap(D, Rule);
        // Rows of the page with ink across the rule's middle column, from above the
        // rule's line down to the next line's text.
        const TRect Next = LineRectOnBitmap(D, *D.Par(2)->Lines.front());
        const int32_t X = (R.Left + R.Right) / 2;
        int32_t Rows = 0;
        for (int32_t Y = R.Top - 40; Y < Next.Top; ++Y) Rows += Ink(*Bitmap, TRect{X, Y, X + 1, Y + 1}) > 0;
        EXPECT_EQ(Rows, 2);
    }
}

} // namespace
} // namespace qv
