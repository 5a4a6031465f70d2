/*
 * Reads and writes clipboard content by two separate paths. A read starts with Open, which picks
 * the drop's data object or a fresh snapshot and lists its formats; the getters then work on that
 * source until Close lets it go. A copy takes its formats from SelectionFormats and its bytes from
 * RenderSelectionFormat, and both first call CmPrepare to settle which document, range and picture
 * stand for the selection. CopySelection gathers the results and hands them over in one piece. The
 * document format it remembers decides at exit whether CanClose asks about leaving the data
 * behind.
 */
#include "shell/ClipboardManager.h"

#include "panels/ClipHistory.h"
#include "panels/VizoBank.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "files/DocWriter.h"
#include "files/HtmlWriter.h"
#include "files/PostLoadPictures.h"
#include "foundation/Links.h"
#include "shell/HttpDownload.h"
#include "formats/SaveAsWeb.h"
#include "files/SaveSelection.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "platform/Dib.h"
#include "platform/Exception.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

// The line break belongs to the mark, and MakeHtmlFormatBlock counts on its length of 22 bytes: 20
// for the tag and 2 for CR LF.
const char* const StartFragmentMark = "<!--StartFragment-->\r\n";
const char* const EndFragmentMark = "<!--EndFragment-->\r\n";

// Pads with zeros to ten digits, so 105 becomes 0000000105. The offsets in the header count the
// header itself, so its length must be fixed before they are known; a shorter number would shift
// everything after it.
std::string CmHeaderNumber(long long V) {
    char Buffer[24];
    std::snprintf(Buffer, sizeof Buffer, "%.10lld", V);
    return Buffer;
}

// Characters that may stand in a source URL (the space and the printable bytes
// that are not quote, angle bracket or the like).
bool CmIsUrlByte(uint8_t C) {
    // Control bytes fall outside these ranges, so a URL ends at the CR or LF that closes its line.
    // Above 127 the bytes left out (132, 147, 148, 171 and 187) are quotation marks in
    // Windows-1252.
    return C == 32 || (C >= 33 && C <= 90) || C == 92 || C == 95 || (C >= 97 && C <= 122) || C == 126 ||
           (C >= 128 && C <= 131) || (C >= 133 && C <= 146) || (C >= 149 && C <= 170) || (C >= 172 && C <= 186) ||
           C >= 188;
}

// A packed DIB (24 bits, bottom-up) of a bitmap.
std::string CmPackedDib(const TDib& Source) {
    // An empty bitmap gives an empty string, which CopySelection takes as nothing to offer.
    if (Source.Empty()) return {};
    TDib Flat = Source;
    // Transparency has to be blended in before the conversion, because 24-bit pixels have no room
    // for an alpha value.
    if (Flat.BitsPerPixel == 32 && Flat.HasAlpha) Flat.FlattenAlphaOnWhite();
    const TDib Dib = Flat.BitsPerPixel == 24 ? Flat : Flat.Converted(24);
    const size_t Stride = size_t(Dib.Stride());
    // A 40-byte BITMAPINFOHEADER with the pixel rows right behind it. The string starts out
    // zeroed, so header fields not set below, such as the compression, stay 0.
    std::string Out(40 + Stride * size_t(Dib.Height), '\0');
    auto Put32 = [&Out](size_t At, uint32_t V) {
        for (int K = 0; K < 4; ++K) Out[At + size_t(K)] = char((V >> (8 * K)) & 0xFF);
    };
    // Offsets within the header: 0 its own size, 4 width, 8 height, 12 planes, 14 bits per pixel,
    // 20 size of the pixel data. A positive height tells readers that the rows run bottom-up.
    Put32(0, 40);
    Put32(4, uint32_t(Dib.Width));
    Put32(8, uint32_t(Dib.Height));
    Out[12] = 1;
    Out[14] = 24;
    Put32(20, uint32_t(Stride * size_t(Dib.Height)));
    // Turns the row order round: with a height of 3, row 0 is stored in place 2 and row 2 in place
    // 0, directly after the header.
    for (int32_t Y = 0; Y < Dib.Height; ++Y)
        std::copy_n(Dib.Row(Y), Stride, Out.begin() + std::ptrdiff_t(40 + Stride * size_t(Dib.Height - 1 - Y)));
    return Out;
}

