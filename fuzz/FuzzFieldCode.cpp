// A field code from a document, read by every parser of the engine's field codes,
// and what they give built and parsed again.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "tables_fields/FieldEvaluation.h"

#include <string>

namespace {

// The code as a field of the type its first word names, evaluated by Update
// Fields in a small document that also holds a bookmark for references.
void EvaluateInDocument(const qv::WideString& Code) {
    // The keyword runs to the first space or, without one, to the end: "REF bm" gives "REF", while
    // a code that begins with a space gives an empty keyword.
    size_t End = Code.find(u' ');
    const qv::AnsiString Keyword = qv::WideToAnsi(Code.substr(0, End == qv::WideString::npos ? Code.size() : End));
    const uint8_t Type = qv::FieldTypeOfKeyword(Keyword);
    qv::TDoc Doc(true);
    qv::TField* Field = Doc.AddField(qv::fkField, Type);
    Field->CodeText = Code;
    qv::TField* Mark = Doc.AddField(qv::fkBookmark);
    Mark->CodeText = u"bm";
    // The paragraph reads "Head marked old". The bookmark's start and end items enclose "marked",
    // so a reference to "bm" has text to find, and the field's items enclose "old", the result it
    // holds before the update.
    qv::TMemory Content;
    Content.AppendText("Head ");
    qv::AppendContentItem(Content, qv::icFieldStart, Mark->Ref());
    Content.AppendText("marked");
    qv::AppendContentItem(Content, qv::icFieldEnd, Mark->Ref());
    Content.AppendText(" ");
    qv::AppendContentItem(Content, qv::icFieldStart, Field->Ref());
    Content.AppendText("old");
    qv::AppendContentItem(Content, qv::icFieldEnd, Field->Ref());
    qv::AppendContentItem(Content, qv::icSpecialChar, qv::tcParMark);
    Doc.Pars[0]->SetContent(Content.Data, Content.Size);
    Doc.SetSwitch(qv::dsFieldIndexStale, true);
    Doc.DocProps.Title = u"Title";
    qv::TDocRange Range;
    qv::RangeFromOffsets(0, 0, 0, Doc.ParLength(0), Range);
    // The clock is pinned to one moment so that an input gives the same date and time results on
    // every run; the earlier clock is put back after the update.
    qv::TFieldClock Kept = qv::SetFieldClock([] { return qv::EncodeDateTime(2026, 12, 15, 7, 30); });
    Doc.UpdateFields(nullptr, Range, nullptr);
    qv::SetFieldClock(std::move(Kept));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Ansi(reinterpret_cast<const char*>(Data), Size);
    const qv::WideString Code = qv::AnsiToWide(Ansi);
    qv::AnsiString Address, Bookmark, Font, Name;
    qv::WideString Tooltip;
    qv::ParseHyperlinkFieldCode(Code, Address, Bookmark, &Tooltip);
    // The code is built from the first parse's results before the second parse starts, so the same
    // variables can take the new output.
    qv::ParseHyperlinkFieldCode(qv::BuildHyperlinkFieldCode(Address, Bookmark, Tooltip), Address, Bookmark, &Tooltip);
    qv::TGenerateTOC_Options Toc;
    qv::ParseTocFieldCode(Code, Toc);
    qv::ParseTocFieldCode(qv::BuildTocFieldCode(Toc), Toc);
    qv::TXEOptions Entry;
    qv::ParseXeFieldCode(Code, Entry);
    qv::TIndexFieldOptions Index;
    qv::ParseIndexFieldCode(Code, Index);
    qv::ParseSymbolFieldCode(qv::BuildSymbolFieldCode(qv::ParseSymbolFieldCode(Ansi, Font), Font), Font);
    // The list gets one style so that a style reference has a name it can match.
    qv::TStyleList Styles(nullptr);
    Styles.Add("Normal");
    int32_t StyleIndex = 0;
    bool Flag = false;
    qv::ParseStyleRefFieldCode(Styles, Code, StyleIndex, Flag, Name);
    // One variable takes both flag results, here and in the next call, because neither value is
    // used afterwards.
    qv::ParsePageRefFieldCode(Code, &Flag, &Flag, Bookmark);
    qv::ParseRefFieldCode(Ansi, &Flag, &Flag, Bookmark);
    qv::DateTimePictureOf(Code);
    qv::TField Field(qv::fkField, qv::ftPage);
    Field.CodeText = Code;
    Field.FormatNumberResult(int32_t(Size) * 977, 255);
    Field.KindName();
    Field.FormatDateResult(1033, 46371.5);
    EvaluateInDocument(Code);
    return 0;
}
