// The Styles pane's change records and dialogs without windows: new style
// names, base-style cycles and drops, the style dialog's name and hot-key
// checks, deletion with derived styles, every change one undoable edit, a
// cancelled dialog putting the lists back, imported styles sharing one list,
// the paragraphs of a style, and the style-name picker.
#include "panels/EditStyleForm.h"
#include "panels/FormatPalette.h"
#include "panels/StyleEditing.h"
#include "panels/StyleListForms.h"
#include "panels/StylePanel.h"

#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "commands/FormatCommandServices.h"
#include "commands/HotKeys.h"
#include "commands/ParagraphCommands.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "panels/ControlBoardSettings.h"
#include "panels/ListPaneRefresh.h"
#include "proofing/FindOperations.h"
#include "proofing/FindPattern.h"
#include "tests/document/EditTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Normal, Mine, Child and Grandchild form one chain, each based on the one before, and Style 1
// hangs directly on Normal. The paragraphs are Mine, Child, Mine and Normal, so Mine is used twice
// with another style between, and Grandchild and Style 1 are used by none.
constexpr const char* StyledRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
    "{\\stylesheet{\\s0\\f0\\fs20 Normal;}{\\s1\\sbasedon0\\b Mine;}{\\s2\\sbasedon1\\i Child;}"
    "{\\s3\\sbasedon2 Grandchild;}{\\s4\\sbasedon0 Style 1;}}"
    "\\pard\\plain\\s1 one\\par\\pard\\plain\\s2 two\\par\\pard\\plain\\s1 three\\par\\pard\\plain four\\par}";

// Gives each test a fresh document with these styles as the active one. Hooks, pane memory and the
// format palette live outside the document and are cleared here too, so no test sees what another
// left.
class StyleEditingFixture : public ::testing::Test {
protected:
    std::unique_ptr<TDoc> Doc;
    void SetUp() override {
        Doc = test::MakeEditableDoc();
        ASSERT_TRUE(OpenRtfText(*Doc, StyledRtf));
        Doc->SetSwitch(dsHeadless, false);
        SetActiveDoc(Doc.get());
        FreeFormatPalette();
    }
    void TearDown() override {
        // Tests set hooks that refer to their own local variables, so the hooks must not stay in
        // place after the test.
        StylePaneHooks() = TStylePaneHooks{};
        StyleDialogHooks() = TStyleDialogHooks{};
        SetActiveDoc(nullptr);
        // The memory is found by the document, so it is dropped while the document still exists.
        ForgetPaneMemory(*Doc);
        Doc.reset();
        FreeFormatPalette();
    }
    // Looks the index up by name on each call, because adding or deleting styles can shift the
    // numbers.
    int32_t IndexOf(const char* Name) const { return Doc->Styles->IndexOfDisplayName(Name); }
    int32_t StyleOfPar(int32_t P) const { return GetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paStyle); }
    // A key no command, symbol or valued command has.
    static uint32_t FreeKey() {
        // Tries twelve key codes, 0x70 to 0x7B, placed in the second byte with the low byte fixed
        // at 0x07. The first candidate is 0x7007. A key is taken only if no command, valued
        // command or symbol has it and it isn't reserved.
        for (uint8_t F = 0x70; F < 0x7C; ++F) {
            const uint32_t Key = 0x07 | uint32_t(F) << 8;
            int32_t Kind = 0, Code = 0;
            TVarCommand_Param Value;
            AnsiString Font;
            if (HotKeyManager().FindCommand(Key) == -1 && HotKeyManager().FindComplexHotKey(Key, Kind, Value) < 0 &&
                HotKeyManager().FindSymbolHotKey(Key, Code, Font) < 0 && !THotKeyManager::IsReservedKey(Key))
                return Key;
        }
        // 0 also stands for no hot key at all, so a caller has to check for it before using the
        // result.
        return 0;
    }
};

