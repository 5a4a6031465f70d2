#pragma once
// Clipboard HTML read into headless documents, and documents written as HTML.
#include "document/Doc.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "tests/files/FilesTestSupport.h"

#include <cstdio>
#include <memory>
#include <string>

namespace qv::test {

// The clipboard's "HTML Format": a header whose StartHTML names where the page begins.
inline std::string ClipboardHtml(const std::string& Html) {
    char Header[160];
    const int Length = std::snprintf(Header, sizeof Header, "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n", 0, 0);
    const int Start = Length;
    std::snprintf(Header, sizeof Header, "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n", Start,
                  Start + int(Html.size()));
    return std::string(Header) + Html;
}

// Opens Html (wrapped in the clipboard header) as format 61440.
inline std::unique_ptr<TDoc> ReadHtmlText(const std::string& Html, bool* Ok = nullptr, const TOpenFlags& Flags = {}) {
    return ReadBytesAs(dfClipboardHtml, ClipboardHtml(Html), Flags, Ok);
}

// The document's main text as HTML in memory (the clipboard's form).
inline std::string WriteHtmlToMemory(TDoc& Doc) {
    TMemory Out;
    TDocSavingOptions R;
    R.ToMemory = 1;
    R.Output = &Out;
    R.Flags = dsfCopy | dsfHtml;
    R.Format = dfText;
    R.Range = Doc.GetMainTextRange();
    if (WriteDocument(Doc, R) != WriteSucceeded) return "<failed>";
    return Out.AsText();
}

// The same to a file; true when written.
inline bool WriteHtmlToFile(TDoc& Doc, const std::string& Path) {
    TDocSavingOptions R;
    R.Flags = dsfCopy | dsfHtml;
    R.Format = dfText;
    R.Range = Doc.GetMainTextRange();
    Doc.FileState.WritePath = Path;
    const std::string Saved = Doc.DocFileName;
    Doc.DocFileName = Path;
    const bool Done = WriteDocument(Doc, R) == WriteSucceeded;
    Doc.DocFileName = Saved;
    Doc.FileState.WritePath.clear();
    return Done;
}

} // namespace qv::test
