#pragma once
// Writing a document: the saving request, the writer workspace with its output
// primitives, and WriteDocument, which prepares what every writer needs, runs one
// writer and, for a real save, brings the document's state up to date.
//
// A file target is never written in place: the bytes go to a new file beside the
// target (Doc.FileState.WritePath) and replace it only when everything was written
// and flushed to disk, so a failed save leaves the previous file whole.
#include "document/DocPos.h"
#include "files/DocFormats.h"
#include "document/Forward.h"
#include "foundation/Memory.h"
#include "platform/SafeFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// The short name safe copies record ("RTF", "DOC" ...); empty outside 0..6.
std::string DocFormatShortName(int32_t Format);

// Saving flags the table copy of the clipboard adds: no paragraph mark after a
// closing row, and a range ending in a cell that does not close its row.
constexpr uint8_t dsfNoRowEndPar = 0x08;
constexpr uint8_t dsfNoRowClose = 0x10;

// Results of WriteDocument and the writers.
constexpr int32_t WriteSucceeded = 0;
constexpr int32_t WriteFailed = 2;

// The state every writer reads and writes through while WriteDocument runs.
class TDocWriter {
public:
    TDocWriter(TDoc& Document, const TDocSavingOptions& SavingRequest);
    ~TDocWriter();
    TDocWriter(const TDocWriter&) = delete;
    TDocWriter& operator=(const TDocWriter&) = delete;

    TDoc& Doc;
    TDocSavingOptions Request;
    int32_t ParsWritten = 0;
    bool HasFootnotes = false;
    bool HasEndnotes = false;
    bool TablesPrepared = false;
    std::vector<int32_t> Colors;      // the colour table: automatic first
    std::vector<TAutoList*> UsedLists;   // in list-table order; a list's number is its index + 1
    std::vector<int32_t> UsedFonts;   // font-table indexes, ascending
    bool HasFarEastFont = false;
    int64_t BytesFlushed = 0;
    int32_t FlushCount = 0;           // write calls made to the file

    bool ToMemory() const { return Request.ToMemory != 0; }
    TMemory& Out() { return ToMemory() ? *Request.Output : FBuffer; }
    // Bytes waiting in the file buffer.
    int32_t BufUsed() const { return ToMemory() ? 0 : FBuffer.Size; }

    void WriteByte(uint8_t Byte);
    void WriteWord(uint16_t Value);
    void WriteBytes(const void* Data, int32_t Count);
    void WriteString(const std::string& Text) { WriteBytes(Text.data(), int32_t(Text.size())); }
    void EnsureRoom(int32_t Count);
    // Writes the buffered bytes to the file (enciphering them for format 4).
    // Raises EAbort when the user cancels a write error.
    void FlushOutput();
    void UpdateWriteProgress();

    // The colour table index of a colour; 0 for the automatic and unset colours.
    int32_t ColorIndex(int32_t Color) const;
    // The number of a list in the written list table; 0 when it is not written.
    int32_t ListNumber(const TAutoList* List) const;
    bool FontUsed(int32_t Font) const;
    // The number a used font has in the written file: its rank among the used
    // fonts (in font-table order), so the same document gives the same bytes
    // whatever else the session's font table holds; fonts not marked used get a
    // number the file's table does not list.
    int32_t FontNumber(int32_t Font) const;

    // The preparation step of the formats below 6: used fonts, colours and lists.
    void Prepare();
    void AddColor(int32_t Color);
    void MarkFont(int32_t Font);
    void MarkList(TAutoList* List);

    // The new file of a file target; open while a file write runs.
    TSafeFileWriter File;

private:
    static constexpr int32_t BufferSize = 65536;
    TMemory FBuffer;
};

// Writes the document (or the request's range) in the request's format. Returns
// WriteSucceeded or WriteFailed.
int32_t WriteDocument(TDoc& Doc, const TDocSavingOptions& Request);

// Whether the field starts and ends in one paragraph that holds only its mark
// and no note reference.
bool FieldInEmptyParagraph(TDoc& Doc, TField& Field);
// The code page of a font-table entry (1252 for symbol fonts).
uint32_t FontCodePage(int32_t Font);
// True when the range starts outside a table or covers its whole first cell.
bool RangeCoversStartCell(TDoc& Doc, const TDocRange& Range);

// The writers of other parts of the program; each part installs its own.
// Without them: no HTML writer, no DOC or DOCX writer (plain text is written here).
struct TWriterServices {
    int32_t (*WriteHtml)(TDocWriter& Writer) = nullptr;
    int32_t (*WriteDoc)(TDocWriter& Writer) = nullptr;
    int32_t (*WriteDocx)(TDocWriter& Writer) = nullptr;
};
TWriterServices& WriterServices();

} // namespace qv
