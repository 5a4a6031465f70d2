// A field code from a document, read by every parser of the engine's field codes,
// and what they give built and parsed again.
#include "document/Fields.h"
#include "document/Styles.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Ansi(reinterpret_cast<const char*>(Data), Size);
    const qv::WideString Code = qv::AnsiToWide(Ansi);
    qv::AnsiString Address, Bookmark, Font, Name;
    qv::WideString Tooltip;
    qv::ParseHyperlinkFieldCode(Code, Address, Bookmark, &Tooltip);
    qv::ParseHyperlinkFieldCode(qv::BuildHyperlinkFieldCode(Address, Bookmark, Tooltip), Address, Bookmark, &Tooltip);
    qv::TGenerateTOC_Options Toc;
    qv::ParseTocFieldCode(Code, Toc);
    qv::ParseTocFieldCode(qv::BuildTocFieldCode(Toc), Toc);
    qv::TXEOptions Entry;
    qv::ParseXeFieldCode(Code, Entry);
    qv::TIndexFieldOptions Index;
    qv::ParseIndexFieldCode(Code, Index);
    qv::ParseSymbolFieldCode(qv::BuildSymbolFieldCode(qv::ParseSymbolFieldCode(Ansi, Font), Font), Font);
    qv::TStyleList Styles(nullptr);
    Styles.Add("Normal");
    int32_t StyleIndex = 0;
    bool Flag = false;
    qv::ParseStyleRefFieldCode(Styles, Code, StyleIndex, Flag, Name);
    qv::ParsePageRefFieldCode(Code, &Flag, &Flag, Bookmark);
    qv::ParseRefFieldCode(Ansi, &Flag, &Flag, Bookmark);
    qv::DateTimePictureOf(Code);
    qv::TField Field(qv::fkField, qv::ftPage);
    Field.CodeText = Code;
    Field.FormatNumberResult(int32_t(Size) * 977, 255);
    Field.KindName();
    return 0;
}
