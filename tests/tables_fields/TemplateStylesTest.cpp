// Styles a document takes from its template or the built-in sheet: heading
// levels set through heading styles, custom numbered styles or the outline level,
// the Header and Footer styles of header and footer editing, and single built-in
// styles, each undone in one step.
#include "document/TemplateStyles.h"

#include "document/Doc.h"
#include "document/NoteEdits.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "layout/Pagination.h"
#include "panels/StyleEditing.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A document of plain paragraphs with the "Normal" style only.
std::unique_ptr<TDoc> PlainDoc(const std::vector<std::string>& Texts) {
    auto Doc = test::MakeEditableDoc();
    StyleManager().AddStandardStyles(*Doc->Styles);
    for (size_t I = 0; I < Texts.size(); ++I) test::SetParContent(*Doc, int32_t(I), test::TextPar(Texts[I]));
    return Doc;
}

// Gives paragraph P the style (and with it the style's outline level).
void SetStyle(TDoc& Doc, int32_t P, int32_t Style) {
    TParFormat& F = Doc.Pars[size_t(P)]->ParFormat;
    SetParFormatField(F, paStyle, Style);
    SetParFormatField(F, paOutlineLevel, GetParFormatField(Doc.Styles->At(Style)->ParFormat, paOutlineLevel));
}

std::string StyleName(TDoc& Doc, int32_t P) {
    const TStyle* S = Doc.Styles->At(GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paStyle));
    return S ? S->Name : "?";
}

int32_t Level(TDoc& Doc, int32_t P) {
    const int32_t L = GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paOutlineLevel);
    return L >= 0 && L <= 8 ? L : 9;
}

// The template the dispatcher would offer, for the lifetime of the object.
class TTemplateOffer {
public:
    explicit TTemplateOffer(TDoc* Template) : FSaved(DispatcherQueries().TemplateDoc) {
        DispatcherQueries().TemplateDoc = [Template](const std::string&, bool& Owned) {
            Owned = false;
            return Template;
        };
    }
    ~TTemplateOffer() { DispatcherQueries().TemplateDoc = FSaved; }

private:
    std::function<TDoc*(const std::string&, bool&)> FSaved;
};

TEST(HeadingLevel, EachKindOfStyleTakesItsOwnWay) {
    auto Doc = PlainDoc({"two", "body", "chapter", "one", "chapter again"});
    TDoc& D = *Doc;
    {
        TOperationGuard Unrecorded(D, nullptr);
        SetStyle(D, 0, D.EnsureBuiltInStyle(2));
        SetStyle(D, 3, D.EnsureBuiltInStyle(1));
    }
    TStyle* Chapter1 = D.Styles->Add("Chapter 1");
    SetParFormatField(Chapter1->ParFormat, paOutlineLevel, 0);
    TStyle* Chapter2 = D.Styles->Add("Chapter 2");
    SetParFormatField(Chapter2->ParFormat, paOutlineLevel, 1);
    SetStyle(D, 2, Chapter2->Index());
    SetStyle(D, 4, Chapter2->Index());
    SetParFormatField(D.Pars[4]->ParFormat, paOutlineLevel, 9);   // a level of its own
    ASSERT_LT(D.Styles->IndexOfBuiltIn(3), 0);

    const std::string Before = test::DumpDoc(D);
    SetHeadingLevels(D, {{0, 0, 2}, {1, 1, 3}, {2, 2, 0}, {3, 3, 9}, {4, 4, 0}}, 5);
    struct TCase {
        int32_t Par;
        const char* Style;
        int32_t Level;
    } Cases[] = {
        {0, "Heading 3", 2},   // a heading takes the heading style of its new level, brought in
        {1, "Normal", 3},      // other styles change the outline level only
        {2, "Chapter 1", 0},   // "Chapter 2" at its own level has a sibling for level 0
        {3, "Normal", 9},      // body text leaves the heading style
        {4, "Chapter 2", 0},   // not at its style's level: no sibling is looked for
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(StyleName(D, C.Par), C.Style) << C.Par;
        EXPECT_EQ(Level(D, C.Par), C.Level) << C.Par;
    }
    ASSERT_TRUE(D.NewestOperation());
    EXPECT_EQ(D.NewestOperation()->NameIndex, 5);
    D.Undo(true);
    EXPECT_EQ(test::DumpDoc(D), Before) << "one Undo";
}

