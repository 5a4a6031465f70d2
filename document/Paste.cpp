// Paste and drop. Every paste reads its source (clipboard text, RTF or HTML, a
// bitmap or metafile, a file, a native RTF buffer, one character) into a headless
// scratch document, chooses the routine by the command, the selection and the
// content, and pours the scratch document in through the insertion primitives, so
// one paste is one undoable operation. Dragging text copies the range into a
// native buffer and pastes that buffer, deleting the source when it moves.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/PasteTarget.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/ShapeSteps.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "files/DocFormats.h"
#include "foundation/FontManager.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "platform/Clipboard.h"
#include "platform/CodePages.h"
#include "platform/Metafile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qv {

namespace {

// The command manager's select-after flag: the pasted content becomes the selection.
bool PasteSelectAfter = false;

// Registering a name that already exists gives back the same number, so these helpers can be
// called at each comparison and need no cached values.
int32_t PasteRtfFormat() { return RegisterClipboardFormat("Rich Text Format"); }
int32_t PasteHtmlFormat() { return RegisterClipboardFormat("HTML Format"); }
int32_t PasteFileGroupFormat() { return RegisterClipboardFormat("FileGroupDescriptor"); }
int32_t PasteFileContentsFormat() { return RegisterClipboardFormat("FileContents"); }
int32_t PasteColumnBlockFormat() { return RegisterClipboardFormat("Column Block"); }
int32_t PasteNonWholeWordsFormat() { return RegisterClipboardFormat("Non-whole Words"); }

// A file group counts as text because PasteReadDocumentSource turns the Internet shortcut in it
// into its address and reads that as Unicode text.
bool PasteIsTextFormat(int32_t F) {
    return F == CF_TEXT || F == CF_UNICODETEXT || F == PasteRtfFormat() || F == PasteHtmlFormat() || F == PasteFileGroupFormat();
}
bool PasteIsPictureFormat(int32_t F) { return F == CF_BITMAP || F == CF_DIB || F == CF_ENHMETAFILE || F == 3; }

// The clipboard (or dropped data object) of the running paste.
const TClipboardSource* PasteClipboard = nullptr;
// The HTML text of the running paste, while it is read.
const std::string* PasteHtmlText = nullptr;

// Unicode wins when both kinds of text are there, since it needs no code page: CF_TEXT is found
// first, and the second test swaps it for CF_UNICODETEXT. A file group is considered only for a
// drop without text. Zero means that nothing here can be pasted as text.
int32_t PasteBestTextFormat(const TClipboardSource& C, bool Dropped) {
    for (int32_t F : {CF_TEXT, CF_UNICODETEXT})
        if (C.HasFormat(F)) return F == CF_TEXT && C.HasFormat(CF_UNICODETEXT) ? CF_UNICODETEXT : F;
    if (Dropped && C.HasFormat(PasteFileGroupFormat())) return PasteFileGroupFormat();
    return 0;
}

// The order is a preference, not the clipboard's own order: a bitmap comes before a metafile, and
// a DIB comes last. Each format returned here has a branch in PasteReadPictureSource.
int32_t PasteBestPictureFormat(const TClipboardSource& C) {
    for (int32_t F : {CF_BITMAP, CF_ENHMETAFILE, CF_DIB})
        if (C.HasFormat(F)) return F;
    return 0;
}

// "Rich Text Format" first, then "HTML Format", then the formats in the
// clipboard's order (a picture format means a picture, a file drop files).
int32_t PasteBestFormat(const TClipboardSource& C) {
    if (C.HasFormat(PasteRtfFormat())) return PasteRtfFormat();
    if (C.HasFormat(PasteHtmlFormat())) return PasteHtmlFormat();
    // The first format of a known kind decides, so a clipboard that lists a bitmap before its text
    // pastes as a picture, and one that lists the text first pastes as text.
    for (int32_t F : C.Formats) {
        // The format found here only says that a picture is meant; which one is read comes from
        // the preference order, and may be 0 when none of the readable ones is there.
        if (PasteIsPictureFormat(F)) return PasteBestPictureFormat(C);
        if (F == CF_HDROP) return CF_HDROP;
        if (F == CF_TEXT || F == CF_UNICODETEXT) return PasteBestTextFormat(C, false);
    }
    return 0;
}

// The locale and the non-whole-words marker go along with plain text without counting as text.
// CF_UNICODETEXT with CF_LOCALE gives true, CF_LOCALE alone gives false, and one further format
// such as RTF gives false at once. An empty list gives false.
bool PasteClipboardHoldsPlainTextOnly(const TClipboardSource& C) {
    bool Text = false;
    for (int32_t F : C.Formats) {
        if (F == CF_TEXT || F == CF_UNICODETEXT || F == CF_LOCALE || F == PasteNonWholeWordsFormat()) Text |= F != CF_LOCALE && F != PasteNonWholeWordsFormat();
        else return false;
    }
    return Text;
}

// Takes the bytes as little-endian pairs up to the first zero unit: 41 00 42 00 00 00 gives "AB".
WideString PasteDecodeUtf16(const std::string& Bytes) {
    WideString Out;
    // Testing I + 1 keeps the read of the second byte in bounds and drops an odd last byte.
    for (size_t I = 0; I + 1 < Bytes.size(); I += 2) {
        const char16_t C = char16_t(uint8_t(Bytes[I]) | (uint8_t(Bytes[I + 1]) << 8));
        if (C == 0) break;
        Out += C;
    }
    return Out;
}

WideString PasteDecodeCodePage(const std::string& Bytes, int CodePage) {
    // The text ends at its first zero byte, as clipboard text does. Without a zero, find returns
    // npos and the minimum takes the whole string.
    std::string Cut = Bytes.substr(0, std::min(Bytes.find('\0'), Bytes.size()));
    std::u16string Out;
    MultiByteToWide(CodePage, Cut, Out);
    return Out;
}

// Text file bytes: a BOM or valid UTF-8 decide, else code page 1252.
WideString PasteDecodeTextFile(const std::string& Bytes) {
    // The two mark bytes are cut off before decoding, else they would become a U+FEFF character at
    // the start of the text.
    if (Bytes.size() >= 2 && uint8_t(Bytes[0]) == 0xFF && uint8_t(Bytes[1]) == 0xFE) return PasteDecodeUtf16(Bytes.substr(2));
    std::string Body = Bytes;
    if (Body.size() >= 3 && uint8_t(Body[0]) == 0xEF && uint8_t(Body[1]) == 0xBB && uint8_t(Body[2]) == 0xBF) Body = Body.substr(3);
    std::u16string Out;
    // A replacement character in the result counts as failed UTF-8 even when the conversion
    // reports success, and the bytes are then read again as code page 1252. Pure ASCII passes
    // here, as it is valid UTF-8.
    if (MultiByteToWide(CP_UTF8, Body, Out) && Out.find(u'\xFFFD') == std::u16string::npos) return Out;
    return PasteDecodeCodePage(Bytes, 1252);
}

// Fills a fresh scratch document with text, one paragraph per line.
int32_t PasteFillScratchWithText(TDoc& Scratch, const WideString& Text) {
    Scratch.FormatId = dfText;
    // The insertion below needs a paragraph that ends in a mark, so a scratch paragraph without
    // content gets one first. Empty text leaves just this mark and returns 0.
    if (Scratch.ParLength(0) == 0) {
        TMemory Mark;
        AppendContentItem(Mark, icSpecialChar, tcParMark);
        Scratch.Pars[0]->SetContent(Mark.Data, Mark.Size);
    }
    if (Text.empty()) return 0;
    TDocPos Start;
    MakePos(0, 0, Start);
    Scratch.UpdateTypingFormats(Start, true);   // a whole format, not a fresh document's zeros
    Scratch.InsertText(Text, Start, isUnicodeText);
    // The result is the number of whole paragraphs, which leaves out the last one: text that makes
    // three paragraphs returns 2. PasteOrdinary compares this with the paragraph count to decide
    // whether the last mark belongs to the content.
    return Scratch.StoryParCounts[stMain] - 1;
}

// The bookmark list is rebuilt first, so that edits made since the last rebuild are in it. The
// names are copied, so they stay usable whatever happens to the fields.
std::vector<std::string> PasteBookmarkNames(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    std::vector<std::string> Names;
    for (TField* B : Doc.Bookmarks) Names.push_back(WideToAnsi(B->CodeText));
    return Names;
}

// The address of an Internet shortcut ("URL=" line); empty when none.
std::string PasteInternetShortcutAddress(const std::string& Text) {
    std::istringstream In(Text);
    std::string Line;
    while (std::getline(In, Line)) {
        // getline splits at the line feed, so a line that ended in CR LF still carries the CR,
        // which must not become part of the address.
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        // The length test skips a "URL=" line with nothing after it. The prefix matches in all
        // capitals or all small letters, not in a mixture.
        if (Line.size() > 4 && (Line.compare(0, 4, "URL=") == 0 || Line.compare(0, 4, "url=") == 0)) return Line.substr(4);
    }
    return {};
}

// What one read hands from reader to reader. The references belong to ReadPasteSource, and the
// readers report through Info. Flags.TargetBookmarks is pointed at the Bookmarks member, so the
// context has to stay in place, uncopied, while a document is being opened with these flags.
struct TPasteReadContext {
    TDoc& Target;
    TPasteData& Data;
    TDoc& Scratch;
    TPasteSourceInfo& Info;
    TOpenFlags Flags;
    std::vector<std::string> Bookmarks;
};

// Gets the bytes first, and may change Format while doing so, then reads them by the final format:
// RTF and HTML through OpenDocument, text line by line. For a picture format it returns with just
// FormatRead set, and PasteReadClipboardSource goes on from there.
void PasteReadDocumentSource(TPasteReadContext& Ctx, int32_t Format) {
    std::string Bytes;
    if (Ctx.Data.Kind == 2) {
        Bytes = Ctx.Data.Buffer.AsText();
    } else if (Format == PasteFileGroupFormat() && PasteClipboard) {
        std::string Contents = PasteClipboard->GetData(PasteFileContentsFormat());
        Contents = Contents.substr(0, std::min(Contents.find('\0'), Contents.size()));
        const std::string Address = PasteInternetShortcutAddress(Contents);
        // The address is laid out as UTF-16 bytes, low byte first, which is the order
        // PasteDecodeUtf16 expects, so the shortcut shares the text path below. With no address
        // found, Bytes stays empty and the read fails.
        Bytes.clear();
        for (char16_t C : AnsiToWide(Address)) {
            Bytes += char(C & 0xFF);
            Bytes += char(C >> 8);
        }
        Format = CF_UNICODETEXT;
    } else if (PasteClipboard) {
        Bytes = PasteClipboard->GetData(Format);
        // A format can be listed and still yield no data. The others are then tried in this order,
        // and Format follows the one that delivered, so the bytes are never read as the wrong
        // kind.
        if (Bytes.empty())
            for (int32_t F : {CF_TEXT, CF_UNICODETEXT, PasteRtfFormat(), PasteHtmlFormat(), CF_ENHMETAFILE, CF_DIB}) {
                Bytes = PasteClipboard->GetData(F);
                if (!Bytes.empty()) {
                    Format = F;
                    break;
                }
            }
    }
    // This records the format really read, which may differ from the one asked for. The caller
    // looks at it to see whether the fallback ended at a picture.
    Ctx.Info.FormatRead = Format;
    if (Bytes.empty()) {
        Ctx.Info.Failed = true;
        return;
    }
    if (PasteIsPictureFormat(Format)) return;   // the picture reader takes it
    Ctx.Bookmarks = PasteBookmarkNames(Ctx.Target);
    // The flags hold a pointer to the list, not a copy, so the list must be filled and kept before
    // OpenDocument runs.
    Ctx.Flags.TargetBookmarks = &Ctx.Bookmarks;
    if (Format == PasteRtfFormat() || Format == PasteHtmlFormat() || Ctx.Data.Kind == 2) {
        TDocOpeningOptions Open;
        Open.FromMemory = 1;
        Open.Format = Format == PasteHtmlFormat() ? dfClipboardHtml : dfRtf;
        // Open points into the local Bytes, so Bytes must not change or go away until OpenDocument
        // has returned.
        Open.Data = reinterpret_cast<const uint8_t*>(Bytes.data());
        Open.Size = int32_t(Bytes.size());
        // While OpenDocument reads HTML, HtmlBeingPasted gives out the address of the local Bytes.
        // The destructor clears it on return and on an exception alike, so the pointer does not
        // outlive the text.
        struct THtmlScope {
            explicit THtmlScope(const std::string* Text) { PasteHtmlText = Text; }
            ~THtmlScope() { PasteHtmlText = nullptr; }
        } Scope(Open.Format == dfClipboardHtml ? &Bytes : nullptr);
        // The reader's count of whole paragraphs goes on to the insertion, which needs it to know
        // whether the last paragraph mark is part of the content.
        if (OpenDocument(Ctx.Scratch, Open, Ctx.Flags)) Ctx.Info.WholePars = Open.ParsRead;
        else Ctx.Info.Failed = true;
        return;
    }
    // Text: the text reader when it can, else line by line.
    const WideString Text = Format == CF_UNICODETEXT ? PasteDecodeUtf16(Bytes) : PasteDecodeCodePage(Bytes, 1252);
    Ctx.Info.WholePars = PasteFillScratchWithText(Ctx.Scratch, Text);
}

// A picture from the clipboard as the scratch's content.
void PasteReadPictureSource(TPasteReadContext& Ctx, int32_t Format) {
    TDoc& Scratch = Ctx.Scratch;
    Ctx.Info.FormatRead = Format;
    Ctx.Info.SinglePicture = true;
    // Without a clipboard the data is empty, no picture is made, and the read ends as failed.
    const std::string Bytes = PasteClipboard ? PasteClipboard->GetData(Format) : std::string();
    auto Shape = std::make_unique<TShape>(&Scratch);
    bool Made = false;
    // Damaged picture data can make the conversion throw. That is turned into an ordinary failure,
    // so Paste returns without a change instead of passing the exception on.
    try {
        if (Format == CF_BITMAP || Format == CF_DIB) {
            HBITMAP Bitmap = PackedDibToBitmap(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
            if (Bitmap) Made = SetPictureFromBitmap(*Shape, GdiBitmapToDib(*Bitmap));
        } else if (Format == CF_ENHMETAFILE) {
            TMetafile Meta(Bytes.data(), Bytes.size());
            if (Meta.IsValid()) {
                // The size is measured at 96 pixels per inch, and 1440 / 96 = 15 units go to a
                // pixel: a metafile 200 pixels wide gets a goal width of 200 * 15 = 3000.
                const TSize Pixels = Meta.SizeInPixels(96, 96);
                Shape->Picture->StoreData({}, Bytes.data(), int32_t(Bytes.size()));
                Shape->Picture->Kind = pkMetafile;
                Shape->Props.GoalWidth = Pixels.Cx * 15;
                Shape->Props.GoalHeight = Pixels.Cy * 15;
                Made = true;
            }
        }
    } catch (const std::exception&) {
        Made = false;
    }
    if (!Made) {
        Ctx.Info.Failed = true;
        return;
    }
    Shape->Props.SetProp(spLockAspectRatio, 1);
    // Ownership moves to the scratch document here and Shape is empty afterwards, so the code
    // below works with the returned pointer.
    TShape* Added = Scratch.AddShape(std::move(Shape));
    // The paragraph's new content is the reference to the shape followed by a paragraph mark.
    // SetContent replaces what was there, so the mark has to be written again.
    TMemory Content;
    AppendContentItem(Content, icShape, Added->Ref());
    AppendContentItem(Content, icSpecialChar, tcParMark);
    TPar& Last = *Scratch.Pars[size_t(Scratch.StoryParCounts[stMain] - 1)];
    Last.SetContent(Content.Data, Content.Size);
    // The picture is fitted to the text area of the document it goes into. The scratch document's
    // own area says nothing about the room it will have.
    const TSize Area = Ctx.Target.GetTextAreaSize();
    FitPictureToArea(*Added, Area.Cx, Area.Cy);
}

// Settles the format, then hands over to the text or the picture reader. When a text format brings
// no text, it may go on to a picture that lies beside it.
void PasteReadClipboardSource(TPasteReadContext& Ctx, bool Plain) {
    if (Ctx.Data.Kind == 2) {
        PasteReadDocumentSource(Ctx, PasteRtfFormat());
        return;
    }
    if (!PasteClipboard) {
        Ctx.Info.Failed = true;
        return;
    }
    const TClipboardSource& C = *PasteClipboard;
    int32_t Format = Ctx.Data.Format;
    // A requested format is used only if the clipboard really has it; otherwise the best one is
    // chosen, among the text formats alone for a plain paste. Bit 1 of Data.Flags marks a drop,
    // which also admits a file group.
    if (!Format || !C.HasFormat(Format)) Format = Plain ? PasteBestTextFormat(C, Ctx.Data.Flags & 1) : PasteBestFormat(C);
    if (!Format) {
        Ctx.Info.Failed = true;
        return;
    }
    if (PasteIsTextFormat(Format)) {
        PasteReadDocumentSource(Ctx, Format);
        // A length of 1 is the paragraph mark alone, so a single paragraph of at most that length
        // means that the source brought no text.
        const bool NoText = Ctx.Scratch.ParLength(0) <= 1 && Ctx.Scratch.StoryParCounts[stMain] <= 1;
        if (PasteIsPictureFormat(Ctx.Info.FormatRead) || (NoText && C.HasFormat(CF_DIB))) {
            Format = PasteIsPictureFormat(Ctx.Info.FormatRead) ? Ctx.Info.FormatRead : CF_DIB;
            // A caller who named a format does not get a picture in its place; the result of the
            // text read then stands.
            if (!Ctx.Data.Format) {
                // The text attempt may have set Failed and FormatRead. Starting from a fresh
                // record keeps that failure from condemning a picture that reads well.
                Ctx.Info = TPasteSourceInfo{};
                PasteReadPictureSource(Ctx, Format);
            }
        }
        return;
    }
    PasteReadPictureSource(Ctx, Format);
}

// The file is read in binary mode, so line ends and a byte order mark reach the decoder unchanged.
bool PasteReadWholeFile(const std::string& Path, std::string& Out) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return false;
    std::ostringstream Buffer;
    Buffer << In.rdbuf();
    Out = Buffer.str();
    return true;
}

// The extension decides between picture and document. Documents go through OpenDocument; plain
// text leaves that path and sets Plain, which ReadPasteSource adds to Info.Plain, so the text is
// then typed in with the look of its new place.
void PasteReadFileSource(TPasteReadContext& Ctx, bool& Plain) {
    TDoc& Scratch = Ctx.Scratch;
    const std::string& Path = Ctx.Data.Path;
    if (PictureKindOfExtension(Path) == pfkNotPicture) {
        Ctx.Bookmarks = PasteBookmarkNames(Ctx.Target);
        Ctx.Flags.TargetBookmarks = &Ctx.Bookmarks;
        Ctx.Flags.NoPrompts = true;
        Ctx.Flags.NoCopyQuestion = true;
        TDocOpeningOptions Open;
        Open.FileName = Path;
        Open.Format = Ctx.Data.DocFormat;
        // OpenDocument may settle Open.Format itself, so it is tested after the call. A file that
        // opened as text goes on to the plain-text path below.
        if (OpenDocument(Scratch, Open, Ctx.Flags) && Open.Format != dfText) {
            Ctx.Info.WholePars = Open.ParsRead;
            // The format is reported in clipboard terms: those ordered before dfText count as RTF,
            // the others as Unicode text.
            Ctx.Info.FormatRead = Open.Format < dfText ? PasteRtfFormat() : CF_UNICODETEXT;
            return;
        }
        // A plain-text file makes the paste a plain one.
        std::string Bytes;
        // The file is read and examined only if neither format already says text. Detection sees
        // at most the first 65536 bytes but is told the full size.
        const bool TextFile = Open.Format == dfText || Ctx.Data.DocFormat == dfText ||
                              (PasteReadWholeFile(Path, Bytes) && !Bytes.empty() &&
                               DetectFormat(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(std::min<size_t>(Bytes.size(), 65536)),
                                            int64_t(Bytes.size()), Path) == dfText);
        // Bytes is still empty when one of the first two tests above was enough, so the file is
        // read here in that case. A file that is not text, or cannot be read, ends the paste.
        if (!TextFile || (Bytes.empty() && !PasteReadWholeFile(Path, Bytes))) {
            Ctx.Info.Failed = true;
            return;
        }
        if (Scratch.ParCount() > 1 || Scratch.ParLength(0) > 1) {
            // What a text reader made is used as it is.
            Ctx.Info.WholePars = Open.ParsRead;
        } else {
            Ctx.Info.WholePars = PasteFillScratchWithText(Scratch, PasteDecodeTextFile(Bytes));
        }
        Ctx.Info.FormatRead = CF_UNICODETEXT;
        Plain = true;
        return;
    }
    Scratch.InitNew();
    TShape* Shape = Scratch.CreatePictureFromFile(Path, pfkRecognise, 0);
    if (!Shape) {
        Ctx.Info.Failed = true;
        return;
    }
    TMemory Content;
    AppendContentItem(Content, icShape, Shape->Ref());
    AppendContentItem(Content, icSpecialChar, tcParMark);
    Scratch.Pars[0]->SetContent(Content.Data, Content.Size);
    const TSize Area = Ctx.Target.GetTextAreaSize();
    FitPictureToArea(*Shape, Area.Cx, Area.Cy);
    Ctx.Info.SinglePicture = true;
}

// One character is typed into a scratch document that has taken over the target's typing format,
// so it arrives looking like the text around the caret.
void PasteReadCharacterSource(TPasteReadContext& Ctx) {
    TDoc& Scratch = Ctx.Scratch;
    Scratch.InitNew();
    if (Scratch.ParLength(0) == 0) PasteFillScratchWithText(Scratch, {});
    TStateSwitchGuard KeepLanguage(Scratch, dsKeepTypingLanguage, true);
    // The target's format is brought up to date at the caret before it is copied; otherwise the
    // scratch document could take over the look of an earlier caret position.
    Ctx.Target.UpdateTypingFormats(Ctx.Target.Caret, false);
    Scratch.TypingFormat = Ctx.Target.TypingFormat;
    Scratch.SelectionCharFormat = Ctx.Target.TypingFormat;
    WideString Text;
    // An 8-bit character is a code in code page 1252, not a Unicode value: 0x80 becomes the euro
    // sign, U+20AC.
    if (Ctx.Data.CharIs8Bit) {
        const char Byte = char(Ctx.Data.Char & 0xFF);
        Text = PasteDecodeCodePage(std::string(1, Byte), 1252);
    } else {
        Text = WideString(1, char16_t(Ctx.Data.Char));
    }
    // Zero is not a character to insert. As an 8-bit value it decodes to empty text, as a wide one
    // it arrives as a zero unit, and both are refused.
    if (Text.empty() || Text[0] == 0) {
        Ctx.Info.Failed = true;
        return;
    }
    TDocPos Start;
    MakePos(0, 0, Start);
    Scratch.UpdateTypingFormats(Start, true);   // a whole format, not a fresh document's zeros
    Scratch.InsertText(Text, Start, isUnicodeText);
    // With a length of 1 there is still just the mark, so the insertion did not take the
    // character.
    if (Scratch.ParLength(0) <= 1) Ctx.Info.Failed = true;
    Ctx.Info.WholePars = 0;   // the character alone, without the mark
}

} // namespace

