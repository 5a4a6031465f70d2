// The menus' special items after the program's own start-up: the Undo and Redo
// items name their operations, the bookmark and section items follow the
// document, and the context menu's items count and name what lies at the
// selection. A whole program run, so a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "foundation/Locale.h"
#include "layout/ContextMenu.h"
#include "proofing/SpellcheckManager.h"
#include "shell/Main.h"

#include <fstream>

namespace qv::test {
namespace QV_FILE_NS {

// Runs the whole program once per test and inspects it from inside. Each test puts a lambda into
// ProgramParts().StartupDone and then calls RunProgram; the lambda edits and selects in the live
// document, asks the hooks of MenuStateHooks, and copies the answers into locals captured by
// reference. The expectations run after RunProgram has returned, so the callback must be set first
// and may keep only plain values, not pointers into the program. The first test follows one edit
// through undo, redo and a bookmark; the second walks a table of selections over an RTF fixture
// and then reads captions from merged menus.
class MenuStateStartUpIsolated : public test::TStartUpFixture {};

TEST_F(MenuStateStartUpIsolated, SpecialItemsReadTheActiveDocument) {
    // Most starting values are the opposite of what is expected, so a callback that never ran
    // cannot look like success; HadDoc covers UndoBefore, whose expected value is empty as well.
    bool HadDoc = false;
    std::string UndoBefore, UndoAfter, RedoAfterUndo;
    bool BookmarksBefore = true, BookmarksAfter = false;
    int32_t BreakKind = 0;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        const TMenuStateHooks& H = MenuStateHooks();
        // Leaving here keeps HadDoc false, and the ASSERT after the run then stops the test before
        // the other values are judged.
        if (!Doc || !H.UndoOperationName || !H.HasBookmarks || !H.SectionBreakKindAtCaret) return;
        HadDoc = true;
        UndoBefore = H.UndoOperationName(false);
        BookmarksBefore = H.HasBookmarks();
        WideString Typed = u"Two words";
        int32_t Flags = isUnicodeText;
        // The edit receives its arguments as pointers, so Typed and Flags have to stay alive until
        // the call returns.
        Doc->PerformEdit(13, {&Typed, &Flags});
        UndoAfter = H.UndoOperationName(false);
        Doc->Undo(true);
        // The argument chooses the side: false names what Undo would take back, true what Redo
        // would bring back. After the Undo above, the typing has moved to the redo side.
        RedoAfterUndo = H.UndoOperationName(true);
        BreakKind = H.SectionBreakKindAtCaret();
        // The typed text must be back before the selection below, as offsets 0 to 3 are meant to
        // cover "Two", the text that gets the bookmark.
        Doc->Redo();
        Doc->SelectRange(0, 0, 0, 3, 0);
        AnsiString Name = "mark";
        Doc->PerformEdit(28, {&Name});
        BookmarksAfter = H.HasBookmarks();
    };
    RunProgram({"-dls", "-dss", "-sd"});
    ASSERT_TRUE(HadDoc) << "start-up installs the menus' answers";
    EXPECT_EQ(UndoBefore, "");
    EXPECT_EQ(UndoAfter, "text input");
    EXPECT_EQ(RedoAfterUndo, "text input");
    EXPECT_EQ(BreakKind, -1) << "no section break at the caret";
    EXPECT_FALSE(BookmarksBefore);
    EXPECT_TRUE(BookmarksAfter);
}

// Headings, fields, a hyperlink, notes, two lists, spacing and a paragraph that
// gets a drop cap.
const char* const MssFixture =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
    "{\\*\\listtable{\\list\\listhybrid{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
    "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}"
    "{\\list\\listsimple{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
    "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid2}}"
    "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
    "{\\listoverride\\listid2\\listoverridecount0\\ls2}}"
    "{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 heading 1;}}"
    "\\pard\\s1\\outlinelevel0 Title\\par"
    "\\pard See {\\field{\\*\\fldinst PAGEREF mark}{\\fldrslt 1}} of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}} at "
    "{\\field{\\*\\fldinst HYPERLINK \"http://example.org/\"}{\\fldrslt the site}}.\\par"
    "\\pard {\\*\\bkmkstart mark}Marked{\\*\\bkmkend mark} one{\\super\\chftn{\\footnote\\pard{\\super\\chftn} One.}}"
    " two{\\super\\chftn{\\footnote\\pard{\\super\\chftn} Two.}}"
    " three{\\super\\chftn{\\footnote\\ftnalt\\pard{\\super\\chftn} Three.}}\\par"
    "\\pard\\ls1\\ilvl0 Outline item\\par"
    "\\pard\\ls2\\ilvl0 Simple item\\par"
    "\\pard\\sb240\\sa240 Spaced\\par"
    "\\pard Dropped capital\\par}";

// What the answers say at one place of the document.
struct TMssAnswers {
    // The defaults describe a place with nothing special, with -1 for no field. An expected value
    // therefore sets just the members that differ, and comparing whole structs also catches an
    // answer that should have stayed empty.
    int32_t Headings = 0, Fields = 0, FieldType = -1, Hyperlinks = 0, Footnotes = 0, Endnotes = 0, DropCaps = 0;
    std::string FieldCaption;
    bool FieldProperties = false, Multilevel = false, InFootnote = false, InEndnote = false;
    std::pair<int32_t, int32_t> Space{0, 0};
    bool operator==(const TMssAnswers&) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator. It has to stay in the
// namespace of TMssAnswers to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& Out, const TMssAnswers& A) {
    return Out << "headings " << A.Headings << " fields " << A.Fields << " (" << A.FieldType << " \"" << A.FieldCaption
               << "\" props " << A.FieldProperties << ") links " << A.Hyperlinks << " notes " << A.Footnotes << "/"
               << A.Endnotes << " drop caps " << A.DropCaps << " multilevel " << A.Multilevel << " in notes "
               << A.InFootnote << "/" << A.InEndnote << " space " << A.Space.first << "/" << A.Space.second;
}

// Call this right after CollectContextSections for the selection under test. The checks inside are
// EXPECT and not ASSERT because a fatal GoogleTest assertion can stand only in a function
// returning void.
TMssAnswers MssRead(const TMenuStateHooks& H) {
    TMssAnswers A;
    A.Headings = H.CollectedHeadings();
    A.Fields = H.CollectedFields();
    A.FieldType = H.FirstFieldType();
    A.FieldCaption = H.FirstFieldCaption();
    // The comparison comes first so that no properties are asked for when the type is -1.
    A.FieldProperties = A.FieldType >= 0 && H.FieldHasProperties(A.FieldType);
    A.Hyperlinks = H.CollectedHyperlinks();
    A.Footnotes = H.CollectedNotes(false);
    A.Endnotes = H.CollectedNotes(true);
    // The notes are counted in two ways, as collected and around the selection, and both must
    // agree for each kind in each case.
    EXPECT_EQ(H.NotesAroundSelection(false), A.Footnotes);
    EXPECT_EQ(H.NotesAroundSelection(true), A.Endnotes);
    A.DropCaps = H.CollectedDropCaps();
    A.Multilevel = H.SelectionListMultilevel();
    A.InFootnote = H.CaretInNoteStory(false);
    A.InEndnote = H.CaretInNoteStory(true);
    A.Space = H.SpaceBeforeAfter();
    return A;
}

// Returns the first field of that type in FieldOrder, or null when there is none, so callers test
// the result. The index is rebuilt first, since edits may have been made since it was last built.
TField* MssField(TDoc& Doc, uint8_t Type) {
    Doc.RebuildFieldIndex();
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == Type) return F;
    return nullptr;
}