TEST_F(StyleEditingFixture, NewStylesTakeTheFirstNumberNoNameOrDisplayNameHas) {
    TStyleList& L = *Doc->Styles;
    EXPECT_EQ(FreeStyleName(L), "Style 2");
    L.At(IndexOf("Mine"))->DisplayName = "Style 2";   // a display name alone blocks too
    EXPECT_EQ(FreeStyleName(L), "Style 3");
    // The record carries a style list of its own. Styles are added and deleted there, and the
    // document's list stays as it is until the record is applied.
    auto Info = NewStyleListChange(*Doc);
    const int32_t Added = AppendNewStyle(*Info->NewStyles);
    const TStyle& S = *Info->NewStyles->At(Added);
    EXPECT_EQ(S.Name, "Style 3");
    EXPECT_EQ(S.BasedOn, 0);
    // A new style follows itself, so the next paragraph typed keeps the style.
    EXPECT_EQ(S.NextStyle, Added);
    // -1 says that the style has no counterpart in the document's list. There is nothing it could
    // have changed from, which is why marking it below has no effect.
    EXPECT_EQ(PreviousIndex(S), -1);
    MarkStyleChanged(*Info, S);   // a new style is never marked
    EXPECT_TRUE(Info->ChangedStyles.empty());
}

TEST_F(StyleEditingFixture, BaseCyclesAndDropsAreRefused) {
    const TStyleList& L = *Doc->Styles;
    const int32_t Mine = IndexOf("Mine"), Child = IndexOf("Child"), Grand = IndexOf("Grandchild");
    // Holds through more than one step: Grandchild is based on Child, and Child on Mine.
    EXPECT_TRUE(IsStyleDerivedFrom(L, Grand, Mine));
    EXPECT_FALSE(IsStyleDerivedFrom(L, Mine, Grand));
    EXPECT_FALSE(CanRebaseStyle(L, Mine, Grand));    // onto a derived style
    EXPECT_FALSE(CanRebaseStyle(L, Mine, Mine));     // onto itself
    EXPECT_FALSE(CanRebaseStyle(L, Child, Mine));    // onto its present base
    // Allowed because Mine is neither Grandchild's present base nor derived from it; the style
    // just moves one step up the chain.
    EXPECT_TRUE(CanRebaseStyle(L, Grand, Mine));
    EXPECT_FALSE(RebaseStyleByDrag(*Doc, Mine, Grand));
    const size_t Steps = Doc->UndoList.size();
    ASSERT_TRUE(RebaseStyleByDrag(*Doc, Grand, Mine));
    // The drag is one edit, so the single undo below must bring the old base back.
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    // Both indexes are looked up anew, since the edit may have put another style list in place.
    EXPECT_EQ(Doc->Styles->At(IndexOf("Grandchild"))->BasedOn, IndexOf("Mine"));
    EXPECT_EQ(HighlightedStyleName(*Doc), "Grandchild");
    Doc->Undo(true);
    EXPECT_EQ(Doc->Styles->At(IndexOf("Grandchild"))->BasedOn, IndexOf("Child"));
}

TEST_F(StyleEditingFixture, NameChecksOfTheStyleDialog) {
    struct TCase {
        std::string Name;
        std::string Message;
    };
    // The long name is one character over the limit of 255, and "child" differs from the existing
    // name only in case, which still counts as a clash. An empty message means that the name is
    // accepted.
    const std::vector<TCase> Cases = {
        {"", "Style name cannot be blank."},
        {std::string(256, 'x'), "Style name cannot be longer than 255 characters."},
        {"child", "Style \"child\" is already present in the style list."},
        {"Renamed", ""},
    };
    TStyleList& L = *Doc->Styles;
    const int32_t Mine = IndexOf("Mine");
    for (const TCase& C : Cases) {
        // The check works on a copy, as the dialog does, with the index of the original beside it,
        // so the list itself keeps its names from case to case.
        TStyle Copy(&L, *L.At(Mine));
        Copy.Name = Copy.DisplayName = C.Name;
        TMessageBoxScript Script({mrOk});
        const TStyleCheck Result = CheckEditedStyle(Copy, Mine, L, 0);
        EXPECT_EQ(Result == TStyleCheck::Accepted, C.Message.empty()) << C.Name;
        if (!C.Message.empty()) {
            ASSERT_EQ(Script.Questions.size(), 1u);
            EXPECT_EQ(Script.Questions[0].Text, C.Message);
        }
    }
    // A built-in style's standard name differs from its display name.
    const int32_t Heading = L.IndexOfBuiltIn(1) >= 0 ? L.IndexOfBuiltIn(1) : -1;
    // Runs only when the list has this built-in style and its two names differ; otherwise there is
    // nothing to compare and the part is passed over.
    if (Heading >= 0 && L.At(Heading)->Name != L.At(Heading)->DisplayName) {
        TStyle Copy(&L, *L.At(Mine));
        // Takes the standard name, which the user doesn't see in the list. It must be refused just
        // like a display name that is in use.
        Copy.DisplayName = Copy.Name = L.At(Heading)->Name;
        TMessageBoxScript Script({mrOk});
        EXPECT_EQ(CheckEditedStyle(Copy, Mine, L, 0), TStyleCheck::NameRefused);
    }
}