// Null except while OpenDocument reads HTML for a paste. The text belongs to that read, so the
// pointer must not be kept.
const std::string* HtmlBeingPasted() { return PasteHtmlText; }

namespace {
TDoc* PasteTargetDoc = nullptr;
}

// Set while ReadPasteSource runs and put back to its earlier value afterwards, so it is null when
// no source is being read.
TDoc* DocBeingPastedInto() { return PasteTargetDoc; }

// ---------------------------------------------------------------------------
// Reading the source

std::unique_ptr<TDoc> TDoc::ReadPasteSource(TPasteData& Data, int32_t TargetPar, bool Normal, TPasteSourceInfo& Info) {
    // Plain is the one field of Info that the caller fills in, so it is carried over the reset.
    // The readers may still change it, and Paste takes it back afterwards.
    const bool Plain = Info.Plain;
    Info = TPasteSourceInfo{};
    Info.Plain = Plain;
    auto Scratch = std::make_unique<TDoc>(true);
    Scratch->TextEncoding = 2;
    Scratch->LineBreakStyle = 0;
    TPasteReadContext Ctx{*this, Data, *Scratch, Info, {}, {}};
    Ctx.Flags.ForPaste = true;
    Ctx.Flags.NoPrompts = true;
    // The paragraph number is clamped so that one past either end still finds a story. Footnotes
    // and endnotes are flagged as notes besides being outside the main story.
    const int32_t Story = StoryOfPar(std::clamp(TargetPar, 0, ParCount() - 1));
    Ctx.Flags.NotMainStory = Story != stMain;
    Ctx.Flags.InNote = Story == stFootnotes || Story == stEndnotes;
    bool InTable = IsTablePar(TargetPar);
    // A paste that replaces a selection counts as going into a table if one of the selected ranges
    // starts there. A drop leaves the selection out of account, since it goes to the caret.
    if (HasSelection() && !(Data.Flags & 1))
        for (int32_t I = 0; I < Selection->RangeCount(); ++I) InTable |= IsTablePar(Selection->GetRange(I)->Start.Par);
    Ctx.Flags.InTable = InTable;
    Ctx.Flags.NoTables = !Normal;
    // The place's look, for a source that names none.
    if (!HasSelection()) UpdateTypingFormats(Caret, false);
    struct TTargetScope {
        // The initializer stores the outer value before the constructor body overwrites it, so
        // nested reads put back the right document.
        TDoc* Saved = PasteTargetDoc;
        explicit TTargetScope(TDoc* Now) { PasteTargetDoc = Now; }
        ~TTargetScope() { PasteTargetDoc = Saved; }
    } Target(this);
    switch (Data.Kind) {
    case 1: {
        bool TextFile = false;
        PasteReadFileSource(Ctx, TextFile);
        Info.Plain = Info.Plain || TextFile;
        break;
    }
    case 3: PasteReadCharacterSource(Ctx); break;
    default: PasteReadClipboardSource(Ctx, Info.Plain); break;
    }
    // A paragraph without even a mark means that the reader produced nothing, whether or not it
    // reported a failure.
    if (Scratch->ParCount() == 1 && Scratch->ParLength(0) == 0) Info.Failed = true;
    // The scratch document is returned after a failure too, so callers must test Info.Failed
    // before using it.
    if (Info.Failed) return Scratch;
    // The language of the place, or the forced one, for a picture or a forced language.
    if (ForcedLanguage || Info.SinglePicture) {
        const uint16_t Language = ForcedLanguage ? ForcedLanguage : LanguageAtCaret();
        // Only the language is filled in on top of ClearCharFormat, so the rest of the formatting
        // read from the source stays as it is.
        TCharFormat Only = ClearCharFormat;
        Only[csLanguage] = Language;
        TStateSwitchGuard Quiet(*Scratch, dsNoSelectionRepaint, true);
        TDocRange All = Scratch->GetMainTextRange();
        Scratch->FormatFont(nullptr, &All, Only, 0);
    }
    // Rows count as a table only if at least one whole paragraph was read. Cell text copied
    // without a paragraph end has WholePars 0 and is not treated as a table, even if the scratch
    // document has rows.
    if (Info.WholePars > 1 || (Info.WholePars >= 1 && !Scratch->TableRows.empty())) {
        Info.ContainsTables = !Scratch->TableRows.empty();
        if (Scratch->IsTablePar(0)) {
            TDocRange Table;
            Scratch->GetTableRange(0, Table);
            // The table must start at paragraph 0 and reach the last main paragraph: with 7
            // paragraphs it has to end at number 6 or beyond. Text after the table makes this
            // false, and other table routines are then chosen.
            Info.ExactlyOneTable = Table.Start.Par == 0 && Table.End.Par >= Scratch->StoryParCounts[stMain] - 1;
        }
    }
    return Scratch;
}

