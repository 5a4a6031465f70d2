// Safe copies left behind by a crash, in a real start-up with private state and
// runtime folders: an empty one goes without a word, one that another running
// copy holds is left alone, Yes restores the others as changed documents with
// "(restored)" in their captions between the two event sounds, No deletes
// them, and an answer kept with "Do not ask again" decides the next start-up's
// offer without asking. Whole program runs, so a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "files/Backups.h"
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "layout/DocForm.h"
#include "platform/KeptFile.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "tests/files/WriterTestSupport.h"

#include <QMdiSubWindow>

namespace qv::test {
namespace QV_FILE_NS {

class SafeCopyStartUpIsolated : public test::TStartUpFixture {
protected:
    std::vector<int32_t> Sounds;
    std::vector<std::string> Captions;
    std::vector<bool> ModifiedDocs;
    std::string Left, Empty, Held;
    std::unique_ptr<TDoc> Holder;   // the document of "another running copy"

    void SetUp() override {
        TStartUpFixture::SetUp();
        // The event sounds are recorded instead of played.
        ProgramParts().CreateSoundManager = [this] {
            EventSoundPlayer() = [this](int32_t Id) { Sounds.push_back(Id); };
        };
        ProgramParts().FreeSoundManager = [] { EventSoundPlayer() = nullptr; };
        ProgramParts().StartupDone = [this] {
            for (TDoc* Doc : DocDispatcher()->Documents()) {
                ModifiedDocs.push_back(Doc->Modified != 0);
                QWidget* Frame = Doc->Window ? Doc->Window->parentWidget() : nullptr;
                Captions.push_back(Frame ? Frame->windowTitle().toStdString() : std::string());
            }
        };
        Left = MakeCopy("left work");
        Held = MakeCopy("held work", true);
        Empty = SafeCopyFolder() + "~Qvl999.qsc";
        WriteFile(Empty, "");
    }
    void TearDown() override {
        if (Holder) DeleteSafeCopy(*Holder);
        Holder.reset();
        TStartUpFixture::TearDown();
    }

    // A safe copy as a crash leaves it; Keep: the document stays open and holds it.
    std::string MakeCopy(const std::string& Text, bool Keep = false) {
        auto Doc = TextDoc(Text);
        Doc->DocFileName = Scratch.File(Text + ".rtf");
        Doc->Modified = 1;
        Doc->SetSwitch(dsNeedsSafeCopy, true);
        MakeSafeCopy(*Doc);
        const std::string Path = Doc->FileState.SafeCopyPath;
        EXPECT_FALSE(Path.empty());
        if (Keep) Holder = std::move(Doc);
        else Doc->SafeCopyFile.reset();
        return Path;
    }
};

TEST_F(SafeCopyStartUpIsolated, YesRestoresTheCopiesNobodyHolds) {
    Answer({mrYes});
    RunProgram({"-dls", "-dss", "-sd", "-n"});
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{"Quenvale has found Safe Copies (1). Restore documents?"});
    const auto Found = std::find(Sounds.begin(), Sounds.end(), 2070);
    ASSERT_NE(Found, Sounds.end());
    EXPECT_NE(std::find(Found, Sounds.end(), 2075), Sounds.end());
    ASSERT_EQ(Captions.size(), 1u);
    EXPECT_NE(Captions[0].find("left work.rtf (restored)"), std::string::npos) << Captions[0];
    EXPECT_TRUE(ModifiedDocs[0]);
    EXPECT_FALSE(FileExists(Empty));   // deleted without a question
    EXPECT_TRUE(FileExists(Held));     // the other copy's, untouched
}

TEST_F(SafeCopyStartUpIsolated, NoDeletesThem) {
    Answer({mrNo});
    RunProgram({"-dls", "-dss", "-sd", "-n"});
    EXPECT_EQ(QuestionTexts().size(), 1u);
    EXPECT_TRUE(Captions.empty());
    EXPECT_FALSE(FileExists(Left));
    EXPECT_FALSE(FileExists(Empty));
    EXPECT_TRUE(FileExists(Held));
    EXPECT_EQ(std::find(Sounds.begin(), Sounds.end(), 2075), Sounds.end());
}

TEST_F(SafeCopyStartUpIsolated, ARememberedAnswerDecidesWithoutAsking) {
    // Yes with "Do not ask again" is kept with the settings; at the next start-up
    // the copies left then are restored without the question.
    Answer({TMessageBoxAnswer(mrYes, true)});
    RunProgram({"-sd", "-n"});
    ASSERT_EQ(QuestionTexts().size(), 1u);
    ASSERT_EQ(Captions.size(), 1u);
    Captions.clear();
    // The next start-up is a new process: it opens the settings afresh.
    OptionsHolder().CloseStorage();
    const std::string Again = MakeCopy("left again");
    Answer({});
    RunProgram({"-sd", "-n"});
    EXPECT_TRUE(QuestionTexts().empty());
    ASSERT_EQ(Captions.size(), 1u);
    EXPECT_NE(Captions[0].find("left again.rtf (restored)"), std::string::npos) << Captions[0];
    EXPECT_TRUE(FileExists(Held));
}

} // namespace QV_FILE_NS
} // namespace qv::test
