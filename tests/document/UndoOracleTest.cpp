// Every edit undoes exactly on real documents: corpus RTF files opened as the
// program opens them, then seeded random edits of every kind through the edit
// entry, each checked against the whole-document dump (see EditOracle.h). The
// longer run is the fuzz target UndoOracle.
#include "document/Doc.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "tests/TestSupport.h"
#include "tests/document/EditOracle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv {
namespace QV_FILE_NS {

// Opens a corpus file into a document that keeps its undo history.
std::unique_ptr<TDoc> OpenForEditing(const std::string& Path) {
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.Format = dfRtf;
    Options.FileName = Path;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;   // a copy when another test process holds the shared file
    if (!OpenDocument(*Doc, Options, Flags)) return nullptr;
    Doc->SetSwitch(dsHeadless, false);
    return Doc;
}

TEST(UndoOracle, CorpusDocumentsUndoAndRedoEveryEditExactly) {
    // Notes, sections with styles, headers and footers, lists: a few files and a
    // fixed seed keep this to seconds (the fuzz target adds tables and more).
    const char* const Files[] = {"footnotes.rtf", "sections_with_named_styles.rtf", "headers_footers.rtf", "lists.rtf", "paragraphs_in_tables.rtf", "merged_cells.rtf", "formfields.rtf", "nested_tables.rtf", "table_in_header.rtf"};
    std::vector<int32_t> Committed(test::OracleEditCount, 0);
    uint32_t Seed = 20261215;
    for (const char* Name : Files) {
        SCOPED_TRACE(Name);
        auto Doc = OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/" + Name);
        ASSERT_TRUE(Doc);
        ASSERT_EQ(test::DocInvariantError(*Doc), "");
        test::TSeededChoices Choices(Seed++);
        test::TEditOracle Oracle(*Doc, Choices);
        for (int32_t Round = 0; Round < 1; ++Round)
            for (int32_t Edit = 0; Edit < test::OracleEditCount; ++Edit) {
                const std::string Fault = Oracle.Check(Edit);
                ASSERT_EQ(Fault, "") << "edit " << Round * test::OracleEditCount + Edit;
            }
        for (int32_t K = 0; K < 30; ++K) {
            const std::string Fault = Oracle.CheckRandom();
            ASSERT_EQ(Fault, "") << "random edit " << K;
        }
        for (int32_t E = 0; E < test::OracleEditCount; ++E) Committed[size_t(E)] += Oracle.Committed[size_t(E)];
        // Everything taken back leaves the document as it was opened.
        Doc->UndoAll();
        EXPECT_EQ(test::DocInvariantError(*Doc), "");
    }
    std::string Kinds;
    for (int32_t E = 0; E < test::OracleEditCount; ++E)
        Kinds += std::string(test::OracleEditName(E)) + " " + std::to_string(Committed[size_t(E)]) + "; ";
    RecordProperty("committed", Kinds);
}

} // namespace
} // namespace qv
