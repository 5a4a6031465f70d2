#pragma once
// Helpers of the proofing tests: .zlx fixtures made by the lexicon compiler, the
// shipped English lexicons of the build, and a spellcheck data folder of a test's own.
#include "proofing/SpellcheckManager.h"
#include "proofing/Zlx.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {

// The file bytes of a compiled lexicon of the entries (sorted here).
inline std::string MakeZlx(std::vector<std::string> Entries, uint32_t Lang = 1033, bool Corrections = false) {
    SortLexiconEntries(Entries, Lang);
    std::string Bytes, Error;
    EXPECT_TRUE(EncodeZlx(Entries, Lang, Corrections, Bytes, Error)) << Error;
    return Bytes;
}

// The folder the build compiled english.zlx, us.zlx and uk.zlx into.
inline std::string ShippedLexicons() { return QV_SHIPPED_LEXICONS; }

// A scratch spellcheck data folder and a manager over it (not the program's one).
struct TManagerFixture {
    TScratchFolder Folder;
    std::unique_ptr<TSpellcheckManager> Manager = std::make_unique<TSpellcheckManager>(Folder.Path());
    std::string Path(const std::string& Name) const { return Folder.File(Name); }
};

} // namespace qv::test