// What one copy renders: the document and range to write, and the selection's facts.
struct TCmRendering {
    // Not owned. It points either to the caller's document or to Container below, so it must not
    // be used once this record is gone.
    TDoc* Source = nullptr;             // the document written (the container or the original)
    std::unique_ptr<TDoc> Container;
    TDocRange Range{};
    bool ShapesOnly = false;
    // Belongs to Source, so it can lie inside the container and die with it.
    TShape* Shape = nullptr;            // the picture copied as a picture
    bool HasTextSelection = false;
};

// A clip container holding a copy of the selection: the shell's own when it offers
// one, else each range written as RTF and pasted after the previous one.
std::unique_ptr<TDoc> CmMakeContainer(TDoc& Doc) {
    if (SelectionSaveServices().MakeSelectionContainer) return SelectionSaveServices().MakeSelectionContainer(Doc);
    auto Container = std::make_unique<TDoc>(true);
    Container->InitNew();
    Container->FormatId = Doc.FormatId;
    for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
        const TDocRange Range = *Doc.Selection->GetRange(I);
        // An empty range has nothing to write and is passed over.
        if (SamePos(Range.Start, Range.End)) continue;
        TMemory Rtf;
        TDocSavingOptions Request;
        Request.ToMemory = 1;
        Request.Output = &Rtf;
        Request.Flags = dsfCopy;
        Request.Range = Range;
        // One range that fails gives up the whole container, so that a copy with a piece missing
        // is not offered. CmPrepare then leaves Source null.
        if (WriteDocument(Doc, Request) != WriteSucceeded) return nullptr;
        TPasteData Data;
        Data.Kind = 2;
        Data.Buffer.AppendMemory(Rtf);
        const TDocRange All = Container->GetMainTextRange();
        TDocPos End = All.End;
        // The paragraph length includes its mark, so length minus 1 is the place just before the
        // mark. Recomputed for each range, since the previous paste moved the end.
        End.Offset = std::max(0, Container->ParLength(End.Par) - 1);
        Container->ClearSelection(0);
        Container->Caret = End;
        Container->PerformEdit(14, {&Data});
    }
    return Container;
}

// Writers that take whole paragraphs only (HTML) render a part of a paragraph
// from the container.
void CmPrepare(TDoc& Doc, TCmRendering& R, bool WholeParagraphsOnly = false) {
    // Chooses among three sources: selected shapes without text use the document itself, a single
    // range is written from the document directly, and the rest goes through a container. Source
    // stays null if the container could not be made.
    R.HasTextSelection = Doc.HasSelection();
    R.ShapesOnly = !R.HasTextSelection && !Doc.ShapeSelection.empty();
    if (R.ShapesOnly) {
        R.Source = &Doc;
        R.Range = Doc.GetMainTextRange();
        R.Shape = Doc.ShapeSelection.front();
        return;
    }
    const TDocRange* Single = Doc.HasSingleSelection() ? Doc.Selection->GetRange(0) : nullptr;
    // In a paragraph of length 6, five characters and the mark, a range from offset 0 to 5 counts
    // as whole, while one ending at 4 is partial. Only the start and end offsets matter, so whole
    // paragraphs in between need no check.
    const bool Partial = Single && (Single->Start.Offset > 0 || Single->End.Offset < Doc.ParLength(Single->End.Par) - 1);
    if (Single && !(WholeParagraphsOnly && Partial)) {
        R.Source = &Doc;
        R.Range = *Single;
    } else {
        R.Container = CmMakeContainer(Doc);
        if (!R.Container) return;
        R.Source = R.Container.get();
        R.Range = R.Source->GetMainTextRange();
        // The container's final paragraph mark is not part of what was selected.
        TDocRange& Range = R.Range;
        // If the container ends in an empty paragraph, the range is moved back to the full length
        // of the paragraph before, its mark included. Otherwise just the last mark is cut off,
        // without letting the end pass the start when both are in one paragraph.
        if (R.Source->ParLength(Range.End.Par) <= 1 && Range.End.Par > Range.Start.Par) {
            --Range.End.Par;
            Range.End.Offset = R.Source->ParLength(Range.End.Par);
        } else {
            Range.End.Offset = std::max(Range.Start.Par == Range.End.Par ? Range.Start.Offset : 0, Range.End.Offset - 1);
        }
    }
    // One object character copies its picture.
    if (R.Range.Start.Par == R.Range.End.Par && R.Range.End.Offset == R.Range.Start.Offset + 1) {
        const TPar* P = R.Source->Par(R.Range.Start.Par);
        if (P && R.Range.Start.Offset < P->Length() && P->CharAt(R.Range.Start.Offset) == tcObject) {
            TShape* Shape = R.Source->ShapeAtPos(R.Range.Start);
            if (Shape && !Shape->IsHorizontalRule() && Shape->Picture) R.Shape = Shape;
        }
    }
}

