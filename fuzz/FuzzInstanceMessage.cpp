// Messages of the single-instance hand-over as a peer could send them: a
// message that decodes is bounded and encodes back to the same bytes.
#include "platform/InstanceChannel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    qv::TInstanceRequest Request;
    if (qv::DecodeInstanceRequest(Bytes, Request) != qv::TInstanceDecode::Done) return 0;
    if (Request.Text.size() > qv::InstanceTextLimit) std::abort();
    if (Request.Code <= 6 && qv::EncodeInstanceRequest(Request.Code, Request.Text) != Bytes) std::abort();
    return 0;
}
