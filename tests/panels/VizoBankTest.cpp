// The Varodu Vizo: appending with and without a paragraph mark, emptying and its
// undo, pasting into one or several ranges as one edit, a paste that fails
// part-way, saving and reopening, and the collection of clipboard changes.
#include "panels/VizoBank.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "foundation/Constants.h"
#include "foundation/Feedback.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "panels/ClipHistory.h"
#include "platform/Clipboard.h"
#include "platform/Exception.h"
#include "shell/ClipboardManager.h"
#include "shell/Emergency.h"
#include "shell/IdleWork.h"
#include "tests/SharedGraphics.h"
#include "tests/TestSupport.h"
#include "tests/document/EditTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// The main text's paragraphs, joined by "|", without their marks.
std::string MainText(const TDoc& Doc) {
    std::string Out;
    // The main story's paragraphs come first in Pars, so its count is enough to bound the loop.
    for (int32_t I = 0; I < Doc.StoryParCounts[stMain]; ++I) {
        const TPar& P = *Doc.Pars[size_t(I)];
        if (I > 0) Out += '|';
        // Bytes below 32 are skipped, which drops the paragraph mark along with other control
        // bytes; an empty paragraph therefore adds nothing but its "|".
        for (int32_t K = 0; K < P.Text.Size; ++K)
            if (P.TextBytes().Data[K] >= 32) Out += char(P.TextBytes().Data[K]);
    }
    return Out;
}

// Text goes into the RTF source as it is, so a backslash or brace in it would be read as RTF. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
std::unique_ptr<TDoc> TextDoc(const std::string& Text) {
    auto Doc = test::MakeEditableDoc();
    EXPECT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + Text + "\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    return Doc;
}

// Selects within the first paragraph, with End exclusive: 0 to 5 of "alpha beta" is "alpha". The
// selection object is changed directly, so the document has to be told afterwards.
void Select(TDoc& Doc, int32_t Start, int32_t End) {
    Doc.Selection->SetSingleRange(0, Start, 0, End);
    Doc.SelectionChanged();
}

// Makes little-endian UTF-16 by adding a zero byte after each character, "ab" becoming 61 00 62
// 00. This holds for ASCII alone, and no terminator is added.
std::string Utf16(const std::string& Ascii) {
    std::string Bytes;
    for (char C : Ascii) {
        Bytes += C;
        Bytes += '\0';
    }
    return Bytes;
}

// "one" and "three" of "one two three".
void SelectTwo(TDoc& Doc) {
    Doc.Selection->SetSingleRange(0, 0, 0, 3);
    TDocRange Second;
    TDocPos A, B;
    // In "one two three" the third word covers offsets 8 to 13, end exclusive.
    MakePos(0, 8, A);
    MakePos(0, 13, B);
    MakeRange(A, B, Second);
    Doc.Selection->InsertRange(1, Second);
    Doc.SelectionChanged();
}

// Offers template documents by name for the lifetime of the object (none for
// other names).
class TTemplatesByName {
public:
    // The old hook is saved in the initializer list, before the body replaces it. The map is
    // copied into the lambda but the documents are raw pointers, so they must outlive this object.
    explicit TTemplatesByName(std::map<std::string, TDoc*> Offered) : FSaved(DispatcherQueries().TemplateDoc) {
        DispatcherQueries().TemplateDoc = [this, Offered](const std::string& Name, bool& Owned) -> TDoc* {
            Asked.push_back(Name);
            // The templates belong to the test's own unique_ptr, so they are reported as not
            // owned.
            Owned = false;
            const auto It = Offered.find(Name);
            return It == Offered.end() ? nullptr : It->second;
        };
    }
    ~TTemplatesByName() { DispatcherQueries().TemplateDoc = FSaved; }
    // Holds each name asked for, in order, including names that were not offered, so a test can
    // also prove that a template was not requested.
    std::vector<std::string> Asked;

private:
    std::function<TDoc*(const std::string&, bool&)> FSaved;
};

