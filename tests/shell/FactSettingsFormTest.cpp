// The Factory Settings window: one test copy however often it is asked for, and
// no switch to factory settings while another copy runs.
#include "platform/Application.h"
#include "platform/InstanceChannel.h"
#include "shell/FactSettingsForm.h"
#include "shell/HandOver.h"
#include "tests/shell/ShellTestSupport.h"

#include <QPushButton>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

using test::TShellFixture;

// A running copy of the program as the others see it: its socket (named after a
// live process, the test's parent) answered from a thread of its own, so that a
// request sent from the user-interface thread gets its reply.
class TFakeRunningCopy : public QThread {
public:
    TFakeRunningCopy(bool TestCopy) : FTestCopy(TestCopy) {}
    ~TFakeRunningCopy() override {
        quit();
        wait();
    }
    void StartListening() {
        start();
        while (!FReady) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<int> Requests() {
        std::lock_guard<std::mutex> Guard(FLock);
        return FRequests;
    }

protected:
    void run() override {
        TInstanceListener Listener([this](const TInstanceRequest& R) {
            std::lock_guard<std::mutex> Guard(FLock);
            FRequests.push_back(R.Code);
            return R.Code == irIsTestCopy ? (FTestCopy ? 1 : 0) : 0;
        });
        Listener.Listen(InstanceSocketFolder(true) + "/" + std::to_string(getppid()));
        FReady = true;
        exec();
    }

private:
    bool FTestCopy;
    std::atomic<bool> FReady{false};
    std::mutex FLock;
    std::vector<int> FRequests;
};

class FactSettingsForm : public TShellFixture {
protected:
    void TearDown() override {
        FactorySettingsHooks() = TFactorySettingsHooks{};
        TShellFixture::TearDown();
    }
};

TEST_F(FactSettingsForm, TestCopyStartsOnceThenComesToTheFront) {
    std::vector<std::pair<std::string, std::vector<std::string>>> Started;
    std::unique_ptr<TFakeRunningCopy> Copy;
    FactorySettingsHooks().StartCopy = [&](const std::string& Program, const std::vector<std::string>& Args,
                                           const std::string&) {
        Started.emplace_back(Program, Args);
        // The started copy comes up and listens as a test copy.
        Copy = std::make_unique<TFakeRunningCopy>(true);
        Copy->StartListening();
        return true;
    };
    TFactSettingsForm Form;
    EXPECT_EQ(Form.windowTitle(), "Factory Settings");
    Form.Btn1->click();
    Form.Btn1->click();
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0].first, ProgramFileName);
    EXPECT_EQ(Started[0].second, (std::vector<std::string>{"-dls", "-dss"}));
    ASSERT_TRUE(Copy);
    const std::vector<int> Seen = Copy->Requests();
    EXPECT_EQ(Seen, (std::vector<int>{irIsTestCopy, irComeToFront}));
}

TEST_F(FactSettingsForm, ACopyThatIsNoTestCopyGetsATestCopyBesideIt) {
    TFakeRunningCopy Other(false);
    Other.StartListening();
    int Starts = 0;
    FactorySettingsHooks().StartCopy = [&](const std::string&, const std::vector<std::string>&, const std::string&) {
        return ++Starts > 0;
    };
    EXPECT_TRUE(LaunchFactoryTestCopy());
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Other.Requests(), (std::vector<int>{irIsTestCopy}));
}

TEST_F(FactSettingsForm, SwitchIsRefusedWhileAnotherCopyRunsAndAskedOtherwise) {
    {
        TFakeRunningCopy Other(false);
        Other.StartListening();
        TFactSettingsForm Form;
        Answer({mrOk});
        Form.Btn2->click();
        EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{"Please close other running instances of Quenvale."}));
        EXPECT_EQ(Form.ModalResult(), mrNone);
    }
    TFactSettingsForm Form;
    Answer({mrNo, mrYes});
    Form.Btn2->click();
    EXPECT_EQ(Form.ModalResult(), mrNone);
    Form.Btn2->click();
    EXPECT_EQ(Form.ModalResult(), mrYes);
    ASSERT_EQ(Script->Questions.size(), 2u);
    EXPECT_EQ(Script->Questions[1].Text, "Are you sure that you want to switch to factory settings of Quenvale?");
    EXPECT_EQ(Script->Questions[1].Buttons, mbsYesNo);
}

} // namespace QV_FILE_NS
} // namespace qv
