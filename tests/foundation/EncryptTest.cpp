/*
 * Checks the encrypted document format from both ends: whole documents in memory, block by block
 * through TEncryptionManager, and files on disk. An encrypted file holds a 10-byte signature, a
 * 32-byte key block, the enciphered text and a 16-byte check value. The manager carries cipher
 * state and a running checksum from block to block, so it has to be initialised first and fed the
 * blocks in order. A password is judged by decrypting the text and comparing the check value.
 */
#include "foundation/Encrypt.h"
#include "foundation/Feedback.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace qv {
namespace QV_FILE_NS {

const std::string SampleRtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Secret \\'e9t\\'e9 text.\\par}";

TEST(Encrypt, FileIsTheRtfPlus58BytesAndOpensWithItsPassword) {
    for (const std::string& Rtf : {SampleRtf, std::string("x"), std::string(40000, 'q')}) {
        std::string File = EncryptDocument(Rtf, "pass word", false);
        // The 58 extra bytes are 10 + 32 in front of the text and 16 behind it. The text keeps its
        // length, so a one-byte document gives 59 bytes.
        EXPECT_EQ(File.size(), Rtf.size() + 58);
        EXPECT_EQ(File.substr(0, 10), "987D Ttcad");
        EXPECT_TRUE(IsEncryptedDocument(File.data(), File.size()));
        EXPECT_EQ(File.find("Secret"), std::string::npos);
        EXPECT_TRUE(CheckDocumentPassword(File.data(), File.size(), "pass word"));
        EXPECT_EQ(DecryptDocument(File.data(), File.size(), "pass word"), Rtf);
    }
}

TEST(Encrypt, WrongPasswordIsCaughtByTheCheckValue) {
    std::string File = EncryptDocument(SampleRtf, "right", false);
    // The near misses matter most: a changed case or a trailing blank must count as another
    // password.
    for (const char* Wrong : {"wrong", "Right", "right ", ""})
        EXPECT_FALSE(CheckDocumentPassword(File.data(), File.size(), Wrong)) << Wrong;
    // A damaged byte anywhere in the text fails the check too.
    File[60] ^= 1;
    EXPECT_FALSE(CheckDocumentPassword(File.data(), File.size(), "right"));
}

// A damaged file opened with its right password is told apart from a wrong
// password wherever the start of the text survived the damage.
TEST(Encrypt, DamageIsToldFromAWrongPasswordWhereTheTextStartSurvived) {
    const std::string Good = EncryptDocument(SampleRtf, "right", false);
    struct TCase {
        const char* What;
        size_t DamagedByte;   // 0: none
        const char* Password;
        TPasswordCheck Expected;
    };
    // Offsets 10 to 41 are the key block, 42 is the first byte of the text, and the last 16 bytes
    // are the check value. Damaged is reported where the text still begins as expected but the
    // check value disagrees. If the key block or the first text byte is hit, that start is lost
    // and the result can't be told from a wrong password.
    const TCase Cases[] = {
        {"intact, right password", 0, "right", TPasswordCheck::Proved},
        {"intact, wrong password", 0, "wrong", TPasswordCheck::WrongOrDamaged},
        {"text damaged, right password", 60, "right", TPasswordCheck::Damaged},
        {"text damaged, wrong password", 60, "wrong", TPasswordCheck::WrongOrDamaged},
        {"check value damaged", Good.size() - 3, "right", TPasswordCheck::Damaged},
        {"key block damaged", 12, "right", TPasswordCheck::WrongOrDamaged},
        {"first byte of the text damaged", 42, "right", TPasswordCheck::WrongOrDamaged},
    };
    for (const TCase& C : Cases) {
        std::string File = Good;
        // XOR with a value other than zero is certain to change the byte, whatever it was.
        if (C.DamagedByte) File[C.DamagedByte] = char(File[C.DamagedByte] ^ 0x21);
        EXPECT_EQ(CheckDocumentBytes(File.data(), File.size(), C.Password), C.Expected) << C.What;
    }
    // Cut short: the right password still sees the text's start.
    EXPECT_EQ(CheckDocumentBytes(Good.data(), Good.size() - 5, "right"), TPasswordCheck::Damaged);
}

TEST(Encrypt, TwoSavesDifferAndBothOpen) {
    std::string First = EncryptDocument(SampleRtf, "pw", false);
    std::string Second = EncryptDocument(SampleRtf, "pw", false);
    // The key block differs from save to save, and the enciphered text with it, even for the same
    // document and password.
    EXPECT_NE(First.substr(10, 32), Second.substr(10, 32));
    EXPECT_NE(First.substr(42), Second.substr(42));
    EXPECT_EQ(DecryptDocument(First.data(), First.size(), "pw"), SampleRtf);
    EXPECT_EQ(DecryptDocument(Second.data(), Second.size(), "pw"), SampleRtf);
}

TEST(Encrypt, OnlyFilesFrom59BytesWithTheSignatureAreEncryptedDocuments) {
    // Signature and size alone decide here, and the other 48 bytes are filler. With 58 bytes there
    // is no room for any text, so the smallest accepted size is 59.
    std::string Header = std::string("987D Ttcad") + std::string(48, '\0');
    EXPECT_EQ(Header.size(), 58u);
    EXPECT_FALSE(IsEncryptedDocument(Header.data(), Header.size()));
    Header += 'x';
    EXPECT_TRUE(IsEncryptedDocument(Header.data(), Header.size()));
    Header[0] = '8';
    EXPECT_FALSE(IsEncryptedDocument(Header.data(), Header.size()));
}

