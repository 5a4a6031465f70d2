// One main for every test binary: tests that touch Qt Gui run on the offscreen
// platform with a fixed 96 ppi screen, so results repeat on any machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

namespace {

// A shard of a test binary leaves out the tests that need a process of their
// own ("Isolated" in their name); ctest runs each of those alone.
void LeaveOutIsolatedTests() {
    std::string Filter = GTEST_FLAG_GET(filter);
    Filter += Filter.find('-') == std::string::npos ? "-*Isolated*" : ":*Isolated*";
    GTEST_FLAG_SET(filter, Filter);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C", 1);
    QApplication App(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (const char* Skip = getenv("QV_SKIP_ISOLATED_TESTS"); Skip && *Skip == '1') LeaveOutIsolatedTests();
    return RUN_ALL_TESTS();
}
