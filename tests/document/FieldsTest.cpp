/*
 * Checks how field codes, the text behind HYPERLINK, TOC, XE or PAGE fields, are split, parsed
 * into options and built again, and how fields turn them into results. The FieldCodes tests feed
 * code strings to free parse and build functions; hyperlink, TOC and symbol codes also make the
 * round trip. The Fields tests set CodeText on a TField and ask for its formatted result, or lay
 * field marks into a small TDoc and ask which field a reference finds. Output variables are often
 * preset or reused between calls, so a parser that leaves one unwritten fails. Each test makes its
 * own documents, styles and fields.
 */
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;
using Tokens = std::vector<WideString>;

TEST(FieldCodes, SplitHonoursQuotesAndEscapes) {
    // The keyword is not among the tokens. A closing quote ends a token even with no blank after
    // it, so "_Toc1"\h gives two. An empty quoted argument gives no token at all, so a caller
    // cannot count on an argument's position.
    const std::pair<WideString, Tokens> Cases[] = {
        {u"HYPERLINK \"a b\" \\l \"c\\\"d\"", {u"a b", u"\\l", u"c\"d"}},
        {u"REF  x", {u"x"}},
        {u"PAGEREF \"_Toc1\"\\h", {u"_Toc1", u"\\h"}},
        {u"INCLUDETEXT \"C:\\\\dir\\\\f.doc\"", {u"C:\\dir\\f.doc"}},
        {u"TOC", {}},
        {u"", {}},
        {u"SEQ \"\" x", {u"x"}},
    };
    for (const auto& [Code, Expected] : Cases) EXPECT_EQ(SplitFieldCode(Code), Expected);
    // Escaping puts a backslash before each quote and each backslash but adds no quotes around the
    // text; the builder of the code has to supply those.
    EXPECT_EQ(EscapeFieldArg(u"say \"hi\" \\ bye"), u"say \\\"hi\\\" \\\\ bye");
}

TEST(FieldCodes, HyperlinkParseAndBuild) {
    struct TCase {
        WideString Code;
        const char* Address;
        const char* Bookmark;
        WideString Tooltip;
    };
    // A leading # makes the address a bookmark only when it stands as the address: "#top" gives
    // bookmark top, while the value of \l keeps its # and gives "#sharp".
    const TCase Cases[] = {
        {u"HYPERLINK \"http://x.org/a b\"", "http://x.org/a b", "", u""},
        {u"HYPERLINK \"#top\"", "", "top", u""},
        {u"HYPERLINK \"doc.rtf\" \\l \"part2\" \\o \"Go \\\"there\\\"\"", "doc.rtf", "part2", u"Go \"there\""},
        {u"HYPERLINK \\l \"#sharp\"", "", "#sharp", u""},
    };
    for (const auto& C : Cases) {
        // Starting from "old" shows that parts the code lacks are cleared, not left as they were.
        AnsiString Address = "old", Bookmark = "old";
        WideString Tooltip = u"old";
        ParseHyperlinkFieldCode(C.Code, Address, Bookmark, &Tooltip);
        EXPECT_EQ(Address, C.Address);
        EXPECT_EQ(Bookmark, C.Bookmark);
        EXPECT_EQ(Tooltip, C.Tooltip);
        // What is built parses back to the same parts.
        AnsiString A2, B2;
        WideString T2;
        // The parts are compared, not the code text, because a code can come back in another form:
        // "#top" is parsed to the bookmark top, which is built as \l "top".
        ParseHyperlinkFieldCode(BuildHyperlinkFieldCode(Address, Bookmark, Tooltip), A2, B2, &T2);
        EXPECT_EQ(A2, Address);
        EXPECT_EQ(B2, Bookmark);
        EXPECT_EQ(T2, Tooltip);
    }
    EXPECT_EQ(BuildHyperlinkFieldCode("me@x.org", "", u""), u"HYPERLINK \"mailto:me@x.org\"");
    EXPECT_EQ(BuildHyperlinkFieldCode("mailto:me@x.org", "", u""), u"HYPERLINK \"mailto:me@x.org\"");
    EXPECT_EQ(BuildHyperlinkFieldCode("http://u@x.org", "", u""), u"HYPERLINK \"http://u@x.org\"");
    EXPECT_EQ(BuildHyperlinkFieldCode("", "b", u"tip"), u"HYPERLINK \\l \"b\" \\o \"tip\"");
    EXPECT_EQ(BuildHyperlinkFieldCode("a.rtf", "b", u""), u"HYPERLINK \"a.rtf\" \\l \"b\"");

    // Without a tooltip output the \o switch and its value are still skipped.
    AnsiString Address, Bookmark;
    // The tip stands before the address here, so if its value were not consumed with \o it would
    // be the first plain argument and could pass for the address.
    ParseHyperlinkFieldCode(u"HYPERLINK \\o \"tip\" \"x.rtf\"", Address, Bookmark, nullptr);
    EXPECT_EQ(Address, "x.rtf");
}

