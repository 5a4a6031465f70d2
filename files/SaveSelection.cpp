/*
 * Writes the selected part of a document to disk: the selection as a document file, selected
 * pictures as image files, or either one as a clip in the clip library folder. Both ways of saving
 * a selection as a document end in SaveSelectionToFile, which hands WriteDocument either the
 * document with a range or a temporary container holding the selection. Pictures go through
 * SavePictureFile, which builds the whole file in memory before writing it. Dialogs and
 * notifications are hooks that the program fills in, and a missing dialog counts as a cancel.
 * Folders, formats and the picture numbering are remembered between calls, while changes made to
 * the document for a single file are put back.
 */
#include "files/SaveSelection.h"

#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "files/DocWriter.h"
#include "files/SaveCommands.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/PNG.h"
#include "foundation/Quantizer.h"
#include "platform/Dib.h"
#include "platform/Exception.h"
#include "platform/Folders.h"
#include "platform/Gdi.h"
#include "platform/Gif.h"
#include "platform/Jpeg.h"
#include "platform/Metafile.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace qv {

// One instance, built at the first call and shared by every caller, so a hook set through the
// returned reference stays in force.
TSelectionSaveServices& SelectionSaveServices() {
    static TSelectionSaveServices Services;
    return Services;
}

TPictureNaming& PictureNaming() {
    static TPictureNaming Naming;
    return Naming;
}

// The table is indexed by the type number, so its order must follow the pft constants. A number
// out of range gives an empty string.
std::string PictureFileExtension(int32_t Type) {
    static const char* const Extensions[PictureFileTypeCount] = {"bmp", "emf", "wmf", "jpg", "gif", "png"};
    return Type >= 0 && Type < PictureFileTypeCount ? Extensions[Type] : std::string();
}