TEST_F(StyleEditingFixture, HotKeyChecksAndTakingAKeyFromThePalette) {
    TStyleList& L = *Doc->Styles;
    const int32_t Mine = IndexOf("Mine"), Child = IndexOf("Child");
    const uint32_t Key = FreeKey();
    ASSERT_NE(Key, 0u);
    // The hot key the style had when the dialog opened. After a refusal the copy goes back to this
    // value, here to none.
    const uint32_t Opening = 0;
    {
        TStyle Copy(&L, *L.At(Mine));
        Copy.HotKey = uint32_t(0x1B) << 8;   // Esc is reserved
        TMessageBoxScript Script({mrOk});
        EXPECT_EQ(CheckEditedStyle(Copy, Mine, L, Opening), TStyleCheck::HotKeyRefused);
        EXPECT_EQ(Copy.HotKey, Opening);
        ASSERT_EQ(Script.Questions.size(), 1u);
        // Between the two checked parts stands the name of the key, which is left unchecked here.
        EXPECT_EQ(Script.Questions[0].Text.find("The \""), 0u);
        EXPECT_NE(Script.Questions[0].Text.find("hot key is reserved. Please choose another hot key."), std::string::npos);
    }
    L.At(Child)->HotKey = Key;
    {
        TStyle Copy(&L, *L.At(Mine));
        Copy.HotKey = Key;
        TMessageBoxScript Script({mrOk});
        EXPECT_EQ(CheckEditedStyle(Copy, Mine, L, Opening), TStyleCheck::HotKeyRefused);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "The \"" + THotKeyManager::KeyCodeToText(Key) +
                                                "\" hot key is already assigned to style \"Child\" in the style list.");
    }
    // Freed again so that the next clash can come only from the palette.
    L.At(Child)->HotKey = 0;
    FormatPalette().LoadDefault();
    FormatPalette().Entry(2)->HotKey = Key;   // "Bold"
    {
        TStyle Copy(&L, *L.At(Mine));
        Copy.HotKey = Key;
        TMessageBoxScript Script({mrNo});
        EXPECT_EQ(CheckEditedStyle(Copy, Mine, L, Opening), TStyleCheck::HotKeyRefused);
        EXPECT_EQ(Copy.HotKey, Opening);
        // With No the palette keeps its key and the style gets its opening one back.
        EXPECT_EQ(FormatPalette().Entry(2)->HotKey, Key);
    }
    {
        TStyle Copy(&L, *L.At(Mine));
        Copy.HotKey = Key;
        TMessageBoxScript Script({mrYes});
        EXPECT_EQ(CheckEditedStyle(Copy, Mine, L, Opening), TStyleCheck::Accepted);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "The \"" + THotKeyManager::KeyCodeToText(Key) +
                                                "\" hot key is already assigned to the \"Format Palette item (Bold)\" "
                                                "command.\rWould you like to reassign this hot key to style \"Mine\"?");
        EXPECT_EQ(Copy.HotKey, Key);
        // Yes moves the key instead of sharing it: the palette entry is left without one.
        EXPECT_EQ(FormatPalette().Entry(2)->HotKey, 0u);
        // The palette no longer equals the default one loaded above and is marked as the user's
        // own.
        EXPECT_TRUE(FormatPalette().Custom);
    }
}

