#pragma once
// The 1,000-page benchmark document, made by ../shared/tools/gen_big_rtf.py into a
// temporary file and opened through the RTF reader, as the benchmarks measure it.
#include "document/Doc.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace qv::bench {

// nullptr when the generator or the reader fails. Pages: the length asked of the generator.
inline std::unique_ptr<TDoc> OpenGeneratedBigDocument(const std::string& Tag, int Pages = 1000) {
    MessageBoxesSuppressed = true;
    const std::string Path = "/tmp/qv-bench-" + Tag + "-" + std::to_string(getpid()) + ".rtf";
    const std::string Command =
        "python3 /work/shared/tools/gen_big_rtf.py " + std::to_string(Pages) + " " + Path + " >/dev/null 2>&1";
    if (std::system(Command.c_str()) != 0) return nullptr;
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.Format = dfDetect;
    Options.FileName = Path;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;
    Flags.ReadOnly = true;
    const bool Opened = OpenDocument(*Doc, Options, Flags);
    unlink(Path.c_str());
    return Opened ? std::move(Doc) : nullptr;
}

} // namespace qv::bench