namespace {

constexpr char ClipFolderText[] = "Clips must be saved to the \"%s\" folder, or any of its subfolders.";
constexpr int32_t SavingDocumentSound = 2060;

void TellFileListsChanged() {
    if (SelectionSaveServices().FileListsChanged) SelectionSaveServices().FileListsChanged();
}

void TellClipLibraryChanged() {
    if (SelectionSaveServices().ClipLibraryChanged) SelectionSaveServices().ClipLibraryChanged();
}

// Trailing punctuation and spaces off a title or clip name, in code-page bytes or
// in UTF-16 (the no-break space is 160 in both).
template <typename TText> TText TrimTrailingPunctuation(TText Text) {
    // Takes one character off per round, so "Done!? " becomes "Done" and a text of nothing but
    // punctuation comes back empty.
    while (!Text.empty()) {
        // A signed char would make the no-break space negative; the unsigned value compares equal
        // to 160 and can be passed to ispunct, which is asked only about values below 128.
        const uint32_t C = std::make_unsigned_t<typename TText::value_type>(Text.back());
        if (C == ' ' || C == '\t' || C == 160 || (C < 128 && std::ispunct(int(C)))) Text.pop_back();
        else break;
    }
    return Text;
}

// The closing separator lets callers append a subfolder directly and cut the library part off a
// path by its length.
std::string ClipLibraryFolder() { return AddTrailingBackslash(Options.ClipLib.ClipLibFolder); }

// ---------------------------------------------------------------------------
// Picture files

void AppendLe16(std::string& Out, uint32_t V) {
    // Low byte first; bits above the sixteenth are dropped.
    Out += char(V & 0xFF);
    Out += char((V >> 8) & 0xFF);
}
void AppendLe32(std::string& Out, uint32_t V) {
    AppendLe16(Out, V & 0xFFFF);
    AppendLe16(Out, V >> 16);
}

// The bitmap at 24 bits (alpha on white) or as it is when it has a palette.
TDib PlainBitmap(TDib Bitmap) {
    // Alpha is flattened before the conversion because 24-bit pixels have no room for it. Bitmaps
    // of other depths pass through unchanged.
    if (Bitmap.BitsPerPixel == 32) {
        if (Bitmap.HasAlpha) Bitmap.FlattenAlphaOnWhite();
        Bitmap = Bitmap.Converted(24);
    }
    return Bitmap;
}

// BITMAPINFOHEADER, colour table and bottom-up rows.
std::string PackedDibOf(const TDib& Bitmap) {
    std::string Out;
    // Only bitmaps of up to 8 bits carry a colour table. EncodeBmp repeats this count to find the
    // pixels, so the two must agree.
    const int32_t Colors = Bitmap.BitsPerPixel <= 8 ? int32_t(Bitmap.Palette.size()) : 0;
    const uint32_t ImageSize = uint32_t(Bitmap.Stride()) * uint32_t(Bitmap.Height);
    AppendLe32(Out, 40);
    AppendLe32(Out, uint32_t(Bitmap.Width));
    // A positive height means that the bottom row is stored first, which is why the rows below are
    // written from the last to the first.
    AppendLe32(Out, uint32_t(Bitmap.Height));
    AppendLe16(Out, 1);
    AppendLe16(Out, uint32_t(Bitmap.BitsPerPixel));
    AppendLe32(Out, 0);
    AppendLe32(Out, ImageSize);
    // Pixels per metre across and down; 3780 is about 96 per inch.
    AppendLe32(Out, 3780);
    AppendLe32(Out, 3780);
    AppendLe32(Out, uint32_t(Colors));
    AppendLe32(Out, 0);
    // The mask clears the fourth byte of the entry, which is reserved in a colour table.
    for (int32_t I = 0; I < Colors; ++I) AppendLe32(Out, Bitmap.Palette[size_t(I)] & 0xFFFFFF);
    for (int32_t Y = Bitmap.Height - 1; Y >= 0; --Y)
        Out.append(reinterpret_cast<const char*>(Bitmap.Row(Y)), size_t(Bitmap.Stride()));
    return Out;
}

// The file header gives the offset of the pixels: 14 bytes of its own, 40 of the bitmap header and
// 4 for each colour. That is 54 without a palette and 1078 with 256 colours.
std::string EncodeBmp(const TDib& Bitmap) {
    const std::string Dib = PackedDibOf(Bitmap);
    const uint32_t Colors = Bitmap.BitsPerPixel <= 8 ? uint32_t(Bitmap.Palette.size()) : 0;
    std::string Out = "BM";
    AppendLe32(Out, uint32_t(14 + Dib.size()));
    AppendLe32(Out, 0);
    AppendLe32(Out, 14 + 40 + 4 * Colors);
    return Out + Dib;
}

// A placeable Windows metafile that draws the bitmap.
std::string EncodeBitmapWmf(const TDib& Bitmap) {
    // Width and height are written below as 16-bit values that readers take as signed, so a larger
    // size would be cut or turn negative.
    if (Bitmap.Width > 32767 || Bitmap.Height > 32767) throw Exception("The picture is too large for a Windows metafile.");
    const std::string Dib = PackedDibOf(Bitmap);
    std::string Records;
    // Record sizes count 16-bit words, including three for the size and function fields. Params
    // must therefore have an even number of bytes; the end record, with no parameters, has size 3.
    auto Record = [&](uint16_t Function, const std::string& Params) {
        AppendLe32(Records, uint32_t(3 + Params.size() / 2));
        AppendLe16(Records, Function);
        Records += Params;
    };
    std::string P;
    // Metafile parameters are stored in reverse order, so height comes before width here and in
    // the bitmap record.
    AppendLe16(P, uint32_t(Bitmap.Height));
    AppendLe16(P, uint32_t(Bitmap.Width));
    Record(0x020C, P);   // window extent
    P.clear();
    AppendLe32(P, 0x00CC0020);   // copy the source
    AppendLe16(P, 0);            // colours as RGB values
    // Source height, width, top and left, then the same four for the destination. Equal sizes draw
    // the bitmap unscaled.
    for (uint32_t V : {uint32_t(Bitmap.Height), uint32_t(Bitmap.Width), 0u, 0u, uint32_t(Bitmap.Height),
                       uint32_t(Bitmap.Width), 0u, 0u})
        AppendLe16(P, V);
    P += Dib;
    // Pads to a whole word, since the record size is halved from the byte count.
    if (P.size() % 2) P += '\0';
    // The bitmap record holds a full bitmap header, so it is longer than the other two records and
    // its size can serve as the maximum in the file header.
    const uint32_t LargestRecord = uint32_t(3 + P.size() / 2);
    Record(0x0F43, P);           // stretched DIB
    Record(0x0000, std::string());
    std::string Out;
    // Placeable header at 96 units per inch.
    std::string Head;
    AppendLe32(Head, 0x9AC6CDD7);
    AppendLe16(Head, 0);
    AppendLe16(Head, 0);
    AppendLe16(Head, 0);
    // The bounding box runs from 0, 0 to the bitmap's size, so one unit is one pixel.
    AppendLe16(Head, uint32_t(Bitmap.Width));
    AppendLe16(Head, uint32_t(Bitmap.Height));
    AppendLe16(Head, 96);
    AppendLe32(Head, 0);
    // The checksum is the exclusive-or of the ten 16-bit words written so far, so it has to be
    // computed after all the other header fields are in place.
    uint16_t Sum = 0;
    for (size_t I = 0; I < Head.size(); I += 2) Sum ^= uint16_t(uint8_t(Head[I]) | (uint8_t(Head[I + 1]) << 8));
    AppendLe16(Head, Sum);
    Out += Head;
    AppendLe16(Out, 1);
    AppendLe16(Out, 9);
    AppendLe16(Out, 0x0300);
    // Total length in words: nine for this header plus the records. The placeable header in front
    // is not counted.
    AppendLe32(Out, uint32_t(9 + Records.size() / 2));
    AppendLe16(Out, 0);
    AppendLe32(Out, LargestRecord);
    AppendLe16(Out, 0);
    return Out + Records;
}

std::string EncodePng(const TDib& Bitmap) {
    TPNGImage Png;
    Png = Bitmap;
    TMemory Stream;
    Png.SaveToStream(Stream);
    return Stream.AsText();
}

std::string EncodeBitmapEmf(const TDib& Bitmap) {
    HBITMAP Gdi = DibToGdiBitmap(Bitmap);
    // Thrown rather than returned as empty data, so that SavePictureFile reports the failure and
    // writes nothing.
    if (!Gdi) throw Exception("The picture cannot be drawn.");
    const std::vector<uint8_t> Bytes = MakeBitmapEnhMetafile(*Gdi);
    return std::string(Bytes.begin(), Bytes.end());
}

// BMP, GIF and PNG output comes through here. Alpha is merged with white first, so the palette is
// made from the colours that are finally seen.
TDib PaletteReduced(TDib Bitmap) {
    Bitmap = PlainBitmap(std::move(Bitmap));
    ReduceBitmapToPalette(Bitmap);
    return Bitmap;
}

// A picture already stored in the wanted format is returned byte for byte, which spares a JPEG a
// second lossy encoding. Otherwise its bitmap is drawn and encoded anew.
std::string PictureFileBytes(TDocGraphic& Picture, int32_t Type) {
    const std::string Stored = Picture.ReadData();
    // One picture kind covers both sorts of metafile, so the data itself has to tell which one it
    // is.
    const TMetafile::TKind MetaKind =
        Picture.Kind == pkMetafile ? TMetafile(Stored.data(), Stored.size()).Kind() : TMetafile::mkNone;
    // Called only by the cases that need pixels, so stored data can be returned even when the
    // picture cannot be drawn.
    auto Bitmap = [&] {
        TDib B = Picture.GetBitmap();
        if (B.Empty()) throw Exception("The picture cannot be drawn.");
        return B;
    };
    switch (Type) {
    case pftBmp: return EncodeBmp(PaletteReduced(Bitmap()));
    case pftEmf:
        if (MetaKind == TMetafile::mkEmf) return Stored;
        return EncodeBitmapEmf(PlainBitmap(Bitmap()));
    case pftWmf:
        // A Windows metafile is kept as it is; every other picture goes in as its bitmap.
        if (MetaKind == TMetafile::mkWmf) return Stored;
        return EncodeBitmapWmf(PlainBitmap(Bitmap()));
    case pftJpg:
        if (Picture.Kind == pkJpeg) return Stored;
        return EncodeJpeg(PlainBitmap(Bitmap()), 90);
    case pftGif: return EncodeGif(PaletteReduced(Bitmap()));
    case pftPng:
        if (Picture.Kind == pkPng) return Stored;
        return EncodePng(PaletteReduced(Bitmap()));
    default: throw Exception("Unknown picture file type.");
    }
}

// ---------------------------------------------------------------------------
// Selection helpers

bool SelectionHasShapes(TDoc& Doc) { return !Doc.ShapeSelection.empty() || !Doc.AnchoredShapeSelection.empty(); }

// The selection start as a position, and its single range when it has one.
const TDocRange* SingleSelectedRange(TDoc& Doc) {
    // Null for no selection as well as for several ranges, so callers must treat null as "not one
    // range" and not as "nothing selected".
    if (!Doc.Selection || Doc.Selection->RangeCount() != 1) return nullptr;
    return Doc.Selection->GetRange(0);
}

// The sentence at the selection's start, in the characters its fonts give it.
WideString SentenceTitle(TDoc& Doc) {
    if (!Doc.Selection || Doc.Selection->RangeCount() == 0) return {};
    // Looks up the sentence around the start of the first range, so the title may hold words that
    // are not selected.
    const TDocRange Sentence = Doc.GetSentenceAt(Doc.Selection->GetRange(0)->Start);
    return TrimTrailingPunctuation(Doc.GetRangeTextW(Sentence, 0));
}

} // namespace