// A template whose Normal style centres 14-point Courier New, with a style of its own.
std::unique_ptr<TDoc> CentredTemplate() {
    auto Doc = test::MakeEditableDoc();
    // The left margin of 2222 twips and the size of 28 half-points differ from RTF's defaults of
    // 1800 and 24, so finding them in the bank shows they came from this template.
    EXPECT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi\\paperw11000\\margl2222{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                                  "{\\stylesheet{\\s0\\qc\\f1\\fs28 Normal;}{\\s1\\f1\\fs40 Bank Heading;}}"
                                  "\\pard\\plain\\s0\\qc\\f1\\fs28\\par}"));
    return Doc;
}

// An unset alignment counts as 0, so a paragraph that carries no alignment compares equal to one
// explicitly set to 0; the centred template gives 1.
int32_t Alignment(const TDoc& Doc, int32_t Par) {
    const int32_t A = GetParFormatField(Doc.Pars[size_t(Par)]->ParFormat, paAlignment);
    return A == UnsetInt32 ? 0 : A;
}

// Runs the bank through the same hooks the program calls, after InstallVizoBank has filled them.
// The clipboard manager, options, hooks and data folders are shared by the whole process, so SetUp
// saves what it changes and TearDown restores it.
class VizoBank : public ::testing::Test {
protected:
    test::TScratchFolder Folder;
    std::string SavedProgramFolder;
    bool SavedPortable = false;
    int32_t SavedEditFlags = 0, SavedDocsToKeep = 0;
    TOptions SavedOptions;
    std::function<bool(TDoc*, int32_t, bool)> SavedCommand;
    std::function<void(bool)> SavedSafeCopyPass;
    std::function<TDoc*()> SavedLoaded;
    std::function<bool()> SavedShown;
    std::function<void()> SavedFree;

    void SetUp() override {
        // The history's folder is made (and kept) before the data folders move.
        ClipHistoryFolder();
        SavedProgramFolder = ProgramFolder;
        SavedPortable = PortableMode;
        // In portable mode the data folders lie under the program folder, so a saved bank lands in
        // the scratch folder. The reset below makes the folders follow the new values.
        ProgramFolder = Folder.Path();
        PortableMode = true;
        ResetDataFolders();
        // Taken before the flag below is cleared, so that the copy put back in TearDown still has
        // the user's setting.
        SavedOptions = Options;
        SavedEditFlags = Options.Edit.Flags;
        SavedDocsToKeep = Options.General.DocsToKeep;
        Options.Edit.Flags &= ~0x20;   // no smart spaces at the edges of pastes
        SavedCommand = EditCommandServices().VizoBankCommand;
        SavedSafeCopyPass = IdleWork().SafeCopyPass;
        SavedLoaded = FileCommandServices().LoadedVizoBank;
        SavedShown = CheckedStateHooks().VizoWindowShown;
        SavedFree = EmergencyHooks().FreeVizoBank;
        // Replaces hooks, so it has to come after they have been saved above.
        InstallVizoBank();
        TClipboardManager& M = ClipboardManager();
        // The manager outlives a single test; dropping a bank left in it makes each test start
        // with none loaded.
        M.FreeVizoBank();
        M.ClearHistory();
        // What the manager remembers of the last clipboard content is cleared as well, so that a
        // copy from an earlier test cannot influence this one.
        M.LastSeenFormat = 0;
        M.LastSeenData.clear();
        M.VizoCollectsClipboard = false;
    }
    void TearDown() override {
        TClipboardManager& M = ClipboardManager();
        // The bank goes while its hooks and the scratch data folders are still in place.
        M.FreeVizoBank();
        M.ClearHistory();
        M.VizoCollectsClipboard = false;
        SetActiveDoc(nullptr);
        EditCommandServices().VizoBankCommand = SavedCommand;
        IdleWork().SafeCopyPass = SavedSafeCopyPass;
        FileCommandServices().LoadedVizoBank = SavedLoaded;
        CheckedStateHooks().VizoWindowShown = SavedShown;
        EmergencyHooks().FreeVizoBank = SavedFree;
        Options.Edit.Flags = SavedEditFlags;
        Options.General.DocsToKeep = SavedDocsToKeep;
        Options = SavedOptions;
        ProgramFolder = SavedProgramFolder;
        PortableMode = SavedPortable;
        // Has to follow the two assignments above, or the folders would still be worked out from
        // the scratch path.
        ResetDataFolders();
        EmptySystemClipboard();
    }
    // With false as the last argument the command hook only reports whether the command is
    // available; Run passes true to carry it out.
    static bool Enabled(TDoc* Doc, int32_t Id) { return EditCommandServices().VizoBankCommand(Doc, Id, false); }
    static void Run(TDoc* Doc, int32_t Id) { EditCommandServices().VizoBankCommand(Doc, Id, true); }
    // Loads the bank if there is none, from its file when one was saved. A test that wants to see
    // an unloaded bank must ask VizoBankLoaded before calling this.
    static TDoc& Bank() { return *ClipboardManager().GetVizoBank().Doc; }
    // Replaces the source's selection with the given part of its first paragraph, then runs 3440,
    // the command that appends the selection to the bank.
    static void Append(TDoc& Source, int32_t Start, int32_t End) {
        Select(Source, Start, End);
        Run(&Source, 3440);
    }
    // Writes to the real system clipboard and then runs the collecting step at once. A failed
    // ASSERT leaves only this helper, not the calling test.
    static void CopyToClipboard(const std::string& Text) {
        TClipboardSource S;
        S.SetData(CF_UNICODETEXT, Utf16(Text));
        ASSERT_TRUE(WriteSystemClipboard(S));
        Collect();
    }
    static void Collect() {
        TClipboardManager& M = ClipboardManager();
        M.NoteClipboardChange();
        // Dates the change back, so the collecting step can run straight away without the test
        // having to let time pass.
        M.ClipboardChangeTime -= 100;
        CollectClipboardChange();
    }
};