// Returns an empty string if CmPrepare found no source, but throws if the writer fails. The
// exception passes through RenderSelectionFormat and CopySelection to their caller.
std::string CmWrite(TCmRendering& R, int32_t Format, int32_t Encoding, uint8_t Flags) {
    if (!R.Source) return {};
    TMemory Out;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Out;
    Request.Format = Format;
    Request.Encoding = Encoding;
    Request.LineBreaks = lbCrLf;
    // dsfCopy is added for every format; the shapes-only flag keeps the text out, since the range
    // then spans the whole main text.
    Request.Flags = uint8_t(Flags | dsfCopy | (R.ShapesOnly ? dsfSelectedShapesOnly : 0));
    Request.Range = R.Range;
    Request.FileName = R.Source->DocFileName;
    if (WriteDocument(*R.Source, Request) != WriteSucceeded) throw Exception("The selection could not be written.");
    return Out.AsText();
}

} // namespace

std::string MakeHtmlFormatBlock(const std::string& Page) {
    if (Page.empty()) return {};
    const long long H = static_cast<long long>(ClipboardHtmlHeaderSize);
    const size_t S = Page.find(StartFragmentMark);
    const size_t E = Page.find(EndFragmentMark);
    const long long N = static_cast<long long>(Page.size());
    // Offsets count from the start of the header. A start mark at 100 in the page gives 100 + 105
    // + 22 = 227, the byte after the mark; without a mark the fragment begins with the page.
    const long long Start = S == std::string::npos ? H : static_cast<long long>(S) + H + 22;
    // Steps back over the CR LF in front of the end mark. If the two marks follow each other
    // directly, this lands 2 bytes before Start, which is why the larger of the two is written
    // below.
    const long long End = E == std::string::npos ? N + H : static_cast<long long>(E) + H - 2;
    const std::string Header = "Version:0.9\r\nStartHTML:" + CmHeaderNumber(H) + "\r\nEndHTML:" + CmHeaderNumber(N + H) +
                               "\r\nStartFragment:" + CmHeaderNumber(Start) + "\r\nEndFragment:" +
                               CmHeaderNumber(std::max(Start, End)) + "\r\n";
    return Header + Page;
}

std::string HtmlSourceUrl(const std::string& HtmlText) {
    const size_t At = HtmlText.find("SourceURL:");
    if (At == std::string::npos) return {};
    // 10 is the length of "SourceURL:".
    size_t I = At + 10;
    while (I < HtmlText.size() && CmIsUrlByte(uint8_t(HtmlText[I]))) ++I;
    std::string Url = HtmlText.substr(At + 10, I - At - 10);
    // Spaces count as URL bytes, so the scan can pick them up at both ends. A value of nothing but
    // spaces gives an empty result.
    const size_t First = Url.find_first_not_of(' ');
    if (First == std::string::npos) return {};
    return Url.substr(First, Url.find_last_not_of(' ') - First + 1);
}

