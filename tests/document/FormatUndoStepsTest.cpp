// The steps that change formats and structure: each Redo or first Swap applies
// its change, the next Swap takes it back exactly, and the one after that again
// gives the changed state.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "platform/Exception.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::DumpDoc;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;
using test::TStreamBuilder;

// Wraps MakePos, which fills an output argument, so that a position can be written inside a call.
TDocPos PosAt(int32_t Par, int32_t Offset) {
    TDocPos P;
    MakePos(Par, Offset, P);
    return P;
}

// Applies the step (Redo), takes it back (Swap while undoing) and applies it
// again; the states before and after must come back byte for byte.
void ExpectRoundTrip(TDoc& Doc, TSubOperation& Step, const std::string& Name) {
    const std::string Before = DumpDoc(Doc);
    Step.Redo();
    const std::string After = DumpDoc(Doc);
    // The switch tells the step that this Swap is an undo. It is cleared again before the last
    // Redo, which must run as a normal change.
    Doc.SetSwitch(dsUndoRunning, true);
    Step.Swap();
    Doc.SetSwitch(dsUndoRunning, false);
    EXPECT_EQ(DumpDoc(Doc), Before) << Name;
    // The step is left applied, so callers can go on to check the changed document, and a later
    // step starts from that state.
    Step.Redo();
    EXPECT_EQ(DumpDoc(Doc), After) << Name;
}

TEST(FormatUndoSteps, ParagraphAttributesExchangeTheirValues) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("one"));
    SetParContent(*Doc, 1, TextPar("two"));
    TPar& Heading = *Doc->Pars[1];
    // A collapsed heading is set up directly, so the step has to deal with an attribute that its
    // own list of changes does not name.
    SetParFormatField(Heading.ParFormat, paOutlineLevel, 1);
    SetParFormatField(Heading.ParFormat, paCollapsed, 1);
    TFormatParsOperation Step(*Doc);
    Step.AddPar(0, {{paLeftIndent, 720}, {paAlignment, 2}});
    Step.AddPar(1, {{paOutlineLevel, 9}});
    // Cleared first, so that a switch found set after the Swap was set by the step and not by the
    // setup above.
    Doc->SetSwitch(dsCollapsedListStale, false);
    Step.Swap();
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent), 720);
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paAlignment), 2);
    // A collapsed heading made body text is no longer collapsed.
    EXPECT_EQ(GetParFormatField(Heading.ParFormat, paCollapsed), 0);
    // The collapsed list is stale or already rebuilt (relayout reads it) without it.
    EXPECT_TRUE(Doc->Switch(dsCollapsedListStale) || Doc->CollapsedRangeCount() == 0);
    EXPECT_TRUE(Doc->Switch(dsListNumbersStale));
    // The second Swap exchanges the same values back, so the heading has its outline level 1
    // again.
    Step.Swap();
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent), GetParFormatField(DefaultParFormat, paLeftIndent));
    EXPECT_EQ(GetParFormatField(Heading.ParFormat, paOutlineLevel), 1);

    // A wrong paragraph number is found only when the step runs, while an attribute number outside
    // the range is refused by AddPar at once. ParAttrCount is the first number past the last
    // attribute.
    TFormatParsOperation Missing(*Doc);
    Missing.AddPar(7, {{paAlignment, 1}});
    EXPECT_THROW(Missing.Swap(), Exception);
    EXPECT_THROW(Missing.AddPar(0, {{ParAttrCount, 1}}), Exception);
}

