/*
 * Saves a document, or a range of it, to a file or a memory buffer. WriteDocument sets up a
 * TDocWriter, finds out which notes the range needs, opens the target and has RunWriter pick the
 * writer for the requested format. For formats before dfText, Prepare first collects the fonts,
 * colours and lists in use, because the numbers a writer asks for later are positions in those
 * tables. File output gathers in one buffer that FlushOutput encrypts if needed and writes at a
 * running offset. Only a writer that succeeds gets its file committed; after that the document's
 * modified, undo and recent-file state is updated, while a failure discards the file.
 */
#include "files/DocWriter.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/TextWriter.h"
#include "files/rtf/RtfWriter.h"
#include "foundation/Locale.h"
#include "foundation/Constants.h"
#include "foundation/Encrypt.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Exception.h"

#include <algorithm>

namespace qv {

namespace {


// Highest bit of the command manager's quiet mode is not here yet: progress shows
// unless the main window suppresses it.
bool WriterQuiet() { return ProgressSuppressed(); }

// The character-format items of a paragraph walk its content stream.
template <class TVisit>
void ForEachContentItem(const TPar& P, TVisit&& Visit) {
    const uint8_t* D = P.Content.Data;
    const int32_t Size = P.Content.Size;
    for (int32_t I = 0; I < Size;) {
        // A nonzero byte starts text, which is skipped up to the next zero byte; a zero byte
        // starts an item of ContentItemSize bytes with its code in the second byte. An item cut
        // off by the end of the stream ends the walk unvisited.
        if (D[I] != 0) {
            I += FindZeroByte(D + I, Size - I);
            continue;
        }
        if (I + ContentItemSize > Size) break;
        Visit(D[I + 1], ItemValueAt(D + I));
        I += ContentItemSize;
    }
}

// The Varodu Vizo's own file: saving there is a real save of the bank, any other
// name a copy of it.
std::string VizoBankFileNameOf() { return GetDataFolder(4) + "Varodu Vizo.rtf"; }

bool IsFarEastCharset(int32_t Charset) { return Charset == 128 || Charset == 134 || Charset == 136; }

// The charset of the registered font wins; FontCharset answers when there is no font manager or it
// has no entry for the number.
int32_t FontTableCharset(int32_t Font) {
    if (FontManagerExists())
        if (TRegFont* F = FontManager().Font(Font)) return F->Charset;
    return FontCharset(Font);
}

} // namespace

std::string DocFormatShortName(int32_t Format) {
    return Format >= 0 && Format < DocFormatCount ? DocFormatShortNames[size_t(Format)] : std::string();
}

// One instance, built on first use, is shared by all saves. RunWriter tests each hook before
// calling it, so a format whose hook is unset ends in WriteFailed.
TWriterServices& WriterServices() {
    static TWriterServices Services;
    return Services;
}

// ---------------------------------------------------------------------------
// TDocWriter

TDocWriter::TDocWriter(TDoc& Document, const TDocSavingOptions& SavingRequest)
    : Doc(Document), Request(SavingRequest) {
    // WriteDocument builds the writer before its try block, so this exception reaches the caller
    // instead of becoming WriteFailed.
    if (Request.ToMemory && !Request.Output) throw Exception("A save to memory needs an output buffer");
}

TDocWriter::~TDocWriter() = default;

void TDocWriter::EnsureRoom(int32_t Count) {
    if (ToMemory()) return;
    // Filling the buffer exactly to BufferSize is allowed; the flush comes only when Count would
    // go past it. Memory output has no such limit.
    if (FBuffer.Size + Count > BufferSize) FlushOutput();
}

void TDocWriter::WriteByte(uint8_t Byte) {
    EnsureRoom(1);
    Out().AppendByte(Byte);
}

void TDocWriter::WriteWord(uint16_t Value) {
    EnsureRoom(2);
    Out().AppendWord(Value);
}

void TDocWriter::WriteBytes(const void* Data, int32_t Count) {
    if (Count <= 0) return;
    if (ToMemory()) {
        Out().Append(Data, Count);
        return;
    }
    // Large blocks go out in buffer-sized pieces, so a flush never exceeds 64 KB.
    const auto* P = static_cast<const uint8_t*>(Data);
    while (Count > 0) {
        // The request is capped at BufferSize, so after this call the piece fits whole and Part is
        // never zero. With 10 bytes waiting and Count equal to BufferSize, the 10 are flushed
        // first and the block then goes in as one piece.
        EnsureRoom(std::min(Count, BufferSize));
        const int32_t Part = std::min(Count, BufferSize - FBuffer.Size);
        FBuffer.Append(P, Part);
        P += Part;
        Count -= Part;
    }
}

void TDocWriter::FlushOutput() {
    if (ToMemory() || FBuffer.Size <= 0) return;
    // Encryption works in place and stands before the retry loop: inside it, a retry would encrypt
    // the same bytes a second time.
    if (Request.Format == dfEncrypted) {
        // The header of the first flush stays plain.
        const int32_t Skip = BytesFlushed == 0 ? int32_t(std::min<size_t>(EncryptedHeaderSize, size_t(FBuffer.Size))) : 0;
        EncryptionManager().EncryptBlock(FBuffer.Data + Skip, size_t(FBuffer.Size - Skip));
    }
    for (;;) {
        try {
            // BytesFlushed grows only after a write succeeds, so a retry seeks back to the same
            // offset and overwrites whatever a failed attempt left there.
            File.Seek(BytesFlushed);
            File.Write(FBuffer.Data, size_t(FBuffer.Size));
            break;
        } catch (const Exception&) {
            const std::string Name = Doc.DocFileName.empty() ? File.Target() : Doc.DocFileName;
            if (ShowMessageBox(FormatMessage("Error writing file \"%s\".", Name), mkError, mbsCancelRetry) != mrRetry)
                Abort();
        }
    }
    ++FlushCount;
    BytesFlushed += FBuffer.Size;
    FBuffer.SetSize(0);
}

void TDocWriter::UpdateWriteProgress() {
    // Progress moves once every 256 paragraphs: at 0, 256, 512 and so on.
    if ((ParsWritten & 0xFF) == 0 && !ToMemory() && !WriterQuiet()) SetProgressPosition(ParsWritten);
}

// Index 0 is the automatic colour that Prepare puts in front, and it also answers for unset
// colours and ones not in the table. With automatic, red and blue in the table, blue gives 2.
int32_t TDocWriter::ColorIndex(int32_t Color) const {
    if (Color == ColorAutomatic || Color == UnsetInt32) return 0;
    auto It = std::find(Colors.begin(), Colors.end(), Color);
    return It == Colors.end() ? 0 : int32_t(It - Colors.begin());
}

// Numbers start at 1, and 0 means the list is not among the used ones. For a used list the result
// equals the WriterMarks[1] that Prepare stores.
int32_t TDocWriter::ListNumber(const TAutoList* List) const {
    auto It = std::find(UsedLists.begin(), UsedLists.end(), List);
    return It == UsedLists.end() ? 0 : int32_t(It - UsedLists.begin()) + 1;
}

bool TDocWriter::FontUsed(int32_t Font) const { return std::binary_search(UsedFonts.begin(), UsedFonts.end(), Font); }

// A font that is not in the table gets the table's size, one past the last valid number. With
// fonts 3, 7 and 12 in use, 7 gives 1 and 5 gives 3.
int32_t TDocWriter::FontNumber(int32_t Font) const {
    auto It = std::lower_bound(UsedFonts.begin(), UsedFonts.end(), Font);
    if (It == UsedFonts.end() || *It != Font) return int32_t(UsedFonts.size());
    return int32_t(It - UsedFonts.begin());
}

void TDocWriter::AddColor(int32_t Color) {
    // Automatic is left out here because Prepare inserts it at the front once all other colours
    // are collected.
    if (Color == UnsetInt32 || Color == ColorAutomatic) return;
    if (std::find(Colors.begin(), Colors.end(), Color) == Colors.end()) Colors.push_back(Color);
}

void TDocWriter::MarkFont(int32_t Font) {
    if (Font == UnsetInt32 || Font < 0) return;
    // Inserting at the lower bound keeps UsedFonts sorted and free of duplicates, which the binary
    // searches in FontUsed and FontNumber rely on. Adding 7 to 3 and 12 gives 3, 7, 12.
    auto It = std::lower_bound(UsedFonts.begin(), UsedFonts.end(), Font);
    if (It == UsedFonts.end() || *It != Font) UsedFonts.insert(It, Font);
}

// This only sets a mark. Prepare turns the marks into numbers later, so lists are numbered in the
// order of Doc.Lists and not in the order of their use.
void TDocWriter::MarkList(TAutoList* List) {
    if (List) List->WriterMarks[0] = 1;
}

void TDocWriter::Prepare() {
    UsedFonts.clear();
    Colors.clear();
    UsedLists.clear();
    // The marks live in the document's own lists, so those of an earlier save must be cleared or
    // lists no longer in use would be written again.
    for (auto& L : Doc.Lists) L->WriterMarks = {};
    MarkFont(Doc.DocCharFormat[csFont] == UnsetInt32 ? DefaultCharFormat[csFont] : Doc.DocCharFormat[csFont]);

    auto AddCharColors = [this](const TCharFormat& F) {
        MarkFont(F[csFont]);
        AddColor(F[csTextColor]);
        if (F[csHighlight] != HighlightNone) AddColor(F[csHighlight]);
        AddColor(F[csUnderlineColor]);
    };
    auto AddParColors = [this](const TParFormat& F) {
        const int32_t Shading = GetParFormatField(F, paShading);
        if (Shading != UnsetInt32 && Shading >= 0) AddColor(Shading);
        MarkList(ListOfRef(GetParFormatField(F, paList)));
        const int32_t Borders = GetParFormatField(F, paBorders);
        if (Borders != UnsetInt32 && Borders > 0) {
            const TBorderSet Set = GetBorderSet(Borders);
            for (const TBorderRecord& B : Set.Borders)
                if (B.Type != btNone) AddColor(B.Color);
        }
    };
    for (auto& S : Doc.Styles->Items) {
        AddCharColors(S->CharFormat);
        AddParColors(S->ParFormat);
    }
    for (auto& Row : Doc.TableRows) {
        for (const TBorderLine& B : Row->Format.Borders) AddColor(B.Color);
        AddColor(Row->Format.Background);
        for (const TTableCell& Cell : Row->Cells) {
            // A cell border adds its colour only when it has a style, whereas the row's borders
            // above add theirs whatever the style.
            for (const TBorderLine& B : Cell.Format.Borders)
                if (B.Style != 0) AddColor(B.Color);
            AddColor(Cell.Format.Background);
        }
    }
    for (auto& P : Doc.Pars) {
        AddParColors(P->ParFormat);
        // A font counts when something is written in it: a font item that the next
        // one replaces before any character is never written, and a font listed
        // without use would drop out of the table when the file is read and
        // written again. Text before any font item is in the program's default font.
        int32_t Pending = DefaultCharFormat[csFont];
        // Marks the waiting font at the first thing written in it, then clears it so that further
        // text costs no search. For font 3, font 7, then text, only 7 is marked.
        auto Used = [&] {
            if (Pending != UnsetInt32) MarkFont(Pending);
            Pending = UnsetInt32;
        };
        const uint8_t* D = P->Content.Data;
        const int32_t Size = P->Content.Size;
        for (int32_t I = 0; I < Size;) {
            // Text is taken byte by byte here, and an item cut short at the end of the stream
            // counts as text too.
            if (D[I] != 0 || I + ContentItemSize > Size) {
                Used();
                ++I;
                continue;
            }
            const uint8_t Code = D[I + 1];
            const int32_t Value = ItemValueAt(D + I);
            if (Code == csFont) Pending = Value;
            else if (!IsCharFormatCode(Code)) Used();
            else if (Code == csUnderlineColor || Code == csTextColor) AddColor(Value);
            else if (Code == csHighlight && Value != HighlightNone) AddColor(Value);
            I += ContentItemSize;
        }
    }
    if (Doc.FileState.WriteAllLists)
        for (auto& L : Doc.Lists) MarkList(L.get());
    // Runs after all marking is done. Fonts and colours of list levels are added for the marked
    // lists only, so an unused list brings nothing into the tables.
    for (auto& L : Doc.Lists) {
        if (!L->WriterMarks[0]) continue;
        UsedLists.push_back(L.get());
        L->WriterMarks[1] = int32_t(UsedLists.size());
        for (int32_t Level = 0; Level < L->UsedLevelCount(); ++Level) {
            const TCharFormat& F = L->Levels[size_t(Level)].CharFormat;
            MarkFont(F[csFont]);
            AddColor(F[csTextColor]);
            AddColor(F[csUnderlineColor]);
        }
    }
    // These two fonts join the table even when no text uses them. That has to happen before the
    // Far East test and the Used flags below, which both read the finished UsedFonts.
    if (Request.Format == dfDoc && FontManagerExists()) {
        MarkFont(FontManager().TimesFont);
        MarkFont(FontManager().ArialFont);
    }
    HasFarEastFont = std::any_of(UsedFonts.begin(), UsedFonts.end(), [](int32_t F) { return IsFarEastCharset(FontTableCharset(F)); });
    // Inserted last, this moves each collected colour up by one: the first colour added ends at
    // index 1 and 0 is free for automatic.
    Colors.insert(Colors.begin(), ColorAutomatic);
    if (FontManagerExists())
        for (auto& F : FontManager().Fonts) F->Used = false;
    if (FontManagerExists())
        for (int32_t F : UsedFonts)
            if (TRegFont* R = FontManager().Font(F)) R->Used = true;
}

// ---------------------------------------------------------------------------
// Shared helpers

bool FieldInEmptyParagraph(TDoc& Doc, TField& Field) {
    // The index is rebuilt before Field.Range is read, since the positions may be stale after
    // edits. A field that spans paragraphs gives false, and so does one whose paragraph also holds
    // a note reference.
    Doc.RebuildFieldIndex();
    if (Field.Range.Start.Par != Field.Range.End.Par) return false;
    TPar* P = Doc.Par(Field.Range.Start.Par);
    if (!P) return false;
    P->Normalize();
    if (P->Length() != 1) return false;
    bool HasNoteRef = false;
    ForEachContentItem(*P, [&](uint8_t Code, int32_t Value) {
        if (Code == icFieldStart)
            if (TField* F = FieldOfRef(Value); F && F->Kind == fkNoteRef) HasNoteRef = true;
    });
    return !HasNoteRef;
}

uint32_t FontCodePage(int32_t Font) {
    const int32_t Charset = FontTableCharset(Font);
    // Fonts with the symbol charset are given code page 1252 instead of a lookup by charset.
    return Charset == SymbolCharset ? 1252 : CodePageOfCharset(uint8_t(Charset));
}

// A start outside any table counts as covered. Otherwise both ends of the cell must lie in the
// range, and equal positions pass: a range that is exactly the cell gives true, one starting two
// characters into it gives false.
bool RangeCoversStartCell(TDoc& Doc, const TDocRange& Range) {
    if (!Doc.IsTablePar(Range.Start.Par)) return true;
    TDocRange Cell;
    Doc.GetCellRange(Range.Start.Par, Cell);
    auto Before = [](const TDocPos& A, const TDocPos& B) { return A.Par < B.Par || (A.Par == B.Par && A.Offset <= B.Offset); };
    return Before(Range.Start, Cell.Start) && Before(Cell.End, Range.End);
}

// ---------------------------------------------------------------------------
// WriteDocument

namespace {

bool SameRange(const TDocRange& A, const TDocRange& B) {
    return A.Start.Par == B.Start.Par && A.Start.Offset == B.Start.Offset && A.End.Par == B.End.Par &&
           A.End.Offset == B.End.Offset;
}

void FindNotesInRange(TDocWriter& W) {
    TDoc& Doc = W.Doc;
    W.HasFootnotes = Doc.StoryParCounts[stFootnotes] > 0;
    W.HasEndnotes = Doc.StoryParCounts[stEndnotes] > 0;
    // For the whole main text the story counts above are enough. For a part of it both flags are
    // reset and set again only by note references inside the range.
    if ((W.HasFootnotes || W.HasEndnotes) && !SameRange(W.Request.Range, Doc.GetMainTextRange())) {
        W.HasFootnotes = W.HasEndnotes = false;
        Doc.RebuildFieldIndex();
        const TDocRange& R = W.Request.Range;
        for (auto& F : Doc.Fields) {
            if (F->Kind != fkNoteRef) continue;
            const TDocPos& P = F->Range.Start;
            const bool AtOrAfterStart = P.Par > R.Start.Par || (P.Par == R.Start.Par && P.Offset >= R.Start.Offset);
            // The end is exclusive: with a range ending at offset 5 of a paragraph, a reference at
            // 4 counts and one at 5 does not.
            const bool BeforeEnd = P.Par < R.End.Par || (P.Par == R.End.Par && P.Offset < R.End.Offset);
            if (!AtOrAfterStart || !BeforeEnd) continue;
            // A reference without a linked field is counted as a footnote.
            TField* Text = F->LinkedField;
            if (Text && Text->IsEndnote) W.HasEndnotes = true;
            else W.HasFootnotes = true;
        }
    }
}

std::string SavingStatusText(TDoc& Doc, const TDocSavingOptions& Request) {
    if (Doc.FileState.MakingBackup) return FormatMessage("Creating backup for \"%s\" ...", Request.FileName);
    if (Doc.FileState.MakingSafeCopy) return FormatMessage("Creating a Safe Copy for \"%s\" ...", Request.FileName);
    return FormatMessage("Saving document \"%s\" ...", Doc.DocFileName);
}

// Cells whose widths were never set get equal shares of the first section's text
// width, so that every writer finds a right edge for each cell.
void PrepareTableWidths(TDocWriter& W) {
    const TDocSavingOptions& R = W.Request;
    TDoc& Doc = W.Doc;
    if ((R.Flags & dsfSelectedShapesOnly) || Doc.TableRows.empty() || Doc.Sections.empty()) return;
    // Plain text output needs no widths, and a range that starts with only part of a cell leaves
    // the tables untouched.
    if (!((R.Flags & dsfHtml) || R.Format < dfText) || !RangeCoversStartCell(Doc, R.Range)) return;
    const TPageParams& Page = Doc.Sections.front()->PageParams;
    // A page width of 12000 with margins of 1500 gives 9000; margins wider than the page give 0
    // instead of a negative width.
    const int32_t Width = std::max(0, Page.PageWidth - Page.LeftMargin - Page.RightMargin);
    std::vector<TTableRow*> Rows;
    for (auto& Row : Doc.TableRows) Rows.push_back(Row.get());
    // Filling only: each row is completed on its own, so all rows go at once.
    DistributeCellWidths(Rows, Width, true);
    W.TablesPrepared = true;
}

int32_t RunWriter(TDocWriter& W) {
    const TDocSavingOptions& R = W.Request;
    PrepareTableWidths(W);
    // The HTML flag wins over Format and skips Prepare, so the font, colour and list tables stay
    // empty for that writer.
    if (R.Flags & dsfHtml) return WriterServices().WriteHtml ? WriterServices().WriteHtml(W) : WriteFailed;
    // This test and the one in PrepareTableWidths depend on the order of the format ids: a new
    // format that needs the tables must stand before dfText.
    if (R.Format < dfText) W.Prepare();
    switch (R.Format) {
        case dfRtf:
        case dfOdt:
        case dfEncrypted:
        case dfWrite: return WriteRtf(W);
        case dfDoc: return WriterServices().WriteDoc ? WriterServices().WriteDoc(W) : WriteFailed;
        case dfDocx: return WriterServices().WriteDocx ? WriterServices().WriteDocx(W) : WriteFailed;
        default: return WritePlainText(W);
    }
}

// Puts the written file in place of the target. False when the user cancels.
bool CommitWrittenFile(TDocWriter& W) {
    for (;;) {
        try {
            // By now all output has been flushed, so a retry repeats only the commit and not the
            // writing.
            W.File.Commit();
            return true;
        } catch (const Exception&) {
            const std::string Name = W.Doc.DocFileName.empty() ? W.File.Target() : W.Doc.DocFileName;
            if (ShowMessageBox(FormatMessage("Error writing file \"%s\".", Name), mkError, mbsCancelRetry) != mrRetry)
                return false;
        }
    }
}

bool InClipLibraryFolder(const std::string& Name) {
    const std::string& Folder = Options.ClipLib.ClipLibFolder;
    // Without the test for an empty folder, the zero-length comparison would match every name.
    return !Folder.empty() && Name.compare(0, Folder.size(), Folder) == 0;
}

void AddToRecentFiles(const std::string& Name) {
    OptionsHolder().FileLists[flRecentDocs].AddRecent(Name);
    RequestUIUpdate();
}

// A real save brings the document's state up to date.
void UpdateStateAfterSave(TDoc& Doc, const TDocSavingOptions& R) {
    TDocFileState& S = Doc.FileState;
    // Saving a selection leaves the document's modified and undo state alone, as the rest of the
    // document was not written.
    if (S.SavingSelection) {
        AddToRecentFiles(Doc.DocFileName);
        return;
    }
    // Copies stop here. The exception is the Vizo bank, which goes on even when saved with the
    // copy flag, unless a safe copy or backup is being made.
    if ((R.Flags & dsfCopy) && !(S.VizoBank && !S.MakingSafeCopy && !S.MakingBackup)) return;
    // A document in the clip library folder stays off the recent list and keeps its untitled
    // switch and format id, but is still marked as unmodified below.
    if (!InClipLibraryFolder(Doc.DocFileName)) {
        if (S.VizoBank) {
            if (Doc.DocFileName != VizoBankFileNameOf()) AddToRecentFiles(Doc.DocFileName);
        } else {
            Doc.SetSwitch(dsUntitled, false);
            S.RestoredFromSafeCopy = 0;
            Doc.FormatId = R.Format;
            Doc.SetSwitch(dsPageFieldsStale, true);
            AddToRecentFiles(Doc.DocFileName);
        }
    }
    // A bank written under another name stays modified, because its own file has not been brought
    // up to date.
    if (S.VizoBank && Doc.DocFileName != VizoBankFileNameOf()) return;
    Doc.SetModified(false);
    if (!(EditFlagsOption() & 0x4)) Doc.DiscardUndoSteps();
    // Taken after the undo steps may have been discarded, so that it matches the index that
    // remains.
    Doc.SavedIndex = Doc.UndoIndex;
}

} // namespace

int32_t WriteDocument(TDoc& Doc, const TDocSavingOptions& Request) {
    TDocWriter W(Doc, Request);
    if (Request.Flags & dsfSelectedShapesOnly) W.HasFootnotes = W.HasEndnotes = false;
    else FindNotesInRange(W);

    TStateSwitchGuard Writing(Doc, dsBeingWritten, true);
    Doc.DocProps.LastAuthor = Utf8ToWide(UserNameOption());

    const bool ToFile = !Request.ToMemory;
    const bool Quiet = WriterQuiet();
    bool ProgressShown = false;
    if (ToFile) {
        // The time is set before the writer runs so that it can go into the file. Copies and safe
        // copies leave it unchanged.
        if (!Doc.FileState.MakingSafeCopy && !(Request.Flags & dsfCopy)) Doc.DocProps.RevisionTime = CurrentDateTime();
        if (!Quiet) {
            BeginProgress(Request.Range.End.Par - Request.Range.Start.Par + 1, SavingStatusText(Doc, Request));
            ProgressShown = true;
        }
        const std::string& Target = Doc.FileState.WritePath.empty() ? Doc.DocFileName : Doc.FileState.WritePath;
        // Each retry tries to open the target again. Cancel returns before any output exists, so
        // only the progress display has to be closed.
        while (!W.File.Open(Target)) {
            if (ShowMessageBox(FormatMessage("Error writing file \"%s\".", Target), mkError, mbsCancelRetry) != mrRetry) {
                if (ProgressShown) EndProgress(false);
                return WriteFailed;
            }
        }
    }

    int32_t Result = WriteFailed;
    try {
        Result = RunWriter(W);
        if (Result == WriteSucceeded && ToFile) {
            // The last partly filled buffer must go out before the commit, or the end of the
            // document would be absent from the file.
            W.FlushOutput();
            if (!CommitWrittenFile(W)) Result = WriteFailed;
        }
    } catch (const std::exception&) {
        // A standard exception from the writer or the flush becomes a plain failure, so the
        // cleanup below still runs and the unfinished file is discarded.
        Result = WriteFailed;
    }
    if (ToFile) {
        // An HTML save skips the state update even when it succeeds, so the document keeps its
        // modified flag and format id.
        if (Result != WriteSucceeded) W.File.Discard();
        else if (!(Request.Flags & dsfHtml)) UpdateStateAfterSave(Doc, Request);
        if (ProgressShown) EndProgress(Result == WriteSucceeded);
        RequestUIUpdate();
    }
    return Result;
}

} // namespace qv
