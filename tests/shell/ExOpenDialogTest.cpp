// The program's file dialogs, built but never shown (the user's part scripted):
// the folder history box and its entries, jumping to a folder while a name is
// typed, the folders chosen files leave in the history, the Edit Folder History
// List dialog, and the layout by screen width.
#include "foundation/Settings.h"
#include "shell/EdtFldrHistoryLstFrm.h"
#include "shell/ExOpenDlg.h"
#include "shell/FilePreviewForm.h"
#include "shell/TemplateDlg.h"
#include "tests/shell/ShellTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test {
namespace QV_FILE_NS {

// Drives the program's shared file dialogs and checks what they leave in the folder history, the
// options and the list of chosen files. Most tests set ScriptedRun, which Execute calls in place
// of the user; its result says whether Open or Cancel was pressed. Two tests leave it unset, let
// the dialog really run and act on it from a timer. The dialogs, the history and the scripts are
// program-wide, so the teardown removes the scripts, frees the dialogs and unlocks the history for
// the next test.
class ExOpenDialog : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        // A locked history takes no new folders, so a lock left over from before would make the
        // tests of the list fail.
        History().Locked = false;
    }
    void TearDown() override {
        // The scripts hold references to locals of the test that has just ended, so they go before
        // anything else is taken down.
        TOpenDialog::ScriptedRun = nullptr;
        EditFolderHistoryScript = nullptr;
        FreeMainFileDialogs();
        History().Locked = false;
        TShellFixture::TearDown();
    }
    // Returns the program's own list by reference: what a test puts in is what the dialog shows,
    // and what the dialog changes can be read back here.
    static TFileList& History() { return OptionsHolder().FileLists[size_t(flOpenDocFolders)]; }
    static TExOpenDialog& Open() { return *MainFileDialogs().OpenDocDlg; }
    // Creates the folder and returns it with a closing "/", the form in which the history keeps
    // folders, so the results can be compared as plain strings.
    std::string Folder(const std::string& Name) {
        std::filesystem::create_directories(Scratch.File(Name));
        return Scratch.File(Name) + "/";
    }
    static std::vector<std::string> BoxItems() {
        std::vector<std::string> Items;
        for (int I = 0; I < Open().HistoryBox()->count(); ++I) Items.push_back(Open().HistoryBox()->itemText(I).toStdString());
        return Items;
    }
    // Runs the open dialog once: the user goes to Where and types Names, then
    // presses Open.
    bool Choose(const std::string& Where, const std::string& Names) {
        // Returning true stands for pressing Open. The name goes into the open dialog's own box,
        // so this helper serves that dialog and not the others.
        TOpenDialog::ScriptedRun = [&](TOpenDialog& D) {
            D.Dialog()->setDirectory(QString::fromStdString(Where));
            Open().FileNameEdit()->setText(QString::fromStdString(Names));
            return true;
        };
        const bool Ok = Open().Execute();
        // The script refers to the parameters of this call and must not outlive it.
        TOpenDialog::ScriptedRun = nullptr;
        return Ok;
    }
};

