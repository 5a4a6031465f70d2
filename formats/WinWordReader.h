#pragma once
// The Word binary reader (DOC files of Word 6.0/95 and Word 97-2003): the FIB, the
// piece table and the text of the main document.
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

class TCompoundFile;
class TDocReader;

// What a compound file holds, as far as opening it is concerned.
enum class TWordStorageKind { None, WordBinary, EncryptedPackage, OtherWord };
// A "WordDocument" stream whose FIB has wIdent 0xA5DC or 0xA5EC and nFib above 100
// is a Word binary file; any other "WordDocument" stream a Word file this reader
// refuses (never text); an "EncryptedPackage" stream is an encrypted XML package.
// The stream is found also when the directory's tree of names is broken.
TWordStorageKind ClassifyWordStorage(const TCompoundFile& Storage);
// The stream of that name (ASCII, any case) in the storage; NoEntry for none.
uint32_t FindWordStream(const TCompoundFile& Storage, std::string_view Name);
// A Word for Windows 1.x or 2.0 file: not a compound file, its FIB at the start.
bool IsOldWinWordFile(const uint8_t* Data, size_t Size);

// Reads the open routine's file (a compound file) into its document. False when
// the file cannot be read; the message for an encrypted file is shown here.
bool ReadWordBinary(TDocReader& Reader);

} // namespace qv
