#pragma once
// A document saved as DOC and converted by LibreOffice to its flat ODF: what the
// peer tests of our DOC files read back.
#include "document/Doc.h"
#include "files/DocWriter.h"
#include "formats/WinWordWriter.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test {

// Saves a copy of the whole of Doc as the DOC file Path; Path, or empty when the
// save failed.
inline std::string SaveAsDocFile(TDoc& Doc, const std::string& Path) {
    Doc.FileState.WritePath = Path;
    TDocSavingOptions R;
    R.Range = Doc.GetMainTextRange();
    R.Format = dfDoc;
    R.Flags = dsfCopy;
    const int32_t Written = WriteDocument(Doc, R);
    return Written == WriteSucceeded ? Path : std::string();
}

// Writes Doc as Scratch/Name.doc and returns LibreOffice's flat ODF of it; empty
// (with a failure recorded) when the save or the conversion failed.
inline std::string DocAsLibreOfficeFlatOdf(TDoc& Doc, TScratchFolder& Scratch, const std::string& Name) {
    const bool Written = !SaveAsDocFile(Doc, Scratch.File(Name + ".doc")).empty();
    EXPECT_TRUE(Written);
    if (!Written) return {};
    std::string Output;
    const int Status = RunProgram({"soffice", "-env:UserInstallation=file://" + Scratch.File("profile"), "--headless",
                                   "--convert-to", "fodt", "--outdir", Scratch.File("out"), Scratch.File(Name + ".doc")},
                                  &Output);
    EXPECT_EQ(Status, 0) << Output;
    const std::string Flat = ReadFile(Scratch.File("out/" + Name + ".fodt"));
    EXPECT_FALSE(Flat.empty()) << Output;
    return Flat;
}

} // namespace qv::test
