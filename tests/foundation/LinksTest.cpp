/*
 * Checks the path of a hyperlink from raw text to the action it causes: recognising an address,
 * splitting it, resolving it against a base, then opening it. The parsing tests are plain tables
 * of input and expected result. The opening tests replace the desktop opener and the link services
 * with lambdas that record each request in the fixture, so nothing is really launched. Those
 * replacements are process-wide and point into the fixture, which is why they are installed before
 * and removed after each test.
 */
#include "foundation/Links.h"

#include "tests/TestSupport.h"
#include "foundation/Utils.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qv {
namespace QV_FILE_NS {

TEST(Links, RecognisesAddresses) {
    struct Case {
        const char* Text;
        bool Url;
    };
    // A bare name counts when it ends in .com or .COM, but not in the mixed .Com. The same letters
    // inside a backslash path do not make it an address.
    const Case Cases[] = {
        {"www.quenvale.org", true},     {"john@example.com", true},   {"example.com", true},
        {"example.COM", true},          {"example.Com", false},       {"readme.txt", false},
        {"3.14", false},                {"http://x.io", true},        {"HTTPS://x.io/a", true},
        {"mailto:a@b.de", true},        {"", false},                  {"noaddress", false},
        {"ftp.example.net", true},      {"c:\\dir.com\\file", false}, {"v1.2 is out", false},
    };
    for (const auto& C : Cases) EXPECT_EQ(IsUrlLike(C.Text), C.Url) << C.Text;
    EXPECT_EQ(EnsureUrlScheme("example.com"), "http://example.com");
    EXPECT_EQ(EnsureUrlScheme("www.example.com"), "www.example.com");
    EXPECT_EQ(EnsureUrlScheme("ftp://example.com"), "ftp://example.com");
}

TEST(Links, SplitsAddresses) {
    // One object serves all the calls below, so SplitUrl has to reset fields from the previous
    // address: Host is "host" after the first call and must be empty after the second.
    TURLComponents P;
    // The outer blanks are dropped, and the slash after the host is not kept in Path but noted in
    // AbsolutePath.
    SplitUrl(" http://host/a/b;p?x=1#top ", P);
    EXPECT_EQ(P.Scheme, "http");
    EXPECT_EQ(P.Host, "host");
    EXPECT_EQ(P.Path, "a/b");
    EXPECT_EQ(P.Params, "p");
    EXPECT_EQ(P.Query, "x=1");
    EXPECT_EQ(P.Fragment, "top");
    EXPECT_TRUE(P.AbsolutePath);
    EXPECT_FALSE(P.IsFileScheme);

    // A drive letter is split off like a scheme, and the backslashes of the path stay.
    SplitUrl("c:\\docs\\a.htm", P);
    EXPECT_EQ(P.Scheme, "c");
    EXPECT_EQ(P.Path, "\\docs\\a.htm");
    EXPECT_TRUE(P.Host.empty());

    // With no scheme in front of the two slashes, http is assumed.
    SplitUrl("//server/share", P);
    EXPECT_EQ(P.Scheme, "http");
    EXPECT_EQ(P.Host, "server");
    EXPECT_EQ(P.Path, "share");

    // For the file scheme the case is lowered and backslashes count as slashes, so the server name
    // lands in Host.
    SplitUrl("FILE:\\\\srv\\dir\\x.rtf", P);
    EXPECT_EQ(P.Scheme, "file");
    EXPECT_TRUE(P.IsFileScheme);
    EXPECT_EQ(P.Host, "srv");
    EXPECT_EQ(P.Path, "dir/x.rtf");

    // Surplus slashes before the host are skipped rather than read as an empty host.
    SplitUrl("https:////host", P);
    EXPECT_EQ(P.Scheme, "https");
    EXPECT_EQ(P.Host, "host");
    EXPECT_EQ(P.Path, "");
}

TEST(Links, ResolvesRelativeAddresses) {
    const std::string Base = "http://host/a/b/c.htm?q#f";
    struct Case {
        const char* Relative;
        const char* Result;
    };
    // The base folder is /a/b/. Three steps up from it stop at the root, "x/.." leaves the folder
    // with its slash, "#x" keeps the query, and "?y" drops the old fragment.
    const Case Cases[] = {
        {"../d.htm", "http://host/a/d.htm"},
        {"./e.htm", "http://host/a/b/e.htm"},
        {"#x", "http://host/a/b/c.htm?q#x"},
        {"?y", "http://host/a/b/c.htm?y"},
        {"/root.htm", "http://host/root.htm"},
        {"../../../z.htm", "http://host/z.htm"},
        {"x/..", "http://host/a/b/"},
        {"x/./y/../z", "http://host/a/b/x/z"},
        {".", "http://host/a/b/"},
        {"https://other/x", "https://other/x"},
        {"", Base.c_str()},
    };
    for (const auto& C : Cases) {
        TURLComponents P;
        EXPECT_EQ(ResolveUrl(Base, C.Relative, P), C.Result) << C.Relative;
    }
    TURLComponents P;
    EXPECT_EQ(ResolveUrl("", "d.htm", P), "d.htm");
    // P receives the parts of the resolved address, not those of the base or the relative text.
    EXPECT_EQ(ResolveUrl("http://host/a/b/c.htm", "../d.htm", P), "http://host/a/d.htm");
    EXPECT_EQ(P.Host, "host");
    EXPECT_EQ(P.Path, "a/d.htm");
    EXPECT_EQ(ResolveUrl("http://host", "..", P), "http://host/");
    EXPECT_EQ(ResolveUrl("http://host/a/", "..", P), "http://host/");
}

// Records what following a link asks of the desktop and of the user.
class LinkOpening : public testing::Test {
protected:
    // The lambdas capture the fixture and read its fields when called, so a test can change
    // DesktopWorks, Answer, Flags or OpenDocument between two links.
    void SetUp() override {
        Saved = LinkServices();
        SetDesktopOpener([this](const std::string& Url) {
            Opened.push_back(Url);
            return DesktopWorks;
        });
        TLinkServices& S = LinkServices();
        S.ActivateOpenDocument = [this](const std::string& Name) { return Name == OpenDocument; };
        S.OpenAsDocument = [this](const std::string& Name) {
            OpenedHere.push_back(Name);
            return true;
        };
        S.LoadSaveFlags = [this] { return Flags; };
        S.ConfirmOpenFile = [this](const std::string& Message) {
            Questions.push_back(Message);
            return Answer;
        };
        S.ShowError = [this](const std::string& Message) { Errors.push_back(Message); };
        S.SetClipboardText = [this](const std::string& Text) {
            Clipboard = Text;
            return true;
        };
    }
    // The lambdas hold a pointer to this fixture, so they must be gone before it is destroyed.
    void TearDown() override {
        SetDesktopOpener(nullptr);
        LinkServices() = Saved;
    }

