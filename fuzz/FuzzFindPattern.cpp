// Find and replace patterns from outside: a find pattern, a replacement and a
// small document, all from the input. Every pattern compiles or is refused, and
// every search ends within the step budget: no pattern can hang the program.
// Input: option byte, then find pattern, replacement and document text (UTF-8)
// separated by byte 0x01.
#include "fuzz/FuzzDocSupport.h"
#include "files/DocFormats.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "proofing/FindOperations.h"
#include "proofing/FindPattern.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 4096) return 0;
    qv::PrepareFuzzGraphics();
    qv::MessageBoxesSuppressed = true;
    const uint8_t Options = Data[0] & 0x0F;
    std::string Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
    std::string Parts[3];
    for (int I = 0, From = 0; I < 3; ++I) {
        const size_t At = I < 2 ? Rest.find('\x01', size_t(From)) : std::string::npos;
        Parts[I] = Rest.substr(size_t(From), At == std::string::npos ? std::string::npos : At - size_t(From));
        if (At == std::string::npos) break;
        From = int(At + 1);
    }
    qv::TDoc Doc(true);
    qv::TDocOpeningOptions Open;
    Open.FromMemory = 1;
    Open.Format = qv::dfText;
    const std::string Text = Parts[2].empty() ? std::string("a b\r\nc") : Parts[2];
    Open.Data = reinterpret_cast<const uint8_t*>(Text.data());
    Open.Size = int32_t(Text.size());
    qv::TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    Flags.NoPrompts = true;
    if (!qv::OpenDocument(Doc, Open, Flags)) return 0;
    Doc.SetSwitch(qv::dsHeadless, false);

    qv::TFindState& State = qv::FindState();
    State.OptionByte = Options;
    State.StepBudget = 200000;
    qv::TFindReplaceOps& Ops = qv::FindReplaceOps();
    Ops.Host = qv::TFindHost{};
    Ops.FindText = qv::Utf8ToWide(Parts[0]);
    Ops.ReplaceText = qv::Utf8ToWide(Parts[1]);
    Ops.FindFormatChecked = false;
    // Find and Select All, then Replace All over the same document.
    Ops.FindAll(Doc, false, false);
    Doc.ClearSelection(0);
    Doc.MoveCaretTo(0, 0, 0, 0);
    Ops.FindAll(Doc, true, false);
    // Every paragraph left behind is whole.
    for (const auto& Par : Doc.Pars) {
        std::string Error;
        if (Par->Length() > 0 && qv::IsParEndTextCode(Par->CharAt(Par->Length() - 1)) && !Par->CheckInvariants(&Error)) {
            std::fprintf(stderr, "paragraph %d: %s\n", Par->Index, Error.c_str());
            std::abort();
        }
    }
    return 0;
}
