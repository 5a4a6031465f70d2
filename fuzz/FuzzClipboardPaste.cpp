// Clipboard bytes pasted into a document: the first byte picks the format (text,
// UTF-16 text, device-independent bitmap, enhanced metafile, RTF, HTML, a dropped
// Internet shortcut), the rest is its data.
#include "document/PasteData.h"
#include "fuzz/FuzzDocSupport.h"
#include "platform/Clipboard.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::PrepareFuzzGraphics();
    if (Size < 1) return 0;
    static const char* const Named[] = {"Rich Text Format", "HTML Format", "FileContents"};
    const int32_t Formats[] = {qv::CF_TEXT, qv::CF_UNICODETEXT, qv::CF_DIB, qv::CF_ENHMETAFILE, 0, 0, 0};
    const size_t Pick = Data[0] % 7;
    qv::TClipboardSource Clip;
    const std::string Bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
    if (Pick < 4) Clip.SetData(Formats[Pick], Bytes);
    else Clip.SetData(qv::RegisterClipboardFormat(Named[Pick - 4]), Bytes);
    if (Pick == 6) Clip.SetData(qv::RegisterClipboardFormat("FileGroupDescriptor"), std::string(4, '\0'));
    qv::TDoc Doc(true);
    Doc.InitNew();
    qv::TPasteData Paste;
    Paste.DropSource = &Clip;
    Paste.Flags = Pick == 6 ? 1 : 0;
    try {
        Doc.PerformEdit(14, {&Paste});
    } catch (const qv::Exception&) {
    }
    return 0;
}