    TLinkServices Saved;
    std::vector<std::string> Opened, OpenedHere, Questions, Errors;
    std::string Clipboard, OpenDocument;
    bool DesktopWorks = true;
    // The user refuses by default; a test that expects a file to open has to set this to true.
    bool Answer = false;
    uint32_t Flags = 0;
    test::TScratchFolder Folder;
};

TEST_F(LinkOpening, WebAndMailAddressesGoToTheDesktop) {
    OpenHyperlink("  www.quenvale.org/news ");
    OpenHyperlink("john@example.com");
    OpenHyperlink("MAILTO:jane@example.com");
    ASSERT_EQ(Opened.size(), 3u);
    EXPECT_EQ(Opened[0], "http://www.quenvale.org/news");
    EXPECT_EQ(Opened[1], "mailto:john@example.com");
    EXPECT_EQ(Opened[2], "mailto:jane@example.com");
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Questions.empty());
}

TEST_F(LinkOpening, AFailedBrowserLeavesTheAddressOnTheClipboard) {
    DesktopWorks = false;
    OpenHyperlink("https://quenvale.org/x");
    EXPECT_EQ(Clipboard, "https://quenvale.org/x");
    ASSERT_EQ(Errors.size(), 1u);
    // A substring search is enough because only this part of the message is checked. The mail
    // failure below has a fixed text and is compared whole.
    EXPECT_NE(Errors[0].find("Error launching Web browser.\rYou might wish to visit this URL manually:\r\r"
                             "https://quenvale.org/x\r\r"),
              std::string::npos);
    OpenHyperlink("a@b.de");
    ASSERT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[1], "Error launching mail client.");
}

TEST_F(LinkOpening, DocumentsOpenInTheProgram) {
    std::string Report = Folder.File("report.rtf");
    test::WriteFile(Report, "{\\rtf1}");
    // A document that is already open is only activated: OpenAsDocument, the desktop and the user
    // are left alone.
    OpenDocument = Report;
    OpenHyperlink(Report);
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(OpenedHere.empty());
    EXPECT_TRUE(Questions.empty());

    OpenDocument.clear();
    // With this flag set, a document that is not open yet goes to OpenAsDocument instead of the
    // desktop.
    Flags = 0x100;
    OpenHyperlink(Report);
    ASSERT_EQ(OpenedHere.size(), 1u);
    EXPECT_EQ(OpenedHere[0], Report);
    EXPECT_TRUE(Opened.empty());
}

