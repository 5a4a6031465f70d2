#pragma once
// Documents for edit and undo tests: a document that keeps an undo history as one
// with a window does, paragraphs built from streams, and a byte dump of the whole
// document to compare states.
#include "document/Doc.h"
#include "document/Par.h"
#include "tests/document/DocDump.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace qv::test {

// A headless document records no history; tests of undo need one that does.
inline std::unique_ptr<TDoc> MakeEditableDoc() {
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);
    return Doc;
}

// Sets paragraph I's content (adding paragraphs to the main text as needed).
inline TPar& SetParContent(TDoc& Doc, int32_t I, const std::string& Bytes) {
    while (Doc.ParCount() <= I) Doc.AddPar(stMain);
    TPar& P = *Doc.Pars[size_t(I)];
    P.SetContent(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()));
    return P;
}
inline TPar& SetParContent(TDoc& Doc, int32_t I, const TStreamBuilder& B) { return SetParContent(Doc, I, B.Bytes()); }

// The bytes of a paragraph of plain text with its mark.
inline std::string TextPar(const std::string& Text) {
    TStreamBuilder B;
    if (!Text.empty()) B.Run(Text);
    B.Mark();
    return B.Bytes();
}

// The whole document (see DocDump.h): what an edit and its undo must agree on.
inline std::string DumpDoc(TDoc& Doc) { return DumpWholeDoc(Doc); }

// The text of every paragraph, codes below 32 as "<n>", paragraphs separated by "|".
inline std::string DocText(const TDoc& Doc) {
    std::string Out;
    for (const auto& P : Doc.Pars) Out += ShowText(P->TextBytes()) + "|";
    return Out;
}

// Runs an edit kind; when it recorded an operation, checks that undo gives the
// old bytes back and redo the new ones.
inline void EditAndCheckUndo(TDoc& Doc, uint8_t Kind, std::initializer_list<void*> Params) {
    const std::string Before = DumpDoc(Doc);
    Doc.PerformEdit(Kind, Params);
    const std::string After = DumpDoc(Doc);
    if (!Doc.Switch(dsEditCommitted)) return;
    Doc.Undo(true);
    EXPECT_EQ(DumpDoc(Doc), Before) << "undo of kind " << int(Kind);
    Doc.Redo();
    EXPECT_EQ(DumpDoc(Doc), After) << "redo of kind " << int(Kind);
}

} // namespace qv::test