// Clicks a file of the shown dialog's list, as the mouse does.
bool EoClickFile(QFileDialog& Dialog, const QString& Name) {
    // Qt's file dialog holds both a list and a detail tree under these object names. The visible
    // one is the one a user could click.
    QAbstractItemView* View = nullptr;
    for (QAbstractItemView* V : Dialog.findChildren<QAbstractItemView*>())
        if (V->isVisible() && (V->objectName() == "listView" || V->objectName() == "treeView")) View = V;
    if (!View) return false;
    // The folder is read in the background: wait until the file is listed.
    QElapsedTimer Clock;
    Clock.start();
    QModelIndex Found;
    // Events are run so that the listing can arrive, then the rows under the current root are
    // compared by their exact name. After ten seconds without a match the search gives up and the
    // function returns false.
    while (!Found.isValid() && Clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QModelIndex Root = View->rootIndex();
        for (int Row = 0; Row < View->model()->rowCount(Root); ++Row)
            if (View->model()->index(Row, 0, Root).data().toString() == Name) Found = View->model()->index(Row, 0, Root);
    }
    if (!Found.isValid()) return false;
    // The row is scrolled into view first, because the click is aimed at its place in the viewport
    // and a row outside it could not be hit.
    View->scrollTo(Found);
    const QPointF At = View->visualRect(Found).center();
    const QPointF Global = View->viewport()->mapToGlobal(At);
    // An item view gets its mouse events through the viewport, so both go there, in viewport
    // coordinates. A click needs press and release; in the release no button is held any more.
    QMouseEvent Press(QEvent::MouseButtonPress, At, Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent Release(QEvent::MouseButtonRelease, At, Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(View->viewport(), &Press);
    QApplication::sendEvent(View->viewport(), &Release);
    return true;
}

TEST_F(ExOpenDialog, ThePreviewShowsTheFileJustClicked) {
    // The list moves its cursor before its selection and the name box follow:
    // the preview takes the file the cursor is on.
    const std::string Where = Folder("clicks");
    WriteFile(Where + "alpha.rtf", "{\\rtf1\\ansi Alpha words\\par}");
    WriteFile(Where + "beta.rtf", "{\\rtf1\\ansi Beta words\\par}");
    WriteFile(Where + "gamma.rtf", "{\\rtf1\\ansi Gamma words\\par}");
    Options.Internal.OpenDlgPreview = prvReadable;
    Open().SetInitialDir(Where);
    std::vector<std::string> Shown;
    // No script is set, so Execute runs the real dialog and does not return until it closes. The
    // timer is queued beforehand and fires in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QFileDialog* D = Open().Dialog();
        for (const char* Name : {"alpha.rtf", "beta.rtf", "gamma.rtf"}) {
            if (!D || !EoClickFile(*D, QString::fromLatin1(Name))) break;
            // The panel is read straight after the click, with no events run in between, so it has
            // to be up to date by then. A panel that shows no preview is noted as "(None)".
            TFilePreviewPanel* Panel = Open().PreviewPanel();
            Shown.push_back(Panel && Panel->Previewed ? ExtractFileName(Panel->LastPath) : "(None)");
        }
        // Closes the dialog, which lets the waiting Execute below return false.
        if (D) D->reject();
    });
    EXPECT_FALSE(Open().Execute());
    EXPECT_EQ(Shown, (std::vector<std::string>{"alpha.rtf", "beta.rtf", "gamma.rtf"}));
}

TEST_F(ExOpenDialog, TheDetailColumnsShowTheirWholeText) {
    // Sizes, kinds and dates were cut to "707...tes" and "17 Dec...:16:16".
    const std::string Where = Folder("columns");
    for (const char* Name : {"garden-plan.rtf", "letter-to-anna.rtf", "meeting-notes.rtf"})
        WriteFile(Where + Name, "{\\rtf1\\ansi " + std::string(700, 'x') + "\\par}");
    Open().SetInitialDir(Where);
    std::vector<std::string> Cut;
    bool Listed = false;
    QTimer::singleShot(0, [&] {
        QFileDialog* D = Open().Dialog();
        if (!D) return;
        D->setViewMode(QFileDialog::Detail);
        // Clicking a file also waits until the folder has been listed, so there are rows to
        // measure.
        Listed = EoClickFile(*D, QStringLiteral("letter-to-anna.rtf"));
        // The columns are given 300 ms of events to settle after the listing has arrived.
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
        // A column counts as cut when it is narrower than its widest cell or its heading; one of
        // 60 pixels that needs 85 is reported with "60 < 85" after its heading. The name column,
        // 0, is left out. The cast is needed because QTreeView makes sizeHintForColumn protected,
        // while its base class has it public.
        for (QTreeView* Tree : D->findChildren<QTreeView*>())
            if (Tree->objectName() == "treeView" && Tree->isVisible())
                for (int C = 1; C < Tree->model()->columnCount(Tree->rootIndex()); ++C)
                    if (!Tree->isColumnHidden(C) &&
                        Tree->columnWidth(C) < std::max(static_cast<QAbstractItemView*>(Tree)->sizeHintForColumn(C), Tree->header()->sectionSizeHint(C)))
                        Cut.push_back(Tree->model()->headerData(C, Qt::Horizontal).toString().toStdString() + " " +
                                      std::to_string(Tree->columnWidth(C)) + " < " +
                                      std::to_string(static_cast<QAbstractItemView*>(Tree)->sizeHintForColumn(C)));
        D->reject();
    });
    EXPECT_FALSE(Open().Execute());
    EXPECT_TRUE(Listed);
    EXPECT_TRUE(Cut.empty()) << ::testing::PrintToString(Cut);
}

