#pragma once
// The version the user sees: in the About box, in the update check and in the
// program name written into saved files. The stored settings keep their own
// number ("LastRunVer", foundation/Options.h), whose rules for the choices of
// earlier runs depend on it.
#include <cstdint>

namespace qv {

inline constexpr const char* ProgramVersion = "1.0.3.0";
// The same version as a number: major x 10,000,000 + minor x 100,000 + release x 1,000 + build.
constexpr int64_t ProgramVersionOrdinal = 10003000;

} // namespace qv