// ---------------------------------------------------------------------------

TClipboardManager::TClipboardManager() {
    // Formats registered by name have no fixed number, so the numbers are fetched here and
    // compared as members everywhere else. ClipLibraryFormat has the instance number in its name,
    // which keeps the running copies apart.
    RtfFormat = RegisterClipboardFormat("Rich Text Format");
    FileGroupDescriptorFormat = RegisterClipboardFormat("FileGroupDescriptor");
    FileContentsFormat = RegisterClipboardFormat("FileContents");
    HtmlFormat = RegisterClipboardFormat("HTML Format");
    ColumnBlockFormat = RegisterClipboardFormat("Column Block");
    TableSelectionTypeFormat = RegisterClipboardFormat("Table Selection Type");
    NonWholeWordsFormat = RegisterClipboardFormat("Non-whole Words");
    ClipLibraryFormat = RegisterClipboardFormat("QVLCLIPLIB" + std::to_string(ProgramInstanceNumber()));
    std::string Temp = GetTempFolder();
    if (!Temp.empty() && Temp.back() != '/') Temp += '/';
    // Running copies share the temporary folder, and each copy makes its folder
    // afresh for every HTML copy: one folder per copy, so that none takes away
    // the pictures of another's clipboard.
    HTMLClipFolder = Temp + "QvlHTMLClip" + std::to_string(ProgramInstanceNumber()) + "/";
}

// Defined here because the header merely declares TClipHistoryItem and TVizoBank, and destroying
// the members that own them needs the full types.
TClipboardManager::~TClipboardManager() { ClearHistory(); }

TClipboardManager& ClipboardManager() {
    static TClipboardManager Manager;
    return Manager;
}

// A "FileGroupDescriptor" of a drop counts only when it describes at most one item
// and that item is a link.
bool TClipboardManager::IsDataObjectFormatKept(int32_t Format) const {
    // Other formats pass without being read. For this one DataObject is used unchecked, so the
    // function may be called only while a drop is set.
    if (Format != FileGroupDescriptorFormat) return true;
    const std::string Block = DataObject->GetData(Format);
    // Two 32-bit values are needed: the item count, then the flags of the first descriptor.
    if (Block.size() < 8) return false;
    auto Get32 = [&Block](size_t At) {
        return uint32_t(uint8_t(Block[At])) | (uint32_t(uint8_t(Block[At + 1])) << 8) |
               (uint32_t(uint8_t(Block[At + 2])) << 16) | (uint32_t(uint8_t(Block[At + 3])) << 24);
    };
    const uint32_t Count = Get32(0);
    return Count <= 1 && (Get32(4) & FD_LINKUI) != 0;
}

bool TClipboardManager::Open(uint32_t Timeout) {
    // A second Open keeps the snapshot and the format list of the first; newer clipboard content
    // shows up after Close and another Open.
    if (FOpen) return true;
    AvailableFormats.clear();
    if (DataObject) {
        FSource = DataObject;
        for (int32_t Format : DataObject->Formats)
            if (IsDataObjectFormatKept(Format)) AvailableFormats.push_back(Format);
    } else {
        // The desktop's clipboard is read at once; the wait matters only where
        // another program can hold the clipboard open.
        const uint32_t Start = GetTickCount31();
        // Tries at least once, since the time is checked after the read. With a Timeout of 0 the
        // first failure ends the loop.
        for (;;) {
            FSnapshot = ReadSystemClipboard();
            if (FSnapshot || GetTickCount31() - Start >= Timeout) break;
        }
        if (!FSnapshot) return false;
        FSource = FSnapshot.get();
        AvailableFormats = FSnapshot->Formats;
    }
    FOpen = true;
    return true;
}