TEST_F(ExOpenDialog, TheHistoryBoxOffersTheFoldersThenItsCommands) {
    const std::string A = Folder("a"), B = Folder("b");
    History().Items = {A, B};
    std::vector<std::string> Items;
    std::string Label;
    bool ReadOnlyShown = false, HasPreview = false;
    // The values are copied out while the dialog is open, and false then cancels it.
    TOpenDialog::ScriptedRun = [&](TOpenDialog&) {
        Items = BoxItems();
        Label = Open().FoldersLabel()->text().toStdString();
        ReadOnlyShown = !Open().ReadOnlyBox()->isHidden();
        HasPreview = Open().PreviewPanel() != nullptr;
        return false;
    };
    Open().ReadOnlyOption = true;
    EXPECT_FALSE(Open().Execute());
    EXPECT_FALSE(Open().ReadOnlyOption);   // cancelled: not read-only
    // Two folders, the separator and three commands make six.
    ASSERT_EQ(Items.size(), 6u);
    EXPECT_NE(Items[0].find('a'), std::string::npos);
    EXPECT_NE(Items[1].find('b'), std::string::npos);
    EXPECT_GT(Items[2].size(), 3u);
    // The separator is an ordinary item made of nothing but dashes.
    EXPECT_EQ(Items[2].find_first_not_of('-'), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(Items.begin() + 3, Items.end()),
              (std::vector<std::string>{"Remove Obsolete", "Remove All", "Edit History List..."}));
    EXPECT_EQ(Label, "&Folders:");
    EXPECT_TRUE(ReadOnlyShown);
    EXPECT_TRUE(HasPreview);

    // Without folders only the list's editor is offered; "Remove All" empties it.
    History().Items = {A};
    std::vector<std::string> AfterRemoveAll;
    TOpenDialog::ScriptedRun = [&](TOpenDialog&) {
        // The commands stand at the end of the box, so they are counted from there: the last is
        // the editor, the one before it "Remove All". With one folder that is index 3 of 5 items.
        Open().HistoryBoxChoose(Open().HistoryBox()->count() - 2);
        // Read while the dialog is still open, so the box has to be refilled at once and not at
        // the next opening.
        AfterRemoveAll = BoxItems();
        return false;
    };
    Open().Execute();
    EXPECT_TRUE(History().Items.empty());
    EXPECT_EQ(AfterRemoveAll, std::vector<std::string>{"Edit History List..."});
}

TEST_F(ExOpenDialog, ChoosingAFolderWhileANameIsTypedGoesThereAndKeepsTheName) {
    const std::string A = Folder("a"), B = Folder("b");
    History().Items = {A, B};
    // The dialog starts in the first folder, so arriving in the second can only come from the
    // choice in the box.
    Open().SetInitialDir(A);
    std::string Here, Typed;
    // Qt uses -1 for no selection, so -2 would show that the script never ran.
    int Selected = -2;
    TOpenDialog::ScriptedRun = [&](TOpenDialog&) {
        Open().FileNameEdit()->setText(QStringLiteral("draft.rtf"));
        Open().HistoryBoxChoose(1);
        Here = Open().CurrentFolder();
        Typed = Open().FileNameEdit()->text().toStdString();
        Selected = Open().HistoryBox()->currentIndex();
        // The separator selects nothing.
        Open().HistoryBoxChoose(2);
        return false;
    };
    Open().Execute();
    EXPECT_EQ(Here, B);
    EXPECT_EQ(Typed, "draft.rtf");
    EXPECT_EQ(Selected, 1);
}

TEST_F(ExOpenDialog, ChosenFilesPutTheirFoldersOnTopUnlessTheListMayNotChange) {
    const std::string A = Folder("a"), B = Folder("b"), Old = Folder("old");
    for (const char* Name : {"a/x.rtf", "a/y.rtf", "b/z.rtf"}) WriteRtf(Name, "x");
    struct TCase {
        int32_t Keep;
        bool Locked;
        std::vector<std::string> Expected;
    };
    // In the first case the two files from A add A once, above Old, and the file from B then goes
    // on top: B, A, Old. With 0 documents to keep even the old entry goes. A locked list stays as
    // it was.
    const TCase Cases[] = {{10, false, {B, A, Old}}, {0, false, {}}, {10, true, {Old}}};
    for (const TCase& C : Cases) {
        Options.General.DocsToKeep = C.Keep;
        History().Items = {Old};
        History().Locked = C.Locked;
        // Several names are typed in quotes with spaces between them; Files then holds each with
        // its full path.
        ASSERT_TRUE(Choose(A, "\"x.rtf\" \"y.rtf\""));
        EXPECT_EQ(Open().Files, (std::vector<std::string>{A + "x.rtf", A + "y.rtf"}));
        ASSERT_TRUE(Choose(B, "z.rtf"));
        EXPECT_EQ(History().Items, C.Expected) << "DocsToKeep " << C.Keep << (C.Locked ? ", locked" : "");
    }
}

