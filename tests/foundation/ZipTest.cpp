/*
 * Checks the zip writer (TZipFile and ZipFolder) and the reader (TUnpackedZip) against each other
 * and against the byte layout of the format. MakeArchive produces an archive as a string, and many
 * reader tests open it from memory, often after changing single bytes at offsets found through
 * CentralDirectoryAt. The reader lists members when it is constructed and inflates them only in
 * ReadMember or ExtractFile, so a damaged directory shortens the list while damaged data throws
 * later. The writer's options and its in-memory part are globals, which tests set just before use
 * and reset.
 */
#include "foundation/Feedback.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace qv {
namespace QV_FILE_NS {

using test::ReadFile;
using test::TScratchFolder;
using test::WriteFile;

struct TZipMember {
    std::string Name;
    std::string Data;
    bool Store = false;
};

// An archive made by our writer, as bytes, for the reader tests to read or damage.
std::string MakeArchive(const std::vector<TZipMember>& Members) {
    // Declared before the writer, so the folder outlives it.
    TScratchFolder Scratch;
    TZipFile Zip;
    EXPECT_TRUE(Zip.Open(Scratch.File("a.zip")));
    int N = 0;
    for (const auto& M : Members) {
        // Sources get plain numbered names because member names such as "../evil.txt" or 600
        // characters must not be used as paths on disk.
        std::string Source = Scratch.File("src" + std::to_string(N++));
        WriteFile(Source, M.Data);
        Zip.StoreNext = M.Store;
        EXPECT_TRUE(Zip.AddFile(Source, M.Name));
    }
    // The archive has to be closed before it is read, as the directory and end record come last.
    // The checks here are EXPECT because ASSERT works only in functions returning void.
    EXPECT_TRUE(Zip.Close());
    return ReadFile(Scratch.File("a.zip"));
}

// Reads four bytes, lowest first, as zip stores its numbers: 50 4B 05 06 gives 0x06054B50. The
// casts to uint8_t keep bytes from 0x80 up from being sign-extended. The caller must make sure
// that At + 3 is inside the string.
uint32_t IntAt(const std::string& B, size_t At) {
    return uint32_t(uint8_t(B[At])) | uint32_t(uint8_t(B[At + 1])) << 8 | uint32_t(uint8_t(B[At + 2])) << 16 |
           uint32_t(uint8_t(B[At + 3])) << 24;
}

// The end record is 22 bytes long and holds the directory's offset at byte 16, hence 6 from the
// end. This is true only while the archive has no comment.
size_t CentralDirectoryAt(const std::string& B) { return IntAt(B, B.size() - 6); }

std::vector<std::string> MemberNames(const TUnpackedZip& Zip) {
    std::vector<std::string> Names;
    for (int I = 0; I < Zip.Count(); ++I) Names.push_back(Zip.Names(I));
    return Names;
}

// A fixed seed gives the same bytes in each run, so sizes and failures can be repeated.
std::string RandomBytes(size_t N, unsigned Seed) {
    std::mt19937 Gen(Seed);
    std::string S(N, '\0');
    for (auto& C : S) C = char(Gen());
    return S;
}

// Collects error messages instead of showing them.
struct TCapturedErrors {
    std::vector<std::string> Messages;
    TFeedbackHandlers Old;
    TCapturedErrors() {
        TFeedbackHandlers H;
        // The handler keeps a pointer to this object, so the destructor must put the old handlers
        // back before Messages goes away.
        H.Error = [this](const std::string& Text) { Messages.push_back(Text); };
        Old = SetFeedbackHandlers(H);
    }
    ~TCapturedErrors() { SetFeedbackHandlers(Old); }
};

TEST(Zip, Crc32IsTheZipCrcAndContinuesOverBlocks) {
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits. A running sum
    // starts at 0, and each later block is given the result of the one before.
    EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(Crc32Update(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

TEST(Zip, FolderRoundTripsStoredAndDeflatedMembersInSubfolders) {
    TScratchFolder Scratch;
    std::string Package = Scratch.File("pkg/");
    std::filesystem::create_directories(Package + "word/media");
    std::string Xml;
    for (int I = 0; I < 3000; ++I) Xml += "<w:p><w:r><w:t>line " + std::to_string(I) + "</w:t></w:r></w:p>";
    const std::string Picture = RandomBytes(40000, 1);   // incompressible, more than one buffer
    WriteFile(Package + "word/document.xml", Xml);
    WriteFile(Package + "word/media/image1.PNG", Picture);
    WriteFile(Package + "[Content_Types].xml", "<Types/>");

    ZipStorePictures = true;
    ZipShowProgress = false;
    // The result is kept so that the globals are reset before ASSERT_TRUE, which leaves the test
    // at once on failure.
    bool Zipped = ZipFolder(Package, Scratch.File("out.docx"));
    ZipStorePictures = false;
    ZipShowProgress = true;
    ASSERT_TRUE(Zipped);

    // The second argument is put in front of each member name, so Names and IndexOf deal in full
    // target paths.
    TUnpackedZip Zip(Scratch.File("out.docx"), Scratch.File("x/"));
    EXPECT_EQ(MemberNames(Zip), (std::vector<std::string> {Scratch.File("x/[Content_Types].xml"),
                                                            Scratch.File("x/word/document.xml"),
                                                            Scratch.File("x/word/media/image1.PNG")}));
    int Image = Zip.IndexOf(Scratch.File("x/WORD/media/image1.png"));   // found ignoring case
    ASSERT_GE(Image, 0);
    // The upper-case PNG extension still counts as a picture, so the member was stored.
    EXPECT_FALSE(Zip.Entries(Image).Deflated);
    int Document = Zip.IndexOf(Scratch.File("x/word/document.xml"));
    EXPECT_TRUE(Zip.Entries(Document).Deflated);
    EXPECT_LT(Zip.Entries(Document).CompressedSize, Xml.size() / 4);

    ASSERT_TRUE(Zip.ExtractFile(Scratch.File("x/word/document.xml")));
    EXPECT_EQ(ReadFile(Scratch.File("x/word/document.xml")), Xml);
    // The second argument replaces the target path built from the prefix.
    ASSERT_TRUE(Zip.ExtractFile(Scratch.File("x/word/media/image1.PNG"), Scratch.File("elsewhere/pic.png")));
    EXPECT_EQ(ReadFile(Scratch.File("elsewhere/pic.png")), Picture);
    // An unknown name returns false; exceptions are for members that exist but cannot be unpacked.
    EXPECT_FALSE(Zip.ExtractFile(Scratch.File("x/word/missing.xml")));
}

TEST(Zip, RepeatedNamesGetANumberBeforeTheExtension) {
    struct TCase {
        std::string Name;
        // The numbered name loses its folder: img/a.png is followed by "a (2).png", not "img/a
        // (2).png".
        std::string Second;
    } Cases[] = {{"a.png", "a (2).png"}, {"img\\a.png", "a (2).png"}, {"img/a.png", "a (2).png"}, {"README", "README (2)"}};
    for (const auto& C : Cases) {
        TScratchFolder Scratch;
        WriteFile(Scratch.File("s"), "x");
        TZipFile Zip;
        ASSERT_TRUE(Zip.Open(Scratch.File("a.zip")));
        ASSERT_TRUE(Zip.AddFile(Scratch.File("s"), C.Name));
        ASSERT_TRUE(Zip.AddFile(Scratch.File("s"), C.Name));
        ASSERT_TRUE(Zip.AddFile(Scratch.File("s"), C.Name));
        // The third name is the second with its 2 replaced by 3, which works only while a case has
        // no other 2 in its name.
        EXPECT_EQ(Zip.Names, (std::vector<std::string> {C.Name, C.Second, C.Second.substr(0, C.Second.find('2')) + "3" +
                                                                               C.Second.substr(C.Second.find('2') + 1)}))
            << C.Name;
        EXPECT_TRUE(Zip.Close());
    }
}

TEST(Zip, MimeTypeIsTheFirstStoredEntryWithItsDataAtByte38) {
    TScratchFolder Scratch;
    std::filesystem::create_directories(Scratch.File("book/OEBPS"));
    WriteFile(Scratch.File("book/OEBPS/content.opf"), "<package/>");
    ZipMimeType = "application/epub+zip";
    bool Zipped = ZipFolder(Scratch.File("book"), Scratch.File("b.epub"));
    ZipMimeType.clear();
    ASSERT_TRUE(Zipped);
    // The local header takes 30 bytes and the name "mimetype" 8, so the data starts at byte 38
    // only if there is no extra field. Being stored, its 20 characters can be read straight from
    // the archive.
    std::string B = ReadFile(Scratch.File("b.epub"));
    EXPECT_EQ(B.substr(30, 8), "mimetype");
    EXPECT_EQ(B[8], 0);    // method stored
    EXPECT_EQ(B[28], 0);   // no extra field
    EXPECT_EQ(B.substr(38, 20), "application/epub+zip");
}

TEST(Zip, EmptyFolderGivesOnlyTheEndRecord) {
    TScratchFolder Scratch;
    std::filesystem::create_directories(Scratch.File("empty"));
    ASSERT_TRUE(ZipFolder(Scratch.File("empty"), Scratch.File("e.zip")));
    std::string B = ReadFile(Scratch.File("e.zip"));
    // With no members, only the fixed end record remains.
    ASSERT_EQ(B.size(), 22u);
    EXPECT_EQ(IntAt(B, 0), 0x06054B50u);
}

TEST(Zip, MissingFolderMakesNoArchive) {
    TScratchFolder Scratch;
    EXPECT_FALSE(ZipFolder(Scratch.File("missing"), Scratch.File("m.zip")));
    EXPECT_FALSE(std::filesystem::exists(Scratch.File("m.zip")));
}

TEST(Zip, MemoryPartReplacesItsPlaceholder) {
    TScratchFolder Scratch;
    WriteFile(Scratch.File("part.xml"), "");
    // AddFile compares its source path with ZipMemoryPath. On a match it takes the text from
    // memory instead of the empty file on disk, then the path and the data are given up so that
    // they are used once.
    ZipMemoryPath = Scratch.File("part.xml");
    ZipMemoryData = std::make_unique<TMemory>();
    ZipMemoryData->AppendText("<deferred/>");
    TZipFile Zip;
    ASSERT_TRUE(Zip.Open(Scratch.File("a.zip")));
    ASSERT_TRUE(Zip.AddFile(Scratch.File("part.xml"), "part.xml"));
    ASSERT_TRUE(Zip.Close());
    EXPECT_TRUE(ZipMemoryPath.empty());
    EXPECT_EQ(ZipMemoryData, nullptr);
    TUnpackedZip Read(Scratch.File("a.zip"), "");
    ASSERT_EQ(Read.Count(), 1);
    EXPECT_EQ(Read.ReadMember(0), "<deferred/>");
}

TEST(Zip, LongNamesAreWrittenWholeAndOverlongOnesRefused) {
    // 300 + 1 + 300 + 4 makes a name of 605 characters, too long for one path component or a small
    // fixed buffer.
    std::string Long = std::string(300, 'd') + "/" + std::string(300, 'f') + ".xml";
    std::string B = MakeArchive({{Long, "long"}});
    TUnpackedZip Zip(B.data(), B.size(), "");
    ASSERT_EQ(Zip.Count(), 1);
    EXPECT_EQ(Zip.Names(0), Long);
    EXPECT_EQ(Zip.ReadMember(0), "long");

    TScratchFolder Scratch;
    WriteFile(Scratch.File("s"), "x");
    TZipFile Writer;
    ASSERT_TRUE(Writer.Open(Scratch.File("a.zip")));
    // The format keeps the name length in 16 bits, so 65535 is the longest possible. Refusing
    // 70000 avoids a header with a length cut to fit.
    EXPECT_FALSE(Writer.AddFile(Scratch.File("s"), std::string(70000, 'n')));
    EXPECT_TRUE(Writer.Failed);
}

TEST(Zip, AFailedAddReportsTheFileAndLeavesAnOldArchiveAlone) {
    TCapturedErrors Errors;
    TScratchFolder Scratch;
    WriteFile(Scratch.File("a.zip"), "old archive");
    WriteFile(Scratch.File("s"), "x");
    TZipFile Zip;
    ASSERT_TRUE(Zip.Open(Scratch.File("a.zip")));
    ASSERT_TRUE(Zip.AddFile(Scratch.File("s"), "s"));
    EXPECT_FALSE(Zip.AddFile(Scratch.File("missing"), "m"));
    EXPECT_TRUE(Zip.Failed);
    // After one failed add the whole archive is given up: Close returns false and reports no
    // second error.
    EXPECT_FALSE(Zip.Close());
    EXPECT_EQ(Errors.Messages, (std::vector<std::string> {"Cannot open file \"" + Scratch.File("missing") + "\"."}));
    EXPECT_EQ(ReadFile(Scratch.File("a.zip")), "old archive");
    // The two files are a.zip and s. The writer still exists at this point, so its temporary
    // output must be gone by the end of Close, not only in the destructor.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Scratch.Path()), {}), 2);   // no leftovers
}

TEST(Zip, ReaderListsOnlyFilesWithContent) {
    // The folder entry and the empty file are left out, and the rest are sorted by name: b.txt was
    // added before A.txt but comes second.
    std::string B = MakeArchive({{"folder/", ""}, {"empty.txt", ""}, {"b.txt", "bee"}, {"A.txt", "ay"}});
    TUnpackedZip Zip(B.data(), B.size(), "p/");
    EXPECT_EQ(MemberNames(Zip), (std::vector<std::string> {"p/A.txt", "p/b.txt"}));
}

TEST(Zip, MemberNamesThatLeaveTheFolderAreRefused) {
    // A refused name is skipped and the listing goes on, as the last two members show. Only a
    // whole ".." component counts as a step up, so "..x" passes, and backslashes are treated as
    // separators before that is judged.
    std::string B = MakeArchive({{"../evil.txt", "1"},
                                 {"/etc/evil.txt", "2"},
                                 {"C:/evil.txt", "3"},
                                 {"a/../../evil.txt", "4"},
                                 {"a\\..\\..\\evil.txt", "5"},
                                 {"ok/..x/fine.txt", "6"},
                                 {"sub\\dos.txt", "7"}});
    TUnpackedZip Zip(B.data(), B.size(), "/unpack/");
    EXPECT_EQ(MemberNames(Zip), (std::vector<std::string> {"/unpack/ok/..x/fine.txt", "/unpack/sub/dos.txt"}));
}

TEST(Zip, NamesAreUtf8WhenMarkedAndCodePage437Otherwise) {
    // The second name cannot be UTF-8, as no character starts with the byte 82. It is therefore
    // read as code page 437, where 82 is é and 9C is £.
    std::string B = MakeArchive({{"caf\xC3\xA9.txt", "utf8"}, {"dos\x82\x9C.txt", "dos"}});
    TUnpackedZip Zip(B.data(), B.size(), "");
    EXPECT_EQ(MemberNames(Zip), (std::vector<std::string> {"caf\xC3\xA9.txt", "dos\xC3\xA9\xC2\xA3.txt"}));
}

TEST(Zip, ArchivesWithACommentOpen) {
    std::string B = MakeArchive({{"a.txt", "hello"}});
    std::string Comment = "made by someone else, with a comment of some length";
    // The last two bytes of the end record hold the comment length. The low byte is enough for 51
    // characters and must be set before the comment is appended, since the position is counted
    // from the end. The reader then has to search backwards for the record.
    B[B.size() - 2] = char(Comment.size());
    B += Comment;
    TUnpackedZip Zip(B.data(), B.size(), "");
    ASSERT_EQ(Zip.Count(), 1);
    EXPECT_EQ(Zip.ReadMember(0), "hello");
}

TEST(Zip, EncryptedMemberEndsTheListingAndForeignDataListsNothing) {
    std::string B = MakeArchive({{"a.txt", "1"}, {"b.txt", "2"}, {"c.txt", "3"}});
    size_t Central = CentralDirectoryAt(B);
    // A directory entry is 46 fixed bytes plus the name, here the 5 of "a.txt", which leads to the
    // second entry.
    size_t Second = Central + 46 + 5;
    // Bit 0 of the flags marks encryption. The listing stops there, so c.txt is missing too
    // although nothing is wrong with it.
    B[Second + 8] |= 1;
    TUnpackedZip Zip(B.data(), B.size(), "");
    EXPECT_EQ(MemberNames(Zip), (std::vector<std::string> {"a.txt"}));

    // The bytes open with an end record's signature, but only zeros follow.
    std::string NotZip = "PK\x05\x06" + std::string(40, '\0');
    TUnpackedZip Other(NotZip.data(), NotZip.size(), "");
    EXPECT_EQ(Other.Count(), 0);
}

TEST(Zip, DamagedMembersRaiseAndLeaveNoFile) {
    std::string Text(20000, 'z');
    std::string Good = MakeArchive({{"a.txt", Text}});
    size_t Central = CentralDirectoryAt(Good);
    struct TCase {
        const char* What;
        size_t At;
        // A nonzero mask changes the byte whatever it held, so the damage is certain without
        // knowing the packed bytes.
        char Xor;
    } Cases[] = {
        {"CRC in the directory", Central + 16, 0x01},
        {"declared size too small", Central + 24, 0x01},
        {"compressed data", 30 + 5 + 3, 0x55},
    };
    for (const auto& C : Cases) {
        std::string B = Good;
        B[C.At] ^= C.Xor;
        TScratchFolder Scratch;
        TUnpackedZip Zip(B.data(), B.size(), Scratch.Path());
        // The damage does not show in the listing; it comes to light only when the member is
        // inflated.
        ASSERT_EQ(Zip.Count(), 1) << C.What;
        EXPECT_THROW(Zip.ReadMember(0), Exception) << C.What;
        EXPECT_THROW(Zip.ExtractFile(Scratch.File("a.txt")), Exception) << C.What;
        EXPECT_FALSE(std::filesystem::exists(Scratch.File("a.txt"))) << C.What;
        // The folder must be empty, so a half-written temporary file would fail the test as well.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Scratch.Path()), {}), 0) << C.What;
    }
}

TEST(Zip, InflationStopsAtTheTotalLimit) {
    std::string B = MakeArchive({{"a.txt", std::string(100000, 'a')}, {"b.txt", std::string(100000, 'b')}});
    TUnpackedZip Zip(B.data(), B.size(), "");
    // The limit covers all reads of one reader together: 100000 bytes fit, and the next 100000
    // would make 200000, although that member alone is under 150000.
    Zip.MaxTotalSize = 150000;
    EXPECT_EQ(Zip.ReadMember(0).size(), 100000u);
    EXPECT_THROW(Zip.ReadMember(1), Exception);
}

// A member may unpack to what its kind needs, and past its first megabyte to
// no more than 100 times its packed size: a zip bomb is refused from its
// declared sizes, before anything is inflated.
TEST(Zip, MembersAreLimitedByKindAndByRatio) {
    const std::string Noise = RandomBytes(3000, 7);   // packs to about its own size
    const std::string B = MakeArchive({
        {"word/document.xml", std::string(3 << 20, ' ')},   // packs about 1000 to 1
        {"word/small.xml", std::string(900000, ' ')},      // packs as well, but is small
        {"media/image1.png", Noise},
        {"media/font.odttf", Noise},
        {"word/styles.xml", Noise},
    });
    struct TCase {
        const char* Member;
        bool Refused;
    };
    const TCase Default[] = {{"word/document.xml", true}, {"word/small.xml", false}, {"media/image1.png", false},
                             {"media/font.odttf", false}, {"word/styles.xml", false}};
    {
        // A fresh reader in its own block, so the bytes read here do not count towards the totals
        // of the reader below.
        TUnpackedZip Zip(B.data(), B.size(), "");
        for (const TCase& C : Default) {
            const int Index = Zip.IndexOf(C.Member);
            ASSERT_GE(Index, 0) << C.Member;
            if (C.Refused) EXPECT_THROW(Zip.ReadMember(Index), EZipMemberTooLarge) << C.Member;
            else EXPECT_NO_THROW(Zip.ReadMember(Index)) << C.Member;
        }
    }
    // By kind: text least, pictures most.
    TUnpackedZip Zip(B.data(), B.size(), "");
    // The noise is 3000 bytes, so the text limit of 2000 and the other limit of 2500 refuse it,
    // while 4000 for pictures lets the same bytes through.
    Zip.Limits.Text = 2000;
    Zip.Limits.Other = 2500;
    Zip.Limits.Picture = 4000;
    EXPECT_THROW(Zip.ReadMember(Zip.IndexOf("word/styles.xml")), EZipMemberTooLarge);
    EXPECT_THROW(Zip.ReadMember(Zip.IndexOf("media/font.odttf")), EZipMemberTooLarge);
    EXPECT_EQ(Zip.ReadMember(Zip.IndexOf("media/image1.png")), Noise);
    EXPECT_EQ(ZipMemberKindOf("mimetype"), TZipMemberKind::Text);
    EXPECT_EQ(ZipMemberKindOf("word/_rels/document.xml.rels"), TZipMemberKind::Text);
    EXPECT_EQ(ZipMemberKindOf("Pictures/A.JPEG"), TZipMemberKind::Picture);
    // The dot belongs to the folder, so this name has no extension and counts as text, as mimetype
    // does.
    EXPECT_EQ(ZipMemberKindOf("a.b/ole"), TZipMemberKind::Text);
}

TEST(Zip, PositionsOutsideTheArchiveEndTheListing) {
    std::string Good = MakeArchive({{"a.txt", "one"}, {"b.txt", "two"}});
    size_t Central = CentralDirectoryAt(Good);
    size_t Second = Central + 46 + 5;
    struct TCase {
        const char* What;
        size_t At;
        uint32_t Value;
        // How many of the two members are still listed. Damage in the second entry leaves the
        // first; an entry count that is too high still gives the two that exist.
        size_t Listed;
    } Cases[] = {
        {"directory offset", Good.size() - 6, 0xFFFFFF00u, 0},
        {"local header offset", Second + 42, 0x7FFFFFFFu, 1},
        {"compressed size", Second + 20, 0x7FFFFFFFu, 1},
        {"name length", Second + 28, 0xFFFFu, 1},
        {"entry count", Good.size() - 12, 0xFFFFu, 2},
    };
    for (const auto& C : Cases) {
        std::string B = Good;
        // Writes the value lowest byte first, as IntAt reads it. Four bytes are written even for
        // the 16-bit fields, so the two bytes after those become zero.
        for (int I = 0; I < 4 && C.At + size_t(I) < B.size(); ++I) B[C.At + size_t(I)] = char(C.Value >> (8 * I));
        TUnpackedZip Zip(B.data(), B.size(), "");
        EXPECT_EQ(size_t(Zip.Count()), C.Listed) << C.What;
    }
    // Tries the archive cut short at every seventh length, starting with no data at all. The
    // constructor must cope without throwing, whatever part of the directory is gone.
    for (size_t Cut = 0; Cut < Good.size(); Cut += 7) {
        TUnpackedZip Zip(Good.data(), Cut, "");
        EXPECT_LE(Zip.Count(), 2);
    }
}

TEST(Zip, RealPackagesFromOtherProgramsOpen) {
    if (!std::filesystem::exists(test::CorpusPath("docx"))) GTEST_SKIP() << "the shared corpus is not here";
    for (const std::string Folder : {"docx", "odt", "malformed/docx", "malformed/odt"}) {
        for (const auto& File : std::filesystem::directory_iterator(test::CorpusPath(Folder))) {
            // Outside the try block on purpose: opening a malformed package may list fewer members
            // but must not throw. Only reading a member may.
            TUnpackedZip Zip(File.path().string(), "");
            for (int I = 0; I < Zip.Count(); ++I) {
                try {
                    Zip.ReadMember(I);
                } catch (const Exception&) {
                    // a damaged member is reported, never a crash
                }
            }
        }
    }
    TUnpackedZip Zip(test::CorpusPath("docx/0_level_headers.docx"), "");
    int Document = Zip.IndexOf("word/document.xml");
    ASSERT_GE(Document, 0);
    EXPECT_NE(Zip.ReadMember(Document).find("<w:document"), std::string::npos);
}

} // namespace
} // namespace qv
