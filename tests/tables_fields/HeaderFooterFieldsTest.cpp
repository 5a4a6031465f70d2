// Header and footer fields show the values of the page they are laid out for:
// its number (with the sections' restarts), the page count and the section's
// page count.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "layout/Box.h"
#include "layout/Pagination.h"
#include "document/FieldUpdate.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// The text of a story field's paragraphs (paragraph marks left out).
std::string StoryText(TDoc& Doc, TField* Story) {
    // Only the paragraph numbers of the range are used below, so its first and last paragraphs are
    // read whole. Fields are ranges over the text and take up no characters, so the result of a
    // nested PAGE comes out as plain text.
    TDocRange R;
    Doc.GetFieldRange(*Story, R);
    std::string Out;
    for (int32_t P = R.Start.Par; P <= R.End.Par; ++P) {
        const TPar& Par = *Doc.Pars[size_t(P)];
        // A tab or a page break is below 32 as well and would be missing from the returned string.
        for (int32_t I = 0; I < Par.Text.Size; ++I)
            if (Par.TextBytes().Data[I] >= 32) Out += char(Par.TextBytes().Data[I]);
    }
    return Out;
}

TEST(HeaderFooterFields, EachPageShowsItsOwnNumbers) {
    std::string Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320\\margl720\\margr720"
                      "\\margt1080\\margb1080\\headery300\\footery300"
                      "{\\footer\\pard\\f0\\fs20 Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} of "
                      "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}\\pard\\f0\\fs20 ";
    // A page break follows each paragraph but the last, which closes the RTF group instead, so the
    // text fills forty pages.
    for (int I = 1; I <= 40; ++I) Rtf += "text of page " + std::to_string(I) + (I < 40 ? "\\par\\page " : "\\par}");
    auto Doc = test::ReadRtfText(Rtf);
    ASSERT_TRUE(Doc);
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 40);
    // The pages are visited out of order so that a number left over from the layout before would
    // show: index 36 must read "Page 37 of 40", and index 0 right after it "Page 1 of 40".
    for (int32_t Index : {36, 0, 9, 39}) {
        TPage* Page = PageAt(*Doc, Index);
        ASSERT_TRUE(Page);
        TField* Footer = Doc->PageFooterField(Index);
        ASSERT_TRUE(Footer);
        // Layout for this page has to come before the text is read, since it puts the page's
        // values into the footer's fields.
        Page->LayoutHeaderFooter(Footer);
        EXPECT_EQ(StoryText(*Doc, Footer), "Page " + std::to_string(Index + 1) + " of 40");
    }
    EXPECT_EQ(test::FieldIndexError(*Doc), "");
    Doc->FreePages();
}

TEST(HeaderFooterFields, SectionRestartsNumberTheirPages) {
    auto Doc = test::ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320\\margl720\\margr720\\margt1080\\margb1080"
        "{\\footer\\pard\\f0\\fs20 P{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"
        "\\pard\\f0\\fs20 one\\par\\page two\\par\\sect\\sectd\\pgnrestart\\pgnstarts5\\pgnlcrm"
        "{\\footer\\pard\\f0\\fs20 P{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"
        "\\pard three\\par\\page four\\par}");
    ASSERT_TRUE(Doc);
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 4);
    // The first section counts 1, 2. The second restarts at 5 in lowercase roman numerals, so the
    // pages at index 2 and 3 show v and vi.
    const char* Expected[] = {"P1", "P2", "Pv", "Pvi"};
    for (int32_t Index = 0; Index < 4; ++Index) {
        TField* Footer = Doc->PageFooterField(Index);
        ASSERT_TRUE(Footer);
        PageAt(*Doc, Index)->LayoutHeaderFooter(Footer);
        EXPECT_EQ(StoryText(*Doc, Footer), Expected[Index]) << "page " << Index + 1;
    }
    Doc->FreePages();
}

TEST(HeaderFooterFields, PageCountsOfBigDocumentsWaitForAPause) {
    std::string Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320"
                      "{\\footer\\pard\\f0\\fs20 of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}\\pard\\f0\\fs20 ";
    for (int I = 1; I <= 6; ++I) Rtf += "page " + std::to_string(I) + (I < 6 ? "\\par\\page " : "\\par}");
    auto Doc = test::ReadRtfText(Rtf);
    ASSERT_TRUE(Doc);
    // From four pages on the refresh waits until the user has paused.
    Doc->IdlePageRefreshCount = 4;
    struct TBusyUser {
        // Answering false means the user is not idle. The query is global, so the destructor puts
        // the previous one back, even when a failed ASSERT leaves the test early.
        TPageRefreshIdleQuery Previous = SetPageRefreshIdleQuery([] { return false; });
        ~TBusyUser() { SetPageRefreshIdleQuery(std::move(Previous)); }
    } Busy;
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 6);
    EXPECT_TRUE(Doc->NeedsPageRefresh) << "deferred while the user is busy";
    EXPECT_NE(Doc->CachedPageCount, 6);
    // The query still reports a busy user here, so it is the argument true that makes the update
    // run without waiting.
    Doc->UpdatePageDependentFields(true);
    EXPECT_FALSE(Doc->NeedsPageRefresh);
    EXPECT_EQ(Doc->CachedPageCount, 6);
    // Every footer laid out meanwhile reads the whole count.
    TField* Footer = Doc->PageFooterField(0);
    ASSERT_TRUE(Footer);
    // The test makes no layout call of its own for this footer: the update above has already
    // brought its text up to date.
    EXPECT_EQ(StoryText(*Doc, Footer), "of 6");
    Doc->FreePages();
}

} // namespace QV_FILE_NS
} // namespace qv