// ---------------------------------------------------------------------------
// The paste

void TDoc::Paste(TPasteData& Data) {
    // A drop does not replace the selection, so it skips this test. The test comes before
    // everything else because the refusal must leave the document and the selection as they were.
    if (!(Data.Flags & 1) && HasSelection()) {
        for (int32_t I = 0; I < Selection->RangeCount(); ++I) {
            TDocPos End = Selection->GetRange(I)->End;
            const int32_t Story = StoryOfPar(End.Par);
            if ((Story == stFootnotes || Story == stEndnotes) && End.Offset > 0) {
                // The end of a range lies after its last character, so one step back gives the
                // last character selected, which is the one that must not be the end of a note.
                --End.Offset;
                if (IsNoteTextEnd(End)) {
                    ShowInfoBox("This operation is not possible when the selection includes the last paragraph mark of a "
                                "footnote/endnote.");
                    return;
                }
            }
        }
    }
    // A selection that runs into or out of a table row is not taken out, as it is
    // not by typing: the content goes at its end, by the rules of that place (a
    // copied row went into the middle of a cell there as a table of its own and
    // cut that cell's row in two).
    if (!(Data.Flags & 1) && HasSelection() && Selection->RangeCount() == 1 && !Switch(dsNoTableChecks) &&
        !SelectionInOneTable()) {
        const TDocRange First = *Selection->GetRange(0);
        if (RangeCutsTableRow(First)) {
            // An end past a paragraph's mark stands for the start of the next one.
            TDocPos At = First.End;
            // In a paragraph of length 5, an end at offset 5 becomes offset 0 of the next
            // paragraph. If no paragraph of the same story follows, it becomes offset 4, before
            // the mark.
            if (At.Offset >= ParLength(At.Par)) {
                if (At.Par + 1 < ParCount() && StoryOfPar(At.Par + 1) == StoryOfPar(At.Par)) MakePos(At.Par + 1, 0, At);
                else At.Offset = std::max(0, ParLength(At.Par) - 1);
            }
            // With the selection gone and the caret set, the rest of the paste takes its path for
            // a bare caret and deletes nothing.
            Selection->Clear();
            Caret = At;
            SelectionChanged();
        }
    }
    // This owns what is read from the system clipboard, while a drop source is borrowed from the
    // caller. It is declared before the scope below, so it is destroyed after PasteClipboard has
    // been put back.
    std::unique_ptr<TClipboardSource> Clipboard;
    const TClipboardSource* Source = nullptr;
    if (Data.Kind == 0) {
        if (Data.DropSource) {
            Source = Data.DropSource;
        } else {
            Clipboard = ReadSystemClipboard();
            Source = Clipboard.get();
        }
        if (!Source) return;
    }
    // Paste calls itself for each dropped file, and those inner calls run with no clipboard at
    // all. Saving the outer value gives it back to this call when they return.
    struct TClipboardScope {
        const TClipboardSource* Saved;
        explicit TClipboardScope(const TClipboardSource* Now) : Saved(PasteClipboard) { PasteClipboard = Now; }
        ~TClipboardScope() { PasteClipboard = Saved; }
    } Scope(Source);

    // Files dropped or copied in a file manager are inserted one by one.
    if (Data.Kind == 0 && (Data.Format == CF_HDROP || (Data.Format == 0 && PasteBestFormat(*Source) == CF_HDROP))) {
        if (Switch(dsKeepStatusMessage)) return;
        // A bitmap beside the file list serves as a second choice, but not when the caller asked
        // for the files expressly.
        const bool BitmapToo = Data.Format == 0 && Source->HasFormat(CF_BITMAP);
        // Inner pastes do not report success, so the operation serial and the step count are
        // compared before and after. A change in either means that some file went in.
        const uint32_t Before = LastOperationSerial();
        const int32_t StepsBefore = CurrentOperation ? CurrentOperation->StepCount() : 0;
        PasteSelectAfter = false;
        for (const std::string& File : Source->Files()) {
            TPasteData FileData;
            FileData.Kind = 1;
            FileData.Path = File;
            FileData.Flags = Data.Flags;
            Paste(FileData);
        }
        const bool Inserted = LastOperationSerial() != Before || (CurrentOperation && CurrentOperation->StepCount() != StepsBefore);
        if (!BitmapToo || Inserted) return;
        // No file could be inserted, so the same call goes on with the bitmap as its format.
        Data.Format = CF_BITMAP;
    }

    bool Plain = false;
    if (Data.Kind == 0) {
        // Text is pasted plain when the command asks for the look of the place and text is there,
        // when a text format is requested, or when the clipboard holds nothing richer.
        Plain = (Data.Command == pcPasteAsEnvironment && (Source->HasFormat(CF_TEXT) || Source->HasFormat(CF_UNICODETEXT))) ||
                Data.Format == CF_TEXT || Data.Format == CF_UNICODETEXT ||
                (Data.Format == 0 && PasteClipboardHoldsPlainTextOnly(*Source));
        if (Source->Formats.empty()) return;
    }
    // The selection is copied now because it may be cleared before the routine runs. The routines
    // that fill cells or ranges need to know where it was.
    TPooledFragment Selected(CloneFragment(*Selection));
    TPasteSourceInfo Info;
    Info.Plain = Plain;
    // The source is read in full before the target's content is touched, so a failed read returns
    // with the text intact.
    std::unique_ptr<TDoc> Scratch = ReadPasteSource(Data, Caret.Par, true, Info);
    if (Info.Failed) return;
    // A text file makes the paste plain, which is known only after reading.
    Plain = Info.Plain;

    int32_t Command = Data.Command;
    bool TablePaste = false;
    const bool HasSel = HasSelection();
    if (Scratch->FileState.ShapesOnly) {
        Command = pcPaste;
    } else if (Data.Kind == 0 && !EditedHeaderFooter && !Switch(dsKeepStatusMessage) && Source->HasFormat(PasteColumnBlockFormat())) {
        // A column block keeps its own routine whatever is selected, but not while a header or
        // footer is edited.
        Command = pcPasteColumnBlock;
    } else if (Command == pcPaste && !Plain &&
               ((!HasSel && IsTablePar(Caret.Par)) || (HasSel && (Data.Flags & 1) && IsTablePar(Caret.Par)))) {
        // With a caret in a table, the kind of table selection stored with the source picks the
        // routine. Sources of no listed kind go in as new rows if they are exactly one table, else
        // as contents of the cell.
        switch (Scratch->FileState.TableSelectionKind) {
        case 0: Command = Info.ContainsTables ? pcPasteCells : pcPasteAsCellContents; break;
        case 1: {
            TDocRange Row;
            GetRowRange(Caret.Par, Row);
            TDocRange Table;
            GetTableRange(Caret.Par, Table);
            // For this kind the caret's row decides: in the first row of the table the content
            // comes in as new columns, in a lower row as cells.
            Command = Row.Start.Par == Table.Start.Par ? pcPasteAsNewColumns : pcPasteCells;
            break;
        }
        case 2:
        case 3: Command = IsRowEnd(Caret.Par) ? pcPasteCells : pcPasteAsNewRows; break;
        default: Command = Info.ExactlyOneTable ? pcPasteAsNewRows : pcPasteAsCellContents; break;
        }
        // The choices above assume that the source brings a table. Without one, everything becomes
        // contents of the cell.
        if (!Info.ContainsTables && Command != pcPasteAsCellContents) Command = pcPasteAsCellContents;
        TablePaste = Command == pcPasteAsNewRows || Command == pcPasteAsNewColumns || Command == pcPasteCells;
    } else if (HasSel && !(Data.Flags & 1)) {
        const bool OneTable = SelectionInOneTable();
        if (!OneTable) {
            // Several ranges outside a single table each receive the content, instead of the first
            // one alone.
            if (Selection->RangeCount() > 1) Command = pcPasteIntoEachRange;
        } else if (!Info.ExactlyOneTable) {
            // Whole cells over more than one paragraph are filled cell by cell. A selection within
            // one cell, or of parts of cells, is treated as ranges of text.
            Command = FragmentIsWholeCells(*Selection) && Selection->GetRange(0)->End.Par > Selection->GetRange(0)->Start.Par
                          ? pcPasteTextIntoCells
                          : pcPasteIntoEachRange;
        } else {
            const int32_t Kind = Scratch->FileState.TableSelectionKind;
            TDocRange Row;
            GetRowRange(Selection->LastRange->End.Par, Row);
            const bool WholeRows = SelectionOnRowEndsOnly() || IsTableRowContext();
            // Rows pasted over one selection of whole rows that reaches the end of its last row
            // keep the ordinary command, so they replace the selected rows. In the other cases the
            // copied table is spread over the selected cells.
            if ((Kind == 2 || Kind == 3) && WholeRows && Selection->RangeCount() == 1 &&
                ComparePos(Selection->GetRange(0)->End, Row.End) >= 0) {
                TablePaste = true;
            } else {
                Command = pcPasteIntoSelectedCells;
            }
        }
    }
    // Rows, columns and cells need rows to paste: copied cells without their row
    // (from inside a cell through its end) go into the cell, as the paste itself
    // chooses for them. As new rows their paragraphs went in before the row, in
    // no cell.
    if ((Command == pcPasteAsNewRows || Command == pcPasteAsNewColumns || Command == pcPasteCells) &&
        Scratch->TableRows.empty() && !Plain && IsTablePar(Caret.Par)) {
        Command = pcPasteAsCellContents;
        TablePaste = false;
    }
    (void)TablePaste;   // the table repair afterwards belongs to the table services
    // The ordinary routines and the column block keep the selection, because they still use it.
    // For the others the copy in Selected is enough, and a drop must not replace what happens to
    // be selected.
    if (!Switch(dsKeepStatusMessage) &&
        ((Data.Flags & 1) || (Command != pcPaste && Command != pcPasteAsEnvironment && Command != pcPasteColumnBlock)))
        ClearSelection(0);

    {
        // The switch stays on through the routine and the list merging, and the guard resets it
        // even if one of them throws.
        TStateSwitchGuard Running(*this, dsVizoPaste, true);
        switch (Command) {
        case pcPasteAsNewRows: PasteNewRows(Data, *Scratch, Plain); break;
        case pcPasteAsNewColumns: PasteNewColumns(Data, *Scratch, Plain); break;
        case pcPasteCells: PasteCells(Data, *Scratch, Plain); break;
        // This routine gets the owning pointer, not a plain reference, so Scratch must not be
        // relied on after the call.
        case pcPasteAsCellContents: PasteCellContents(Data, Scratch, Info, Plain); break;
        case pcPasteIntoSelectedCells: PasteIntoSelectedCells(Data, *Scratch, Plain, *Selected); break;
        case pcPasteTextIntoCells: PasteTextIntoCells(Data, Plain, *Selected); break;
        case pcPasteIntoEachRange: PasteIntoEachRange(Data, Plain, *Selected); break;
        case pcPasteColumnBlock: PasteColumnBlock(Data, *Scratch, Plain); break;
        default: PasteOrdinary(Data, *Scratch, Info, Plain, Command); break;
        }
        // Merging comes last because the lists have to be in this document, together with the
        // paragraphs that use them, before they can be joined.
        MergePastedLists(NewlyImportedLists);
    }
}

