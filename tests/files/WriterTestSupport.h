#pragma once
// Documents built for the writer tests, and writing them to memory or a file.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "files/DocWriter.h"
#include "foundation/Options.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::test {

// A scratch folder that the save commands take for a lasting place (a document
// in a temporary folder is one they offer to save elsewhere): under the folder
// the tests run in. Where that lies in the temporary folder itself (a checkout
// under /tmp), the folder is made the documents folder while it lives, which is
// a lasting place wherever it is.
class TDocumentFolder {
public:
    TDocumentFolder() {
        std::string Template = (std::filesystem::current_path() / "files-scratch.XXXXXX").string();
        if (!mkdtemp(Template.data())) throw std::runtime_error("cannot make a scratch folder");
        FPath = Template + "/";
        std::string Temp = std::filesystem::temp_directory_path().lexically_normal().string();
        if (Temp.empty() || Temp.back() != '/') Temp += '/';
        if (FPath.rfind(Temp, 0) == 0) {
            FDocumentsFolder = true;
            FSavedFlags = Options.LoadSave.Flags;
            FSavedFolder = Options.LoadSave.DocFolder;
            Options.LoadSave.Flags |= 0x80;
            Options.LoadSave.DocFolder = FPath;
        }
    }
    ~TDocumentFolder() {
        if (FDocumentsFolder) {
            Options.LoadSave.Flags = FSavedFlags;
            Options.LoadSave.DocFolder = FSavedFolder;
        }
        std::error_code Ignored;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ignored);
        std::filesystem::remove_all(FPath, Ignored);
    }
    TDocumentFolder(const TDocumentFolder&) = delete;
    TDocumentFolder& operator=(const TDocumentFolder&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return FPath + Name; }

private:
    std::string FPath;
    bool FDocumentsFolder = false;
    uint16_t FSavedFlags = 0;
    std::string FSavedFolder;
};

// A headless document whose first paragraph holds Text (with the default formats
// and a paragraph mark).
inline std::unique_ptr<TDoc> TextDoc(const std::string& Text) {
    auto Doc = std::make_unique<TDoc>(true);
    TStreamBuilder B;
    B.AppendFormats().Run(Text).Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    return Doc;
}

// Appends a paragraph to a story from a built stream.
inline TPar& AddStreamPar(TDoc& Doc, int32_t Story, const TStreamBuilder& B) {
    TPar* P = Doc.AddPar(Story);
    P->SetContent(B.Data(), B.Size());
    return *P;
}

inline std::string WriteToMemory(TDoc& Doc, uint8_t Flags = 0, const TDocRange* Range = nullptr,
                                 int32_t Format = dfRtf) {
    TMemory Out;
    TDocSavingOptions R;
    R.ToMemory = 1;
    R.Output = &Out;
    R.Flags = Flags;
    R.Format = Format;
    R.Range = Range ? *Range : Doc.GetMainTextRange();
    EXPECT_EQ(WriteDocument(Doc, R), WriteSucceeded);
    return Out.AsText();
}

// The body: what follows the document settings (from "\fet").
inline std::string BodyOf(const std::string& Rtf) {
    const size_t At = Rtf.find("\\fet");
    return At == std::string::npos ? std::string() : Rtf.substr(At);
}

} // namespace qv::test
