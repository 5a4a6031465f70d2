// The text form of the per-user store: whatever it holds, what is read back is
// written in a form that reads back the same.
#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TRegHive Hive = qv::TRegHive::FromText(std::string(reinterpret_cast<const char*>(Data), Size));
    std::string Text = Hive.ToText();
    if (qv::TRegHive::FromText(Text).ToText() != Text) __builtin_trap();
    return 0;
}
