/*
 * Exercises the document object as a whole: its initial state, the paragraph runs of its stories,
 * switch and critical-change brackets, file names, drawing order and what its destructor releases.
 * The last test assembles a complete document in code, creating lists, sections and fields first
 * so that paragraph content can refer to them through Ref. Several tests touch process-wide state,
 * such as the options, the open-document finder and the failed-change record, and set it back
 * themselves.
 */
#include "document/Doc.h"
#include "foundation/PNG.h"
#include "foundation/Options.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/ObjectRefs.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "foundation/Constants.h"
#include "platform/Exception.h"
#include "tests/TestSupport.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace qv {
namespace QV_FILE_NS {

using test::ShowText;
using test::TStreamBuilder;

TEST(Doc, NewDocumentIsReadyAndUntitled) {
    TDoc Doc(true);
    EXPECT_EQ(Doc.ParCount(), 1);
    EXPECT_EQ(Doc.ParLength(0), 0);
    EXPECT_TRUE(Doc.Switch(dsHeadless));
    EXPECT_TRUE(Doc.Switch(dsFieldIndexStale));
    // The constructing switch must be down again once the constructor has returned.
    EXPECT_FALSE(Doc.Switch(dsConstructing));
    EXPECT_EQ(Doc.Sections.size(), 1u);
    EXPECT_EQ(Doc.FootnoteRefFormat[csScript], 1);
    // The format sets the script and leaves the size unset, so a reference mark does not impose a
    // size of its own.
    EXPECT_EQ(Doc.FootnoteRefFormat[csSize], UnsetInt32);
    EXPECT_TRUE(IsFragmentEmpty(Doc.Selection.get()));
    EXPECT_EQ(Doc.SafeCopyIndex, UnsetInt32);
    EXPECT_FALSE(Doc.NeedsSaving());

    Doc.InitNew();
    TPar& First = *Doc.Pars[0];
    // InitNew gives the first paragraph its mark, where ParLength was 0 before. The text view
    // shows the mark alone; the content view below also shows the size item in front of it.
    EXPECT_EQ(ShowText(First.TextBytes()), "<2>");
    EXPECT_EQ(First.Content.AsText(), TStreamBuilder().Item(csSize, 20).Mark().Bytes());
    EXPECT_TRUE(Doc.Switch(dsUntitled));
    EXPECT_TRUE(Doc.NeedsSaving());
    EXPECT_FALSE(Doc.IsTemplate());
    EXPECT_FALSE(Doc.Switch(dsViewNotReady));

    TDoc Next(false);   // without window code it is headless too
    // Serials are handed out in order of construction, so this holds only while no other document
    // is created between the two.
    EXPECT_EQ(Next.DocSerial, Doc.DocSerial + 1);
    EXPECT_TRUE(Next.Switch(dsHeadless));
    EXPECT_EQ(Next.Window, nullptr);
}

TEST(Doc, StoriesAreConsecutiveRuns) {
    TDoc Doc(true);
    EXPECT_EQ(Doc.StoryOfPar(0), stMain);
    // Index 1 is past the only paragraph. Such an index counts as the last story, headers and
    // footers.
    EXPECT_EQ(Doc.StoryOfPar(1), stHeadersFooters);
    // An empty story has its last paragraph one before its first, so a loop from first to last
    // runs zero times.
    EXPECT_EQ(Doc.LastParOfStory(stFootnotes), Doc.FirstParOfStory(stFootnotes) - 1);

    // The paragraphs are added in the reverse of their stored order. Each goes to the end of its
    // own story, so the header, added first, is pushed from index 1 to index 3.
    TPar* Header = Doc.AddPar(stHeadersFooters);
    TPar* Note = Doc.AddPar(stFootnotes);
    TPar* Main = Doc.AddPar(stMain);
    // The counts run main text, footnotes, endnotes, headers and footers, which is also the order
    // of the paragraphs.
    EXPECT_EQ(Doc.StoryParCounts, (std::array<int32_t, 4>{2, 1, 0, 1}));
    EXPECT_EQ(Doc.Pars[1].get(), Main);
    EXPECT_EQ(Doc.Pars[2].get(), Note);
    EXPECT_EQ(Doc.Pars[3].get(), Header);
    EXPECT_EQ(Header->Index, 3);
    EXPECT_EQ(Doc.StoryOfPar(2), stFootnotes);
    EXPECT_EQ(Doc.FirstParOfStory(stHeadersFooters), 3);
    EXPECT_EQ(Doc.LastParOfStory(stEndnotes), 2);
    // Indexes out of range are tolerated: the length is 0 and the paragraph is null.
    EXPECT_EQ(Doc.ParLength(99), 0);
    EXPECT_EQ(Doc.Par(-1), nullptr);

    EXPECT_TRUE(Doc.IsParDimmed(3));
    EXPECT_FALSE(Doc.IsParDimmed(0));
    TField* Story = Doc.AddField(fkStory);
    // Editing the header turns the dimming round: paragraph 3 becomes clear and the footnote in
    // paragraph 2 is dimmed.
    Doc.EditedHeaderFooter = Story;
    EXPECT_FALSE(Doc.IsParDimmed(3));
    EXPECT_TRUE(Doc.IsParDimmed(2));
    Doc.SetSwitch(dsPreviewOnly, true);
    EXPECT_FALSE(Doc.IsParDimmed(2));
}

TEST(Doc, StateSwitchesPushAndPop) {
    TDoc Doc(true);
    Doc.SetSwitch(dsViewChanging, true);
    // The switch is already on. The pop has to bring back the old value, on, and not simply turn
    // the switch off.
    Doc.PushStateOn(dsViewChanging);
    Doc.PopState();
    EXPECT_TRUE(Doc.Switch(dsViewChanging));

    Doc.PushStateOff(dsViewChanging);
    Doc.PushStateOn(dsKeepView);
    EXPECT_FALSE(Doc.Switch(dsViewChanging));
    EXPECT_TRUE(Doc.Switch(dsKeepView));
    // Two pops undo two different switches, the last push first.
    Doc.PopStates(2);
    EXPECT_TRUE(Doc.Switch(dsViewChanging));
    EXPECT_FALSE(Doc.Switch(dsKeepView));

    EXPECT_EQ(Doc.SwitchStackCapacity(), 32);
    std::vector<bool> Before;
    for (int I = 100; I < 150; ++I) Before.push_back(Doc.Switch(uint8_t(I)));
    for (int I = 0; I < 40; ++I) {
        Doc.PushStateOn(uint8_t(100 + I % 50));
        if (I == 16) {
            // The sizes fit two slots for each push: the 17th push needs 34 and the stack doubles
            // from 32 to 64, the 33rd needs 66 and it doubles to 128.
            EXPECT_EQ(Doc.SwitchStackCapacity(), 64);
        }
    }
    EXPECT_EQ(Doc.SwitchStackCapacity(), 128);
    Doc.PopStates(40);
    EXPECT_EQ(Doc.SwitchStackTop(), 0);
    for (int I = 100; I < 150; ++I) EXPECT_EQ(Doc.Switch(uint8_t(I)), Before[size_t(I - 100)]) << I;
    Doc.PopState();   // an unpaired pop changes nothing
    EXPECT_TRUE(Doc.Switch(dsViewChanging));

    // The guard restores the switch on every way out.
    try {
        // Leaving the block by the exception must run the guard's destructor, which turns the
        // switch on again and empties the stack.
        TStateSwitchGuard Guard(Doc, dsViewChanging, false);
        EXPECT_FALSE(Doc.Switch(dsViewChanging));
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(Doc.Switch(dsViewChanging));
    EXPECT_EQ(Doc.SwitchStackTop(), 0);
}

TEST(Doc, CriticalChangeBracketCannotBeLeftRaised) {
    TDoc A(true), B(true);
    // The failed-change record outlives a single test, so it is cleared first to make the null
    // check below meaningful.
    ClearFailedChange();
    {
        TCriticalChangeGuard Outer(A);
        EXPECT_EQ(CriticalChangeDepth(), 1);
        EXPECT_EQ(DocInCriticalChange(), &A);
        {
            TCriticalChangeGuard Inner(B);
            // The innermost bracket names the document; when it closes, the outer document is
            // current again.
            EXPECT_EQ(DocInCriticalChange(), &B);
        }
        EXPECT_EQ(DocInCriticalChange(), &A);
    }
    EXPECT_EQ(CriticalChangeDepth(), 0);
    EXPECT_EQ(DocInCriticalChange(), nullptr);
    // Leaving a bracket normally records no failure.
    EXPECT_EQ(DocOfFailedChange(), nullptr);

    EXPECT_THROW(
        {
            TCriticalChangeGuard Guard(B);
            throw Exception("broken");
        },
        Exception);
    EXPECT_EQ(CriticalChangeDepth(), 0);
    // The depth is back at zero although the change failed, and the document it failed in stays on
    // record until it is cleared.
    EXPECT_EQ(DocOfFailedChange(), &B);
    ClearFailedChange();
}

TDoc* NameOneIsOpen(const std::string& Name) {
    static TDoc Open(true);
    // The length is tested first, since Name.size() - 9 would wrap round for a shorter name. The
    // static document is built on the first call and stays alive until the program ends.
    return Name.size() >= 9 && Name.compare(Name.size() - 9, 9, "Doc01.rtf") == 0 ? &Open : nullptr;
}

TEST(Doc, DefaultFileNamesCountAndSkipOpenDocuments) {
    TDoc Doc(true);
    Options.NewDoc_Index = 99;
    const std::string Folder = DefaultFilesFolder();
    EXPECT_EQ(Doc.MakeDefaultFileName(), Folder + "Doc99.rtf");
    // Each call uses up a number, and the two-digit counter goes from 99 back to 01.
    EXPECT_EQ(Doc.MakeDefaultFileName(), Folder + "Doc01.rtf");
    Options.NewDoc_Index = 1;
    SetOpenDocFinder(NameOneIsOpen);
    // Number 1 is reported as open and skipped, so Doc02 is given out and the next call continues
    // with 3.
    EXPECT_EQ(Doc.MakeDefaultFileName(), Folder + "Doc02.rtf");
    SetOpenDocFinder(nullptr);
    Doc.FormatId = 2;
    EXPECT_EQ(Doc.MakeDefaultFileName(), Folder + "Doc03.docx");
    // The counter is global and is put back for later tests.
    Options.NewDoc_Index = 1;
}

TEST(Doc, FileNamesFromTheText) {
    InitConstants({});
    // The control character and the colon each turn into a blank, and the two blanks are not
    // merged. What is left blank at the edges is trimmed.
    EXPECT_EQ(CleanFileName("  a\x01:b*c?\x93 ", false), "a  b c");
    // With true the colon survives, but the control character still becomes a blank.
    EXPECT_EQ(CleanFileName("  a\x01:b ", true), "a :b");

    TDoc Doc(true);
    Doc.InitNew();
    // A document without text returns the name it was given.
    EXPECT_EQ(Doc.SuggestFileNameFromText("Doc01.rtf", false), "Doc01.rtf");

    TPar* Title = Doc.AddPar(stMain);
    TStreamBuilder S;
    S.Run("Report: Q3/Q4 results - ").Item(icSpecialChar, tcEmDash).Mark();
    Title->SetContent(S.Data(), S.Size());
    // Paragraph 0 is still empty, so the title comes from paragraph 1. The trailing hyphen and
    // dash are cut off, and the extension is taken from the given name.
    EXPECT_EQ(Doc.SuggestFileNameFromText("Doc01.rtf", false), "Report  Q3 Q4 results.rtf");
    EXPECT_EQ(Doc.SuggestFileNameFromText("Doc01.rtf", true), "Report: Q3/Q4 results");

    const std::string Long(150, 'w');
    TStreamBuilder L;
    L.Run(Long).Mark();
    Doc.Pars[0]->SetContent(L.Data(), L.Size());
    // Paragraph 0 has text now and wins. Its 150 letters are cut to 100, with the extension added
    // on top.
    EXPECT_EQ(Doc.SuggestFileNameFromText("Doc01.rtf", false), std::string(100, 'w') + ".rtf");
}

TEST(Doc, SortComparisons) {
    const int32_t Records[] = {5, -2};
    EXPECT_GT(CompareLeadingInts(&Records[0], &Records[1]), 0);
    EXPECT_EQ(CompareLeadingInts(&Records[1], &Records[1]), 0);

    TDoc Doc(true);
    TShape* Back = Doc.AddShape();
    TShape* Front = Doc.AddShape();
    TShape* Header = Doc.AddShape();
    Back->Props.ZOrder = 1;
    Front->Props.ZOrder = 9;
    Header->Props.ZOrder = 50;
    Header->StoryKind = HeaderFooterStoryKind;
    EXPECT_LT(CompareShapesForDrawing(Back, Front), 0);
    // The story counts before the z-order: the header shape sorts ahead of a body shape although
    // its order is 50 against 1.
    EXPECT_LT(CompareShapesForDrawing(Header, Back), 0);
    EXPECT_GT(CompareShapesForDrawing(Front, Header), 0);
}

TEST(Doc, DestroyingFreesWhatTheDocumentOwnsAndItsTempCopy) {
    test::TScratchFolder Scratch;
    const std::string TempName = Scratch.File("~Qvl1.tmp");
    test::WriteFile(TempName, "working copy");
    // Baselines are taken because other live documents may hold references or pictures; only the
    // difference belongs to this document.
    const int32_t RefsBefore = LiveRefCount();
    const int64_t PicturesBefore = LoadedPictureTotal;
    std::string Backing;
    {
        auto Doc = std::make_unique<TDoc>(true);
        Doc->AddField(fkBookmark);
        Doc->AddList();
        TPNGImage Png;
        Png.SetSize(2, 2, 24);
        TMemory PngBytes;
        Png.SaveToStream(PngBytes);
        TDocGraphic& Picture = *Doc->AddShape()->Picture;
        Picture.StoreData({}, PngBytes.Data, PngBytes.Size);
        Picture.Kind = pkPng;
        Picture.SetUnloaded(false);
        // The name is copied out because the picture dies with the document, and the check for its
        // deleted file comes after that.
        Backing = Picture.FileName;
        Doc->AddTableRow();
        Doc->TempCopyName = TempName;
        Doc->SetSwitch(dsTempCopy, true);
        SetActiveDoc(Doc.get());
        // Two by two pixels at 24 bits take 2 * 2 * 3 = 12 bytes.
        EXPECT_EQ(LoadedPictureTotal, PicturesBefore + 2 * 2 * 3);
    }
    EXPECT_EQ(LiveRefCount(), RefsBefore);
    EXPECT_EQ(LoadedPictureTotal, PicturesBefore);
    EXPECT_FALSE(std::ifstream(Backing).good());
    // The destructor must also clear the active document, or the global pointer would refer to
    // freed memory.
    EXPECT_EQ(ActiveDoc(), nullptr);
    EXPECT_FALSE(std::ifstream(TempName).good());
}

// The whole model at once: a document with formatted runs, two sections, a
// multilevel list, a hyperlink, a bookmark, a footnote and a header, built the
// way the readers build it.
TEST(Doc, BuildsAWholeDocumentInCode) {
    TDoc Doc(true);
    Doc.InitNew();

    TAutoList* Outline = Doc.AddList();
    for (int32_t L = 0; L < ListLevelCount; ++L) {
        // The first character has the level number as its code and marks where the number goes. It
        // is built by count because for level 0 it is a null character, which would end a plain
        // literal.
        Outline->Levels[size_t(L)].LevelText = WideString(1, char16_t(L)) + u".";
        Outline->Levels[size_t(L)].NumberStyle = L == 1 ? nsLowerLetter : nsDecimal;
    }
    TSection* First = Doc.AddSection(0);   // ends at the break; the original section is the last
    First->SectFormat.BreakKind = sbContinuous;
    TField* Link = Doc.AddField(fkField, ftHyperlink);
    Link->CodeText = BuildHyperlinkFieldCode("https://example.org", "", u"");
    TField* Mark = Doc.AddField(fkBookmark);
    Mark->CodeText = u"Intro";
    TField* NoteRef = Doc.AddField(fkNoteRef);
    NoteRef->NoteFlags = nfAutoNumbered;
    TField* NoteBody = Doc.AddField(fkNoteText);
    // Reference and note text point at each other, so either one leads to its partner.
    NoteRef->LinkedField = NoteBody;
    NoteBody->LinkedField = NoteRef;
    TField* HeaderStory = Doc.AddField(fkStory);
    Doc.Sections.back()->HeaderFooters[hfHeader] = HeaderStory;

    auto Set = [](TPar& P, const TStreamBuilder& S) { P.SetContent(S.Data(), S.Size()); };
    // Field items carry the Ref of their field, and each start needs its matching end. This
    // paragraph closes with the section break instead of a paragraph mark, which ends the first
    // section here.
    Set(*Doc.Pars[0], TStreamBuilder().AppendFormats().Item(icFieldStart, Mark->Ref()).Run("Intro")
                          .Item(icFieldEnd, Mark->Ref()).Item(csBold, 1).Run(" bold").Item(csBold, 0)
                          .Item(icFieldStart, NoteRef->Ref()).Item(icSpecialChar, tcAutoNoteNumber)
                          .Item(icFieldEnd, NoteRef->Ref()).Item(icSectionBreak, First->Ref()));
    TParFormat InList = DefaultParFormat;
    SetParFormatField(InList, paList, Outline->Ref());
    for (int32_t Level : {0, 1, 1, 0}) {
        TPar* Item = Doc.AddPar(stMain);
        // One format is reused for all four items; only the level changes before each copy.
        SetParFormatField(InList, paListLevel, Level);
        Item->ParFormat = InList;
        Set(*Item, TStreamBuilder().Run("Item at level " + std::to_string(Level)).Mark());
    }
    TPar* Linked = Doc.AddPar(stMain);
    Set(*Linked, TStreamBuilder().Run("See ").Item(icFieldStart, Link->Ref()).Item(csUnderline, ulSingle)
                     .Run("the site").Item(icFieldEnd, Link->Ref()).Item(csUnderline, ulNone).Mark());
    // The field that holds a story encloses the paragraph mark too, so its end item comes after
    // Mark.
    Set(*Doc.AddPar(stFootnotes), TStreamBuilder().Item(icFieldStart, NoteBody->Ref())
                                      .Item(icSpecialChar, tcAutoNoteNumber).Run(" A note.").Mark()
                                      .Item(icFieldEnd, NoteBody->Ref()));
    Set(*Doc.AddPar(stHeadersFooters), TStreamBuilder().Item(icFieldStart, HeaderStory->Ref()).Run("Header")
                                           .Mark().Item(icFieldEnd, HeaderStory->Ref()));

    // One opening paragraph, four list items and the link paragraph make indexes 0 to 5; the
    // footnote is 6 and the header 7.
    ASSERT_EQ(Doc.ParCount(), 8);
    for (const auto& P : Doc.Pars) {
        std::string Error;
        EXPECT_TRUE(P->CheckInvariants(&Error)) << Error;
    }
    EXPECT_EQ(ShowText(Doc.Pars[0]->TextBytes()), "Intro bold<16><3>");
    EXPECT_TRUE(Doc.Pars[0]->HasAutoNoteNumber());

    // Sections: the first ends with the break, the second holds the rest.
    EXPECT_EQ(Doc.SectionOfPar(0), First);
    EXPECT_EQ(Doc.SectionOfPar(3), Doc.Sections.back().get());
    EXPECT_EQ(First->LastPar, 0);
    EXPECT_EQ(Doc.Sections.back()->FirstPar, 1);
    EXPECT_EQ(Doc.Sections.back()->LastPar, 5);
    EXPECT_EQ(Doc.Sections.back()->Number, 1);
    EXPECT_EQ(Doc.PageSectionOfPar(3), First);   // back over the continuous break
    EXPECT_EQ(Doc.SectionOfPar(6), First);       // a footnote belongs to its reference's section
    TColumnPosition Column;
    Doc.Sections.back()->GetColumnPosition(0, Column);
    // After a continuous break the column width comes from the first section's page parameters.
    EXPECT_EQ(Column.Width, First->PageParams.TextWidth);

    // The list.
    EXPECT_TRUE(Doc.Pars[2]->IsNumbered());
    EXPECT_EQ(Doc.Pars[2]->List(), Outline);
    EXPECT_EQ(Outline->Kind(), 2);
    // The link paragraph never received the list format.
    EXPECT_FALSE(Doc.Pars[5]->IsNumbered());

    // Fields and bookmarks.
    EXPECT_EQ(Doc.FindBookmark("intro"), Mark);
    EXPECT_EQ(Doc.Bookmarks.size(), 1u);
    TDocRange Range;
    TDocPos InLink;
    MakePos(5, 6, InLink);
    EXPECT_EQ(Doc.FindFieldAt(InLink, &Range, ftHyperlink), Link);
    // "See " takes four characters and "the site" eight, so the link covers offsets 4 to 12, and
    // the position asked for, 6, lies inside.
    EXPECT_EQ(Range.Start.Offset, 4);
    EXPECT_EQ(Range.End.Offset, 12);
    AnsiString Address, Bookmark;
    ParseHyperlinkFieldCode(Link->CodeText, Address, Bookmark, nullptr);
    EXPECT_EQ(Address, "https://example.org");
    EXPECT_EQ(NoteBody->Range.Start.Par, 6);
    EXPECT_EQ(HeaderStory->Range.End.Par, 7);
    TDocPos InHeader;
    MakePos(7, 2, InHeader);
    // A story holder is found when it is asked for, never among "any" field.
    EXPECT_EQ(Doc.FindFieldAt(InHeader, nullptr, 255, fkStory), HeaderStory);
    EXPECT_EQ(Doc.FindFieldAt(InHeader, nullptr), nullptr);
    // The bookmark ended before the note reference began, so no field encloses its start.
    EXPECT_EQ(NoteRef->StartParent, nullptr);

    // Normalising the whole document keeps every paragraph whole.
    for (const auto& P : Doc.Pars) {
        P->Normalize();
        EXPECT_TRUE(P->CheckInvariants());
    }
}

} // namespace
} // namespace qv