// ---------------------------------------------------------------------------
// The ordinary paste

void TDoc::PasteOrdinary(TPasteData& Data, TDoc& Scratch, const TPasteSourceInfo& Info, bool Plain, int32_t Command) {
    // Floating shapes of the source do not land on top of the shapes already there.
    if (Switch(dsPasteRunning)) {
        const bool InTable = GetParFormatField(SelectionParFormat, paTableLevel) == 1;
        for (auto& S : Scratch.Shapes) {
            if (!ShapeIsFloating(*S)) continue;
            if (InTable) {
                // In a table cell the position from the source is dropped instead of shifted.
                S->Props.StoredRect = TRect{};
                continue;
            }
            TRect& R = S->Props.StoredRect;
            if (R.Left == ShapePropUnset) continue;
            // Moving away from one shape can bring the rectangle close to another, so the rounds
            // go on until one passes without a move. The limit of 64 ends the search among crowded
            // shapes.
            for (int32_t Round = 0, Moved = 1; Moved && Round < 64; ++Round) {
                Moved = 0;
                for (const auto& E : Shapes) {
                    if (!ShapeIsFloating(*E) || E->Deleted) continue;
                    const TRect& O = E->Props.StoredRect;
                    if (O.Left == ShapePropUnset) continue;
                    int32_t Dx = 0, Dy = 0;
                    // One pair of edges within 35 units is enough. With left edges at 1000 and
                    // 1020 the distance is 20, so the shape moves by 180 to 1180, which is 160
                    // away.
                    if (std::abs(R.Left - O.Left) <= 35) Dx = 180;
                    else if (std::abs(R.Top - O.Top) <= 35) Dy = 180;
                    else if (std::abs(R.Right - O.Right) <= 35) Dx = 180;
                    else if (std::abs(R.Bottom - O.Bottom) <= 35) Dy = 180;
                    if (Dx || Dy) {
                        // Both edges of a direction move together, so the shape keeps its size.
                        R.Left += Dx;
                        R.Right += Dx;
                        R.Top += Dy;
                        R.Bottom += Dy;
                        Moved = 1;
                    }
                }
            }
        }
    }

    if (Scratch.FileState.ShapesOnly) {
        RecordShapeSelection();
        std::vector<TShape*> Pasted;
        TDocPos At = Caret;
        // The anchor must come before the paragraph mark: in a paragraph of length 8 a caret at 8
        // is brought back to 7. An empty paragraph gives 0.
        At.Offset = std::min(At.Offset, std::max(0, ParLength(At.Par) - 1));
        std::vector<TShape*> Imported;
        // The shapes change owner, so their back pointer is turned to this document first. The
        // scratch list keeps empty pointers, which is why it is cleared further down.
        for (auto& Owned : Scratch.Shapes) {
            Owned->Doc = this;
            Imported.push_back(Owned.get());
            Shapes.push_back(std::move(Owned));
        }
        if (!Imported.empty()) {
            // The import is recorded before the anchors, so that undoing in reverse order removes
            // the anchors while their shapes are still there.
            ReserveSubOperation();
            AddSubOperation(std::make_unique<TImportShapesOperation>(*this, Imported));
        }
        for (TShape* S : Imported) {
            AssignZOrder(*S);
            auto Field = std::make_unique<TField>(fkAnchored);
            // Shape and anchor are linked to each other before the field is moved into the
            // insertion, after which Field is empty.
            Field->FieldObject = S;
            S->AnchorField = Field.get();
            TSubOperation::Perform(TInsDelFieldOperation::Insertion(*this, std::move(Field), At, At,
                                                                    TInsDelFieldOperation::foAnchoredObject));
            Pasted.push_back(S);
        }
        Scratch.Shapes.clear();
        ShapeSelection = Pasted;
        RecordShapeSelection();
        SetSwitch(dsKeepShapeSelection, true);
        // Pasted shapes become the selection, so the caret stays where it was and the text
        // selection is emptied.
        CurrentPostActions().CaretAfter = Caret;
        CurrentPostActions().SelectionAfter->Clear();
        return;
    }

    WideString Text;
    TMemory Stream;
    int32_t ParBreaks = Info.WholePars;
    if (Plain) {
        TDocRange All = Scratch.GetMainTextRange();
        // The last paragraph's mark is not part of the text; a text that ends
        // without a line break has no mark there, and its last character stays.
        const int32_t Last = Scratch.StoryParCounts[stMain] - 1;
        const TPar& LastPar = *Scratch.Pars[size_t(Last)];
        const bool LastMarked = LastPar.Length() > 0 && IsParEndTextCode(LastPar.CharAt(LastPar.Length() - 1));
        // Text of two lines, "ab" and "cd", gives two paragraphs and WholePars 1. As 1 is less
        // than 2, the range ends before the last mark and the result is "ab", a return, "cd", with
        // no extra break at the end.
        if (Info.WholePars < Scratch.StoryParCounts[stMain])
            MakePos(Last, LastMarked ? std::max(0, LastPar.Length() - 1) : LastPar.Length(), All.End);
        for (int32_t P = All.Start.Par; P <= All.End.Par; ++P) {
            // Each paragraph is taken without its mark, and a return is added by the rule below.
            // The last one goes as far as the range does.
            const int32_t To = P == All.End.Par ? All.End.Offset : Scratch.ParLength(P) - 1;
            TDocRange Piece;
            RangeFromOffsets(P, 0, P, std::max(0, To), Piece);
            Text += Scratch.GetRangeTextW(Piece, 0);
            const bool EndsWithMark = P < Last || LastMarked;
            if (P < All.End.Par || (P == All.End.Par && To == Scratch.ParLength(P) && EndsWithMark)) Text += u"\r";
        }
    } else {
        // Put at a row end, the content goes where typing there goes (after the
        // row, or into the last cell of a table that ends its story), and takes
        // that place's level, not the row end's.
        const TDocPos At = PosOffRowEnd(HasSelection() ? Selection->GetRange(0)->Start : Caret);
        bool HoldsRows = false;
        for (int32_t P = 0; P < Scratch.StoryParCounts[stMain] && !HoldsRows; ++P) HoldsRows = Scratch.IsRowEnd(P);
        // Paragraphs without rows that go into a cell (over a selection that
        // starts there) take the cell's table level: with the source's level 0
        // their marks would end the cell's row early. A selection of whole rows
        // that ends past the table leaves no cell to go into: they land where
        // its end is, at that paragraph's level.
        int32_t CellLevel = GetParFormatField(Pars[size_t(At.Par)]->ParFormat, paTableLevel);
        if (HasSelection()) {
            TDocPos End = Selection->GetRange(0)->End;
            // As in Paste, an end past a paragraph's mark is read as the start of the next
            // paragraph in the same story.
            if (End.Offset >= ParLength(End.Par) && End.Par + 1 < ParCount() && StoryOfPar(End.Par + 1) == StoryOfPar(End.Par))
                MakePos(End.Par + 1, 0, End);
            // The lower of the two levels counts: a selection from a cell at level 1 to a
            // paragraph outside gives min(1, 0) = 0, and the pasted paragraphs keep the level they
            // had.
            CellLevel = std::min(CellLevel, IsTablePar(End.Par) ? GetParFormatField(Pars[size_t(End.Par)]->ParFormat, paTableLevel) : 0);
        }
        // The level is changed in the scratch document before the stream is built from it;
        // afterwards it would have no effect on what is inserted. Content with rows keeps its own
        // levels.
        if (CellLevel >= 1 && !HoldsRows)
            for (int32_t P = 0; P < Scratch.StoryParCounts[stMain]; ++P)
                SetParFormatField(Scratch.Pars[size_t(P)]->ParFormat, paTableLevel, CellLevel);
        BuildStreamFromDocument(Scratch, Info.WholePars, Stream);
        if (Stream.Size == 0) return;
        // A table pasted inside a paragraph starts a paragraph of its own. Cell
        // contents take table level 1 only to stay in the cell they go to: they
        // hold no row and go in where the caret is.
        if (Scratch.IsTablePar(0) && HoldsRows && At.Offset > 0) {
            TMemory Prefix;
            AppendContentItem(Prefix, icSpecialChar, tcParMark);
            Prefix.AppendByte(StreamParEnd);
            Stream.Insert(Prefix.Data, 0, Prefix.Size);
            // The added mark is one more paragraph break in the stream, and the count passed to
            // InsertStreamAtCaret has to agree with the stream.
            ++ParBreaks;
        }
    }

    UpdateTypingFormats(Caret, false);
    // Spacing is adjusted only for whole words. A file counts as such, the clipboard does unless
    // it carries the marker format, and a native buffer does unless bit 2 is set, as
    // CopyOrMoveRange does for a range that cuts words.
    const bool WholeWords = Data.Kind == 1 || (Data.Kind == 0 && PasteClipboard && !PasteClipboard->HasFormat(PasteNonWholeWordsFormat())) ||
                            (Data.Kind == 2 && !(Data.Flags & 2));
    int32_t Flags = 0;
    const bool OrdinaryCommand = Command == pcPaste || Command == pcPasteAsEnvironment;
    if (SmartCutAndPasteOption() && Data.Kind != 3 && WholeWords && !Info.SinglePicture && !Switch(dsKeepStatusMessage) &&
        OrdinaryCommand)
        Flags |= isSmartSpacing;
    if (PasteSelectAfter && OrdinaryCommand) Flags |= isSelectInserted;

    if (!Plain) {
        // The start and the destination's formats are taken before the insertion, which replaces
        // the selection and moves the caret. Start and the caret afterwards then bound the pasted
        // range.
        const TDocPos Start = HasSelection() ? Selection->GetRange(0)->Start : Caret;
        const TParFormat DestPar = SelectionParFormat;
        const TCharFormat DestChar = HasSelection() ? SelectionCharFormat : TypingFormat;
        InsertStreamAtCaret(Stream, ParBreaks, Flags);
        TDocRange Pasted;
        MakeRange(Start, CurrentPostActions().CaretAfter, Pasted);
        ApplyDestinationFormat(Data, Scratch, Info, Pasted, DestPar, DestChar);
        SetSwitch(dsKeepCaretFormat, false);
        return;
    }
    // The language switch is on for content from the clipboard alone; files, buffers and single
    // characters are typed without it.
    TStateSwitchGuard Language(*this, dsClipboardLanguage, Data.Kind == 0);
    TypeText(Text, Flags | isUnicodeText);
}