TEST_F(MenuStateStartUpIsolated, ContextItemsCountAndNameWhatLiesAtTheSelection) {
    const std::string File = Scratch.Path() + "objects.rtf";
    {
        // The surrounding block closes the stream, so the whole fixture is on disk before
        // RunProgram opens it. Binary mode keeps the bytes as written.
        std::ofstream Out(File, std::ios::binary);
        Out << MssFixture;
    }
    struct TCase {
        const char* Name;
        int32_t StartPar, StartOffset, EndPar, EndOffset;   // -1 offset: the paragraph's end
        // The type of the field that was clicked on; cases without such a click pass 255.
        uint8_t ClickedField;
        TMssAnswers Expected;
    };
    TMssAnswers Heading, PageRef, WholeFields, Notes, Outline, Simple, Spaced, Dropped, FootnoteText, EndnoteText;
    Heading.Headings = 1;
    PageRef.Fields = 1;
    PageRef.FieldType = ftPageRef;
    PageRef.FieldCaption = "PAGEREF - \"mark\"";
    PageRef.FieldProperties = true;
    // The first field in the paragraph is still the page reference, so its type, caption and
    // properties carry over; NUMPAGES raises the count from 1 to 2.
    WholeFields = PageRef;
    WholeFields.Fields = 2;   // the hyperlink has its own section
    WholeFields.Hyperlinks = 1;
    // Of the fixture's three notes, the one with \ftnalt is the endnote.
    Notes.Footnotes = 2;
    Notes.Endnotes = 1;
    Outline.Multilevel = true;
    Spaced.Space = {240, 240};
    Dropped.DropCaps = 1;
    FootnoteText.Footnotes = 1;
    FootnoteText.InFootnote = true;
    EndnoteText.Endnotes = 1;
    EndnoteText.InEndnote = true;
    const int32_t AtField = -2;   // inside the PAGEREF field's result
    // Paragraphs are numbered through all stories. The fixture's body has seven, 0 to 6, the two
    // footnotes follow as 7 and 8, and the endnote is 9. Adding a body paragraph or a footnote to
    // the fixture shifts the later numbers.
    const TCase Cases[] = {
        {"caret in the heading", 0, 2, 0, 2, 255, Heading},
        {"caret in the page reference, clicked on it", 1, AtField, 1, AtField, ftPageRef, PageRef},
        {"the fields' paragraph selected", 1, 0, 1, -1, 255, WholeFields},
        {"the notes' paragraph selected", 2, 0, 2, -1, 255, Notes},
        {"caret in the multilevel list", 3, 1, 3, 1, 255, Outline},
        {"caret in the single-level list", 4, 1, 4, 1, 255, Simple},
        {"caret in the spaced paragraph", 5, 1, 5, 1, 255, Spaced},
        {"caret after the drop cap", 6, 3, 6, 3, 255, Dropped},
        {"caret in the first footnote", 7, 2, 7, 2, 255, FootnoteText},
        {"caret in the endnote", 9, 2, 9, 2, 255, EndnoteText},
    };
    bool HadDoc = false;
    bool AllInstalled = false;
    std::vector<std::pair<std::string, TMssAnswers>> Seen;
    std::string FieldItem, NotesItem, SpellingItem, SpellingExpected;
    const uint32_t NoteSections = csFootnote | csEndnote | csFootEndnote;
    uint32_t NotesSections = 0, EndnoteSections = 0, HeadingSections = 0;
    bool UpdateShown = false;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        // The note counts show that the fixture is the current document and that its notes landed
        // in their own stories, which the cases for paragraphs 7 and 9 depend on.
        if (!Doc || Doc->StoryParCounts[stFootnotes] != 2 || Doc->StoryParCounts[stEndnotes] != 1) return;
        HadDoc = true;
        const TMenuStateHooks& H = MenuStateHooks();
        // Checked before the first call to MssRead, which calls many of these hooks without
        // testing them.
        AllInstalled = H.RecentPicturesExist && H.DocBarAlign && H.SpellLanguageName && H.HasIgnoredWords &&
                       H.DefaultNewFormat && H.OverwriteMode && H.FirstFieldType && H.FieldHasProperties &&
                       H.NotesAroundSelection && H.CaretInNoteStory && H.SpaceBeforeAfter && H.PictureDialogOpen &&
                       H.SideBySide && H.CollectedDropCaps && H.SelectionListMultilevel && H.CollectedFields &&
                       H.FirstFieldCaption && H.CollectedHyperlinks && H.CollectedNotes && H.SelectedDocBarButtons &&
                       H.CollectedHeadings && H.ScreenDpi;
        if (!AllInstalled) return;
        // The drop cap of the last paragraph, as Insert Drop Cap makes it.
        uint8_t Settings[4] = {1, 3, 0, 0};
        Doc->Selection->Clear();
        Doc->MoveCaretTo(6, 0, 0, -1);
        Doc->PerformEdit(86, {nullptr, Settings, nullptr});
        for (const TCase& C : Cases) {
            int32_t StartOffset = C.StartOffset, EndOffset = C.EndOffset;
            if (C.StartOffset == AtField) {
                // The offset is looked up at run time because it depends on how the field is held
                // in the paragraph. A field not found gives offset 0 instead of a null access.
                TField* F = MssField(*Doc, ftPageRef);
                StartOffset = EndOffset = F ? F->Range.Start.Offset : 0;
            }
            // AtField has been replaced by now, so the negative value left is -1. It becomes
            // ParLength - 1, the last offset of the paragraph.
            if (EndOffset < 0) EndOffset = Doc->ParLength(C.EndPar) - 1;
            Doc->Selection->Clear();
            // Equal ends mean a caret, which is placed with MoveCaretTo; the other cases select a
            // range.
            if (C.StartPar == C.EndPar && StartOffset == EndOffset)
                Doc->MoveCaretTo(C.StartPar, StartOffset, 0, -1);
            else
                Doc->SelectRange(C.StartPar, StartOffset, C.EndPar, EndOffset, 0);
            CollectContextSections(*Doc, C.ClickedField);   // as the right-click does
            Seen.emplace_back(C.Name, MssRead(H));
        }

        // The real menus, merged as the context menu merges them.
        Doc->Selection->Clear();
        // The loop ended in the endnote, so the caret is brought back to the page reference before
        // the sections are collected again for the menu.
        TField* Ref = MssField(*Doc, ftPageRef);
        if (Ref) Doc->MoveCaretTo(Ref->Range.Start.Par, Ref->Range.Start.Offset, 0, -1);
        CollectContextSections(*Doc, ftPageRef);
        TMenu FieldMenu(true);
        LoadMenuResource(FieldMenu, "FIELD");
        auto Merged = MergePopups(CommandManager(), {&FieldMenu});
        // An item that is not found leaves the string empty, and the caption check after the run
        // reports it.
        if (TMenuItem* Head = FindMenuItemById(*Merged, 150220)) FieldItem = Head->Caption;
        if (TMenuItem* Update = FindMenuItemById(*Merged, 4900)) UpdateShown = Update->Visible;
        Doc->SelectRange(2, 0, 2, Doc->ParLength(2) - 1, 0);
        // The mask drops sections unrelated to notes, so the result can be compared exactly.
        NotesSections = CollectContextSections(*Doc, 255) & NoteSections;
        TMenu NotesMenu(true);
        LoadMenuResource(NotesMenu, "FOOTENDNOTE");
        Merged = MergePopups(CommandManager(), {&NotesMenu});
        if (TMenuItem* Head = FindMenuItemById(*Merged, 150226)) NotesItem = Head->Caption;
        // At the endnote's reference alone: the endnote section.
        Doc->Selection->Clear();
        // The endnote's reference is the last thing in this paragraph, so the caret goes one place
        // before the end offset ParLength(2) - 1 used for the whole selection.
        Doc->MoveCaretTo(2, Doc->ParLength(2) - 2, 0, -1);
        EndnoteSections = CollectContextSections(*Doc, 255) & NoteSections;
        HeadingSections = 0;
        Doc->MoveCaretTo(0, 1, 0, -1);
        HeadingSections = CollectContextSections(*Doc, 255) & csHeading;
        // The spelling menu's first item names the language of the word it was
        // opened for, also once merged.
        SpellcheckManager().WordAtCaret.Language = 1069;
        // Built inside the run from the program's own name lookup, so the expectation holds
        // however the language's name is spelled.
        SpellingExpected = "< no spellchecker for " + MenuSafeCaption(GetLanguageDisplayName(1069)) + " >";
        TMenu Spelling(true);
        LoadMenuResource(Spelling, "NOSPELLCHECKER");
        Merged = MergePopups(CommandManager(), {&Spelling});
        if (TMenuItem* First = FindMenuItemById(*Merged, 811)) SpellingItem = First->Caption;
    };
    RunProgram({File, "-dls", "-dss", "-sd"});
    ASSERT_TRUE(HadDoc) << "the document with its notes was opened";
    ASSERT_TRUE(AllInstalled) << "start-up installs every answer the special items read";
    // The loop below uses the index of Seen for Cases too, so the sizes must match before it
    // starts.
    ASSERT_EQ(Seen.size(), std::size(Cases));
    for (size_t I = 0; I < Seen.size(); ++I) EXPECT_EQ(Seen[I].second, Cases[I].Expected) << Seen[I].first;
    EXPECT_EQ(FieldItem, "&Field (PAGEREF - \"mark\")");
    EXPECT_TRUE(UpdateShown) << "a page reference can be updated";
    // In a menu caption a single & marks the access key and && shows one ampersand.
    EXPECT_EQ(NotesItem, "&Footnotes (2) && Endnotes (1)");
    EXPECT_EQ(NotesSections, uint32_t(csFootEndnote)) << "both kinds of notes selected";
    EXPECT_EQ(EndnoteSections, uint32_t(csEndnote)) << "an endnote's reference is no footnote";
    EXPECT_EQ(HeadingSections, uint32_t(csHeading));
    EXPECT_EQ(SpellingItem, SpellingExpected);
}

} // namespace QV_FILE_NS
} // namespace qv::test