// ---------------------------------------------------------------------------
// Save Selection As

bool SaveSelectionToFile(TDoc& Doc, const std::string& Path, int32_t Format) {
    // The conversion question may change the document's encoding and line breaks
    // for this file only: they are put back afterwards.
    const int32_t SavedEncoding = Doc.TextEncoding;
    const uint8_t SavedBreaks = Doc.LineBreakStyle;
    // The destructor puts the settings back on every way out, including a cancelled question and a
    // failed write.
    struct TRestoreTextSettings {
        TDoc& D;
        int32_t Encoding;
        uint8_t Breaks;
        ~TRestoreTextSettings() {
            D.TextEncoding = Encoding;
            D.LineBreakStyle = Breaks;
        }
    } RestoreText{Doc, SavedEncoding, SavedBreaks};
    if (Format == dfText && !PromptTextConversion(Doc, Doc.Selection.get())) return false;
    TDocSavingOptions Request;
    Request.Format = Format;
    Request.Flags = dsfCopy;
    // Read only after the conversion question, because the answer may have changed both settings.
    Request.Encoding = Doc.TextEncoding;
    Request.LineBreaks = Doc.LineBreakStyle;
    Request.FileName = Doc.DocFileName;

    TDoc* Source = &Doc;
    std::unique_ptr<TDoc> Container;
    const TDocRange* Single = SingleSelectedRange(Doc);
    // One plain range can be written straight from the document. Several ranges, selected shapes,
    // or a table selection going to DOCX are first copied to a container document.
    if (Single && !SelectionHasShapes(Doc) && !(Format == dfDocx && Doc.FileState.TableSelectionKind != 0)) {
        Request.Range = *Single;
    } else {
        if (!SelectionSaveServices().MakeSelectionContainer) return false;
        Container = SelectionSaveServices().MakeSelectionContainer(Doc);
        if (!Container) return false;
        // Container owns the document that Source points to, so it must live until the write is
        // over.
        Source = Container.get();
        Request.Range = Source->GetMainTextRange();
        if (!SelectionHasShapes(Doc)) {
            // Without shapes the container's final paragraph mark is not part of the selection.
            TDocRange& R = Request.Range;
            // A last paragraph with nothing but its mark is dropped, and the range ends before the
            // mark of the paragraph above: if that one has length 6, the end offset becomes 5.
            // Otherwise the end steps back over the last mark, from 6 to 5 for example.
            if (R.End.Par > R.Start.Par && Source->ParLength(R.End.Par) <= 1) {
                --R.End.Par;
                R.End.Offset = std::max(0, Source->ParLength(R.End.Par) - 1);
            } else {
                R.End.Offset = std::max(0, R.End.Offset - 1);
            }
        }
    }

    // Asked before any name is changed, so a cancel here leaves nothing to undo.
    if (!CheckTargetCreatable(Path)) return false;

    TDocFileState& S = Source->FileState;
    // The document carries the target's name and path only during the write. Source may be the
    // user's open document, so the old values have to return whatever the result.
    const std::string SavedName = Source->DocFileName;
    const std::string SavedWritePath = S.WritePath;
    const bool SavedMark = S.SavingSelection;
    S.SavingSelection = true;
    S.WritePath = Path;
    Source->DocFileName = Path;
    int32_t Result = WriteFailed;
    try {
        Result = WriteDocument(*Source, Request);
    } catch (const std::exception&) {
        Result = WriteFailed;
    }
    Source->DocFileName = SavedName;
    S.WritePath = SavedWritePath;
    S.SavingSelection = SavedMark;
    return Result == WriteSucceeded;
}

