// Following links from the document window: the program's start-up installs the
// link services and the window's link hooks; a link to a local file asks first (No is the default) and opens nothing
// without a Yes.
#include "document/Doc.h"
#include "document/Fields.h"
#include "foundation/Files.h"
#include "foundation/Links.h"
#include "foundation/MsgBox.h"
#include "layout/DocFormFrame.h"
#include "layout/DocFormMouse.h"
#include "shell/LinkFollowing.h"
#include "shell/MainForm.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qv {
namespace QV_FILE_NS {

// Puts the process-wide link services and window hooks back as they were.
class TLinkHooksGuard {
public:
    TLinkHooksGuard() : FServices(LinkServices()), FHooks(DocFormMouseHooks()), FFrame(DocFormFrameHooks()) {}
    ~TLinkHooksGuard() {
        LinkServices() = FServices;
        DocFormMouseHooks() = FHooks;
        DocFormFrameHooks() = FFrame;
    }

private:
    TLinkServices FServices;
    TDocFormMouseHooks FHooks;
    TDocFormFrameHooks FFrame;
};

TEST(LinkFollowing, StartUpInstallsTheLinkServicesAndWindowHooks) {
    TLinkHooksGuard Guard;
    DisconnectLinksFromShell();
    ASSERT_FALSE(DocFormMouseHooks().FollowLink);
    ConnectDocWindowsToShell();
    EXPECT_TRUE(DocFormMouseHooks().FollowLink);
    EXPECT_TRUE(DocFormMouseHooks().OpenAddress);
    EXPECT_TRUE(LinkServices().ConfirmOpenFile);
    EXPECT_TRUE(LinkServices().ShowError);
    EXPECT_TRUE(LinkServices().ActivateOpenDocument);
    EXPECT_TRUE(LinkServices().OpenAsDocument);
}

TEST(LinkFollowing, ALocalFileOpensOnlyAfterTheUserSaysYes) {
    TLinkHooksGuard Guard;
    ConnectLinksToShell();
    // A name of this process's own: another test process may run the same test.
    const std::filesystem::path File =
        std::filesystem::temp_directory_path() / ("quenvale-link-target-" + std::to_string(getpid()) + ".xyzdata");
    std::ofstream(File) << "data";
    TMessageBoxScript Script({mrNo});
    DocFormMouseHooks().OpenAddress(File.string());
    std::filesystem::remove(File);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].OptionalId, 15);
    EXPECT_EQ(Script.Questions[0].DefaultButton, mbNo);
    EXPECT_NE(Script.Questions[0].Text.find("Would you like to open this file?"), std::string::npos);
}

} // namespace
} // namespace qv