TEST_F(VizoBank, AppendingAddsAParagraphMarkOnlyAfterText) {
    auto Source = TextDoc("alpha beta");
    EXPECT_FALSE(ClipboardManager().VizoBankLoaded());
    Append(*Source, 0, 5);
    ASSERT_TRUE(ClipboardManager().VizoBankLoaded());
    EXPECT_EQ(MainText(Bank()), "alpha") << "an empty bank takes the text in its first paragraph";
    // Offsets 6 to 10 are "beta". The bank holds text by now, so a paragraph mark goes in first.
    Append(*Source, 6, 10);
    EXPECT_EQ(MainText(Bank()), "alpha|beta");
    Bank().Undo(true);
    EXPECT_EQ(MainText(Bank()), "alpha") << "one Undo takes the paragraph mark with the append";
    EXPECT_EQ(MainText(*Source), "alpha beta") << "the source keeps its text";
}

TEST_F(VizoBank, CuttingRemovesTheSelectionFromTheSource) {
    auto Source = TextDoc("alpha beta");
    SetActiveDoc(Source.get());
    TCurrentDocScope Scope(Source.get());
    // Offset 6 takes the space too, which is why the bank gets "alpha " and the source is left
    // with "beta" and no leading blank.
    Select(*Source, 0, 6);
    Run(Source.get(), 3445);
    EXPECT_EQ(MainText(Bank()), "alpha ");
    EXPECT_EQ(MainText(*Source), "beta");
}

TEST_F(VizoBank, CommandStatesFollowTheBank) {
    auto Source = TextDoc("alpha");
    EXPECT_FALSE(Enabled(Source.get(), 3440)) << "no selection";
    EXPECT_FALSE(Enabled(Source.get(), 3480)) << "no bank loaded";
    EXPECT_FALSE(Enabled(Source.get(), 3460));
    Append(*Source, 0, 5);
    EXPECT_TRUE(Enabled(Source.get(), 3480));
    EXPECT_TRUE(Enabled(Source.get(), 3460));
    // Gives the bank a selection, so that 3440 and 3445 are not refused merely because nothing is
    // selected.
    Select(Bank(), 0, 2);
    for (int32_t Id : {3440, 3445, 3480}) {
        EXPECT_FALSE(Enabled(&Bank(), Id)) << Id << " in the bank itself";
    }
}

TEST_F(VizoBank, EmptyingIsOneUndoableOperation) {
    auto Source = TextDoc("alpha beta");
    Append(*Source, 0, 5);
    Append(*Source, 6, 10);
    TVizoBank& B = ClipboardManager().GetVizoBank();
    ASSERT_TRUE(B.HoldsContent());
    Run(Source.get(), 3460);
    EXPECT_TRUE(B.IsEmpty());
    EXPECT_FALSE(B.HoldsContent());
    // With nothing left to remove, the emptying command is no longer offered.
    EXPECT_FALSE(Enabled(Source.get(), 3460));
    Bank().Undo(true);
    // The two appends were separate steps, yet a single Undo of the emptying brings both
    // paragraphs back.
    EXPECT_EQ(MainText(Bank()), "alpha|beta");
}

