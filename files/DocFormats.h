#pragma once
// Document format ids, their names and extensions, the text encodings and
// line-break styles of plain text, and the two records every open and save
// request is made of. The ids are stored in settings, safe copies and options, so
// their values are fixed.
#include "document/DocPos.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

class TMemory;

enum TDocFormatId : int32_t {
    dfRtf = 0,
    dfDoc = 1,
    dfDocx = 2,
    dfOdt = 3,
    dfEncrypted = 4,
    dfWrite = 5,
    dfText = 6,
    DocFormatCount = 7,
    dfDetect = 7,               // 7 and above in an opening request from a file
    dfClipboardHtml = 61440,    // HTML handed over in memory only
    dfNothingRead = -1,
};

// The name shown in messages ("Rich Text Format") and the extension without the
// dot ("rtf"); empty for ids outside 0..6.
std::string DocFormatName(int32_t Id);
std::string DocFormatExtension(int32_t Id);
// The format a saving request with that id writes: 3 and 5 write RTF, 6 and above
// plain text.
int32_t WrittenFormatOf(int32_t Id);
// Which formats are read and written, and by what: files/FormatRegistry.h.

// Text encodings 0..11 of plain text.
enum TTextEncodingId : int32_t {
    teUtf8 = 0,
    teUtf8Bom = 1,
    teUtf16LE = 2,
    teUtf16BE = 3,
    teFirstWindowsCodePage = 4,   // 4..11: Windows code pages 1250..1257
    TextEncodingCount = 12,
};
std::string TextEncodingName(int32_t Id);
// Code page of encodings 4..11 (id + 1246); 0 for the others.
int32_t TextEncodingCodePage(int32_t Id);

enum TLineBreakStyle : uint8_t { lbCrLf = 0, lbCr = 1, lbLf = 2, lbLfCr = 3 };
// The bytes of a line-break style; CR LF for a value outside 0..3.
const char* LineBreakBytes(uint8_t Style);

struct TDocOpeningOptions {
    uint8_t FromMemory = 0;         // 0: read FileName; else the Size bytes at Data
    int32_t Format = dfDetect;      // in: wanted id; out: id read, or -1
    std::string FileName;           // for a memory source only used in messages
    const uint8_t* Data = nullptr;
    int32_t Size = 0;
    int32_t ParsRead = 0;           // out
};

// Bits of TDocSavingOptions::Flags.
enum TDocSavingFlag : uint8_t {
    dsfCopy = 0x01,                 // the document's state is left as it is
    dsfPlainForMemory = 0x02,       // breaks, tabs and special spaces as spaces, dashes as "-"
    dsfHtml = 0x04,
    dsfFieldResultsOnly = 0x20,
    dsfSelectedShapesOnly = 0x40,
};

struct TDocSavingOptions {
    uint8_t ToMemory = 0;           // 0: the document's kept file; 1: append to Output
    uint8_t LineBreaks = lbCrLf;
    uint8_t Flags = 0;
    TDocRange Range{};
    int32_t Format = dfRtf;
    int32_t Encoding = teUtf8;
    TMemory* Output = nullptr;      // owned by the caller
    std::string FileName;           // the document's own name, not the target path
};

} // namespace qv