TEST_F(ExOpenDialog, RemoveObsoleteKeepsAFolderOfAnUnpluggedStick) {
    const std::vector<std::string> SavedRoots = RemovableMediaRoots();
    // The scratch folder plays the place where removable media appear. The list of such places is
    // program-wide, so it is saved first and put back after the run.
    RemovableMediaRoots() = {Scratch.File("media/")};
    const std::string A = Folder("a");
    // Neither folder exists. The one below the media root may come back when the stick is plugged
    // in, so just the other counts as obsolete.
    const std::string Stick = Scratch.File("media/STICK/letters/"), Gone = Scratch.File("gone/");
    History().Items = {Gone, Stick, A};
    size_t Count = 0;
    TOpenDialog::ScriptedRun = [&](TOpenDialog&) {
        // Third from the end is "Remove Obsolete". Three folders, the separator and three commands
        // make seven items, so this is index 4.
        Open().HistoryBoxChoose(Open().HistoryBox()->count() - 3);
        Count = BoxItems().size();
        return false;
    };
    Open().Execute();
    RemovableMediaRoots() = SavedRoots;
    EXPECT_EQ(History().Items, (std::vector<std::string>{Stick, A}));
    // One folder less leaves two, and with the separator and the three commands that is six again.
    EXPECT_EQ(Count, 6u);
}

TEST_F(ExOpenDialog, TheEditorOfTheHistoryAddsRemovesAndLocks) {
    const std::string A = Folder("a"), B = Folder("b");
    History().Items = {A, B};
    // Runs in place of the user when the editor opens from the history box. Returning mrOk makes
    // the editor's list and lock the new history.
    EditFolderHistoryScript = [&](TEdtFldrHistoryLstFrm& Form) {
        EXPECT_EQ(Form.LstBx->currentRow(), 0);
        Form.AddFolder(Scratch.File("c"));   // gets its "/"
        Form.AddFolder(A);                   // already listed: selected, not added
        EXPECT_EQ(Form.LstBx->count(), 3);
        EXPECT_EQ(Form.LstBx->currentRow(), 0);
        Form.DelBtnClick();                  // A goes; the selection stays at the top
        EXPECT_EQ(Form.LstBx->currentItem()->text().toStdString(), B);
        Form.LockChkBx->setChecked(true);
        return int(mrOk);
    };
    std::vector<std::string> Items;
    TOpenDialog::ScriptedRun = [&](TOpenDialog&) {
        // The last item opens the editor, so the script above runs inside this call and the box is
        // read after it.
        Open().HistoryBoxChoose(Open().HistoryBox()->count() - 1);
        Items = BoxItems();
        return false;
    };
    Open().Execute();
    EXPECT_EQ(History().Items, (std::vector<std::string>{B, Scratch.File("c/")}));
    EXPECT_TRUE(History().Locked);
    // One folder was added and one removed, so the box again has two folders, the separator and
    // three commands, even though the list is now locked.
    EXPECT_EQ(Items.size(), 6u);

    // Cancel changes nothing; removing the last line disables Remove.
    EditFolderHistoryScript = [](TEdtFldrHistoryLstFrm& Form) {
        while (Form.LstBx->count() > 0) Form.DelBtnClick();
        EXPECT_FALSE(Form.DelBtn->isEnabled());
        return int(mrCancel);
    };
    // Called directly, without the open dialog around it. The editor works on its own copy of the
    // list, so emptying it there and cancelling leaves both folders in place.
    EXPECT_FALSE(RunEditFolderHistoryList(History()));
    EXPECT_EQ(History().Count(), 2);
}