TEST_F(StyleEditingFixture, DeletingWithDerivedStylesAndNo) {
    const int32_t Mine = IndexOf("Mine");
    {
        auto Info = NewStyleListChange(*Doc);
        // Index goes both ways: it names the style to delete, and after a deletion it holds the
        // style to highlight next.
        int32_t Index = 0;
        TMessageBoxScript Script({mrOk});
        EXPECT_FALSE(DeleteStyleFromList(*Info, Index, false));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Style \"Normal\" is the default style and cannot be deleted.");
        EXPECT_FALSE(DeleteStyleFromList(*Info, Index, true));
        // The count covers both calls. The last argument turns the message off but not the
        // refusal.
        EXPECT_EQ(Script.Questions.size(), 1u);   // silently
    }
    auto Info = NewStyleListChange(*Doc);
    int32_t Index = Mine;
    TMessageBoxScript Script({mrNo});
    ASSERT_TRUE(DeleteStyleFromList(*Info, Index, false));
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text,
              "The following styles are based on the \"Mine\" style:\r\r\rChild, Grandchild\r\r\rClick \"Yes\" to delete "
              "\"Mine\" with all its derivatives.\r\rClick \"No\" to delete \"Mine\" alone.");
    // Cancel is offered as a third way out besides the two kinds of deletion.
    EXPECT_EQ(Script.Questions[0].Buttons, mbsYesNoCancel);
    const TStyleList& L = *Info->NewStyles;
    EXPECT_EQ(L.IndexOfDisplayName("Mine"), -1);
    const int32_t Child = L.IndexOfDisplayName("Child");
    ASSERT_GE(Child, 0);
    EXPECT_EQ(L.At(Child)->BasedOn, 0);   // the deleted style's base
    // The numbers in this list, and in ChangedStyles below, refer to the document's list and not
    // to the shortened new one.
    EXPECT_EQ(Info->DeletedStyles, std::vector<int32_t>{Mine});
    // Child counts as changed though nobody edited it, because its base moved from Mine to Normal.
    EXPECT_NE(std::find(Info->ChangedStyles.begin(), Info->ChangedStyles.end(), IndexOf("Child")),
              Info->ChangedStyles.end());
    // The highlight goes to the deleted style's base, Normal.
    EXPECT_EQ(Index, 0);
    // Applied: one edit; the paragraphs of the deleted style go to its base.
    const size_t Steps = Doc->UndoList.size();
    // release() hands the record over to the edit; Info is empty from here on and must not be
    // used.
    Doc->PerformEdit(10, {Info.release()});
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    EXPECT_EQ(StyleOfPar(0), 0);
    // Compared by name, since the deletion may have shifted the numbers of the styles after it.
    EXPECT_EQ(Doc->Styles->At(StyleOfPar(1))->DisplayName, "Child");
    Doc->Undo(true);
    EXPECT_EQ(Doc->Styles->At(StyleOfPar(0))->DisplayName, "Mine");
}

TEST_F(StyleEditingFixture, YesDeletesTheDerivedStylesToo) {
    auto Info = NewStyleListChange(*Doc);
    int32_t Index = IndexOf("Child");
    TMessageBoxScript Script({mrYes});
    ASSERT_TRUE(DeleteStyleFromList(*Info, Index, false));
    EXPECT_EQ(Info->NewStyles->IndexOfDisplayName("Grandchild"), -1);
    EXPECT_EQ(Info->NewStyles->IndexOfDisplayName("Child"), -1);
    EXPECT_EQ(Index, IndexOf("Mine"));
    // Child itself and Grandchild. Mine is Child's base, not a derivative, and stays.
    EXPECT_EQ(Info->DeletedStyles.size(), 2u);
}

