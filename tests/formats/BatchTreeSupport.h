#pragma once
// A small tree of source documents for batch conversion: one file of every source
// type (RTF, DOC, DOCX, ODT, COD, TXT) in a folder, a TXT and an RTF file in its
// subfolder "x", each holding a text of its own.
#include "document/Doc.h"
#include "files/DocFormats.h"
#include "files/EncryptedDocs.h"
#include "files/SaveCommands.h"
#include "foundation/Encrypt.h"
#include "foundation/Zip.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace test {

inline const char* const BatchSourcePassword = "source-pass-1";

// The tree's files without extension, relative to its root, and their texts.
inline const std::vector<std::string> BatchTreeNames = {"a", "b", "c", "d", "e", "x/f", "x/y"};
inline const std::vector<std::string> BatchTreeTexts = {"Alpha rtf",  "Bravo doc",   "Charlie docx", "Delta odt",
                                                        "Echo cod",   "Foxtrot txt", "Yankee rtf"};

inline void WriteBatchBytes(const std::string& Path, const std::string& Bytes) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    std::ofstream(Path, std::ios::binary) << Bytes;
}

inline std::string BatchRtfWith(const std::string& Text) { return "{\\rtf1\\ansi " + Text + "\\par}"; }

// Saves an RTF text in another format through the save path (without backups).
inline void SaveBatchSource(const std::string& Path, const std::string& Text, int32_t Format) {
    auto Doc = ReadRtfText(BatchRtfWith(Text));
    Doc->FormatId = Format;
    Doc->DocFileName = Path;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    const bool Batch = SaveServices().BatchConversionActive;
    SaveServices().BatchConversionActive = true;
    EXPECT_EQ(DocSaveAs(*Doc, Path, false), srSaved) << Path;
    SaveServices().BatchConversionActive = Batch;
}

// A one-paragraph ODT package, its parts written first into Scratch.
inline void WriteBatchOdt(const std::string& Path, const std::string& Text, const std::string& Scratch) {
    WriteBatchBytes(Scratch + "mimetype", "application/vnd.oasis.opendocument.text");
    WriteBatchBytes(Scratch + "content.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
                    "<office:body><office:text><text:p>" +
                        Text + "</text:p></office:text></office:body></office:document-content>");
    WriteBatchBytes(Scratch + "manifest.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
                    "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
                    "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
                    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                    "</manifest:manifest>");
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    TZipFile Zip;
    ASSERT_TRUE(Zip.Open(Path));
    Zip.StoreNext = true;
    Zip.AddFile(Scratch + "mimetype", "mimetype");
    Zip.AddFile(Scratch + "content.xml", "content.xml");
    Zip.AddFile(Scratch + "manifest.xml", "META-INF/manifest.xml");
    ASSERT_TRUE(Zip.Close());
}

// Writes the tree under Src (with a trailing "/"); Scratch is a folder for the
// ODT's parts. The DOC needs the Word writer installed.
inline void MakeBatchTree(const std::string& Src, const std::string& Scratch) {
    WriteBatchBytes(Src + "a.rtf", BatchRtfWith("Alpha rtf"));
    SaveBatchSource(Src + "b.doc", "Bravo doc", dfDoc);
    SaveBatchSource(Src + "c.docx", "Charlie docx", dfDocx);
    WriteBatchOdt(Src + "d.odt", "Delta odt", Scratch);
    WriteBatchBytes(Src + "e.cod", EncryptDocument(BatchRtfWith("Echo cod"), BatchSourcePassword, false));
    WriteBatchBytes(Src + "x/f.txt", "Foxtrot txt\r\n");
    WriteBatchBytes(Src + "x/y.rtf", BatchRtfWith("Yankee rtf"));
}

} // namespace test
} // namespace qv