void SaveSelectionAs(TDoc& Doc) {
    const TDocProps SavedProps = Doc.DocProps;
    const std::string SavedPassword = Doc.FileState.Password;
    // The title, the properties dialog and the password question change the document for this one
    // file; the destructor undoes them at every return. It holds references, so the saved copies
    // must be declared before it.
    struct TRestore {
        TDoc& D;
        const TDocProps& Props;
        const std::string& Password;
        ~TRestore() {
            D.DocProps = Props;
            D.FileState.Password = Password;
        }
    } Restore{Doc, SavedProps, SavedPassword};

    int32_t Preset = LastSelectionSaveFormat();
    // Goes round again only when the user declines to lose formatting; every other outcome
    // returns.
    for (;;) {
        TSaveDialogRequest Dialog;
        Dialog.Title = "Save Selection As";
        // The default name gets the extension of the preset format, so the name and the file type
        // agree when the dialog opens.
        const std::string Bare = RemoveFileExt(ExtractFileName(Doc.MakeDefaultFileName())) + "." + DocFormatExtension(Preset);
        const std::string Folder = (Options.LoadSave.Flags & 0x80) ? GetDefaultFilesFolder() : GetCurrentFolder();
        Dialog.FileName = AddTrailingBackslash(Folder) + Bare;
        Dialog.Format = Preset;
        if (!SaveServices().RunSaveDialog || !SaveServices().RunSaveDialog(Dialog)) return;
        if (OtherDocHasName(Doc, Dialog.FileName)) {
            ShowOverwriteOpenDocWarning(Dialog.FileName);
            return;
        }
        const int32_t Format = Dialog.Format;
        TDocRange Extent{};
        if (Doc.Selection) Doc.Selection->GetExtent(Extent);
        if (WarnLostFormatting(Doc, Doc.Selection ? &Extent : nullptr, Format)) {
            // The next round offers a format that can be written now in place of the one just
            // declined.
            Preset = DefaultWritableFormat();
            Doc.FileState.FormatLossWarned = false;
            continue;
        }
        if (Format == dfEncrypted && !AskSavingPassword(Doc)) return;
        // Done before the title is taken, since the title depends on where the first range starts.
        if (Doc.Selection) Doc.NormalizeFragment(*Doc.Selection);
        const WideString Title = SentenceTitle(Doc);
        // Without a sentence at the selection the document keeps its own title.
        if (!Title.empty()) Doc.DocProps.Title = Title;
        if (!PromptProperties(Doc, true)) return;
        if (SaveSelectionToFile(Doc, Dialog.FileName, Format)) {
            // Remembered only after a successful write, so a failed or cancelled save does not
            // change the format offered next time.
            Options.Internal.SaveSelAs_DefDocFmt = Format;
            PlayEventSound(SavingDocumentSound);
        }
        TellFileListsChanged();
        return;
    }
}