TEST_F(StyleEditingFixture, NewAndModifiedStylesAreOneEditEach) {
    // -1 can't be mistaken for the flags of an existing style, which are 0, so the checks also
    // prove that the hook was called.
    int32_t SeenFlags = -1;
    // Stands in for the style dialog: it changes the style it is given and returns true, as OK
    // would.
    StylePaneHooks().EditStyle = [&](TStyle& Style, int32_t, int32_t Flags) {
        SeenFlags = Flags;
        Style.CharFormat[csUnderline] = 1;
        return true;
    };
    const size_t Steps = Doc->UndoList.size();
    // 9600 makes a new style, 9601 modifies the highlighted one, and 9625 in a later test imports
    // styles.
    ASSERT_TRUE(EditStyles(*Doc, 9600));
    EXPECT_EQ(SeenFlags, esfNewStyle);
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    // The document already has a "Style 1", so the new style is numbered 2.
    const int32_t Added = IndexOf("Style 2");
    ASSERT_GE(Added, 0);
    EXPECT_EQ(Doc->Styles->At(Added)->CharFormat[csUnderline], 1);
    EXPECT_EQ(HighlightedStyleName(*Doc), "Style 2");
    // Modify the highlighted one.
    SetHighlightedStyle(*Doc, "Mine");
    ASSERT_TRUE(EditStyles(*Doc, 9601));
    EXPECT_EQ(SeenFlags, 0);
    // Each of the two commands adds exactly one step, counted from the same start.
    EXPECT_EQ(Doc->UndoList.size(), Steps + 2);
    EXPECT_EQ(Doc->Styles->At(IndexOf("Mine"))->CharFormat[csUnderline], 1);
    Doc->Undo(true);
    EXPECT_NE(Doc->Styles->At(IndexOf("Mine"))->CharFormat[csUnderline], 1);
}

TEST_F(StyleEditingFixture, CancelPutsChangedListsBack) {
    TAutoList* List = Doc->AddList();
    List->Levels[0].StartNumber = 1;
    StylePaneHooks().EditStyle = [&](TStyle&, int32_t, int32_t) {
        List->Levels[0].StartNumber = 7;   // the list dialog changes lists in place
        return false;
    };
    SetHighlightedStyle(*Doc, "Mine");
    const size_t Steps = Doc->UndoList.size();
    EXPECT_FALSE(EditStyles(*Doc, 9601));
    // The lists are noted before the dialog opens, so a change made in place can be reversed when
    // it returns false. List is still the same object, so the old value must have been put back
    // into it.
    EXPECT_EQ(List->Levels[0].StartNumber, 1);
    EXPECT_EQ(Doc->UndoList.size(), Steps);
    // With OK the change is kept, undoably.
    StylePaneHooks().EditStyle = [&](TStyle&, int32_t, int32_t) {
        List->Levels[0].StartNumber = 7;
        return true;
    };
    ASSERT_TRUE(EditStyles(*Doc, 9601));
    EXPECT_EQ(List->Levels[0].StartNumber, 7);
    Doc->Undo(true);
    // The style change and the list change share one step, so a single undo reverses the list as
    // well.
    EXPECT_EQ(List->Levels[0].StartNumber, 1);
}