// AvailableFormats is left filled, so HasFormat and GetContentKind still answer for the last
// content, whereas GetFormatData returns nullptr. Pointers into the snapshot handed out earlier
// are invalid from here on.
void TClipboardManager::Close() {
    FSnapshot.reset();
    FSource = nullptr;
    FOpen = false;
}

bool TClipboardManager::HasFormat(int32_t Format) const {
    return std::find(AvailableFormats.begin(), AvailableFormats.end(), Format) != AvailableFormats.end();
}

// The pointer leads into the open source and is good until Close at the latest. A format can be
// listed without having data, and then the result is nullptr too.
const std::string* TClipboardManager::GetFormatData(int32_t Format) const {
    if (!FSource || !HasFormat(Format)) return nullptr;
    const auto It = FSource->Data.find(Format);
    return It == FSource->Data.end() ? nullptr : &It->second;
}

// Format is both input and output, so callers must interpret the bytes by its value afterwards. It
// is unchanged when nothing was found.
const std::string* TClipboardManager::GetDataWithFallback(int32_t& Format) const {
    if (const std::string* Data = GetFormatData(Format)) return Data;
    for (int32_t F : {CF_TEXT, CF_UNICODETEXT, RtfFormat, HtmlFormat, CF_ENHMETAFILE, CF_DIB})
        if (const std::string* Data = GetFormatData(F)) {
            Format = F;
            return Data;
        }
    return nullptr;
}

// Rich text and HTML win wherever they stand in the list. Among the others the first picture or
// file format decides, and plain text counts only if none comes: CF_UNICODETEXT followed by CF_DIB
// gives ckPicture.
uint8_t TClipboardManager::GetContentKind() const {
    if (HasFormat(RtfFormat)) return ckRichText;
    if (HasFormat(HtmlFormat)) return ckHtml;
    bool Text = false;
    for (int32_t Format : AvailableFormats) {
        if (Format == CF_TEXT || Format == CF_UNICODETEXT) Text = true;
        else if (Format == CF_BITMAP || Format == CF_METAFILEPICT || Format == CF_DIB || Format == CF_ENHMETAFILE)
            return ckPicture;
        else if (Format == CF_HDROP) return ckFiles;
        else if (Format == FileGroupDescriptorFormat && DataObject) return ckPlainText;
    }
    return Text ? ckPlainText : ckNothing;
}

int32_t TClipboardManager::GetTextFormat() const {
    int32_t Found = -1;
    for (int32_t Format : AvailableFormats) {
        const bool Text = Format == CF_TEXT || Format == CF_UNICODETEXT || (Format == FileGroupDescriptorFormat && DataObject);
        // For a drop, being listed is enough; for the clipboard the data must be there as well.
        if (Text && (DataObject || GetFormatData(Format))) {
            Found = Format;
            break;
        }
    }
    // Unicode is taken even if the ANSI text is listed first, as it loses no characters to a code
    // page.
    if (Found == CF_TEXT && HasFormat(CF_UNICODETEXT)) return CF_UNICODETEXT;
    return Found;
}

int32_t TClipboardManager::GetPreferredFormat() const {
    switch (GetContentKind()) {
    case ckPlainText: return GetTextFormat();
    case ckRichText: return RtfFormat;
    case ckHtml: return HtmlFormat;
    case ckFiles: return CF_HDROP;
    default: break;
    }
    // Reached for pictures and also for ckNothing, so the result does not prove that its format is
    // present. A clipboard with CF_DIB alone gives CF_ENHMETAFILE here, and GetDataWithFallback
    // then arrives at CF_DIB.
    if (HasFormat(CF_BITMAP)) return CF_BITMAP;
    if (!DataObject) return CF_ENHMETAFILE;
    if (HasFormat(CF_ENHMETAFILE)) return CF_ENHMETAFILE;
    if (HasFormat(CF_DIB)) return CF_DIB;
    return CF_METAFILEPICT;
}