// Pressing F12 again and again opens the dialog where it was: the panels it
// adds take room inside the size it is remembered at, never on top of it.
TEST_F(ExOpenDialog, EachOpeningHasTheSizeAndPlaceOfTheLast) {
    std::vector<QRect> Places;
    TOpenDialog::ScriptedRun = [&](TOpenDialog& D) {
        Places.push_back(D.Dialog()->geometry());
        return false;
    };
    // Both dialogs are run, since both add panels. The cast gives the two entries one pointer
    // type, which the braced list needs.
    for (TExOpenDialog* Dialog : {static_cast<TExOpenDialog*>(MainFileDialogs().SaveAsDlg.get()), &Open()}) {
        SCOPED_TRACE(Dialog->Title);
        Places.clear();
        // If the room for the panels were added to the remembered size, the dialog would grow with
        // each opening. The stored size is therefore compared as well as the three places.
        const int32_t Stored = GetOpenDlgSize();
        for (int I = 0; I < 3; ++I) Dialog->Execute();
        ASSERT_EQ(Places.size(), 3u);
        EXPECT_EQ(Places[1], Places[0]);
        EXPECT_EQ(Places[2], Places[0]);
        EXPECT_EQ(GetOpenDlgSize(), Stored);
        // The dialog must also lie within the height of the screen, not just stay in the same
        // place.
        EXPECT_GE(Places[0].top(), ScreenTop);
        EXPECT_LE(Places[0].bottom(), ScreenTop + ScreenHeight);
    }
}

TEST_F(ExOpenDialog, ANarrowScreenTakesTheNarrowerLayout) {
    // The wide layout starts at exactly 1024. Without a preview the template is another one, here
    // asked for at 1280.
    EXPECT_EQ(ExDialogTemplate(true, 1023), "OPENDOC");
    EXPECT_EQ(ExDialogTemplate(true, 1024), "OPENDOC_HIRES");
    EXPECT_EQ(ExDialogTemplate(false, 1280), "OPENDOC_NOPREVIEW");
    const int32_t Saved = ScreenWidth;
    int32_t Narrow = 0, Wide = 0;
    std::string Template;
    TOpenDialog::ScriptedRun = [&](TOpenDialog& D) {
        Template = D.Template;
        Narrow = Open().PreviewPanel()->width();
        return false;
    };
    // The width is read when the dialog runs, so changing it between two runs of the same dialog
    // is enough to change the layout.
    ScreenWidth = 1000;
    Open().Execute();
    EXPECT_EQ(Template, "OPENDOC");
    TOpenDialog::ScriptedRun = [&](TOpenDialog& D) {
        Template = D.Template;
        Wide = Open().PreviewPanel()->width();
        return false;
    };
    ScreenWidth = 1280;
    Open().Execute();
    // The screen width is program-wide, so it is put back as soon as the second run is over.
    ScreenWidth = Saved;
    EXPECT_EQ(Template, "OPENDOC_HIRES");
    // Zero would mean that the panel was never laid out, and would pass the comparison below.
    EXPECT_GT(Narrow, 0);
    EXPECT_LT(Narrow, Wide);
}

TEST_F(ExOpenDialog, ATemplateChosenOutsideTheTemplatesFolderIsRefusedAndTheDialogOpensAgain) {
    ASSERT_TRUE(TDocDispatcher::EnsureTemplatesFolder());
    const std::string Templates = TDocDispatcher::GetTemplatesFolder();
    std::filesystem::create_directories(Templates + "Letters");
    WriteFile(Templates + "Letters/Formal.rtf", "{\\rtf1\\ansi formal\\par}");
    WriteRtf("outside.rtf", "x");
    int Runs = 0;
    std::string Title;
    TOpenDialog::ScriptedRun = [&](TOpenDialog& D) {
        Title = D.Title;
        // The first run picks a file outside the templates folder and is refused. The dialog then
        // opens again, and the second run picks one from a subfolder.
        const bool First = ++Runs == 1;
        D.Dialog()->setDirectory(QString::fromStdString(First ? Scratch.Path() : Templates + "Letters"));
        Open().FileNameEdit()->setText(First ? QStringLiteral("outside.rtf") : QStringLiteral("Formal.rtf"));
        return true;
    };
    std::string Relative;
    ASSERT_TRUE(ChooseTemplateFile(Relative, "Create Document From Template"));
    // The result is relative to the templates folder and keeps the subfolder.
    EXPECT_EQ(Relative, "Letters/Formal.rtf");
    EXPECT_EQ(Runs, 2);
    EXPECT_EQ(Title, "Create Document From Template");
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{"Document templates should be stored under this folder (or any of "
                                                        "its subfolders):\r\r" + Templates});
    EXPECT_EQ(Open().Title, "Open Document");   // the dialog is the open dialog again afterwards
}