TEST_F(StyleEditingFixture, TwoImportedStylesSharingAListCopyItOnce) {
    auto Source = test::MakeEditableDoc();
    TAutoList* Shared = Source->AddList();
    Shared->Levels[0].StartNumber = 5;
    // Both styles refer to one and the same list of the source. Copying a list for each style
    // would break that link and leave two lists in the target.
    for (const char* Name : {"Listed A", "Listed B"}) {
        TStyle* S = Source->Styles->Add(Name);
        S->BasedOn = 0;
        SetParFormatField(S->ParFormat, paList, Shared->Ref());
        SetParFormatField(S->ParFormat, paListLevel, 0);
    }
    // Stands in for the import dialog and fills in what the user would have picked. Info is handed
    // over to the caller, while Owned = false tells it not to delete the source document, which
    // belongs to this test.
    StyleDialogHooks().ImportStyles = [&](const TStyleList&, TImportStylesInfo*& Info, TDoc*& From, bool& Owned) {
        Info = new TImportStylesInfo(Source->Styles.get());
        Info->Requested = {Source->Styles->IndexOfDisplayName("Listed A"), Source->Styles->IndexOfDisplayName("Listed B")};
        From = Source.get();
        Owned = false;
        return true;
    };
    const size_t Lists = Doc->Lists.size();
    const size_t Steps = Doc->UndoList.size();
    TMessageBoxScript Script({mrYes, mrYes});
    ASSERT_TRUE(EditStyles(*Doc, 9625));
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    // One list more, although two imported styles use it.
    ASSERT_EQ(Doc->Lists.size(), Lists + 1);
    const int32_t A = IndexOf("Listed A"), B = IndexOf("Listed B");
    ASSERT_GE(A, 0);
    ASSERT_GE(B, 0);
    const int32_t RefA = GetParFormatField(Doc->Styles->At(A)->ParFormat, paList);
    EXPECT_EQ(RefA, GetParFormatField(Doc->Styles->At(B)->ParFormat, paList));
    // A reference from the source document would mean nothing here, so both styles must point to
    // the newly added list.
    EXPECT_EQ(RefA, Doc->Lists.back()->Ref());
    EXPECT_EQ(Doc->Lists.back()->Levels[0].StartNumber, 5);
    // With several styles imported, the highlight goes to the one that comes first in the list.
    EXPECT_EQ(HighlightedStyleName(*Doc), Doc->Styles->At(std::min(A, B))->DisplayName);
}

TEST_F(StyleEditingFixture, SelectingTheParagraphsOfAStyle) {
    SetHighlightedStyle(*Doc, "Mine");
    // Both calls return the number of paragraphs, but the selection is looked at only after the
    // one with false.
    EXPECT_EQ(SelectStyleParagraphs(*Doc, true), 2);
    EXPECT_EQ(SelectStyleParagraphs(*Doc, false), 2);
    // Paragraph 1 lies between the two and has the style Child. Being based on Mine doesn't count
    // as having that style, so there are two ranges and not one long one.
    ASSERT_EQ(Doc->Selection->RangeCount(), 2);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 0);
    EXPECT_EQ(Doc->Selection->GetRange(1)->Start.Par, 2);
    SetHighlightedStyle(*Doc, "Style 1");
    EXPECT_EQ(SelectStyleParagraphs(*Doc, true), 0);
}

TEST_F(StyleEditingFixture, ThePickerAcceptsAnEmptyNameAndRefusesAMissingOne) {
    {
        TStyleNameForm Form(*Doc, "");
        TMessageBoxScript Script({mrOk});
        Form.Buttons->Buttons[0]->Click();
        EXPECT_EQ(Form.ModalResult(), mrOk);
        // An empty box means that no style is wanted, so it must pass without a message.
        EXPECT_TRUE(Script.Questions.empty());
    }
    {
        TStyleNameForm Form(*Doc, "Nowhere");
        TMessageBoxScript Script({mrOk});
        Form.Buttons->Buttons[0]->Click();
        // mrNone means that the picker stays open, so the user can correct the name.
        EXPECT_EQ(Form.ModalResult(), mrNone);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "The \"Nowhere\" style is not present in the active document.\r\rPlease choose "
                                            "a style from the list, or clear the \"Style\" box.");
    }
    TStyleNameForm Form(*Doc, "child");
    // "child" finds the style "Child" despite the case, and its description is filled in before
    // anything is clicked.
    EXPECT_FALSE(Form.DescMemo->toPlainText().isEmpty());
    Form.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Form.ModalResult(), mrOk);
}