TEST(FormatUndoSteps, FontChangeWritesSlotsAndUndoRestoresTheItems) {
    auto Doc = MakeEditableDoc();
    // "ab" bold, "cd" plain, "ef" italic: bold goes over b..e.
    SetParContent(*Doc, 0, TStreamBuilder().Item(csBold, 1).Run("ab").Item(csBold, 0).Run("cd").Item(csItalic, 1).Run("ef").Mark());
    SetParContent(*Doc, 1, TStreamBuilder().Run("gh").Item(csBold, 1).Run("ij").Mark());
    // Slots left unset are not requested, so the step writes only bold and size.
    TCharFormat Bold = ClearCharFormat;
    Bold[csBold] = 1;
    Bold[csSize] = 30;
    // Offsets count characters and not the format items between them: "ab" is 0 to 2, "cd" 2 to 4,
    // "ef" 4 to 6, and the mark is the character before offset 7. The range 1 to 5 therefore
    // covers b, c, d and e.
    TFormatFontOperation Step(*Doc, PosAt(0, 1), PosAt(0, 5), Bold);
    ExpectRoundTrip(*Doc, Step, "one paragraph");
    // (GetCharFormatAt(p, o) is the format of the character before offset o.)
    for (int32_t Offset : {2, 3, 4, 5}) EXPECT_EQ(Doc->GetCharFormatAt(PosAt(0, Offset))[csBold], 1) << Offset;
    EXPECT_EQ(Doc->GetCharFormatAt(PosAt(0, 1))[csSize], DefaultCharFormat[csSize]);
    // The text after the range keeps its own format.
    EXPECT_EQ(Doc->GetCharFormatAt(PosAt(0, 6))[csBold], 0);
    // "f" lies after the range but gets its format from items before it. The step must therefore
    // end its change at offset 5 with bold off, the old size and italic still on.
    EXPECT_EQ(Doc->GetCharFormatAt(PosAt(0, 6))[csItalic], 1);
    EXPECT_EQ(Doc->GetCharFormatAt(PosAt(0, 6))[csSize], DefaultCharFormat[csSize]);

    // Across paragraphs: the first to its end (the mark too), the last from 0.
    TCharFormat Plain = ClearCharFormat;
    // Zero is a request to switch bold off, unlike an unset slot, which would leave it as it is.
    Plain[csBold] = 0;
    // Starts from the state the first step left, in which "d" and "e" are bold. The range takes d,
    // e, f and the mark of the first paragraph and g, h and i of the second.
    TFormatFontOperation Across(*Doc, PosAt(0, 3), PosAt(1, 3), Plain);
    ExpectRoundTrip(*Doc, Across, "two paragraphs");
    EXPECT_EQ(Doc->GetCharFormatAt(PosAt(0, 7))[csBold], 0);   // the mark
    EXPECT_EQ(Doc->GetCharFormatAt(PosAt(1, 3))[csBold], 0);
    EXPECT_EQ(Doc->GetCharFormatAt(PosAt(1, 4))[csBold], 1);   // "j" stays bold
    // Right answers from GetCharFormatAt do not prove that the item stream is well formed, so each
    // paragraph is checked as well.
    for (auto& P : Doc->Pars) {
        std::string Error;
        EXPECT_TRUE(P->CheckInvariants(&Error)) << Error;
    }
}

TEST(FormatUndoSteps, FontChangeKeepsTheCharacterSetOfTheText) {
    // The shared graphics are created before the first use of the font manager and freed at the
    // end of the test.
    CreateSharedGraphics();
    TFontManager& Fonts = FontManager();
    constexpr uint8_t Cyrillic = 204;
    const int32_t Other = Fonts.FindOrAddFont("Courier New", Cyrillic, false);
    const int32_t Arial = Fonts.FindOrAddFont("Arial", AnsiCharset, false);
    auto Doc = MakeEditableDoc();
    // The text mixes runs in two character sets, and the step requests a font of only one of them
    // for the whole range.
    SetParContent(*Doc, 0, TStreamBuilder().Run("ab").Item(csFont, Other).Run("cd").Item(csFont, Arial).Run("e").Mark());
    TCharFormat Request = ClearCharFormat;
    Request[csFont] = Arial;
    TFormatFontOperation Step(*Doc, PosAt(0, 0), PosAt(0, 5), Request);
    ExpectRoundTrip(*Doc, Step, "font");
    // Stops the test if the font manager gave the font another character set, since the checks
    // below would then prove nothing.
    ASSERT_EQ(FontCharset(Other), Cyrillic);
    // Offset 4 reads "d", in the Cyrillic run. It must get the Arial family but keep character set
    // 204, so its font can't be the requested entry itself. "a" at offset 1 gets exactly that
    // entry.
    const int32_t InCyrillicText = Doc->GetCharFormatAt(PosAt(0, 4))[csFont];
    EXPECT_EQ(FontCharset(InCyrillicText), Cyrillic);
    EXPECT_TRUE(SameFontFamily(InCyrillicText, Arial));
    EXPECT_EQ(Doc->GetCharFormatAt(PosAt(0, 1))[csFont], Arial);
    // The document is destroyed by hand because its own end of scope would come only after the
    // shared graphics are freed.
    Doc.reset();
    FreeSharedGraphics();
}