TEST(FieldCodes, TableOfContents) {
    struct TCase {
        WideString Code;
        uint8_t PageNumbers, RightAligned;
        int TabLeader;
        uint8_t TitleShown;
        int32_t Levels;
        WideString Title;
    };
    // The digit after \r is one above TabLeader: \r2 gives 1 and \r0 gives -1. \n turns page
    // numbers off, and \p has to take its quoted blank with it so that the \o behind it is still
    // read.
    const TCase Cases[] = {
        {u"TOC", 1, 0, 0, 0, 3, u""},
        {u"TOC \\o \"1-12\"", 1, 0, 0, 0, 2, u""},
        {u"TOC \\o \"2-4\"", 1, 0, 0, 0, 3, u""},
        {u"TOC \\o \"1-5\" \\n \\e \"Contents\"", 0, 0, 0, 1, 5, u"Contents"},
        {u"TOC \\h \\o \"1-3\" \\r2", 1, 1, 1, 0, 3, u""},
        {u"TOC \\p \" \" \\o \"1-9\"", 1, 0, 0, 0, 9, u""},
        {u"TOC \\r0", 1, 1, -1, 0, 3, u""},   // leader digit 0: no leader
    };
    for (const auto& C : Cases) {
        TGenerateTOC_Options O;
        // 77 is no level count in the table, so a code without \o passes only if the parser itself
        // sets the default of 3.
        O.Levels = 77;
        ParseTocFieldCode(C.Code, O);
        EXPECT_EQ(O.PageNum, C.PageNumbers);
        EXPECT_EQ(O.RightAlign, C.RightAligned);
        EXPECT_EQ(O.TabLeader, C.TabLeader);
        EXPECT_EQ(O.ShowTitle, C.TitleShown);
        EXPECT_EQ(O.Levels, C.Levels);
        EXPECT_EQ(O.TitleW, C.Title);
        TGenerateTOC_Options Back;
        // A leader of -1 must survive the round trip too, so building has to keep it apart from
        // leader 0.
        ParseTocFieldCode(BuildTocFieldCode(O), Back);
        EXPECT_EQ(Back.PageNum, O.PageNum);
        EXPECT_EQ(Back.RightAlign, O.RightAlign);
        EXPECT_EQ(Back.TabLeader, O.TabLeader);
        EXPECT_EQ(Back.Levels, O.Levels);
        EXPECT_EQ(Back.TitleW, O.TitleW);
    }
    TGenerateTOC_Options O;
    O.RightAlign = 1;
    O.TabLeader = 2;
    O.ShowTitle = 1;
    O.TitleW = u"A \"B\"";
    // TabLeader 2 is written as \r3, one up, matching the parser. \h and the level range are
    // written though nothing here sets them, and the quotes inside the title are escaped.
    EXPECT_EQ(BuildTocFieldCode(O), u"TOC \\h \\o \"1-3\" \\r3 \\e \"A \\\"B\\\"\"");
    // Without page numbers the \r switch is dropped although RightAlign and TabLeader are still
    // set, and with ShowTitle off the title is left out although TitleW still holds it.
    O.PageNum = 0;
    O.ShowTitle = 0;
    EXPECT_EQ(BuildTocFieldCode(O), u"TOC \\h \\o \"1-3\" \\n");
}

