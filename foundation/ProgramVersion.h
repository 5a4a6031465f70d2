#pragma once
// The program's one version number: the About box, the update check, the
// "LastRunVer" setting and the program name written into every saved file (RTF,
// DOC, DOCX, HTML and EPUB) all take it from here.
#include <cstdint>

namespace qv {

inline constexpr const char* ProgramVersion = "1.0.3.0";
// The same version as a number: major x 10,000,000 + minor x 100,000 + release x 1,000 + build.
constexpr int64_t ProgramVersionOrdinal = 10003000;
// The ordinal of the first version of the program. Every version stores the
// toolbar and Document Bar choices, so settings written by any run of it (runs
// before the version numbers were one recorded 30100000) keep them.
constexpr int64_t FirstProgramVersionOrdinal = 10000000;

} // namespace qv
