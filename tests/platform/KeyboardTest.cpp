/*
 * Checks how keyboard layout names are read from the XKB environment variables, mapped to Windows
 * language numbers and loaded to turn key codes into characters.
 */
#include "platform/Keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace QV_FILE_NS {

TEST(Keyboard, ConfiguredLayoutsFromTheEnvironment) {
    setenv("XKB_DEFAULT_LAYOUT", "us,de,fr", 1);
    // Variants pair with layouts by position: the empty first entry leaves us plain, and fr, past
    // the list's end, gets none.
    setenv("XKB_DEFAULT_VARIANT", ",nodeadkeys", 1);
    EXPECT_EQ(ConfiguredKeyboardLayouts(), (std::vector<std::string>{"us", "de(nodeadkeys)", "fr"}));
    unsetenv("XKB_DEFAULT_LAYOUT");
    unsetenv("XKB_DEFAULT_VARIANT");
    EXPECT_FALSE(ConfiguredKeyboardLayouts().empty());
}

TEST(Keyboard, LayoutLanguagesAndKeys) {
    EXPECT_EQ(LanguageOfKeyboardLayout("gb"), 2057);
    // The variant picks the sublanguage: 4108 is 0x100C, Swiss French, while 2055 is 0x0807, Swiss
    // German.
    EXPECT_EQ(LanguageOfKeyboardLayout("ch(fr)"), 4108);
    EXPECT_EQ(LanguageOfKeyboardLayout("ch(de_nodeadkeys)"), 2055);
    EXPECT_EQ(LanguageOfKeyboardLayout("xx"), 0);

    auto Fr = TXkbLayout::Load("fr");
    ASSERT_NE(Fr, nullptr);
    auto Us = TXkbLayout::Load("us");
    ASSERT_NE(Us, nullptr);
    // The key that types "q" in the US layout types "a" in the French one.
    uint32_t KeyQ = 0;
    for (uint32_t K = Us->MinKeyCode(); K <= Us->MaxKeyCode(); ++K)
        if (Us->CharOf(K, false) == U'q') KeyQ = K;
    // Zero means the search matched no key, so the French checks would have nothing to compare.
    ASSERT_NE(KeyQ, 0u);
    EXPECT_EQ(Fr->CharOf(KeyQ, false), U'a');
    EXPECT_EQ(Fr->CharOf(KeyQ, true), U'A');
    EXPECT_EQ(Fr->CharOf(Fr->MaxKeyCode() + 1, false), U'\0');
    EXPECT_EQ(TXkbLayout::Load("nosuchlayout"), nullptr);
}

} // namespace
} // namespace qv