TEST(FormatUndoSteps, PageParameters) {
    auto Doc = MakeEditableDoc();
    Doc->InitNew();
    // Despite its name, Second is section 0: it is put in front of the existing section, and the
    // break that ends the first paragraph refers to it. Last is section 1.
    TSection* Second = Doc->AddSection(0);
    TSection* Last = Doc->Sections.back().get();
    InitPageParams(Second->PageParams);
    InitPageParams(Last->PageParams);
    SetParContent(*Doc, 0, TStreamBuilder().Run("one").Item(icSectionBreak, Second->Ref()).Bytes());
    SetParContent(*Doc, 1, TextPar("two"));
    const TPageParams Portrait = Second->PageParams;
    // Exchanging equal sides would show nothing, so the page must start out higher than it is
    // wide.
    ASSERT_LT(Portrait.PageWidth, Portrait.PageHeight);

    // Orientation: landscape exchanges width and height; undo gives the record back.
    TChangePageParamsOperation Turn(*Doc, 6, 0, 0, {Portrait});
    Turn.Redo();
    // The record passed in is the portrait one, so mode 6 turns the section's orientation over and
    // does not copy it from the record.
    EXPECT_EQ(Second->PageParams.Orientation, 1);
    EXPECT_EQ(Second->PageParams.PageWidth, Portrait.PageHeight);
    EXPECT_EQ(Second->PageParams.PageHeight, Portrait.PageWidth);
    EXPECT_EQ(Last->PageParams.Orientation, 0);
    Doc->SetSwitch(dsUndoRunning, true);
    Turn.Swap();
    Doc->SetSwitch(dsUndoRunning, false);
    // Compares the whole record byte by byte, so a field that the turn changed and undo forgot
    // would show up even if no check names it.
    EXPECT_EQ(std::memcmp(&Second->PageParams, &Portrait, sizeof Portrait), 0);

    // One margin of one section.
    TPageParams Wide = Portrait;
    Wide.LeftMargin = 2880;
    // The numbers after the document are the mode and the first and last section. Mode 0 on
    // section 1 alone must leave section 0 as it is.
    TChangePageParamsOperation Margin(*Doc, 0, 1, 1, {Wide});
    Margin.Swap();
    EXPECT_EQ(Last->PageParams.LeftMargin, 2880);
    EXPECT_EQ(Second->PageParams.LeftMargin, Portrait.LeftMargin);
    Margin.Swap();
    EXPECT_EQ(Last->PageParams.LeftMargin, Portrait.LeftMargin);

    // Mode 7 on one section: facing pages spread to every section.
    TPageParams Facing = Portrait;
    Facing.FacingPages = 1;
    TChangePageParamsOperation All(*Doc, 7, 0, 0, {Facing});
    All.Swap();
    EXPECT_EQ(Second->PageParams.FacingPages, 1);
    EXPECT_EQ(Last->PageParams.FacingPages, 1);
    EXPECT_EQ(Doc->CurrentPostActions().FirstPage, 0);

    // Two sections are named but only one record is given. The constructor accepts this, and the
    // mismatch is reported when the step runs.
    TChangePageParamsOperation Wrong(*Doc, 0, 0, 1, {Wide});
    EXPECT_THROW(Wrong.Swap(), Exception);
}