// ---------------------------------------------------------------------------
// Pictures

bool SavePictureFile(TDocGraphic& Picture, const std::string& Path, int32_t Type) {
    const bool WasUnloaded = Picture.Unloaded;
    bool Ok = false;
    try {
        // The picture data may have been dropped from memory and must be loaded before it is read.
        Picture.SetUnloaded(false);
        const std::string Bytes = PictureFileBytes(Picture, Type);
        // Reached only when all bytes are ready, so a picture that cannot be encoded leaves an
        // existing file at this path untouched.
        WriteFileAtomic(Path, Bytes.data(), Bytes.size());
        Ok = true;
    } catch (const EAbort&) {
        // An abort goes on to the caller without an error box.
        throw;
    } catch (const std::exception& E) {
        ShowErrorBox(FormatMessage("Error writing file \"%s\".", Path));
    }
    // Dropped again only if it was unloaded before the call and memory is short; otherwise it
    // stays loaded for the next use.
    if (WasUnloaded && PictureMemoryExceeded()) Picture.SetUnloaded(true);
    if (Ok && IsInClipLibrary(Path)) TellClipLibraryChanged();
    return Ok;
}

namespace {

// The first "%s" takes the number and the second the extension: "Picture%s.%s" with number 7,
// three digits and PNG gives "Picture007.png". A number wider than Digits is kept whole.
std::string PictureNameFromPattern(const TPictureNaming& N, int32_t Type) {
    std::string Number = std::to_string(N.Number);
    if (int32_t(Number.size()) < N.Digits) Number.insert(0, size_t(N.Digits) - Number.size(), '0');
    std::string Name = N.Pattern;
    const size_t First = Name.find("%s");
    if (First != std::string::npos) Name.replace(First, 2, Number);
    // The search resumes behind the inserted number, or from the start if there was no first mark.
    const size_t Second = Name.find("%s", First == std::string::npos ? 0 : First + Number.size());
    if (Second != std::string::npos) Name.replace(Second, 2, PictureFileExtension(Type));
    return Name;
}

// Starts again at 1 after the largest 32-bit value, where adding one would overflow.
void AdvancePictureNumber(TPictureNaming& N) { N.Number = N.Number >= 2147483647 ? 1 : N.Number + 1; }

// The pattern, number and width learnt from the name the user chose.
void LearnPictureName(TPictureNaming& N, const std::string& ChosenPath, int32_t PictureCount) {
    // Trailing digits become the counter: "IMG_0042.png" gives the pattern "IMG_%s.%s", number 42
    // and four digits, so the next name is "IMG_0043".
    const std::string Bare = RemoveFileExt(ExtractFileName(ChosenPath));
    size_t Digits = 0;
    while (Digits < Bare.size() && std::isdigit(static_cast<unsigned char>(Bare[Bare.size() - 1 - Digits]))) ++Digits;
    // Ten digits are the most a 32-bit number can have, and they always fit the long long. Larger
    // values, such as 3000000000, are caught by the next test and treated as plain text.
    if (Digits > 0 && Digits <= 10) {
        const long long Value = std::stoll(Bare.substr(Bare.size() - Digits));
        if (Value <= 2147483647) {
            N.Pattern = Bare.substr(0, Bare.size() - Digits) + "%s.%s";
            N.Number = int32_t(Value);
            N.Digits = int32_t(Digits);
            return;
        }
    }
    // A single picture named without a number does not set a new pattern, and the count goes on
    // from where it was.
    if (PictureCount <= 1) {
        N.Pattern = "Picture%s.%s";
    } else {
        // With several pictures the chosen name becomes the stem. The first file keeps the name
        // "Holiday" as chosen, and SavePicture then advances the number, so the second one is
        // numbered 2.
        N.Number = 1;
        N.Pattern = (Bare.empty() ? std::string("Picture") : Bare) + "%s.%s";
    }
}

} // namespace