TEST(FieldCodes, IndexEntriesAndIndexes) {
    TXEOptions X;
    // The value of \y is consumed without ending up in the text, and the blanks around the range
    // bookmark are trimmed.
    ParseXeFieldCode(u"XE \"Apple:Red\" \\t \"See Fruit\" \\b \\y \"yomi\" \\r \" Range \"", X);
    EXPECT_EQ(X.Text, u"Apple:Red");
    EXPECT_EQ(X.CrossReference, u"See Fruit");
    EXPECT_EQ(X.RangeBookmark, "Range");
    EXPECT_EQ(X.Bold, 1);
    EXPECT_EQ(X.Italic, 0);
    // X is reused on purpose: Bold must fall back to 0 from the previous parse. Of two plain
    // arguments the last one is the entry text, trimmed.
    ParseXeFieldCode(u"XE first \" last \" \\i", X);
    EXPECT_EQ(X.Text, u"last");
    EXPECT_EQ(X.Italic, 1);
    EXPECT_EQ(X.Bold, 0);

    TIndexFieldOptions I;
    // A column count of 9 comes out as 4. The separator counts as a tab only because \e holds a
    // tab character, and \y2 is read with no blank before its digit.
    ParseIndexFieldCode(u"INDEX \\c \"9\" \\e \"\t\" \\h \"A\" \\r \\z \"1031\" \\y2", I);
    EXPECT_EQ(I.Columns, 4);
    EXPECT_EQ(I.TabSeparator, 1);
    EXPECT_EQ(I.HeadingLetters, 1);
    EXPECT_EQ(I.RunIn, 1);
    EXPECT_EQ(I.Language, 1031);
    EXPECT_EQ(I.DigitOption, 1);
    // The second parse into the same options must undo the first: the ", " separator clears
    // TabSeparator, and without \z the language returns to the default character format's. The
    // column count is also read unquoted.
    ParseIndexFieldCode(u"INDEX \\e \", \" \\c 2", I);
    EXPECT_EQ(I.Columns, 2);
    EXPECT_EQ(I.TabSeparator, 0);
    EXPECT_EQ(I.DigitOption, 1);
    EXPECT_EQ(I.Language, DefaultCharFormat[csLanguage]);
}

TEST(FieldCodes, SymbolsReferencesAndFormats) {
    AnsiString Font = "unchanged";
    EXPECT_EQ(ParseSymbolFieldCode("SYMBOL 183 \\f \"Symbol\"", Font), 183);
    EXPECT_EQ(Font, "Symbol");
    Font = "unchanged";
    // With no number the result is the fallback 63, and with no \f the font output is not touched,
    // so callers must preset it.
    EXPECT_EQ(ParseSymbolFieldCode("SYMBOL", Font), 63);
    EXPECT_EQ(Font, "unchanged");
    // A number too large for 32 bits is held at INT32_MAX instead of wrapping, and a font name
    // whose quote never closes is given as empty, not as "Wing".
    EXPECT_EQ(ParseSymbolFieldCode("SYMBOL 99999999999999 \\f \"Wing", Font), INT32_MAX);
    EXPECT_EQ(Font, "");
    EXPECT_EQ(BuildSymbolFieldCode(183, "Symbol"), "SYMBOL 183 \\f \"Symbol\"");
    EXPECT_EQ(BuildSymbolFieldCode(8364, "Arial"), "SYMBOL 8364 \\f \"Arial\" \\u");
    EXPECT_EQ(ParseSymbolFieldCode(BuildSymbolFieldCode(8364, "Arial"), Font), 8364);

    // Both flags start as the opposite of what is expected, so the call must write each of them,
    // also for the switch that is absent.
    bool H = false, P = true;
    AnsiString Bookmark;
    ParsePageRefFieldCode(u"PAGEREF _Ref12 \\h", &H, &P, Bookmark);
    EXPECT_TRUE(H);
    EXPECT_FALSE(P);
    EXPECT_EQ(Bookmark, "_Ref12");
    bool F = false;
    // In this code \f is a plain flag, unlike the \f of SYMBOL, so the word after it is the
    // bookmark and not the switch's value. An output that is not wanted may be null.
    ParseRefFieldCode("NOTEREF \\f _Note3", nullptr, &F, Bookmark);
    EXPECT_TRUE(F);
    EXPECT_EQ(Bookmark, "_Note3");

    // The case of the format word picks the kind: alphabetic 1, ALPHABETIC 2, roman 3, ROMAN 4,
    // and 0 for plain digits. For a code without a format word, 255 leads to 0, while another
    // second argument, such as 3, is returned as the kind.
    EXPECT_EQ(NumberFormatKindOf(u"PAGE \\* ALPHABETIC", 255), 2);
    EXPECT_EQ(NumberFormatKindOf(u"PAGE \\* alphabetic \\* ROMAN", 255), 1);
    EXPECT_EQ(NumberFormatKindOf(u"PAGE \\* ROMAN", 255), 4);
    EXPECT_EQ(NumberFormatKindOf(u"PAGE", 255), 0);
    EXPECT_EQ(NumberFormatKindOf(u"PAGE", 3), 3);
    // Only a format switch's word counts: not a bookmark name or a quoted text.
    EXPECT_EQ(NumberFormatKindOf(u"PAGEREF Chapter_382_Analphabetic \\h", 255), 0);
    EXPECT_EQ(NumberFormatKindOf(u"PAGEREF _The_romantic_poets \\* ROMAN", 255), 4);
    EXPECT_EQ(NumberFormatKindOf(u"PAGE \\*roman", 255), 3);
    EXPECT_EQ(NumberFormatKindOf(u"SEQ \"roman\" \\* Arabic", 255), 0);
    // When the picture switch is repeated, the first one counts.
    EXPECT_EQ(DateTimePictureOf(u"DATE \\@ \"d.M.yyyy\" \\@ \"yyyy\""), "yyyy");
    EXPECT_EQ(DateTimePictureOf(u"DATE"), "");
}

