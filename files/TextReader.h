#pragma once
// The plain-text reader: settles the text encoding of a file or buffer (byte-order
// marks, a 7-bit test, a letter-frequency score over the eight Windows code pages
// and the user's confirmation), decodes it into paragraphs and records the
// line-break style it met. ReadPlainText (files/DocOpen.h) is its entry.
#include "files/DocFormats.h"
#include "document/Forward.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// What the File Conversion dialog is asked when a text file is loaded, and what
// it answers.
struct TTextConversionRequest {
    int32_t Encoding = teUtf8;     // in: the encoding found; out: the one chosen
    uint8_t LineBreaks = lbCrLf;
    std::string PreviewBytes;      // the first block of the file, undecoded
    int32_t PreviewFont = 0;       // font-table index of the text's font
};

// The shell's part of reading text. Without a dialog the encoding found is taken.
// The text starts in the character and paragraph format at the start of the
// template the open routine loaded for the document (TDocReader::Template).
struct TTextReaderServices {
    std::function<bool(TTextConversionRequest&)> RunConversionDialogForLoading;
};
TTextReaderServices& TextReaderServices();

// The last file confirmed in the conversion dialog and its encoding (-1: none or
// cancelled); the open command calls ForgetConfirmedTextEncoding each time it
// shows its file dialog.
struct TConfirmedTextEncoding {
    std::string FileName;
    int32_t Encoding = -1;
};
TConfirmedTextEncoding& ConfirmedTextEncoding();
void ForgetConfirmedTextEncoding();

// The letter-frequency score of Encoding (4..11) over a block: the weights of the
// bytes at or above the code page's threshold, divided by the number of bytes of
// value 65 or more; 0 for an empty count or another encoding.
int32_t TextEncodingScore(int32_t Encoding, const uint8_t* Block, int32_t Size);
// The weight of a byte in the table of Encoding (4..11), for tests.
uint16_t TextEncodingWeight(int32_t Encoding, uint8_t Byte);
// The encoding a block without a UTF-8 mark is in: 0 for 7-bit text, 2 or 3 for
// a UTF-16 byte-order mark (BomLength 2) or for UTF-16 text without one, 0 for
// well-formed UTF-8, else the best-scoring code page. A Cyrillic text in KOI8-R
// or DOS Cyrillic gives 5 (the Windows Cyrillic page it is saved in) with
// SourceCodePage, when given, set to 20866 or 866; SourceCodePage is 0 otherwise.
int32_t GuessTextEncoding(const uint8_t* Block, int32_t Size, int32_t& BomLength, int32_t* SourceCodePage = nullptr);

} // namespace qv
