// What a clipboard or a drop offers, read by the clipboard manager: the first
// byte picks which formats are listed and in what order, the rest is the data of
// each (the same bytes for all).
#include "platform/Clipboard.h"
#include "shell/ClipboardManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    qv::TClipboardManager& M = qv::ClipboardManager();
    const int32_t Formats[8] = {qv::CF_TEXT, qv::CF_UNICODETEXT, qv::CF_DIB, qv::CF_HDROP, qv::CF_LOCALE,
                                M.RtfFormat, M.HtmlFormat, M.FileGroupDescriptorFormat};
    qv::TClipboardSource Drop;
    const std::string Bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
    for (int I = 0; I < 8; ++I)
        if (Data[0] & (1 << ((I + Data[0]) % 8))) Drop.SetData(Formats[I], Bytes);
    M.DataObject = &Drop;
    if (M.Open(0)) {
        M.GetContentKind();
        M.GetPreferredFormat();
        M.GetTextFormat();
        M.GetLocale();
        M.ContentChanged();
        M.ReadHTMLSource();
        int32_t Format = qv::CF_ENHMETAFILE;
        M.GetDataWithFallback(Format);
    }
    M.Close();
    M.DataObject = nullptr;
    return 0;
}