uint16_t TClipboardManager::GetLocale() const {
    const std::string* Data = GetFormatData(CF_LOCALE);
    if (!Data || Data->size() < 4) return 0;
    uint32_t Value = uint32_t(uint8_t((*Data)[0])) | (uint32_t(uint8_t((*Data)[1])) << 8) |
                     (uint32_t(uint8_t((*Data)[2])) << 16) | (uint32_t(uint8_t((*Data)[3])) << 24);
    // The low 10 bits hold the primary language and the bits above it the sublanguage. A value up
    // to 1023 has no sublanguage and gets number 1, the default: 9 becomes 0x409.
    if (Value <= 1023) Value |= 0x400;
    return uint16_t(Value);
}

// Call it while the clipboard is open; otherwise there are no bytes to compare. Each call replaces
// the remembered content, so asking twice about the same text gives false the second time.
bool TClipboardManager::ContentChanged() {
    int32_t Format = GetPreferredFormat();
    // Bitmap and old metafile formats are compared through the format that carries their bytes.
    if (Format == CF_BITMAP) Format = CF_DIB;
    else if (Format == CF_METAFILEPICT) Format = CF_ENHMETAFILE;
    std::string Bytes;
    if (const std::string* Data = GetDataWithFallback(Format)) {
        if (Format == CF_TEXT || Format == CF_UNICODETEXT || Format == RtfFormat || Format == HtmlFormat ||
            Format == FileGroupDescriptorFormat || Format == CF_DIB || Format == CF_ENHMETAFILE)
            Bytes = *Data;
        if (Format == CF_TEXT) {
            // Whatever follows the terminating zero is not part of the text and must not count as
            // a change.
            Bytes = Bytes.substr(0, std::min(Bytes.find('\0'), Bytes.size()));
        } else if (Format == CF_UNICODETEXT) {
            // Goes in steps of two bytes, because a single zero byte is normal in UTF-16: "A" is
            // 41 00. The text ends at the first pair of zeros, and an odd last byte is dropped.
            size_t End = 0;
            while (End + 1 < Bytes.size() && (Bytes[End] != 0 || Bytes[End + 1] != 0)) End += 2;
            Bytes.resize(std::min(End, Bytes.size()));
        }
    }
    // The bytes of a file list are not collected above, so two lists could not be told apart;
    // CF_HDROP therefore counts as changed each time.
    const bool Changed = Format != LastSeenFormat || Format == CF_HDROP || Bytes != LastSeenData;
    LastSeenFormat = Format;
    LastSeenData = std::move(Bytes);
    return Changed;
}

// Without HTML on offer the URL is emptied, but HTMLText keeps the text read before.
void TClipboardManager::ReadHTMLSource() {
    SourceURL.clear();
    if (const std::string* Data = GetFormatData(HtmlFormat)) {
        HTMLText = *Data;
        SourceURL = HtmlSourceUrl(HTMLText);
    }
}

// ---------------------------------------------------------------------------
// Copying

std::vector<int32_t> TClipboardManager::SelectionFormats(TDoc& Doc) {
    TCmRendering R;
    CmPrepare(Doc, R);
    std::vector<int32_t> Formats;
    if (!PlainCopy) {
        Formats.push_back(HtmlFormat);
        Formats.push_back(RtfFormat);
    }
    TShape* Shape = R.Shape;
    // A picture takes the place of the text: one selected picture character offers CF_BITMAP and
    // no CF_UNICODETEXT.
    if (!Shape && R.HasTextSelection) Formats.push_back(CF_UNICODETEXT);
    if (Shape) Formats.push_back(CF_BITMAP);
    const bool ColumnBlock = Doc.Selection->ColumnBlock != 0;
    if (ColumnBlock) Formats.push_back(ColumnBlockFormat);
    const bool OneRange = Doc.HasSingleSelection();
    // The order of the tests matters: range 0 is looked at only after it is known that there is
    // exactly one range.
    if (ColumnBlock || Shape || !OneRange || !Doc.RangeIsWholeWords(*Doc.Selection->GetRange(0)))
        Formats.push_back(NonWholeWordsFormat);
    if (!PlainCopy && R.HasTextSelection && Doc.FragmentIsWholeCells(*Doc.Selection))
        Formats.push_back(TableSelectionTypeFormat);
    if (R.HasTextSelection) {
        const TCharFormat Common = Doc.GetCommonCharFormat(*Doc.Selection);
        // No locale is offered if the selection has no common language. RenderSelectionFormat does
        // not repeat this test.
        const int32_t Language = Common[csLanguage];
        if (Language != UnsetInt32 && Language > 0) Formats.push_back(CF_LOCALE);
    }
    return Formats;
}

