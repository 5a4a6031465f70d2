#pragma once
// The Word binary reader (DOC files of Word 6.0/95 and Word 97-2003): the FIB, the
// piece table and the text of the main document.
#include <cstdint>
#include <string>

namespace qv {

class TCompoundFile;
class TDocReader;

// What a compound file holds, as far as opening it is concerned.
enum class TWordStorageKind { None, WordBinary, EncryptedPackage };
// A "WordDocument" stream whose FIB has wIdent 0xA5DC or 0xA5EC and nFib above 100
// is a Word binary file; an "EncryptedPackage" stream is an encrypted XML package.
TWordStorageKind ClassifyWordStorage(const TCompoundFile& Storage);

// Reads the open routine's file (a compound file) into its document. False when
// the file cannot be read; the message for an encrypted file is shown here.
bool ReadWordBinary(TDocReader& Reader);

} // namespace qv
