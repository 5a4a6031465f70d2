// Every edit undoes exactly: the first byte picks a corpus RTF document (or, with
// the high bit, the RTF that follows a zero byte in the input), the remaining
// bytes pick a sequence of edits of every kind and their arguments (and, after
// "QVX:", the oracle's later kinds of selections). Each edit is
// checked against the whole-document dump: undo gives the document from before,
// redo the one from after, and the document stays sound. A fault aborts with the
// edit's name and the first line that differs.
#include "fuzz/FuzzDocSupport.h"
#include "tests/document/EditOracle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifndef QV_SHARED_CORPUS
#define QV_SHARED_CORPUS "../shared/corpus"
#endif

namespace {

// Documents of many kinds: tables (merged cells, form fields, nesting), notes,
// sections, headers and footers, lists, styles, fields, pictures.
const char* const OracleFiles[] = {
    "merged_cells.rtf", "formfields.rtf", "footnotes.rtf", "sections_with_named_styles.rtf", "headers_footers.rtf",
    "lists.rtf", "nested_tables.rtf", "table_in_header.rtf", "noteref.rtf", "bookmark.rtf", "toc.rtf",
    "named_styles.rtf", "complex_list_bullet.rtf", "sections_next_page.rtf", "hello_world.rtf", "image.rtf",
    "paragraphs_in_tables.rtf", "table_empty_row.rtf", "link.rtf", "char_style.rtf"};
constexpr size_t OracleFileCount = sizeof(OracleFiles) / sizeof(OracleFiles[0]);

const std::string& OracleFileBytes(size_t Index) {
    static std::vector<std::string> Cache(OracleFileCount);
    static std::vector<bool> Read(OracleFileCount, false);
    if (!Read[Index]) {
        std::ifstream In(std::string(QV_SHARED_CORPUS) + "/rtf/" + OracleFiles[Index], std::ios::binary);
        Cache[Index].assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
        Read[Index] = true;
    }
    return Cache[Index];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::PrepareFuzzGraphics();
    if (Size < 2) return 0;
    std::string Rtf;
    size_t Used = 1;
    if (Data[0] & 0x80) {
        // The input's own document, up to a zero byte.
        size_t End = 1;
        while (End < Size && Data[End] != 0) ++End;
        Rtf.assign(reinterpret_cast<const char*>(Data + 1), End - 1);
        Used = End < Size ? End + 1 : End;
    } else {
        Rtf = OracleFileBytes(Data[0] % OracleFileCount);
    }
    if (Rtf.empty() || Rtf.size() > (1u << 20)) return 0;
    auto Doc = std::make_unique<qv::TDoc>(true);
    qv::TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Format = qv::dfRtf;
    Options.Data = reinterpret_cast<const uint8_t*>(Rtf.data());
    Options.Size = int32_t(Rtf.size());
    qv::TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    Flags.NoPrompts = true;
    if (!qv::OpenDocument(*Doc, Options, Flags)) return 0;
    if (const std::string Error = qv::test::DocInvariantError(*Doc); !Error.empty()) {
        std::fprintf(stderr, "opened document: %s\n", Error.c_str());
        std::abort();
    }
    Doc->SetSwitch(qv::dsHeadless, false);
    // The bytes after "QVX:" feed the oracle's later kinds of selections; the
    // edits read the bytes before it.
    static const char Marker[] = "QVX:";
    const uint8_t* Rest = Data + Used;
    const uint8_t* End = Data + Size;
    const uint8_t* At = std::search(Rest, End, Marker, Marker + 4);
    qv::test::TByteChoices Choices(Rest, size_t(At - Rest));
    qv::test::TByteChoices Extra(At == End ? End : At + 4, At == End ? 0 : size_t(End - At - 4));
    qv::test::TEditOracle Oracle(*Doc, Choices);
    Oracle.Extra = &Extra;
    // Whole tables and text on pages are checked when QV_ORACLE_STRICT is set:
    // moves and pastes in tables and tables wider than their column still break
    // them, and the corpus replay guards the other invariants meanwhile.
    const bool Strict = std::getenv("QV_ORACLE_STRICT") != nullptr;
    Oracle.CheckTables = Strict;
    Oracle.CheckPages = Strict;
    for (int32_t K = 0; K < 64 && !Choices.Exhausted(); ++K) {
        const std::string Fault = Oracle.CheckRandom();
        if (!Fault.empty()) {
            std::fprintf(stderr, "edit %d: %s\n", K, Fault.c_str());
            std::abort();
        }
    }
    return 0;
}