TEST(HeadingLevel, AMissingHeadingStyleComesFromTheTemplateWithoutItsBase) {
    auto Template = PlainDoc({""});
    {
        TOperationGuard Unrecorded(*Template, nullptr);
        Template->EnsureBuiltInStyle(2);
    }
    TStyle* Own = Template->Styles->At(Template->Styles->IndexOfBuiltIn(2));
    Own->CharFormat[csSize] = 36;
    Own->BasedOn = 0;
    TTemplateOffer Offer(Template.get());
    auto Doc = PlainDoc({"title"});
    TDoc& D = *Doc;
    {
        TOperationGuard Unrecorded(D, nullptr);
        SetStyle(D, 0, D.EnsureBuiltInStyle(1));
    }
    SetHeadingLevel(D, 0, 0, 1);
    const TStyle* Got = D.Styles->At(D.Styles->IndexOfBuiltIn(2));
    ASSERT_TRUE(Got);
    EXPECT_EQ(Got->CharFormat[csSize], 36);
    EXPECT_EQ(Got->BasedOn, -1);
    EXPECT_EQ(StyleName(D, 0), "Heading 2");
    // A single built-in style also comes from the template first.
    {
        TOperationGuard Unrecorded(*Template, nullptr);
        Template->EnsureBuiltInStyle(33);
    }
    Template->Styles->At(Template->Styles->IndexOfBuiltIn(33))->CharFormat[csSize] = 30;
    TOperationGuard Unrecorded(D, nullptr);
    const int32_t Heading = D.EnsureBuiltInStyle(33);   // replaces the style list
    ASSERT_TRUE(D.Styles->At(Heading));
    EXPECT_EQ(D.Styles->At(Heading)->CharFormat[csSize], 30);
}

TEST(HeaderFooterStyles, BroughtInWhenHeaderEditingStartsWithTabsFromTheBuiltInSheet) {
    auto Doc = PlainDoc({"text"});
    TDoc& D = *Doc;
    TPageParams& Page = D.Sections.front()->PageParams;
    const int32_t Width = Page.PageWidth - Page.LeftMargin - Page.RightMargin;
    const std::string Before = test::DumpDoc(D);
    D.EnsureFirstSectionStories();
    for (int32_t Id : {31, 32}) {
        const TStyle* S = D.Styles->At(D.Styles->IndexOfBuiltIn(Id));
        ASSERT_TRUE(S) << Id;
        const int32_t Tabs = GetParFormatField(S->ParFormat, paTabs);
        ASSERT_GT(Tabs, 0);
        const TTabTable& Table = TabManager().Tables[size_t(Tabs)];
        ASSERT_EQ(Table.Count(), 2);
        EXPECT_EQ(UnpackTabStop(Table.Stops[0]).Kind, tkCenter);
        EXPECT_EQ(UnpackTabStop(Table.Stops[0]).Position, Width / 2);
        EXPECT_EQ(UnpackTabStop(Table.Stops[1]).Kind, tkRight);
        EXPECT_EQ(UnpackTabStop(Table.Stops[1]).Position, Width);
    }
    for (uint8_t Slot : {hfHeader, hfFooter}) {
        TField* Story = D.Sections.front()->HeaderFooters[Slot];
        ASSERT_TRUE(Story);
        TDocRange R;
        D.GetFieldRange(*Story, R);
        EXPECT_EQ(StyleName(D, R.Start.Par), Slot == hfHeader ? "Header" : "Footer");
    }
    D.Undo(true);
    EXPECT_EQ(test::DumpDoc(D), Before) << "stories and styles go in one Undo";

    // The template's own Header comes as it is; the missing Footer from the sheet.
    auto Template = PlainDoc({""});
    {
        TOperationGuard Unrecorded(*Template, nullptr);
        Template->EnsureBuiltInStyle(31);
    }
    Template->Styles->At(Template->Styles->IndexOfBuiltIn(31))->CharFormat[csSize] = 30;
    TTemplateOffer Offer(Template.get());
    auto Other = PlainDoc({"text"});
    {
        TOperationGuard Unrecorded(*Other, nullptr);
        EnsureHeaderFooterStyles(*Other);
    }
    const TStyle* H = Other->Styles->At(Other->Styles->IndexOfBuiltIn(31));
    const TStyle* F = Other->Styles->At(Other->Styles->IndexOfBuiltIn(32));
    ASSERT_TRUE(H && F);
    EXPECT_EQ(H->CharFormat[csSize], 30);
    EXPECT_LE(GetParFormatField(H->ParFormat, paTabs), 0);
    EXPECT_GT(GetParFormatField(F->ParFormat, paTabs), 0);
}