TEST(FormatUndoSteps, SectionSteps) {
    auto Doc = MakeEditableDoc();
    Doc->InitNew();
    TSection* First = Doc->AddSection(0);
    TSection* Second = Doc->Sections.back().get();
    SetParContent(*Doc, 0, TStreamBuilder().Run("one").Item(icSectionBreak, First->Ref()).Bytes());
    SetParContent(*Doc, 1, TextPar("two"));
    // Section 0 gets a break kind, a header and a page number start of its own, so that exchanging
    // and copying between the sections can be seen.
    First->SectFormat.BreakKind = sbNewPage;
    TField* Header = Doc->AddField(fkStory);
    First->HeaderFooters[hfHeader] = Header;
    First->PageNumberStart = 5;

    TChangeSectBreakOperation Break(*Doc, 0, sbOddPage);
    Break.Swap();
    EXPECT_EQ(First->SectFormat.BreakKind, sbOddPage);
    Break.Swap();
    EXPECT_EQ(First->SectFormat.BreakKind, sbNewPage);
    // The second paragraph does not end in a section break, so there is nothing to change and the
    // step throws.
    TChangeSectBreakOperation NoBreak(*Doc, 1, sbOddPage);
    EXPECT_THROW(NoBreak.Swap(), Exception);

    // Both sections trade their settings, so the slot that gives up the header takes the other
    // section's null pointer.
    TExchangeSectFormattingOperation Exchange(*Doc, First, Second);
    Exchange.Swap();
    EXPECT_EQ(Second->HeaderFooters[hfHeader], Header);
    EXPECT_EQ(First->HeaderFooters[hfHeader], nullptr);
    EXPECT_EQ(Second->PageNumberStart, 5);
    Exchange.Swap();
    EXPECT_EQ(First->HeaderFooters[hfHeader], Header);

    // Kept before the assignment overwrites it, because undo must bring back this value and not
    // some fixed default.
    const int32_t OwnStart = Second->PageNumberStart;
    TAssignSectOperation Assign(*Doc, Second, First);
    Assign.Redo();
    EXPECT_EQ(Second->PageNumberStart, 5);
    // The same field pointer is expected, so the assignment shares the header field and does not
    // make a second one.
    EXPECT_EQ(Second->HeaderFooters[hfHeader], Header);
    Assign.Swap();
    EXPECT_EQ(Second->PageNumberStart, OwnStart);
    EXPECT_EQ(Second->HeaderFooters[hfHeader], nullptr);

    // The empty braces set every slot to null, so this step takes all headers and footers away.
    // The next Swap must bring back the same field.
    std::array<TField*, HeaderFooterSlotCount> None{};
    TChangeSectHeadersOperation Headers(*Doc, First, None);
    Headers.Swap();
    EXPECT_EQ(First->HeaderFooters[hfHeader], nullptr);
    Headers.Swap();
    EXPECT_EQ(First->HeaderFooters[hfHeader], Header);

    // Page numbers only leave the columns alone.
    TFormatSectOperation::TBlock Block{DefaultSectionFormat, 3, 1};
    // The column count differs from the section's own on purpose: the step for page numbers only
    // must ignore it, and the step for the whole format must write it.
    Block.Format.ColumnCount = 3;
    TFormatSectOperation Numbers(*Doc, 0, 0, true, {Block});
    Numbers.Swap();
    EXPECT_EQ(First->PageNumberStyle, 3);
    EXPECT_EQ(First->PageNumberStart, 1);
    EXPECT_NE(First->SectFormat.ColumnCount, 3);
    Numbers.Swap();
    EXPECT_EQ(First->PageNumberStart, 5);
    // Sections 0 to 1 need one block each, so the same block is passed twice.
    TFormatSectOperation Whole(*Doc, 0, 1, false, {Block, Block});
    Whole.Swap();
    EXPECT_EQ(First->SectFormat.ColumnCount, 3);
    EXPECT_EQ(Second->SectFormat.ColumnCount, 3);
    Whole.Swap();
    EXPECT_EQ(First->SectFormat.ColumnCount, DefaultSectionFormat.ColumnCount);
}

