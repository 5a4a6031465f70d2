#pragma once
// Documents for layout tests: paragraphs in the installed Liberation faces at
// 96 ppi, broken by the layout's own breaker, and golden files of their dumps.
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "foundation/FontManager.h"
#include "layout/LineLayout.h"
#include "tests/TestSupport.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::test {

class LayoutTest : public testing::Test {
protected:
    // Fonts exist before a fixture's document does, so the font table (and with
    // it the bytes of every paragraph) is the same however the tests are run.
    static void SetUpTestSuite() { EnsureLayoutGraphics(); }
    void SetUp() override {
        EnsureLayoutGraphics();
        SetLineBreaker(nullptr);
    }
};

inline int32_t ArialFont() { return FontManager().ArialFont; }
inline int32_t TimesFont() { return FontManager().TimesFont; }

// Content bytes built in a chain, as a value (so a helper can start one).
class TContent {
public:
    TContent& Item(uint8_t Code, int32_t Value) {
        const uint32_t V = uint32_t(Value);
        const char Bytes[7] = {0, char(Code), char(V & 0xFF), char((V >> 8) & 0xFF), char((V >> 16) & 0xFF), char(V >> 24), 1};
        FBytes.append(Bytes, 7);
        return *this;
    }
    TContent& Run(const std::string& Text) {
        FBytes += Text;
        return *this;
    }
    TContent& Mark() { return Item(icSpecialChar, tcParMark); }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

// A stream that starts with a font and a size in half-points.
inline TContent Styled(int32_t Font, int32_t HalfPoints) {
    TContent B;
    B.Item(csFont, Font).Item(csSize, HalfPoints);
    return B;
}

inline TPar& SetParContent(TDoc& Doc, int32_t I, const TContent& C) { return SetParContent(Doc, I, C.Bytes()); }

inline std::string GoldenFolder() { return std::string(QV_TEST_DATA) + "/../layout/golden"; }

// Compares a dump with its golden file. With QV_UPDATE_GOLDEN=1 in the
// environment the file is written instead (review the change by eye).
inline void ExpectGolden(const std::string& Name, const std::string& Dump) {
    const std::string Path = GoldenFolder() + "/" + Name + ".txt";
    if (const char* Update = std::getenv("QV_UPDATE_GOLDEN"); Update && std::string(Update) == "1") {
        std::ofstream(Path, std::ios::binary) << Dump;
        return;
    }
    std::ifstream In(Path, std::ios::binary);
    ASSERT_TRUE(In.good()) << "no golden file " << Path << " (run with QV_UPDATE_GOLDEN=1 to make it)";
    std::stringstream Golden;
    Golden << In.rdbuf();
    EXPECT_EQ(Golden.str(), Dump) << "layout of " << Name << " differs from " << Path;
}

} // namespace qv::test