// Styles read from another program's file carry no built-in ids: the built-in
// style is the one of that name, whatever its case, never a second copy.
TEST(BuiltInStyles, AStyleKnownOnlyByItsNameIsTheBuiltInStyle) {
    auto Doc = PlainDoc({"body", "heading"});
    TDoc& D = *Doc;
    TStyle* Notes = D.Styles->Add("footnote text");
    Notes->CharFormat[csSize] = 30;
    TStyle* Heading = D.Styles->Add("HEADING 2");
    ASSERT_LT(Notes->BuiltInId, 0);
    const int32_t Count = D.Styles->Count();
    {
        TOperationGuard Unrecorded(D, nullptr);
        EXPECT_EQ(D.EnsureBuiltInStyle(FootnoteTextStyleId), Notes->Index());
    }
    EXPECT_EQ(D.Styles->Count(), Count);
    EXPECT_EQ(BuiltInIdOfStyle(*Heading), 2);
    EXPECT_EQ(BuiltInIdOfStyle(*D.Styles->Add("Chapter")), -1);

    // A footnote takes that style for its text.
    D.Caret.Par = 0;
    D.Caret.Offset = 4;
    TInsertNote_Options O;
    O.NoteKind = uint8_t(nkFootnote);
    D.PerformEdit(59, {&O});
    const int32_t First = D.FirstParOfStory(stFootnotes);
    ASSERT_GE(First, 0);
    EXPECT_EQ(StyleName(D, First), "footnote text");
    EXPECT_EQ(D.Styles->Count(), Count + 1) << "only the style this test added";

    // A paragraph in it is a heading.
    EXPECT_FALSE(D.SelectionHasHeadings());
    SetStyle(D, 1, Heading->Index());
    D.Caret.Par = 1;
    D.Caret.Offset = 0;
    EXPECT_TRUE(D.SelectionHasHeadings());
}

// The checks that ask whether a style is a heading or an envelope style go by
// name too, so a document read from another program's file behaves as one made
// here: its headings are headings, its envelope pages are envelope pages.
TEST(BuiltInStyles, HeadingAndEnvelopeChecksKnowStylesByName) {
    auto Doc = PlainDoc({"body"});
    TDoc& D = *Doc;
    TStyle* Named = D.Styles->Add("heading 3");
    TStyle* Chapter = D.Styles->Add("Chapter 3");
    TStyle* Own = D.Styles->Add("Mine");
    Own->BuiltInId = 4;   // an id wins over the name
    struct TLevelCase {
        const TStyle* Style;
        int32_t Level;
    } Cases[] = {{Named, 3}, {Chapter, 0}, {Own, 4}, {D.Styles->Add("Heading 10"), 0}, {D.Styles->At(0), 0}, {nullptr, 0}};
    for (const TLevelCase& C : Cases) EXPECT_EQ(HeadingStyleLevel(C.Style), C.Level) << (C.Style ? C.Style->Name : "none");

    // The style dialog's list step opens a heading style known by name at its level.
    int32_t Seen = -1;
    auto Hook = [&Seen](TAutoList&, bool, int32_t& Level, TDoc&, const std::string&, bool&) {
        Seen = Level;
        return false;
    };
    EditListOfStyle(*Named, D, Hook);
    EXPECT_EQ(Seen, 2);
    EditListOfStyle(*Chapter, D, Hook);
    EXPECT_EQ(Seen, 0);

    // Pages at the end whose paragraphs are in an envelope style are envelope pages.
    auto Pages = test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320\\pard\\f0\\fs20 "
                                   "letter\\par\\pard\\pagebb more\\par\\pard\\pagebb address\\par}");
    ASSERT_TRUE(Pages);
    TStyle* Envelope = Pages->Styles->Add("envelope address");
    ASSERT_LT(Envelope->BuiltInId, 0);
    Pages->PaginateAll();
    ASSERT_EQ(Pages->PageCount(), 3);
    EXPECT_EQ(Pages->CountEnvelopePages(), 0);
    const int32_t Last = Pages->LastParOfStory(stMain);
    SetParFormatField(Pages->Pars[size_t(Last)]->ParFormat, paStyle, Envelope->Index());
    EXPECT_EQ(Pages->CountEnvelopePages(), 1);
    Pages->FreePages();
}

} // namespace QV_FILE_NS
} // namespace qv
