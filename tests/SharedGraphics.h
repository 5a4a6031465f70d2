#pragma once
// For test programs whose tests lay out, paint or write documents: the fonts
// and shared graphics are made once, before the first test, so that a
// document's font table (and with it the bytes of its paragraphs and the fonts
// a writer names) is the same whichever tests ran before it in the process.
// A program takes it with one line in one of its files:
//   QV_TEST_SHARED_GRAPHICS();
#include "layout/LineLayout.h"

#include <gtest/gtest.h>

namespace qv::test {

class TSharedGraphicsEnvironment : public testing::Environment {
public:
    void SetUp() override { EnsureLayoutGraphics(); }
};

} // namespace qv::test

#define QV_TEST_SHARED_GRAPHICS()                                                                                    \
    [[maybe_unused]] static testing::Environment* const QvSharedGraphicsEnvironment =                                \
        testing::AddGlobalTestEnvironment(new qv::test::TSharedGraphicsEnvironment)