TEST_F(VizoBank, EmptyingPutsBackTheTemplatesFormatsAndProperties) {
    auto Template = CentredTemplate();
    // Must be in place before the first Append, since that is when the bank is created and its
    // template asked for.
    TTemplatesByName Offer({{VizoBankTemplateName, Template.get()}});
    Options.General.UsrName = "Bank User";
    auto Source = TextDoc("alpha beta");
    Append(*Source, 0, 10);
    TDoc& B = Bank();
    ASSERT_EQ(Alignment(B, 0), 1) << "the bank starts from its template";
    // Formats and properties the bank took on since.
    SetParFormatField(B.Pars[0]->ParFormat, paAlignment, 2);
    // These values are written straight into the document, not through edits. The Undo below must
    // bring them back all the same, so emptying has to record them itself.
    B.Sections[0]->PageParams.LeftMargin = 500;
    B.Styles->Add("Extra");
    B.DocProps.Title = u"Old title";
    B.DocProps.Author = u"Someone";
    B.DocProps.Manager = u"Boss";

    Run(Source.get(), 3460);
    EXPECT_TRUE(ClipboardManager().GetVizoBank().IsEmpty());
    EXPECT_EQ(Alignment(B, 0), 1);
    EXPECT_EQ(B.GetParCharFormat(0, 0)[csSize], 28);
    EXPECT_EQ(B.Sections[0]->PageParams.LeftMargin, 2222);
    EXPECT_LT(B.Styles->IndexOfName("Extra"), 0);
    EXPECT_GE(B.Styles->IndexOfName("Bank Heading"), 0);
    EXPECT_TRUE(B.DocProps.Title.empty());
    // The author is not cleared like the title but set to the user name from the options.
    EXPECT_EQ(B.DocProps.Author, u"Bank User");
    EXPECT_EQ(B.DocProps.Manager, u"Boss") << "manager, company and category stay";

    B.Undo(true);
    EXPECT_EQ(MainText(B), "alpha beta");
    EXPECT_EQ(Alignment(B, 0), 2);
    EXPECT_EQ(B.Sections[0]->PageParams.LeftMargin, 500);
    EXPECT_GE(B.Styles->IndexOfName("Extra"), 0);
    EXPECT_EQ(B.DocProps.Title, u"Old title");
    EXPECT_EQ(B.DocProps.Author, u"Someone");
}

TEST_F(VizoBank, CollectedRichContentTakesTheNormalStyleOfItsKindsTemplate) {
    auto Template = CentredTemplate();
    Options.General.DefDocTemplates.Template_TXT = "Plain Normal.rtf";
    // Only the plain-text template is offered and the bank's own name finds nothing, so the
    // centring seen below can come from this template alone.
    TTemplatesByName Offer({{"Plain Normal.rtf", Template.get()}});
    ClipboardManager().VizoCollectsClipboard = true;
    CopyToClipboard("first words");
    EXPECT_EQ(MainText(Bank()), "first words");
    EXPECT_EQ(std::count(Offer.Asked.begin(), Offer.Asked.end(), "Plain Normal.rtf"), 1) << "plain text: the TXT template";
    EXPECT_EQ(Alignment(Bank(), 0), 1);
    CopyToClipboard("second");
    EXPECT_EQ(MainText(Bank()), "first words|second");
    EXPECT_EQ(Alignment(Bank(), 1), 1);
    Bank().Undo(true);
    EXPECT_EQ(MainText(Bank()), "first words") << "one Undo takes the mark, the formats and the paste";

    // Forgets the earlier requests, so the last check covers the third copy alone.
    Offer.Asked.clear();
    Options.Edit.Flags |= 0x200;   // Collect Plain Text: no template formats
    CopyToClipboard("third");
    EXPECT_EQ(MainText(Bank()), "first words|third");
    EXPECT_TRUE(std::find(Offer.Asked.begin(), Offer.Asked.end(), "Plain Normal.rtf") == Offer.Asked.end());
}