void TDoc::ApplyDestinationFormat(TPasteData& Data, TDoc& Scratch, const TPasteSourceInfo& Info, const TDocRange& Pasted,
                                  const TParFormat& DestPar, const TCharFormat& DestChar) {
    if (IsRangeEmpty(Pasted)) return;
    // Formatting can change the selection planned for after the paste, so it is kept here and put
    // back at the end.
    TPooledFragment Keep(CloneFragment(*CurrentPostActions().SelectionAfter));
    if (Info.SinglePicture) {
        // The picture's place takes the look of the text around it.
        FormatFont(nullptr, &Pasted, DestChar, 0);
    } else if (Data.Kind == 3 && !Data.FontName.empty() && FontManagerExists()) {
        TCharFormat Look = DestChar;
        const int32_t Font = FontManager().FindOrAddFont(Data.FontName, UnsetInt32, false);
        // A negative number means that the font was not found or added, and the destination's own
        // font then stays.
        if (Font >= 0) Look[csFont] = Font;
        FormatFont(nullptr, &Pasted, Look, 0);
    }
    CurrentPostActions().SelectionAfter->AssignMemory(*Keep);
}

// ---------------------------------------------------------------------------
// Dragging

void TDoc::CopyOrMoveRange(const TCompoundFragment* Fragment, const TDocPos& Start, const TDocPos& End,
                           const TDocPos& Destination, int32_t Flags) {
    TDocRange Source;
    // A fragment with ranges takes precedence over Start and End, which may then be left unset.
    if (Fragment && Fragment->RangeCount() > 0) Fragment->GetExtent(Source);
    else MakeRange(Start, End, Source);
    if (IsRangeEmpty(Source)) return;
    const bool Move = (Flags & 0x4000) != 0;
    // Moving a range into itself or to one of its edges would change nothing, so both ends are
    // included in the test. Copying to such a place is allowed.
    if (Move && ComparePos(Destination, Source.Start) >= 0 && ComparePos(Destination, Source.End) <= 0) return;
    if (Fragment && Fragment->RangeCount() > 1) return;   // gathering several ranges needs the clip container

    TPasteData Data;
    Data.Kind = 2;
    Data.Command = pcPaste;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Data.Buffer;
    Request.Format = dfRtf;
    Request.Range = Source;
    {
        // The switch covers the writing alone; the trial read and the paste below must run without
        // it.
        TStateSwitchGuard Writing(*this, dsWritingClipboardPart, true);
        if (WriteDocument(*this, Request) != WriteSucceeded) return;
    }
    // Bit 1 makes Paste treat the buffer as a drop, so that it does not replace a selection. The
    // value 3 adds bit 2, which turns off the spacing of words for a range that cuts through one.
    Data.Flags = RangeIsWholeWords(Source) ? 1 : 3;

    // The buffer must read back before anything is deleted.
    {
        // The trial document is thrown away, and Paste reads the buffer again later. It is there
        // to find a failure while the source text still exists.
        TPasteSourceInfo Check;
        std::unique_ptr<TDoc> Trial = ReadPasteSource(Data, Destination.Par, true, Check);
        if (Check.Failed) return;
    }
    if (Move) {
        // A marker bookmark keeps the destination through the deletion.
        auto Marker = std::make_unique<TField>(fkBookmark);
        Marker->CodeText = WideString(1, u'\x01');
        // The field moves into the operation below, so this pointer is the way to find the marker
        // again.
        TField* MarkerField = Marker.get();
        TDocPos At = Destination;
        At.Offset = std::min(At.Offset, std::max(0, ParLength(At.Par) - 1));
        TSubOperation::Perform(TInsDelFieldOperation::Insertion(*this, std::move(Marker), At, At));
        {
            TStateSwitchGuard Deleting(*this, dsDeleting, true);
            // The move and select-after bits concern this method, so they are taken out, together
            // with 0x400, before the flags go to the deletion.
            DeleteFragment(nullptr, Source.Start, Source.End, Flags & ~(0x4000 | 0x400 | 2));
        }
        RebuildFieldIndex();
        // The deletion may have removed the marker, so its address is looked for among the living
        // fields and is not followed until it is found. Without it the caret stays where the
        // deletion left it.
        const bool Survived = std::any_of(Fields.begin(), Fields.end(), [MarkerField](const auto& F) { return F.get() == MarkerField; });
        if (Survived) {
            Caret = MarkerField->Range.Start;
            // The caret is read from the marker first, as removing it takes the position away. The
            // removal also keeps the helper bookmark out of the finished document.
            TSubOperation::Perform(TInsDelFieldOperation::Removal(*this, MarkerField));
        }
    } else {
        Caret = Destination;
    }
    ClearSelection(0);
    // The flag is shared by all pastes, so it is put back on both ways out; otherwise a later
    // paste would select its content too.
    const bool Saved = PasteSelectAfter;
    PasteSelectAfter = (Flags & 2) != 0;
    try {
        Paste(Data);
    } catch (...) {
        PasteSelectAfter = Saved;
        throw;
    }
    PasteSelectAfter = Saved;
}