bool SavePicture(TDoc& Doc, TShape& Shape, bool WithDialog, int32_t PictureCount) {
    (void)Doc;
    // For the first of several pictures this false also ends the run in SaveSelectedPictures.
    if (!Shape.Picture) return false;
    TPictureNaming& N = PictureNaming();
    std::string Folder = N.LastFolder;
    // The folder last chosen in the dialog comes first, then the user's pictures folder if it
    // exists, then the current folder.
    if (Folder.empty()) {
        const std::string Pictures = GetXdgUserFolder("PICTURES", "Pictures");
        if (FolderExists(Pictures)) Folder = Pictures;
    }
    if (Folder.empty()) Folder = GetCurrentFolder();
    Folder = AddTrailingBackslash(Folder);
    // Kept between calls, so the pictures saved without a dialog take the type chosen for the
    // first one.
    static int32_t DialogType = pftPng;
    std::string Path = Folder + PictureNameFromPattern(N, DialogType);
    if (WithDialog) {
        TPictureDialogRequest Dialog;
        Dialog.Title = "Save Picture As";
        Dialog.FileName = Path;
        Dialog.Type = DialogType;
        Dialog.InitialFolder = Folder;
        if (!SelectionSaveServices().RunPictureDialog || !SelectionSaveServices().RunPictureDialog(Dialog)) return false;
        // Checked before it is stored, because the static would carry a bad type into later calls.
        if (Dialog.Type < 0 || Dialog.Type >= PictureFileTypeCount) return false;
        DialogType = Dialog.Type;
        Path = Dialog.FileName;
        N.LastFolder = ExtractFilePath(Path);
        LearnPictureName(N, Path, PictureCount);
        // Moves past the name just used, so the next picture starts with the following number.
        AdvancePictureNumber(N);
    } else {
        // Names already taken are skipped; the number moves on with each name tried.
        for (int32_t Tries = 0;; ++Tries) {
            Path = Folder + PictureNameFromPattern(N, DialogType);
            AdvancePictureNumber(N);
            if (!FileExists(Path) || Tries > 1000000) break;
        }
    }
    SavePictureFile(*Shape.Picture, Path, DialogType);
    // True means that the user went on, not that the file was written. A write error has already
    // been shown, and the remaining pictures are still tried.
    return true;
}

void SaveSelectedPictures(TDoc& Doc) {
    std::vector<TShape*> Pictures;
    Doc.CollectSelectedObjects(&Pictures, nullptr, 1);
    if (Pictures.empty()) return;
    const bool Progress = Pictures.size() > 1;
    if (Progress) BeginProgress(int32_t(Pictures.size()), "Saving pictures...");
    // Only the first picture shows the dialog; its answer sets the folder, name pattern and type
    // for the rest, and a cancel saves none of them.
    const bool First = SavePicture(Doc, *Pictures[0], true, int32_t(Pictures.size()));
    if (First) {
        if (Progress) SetProgressPosition(1);
        for (size_t I = 1; I < Pictures.size(); ++I) {
            SavePicture(Doc, *Pictures[I], false, int32_t(Pictures.size()));
            if (Progress) SetProgressPosition(int32_t(I + 1));
        }
    }
    if (Progress) EndProgress(First);
}

// ---------------------------------------------------------------------------
// Clips