TEST(FieldCodes, StyleReferences) {
    TStyleList Styles(nullptr);
    Styles.Add("Normal");
    TStyle* Heading = Styles.Add("Heading 1");
    Heading->DisplayName = "Title One";
    int32_t Index = 0;
    bool N = false;
    AnsiString Name;
    // The name matches without regard to case and despite the ",Alt" behind the comma, and Name
    // returns the style's own spelling. The return value is true for this code with \l and false
    // for the next one without it.
    EXPECT_TRUE(ParseStyleRefFieldCode(Styles, u"STYLEREF \\l \"heading 1,Alt\" \\* MERGEFORMAT", Index, N, Name));
    EXPECT_EQ(Index, 1);
    EXPECT_EQ(Name, "Heading 1");
    EXPECT_FALSE(N);
    // A style is also found by its DisplayName, and gives the same index.
    EXPECT_FALSE(ParseStyleRefFieldCode(Styles, u"STYLEREF \"Title One\" \\n", Index, N, Name));
    EXPECT_EQ(Index, 1);
    EXPECT_TRUE(N);
    // An unknown style gives index -1 and leaves the name from the code in Name.
    ParseStyleRefFieldCode(Styles, u"STYLEREF Missing", Index, N, Name);
    EXPECT_EQ(Index, -1);
    EXPECT_EQ(Name, "Missing");
}

// A lone digit names the built-in heading of that level (word processors write
// "STYLEREF 1" for the nearest Heading 1), found by its id or by its name; a style
// really named so still comes first.
TEST(FieldCodes, StyleReferenceByHeadingLevel) {
    // Indexes follow the order of the Add calls, with Normal at 0.
    TStyleList Styles(nullptr);
    Styles.Add("Normal");
    Styles.Add("heading 1");                      // 1: named only, as files name it
    TStyle* Second = Styles.Add("Berschrift 2");  // 2: another language, known by its id
    Second->BuiltInId = 2;
    struct TCase {
        const char16_t* Code;
        int32_t Index;
        const char* Name;
    };
    // 3 and 4 have no matching heading in the list, so they fail like any unknown name. 0, 11 and
    // 1a are not taken as levels; 11 and 1a also show that a leading 1 alone does not lead to
    // heading 1.
    for (const TCase& C : {TCase{u"STYLEREF  1", 1, "heading 1"}, TCase{u"STYLEREF \"2\" \\n", 2, "Berschrift 2"},
                           TCase{u"STYLEREF 3", -1, "3"}, TCase{u"STYLEREF 4", -1, "4"},
                           TCase{u"STYLEREF 0", -1, "0"}, TCase{u"STYLEREF 11", -1, "11"},
                           TCase{u"STYLEREF 1a", -1, "1a"}}) {
        int32_t Index = 0;
        bool N = false;
        AnsiString Name;
        ParseStyleRefFieldCode(Styles, C.Code, Index, N, Name);
        EXPECT_EQ(Index, C.Index) << WideToAnsi(C.Code);
        EXPECT_EQ(Name, C.Name) << WideToAnsi(C.Code);
    }
    Styles.Add("1");
    int32_t Index = 0;
    bool N = false;
    AnsiString Name;
    ParseStyleRefFieldCode(Styles, u"STYLEREF 1", Index, N, Name);
    EXPECT_EQ(Index, 3) << "a style named \"1\" is taken by its name";
}