// The kind of a table selection being copied (columns, rows, the whole table, or
// cells), as the table commands classify it; 255 when the selection is not made
// of whole cells.
uint8_t TableSelectionKindOf(TDoc& Doc) {
    if (!Doc.HasSelection() || !Doc.FragmentIsWholeCells(*Doc.Selection)) return 255;
    return Doc.GetTableSelectionKind();
}

std::string TClipboardManager::RenderSelectionFormat(TDoc& Doc, int32_t Format) {
    // Prepared anew for each format, so a selection that needs a container has one built per call.
    TCmRendering R;
    CmPrepare(Doc, R, Format == HtmlFormat);
    if (!R.Source) return {};
    if (Format == CF_UNICODETEXT) return CmWrite(R, dfText, teUtf16LE, 0);
    if (Format == CF_TEXT) {
        // The default ANSI code page of the user's locale (1250-1257), 1252 for others.
        static const int CodePage = GetACP();
        // The encodings are numbered in code page order: 1251 gives offset 1, while 932 lies
        // outside the range and gets offset 2, which is 1252.
        const int32_t Encoding = CodePage >= 1250 && CodePage <= 1257 ? int32_t(teFirstWindowsCodePage + CodePage - 1250)
                                                                       : int32_t(teFirstWindowsCodePage + 2);
        return CmWrite(R, dfText, Encoding, 0);
    }
    if (Format == RtfFormat) {
        // The RTF writer receives the table selection through the state of the document it writes,
        // which may be the user's own document. The old values are therefore saved and put back.
        TDocFileState& S = R.Source->FileState;
        const bool SavedCopy = S.TableSelectionCopy;
        const int32_t SavedKind = S.TableSelectionKind;
        // Asked of Doc and not of R.Source, because a container does not have the user's
        // selection.
        const uint8_t Kind = TableSelectionKindOf(Doc);
        S.TableSelectionCopy = Kind != 255;
        S.TableSelectionKind = Kind == 255 ? SavedKind : Kind;
        // Restores in its destructor, so the document's state is also put back when CmWrite
        // throws.
        struct TRestore {
            TDocFileState& S;
            bool Copy;
            int32_t Kind;
            ~TRestore() {
                S.TableSelectionCopy = Copy;
                S.TableSelectionKind = Kind;
            }
        } Restore{S, SavedCopy, SavedKind};
        return CmWrite(R, dfRtf, teUtf8, 0);
    }
    if (Format == HtmlFormat) {
        // The web page's clipboard mode writes "clip.htm" and its pictures into the
        // folder of this run, names the pictures after the tick count and keeps
        // the background out.
        return MakeHtmlFormatBlock(WriteClipboardWebPage(*R.Source, R.Range,
                                                         R.ShapesOnly ? uint8_t(dsfSelectedShapesOnly) : uint8_t(0),
                                                         HTMLClipFolder));
    }
    if (Format == CF_BITMAP || Format == CF_DIB) {
        TShape* Shape = R.Shape;
        if (!Shape || !Shape->Picture) return {};
        const std::string Dib = CmPackedDib(Shape->Picture->GetBitmap());
        // The picture may be unloaded only now that its pixels are in Dib.
        if (PictureMemoryExceeded()) Shape->Picture->SetUnloaded(true);
        return Dib;
    }
    // The presence of these formats is the message. One byte is needed, since CopySelection drops
    // empty data.
    if (Format == ColumnBlockFormat || Format == NonWholeWordsFormat) return std::string(1, '\0');
    if (Format == TableSelectionTypeFormat) return std::string(1, char(TableSelectionKindOf(Doc)));
    if (Format == CF_LOCALE) {
        const uint32_t Language = uint32_t(Doc.GetCommonCharFormat(*Doc.Selection)[csLanguage]);
        // Four bytes, lowest first, as GetLocale reads them; it rejects anything shorter.
        return std::string{char(Language & 0xFF), char((Language >> 8) & 0xFF), 0, 0};
    }
    return {};
}

