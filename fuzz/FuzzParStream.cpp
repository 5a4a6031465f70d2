// A multi-paragraph stream (as paste and undo carry content) read into paragraphs,
// which are then normalised and converted; every paragraph that comes out must be
// whole. Item values 1..8 name the objects of the document made below.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "platform/Exception.h"

#include <cstdlib>

namespace {
qv::TDoc& FuzzDoc() {
    static qv::TDoc* Doc = [] {
        auto* D = new qv::TDoc(true);                          // its section is object 1
        D->AddField(qv::fkBookmark);                           // 2
        D->AddField(qv::fkField, qv::ftSymbol);                // 3
        D->AddField(qv::fkNoteRef);                            // 4
        qv::TField* Anchored = D->AddField(qv::fkAnchored);     // 5
        Anchored->FieldObject = D->AddShape();                 // 6
        D->AddTableRow();                                      // 7
        D->AddSection(0)->SectFormat.BreakKind = 9;            // 8: a kind files must not bring in
        return D;
    }();
    return *Doc;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    try {
        for (auto& Read : qv::ReadParStream(FuzzDoc(), Data, int32_t(Size), qv::DefaultParFormat)) {
            if (!Read.EndsParagraph) Read.Par->Flags |= qv::pflAuxiliary;
            Read.Par->EnsureUnicodeText();
            Read.Par->SymbolCharOffsets();
            Read.Par->ContentIndexOf(Read.Par->Length() / 2);
            if (!Read.Par->CheckInvariants()) std::abort();
        }
    } catch (const qv::Exception&) {
    }
    return 0;
}