TEST(Fields, ResultsKindNamesAndCaseSwitches) {
    TField F(fkField, ftPage);
    // The number format and the case switch work together: 4 becomes "iv", then Upper makes it
    // "IV".
    F.CodeText = u"PAGE \\* roman \\* Upper";
    EXPECT_EQ(F.FormatNumberResult(4, 255), u"IV");
    F.CodeText = u"PAGE \\* ALPHABETIC";
    // Past Z the letter is repeated, not carried: 28 is 26 + 2, so B is written twice, giving BB
    // and not AB.
    EXPECT_EQ(F.FormatNumberResult(28, 255), u"BB");
    F.CodeText = u"PAGE \\* Lower";
    EXPECT_EQ(F.ApplyCaseSwitch(u"MiXeD Text"), u"mixed text");
    F.CodeText = u"PAGE \\* FirstCap";
    // FirstCap also lowers everything after the first letter.
    EXPECT_EQ(F.ApplyCaseSwitch(u"hELLO wORLD"), u"Hello world");
    F.CodeText = u"PAGE \\* Caps";
    // A hyphen starts a new word but a digit does not: "2nd-try" becomes "2nd-Try", with the n
    // left small.
    EXPECT_EQ(F.ApplyCaseSwitch(u"hELLO wORLD 2nd-try"), u"Hello World 2nd-Try");
    F.CodeText = u"PAGE";
    EXPECT_EQ(F.ApplyCaseSwitch(u"aS iS"), u"aS iS");
    // A bookmark named with a format word formats nothing.
    F.CodeText = u"PAGEREF _Lower_Saxony_roman_roads \\* ROMAN";
    EXPECT_EQ(F.FormatNumberResult(4, 255), u"IV");
    F.CodeText = u"PAGEREF Chapter_382_Analphabetic \\h";
    EXPECT_EQ(F.FormatNumberResult(1261, 255), u"1261");
    EXPECT_EQ(F.KindName(), u"Current Page Number");
    EXPECT_EQ(F.FormatDateResult(1033, 0), u"");

    // 45000 is 15 March 2023 in the date-time scale.
    TField Date(fkField, ftDate);
    Date.CodeText = u"DATE \\@ \"d MMMM yyyy\"";
    EXPECT_EQ(Date.FormatDateResult(1033, 45000), u"15 March 2023");
    Date.CodeText = u"DATE \\@ \"dddd d MMMM\" \\* Upper";
    // The case switch is applied to the finished date, so the French day and month names (language
    // 1036) are raised as well.
    EXPECT_EQ(Date.FormatDateResult(1036, 45000), u"MERCREDI 15 MARS");
    Date.CodeText = u"DATE";
    // Only a non-empty result is asked for, as the code gives no picture that would fix the form.
    EXPECT_FALSE(Date.FormatDateResult(1033, 45000).empty());

    TField Seq(fkField, 12);
    Seq.CodeText = u" SEQ Figure \\* ARABIC";
    // The name shown here is the code's first word, with the leading blank skipped; a bookmark
    // shows its whole code text instead.
    EXPECT_EQ(Seq.KindName(), u"SEQ");
    TField Bookmark(fkBookmark);
    Bookmark.CodeText = u"Intro";
    EXPECT_EQ(Bookmark.KindName(), u"Intro");

    TField PageRef(fkField, ftPageRef);
    PageRef.CodeText = u"PAGEREF x \\h";
    EXPECT_TRUE(PageRef.HasHyperlinkSwitch());
    TField NoteRef(fkField, ftNoteRef);
    NoteRef.CodeText = u"NOTEREF x";
    EXPECT_FALSE(NoteRef.HasHyperlinkSwitch());

    EXPECT_EQ(FieldTypeKeyword(ftHyperlink), "HYPERLINK");
    // Keywords are looked up without regard to case, and 0 means no such type.
    EXPECT_EQ(FieldTypeOfKeyword("pageref"), ftPageRef);
    EXPECT_EQ(FieldTypeOfKeyword("NOSUCH"), 0);
}