TEST(FormatUndoSteps, NoteSettingsAndNoteKinds) {
    auto Doc = MakeEditableDoc();
    Doc->InitNew();
    TSection* First = Doc->AddSection(0);
    TSection* Second = Doc->Sections.back().get();
    SetParContent(*Doc, 0, TStreamBuilder().Run("one").Item(icSectionBreak, First->Ref()).Bytes());
    SetParContent(*Doc, 1, TextPar("two"));
    // A copy, because the step changes the section's own settings and the old placement is needed
    // for the check after undo.
    const TNoteSettings OldEnd = First->EndnoteSettings;
    TNoteSettings Foot = First->FootnoteSettings, End = OldEnd;
    Foot.NumberStyle = 2;
    End.Placement = 3;
    // Only the first section changes, but the endnote placement holds everywhere.
    TFormatNotesOperation Step(*Doc, 0, 0, {Foot}, {End}, Doc->FootnoteRefFormat, Doc->EndnoteRefFormat);
    Step.Swap();
    EXPECT_TRUE(Step.Changed);
    EXPECT_EQ(First->FootnoteSettings.NumberStyle, 2);
    // The step names only section 0, but the endnote placement must reach this section too.
    EXPECT_EQ(Second->EndnoteSettings.Placement, 3);
    Step.Swap();
    EXPECT_EQ(First->EndnoteSettings.Placement, OldEnd.Placement);
    // Built from the values the section already has, so the step has to notice that nothing
    // differs and leave Changed false.
    TFormatNotesOperation Same(*Doc, 0, 0, {First->FootnoteSettings}, {First->EndnoteSettings}, Doc->FootnoteRefFormat,
                               Doc->EndnoteRefFormat);
    Same.Swap();
    EXPECT_FALSE(Same.Changed);

    TField* Ref = Doc->AddField(fkNoteRef);
    TField* Text = Doc->AddField(fkNoteText);
    Ref->LinkedField = Text;
    // The step is given the reference, but the flag checked is on the note text, which it reaches
    // through LinkedField.
    TConvertNotesOperation Convert(*Doc, {Ref});
    Convert.Swap();
    EXPECT_EQ(Text->IsEndnote, 1);
    Convert.Swap();
    EXPECT_EQ(Text->IsEndnote, 0);
}

TEST(FormatUndoSteps, DocumentSettingsExchange) {
    auto Doc = MakeEditableDoc();
    TDocProps Props;
    Props.Title = u"Report";
    TChangeDocPropsOperation PropsStep(*Doc, Props);
    TChangeDefLangOperation Language(*Doc, 1031);
    TNoteSeparatorOperation Separator(*Doc, 2);
    TChangeHyphOptionsOperation Hyphenation(*Doc, 1, 180, 3);
    // Only the default tab distance is requested: the tab set is unset, and there is no fragment
    // to apply one to.
    TFormatTabsOperation Tabs(*Doc, 1440, UnsetInt32, nullptr);
    auto Read = [&Doc] {
        return WideToUtf8(Doc->DocProps.Title) + "," + std::to_string(Doc->DefaultLanguage) + "," +
               std::to_string(Doc->NoteSeparator) + "," + std::to_string(Doc->HyphenateAuto) + "," +
               std::to_string(Doc->HyphenationZone) + "," + std::to_string(Doc->HyphenationLimit) + "," +
               std::to_string(Doc->DefaultTab);
    };
    const std::string Before = Read();
    // The steps run through their base class and all change the same document, so the string read
    // afterwards shows that none disturbs the values of another.
    for (TSubOperation* S : std::initializer_list<TSubOperation*>{&PropsStep, &Language, &Separator, &Hyphenation, &Tabs})
        S->Swap();
    EXPECT_EQ(Read(), "Report,1031,2,1,180,3,1440");
    // Taken back in reverse order, as an undo list does it.
    for (TSubOperation* S : std::initializer_list<TSubOperation*>{&Tabs, &Hyphenation, &Separator, &Language, &PropsStep})
        S->Swap();
    EXPECT_EQ(Read(), Before);
}

TEST(FormatUndoSteps, TabSetGoesToTheFragmentThroughANestedChange) {
    auto Doc = MakeEditableDoc();
    for (int32_t I = 0; I < 3; ++I) SetParContent(*Doc, I, TextPar("p"));
    TCompoundFragment* Target = AcquireFragment();
    // The range runs from paragraph 1, offset 0, to paragraph 2, offset 1, so paragraph 0 must
    // stay unchanged.
    Target->SetSingleRange(1, 0, 2, 1);
    TFormatTabsOperation Step(*Doc, Doc->DefaultTab, 4, Target);
    // The test gives up its hold before the step has run, so the step must keep what it needs of
    // the fragment for itself.
    ReleaseFragment(Target);
    const std::string Before = DumpDoc(*Doc);
    Step.Swap();
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paTabs), GetParFormatField(DefaultParFormat, paTabs));
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paTabs), 4);
    EXPECT_EQ(GetParFormatField(Doc->Pars[2]->ParFormat, paTabs), 4);
    Step.Swap();
    EXPECT_EQ(DumpDoc(*Doc), Before);
    // Applying again after undo checks that the nested change can be repeated and not only taken
    // back once.
    Step.Swap();
    EXPECT_EQ(GetParFormatField(Doc->Pars[2]->ParFormat, paTabs), 4);
}

