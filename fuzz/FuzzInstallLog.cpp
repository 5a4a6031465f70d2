// "Install.log" as the uninstaller reads it back: lines stay within their bounds,
// and a path taken from a line is confined to the folder given, whatever it says.
#include "shell/InstallLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const auto Lines = qv::ParseInstallLogText(Text);
    if (Lines.size() > qv::InstallLogLineLimit) std::abort();
    for (const std::string& Line : Lines) {
        if (Line.empty() || Line.size() > qv::InstallLogLineLengthLimit) std::abort();
        std::string Path;
        if (qv::ParseInstallLogLine(Line, Path) == qv::TInstallLogItem::Other) continue;
        const std::string Confined = qv::ConfinedPath(Path, {"/nonexistent-quenvale-root/"});
        if (!Confined.empty()) std::abort();
    }
    return 0;
}