TEST_F(VizoBank, PastingIntoSeveralRangesShowsItsProgress) {
    auto Source = TextDoc("gem");
    Append(*Source, 0, 3);
    std::vector<std::string> Seen;
    TFeedbackHandlers Mine;
    Mine.BeginProgress = [&Seen](int64_t Max, const std::string& Message) { Seen.push_back(Message + " /" + std::to_string(Max)); };
    Mine.ProgressPosition = [&Seen](int64_t At) { Seen.push_back(std::to_string(At)); };
    Mine.EndProgress = [&Seen](bool Fill) { Seen.push_back(Fill ? "end full" : "end"); };
    // The handlers write into the local Seen, so the previous ones must be back before the test
    // returns.
    const TFeedbackHandlers Kept = SetFeedbackHandlers(Mine);
    auto Target = TextDoc("one two three");
    SelectTwo(*Target);
    Run(Target.get(), 3480);
    auto Single = TextDoc("xy");
    Select(*Single, 0, 1);
    Run(Single.get(), 3480);
    SetFeedbackHandlers(Kept);
    // The total of 2 is the number of selected ranges, with one position reported for each. The
    // paste into "xy" ran under the same handlers and added no entry.
    EXPECT_EQ(Seen, (std::vector<std::string>{"Performing paste ... /2", "1", "2", "end full"})) << "one range shows none";
}

TEST_F(VizoBank, PastesIntoEveryRangeAsOneEdit) {
    auto Source = TextDoc("gem");
    Append(*Source, 0, 3);
    auto Target = TextDoc("one two three");
    SelectTwo(*Target);
    const size_t Undos = Target->UndoList.size();
    Run(Target.get(), 3480);
    // Both selected words are replaced and the text between them stays, although the first paste
    // changes the length of the paragraph.
    EXPECT_EQ(MainText(*Target), "gem two gem");
    EXPECT_EQ(Target->UndoList.size(), Undos + 1);
    Target->Undo(true);
    EXPECT_EQ(MainText(*Target), "one two three");

    auto Plain = TextDoc("xy");
    // Between "x" and "y". The caret is set directly and PasteInto called without the command, so
    // no selection is involved.
    MakePos(0, 1, Plain->Caret);
    ClipboardManager().GetVizoBank().PasteInto(*Plain);
    EXPECT_EQ(MainText(*Plain), "xgemy") << "without a selection at the caret";
}

TEST_F(VizoBank, AFailedPasteIsReportedAndTakenBack) {
    auto Source = TextDoc("gem");
    Append(*Source, 0, 3);
    auto Target = TextDoc("one two three");
    SelectTwo(*Target);
    const size_t Undos = Target->UndoList.size();
    // The last range is pasted first; the failure comes at the second.
    ClipboardManager().GetVizoBank().BeforeRangePasted = [](TDoc&, int32_t Index) {
        // Index counts the ranges in document order, so "three" (index 1) has already been
        // replaced when the exception comes at "one" (index 0).
        if (Index == 0) throw Exception("disk gone");
    };
    TMessageBoxScript Script({mrOk});
    Run(Target.get(), 3480);
    ClipboardManager().GetVizoBank().BeforeRangePasted = nullptr;
    // The exception does not leave the command: it ends in one message box that carries its text.
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_NE(Script.Questions[0].Text.find("disk gone"), std::string::npos);
    EXPECT_EQ(MainText(*Target), "one two three") << "the range pasted before the failure is taken back";
    // A paste that was taken back leaves no entry of its own, so the next Undo would reach
    // whatever edit came before it.
    EXPECT_EQ(Target->UndoList.size(), Undos);
}