TEST(Encrypt, AnyBlockSplitGivesTheSameBytes) {
    std::string Plain(5000, '\0');
    // The fixed seed makes the bytes and the block sizes the same on every run.
    std::mt19937 Gen(7);
    for (auto& C : Plain) C = char(Gen());
    TEncryptionManager Whole;
    uint8_t Header[42];
    Whole.InitEncryption(Header, "key", false);
    // Copied after the initialisation, so both managers start from one key and state. A second
    // InitEncryption would make another key block and the outputs could not be compared.
    TEncryptionManager Pieces = Whole;

    std::string OneBlock = Plain;
    Whole.EncryptBlock(OneBlock.data(), OneBlock.size());
    std::string Split = Plain;
    for (size_t At = 0; At < Split.size();) {
        // The size can be 0 here, so an empty block must leave the cipher state unchanged. The
        // minimum stops the last block at the end of the text.
        size_t N = std::min<size_t>(Gen() % 700, Split.size() - At);
        Pieces.EncryptBlock(Split.data() + At, N);
        At += N;
    }
    EXPECT_EQ(Split, OneBlock);
    EXPECT_EQ(std::memcmp(Whole.CheckSum, Pieces.CheckSum, 16), 0);

    TEncryptionManager Reader;
    // The reader gets nothing but the header and the password, and its block sizes differ from
    // those used for writing.
    Reader.InitDecryption(Header, "key");
    for (size_t At = 0; At < Split.size();) {
        size_t N = std::min<size_t>(Gen() % 300 + 1, Split.size() - At);
        Reader.DecryptBlock(Split.data() + At, N);
        At += N;
    }
    EXPECT_EQ(Split, Plain);
}

TEST(Encrypt, RememberedPasswordsAreEncipheredWithoutDisturbingADocument) {
    TEncryptionManager& M = EncryptionManager();
    std::string Stored = M.EncryptText("hunter2");
    EXPECT_NE(Stored, "hunter2");
    uint8_t Header[42];
    M.InitEncryption(Header, "doc", false);
    // A copy of the state in mid-document serves as reference. If DecryptText moved the shared
    // manager's state, the two blocks enciphered below would differ.
    TEncryptionManager Before = M;
    EXPECT_EQ(M.DecryptText(Stored), "hunter2");
    std::string A = "same bytes", B = A;
    M.EncryptBlock(A.data(), A.size());
    Before.EncryptBlock(B.data(), B.size());
    EXPECT_EQ(A, B);
}

TEST(Encrypt, FileCheckReadsInBlocksAndReportsProgressAndReadErrors) {
    test::TScratchFolder Scratch;
    std::string Rtf(50000, 'r');
    test::WriteFile(Scratch.File("doc.cod"), EncryptDocument(Rtf, "pw", false));
    std::vector<int64_t> Positions;
    std::vector<std::string> Messages;
    TFeedbackHandlers H;
    H.BeginProgress = [&](int64_t Max, const std::string& Text) { Messages.push_back(Text + " " + std::to_string(Max)); };
    H.ProgressPosition = [&](int64_t P) { Positions.push_back(P); };
    H.Error = [&](const std::string& Text) { Messages.push_back(Text); };
    TFeedbackHandlers Old = SetFeedbackHandlers(H);
    EXPECT_TRUE(CheckDocumentFilePassword(Scratch.File("doc.cod"), "pw", true));
    EXPECT_FALSE(CheckDocumentFilePassword(Scratch.File("doc.cod"), "pW", false));
    EXPECT_FALSE(CheckDocumentFilePassword(Scratch.File("missing.cod"), "pw", false));
    // The handlers refer to local vectors, so they have to be taken out before the test returns.
    SetFeedbackHandlers(Old);
    // The file is 50000 + 58 bytes long. The two calls with false show no progress, and a wrong
    // password is no error message, so the missing file adds the only other line.
    EXPECT_EQ(Messages, (std::vector<std::string> {"CRC check ... 50058",
                                                   "Error reading file \"" + Scratch.File("missing.cod") + "\"."}));
    // Blocks are 16384 bytes, and the last position is 50058 - 16 = 50042, because the check value
    // at the end is not part of the bytes being checked.
    EXPECT_EQ(Positions, (std::vector<int64_t> {16384, 32768, 49152, 50042}));
}

TEST(Encrypt, FilesWrittenEarlierStillOpen) {
    // Written by this program once; the format may never change under it.
    std::string File = test::ReadFile(test::DataPath("encrypted/hello.cod"));
    ASSERT_TRUE(IsEncryptedDocument(File.data(), File.size()));
    EXPECT_FALSE(CheckDocumentPassword(File.data(), File.size(), "Quenvale"));
    // The password is compared as bytes: the accented letter is the single byte E9, and a plain e
    // in its place must fail above.
    ASSERT_TRUE(CheckDocumentPassword(File.data(), File.size(), "Qu\xE9nvale"));
    EXPECT_EQ(DecryptDocument(File.data(), File.size(), "Qu\xE9nvale"), "{\\rtf1\\ansi Hello, encrypted world.\\par}");
}

} // namespace
} // namespace qv