TEST(FormatUndoSteps, ListLevelAndDefinition) {
    auto Doc = MakeEditableDoc();
    TAutoList* List = Doc->AddList();
    TCharFormat Red = ClearCharFormat;
    Red[csTextColor] = 0xFF;
    TFormatListLevelOperation Level(*Doc, List, 2, Red);
    Level.Swap();
    EXPECT_EQ(List->Levels[2].CharFormat[csTextColor], 0xFF);
    Level.Swap();
    EXPECT_NE(List->Levels[2].CharFormat[csTextColor], 0xFF);
    // Levels are numbered from 0 to 8, so 9 is the first one outside. The constructor accepts it
    // and Swap throws.
    TFormatListLevelOperation Outside(*Doc, List, 9, Red);
    EXPECT_THROW(Outside.Swap(), Exception);

    TAutoList Definition;
    // Starts as a copy of the list, so the step differs from it only in the two values set below.
    Definition.Assign(*List);
    Definition.Levels[0].NumberStyle = nsUpperRoman;
    Definition.SingleLevel = 1;
    TFormatAutoListOperation Whole(*Doc, List, Definition);
    Whole.Swap();
    EXPECT_EQ(List->Levels[0].NumberStyle, nsUpperRoman);
    EXPECT_EQ(List->SingleLevel, 1);
    Whole.Swap();
    EXPECT_EQ(List->Levels[0].NumberStyle, nsDecimal);
    EXPECT_EQ(List->SingleLevel, 0);
}

TEST(FormatUndoSteps, StyleSheetChangeMovesParagraphsOfADeletedStyle) {
    auto Doc = MakeEditableDoc();
    TStyleList& Old = *Doc->Styles;
    Old.Items.clear();
    Old.Add("Normal");
    Old.Add("Body")->BasedOn = 0;
    Old.Add("Quote")->BasedOn = 1;   // deleted: its paragraphs go to "Body"
    Old.Add("Note");
    for (int32_t I = 0; I < 4; ++I) {
        SetParContent(*Doc, I, TextPar("p"));
        SetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paStyle, I);
    }
    auto Info = std::make_unique<TFormatStyleListInfo>();
    Info->NewStyles = std::make_unique<TStyleList>(Doc.get());
    for (const char* Name : {"Normal", "Body", "Note"}) Info->NewStyles->Add(Name);
    Info->NewStyles->At(1)->BasedOn = 0;
    // The number refers to the old list, where 2 is "Quote". In the new list the same number is
    // "Note", so mixing up the two lists would give wrong styles.
    Info->DeletedStyles = {2};
    TFormatStyleListOperation Step(*Doc, std::move(Info));
    const std::string Before = DumpDoc(*Doc);
    Step.Redo();
    EXPECT_EQ(Doc->Styles->Count(), 3);
    auto StyleOf = [&Doc](int32_t I) { return GetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paStyle); };
    EXPECT_EQ(StyleOf(0), 0);
    EXPECT_EQ(StyleOf(1), 1);
    EXPECT_EQ(StyleOf(2), 1);   // the base style
    EXPECT_EQ(StyleOf(3), 2);   // moved down by the deletion
    // The step must remember which paragraphs it moved: after the change two of them have style 1,
    // and their numbers alone no longer tell which one came from "Quote".
    Step.Swap();
    EXPECT_EQ(Doc->Styles->Count(), 4);
    EXPECT_EQ(DumpDoc(*Doc), Before);
    Step.Redo();
    EXPECT_EQ(StyleOf(2), 1);
    EXPECT_EQ(StyleOf(3), 2);
}