std::string NextFreeName(const std::string& Pattern) {
    // Counts from 1 each time and so fills gaps: with "Clip 1" and "Clip 3" present it returns
    // "Clip 2". The pattern needs a "%d", since without one every round tests the same name.
    for (int64_t N = 1; N < 2147483647; ++N) {
        std::string Candidate = Pattern;
        const size_t At = Candidate.find("%d");
        if (At != std::string::npos) Candidate.replace(At, 2, std::to_string(N));
        if (!FileExists(Candidate)) return Candidate;
    }
    return {};
}

bool IsInClipLibrary(const std::string& Path) {
    // With no library folder set, no path counts as inside it.
    if (Options.ClipLib.ClipLibFolder.empty()) return false;
    const std::string Folder = ShellNormalizePath(ClipLibraryFolder());
    const std::string Full = ShellNormalizePath(Path);
    // The first test accepts anything whose path begins with the folder, the second the folder
    // itself given without its closing separator.
    return Full.compare(0, Folder.size(), Folder) == 0 || AddTrailingBackslash(Full) == Folder;
}

std::string ClipNameFromSelection(TDoc& Doc) {
    if (!Doc.Selection || Doc.Selection->RangeCount() == 0) return {};
    TDocRange Extent;
    Doc.Selection->GetExtent(Extent);
    TDocRange R = Extent;
    // The last position of a paragraph is its mark, which is left out. A selection over several
    // paragraphs is named after the first one only.
    const int32_t ParEnd = std::max(0, Doc.ParLength(R.Start.Par) - 1);
    if (R.End.Par != R.Start.Par || R.End.Offset > ParEnd) {
        R.End.Par = R.Start.Par;
        R.End.Offset = ParEnd;
    }
    const TDocRange Sentence = Doc.GetSentenceAt(R.Start);
    const bool InsideSentence = Sentence.Start.Par == R.Start.Par && Sentence.Start.Offset < R.Start.Offset;
    const bool ReachesEnd = Sentence.End.Par < Extent.End.Par ||
                            (Sentence.End.Par == Extent.End.Par && Sentence.End.Offset <= Extent.End.Offset);
    // A selection that starts inside a sentence and runs past its end is named by the rest of that
    // sentence: from "One two. Three four." with "two. Three" selected, the name is "two". One
    // that starts at the beginning of a sentence is not shortened.
    if (InsideSentence && ReachesEnd && Sentence.End.Par == R.Start.Par && Sentence.End.Offset < R.End.Offset)
        R.End.Offset = Sentence.End.Offset;
    std::string Name = TrimTrailingPunctuation(Doc.GetRangeText(R));
    if (Name.size() > 50) Name.resize(50);
    for (char& C : Name) {
        const unsigned char U = static_cast<unsigned char>(C);
        // Control characters and those not allowed in Windows file names become spaces, and the
        // spaces at both ends are cut off below.
        if (U < 32 || std::strchr("\\/:*?\"<>|", C)) C = ' ';
    }
    const size_t First = Name.find_first_not_of(' ');
    // Nothing usable is left, and the caller falls back on a numbered name.
    if (First == std::string::npos) return {};
    return Name.substr(First, Name.find_last_not_of(' ') - First + 1);
}