void TDoc::PasteFileByPath(const std::string& Path, int32_t DocFormat) {
    TPasteData Data;
    Data.Kind = 1;
    Data.Path = Path;
    Data.DocFormat = DocFormat;
    Data.Command = pcPaste;
    // The call goes through the edit dispatcher, not straight to Paste, and arrives at
    // PasteEditKind. Data is passed by address and must live until the edit is done.
    PerformEdit(14, {&Data});
}

namespace {

void PasteEditKind(TEditCall& Call) { Call.Doc.Paste(Call.Arg<TPasteData>(0)); }

// Unpacks the arguments in the order fragment, start, end, destination, flags. All but the
// destination may be null: a missing position becomes a default one, and missing flags become 0,
// which means a copy that is not selected afterwards.
void PasteCopyOrMoveKind(TEditCall& Call) {
    const auto* Fragment = static_cast<const TCompoundFragment*>(Call.RawArg(0));
    TDocPos None;
    const TDocPos Start = Call.RawArg(1) ? Call.Arg<TDocPos>(1) : None;
    const TDocPos End = Call.RawArg(2) ? Call.Arg<TDocPos>(2) : None;
    const void* Flags = Call.RawArg(4);
    Call.Doc.CopyOrMoveRange(Fragment, Start, End, Call.Arg<TDocPos>(3), Flags ? *static_cast<const int32_t*>(Flags) : 0);
}

} // namespace

// The numbers tie callers to handlers: PasteFileByPath performs edit 14, so this registration has
// to run before it is used, and a changed number must change in both places.
void RegisterPictureAndPasteKinds() {
    RegisterEditKind(14, PasteEditKind);
    RegisterEditKind(18, PasteCopyOrMoveKind);
}

} // namespace qv
