// RTF that we write, read by an independent word processor: the text it finds
// is the text we wrote.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "files/DocWriter.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Writes the main text of Doc to Path. A failed ASSERT_EQ leaves only this helper, not the test
// that called it.
void WriteDocTo(TDoc& Doc, const std::string& Path) {
    Doc.FileState.WritePath = Path;
    TDocSavingOptions R;
    R.Range = Doc.GetMainTextRange();
    R.Flags = dsfCopy;
    ASSERT_EQ(WriteDocument(Doc, R), WriteSucceeded);
}

TEST(RtfPeer, LibreOfficeFindsTheSameText) {
    if (!test::ProgramInstalled("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    test::TScratchFolder Scratch;

    // Plain paragraphs with escapes and a character outside the code page.
    TDoc Plain(true);
    TStreamBuilder A;
    // The accented e is a single byte of the code page, while U+4E2D has no byte there and goes in
    // as an item. The check below expects their UTF-8 forms, C3 A9 and E4 B8 AD.
    A.AppendFormats().Run("Braces {and} back\\slash, caf\xE9 ").Item(icUnicodeChar, 0x4E2D).Mark();
    Plain.Pars[0]->SetContent(A.Data(), A.Size());
    TStreamBuilder B;
    // Bold is switched on and off inside the sentence, so the text is found whole only if the
    // formatting adds or drops no character between the runs.
    B.AppendFormats().Run("Second ").Item(csBold, 1).Run("bold").Item(csBold, 0).Run(" paragraph").Mark();
    Plain.AddPar(stMain)->SetContent(B.Data(), B.Size());
    WriteDocTo(Plain, Scratch.File("plain.rtf"));

    // A field result and a footnote.
    TDoc Fields(true);
    TField* Field = Fields.AddField(fkField, ftRef);
    // The code differs from the result "shown", so finding "Result: shown" proves that the result
    // was read and not the code.
    Field->CodeText = u"REF x";
    TField* Ref = Fields.AddField(fkNoteRef);
    TField* Note = Fields.AddField(fkNoteText);
    // The reference in the text and the note itself are two fields, linked in both directions.
    Ref->LinkedField = Note;
    Note->LinkedField = Ref;
    TStreamBuilder C;
    C.AppendFormats().Run("Result: ").Item(icFieldStart, Field->Ref()).Run("shown").Item(icFieldEnd, Field->Ref())
        .Item(icFieldStart, Ref->Ref()).Item(icSpecialChar, tcAutoNoteNumber).Item(icFieldEnd, Ref->Ref()).Mark();
    Fields.Pars[0]->SetContent(C.Data(), C.Size());
    TStreamBuilder N;
    N.AppendFormats().Item(icFieldStart, Note->Ref()).Run("Note text").Item(icFieldEnd, Note->Ref()).Mark();
    // The note's paragraph belongs to stFootnotes, outside the main text range that WriteDocTo
    // passes.
    Fields.AddPar(stFootnotes)->SetContent(N.Data(), N.Size());
    WriteDocTo(Fields, Scratch.File("fields.rtf"));

    std::string Output;
    // A profile of its own keeps the run apart from the user's settings and from a LibreOffice
    // that is already open. Both files are converted in one start.
    const int Code = test::RunProgram({"soffice", "-env:UserInstallation=file://" + Scratch.File("profile"), "--headless",
                                       "--convert-to", "txt:Text (encoded):UTF8", "--outdir", Scratch.File("out"),
                                       Scratch.File("plain.rtf"), Scratch.File("fields.rtf")},
                                      &Output);
    ASSERT_EQ(Code, 0) << Output;
    const std::string PlainText = test::ReadFile(Scratch.File("out/plain.txt"));
    EXPECT_NE(PlainText.find("Braces {and} back\\slash, caf\xC3\xA9 \xE4\xB8\xAD"), std::string::npos) << PlainText;
    EXPECT_NE(PlainText.find("Second bold paragraph"), std::string::npos) << PlainText;
    const std::string FieldText = test::ReadFile(Scratch.File("out/fields.txt"));
    EXPECT_NE(FieldText.find("Result: shown"), std::string::npos) << FieldText;
}

} // namespace
} // namespace qv