TEST_F(VizoBank, IsSavedWhenModifiedAndReopensWithItsContent) {
    auto Source = TextDoc("keep this");
    Append(*Source, 0, 9);
    ASSERT_TRUE(Bank().Modified);
    ASSERT_TRUE(IdleWork().SafeCopyPass);
    // Calls the pass directly instead of waiting for idle time.
    IdleWork().SafeCopyPass(false);
    EXPECT_EQ(VizoBankFileName().rfind(Folder.Path(), 0), 0u) << "in the documents data folder";
    EXPECT_EQ(std::filesystem::path(VizoBankFileName()).filename(), "Varodu Vizo.rtf");
    ASSERT_TRUE(FileExists(VizoBankFileName())) << "the safe-copy pass saves the bank";
    EXPECT_FALSE(Bank().Modified);

    // Adds "keep" so that the bank is modified again and the exit step has something to save.
    Append(*Source, 0, 4);
    EXPECT_TRUE(ClipboardManager().CanClose()) << "the exit step saves it again";
    // With the bank gone from memory, the text read below can only come from the file; the Bank
    // call loads it again.
    ClipboardManager().FreeVizoBank();
    EXPECT_FALSE(ClipboardManager().VizoBankLoaded());
    EXPECT_EQ(MainText(Bank()), "keep this|keep");
    // Loading the file must not count as a change, or the bank would be due for saving as soon as
    // it opened.
    EXPECT_FALSE(Bank().Modified);
    EXPECT_TRUE(Bank().FileState.VizoBank);
}

TEST_F(VizoBank, CollectsClipboardChangesWhileSwitchedOn) {
    Options.Edit.Flags |= 0x800;   // the history is on too, and stays empty
    Options.General.DocsToKeep = 10;
    CopyToClipboard("before");
    EXPECT_FALSE(ClipboardManager().VizoBankLoaded()) << "nothing is collected while the switch is off";
    ClipboardManager().VizoCollectsClipboard = true;
    CopyToClipboard("one");
    CopyToClipboard("two");
    EXPECT_EQ(MainText(Bank()), "one|two");
    // With the switch on, "one" and "two" went to the bank instead of the history.
    EXPECT_TRUE(ClipboardManager().History.size() == 1u) << "only the copy made before the switch";
    Bank().Undo(true);
    EXPECT_EQ(MainText(Bank()), "one") << "one Undo takes a collection with its paragraph mark";

    // The caret away from the end: the question decides where the data goes.
    MakePos(0, 0, Bank().Caret);
    {
        TMessageBoxScript Script({mrNo});
        CopyToClipboard("three");
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_NE(Script.Questions[0].Text.find("about to paste clipboard data into the Varodu Vizo"), std::string::npos);
        EXPECT_EQ(Script.Questions[0].Buttons, mbsYesNoCancel);
    }
    // The mark goes in at offset 0 and leaves an empty first paragraph; "three" then lands in
    // front of "one" in the second.
    EXPECT_EQ(MainText(Bank()), "|threeone") << "No inserts at the caret, after a paragraph mark";
    // The collected paste may have moved the caret, so it is put back at the start to make the
    // question come up again.
    MakePos(0, 0, Bank().Caret);
    {
        TMessageBoxScript Script({mrCancel});
        const std::string Before = MainText(Bank());
        CopyToClipboard("four");
        EXPECT_EQ(MainText(Bank()), Before);
    }
    MakePos(0, 0, Bank().Caret);
    {
        TMessageBoxScript Script({mrYes});
        CopyToClipboard("five");
        const std::string Text = MainText(Bank());
        // The last five characters are the separator and the four letters of "five", so the text
        // went into a paragraph of its own at the end.
        EXPECT_EQ(Text.substr(Text.size() - 5), "|five") << "Yes appends";
    }
}

TEST_F(VizoBank, KeepsOutItsOwnWindowsCopiesAndSecrets) {
    ClipboardManager().VizoCollectsClipboard = true;
    CopyToClipboard("first");
    ASSERT_EQ(MainText(Bank()), "first");
    // Whether the program can tell that it owns the clipboard depends on the platform, so this
    // part runs only where it can.
    if (ClipboardOwnedByProgram()) {
        SetActiveDoc(&Bank());
        CopyToClipboard("copied in the bank");
        SetActiveDoc(nullptr);
        EXPECT_EQ(MainText(Bank()), "first");
    }
    // The clipboard takes ownership of the object in setMimeData, so it is not deleted here.
    QMimeData* Mime = new QMimeData;
    Mime->setText(QStringLiteral("hunter2"));
    // Password managers on the desktop add this format beside the text to mark it as secret; the
    // text itself looks like any other copy.
    Mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret"));
    QGuiApplication::clipboard()->setMimeData(Mime);
    // The content was set through Qt and not by CopyToClipboard, so the collecting step has to be
    // run by hand.
    Collect();
    EXPECT_EQ(MainText(Bank()), "first") << "a password manager's copy";
}

} // namespace QV_FILE_NS
} // namespace qv