void AddToClipLibrary(TDoc& Doc) {
    const std::string Folder = ClipLibraryFolder();
    if (Options.ClipLib.ClipLibFolder.empty()) return;
    // Made in advance so that "Images", the fallback folder for picture clips, is there when the
    // dialog opens.
    CreateFolderTree(Folder + "Images");
    CreateFolderTree(Folder + "Tables");
    if (Doc.Selection) Doc.NormalizeFragment(*Doc.Selection);

    std::vector<TShape*> Pictures;
    const int32_t Objects = Doc.CollectSelectedObjects(&Pictures, nullptr, 1);
    TShape* Picture = nullptr;
    if (Objects == 1 && Pictures.size() == 1 && !Pictures[0]->IsHorizontalRule()) {
        // A selection of exactly the one picture.
        const TDocRange* Single = SingleSelectedRange(Doc);
        // A lone picture takes one position in the text. If the range is longer, there is text
        // beside it and the selection is saved as a document clip instead.
        if (!Single || (Single->Start.Par == Single->End.Par && Single->End.Offset - Single->Start.Offset <= 1))
            Picture = Pictures[0];
    }

    if (!Picture) {
        // A reference to the option itself, so each assignment to Sub is remembered for the next
        // clip.
        std::string& Sub = Options.ClipLib.AddTextClip_RecentFolder;
        if (!Sub.empty() && !FolderExists(Folder + Sub)) Sub.clear();
        // The password question may change it. The loop below is left by break and not by return,
        // so that the restoring line after it is reached.
        const std::string SavedPassword = Doc.FileState.Password;
        int32_t Format = LastSelectionSaveFormat();
        for (;;) {
            const std::string Base = Folder + (Sub.empty() ? std::string() : AddTrailingBackslash(Sub));
            const std::string ClipName = ClipNameFromSelection(Doc);
            TSaveDialogRequest Dialog;
            Dialog.Title = "Add To Clip Library";
            Dialog.Format = Format;
            // Only the numbered name is checked against existing files; a name taken from the text
            // is offered as it is.
            Dialog.FileName = ClipName.empty() ? NextFreeName(Base + "Clip %d." + DocFormatExtension(Format))
                                               : Base + ClipName + "." + DocFormatExtension(Format);
            if (!SaveServices().RunSaveDialog || !SaveServices().RunSaveDialog(Dialog)) break;
            Format = Dialog.Format;
            if (!IsInClipLibrary(Dialog.FileName)) {
                // A file outside the library is refused and the dialog opens again with the format
                // just chosen.
                ShowInfoBox(FormatMessage(ClipFolderText, Options.ClipLib.ClipLibFolder));
                continue;
            }
            if (OtherDocHasName(Doc, Dialog.FileName)) {
                ShowOverwriteOpenDocWarning(Dialog.FileName);
                continue;
            }
            TDocRange Extent{};
            if (Doc.Selection) Doc.Selection->GetExtent(Extent);
            if (WarnLostFormatting(Doc, Doc.Selection ? &Extent : nullptr, Format)) {
                Format = DefaultWritableFormat();
                // Keeps the chosen folder relative to the library for the next round:
                // "/clips/Work/a.rtf" in "/clips/" gives "Work". The minimum keeps substr from
                // throwing if the path is shorter than the folder.
                Sub = ExtractFilePath(Dialog.FileName).substr(std::min(Folder.size(), ExtractFilePath(Dialog.FileName).size()));
                while (!Sub.empty() && Sub.back() == '/') Sub.pop_back();
                Doc.FileState.FormatLossWarned = false;
                continue;
            }
            if (Format == dfEncrypted && !AskSavingPassword(Doc)) break;
            if (SaveSelectionToFile(Doc, Dialog.FileName, Format)) {
                PlayEventSound(SavingDocumentSound);
                Options.ClipLib.RecentClip = Dialog.FileName;
                const std::string Path = ExtractFilePath(Dialog.FileName);
                // A clip saved directly in the library folder leaves Sub empty, which stands for
                // the library folder itself.
                Sub = Path.size() > Folder.size() ? Path.substr(Folder.size()) : std::string();
                while (!Sub.empty() && Sub.back() == '/') Sub.pop_back();
                TellClipLibraryChanged();
                RequestUIUpdate();
            }
            break;
        }
        Doc.FileState.Password = SavedPassword;
        return;
    }

    std::string& Sub = Options.ClipLib.AddGraphicClip_RecentFolder;
    if (Sub.empty() || !FolderExists(Folder + Sub)) Sub = "Images";
    // Separate from the type SavePicture remembers, so saving clips does not change what Save
    // Picture As offers.
    static int32_t ClipPictureType = pftPng;
    for (;;) {
        TPictureDialogRequest Dialog;
        Dialog.Title = "Add To Clip Library";
        Dialog.InitialFolder = Folder + Sub;
        Dialog.Type = ClipPictureType;
        Dialog.FileName = NextFreeName(AddTrailingBackslash(Folder + Sub) + "Clip %d." + PictureFileExtension(ClipPictureType));
        if (!SelectionSaveServices().RunPictureDialog || !SelectionSaveServices().RunPictureDialog(Dialog)) return;
        if (!IsInClipLibrary(Dialog.FileName)) {
            ShowInfoBox(FormatMessage(ClipFolderText, Options.ClipLib.ClipLibFolder));
            continue;
        }
        // Brings the type into range before it is kept, since it selects the extension and the
        // encoder.
        ClipPictureType = std::clamp(Dialog.Type, 0, int32_t(PictureFileTypeCount) - 1);
        // SavePictureFile reports the change to the clip library itself, so only the user
        // interface is refreshed here.
        if (SavePictureFile(*Picture->Picture, Dialog.FileName, ClipPictureType)) {
            Options.ClipLib.RecentClip = Dialog.FileName;
            const std::string Path = ExtractFilePath(Dialog.FileName);
            // Unlike text clips, a picture saved directly in the library folder sets the next
            // suggestion back to "Images".
            Sub = Path.size() > Folder.size() ? Path.substr(Folder.size()) : std::string("Images");
            while (!Sub.empty() && Sub.back() == '/') Sub.pop_back();
            RequestUIUpdate();
        }
        return;
    }
}

} // namespace qv
