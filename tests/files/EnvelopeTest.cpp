// Edit kind 48: envelope sections with their addresses, the address fonts taken
// from the options or the built-in template (opened through the file layer).
#include "document/Doc.h"
#include "document/Envelopes.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "foundation/Options.h"
#include "foundation/Resources.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>


namespace qv {
namespace QV_FILE_NS {
using namespace test;

std::unique_ptr<TDoc> EnvelopeDoc(const std::vector<std::string>& Pars) {
    auto Doc = MakeEditableDoc();
    Doc->InitNew();
    for (size_t I = 0; I < Pars.size(); ++I) SetParContent(*Doc, int32_t(I), TextPar(Pars[I]));
    return Doc;
}

int32_t EnvelopeStyleOf(const TDoc& Doc, int32_t Par) {
    const TStyle* S = Doc.Styles->At(GetParFormatField(Doc.Pars[size_t(Par)]->ParFormat, paStyle));
    return S ? S->BuiltInId : -1;
}

struct TEnvelopeSettingScope {
    std::string Saved = Options.Internal.Envelopes.AddrFont;
    ~TEnvelopeSettingScope() { Options.Internal.Envelopes.AddrFont = Saved; }
};


TEST(Envelope, NewSectionWithBothAddresses) {
    TEnvelopeSettingScope Scope;
    Options.Internal.Envelopes.AddrFont.clear();
    auto Doc = EnvelopeDoc({"Letter"});
    const std::string Before = DocText(*Doc);
    Doc->Caret.Offset = 6;
    WideString Delivery = u"John Doe\r\n1 Road\r\nTown\r\n";
    WideString Return = u"Me\r\nHere\r\n\r\n";
    uint8_t Keep = 0;
    Doc->PerformEdit(48, {&Delivery, &Return, &Keep});

    EXPECT_EQ(MainText(*Doc), "Letter<3>|Me<2>|Here<2>|John Doe<2>|1 Road<2>|Town<2>");
    ASSERT_EQ(Doc->Sections.size(), 2u);
    const TSection& Envelope = *Doc->Sections[1];
    EXPECT_EQ(Envelope.PageParams.PageWidth, 9360);
    EXPECT_EQ(Envelope.PageParams.PageHeight, 5220);
    EXPECT_EQ(Envelope.PageParams.Orientation, 1);
    EXPECT_EQ(Envelope.PageParams.LeftMargin, 0);
    EXPECT_EQ(Envelope.PageParams.TopMargin, 0);
    EXPECT_EQ(Envelope.PageParams.HeaderDistance, 0);
    EXPECT_EQ(Envelope.SectFormat.ColumnCount, 1);
    for (TField* Slot : Envelope.HeaderFooters) EXPECT_NE(Slot, nullptr);
    EXPECT_EQ(Doc->StoryParCounts[stHeadersFooters], 6 + (Doc->Sections[0]->HeaderFooters[0] ? 6 : 0));

    // The template became the setting; its styles are the document's now.
    const TEmbeddedResource* Template = FindEmbeddedResource(EnvelopeTemplateResource);
    ASSERT_TRUE(Template);
    EXPECT_EQ(Options.Internal.Envelopes.AddrFont, std::string(reinterpret_cast<const char*>(Template->Data), Template->Size));
    for (int32_t P : {1, 2}) EXPECT_EQ(EnvelopeStyleOf(*Doc, P), 37) << P;
    for (int32_t P : {3, 4, 5}) EXPECT_EQ(EnvelopeStyleOf(*Doc, P), 36) << P;
    EXPECT_EQ(CharFormatOf(*Doc, 3, 0)[csSize], 24);
    EXPECT_EQ(CharFormatOf(*Doc, 1, 0)[csSize], 20);

    // Return address: a tenth in from the left and the top; delivery address 40 %
    // in, its space before making up the rest of the way to half the height.
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paLeftIndent), 936);
    EXPECT_EQ(GetParFormatField(Doc->Pars[2]->ParFormat, paLeftIndent), 936);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paSpaceBefore), 522);
    for (int32_t P : {3, 4, 5}) EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paLeftIndent), 3744);
    const int32_t DeliveryBefore = GetParFormatField(Doc->Pars[3]->ParFormat, paSpaceBefore);
    EXPECT_GT(DeliveryBefore, 0);
    EXPECT_LT(DeliveryBefore, 2610 - 522);

    Doc->Undo(false);
    EXPECT_EQ(DocText(*Doc), Before);
    EXPECT_EQ(Doc->Sections.size(), 1u);
}

TEST(Envelope, EmptyFirstParagraphOfALaterSectionIsReused) {
    TEnvelopeSettingScope Scope;
    // A setting that lacks the styles falls back on the template.
    Options.Internal.Envelopes.AddrFont = "{\\rtf1 no styles\\par}";
    auto Doc = EnvelopeDoc({"Letter"});
    Doc->Caret.Offset = 6;
    WideString Delivery = u"Addressee", Return;
    uint8_t Keep = 0;
    Doc->PerformEdit(48, {&Delivery, &Return, &Keep});
    ASSERT_EQ(Doc->Sections.size(), 2u);
    EXPECT_EQ(MainText(*Doc), "Letter<3>|Addressee<2>");
    // No return address: the delivery address stands at half the height.
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paSpaceBefore), 2610);

    // Emptied again, the envelope's first paragraph takes the next envelope
    // without a further section.
    auto Second = EnvelopeDoc({"Letter"});
    Second->Caret.Offset = 6;
    WideString Nothing;
    Second->PerformEdit(48, {&Nothing, &Nothing, &Keep});
    ASSERT_EQ(Second->Sections.size(), 2u);
    EXPECT_EQ(MainText(*Second), "Letter<3>|<2>");
    MakePos(1, 0, Second->Caret);
    Second->PerformEdit(48, {&Delivery, &Nothing, &Keep});
    EXPECT_EQ(Second->Sections.size(), 2u);
    EXPECT_EQ(MainText(*Second), "Letter<3>|Addressee<2>");
}

TEST(Envelope, NoPagesNoEnvelopePages) {
    auto Doc = EnvelopeDoc({"Letter"});
    EXPECT_EQ(Doc->CountEnvelopePages(), 0);
}

TEST(Envelope, EnvelopePagesOfAFileAreFoundByTheirStyleNames) {
    // As a file names them: no built-in ids, the names in any case.
    const std::string Rtf =
        "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1 envelope address;}{\\s2 ENVELOPE RETURN;}}"
        "Page 1\\page Page 2\\par\\sect\\sectd\\pard\\plain\\s2 From\\par"
        "\\sect\\sectd\\pard\\plain\\s1 To\\par}";
    auto Doc = test::ReadRtfText(Rtf);
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 4);
    EXPECT_EQ(Doc->CountEnvelopePages(), 2);
}

} // namespace
} // namespace qv
