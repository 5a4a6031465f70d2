// The update server's list of releases and the installer's "Update.log", both
// outside input: the first comes over the network, the second from a file
// anyone with the user's rights may have written.
#include "shell/CheckForUpdate.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const qv::TUpdateInfo Info = qv::ParseUpdateInfo(Text);
    qv::NewerReleases(Info);
    qv::VersionToNumber(Info.BetaVersion);
    qv::UpdatePageAddress(Info.UpdateUrl);
    qv::ParseUpdateLog(Text);
    return 0;
}