TEST(Fields, NoteNumbersFollowTheSectionStyle) {
    TDoc Doc(true);
    TSection& S = *Doc.Sections[0];
    TField Ref(fkNoteRef), Body(fkNoteText);
    // Whether the note is an endnote is read from the linked body field, not from the reference,
    // so the link must be set before numbering.
    Ref.LinkedField = &Body;
    // The result tells whether the shown text changed, not the number: 3 again gives false, but 3
    // as an endnote gives true because "3" turns into "iii".
    EXPECT_TRUE(Ref.SetNoteNumber(S, 3));
    EXPECT_EQ(Ref.NoteNumberText, "3");
    EXPECT_FALSE(Ref.SetNoteNumber(S, 3));
    Body.IsEndnote = 1;   // endnotes count in lower roman by default
    EXPECT_TRUE(Ref.SetNoteNumber(S, 3));
    EXPECT_EQ(Ref.NoteNumberText, "iii");
    // The section's style is read anew by each call, so a changed setting shows at the next
    // numbering. This style gives a single symbol character in place of digits.
    S.EndnoteSettings.NumberStyle = 9;
    Ref.SetNoteNumber(S, 2);
    EXPECT_EQ(Ref.NoteNumberText, "\x86");
}

TEST(Fields, IndexEntryTextsCompareLevelByLevel) {
    // The numbers passed below are positions in this list, and a colon separates an entry's
    // levels. The last text has an empty second level, which sorts before "red".
    const std::vector<WideString> List = {u"apple", u"Apple", u"apple:red", u"apple:Red", u"banana", u"apple:"};
    EXPECT_LT(CompareIndexEntryTexts(List, 0, 4), 0);
    // Texts that differ only in case must still not compare equal, so that a sort puts them in a
    // fixed order; 0 is expected just for an entry against itself.
    EXPECT_NE(CompareIndexEntryTexts(List, 0, 1), 0);   // ties without case are decided with it
    EXPECT_EQ(CompareIndexEntryTexts(List, 0, 0), 0);
    EXPECT_LT(CompareIndexEntryTexts(List, 0, 2), 0);   // the text that ends first is smaller
    EXPECT_GT(CompareIndexEntryTexts(List, 2, 0), 0);
    EXPECT_NE(CompareIndexEntryTexts(List, 2, 3), 0);
    EXPECT_LT(CompareIndexEntryTexts(List, 5, 2), 0);
}

TEST(Fields, NoteReferenceFoundThroughItsBookmark) {
    TDoc Doc(true);
    TField* Ref = Doc.AddField(fkNoteRef);
    TField* Mark = Doc.AddField(fkBookmark);
    Mark->CodeText = u"_Note1";
    TField* Cross = Doc.AddField(fkField, ftNoteRef);
    // The bookmark is written here with a small n, so finding it depends on a comparison that
    // ignores case.
    Cross->CodeText = u"NOTEREF _note1 \\h";
    // "See" [bookmark [note reference "1"]] ", and" [NOTEREF "1"]
    TStreamBuilder S;
    S.Run("See").Item(icFieldStart, Mark->Ref()).Item(icFieldStart, Ref->Ref()).Run("1").Item(icFieldEnd, Ref->Ref())
        .Item(icFieldEnd, Mark->Ref()).Run(", and ").Item(icFieldStart, Cross->Ref()).Run("1")
        .Item(icFieldEnd, Cross->Ref()).Mark();
    Doc.Pars[0]->SetContent(S.Data(), S.Size());
    EXPECT_EQ(Cross->FindRefTarget(Doc), Ref);
    EXPECT_TRUE(Cross->HasHyperlinkSwitch());
    // Field marks take no room in offsets: "See" fills 0 to 2, so the bookmark around the single
    // "1" runs from 3 to 4 although four marks stand there.
    EXPECT_EQ(Mark->Range.Start.Offset, 3);
    EXPECT_EQ(Mark->Range.End.Offset, 4);

    // A bookmark that starts before the reference finds it at its last character.
    TStreamBuilder T;
    // The bookmark now covers " 1", offsets 3 to 5, and the note reference begins at 4, so looking
    // only at the bookmark's start would miss it. The same fields are reused; replacing the
    // paragraph's content moves their marks.
    T.Run("See").Item(icFieldStart, Mark->Ref()).Run(" ").Item(icFieldStart, Ref->Ref()).Run("1")
        .Item(icFieldEnd, Ref->Ref()).Item(icFieldEnd, Mark->Ref()).Item(icFieldStart, Cross->Ref())
        .Item(icFieldEnd, Cross->Ref()).Mark();
    Doc.Pars[0]->SetContent(T.Data(), T.Size());
    EXPECT_EQ(Cross->FindRefTarget(Doc), Ref);

    // A name that no bookmark has gives null, so callers must check the result before using it.
    Cross->CodeText = u"NOTEREF _Other";
    EXPECT_EQ(Cross->FindRefTarget(Doc), nullptr);
}

} // namespace
} // namespace qv
