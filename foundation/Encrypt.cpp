/*
 * Enciphers documents under a password, deciphers them again and checks a password against a
 * document in memory or in a file. The work goes through a shared manager whose two ciphers and
 * plain-byte checksum carry on from block to block. The order of calls therefore matters: the
 * header set-up first, then the text in file order, and the 16 check bytes last. The digest
 * borrows cipher A and gives it back, so it can be taken in the middle of a document. Text kept in
 * memory uses the same ciphers, with their state saved around each call.
 */
#include "foundation/Encrypt.h"

#include "foundation/Feedback.h"
#include "platform/Exception.h"
#include "platform/SecureRandom.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace qv {

const char EncryptedSignature[11] = "987D Ttcad";

namespace {

// The digest's own key. Writer and reader must agree on it: it is part of the file
// format, not a secret, and changing it would make every existing file unreadable.
constexpr uint8_t DigestKey[16] = {0x51, 0x76, 0x6C, 0x2D, 0xC3, 0x0D, 0x9E, 0x47,
                                   0xA8, 0x12, 0x5B, 0xE4, 0x3F, 0x80, 0x29, 0xD6};

// Part of the format like the digest key: another count gives another password key, and existing
// files would no longer open.
constexpr int EncryptKeyRounds = 2048;
// Affects just the memory used and the progress steps of a check, since the streams may be cut
// anywhere.
constexpr size_t EncryptCheckBlockSize = 16384;

// Restores the cipher state of a document being processed when a remembered
// password is enciphered or deciphered in between.
struct TCipherStateGuard {
    TEncryptionManager& M;
    TPC1Cipher A, B;
    uint8_t CheckSum[16];
    int32_t CheckPos;
    // The entropy pool is not saved, because enciphering or deciphering a text in memory does not
    // touch it.
    explicit TCipherStateGuard(TEncryptionManager& Manager) : M(Manager), A(M.A), B(M.B), CheckPos(M.CheckPos) {
        std::memcpy(CheckSum, M.CheckSum, 16);
    }
    ~TCipherStateGuard() {
        M.A = A;
        M.B = B;
        std::memcpy(M.CheckSum, CheckSum, 16);
        M.CheckPos = CheckPos;
        // The copies hold key material, so they are cleared, and only after they have been written
        // back.
        WipeSecret(&A, sizeof A);
        WipeSecret(&B, sizeof B);
        WipeSecret(CheckSum, sizeof CheckSum);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// PC1 with a 128-bit key, as published: eight rounds over the key read as eight
// big-endian 16-bit words, carrying two 16-bit registers from byte to byte.

void TPC1Cipher::SetKey(const uint8_t* NewKey) {
    std::memcpy(Key, NewKey, 16);
    // Both registers restart at zero, so the same key gives the same stream again from its first
    // byte. Deciphering depends on that.
    Si = 0;
    X1a2 = 0;
}

// Gives the next stream byte and moves the registers on, but leaves the key alone. The caller must
// absorb the plain byte afterwards, or the two directions drift apart. Each round starts from the
// previous round's result in X1a0 XORed with the next key word.
uint8_t TPC1Cipher::KeystreamByte() {
    uint16_t X1a0[8];
    uint16_t Inter = 0;
    for (int I = 0; I < 8; ++I) {
        uint16_t Word = uint16_t((Key[2 * I] << 8) | Key[2 * I + 1]);
        X1a0[I] = I == 0 ? Word : uint16_t(X1a0[I - 1] ^ Word);
        // One round of the published code, its register shuffles written out.
        uint16_t Ax = uint16_t(X1a2 + I);            // dx
        uint16_t OldSi = Si;
        Si = X1a0[I];
        // Multiplied as 32-bit unsigned and cut to the low 16 bits; the wrap-around is part of the
        // cipher.
        uint16_t Cx = uint16_t(uint32_t(Ax) * 0x4E35u);
        Cx = uint16_t(Cx + uint16_t(uint32_t(0x015A) * Si));
        uint16_t Product = uint16_t(uint32_t(0x015A) * Si);
        Ax = uint16_t(uint32_t(X1a0[I]) * 0x4E35u + 1);
        Si = Product;
        uint16_t Dx = uint16_t(Cx + OldSi);
        X1a2 = Dx;
        X1a0[I] = Ax;
        Inter ^= uint16_t(Ax ^ Dx);
    }
    // Folds the 16-bit result into one byte: 0x1234 gives 0x12 ^ 0x34 = 0x26.
    return uint8_t((Inter >> 8) ^ (Inter & 0xFF));
}

void TPC1Cipher::Absorb(uint8_t Byte) {
    // Every key byte takes the same plain byte, so later stream bytes depend on the text before
    // them and deciphering has to start at the beginning of a stream.
    for (auto& K : Key) K ^= Byte;
}

uint8_t TPC1Cipher::Encipher(uint8_t Plain) {
    // The stream byte is taken before the key absorbs the plain byte, because Decipher knows the
    // plain byte only after it has the stream byte.
    uint8_t K = KeystreamByte();
    Absorb(Plain);
    return uint8_t(Plain ^ K);
}

uint8_t TPC1Cipher::Decipher(uint8_t Cipher) {
    uint8_t Plain = uint8_t(Cipher ^ KeystreamByte());
    Absorb(Plain);
    return Plain;
}

// ---------------------------------------------------------------------------

TEncryptionManager::TEncryptionManager() {
    // The key for passwords kept in memory comes from the system's generator.
    GetSecureRandomBytes(RunMaterial, sizeof RunMaterial);
}

TEncryptionManager::~TEncryptionManager() {
    WipeSecret(&A, sizeof A);
    WipeSecret(&B, sizeof B);
    WipeSecret(RunMaterial, sizeof RunMaterial);
    WipeSecret(CheckSum, sizeof CheckSum);
}

TEncryptionManager& EncryptionManager() {
    static TEncryptionManager* Manager = new TEncryptionManager;   // lives until the program ends
    return *Manager;
}

void TEncryptionManager::AddEntropy(uint8_t Byte) {
    Byte ^= uint8_t(GetTickCount31());
    // XORed in rather than stored, so earlier input still counts after the position wraps from 31
    // to 0.
    Pool[PoolPos] ^= Byte;
    PoolPos = (PoolPos + 1) % 32;
}

TDigest TEncryptionManager::Digest(const void* Data, size_t Count) {
    // The digest runs on cipher A itself. EncryptDocument takes one between two blocks of the same
    // stream, so the state must come back unchanged.
    TPC1Cipher Saved = A;
    A.SetKey(DigestKey);
    TDigest Out {};
    size_t C = 0;
    const auto* P = static_cast<const uint8_t*>(Data);
    for (size_t I = 0; I < Count; ++I) {
        // The stream byte comes before the data byte is absorbed, so the last data byte has not
        // yet touched the result here; the next loop brings it in.
        Out[C] ^= A.KeystreamByte();
        A.Absorb(P[I]);
        C = (C + 1) % 16;
    }
    // Ten passes over the 16 bytes, going on from slot C. Each old value is absorbed as it is
    // replaced. Empty input skips the first loop, so its digest comes from this one alone.
    for (int I = 0; I < 160; ++I) {
        uint8_t X = Out[C];
        Out[C] = A.KeystreamByte();
        A.Absorb(X);
        C = (C + 1) % 16;
    }
    A = Saved;
    WipeSecret(&Saved, sizeof Saved);
    return Out;
}

void TEncryptionManager::EncryptBlock(void* Buffer, size_t Count) {
    auto* P = static_cast<uint8_t*>(Buffer);
    for (size_t I = 0; I < Count; ++I) {
        // Summed before the byte is overwritten, since the check value covers plain text. The
        // position runs on across calls: after a first block of 20 bytes it stands at 4.
        CheckSum[CheckPos] ^= P[I];
        CheckPos = (CheckPos + 1) % 16;
        P[I] = A.Encipher(P[I]);
    }
    for (size_t I = 0; I < Count; ++I) P[I] = B.Encipher(P[I]);
}

void TEncryptionManager::DecryptBlock(void* Buffer, size_t Count) {
    auto* P = static_cast<uint8_t*>(Buffer);
    // B was applied last and so comes off first; A then yields the plain bytes that the checksum
    // needs.
    for (size_t I = 0; I < Count; ++I) P[I] = B.Decipher(P[I]);
    for (size_t I = 0; I < Count; ++I) {
        P[I] = A.Decipher(P[I]);
        CheckSum[CheckPos] ^= P[I];
        CheckPos = (CheckPos + 1) % 16;
    }
}

// Digests the password, then digests the 16-byte result over and over, so each password tried
// costs 2049 digests.
TDigest TEncryptionManager::PasswordKey(const std::string& Password, bool ShowProgress) {
    TDigest K = Digest(Password.data(), Password.size());
    if (ShowProgress) BeginProgressFeedback(EncryptKeyRounds, "Initializing encryption ...");
    for (int I = 0; I < EncryptKeyRounds; ++I) {
        TDigest Next = Digest(K.data(), K.size());
        K = Next;
        WipeSecret(Next.data(), Next.size());
        if (ShowProgress) SetProgressFeedback(I + 1);
    }
    if (ShowProgress) EndProgressFeedback(false);
    return K;
}

void TEncryptionManager::InitEncryption(uint8_t* Header, const std::string& Password, bool ShowProgress) {
    std::memcpy(Header, EncryptedSignature, 10);
    // The document keys: the pool's state mixed with fresh bytes from the system's
    // generator, so that they stay unpredictable however little input arrived.
    TDigest Salt1 = Digest(Pool, 16);
    TDigest Salt2 = Digest(Pool + 16, 16);
    uint8_t Random[32];
    GetSecureRandomBytes(Random, sizeof Random);
    for (int I = 0; I < 16; ++I) {
        Salt1[size_t(I)] ^= Random[I];
        Salt2[size_t(I)] ^= Random[16 + I];
    }
    WipeSecret(Random, sizeof Random);

    TDigest K = PasswordKey(Password, ShowProgress);
    A.SetKey(K.data());
    B.SetKey(K.data());
    WipeSecret(K.data(), K.size());
    // The keys are copied in plain and enciphered in place. The second continues the stream of the
    // first, so InitDecryption must take them in the same order.
    std::memcpy(Header + 10, Salt1.data(), 16);
    std::memcpy(Header + 26, Salt2.data(), 16);
    EncryptBlock(Header + 10, 16);
    EncryptBlock(Header + 26, 16);
    // The switch to the document keys has to wait until the header has been enciphered under the
    // password key.
    A.SetKey(Salt1.data());
    B.SetKey(Salt2.data());
    WipeSecret(Salt1.data(), 16);
    WipeSecret(Salt2.data(), 16);
    // The header's keys went through the checksum too. Clearing it makes the check value cover the
    // text alone.
    std::memset(CheckSum, 0, sizeof CheckSum);
    CheckPos = 0;
}

// Does not notice a wrong password, which merely yields other document keys. The header holds the
// deciphered keys afterwards, so the callers wipe it.
void TEncryptionManager::InitDecryption(uint8_t* Header, const std::string& Password) {
    TDigest K = PasswordKey(Password, false);
    A.SetKey(K.data());
    B.SetKey(K.data());
    WipeSecret(K.data(), K.size());
    DecryptBlock(Header + 10, 16);
    DecryptBlock(Header + 26, 16);
    A.SetKey(Header + 10);
    B.SetKey(Header + 26);
    std::memset(CheckSum, 0, sizeof CheckSum);
    CheckPos = 0;
}

// Starts both ciphers afresh, so each text can be deciphered without the others as long as
// RunMaterial stays the same.
void TEncryptionManager::UseMemoryKey() {
    TDigest K = Digest(RunMaterial, sizeof RunMaterial);
    A.SetKey(K.data());
    B.SetKey(K.data());
    WipeSecret(K.data(), K.size());
}

std::string TEncryptionManager::EncryptText(const std::string& Text) {
    // Must be built before UseMemoryKey, which overwrites both ciphers.
    TCipherStateGuard Guard(*this);
    UseMemoryKey();
    std::string Out = Text;
    EncryptBlock(Out.data(), Out.size());
    return Out;
}

std::string TEncryptionManager::DecryptText(const std::string& Text) {
    TCipherStateGuard Guard(*this);
    UseMemoryKey();
    std::string Out = Text;
    DecryptBlock(Out.data(), Out.size());
    return Out;
}

// ---------------------------------------------------------------------------

bool IsEncryptedDocument(const void* Data, size_t Size) {
    // The size is tested first so that the comparison stays within the data.
    return Size >= EncryptedMinimumSize && std::memcmp(Data, EncryptedSignature, 10) == 0;
}

std::string EncryptDocument(const std::string& Rtf, const std::string& Password, bool ShowProgress) {
    TEncryptionManager& M = EncryptionManager();
    std::string Out(EncryptedHeaderSize, '\0');
    M.InitEncryption(reinterpret_cast<uint8_t*>(Out.data()), Password, ShowProgress);
    size_t Start = Out.size();
    Out += Rtf;
    M.EncryptBlock(Out.data() + Start, Rtf.size());
    // Taken now because enciphering the check value below adds its bytes to the checksum as well.
    uint8_t Sum[16];
    std::memcpy(Sum, M.CheckSum, 16);
    TDigest Check = M.Digest(Sum, 16);
    WipeSecret(Sum, 16);
    Start = Out.size();
    Out.append(reinterpret_cast<const char*>(Check.data()), Check.size());
    M.EncryptBlock(Out.data() + Start, Check.size());
    return Out;
}

namespace {

// The password check over a document read block by block; Read(Buffer, Count)
// fills the buffer or returns false.
template <class TReader>
TPasswordCheck EncryptCheckInBlocks(uint64_t Size, const std::string& Password, TReader&& Read, bool ShowProgress) {
    // Exactly 58 bytes pass: a header and check value around an empty text.
    if (Size < EncryptedHeaderSize + EncryptedCheckSize) return TPasswordCheck::WrongOrDamaged;
    static constexpr char DocumentStart[] = "{\\rtf";
    constexpr size_t DocumentStartSize = sizeof DocumentStart - 1;
    bool StartsAsDocument = false;
    TEncryptionManager& M = EncryptionManager();
    uint64_t TextEnd = Size - EncryptedCheckSize;
    std::string Block;
    uint64_t Done = 0;
    if (ShowProgress) BeginProgressFeedback(int64_t(Size), "CRC check ...");
    bool Ok = true;
    while (Ok && Done < TextEnd) {
        // For 40000 bytes TextEnd is 39984, read as 16384, 16384 and 7216.
        size_t N = size_t(std::min<uint64_t>(EncryptCheckBlockSize, TextEnd - Done));
        // The header must lie whole in the first block, even if the block size is ever set below
        // 42.
        if (Done == 0) N = std::max(N, EncryptedHeaderSize);
        Block.resize(N);
        if (!Read(Block.data(), N)) {
            Ok = false;
            break;
        }
        size_t Skip = 0;
        if (Done == 0) {
            M.InitDecryption(reinterpret_cast<uint8_t*>(Block.data()), Password);
            Skip = EncryptedHeaderSize;
        }
        M.DecryptBlock(Block.data() + Skip, N - Skip);
        // A text shorter than five bytes does not count as a document start, so a failed check on
        // it reports WrongOrDamaged.
        if (Done == 0 && N - Skip >= DocumentStartSize)
            StartsAsDocument = std::memcmp(Block.data() + Skip, DocumentStart, DocumentStartSize) == 0;
        WipeSecret(Block.data(), Block.size());
        Done += N;
        if (ShowProgress) SetProgressFeedback(int64_t(Done));
    }
    uint8_t Stored[EncryptedCheckSize];
    if (Ok && !Read(reinterpret_cast<char*>(Stored), EncryptedCheckSize)) Ok = false;
    if (ShowProgress) EndProgressFeedback(Ok);
    if (!Ok) return TPasswordCheck::WrongOrDamaged;
    // Copied before the stored check value is deciphered, which changes the checksum.
    uint8_t Sum[16];
    std::memcpy(Sum, M.CheckSum, 16);
    M.DecryptBlock(Stored, EncryptedCheckSize);
    TDigest Expected = M.Digest(Sum, 16);
    WipeSecret(Sum, 16);
    if (std::memcmp(Expected.data(), Stored, EncryptedCheckSize) == 0) return TPasswordCheck::Proved;
    return StartsAsDocument ? TPasswordCheck::Damaged : TPasswordCheck::WrongOrDamaged;
}

} // namespace

TPasswordCheck CheckDocumentBytes(const void* Data, size_t Size, const std::string& Password) {
    const char* P = static_cast<const char*>(Data);
    size_t At = 0;
    return EncryptCheckInBlocks(
        Size, Password,
        [&](char* Buffer, size_t Count) {
            // Compared by subtraction, which cannot wrap because At stays within Size.
            if (Count > Size - At) return false;
            std::memcpy(Buffer, P + At, Count);
            At += Count;
            return true;
        },
        false);
}

bool CheckDocumentPassword(const void* Data, size_t Size, const std::string& Password) {
    return CheckDocumentBytes(Data, Size, Password) == TPasswordCheck::Proved;
}

bool CheckDocumentFilePassword(const std::string& FileName, const std::string& Password, bool ShowProgress) {
    return CheckDocumentFile(FileName, Password, ShowProgress) == TPasswordCheck::Proved;
}

TPasswordCheck CheckDocumentFile(const std::string& FileName, const std::string& Password, bool ShowProgress) {
    std::ifstream In(FileName, std::ios::binary);
    uint64_t Size = 0;
    if (In) {
        In.seekg(0, std::ios::end);
        std::streamoff End = In.tellg();
        In.seekg(0);
        Size = End > 0 ? uint64_t(End) : 0;
    }
    // Kept apart from the result, so that a read error is shown while a wrong password or a file
    // that is too short returns without a message.
    bool ReadFailed = !In;
    TPasswordCheck Result = TPasswordCheck::WrongOrDamaged;
    if (!ReadFailed)
        Result = EncryptCheckInBlocks(
                                 Size, Password,
                                 [&](char* Buffer, size_t Count) {
                                     // A short read fails too, so a file that shrank after it was
                                     // measured counts as a read error.
                                     if (!In.read(Buffer, std::streamsize(Count))) ReadFailed = true;
                                     return !ReadFailed;
                                 },
                                 ShowProgress);
    if (ReadFailed) {
        ShowErrorFeedback(FormatFeedback("Error reading file \"%s\".", FileName));
        return TPasswordCheck::WrongOrDamaged;
    }
    return Result;
}

// Checks neither signature nor password: a wrong password gives meaningless text, not an
// exception.
std::string DecryptDocument(const void* Data, size_t Size, const std::string& Password) {
    if (Size < EncryptedHeaderSize + EncryptedCheckSize) throw Exception("The encrypted document is damaged");
    TEncryptionManager& M = EncryptionManager();
    const char* P = static_cast<const char*>(Data);
    uint8_t Header[EncryptedHeaderSize];
    std::memcpy(Header, P, EncryptedHeaderSize);
    M.InitDecryption(Header, Password);
    WipeSecret(Header, sizeof Header);
    std::string Text(P + EncryptedHeaderSize, Size - EncryptedHeaderSize);
    // Deciphered together with the check value, which continues the same stream, and then cut off.
    M.DecryptBlock(Text.data(), Text.size());
    Text.resize(Text.size() - EncryptedCheckSize);
    return Text;
}

} // namespace qv