// 9301/9302 through the paragraph group: the picker edits the style of the find
// or the replace format, Cancel keeps it, and the window is told.
TEST_F(StyleEditingFixture, FindAndReplaceStylesComeFromThePicker) {
    InstallParagraphCommands();
    FormatCommandServices().PickFindStyleName = PickFindFormatStyleName;
    int Told = 0;
    // Counts how often the find window is told of a change, so the test can check at the end that
    // Cancel tells it nothing.
    FindReplaceOps().Host.Changed = [&Told] { ++Told; };
    FindState().FindFormat.StyleName = "Mine";
    FindState().ReplaceFormat.StyleName.clear();
    // Must be called before the command. The command opens a modal dialog and doesn't return until
    // it closes; the timer set here fires inside the dialog's own event loop, finds it as the
    // active modal window, types the text and clicks.
    auto Answer = [](const char* Text, bool Ok) {
        QTimer::singleShot(0, [Text, Ok] {
            auto* F = qobject_cast<TStyleNameForm*>(QApplication::activeModalWidget());
            if (!F) return;
            EXPECT_EQ(F->windowTitle().toStdString(), "Style");
            F->Edt->setText(QString::fromUtf8(Text));
            // Button 0 is OK and button 1 is Cancel.
            F->Buttons->Buttons[Ok ? 0 : 1]->Click();
        });
    };
    EXPECT_TRUE(CommandManager().IsEnabled(9302));
    Answer("Child", true);
    CommandManager().ExecuteCommand(9302);
    EXPECT_EQ(FindState().ReplaceFormat.StyleName, "Child");
    // 9302 changes the replace format only, and 9301 the find format only.
    EXPECT_EQ(FindState().FindFormat.StyleName, "Mine");
    Answer("", true);
    CommandManager().ExecuteCommand(9301);
    EXPECT_EQ(FindState().FindFormat.StyleName, "") << "an empty box means no style";
    Answer("Grandchild", false);
    CommandManager().ExecuteCommand(9301);
    EXPECT_EQ(FindState().FindFormat.StyleName, "");
    // Two of the three dialogs ended with OK; the cancelled one is not reported.
    EXPECT_EQ(Told, 2);
    // The callback refers to the local Told, so it has to go before the test returns. The other
    // global settings made above are cleared with it, as the fixture doesn't know them.
    FindReplaceOps().Host.Changed = nullptr;
    FindState().FindFormat.Clear();
    FindState().ReplaceFormat.Clear();
    FormatCommandServices() = TFormatCommandServices{};
    CommandManager().SetGroup(cmgParagraph, nullptr);
}

TEST_F(StyleEditingFixture, TheManagerWarnsOfSharedHotKeysAndIgnoreCloses) {
    auto Info = NewStyleListChange(*Doc);
    const uint32_t Key = 0x04 | uint32_t('J') << 8;
    Info->NewStyles->At(IndexOf("Mine"))->HotKey = Key;
    Info->NewStyles->At(IndexOf("Child"))->HotKey = Key;
    // Only Child is marked as changed, yet the warning has to name both styles that share the key.
    MarkStyleChanged(*Info, *Info->NewStyles->At(IndexOf("Child")));
    TEditStyleListForm Form(*Info, IndexOf("Mine"));
    {
        TMessageBoxScript Script({mrCancel});
        Form.Buttons->Buttons[0]->Click();
        // With Cancel the manager stays open so that a key can be changed.
        EXPECT_EQ(Form.ModalResult(), mrNone);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Styles \"Mine\" and \"Child\" have same hot key (" +
                                                THotKeyManager::KeyCodeToText(Key) + ").");
    }
    TMessageBoxScript Script({mrIgnore});
    Form.Buttons->Buttons[2]->Click();   // Apply
    EXPECT_EQ(Form.ModalResult(), mrOk);
    // Apply closes the manager like OK, and also records which style is to be applied once the
    // change is made.
    EXPECT_EQ(Info->ApplyStyleIndex, IndexOf("Mine"));
}

TEST_F(StyleEditingFixture, TheManagerKeepsNothingOnCancelAndAppliesOnOk) {
    // Returning false stands for Cancel in the manager.
    StyleDialogHooks().StyleList = [](TFormatStyleListInfo&, const TStyleList&, int32_t) { return false; };
    TFormatStyleListInfo Cancelled;
    EXPECT_FALSE(RunStyleListDialog(Cancelled, 0));
    // The working list is dropped on Cancel, so a caller can't apply it by mistake.
    EXPECT_EQ(Cancelled.NewStyles, nullptr);
    StyleDialogHooks().StyleList = [](TFormatStyleListInfo& Info, const TStyleList&, int32_t) {
        // The hook can use NewStyles at once, because RunStyleListDialog fills the record before
        // it shows the dialog.
        int32_t Index = Info.NewStyles->IndexOfDisplayName("Style 1");
        TMessageBoxScript Script({mrYes});
        return DeleteStyleFromList(Info, Index, false);
    };
    auto Info = std::make_unique<TFormatStyleListInfo>();
    ASSERT_TRUE(RunStyleListDialog(*Info, 0));
    const size_t Steps = Doc->UndoList.size();
    Doc->PerformEdit(10, {Info.release()});
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    EXPECT_EQ(IndexOf("Style 1"), -1);
}