TEST(FormatUndoSteps, FieldMarksComeBackInTheirOrderAmongOtherMarks) {
    auto Doc = MakeEditableDoc();
    TField* A = Doc->AddField(fkBookmark);
    TField* B = Doc->AddField(fkBookmark);
    TField* C = Doc->AddField(fkBookmark);
    SetParContent(*Doc, 0, TStreamBuilder()
                               .Run("x")
                               .Item(icFieldStart, A->Ref())
                               .Item(icFieldStart, B->Ref())
                               .Item(icFieldStart, C->Ref())
                               .Run("yz")
                               .Item(icFieldEnd, C->Ref())
                               .Item(icFieldEnd, B->Ref())
                               .Item(icFieldEnd, A->Ref())
                               .Mark());
    const std::string Before = DumpDoc(*Doc);
    auto Step = TInsDelFieldOperation::Removal(*Doc, B);
    Step->Swap();
    EXPECT_EQ(Doc->Fields.size(), 2u);
    // The rank is the number of other marks that stand before this one at the same offset. At the
    // start that is A's, and at the end C's, so both are 1. Without the ranks undo could not
    // restore the nesting.
    EXPECT_EQ(Step->StartRank, 1);
    EXPECT_EQ(Step->EndRank, 1);
    // Field marks are items and not characters: x, y, z and the paragraph mark make 4.
    EXPECT_EQ(Doc->Pars[0]->Text.Size, 4);
    Step->Swap();
    EXPECT_EQ(DumpDoc(*Doc), Before);
    EXPECT_TRUE(Doc->Switch(dsFieldIndexStale));
    // Removes the field once more, so that the step owns it when it is destroyed.
    Step->Swap();
    Step.reset();   // frees the field it holds
    EXPECT_EQ(Doc->Fields.size(), 2u);

    auto New = std::make_unique<TField>(fkBookmark);
    // New is moved into the step below, so the plain pointer is kept to look at the field
    // afterwards.
    TField* Raw = New.get();
    auto Insert = TInsDelFieldOperation::Insertion(*Doc, std::move(New), PosAt(0, 0), PosAt(0, 1));
    Insert->Swap();
    // Putting marks back has been seen to leave the field index stale, so it is rebuilt before the
    // ranges are read.
    Doc->RebuildFieldIndex();
    EXPECT_EQ(Raw->Range.Start.Offset, 0);
    EXPECT_EQ(Raw->Range.End.Offset, 1);
    EXPECT_EQ(Doc->Fields.size(), 3u);
}

TEST(FormatUndoSteps, FieldCodeAndType) {
    auto Doc = MakeEditableDoc();
    TField* F = Doc->AddField(fkField, ftPage);
    F->CodeText = u"PAGE";
    TEditFieldOperation Edit(*Doc, F, u"PAGE \\* roman");
    Edit.Swap();
    EXPECT_EQ(F->CodeText, u"PAGE \\* roman");
    Edit.Swap();
    EXPECT_EQ(F->CodeText, u"PAGE");
    // Type and code change in one step, and one Swap must bring back both.
    TChangeFieldPropsOperation Props(*Doc, F, ftHyperlink, u"HYPERLINK \"a\"");
    Props.Swap();
    EXPECT_EQ(F->FieldType, ftHyperlink);
    Props.Swap();
    EXPECT_EQ(F->FieldType, ftPage);
    EXPECT_EQ(F->CodeText, u"PAGE");
}