bool TClipboardManager::CopySelection(TDoc& Doc) {
    TClipboardSource Out;
    for (int32_t Format : SelectionFormats(Doc)) {
        std::string Bytes = RenderSelectionFormat(Doc, Format);
        // An empty rendering puts nothing for its format; the markers are one byte.
        if (!Bytes.empty()) Out.SetData(Format, std::move(Bytes));
    }
    // Everything has been rendered by now, so an exception from a writer leaves the clipboard as
    // it was.
    if (!(ClipboardSink ? ClipboardSink(Out) : WriteSystemClipboard(Out))) return false;
    // Set only after the data was taken, so that a failed copy does not change what CanClose asks
    // about.
    LastCopySourceFormat = Doc.FormatId;
    return true;
}

// The text replaces the whole offer with CF_TEXT alone. Whether it was taken is not reported to
// the caller.
void TClipboardManager::SetText(const AnsiString* Text) {
    if (!Text) return;
    TClipboardSource Out;
    Out.SetData(CF_TEXT, *Text);
    if (ClipboardSink) ClipboardSink(Out);
    else WriteSystemClipboard(Out);
}

bool TClipboardManager::CanClose() {
    // Comes before the question, so the bank is saved even if the user then cancels closing.
    SaveVizoBankIfModified();
    if (ClipboardOwnedByProgram() && LastCopySourceFormat == dfEncrypted) {
        MessageDlgInfo.Kind = mkWarning;
        const int Answer = ShowOptionalMessageBox(
            "The clipboard contains uncoded data copied from an encrypted document. Do you want to leave that "
            "data available to other applications?",
            mkWarning, 12);
        if (Answer == mrCancel) return false;
        if (Answer == mrNo) {
            // Waits up to ten seconds for the clipboard. If it cannot be opened, closing goes on
            // without emptying it.
            if (Open(10000)) {
                EmptySystemClipboard();
                Close();
            }
        }
    }
    // The pictures of the last HTML copy go with the program.
    RemoveClipboardFolder(HTMLClipFolder);
    return true;
}

void InstallLinkedPictureServices() {
    TLinkedPictureServices& S = LinkedPictureServices();
    S.BaseAddress = [] {
        // Outside a paste of HTML there is no base address, and the result is empty.
        const std::string* Html = HtmlBeingPasted();
        return Html ? AnsiString(HtmlSourceUrl(*Html)) : AnsiString();
    };
    S.Download = [](const AnsiString& Address, const std::string& FileName, int64_t SizeLimit) {
        TURLComponents Parts;
        SplitUrl(Address, Parts);
        // SplitUrl separates the parameters and the query from the path, but the server needs them
        // to find the picture. Path "/a.png", parameters "v=1" and query "w=20" are joined again
        // as "/a.png;v=1?w=20".
        std::string Path = Parts.Path;
        if (!Parts.Params.empty()) Path += ";" + Parts.Params;
        if (!Parts.Query.empty()) Path += "?" + Parts.Query;
        // No questions: a picture that cannot be fetched stays a link.
        return HttpDownloadFile(Parts.Scheme, Parts.Host, Path, dfSilent | dfStatusBarProgress, nullptr, FileName,
                                SizeLimit);
    };
}

} // namespace qv