TEST_F(LinkOpening, OtherFilesOpenOnlyAfterTheUserAgrees) {
    std::string Page = Folder.File("page.html");
    test::WriteFile(Page, "<p>hi</p>");
    OpenHyperlink(Page);   // even "safe" extensions are asked about
    ASSERT_EQ(Questions.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Questions[0].rfind("Opening " + Page + "\r\rSome files can contain viruses", 0), 0u);
    EXPECT_TRUE(Opened.empty());

    Answer = true;
    OpenHyperlink("file://" + Page);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], "file://" + Page);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(LinkOpening, ProgramsAndOtherSchemesAreNeverStarted) {
    // The user would agree to anything, so the refusals below cannot come from the answer.
    Answer = true;
    std::string Script = Folder.File("run.sh");
    test::WriteFile(Script, "#!/bin/sh\necho hi\n");
    // The script gets the execute bit, whereas the launcher below is refused without a chmod.
    chmod(Script.c_str(), 0700);
    OpenHyperlink(Script);
    std::string Launcher = Folder.File("app.desktop");
    test::WriteFile(Launcher, "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    OpenHyperlink(Launcher);
    OpenHyperlink("telnet://host.example.com");
    OpenHyperlink(Folder.File("missing.pdf"));
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(Questions.empty());
    // The errors follow the order of the calls: script, launcher, telnet address, missing file.
    ASSERT_EQ(Errors.size(), 4u);
    EXPECT_NE(Errors[0].find("program"), std::string::npos);
    EXPECT_NE(Errors[1].find("program"), std::string::npos);
    EXPECT_EQ(Errors[3], "Unable to open \"" + Folder.File("missing.pdf") +
                             "\".\rHyperlink might be associated with an obsolete file.");
    // The shell functions refuse on their own too, without the checks in OpenHyperlink.
    EXPECT_EQ(ShellOpenUrl("javascript:alert(1)"), TShellResult::Refused);
    EXPECT_EQ(ShellOpenFile(Script), TShellResult::Refused);
}

TEST_F(LinkOpening, LinkFilesAndInternetShortcuts) {
    std::string Link = Folder.File("Report.desktop");
    // The blank and the # have special meaning in an address, so the link must give them back
    // unchanged. The target is never created: resolving a link does not need it to exist.
    std::string Target = Folder.File("my report #1.rtf");
    ASSERT_TRUE(CreateShellLink(Link, Target, "", "My report", Folder.Path()));
    EXPECT_TRUE(IsShortcutFile(Link));
    EXPECT_FALSE(IsShortcutFile(Target));
    EXPECT_EQ(ResolveShellLink(Link), Target);
    EXPECT_EQ(ResolveShellLink(Target), Target);

    // A non-empty third argument takes precedence over Target, and its portable prefix is expanded
    // when the link is resolved.
    ASSERT_TRUE(CreateShellLink(Link, Target, "%Templates/a.rtf", "", ""));
    EXPECT_EQ(ResolveShellLink(Link), ExpandPortablePath("%Templates/a.rtf"));
    EXPECT_FALSE(CreateShellLink(Folder.File("no/such/folder/x.desktop"), Target, "", "", ""));
    EXPECT_EQ(ShellLinkTargetOfText("[Other]\nURL=file:///x\n"), "");

    std::string Url = Folder.File("site.url");
    test::WriteFile(Url, "[InternetShortcut]\r\nIconIndex=0\r\nURL=https://quenvale.org/\r\n");
    EXPECT_EQ(ReadUrlShortcut(Url), "https://quenvale.org/");
    test::WriteFile(Url, "[InternetShortcut]\r\n");
    EXPECT_EQ(ReadUrlShortcut(Url), "");
    EXPECT_EQ(ReadUrlShortcut(Folder.File("none.url")), "");
    // Text without a section header is taken as the address itself; with the header, the URL line
    // is looked up.
    std::string Text = "https://direct.example/";
    EXPECT_EQ(ReadUrlShortcut("", &Text), Text);
    Text = "[InternetShortcut]\nURL=http://a.example/\n";
    EXPECT_EQ(ReadUrlShortcut("", &Text), "http://a.example/");
}

} // namespace
} // namespace qv