TEST_F(ExOpenDialog, ChangingTheDefaultTemplateSavesItUnlessItIsOpen) {
    CreateDocDispatcher();
    TDocDispatcher::InstallBuiltinTemplates();
    const std::string Normal = TDocDispatcher::GetTemplatesFolder() + "Normal.rtf";
    ASSERT_TRUE(FileExists(Normal));
    // Both calls make the same change, so the only difference between them is whether the template
    // is open.
    const auto Change = [](TDoc& Template) { Template.DocProps.Subject = u"House style"; };
    // The answer is queued before the call that asks for it.
    Answer({mrYes});
    ASSERT_TRUE(DocDispatcher()->ChangeTemplate("Do you want the current font settings to become the default font "
                                                "settings?",
                                                Change));
    // The caller gives just the question; the sentence naming the template is added to it after an
    // empty line.
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{"Do you want the current font settings to become the default "
                                                        "font settings?\r\rThis change will affect all new documents "
                                                        "created from the \"Normal.rtf\" template."});
    // The template was not open, so the change was written to its file at once. The subject stands
    // there as plain text and can be searched for.
    EXPECT_NE(ReadFile(Normal).find("House style"), std::string::npos);

    // Open in a window, the template takes the change as an unsaved edit.
    WriteFile(Normal, "{\\rtf1\\ansi plain\\par}");
    ASSERT_TRUE(DocDispatcher()->OpenDoc(Normal, 7, 0));
    Answer({mrYes});
    ASSERT_TRUE(DocDispatcher()->ChangeTemplate("Do you want the current page settings to become the default page "
                                                "settings?",
                                                Change));
    EXPECT_EQ(DocDispatcher()->FindDoc(Normal, false)->DocProps.Subject, u"House style");
    // The file still has the plain text written above, because the open document holds the change
    // until it is saved.
    EXPECT_EQ(ReadFile(Normal).find("House style"), std::string::npos);
    // No leaves the template alone.
    Answer({mrNo});
    // The change itself reports a failure if it is run, so answering No must keep it from being
    // called at all.
    EXPECT_FALSE(DocDispatcher()->ChangeTemplate("x", [](TDoc&) { ADD_FAILURE() << "changed after No"; }));
}

TEST_F(ExOpenDialog, ThePictureDialogShowsEveryPictureTypeAndKeepsTheTypeChosen) {
    TDialogFilters& Filters = OptionsHolder().DialogFilters;
    // The filters are program-wide options and this test changes one of them, so a copy is kept to
    // put back at the end.
    const TDialogFilters Saved = Filters;
    const std::string Where = Folder("pictures");
    WriteFile(Where + "cat.png", "x");
    WriteFile(Where + "dog.jpg", "x");
    TExOpenDialog& Pictures = *MainFileDialogs().OpenPicDlg;
    QString Shown;
    // Counts from 1, like the stored setting; 0 leaves the type as the dialog chose it.
    int32_t Pick = 0;
    TOpenDialog::ScriptedRun = [&](TOpenDialog& D) {
        // Read before a new type is picked, so Shown is the type the dialog opened with.
        Shown = D.Dialog()->selectedNameFilter();
        if (Pick > 0) D.Dialog()->selectNameFilter(D.Dialog()->nameFilters()[Pick - 1]);
        D.Dialog()->setDirectory(QString::fromStdString(Where));
        Pictures.FileNameEdit()->setText(QStringLiteral("cat.png"));
        return true;
    };
    // A first run: "All Picture Types", not the first entry (bitmaps only).
    ASSERT_TRUE(Pictures.Execute());
    EXPECT_TRUE(Shown.startsWith(QStringLiteral("All Picture Types"))) << Shown.toStdString();
    // The user takes PNG; the next run starts there and the setting keeps it.
    Pick = 6;
    ASSERT_TRUE(Pictures.Execute());
    // Pick 6 is entry 5 of Qt's list, which counts from 0; the setting keeps the 6.
    EXPECT_EQ(Filters.OpenPictDlgFilter, 6);
    Pick = 0;
    // Nothing is picked this time, so the type shown has to come from the setting.
    ASSERT_TRUE(Pictures.Execute());
    EXPECT_TRUE(Shown.startsWith(QStringLiteral("Portable Network Graphics"))) << Shown.toStdString();
    Filters = Saved;
}

} // namespace QV_FILE_NS
} // namespace qv::test