TEST_F(StyleEditingFixture, TheTemplatePreviewOnAndOffThenCancelLeavesTheDocument) {
    auto Source = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Source, "{\\rtf1\\ansi\\paperw8000{\\stylesheet{\\s0 Normal;}{\\s1\\sbasedon0\\i Fancy;}"
                                     "{\\s2\\sbasedon0\\ul Mine;}}\\pard x\\par}"));
    Doc->UpdateSectionRanges();
    const int32_t Width = Doc->Sections.front()->PageParams.PageWidth;
    const int32_t Styles = Doc->Styles->Count();
    const size_t Steps = Doc->UndoList.size();
    // Applied: one step for page settings and styles.
    TOperation* Applied = ApplyDocumentTemplate(*Doc, *Source);
    // The template brings a narrower paper, a new style Fancy and its own version of Mine, so the
    // checks cover an added style, a replaced one and a page setting.
    ASSERT_NE(Applied, nullptr);
    EXPECT_GE(IndexOf("Fancy"), 0);
    EXPECT_EQ(Doc->Sections.front()->PageParams.PageWidth, 8000);
    EXPECT_EQ(Doc->Styles->At(IndexOf("Mine"))->CharFormat[csUnderline], 1);
    // One undo must reverse both the styles and the page width.
    Doc->Undo(true);
    EXPECT_EQ(IndexOf("Fancy"), -1);
    EXPECT_EQ(Doc->Sections.front()->PageParams.PageWidth, Width);
    Doc->Redo();
    EXPECT_GE(IndexOf("Fancy"), 0);
    // Takes the template back through its own function, given the operation that Redo made the
    // newest, and the style count must be the old one again.
    UndoDocumentTemplate(*Doc, Doc->NewestOperation());
    EXPECT_EQ(Doc->Styles->Count(), Styles);
    // Through the dialog: preview on, off, on again, then Cancel.
    const int32_t SavedFlags = Options.Internal.Flags;
    TApplyTemplateForm Form(*Doc);
    // The list of sources and the rows of the list box are filled by hand and must match by
    // position: row 0 stands for Sources[0].
    Form.Sources = {{"Document \"Source.rtf\"", "Source.rtf", Source.get()}};
    Form.DocLstBx->clear();
    Form.DocLstBx->addItem(QStringLiteral("Document \"Source.rtf\""));
    Form.DocLstBx->setCurrentRow(0);
    Form.PreviewChk->setChecked(true);
    // Setting the box and then calling its handler together stand for one click by the user.
    Form.PreviewClick();
    EXPECT_GE(IndexOf("Fancy"), 0);
    Form.PreviewChk->setChecked(false);
    Form.PreviewClick();
    EXPECT_EQ(IndexOf("Fancy"), -1);
    // The preview is left on, so Cancel has to take the template's changes back itself.
    Form.PreviewChk->setChecked(true);
    Form.PreviewClick();
    Form.Buttons->Buttons[1]->Click();   // Cancel
    EXPECT_EQ(IndexOf("Fancy"), -1);
    EXPECT_EQ(Doc->Styles->Count(), Styles);
    EXPECT_EQ(Doc->Sections.front()->PageParams.PageWidth, Width);
    // Three previews and a Cancel may not pile up undo steps; at most one more than at the start
    // is allowed.
    EXPECT_LE(Doc->UndoList.size(), Steps + 1);
    Options.Internal.Flags = SavedFlags;
}

} // namespace QV_FILE_NS
} // namespace qv