TEST(FormatUndoSteps, RowFormatChangesKeepOnlyTheWordsThatDifferAndRestoreThemWhole) {
    auto Doc = MakeEditableDoc();
    Doc->InitNew();
    TTableRow* Row = Doc->AddTableRow();
    Row->LeftEdge = 100;
    Row->Cells = {TTableCell{1540}, TTableCell{2980}};
    Row->Cells[0].Format.Borders[1] = TBorderLine{10, 1, 0, 0};
    Row->Format.Paddings = {108, 0, 108, 0};
    Row->PercentWidth = 1;
    TRowChangeRecord Record;
    // Must come before the edits below, since the step later compares the row with what was
    // captured here.
    Record.Capture({Row});
    Record.ScrollBefore = TPoint{1, 2};
    Record.ScrollAfter = TPoint{3, 4};
    const std::vector<int32_t> Before = RowFormatWords(*Row);
    // One edge, one cell border width, the header flag, and a new cell.
    Row->Cells[1].RightEdge = 2000;
    Row->Cells[0].Format.Borders[1].Width = 30;
    Row->Format.HeaderRow = 1;
    Row->Cells.push_back(TTableCell{4420, 1, 1});
    Row->Cells[2].Format.VerticalAlign = 2;
    const std::vector<int32_t> After = RowFormatWords(*Row);
    // The row has already been edited when the step is made, so here the first Swap takes the
    // change back, and Redo then applies it.
    TFormatRowsOperation Step(*Doc, Record);
    // Four changed words, the count, and the new cell's words that are not zero
    // (edge, flags, four margins, three border colours... ): pairs, not formats.
    int32_t Changed = 0;
    // The two lists differ in length because of the new cell. A word past the end of the shorter
    // one counts as 0, so only its words that are not zero are counted.
    for (size_t W = 0; W < std::max(Before.size(), After.size()); ++W)
        Changed += (W < Before.size() ? Before[W] : 0) != (W < After.size() ? After[W] : 0);
    // Two numbers are kept for each changed word, and two more besides.
    EXPECT_EQ(Step.Differences.size(), size_t(2 * Changed + 2));
    EXPECT_LT(Changed, 20);
    Doc->SetSwitch(dsUndoRunning, true);
    Step.Swap();
    Doc->SetSwitch(dsUndoRunning, false);
    EXPECT_EQ(RowFormatWords(*Row), Before);
    EXPECT_EQ(Row->Cells.size(), 2u);
    EXPECT_EQ(Row->Cells[0].Format.Borders[1].Width, 10);
    EXPECT_EQ(Row->Format.HeaderRow, 0);
    EXPECT_EQ(Row->PercentWidth, 1);   // as it was, not computed again from the edges
    // Undo asks for the scroll position from before the change, and Redo further down for the one
    // after it.
    EXPECT_EQ(Doc->CurrentPostActions().ScrollX, 1);
    EXPECT_TRUE(Row->Changed);
    Step.Redo();
    EXPECT_EQ(RowFormatWords(*Row), After);
    EXPECT_EQ(Row->Cells[2].Format.VerticalAlign, 2);
    EXPECT_EQ(Doc->CurrentPostActions().ScrollX, 3);
}

TEST(FormatUndoSteps, RowFormatWordsHoldEveryFieldOfTheBlock) {
    // The fields get values of their own, some of them negative, so that a field left out or put
    // in the wrong place makes the copy differ.
    TTableRow Row;
    Row.LeftEdge = -40;
    Row.PercentWidth = 5000;
    Row.Format.Height = -720;
    Row.Format.PreferredWidth = 4000;
    Row.Format.WidthUnit = 2;
    Row.Format.Paddings = {1, 2, 3, 4};
    Row.Format.Borders[5] = TBorderLine{15, 1, 0x00FF00, 20};
    Row.Format.Background = 0x123456;
    Row.Format.PatternColor = 7;
    Row.Format.Shading = 2500;
    Row.Format.Alignment = 2;
    Row.Format.KeepTogether = 1;
    Row.Format.HeaderRow = 1;
    Row.Cells = {TTableCell{1000, 1, 1}, TTableCell{3000}};
    Row.Cells[1].Format.Paddings = {5, 6, 7, 8};
    Row.Cells[1].Format.RelativeWidth = 1;
    Row.Cells[1].Format.VerticalAlign = 1;
    Row.Cells[1].Format.Borders[3] = TBorderLine{30, 1, 0xFF, 0};
    Row.Cells[1].Format.Background = 0xABCDEF;
    Row.Cells[1].Format.PatternColor = 9;
    Row.Cells[1].Format.Shading = 10000;
    TTableRow Copy;
    SetRowFormatWords(Copy, RowFormatWords(Row));
    EXPECT_TRUE(RowFormatOf(Copy) == RowFormatOf(Row));
    // Damaged words: a count past what the words hold or past the limit.
    std::vector<int32_t> Words = RowFormatWords(Row);
    Words[RowFormatCountWord] = 1000;
    SetRowFormatWords(Copy, Words);
    // Copy had two cells from the call above. The false count of 1000 must neither add cells nor
    // lead to reading past the end of the words.
    EXPECT_EQ(Copy.Cells.size(), 2u);
}

} // namespace
} // namespace qv
