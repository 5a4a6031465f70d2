#pragma once
// Encrypted documents (".cod", document format 4): the program's RTF with every
// byte after a 42-byte header enciphered under a password.
//
//   0   10  signature "987D Ttcad"
//   10  16  first document key, enciphered under the password key
//   26  16  second document key, enciphered under the password key
//   42  n   the RTF, enciphered by EncryptBlock under the document keys
//   42+n 16 check value: Digest(CheckSum of the n plain bytes), enciphered as the
//           continuation of the same stream
//
// The cipher is a chain of two PC1 stream ciphers (128-bit key) whose keys absorb
// every plain byte, so a stream may be cut into blocks anywhere. The password key
// is the digest iterated 2048 times; the document keys are fresh random values for
// every save. The same manager keeps remembered passwords enciphered in memory
// under a key made once per run.
//
// Passwords are given as bytes: callers pass the typed password in code page 1252
// (WideToCp1252), so that one password always gives one key.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

constexpr size_t EncryptedHeaderSize = 42;
constexpr size_t EncryptedCheckSize = 16;
// A file is taken for an encrypted document from this size on (header, check
// value and at least one byte of text).
constexpr size_t EncryptedMinimumSize = EncryptedHeaderSize + EncryptedCheckSize + 1;
extern const char EncryptedSignature[11];   // "987D Ttcad", 10 bytes

using TDigest = std::array<uint8_t, 16>;

// One PC1 cipher: its key and its two running registers.
struct TPC1Cipher {
    uint8_t Key[16] = {};
    uint16_t Si = 0;
    uint16_t X1a2 = 0;

    void SetKey(const uint8_t* NewKey);
    uint8_t KeystreamByte();
    // The key absorbs the plain byte: the one given when enciphering, the one
    // produced when deciphering.
    uint8_t Encipher(uint8_t Plain);
    uint8_t Decipher(uint8_t Cipher);
    void Absorb(uint8_t Byte);
};

class TEncryptionManager {
public:
    TPC1Cipher A;                  // KeyA and registers A
    TPC1Cipher B;                  // KeyB and registers B
    int32_t CheckPos = 0;
    uint8_t Pool[32] = {};         // entropy pool fed by user input
    int32_t PoolPos = 0;
    uint8_t RunMaterial[16] = {};  // key material of this run, for passwords kept in memory
    uint8_t CheckSum[16] = {};     // running XOR of the plain bytes

    TEncryptionManager();
    ~TEncryptionManager();
    TEncryptionManager(const TEncryptionManager&) = default;   // tests fork a cipher state
    TEncryptionManager& operator=(const TEncryptionManager&) = default;

    void AddEntropy(uint8_t Byte);
    TDigest Digest(const void* Data, size_t Count);
    void EncryptBlock(void* Buffer, size_t Count);
    void DecryptBlock(void* Buffer, size_t Count);
    // Fills the 42-byte header with the signature and fresh enciphered document
    // keys and readies both ciphers for the document's bytes.
    void InitEncryption(uint8_t* Header, const std::string& Password, bool ShowProgress);
    // Deciphers the header's document keys in place and readies both ciphers.
    void InitDecryption(uint8_t* Header, const std::string& Password);
    // A password kept in memory, enciphered and deciphered under the run's key.
    // The cipher state of a document being processed is left as it was.
    std::string EncryptText(const std::string& Text);
    std::string DecryptText(const std::string& Text);
    void UseMemoryKey();

private:
    TDigest PasswordKey(const std::string& Password, bool ShowProgress);
};

// The program-wide manager, made on first use and kept until the program ends.
TEncryptionManager& EncryptionManager();

// Whole-document forms of what the RTF writer and the document reader do with the
// manager, for documents in memory and for the password check before opening.
bool IsEncryptedDocument(const void* Data, size_t Size);
// Signature, keys, enciphered RTF and check value: RTF size + 58 bytes.
std::string EncryptDocument(const std::string& Rtf, const std::string& Password, bool ShowProgress);
// What the check of a password over a document found. The format holds no
// check of the password alone, but every document's text starts as the
// program's RTF does ("{\rtf"): a text that starts so under the password while
// the check value fails is a damaged file opened with the right password. A
// text that does not start so is either: a wrong password or damage at the start.
enum class TPasswordCheck { Proved, WrongOrDamaged, Damaged };
TPasswordCheck CheckDocumentBytes(const void* Data, size_t Size, const std::string& Password);
// The same check over a file read in blocks, with the progress "CRC check ...";
// a read error shows "Error reading file "%s"." and counts as WrongOrDamaged.
TPasswordCheck CheckDocumentFile(const std::string& FileName, const std::string& Password, bool ShowProgress);
// True when the check value proves the password right. Nothing of the text is
// handed out on the way.
bool CheckDocumentPassword(const void* Data, size_t Size, const std::string& Password);
bool CheckDocumentFilePassword(const std::string& FileName, const std::string& Password, bool ShowProgress);
// The RTF of an encrypted document (check value removed). Raises Exception when
// the data is too short to be one; check the password first.
std::string DecryptDocument(const void* Data, size_t Size, const std::string& Password);

} // namespace qv
