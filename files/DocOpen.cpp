#include "files/DocOpen.h"
#include "files/EncryptedDocs.h"
#include "files/FormatRegistry.h"
#include "foundation/Encrypt.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "files/PostLoad.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Zip.h"
#include "formats/DocxReader.h"
#include "formats/OdtReader.h"
#include "formats/WinWordReader.h"
#include "platform/CompoundFile.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/HeapUsage.h"
#include "platform/KeptFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qv {

namespace {

// The shared read buffer, and how many loads are running (a nested load takes a
// block of its own).
uint8_t SharedReadBuffer[ReadBufferSize];
int32_t LoadsRunning = 0;

struct TLoadCounter {
    TLoadCounter() { ++LoadsRunning; }
    ~TLoadCounter() { --LoadsRunning; }
};

// Messages go through the message boxes; with no-prompts nothing is asked.
int OpenAsk(TOpenResult* Result, const std::string& Text, uint8_t Kind, uint16_t Buttons) {
    if (Result) Result->ErrorMessage = Text;
    return ShowMessageBox(Text, Kind, Buttons);
}

bool OpenMakeWorkingCopy(TDocReader& Reader, const std::string& Path, TOpenResult* Result) {
    for (;;) {
        // The temporary name is made exclusively (an empty file of our own), so the
        // copy goes over that file and nothing else.
        const std::string Copy = MakeTempFileNameExt(0);
        std::error_code Error;
        if (!Copy.empty() &&
            std::filesystem::copy_file(Path, Copy, std::filesystem::copy_options::overwrite_existing, Error)) {
            std::filesystem::permissions(Copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace, Error);
            Reader.CopyMade = true;
            Reader.CopyPath = Copy;
            return true;
        }
        if (OpenAsk(Result, FormatMessage("Error making a copy of file \"%s\".", Path), mkError, mbsCancelRetry) !=
            mrRetry)
            return false;
    }
}

void OpenDeleteWorkingCopy(TDocReader& Reader) {
    if (Reader.CopyMade && !Reader.CopyPath.empty()) std::remove(Reader.CopyPath.c_str());
    Reader.CopyMade = false;
}

bool OpenSourceFile(TDocReader& Reader, TOpenResult* Result) {
    TDoc& Doc = Reader.Doc;
    const std::string& Path = Reader.Options.FileName;
    for (;;) {
        auto File = std::make_unique<TKeptFile>();
        if (File->Open(Path, true)) {
            if (Reader.Flags.ReadOnly) {
                File->Close();
                if (!File->Open(Path, false)) continue;
                Doc.FileState.ReadOnly = true;
            }
            Reader.OpenedPath = Path;
            Doc.File = std::move(File);
            return true;
        }
        const TKeptFileError Error = File->LastError();
        if (Error == TKeptFileError::SharingViolation) {
            if (!Reader.Flags.NoCopyQuestion && !Reader.Flags.CopyLockedWithoutAsking &&
                !HasCommandLineSwitch(clsShutDown)) {
                const std::string Text = FormatMessage("File \"%s\" is used by another program. Make a copy?", Path);
                if (Result) Result->ErrorMessage = Text;
                if (ShowOptionalMessageBox(Text, mkConfirmation, 0) != mrYes) return false;
            }
            if (!OpenMakeWorkingCopy(Reader, Path, Result)) return false;
            if (!File->Open(Reader.CopyPath, true)) return false;
            Reader.OpenedPath = Reader.CopyPath;
            Doc.FileState.OpenedFromCopy = true;
            Doc.File = std::move(File);
            return true;
        }
        if (Error == TKeptFileError::AccessDenied && File->Open(Path, false)) {
            Doc.FileState.ReadOnly = true;
            Reader.OpenedPath = Path;
            Doc.File = std::move(File);
            return true;
        }
        if (OpenAsk(Result, FormatMessage("Cannot open file \"%s\".", Path), mkError, mbsCancelRetry) != mrRetry)
            return false;
    }
}

// The archive the detection opened, kept for the reader of the same file so
// that a large package is not read and listed twice.
struct TDetectedZip {
    std::string Path;
    // The file as it was when read: a file changed since is read again.
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Time{};
    std::unique_ptr<TUnpackedZip> Zip;
};
TDetectedZip& DetectedZip() {
    static TDetectedZip Kept;
    return Kept;
}

TUnpackedZip& ZipForDetection(const std::string& Path) {
    TDetectedZip& Kept = DetectedZip();
    std::error_code Error;
    const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
    const std::filesystem::file_time_type Time = std::filesystem::last_write_time(Path, Error);
    if (!Kept.Zip || Kept.Path != Path || Kept.Size != Size || Kept.Time != Time) {
        Kept.Zip.reset();
        Kept.Zip = std::make_unique<TUnpackedZip>(Path, "");
        Kept.Path = Path;
        Kept.Size = Size;
        Kept.Time = Time;
    }
    return *Kept.Zip;
}

bool OpenIsZipOf(const std::string& Path, const uint8_t* Data, int32_t Size, bool Docx) {
    if (Size < 4 || std::memcmp(Data, "PK\x03\x04", 4) != 0 || Path.empty()) return false;
    try {
        TUnpackedZip& Zip = ZipForDetection(Path);
        if (Docx) {
            const int Index = Zip.IndexOf("[Content_Types].xml");
            if (Index < 0) return false;
            const std::string Types = Zip.ReadMember(Index);
            // The macro-enabled forms too: their macros are neither run nor kept.
            for (const char* Kind : {"document.main+xml", "template.main+xml", "document.macroEnabled.main+xml",
                                     "template.macroEnabledTemplate.main+xml"})
                if (Types.find(Kind) != std::string::npos) return true;
            return false;
        }
        const int Index = Zip.IndexOf("mimetype");
        if (Index < 0) return false;
        // The template form reads as the text it holds, and so does the web form
        // (HTML converted to a text document): its content is the same vocabulary.
        const std::string Type = Zip.ReadMember(Index);
        return Type == "application/vnd.oasis.opendocument.text" ||
               Type == "application/vnd.oasis.opendocument.text-template" ||
               Type == "application/vnd.oasis.opendocument.text-web";
    } catch (const EZipMemberTooLarge&) {
        // A zip bomb in the very member that names the package: taken for a
        // package, whose reader refuses it as damaged (read as text it would
        // only show its bytes).
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The name "WordDocument" as a directory entry writes it (UTF-16, at the start of
// a 128-byte entry): a compound file too damaged to read still shows it.
bool OpenHasWordDocumentEntry(const std::string& Path) {
    static const std::string Name("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0\0\0", 26);
    std::error_code Error;
    const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
    if (Error || Size > 64 * 1024 * 1024) return false;
    std::ifstream In(Path, std::ios::binary);
    if (!In) return false;
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    for (size_t At = Bytes.find(Name); At != std::string::npos; At = Bytes.find(Name, At + 1))
        if (At % 128 == 0) return true;
    return false;
}

bool OpenIsWordStorage(const std::string& Path, const uint8_t* Data, int32_t Size) {
    if (Size >= 4 && IsOldWinWordFile(Data, size_t(Size))) return true;   // refused by the reader with its message
    if (Size < 512 || !TCompoundFile::HasSignature(Data, size_t(Size)) || Path.empty()) return false;
    // A Word binary file, or a Word or encrypted file the Word reader refuses with its
    // message: a file that holds a Word document's stream is never read as text.
    try {
        return ClassifyWordStorage(TCompoundFile::FromFile(Path)) != TWordStorageKind::None;
    } catch (const Exception&) {
        return OpenHasWordDocumentEntry(Path);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The workspace

TDocReader::TDocReader(TDoc& D, TDocOpeningOptions& O) : Doc(D), Options(O) {
    DefaultCharFormat = qv::DefaultCharFormat;
    DefaultParFormat = qv::DefaultParFormat;
    ReaderStyles = std::make_unique<TStyleList>(&D);
}

TDocReader::~TDocReader() = default;

bool TDocReader::ReadNextBlock() {
    if (!File) {
        AtEof = true;
        return true;
    }
    BufFileOffset += BufPos - BufStart;
    const int64_t Carried = BufEnd - BufPos;
    if (Carried > 0) std::memmove(BufStart, BufPos, size_t(Carried));
    const int64_t Remaining = FileSize - BufFileOffset;
    const int64_t Want = Remaining <= ReadBlockSize + 32 ? std::max<int64_t>(0, Remaining - Carried) : ReadBlockSize;
    BufPos = BufStart;
    const int64_t Got = Want > 0 ? File->Read(BufStart + Carried, std::min<int64_t>(Want, ReadBufferSize - Carried)) : 0;
    if (Got < 0) {
        ReadFailed = true;
        BufEnd = BufStart + Carried;
        AtEof = true;
        ShowErrorBoxFmt("Error reading file \"%s\".", OpenedPath);
        return false;
    }
    BufEnd = BufStart + Carried + Got;
    AtEof = Carried + BufFileOffset + Got >= FileSize || Got == 0;
    if (!ProgressSuppressed()) SetProgressPosition(int32_t(std::min<int64_t>(BufFileOffset, INT32_MAX)));
    PaintWhileReading();
    return true;
}

// ---------------------------------------------------------------------------
// Formats

bool MatchesFormat(int32_t Id, const uint8_t* Data, int32_t Size, int64_t FileSize, const std::string& Path) {
    switch (Id) {
    case dfRtf: return FileSize >= 6 && Size >= 5 && std::memcmp(Data, "{\\rtf", 5) == 0;
    case dfDoc: return OpenIsWordStorage(Path, Data, Size);
    case dfDocx: return OpenIsZipOf(Path, Data, Size, true);
    case dfOdt: return OpenIsZipOf(Path, Data, Size, false);
    case dfEncrypted: return FileSize >= 59 && Size >= 10 && std::memcmp(Data, "987D Ttcad", 10) == 0;
    case dfWrite: {
        if (FileSize <= 0 || FileSize % 128 != 0 || Size < 98) return false;
        const auto Word = [&](int At) { return uint16_t(Data[At] | (Data[At + 1] << 8)); };
        return (Word(0) == 0xBE31 || Word(0) == 0xBE32) && Word(4) == 0xAB00 && Word(96) != 0;
    }
    default: return true;
    }
}

int32_t DetectFormat(const uint8_t* Data, int32_t Size, int64_t FileSize, const std::string& Path) {
    for (int32_t Id : {dfWrite, dfEncrypted, dfOdt, dfDocx, dfDoc, dfRtf})
        if (MatchesFormat(Id, Data, Size, FileSize, Path)) return Id;
    return dfText;
}

std::unique_ptr<TUnpackedZip> TakeDetectedZip(const std::string& Path) {
    TDetectedZip& Kept = DetectedZip();
    std::unique_ptr<TUnpackedZip> Zip;
    if (Kept.Zip && !Path.empty() && Kept.Path == Path) Zip = std::move(Kept.Zip);
    Kept.Zip.reset();
    Kept.Path.clear();
    return Zip;
}

// The readers of other formats come with their own parts of the program; until
// then opening such a file fails with the open routine's message.
bool ReadWordDoc(TDocReader& Reader) { return ReadWordBinary(Reader); }
bool ReadWordDocx(TDocReader& Reader) { return ReadDocxPackage(Reader); }
bool ReadOpenDocument(TDocReader& Reader) { return ReadOdt(Reader); }

namespace {

bool RunReader(TDocReader& Reader, int32_t Format) {
    const TDocFormatHandler& Handler = Format == dfClipboardHtml ? HtmlFormatHandler() : DocFormatHandler(Format);
    return Handler.Read && Handler.Read(Reader);
}

uint8_t LastTextCodeOf(const TPar& Par) { return Par.CharAt(Par.Length() - 1); }

// Removes the last position of a paragraph with its item (a mark or break).
void DropLastPosition(TPar& Par) {
    if (Par.Length() == 0) return;
    const int32_t At = Par.ContentIndexOf(Par.Length() - 1);
    Par.Content.Delete(At, ContentItemSize);
    Par.ContentChanged();
}

void FinishLoadedDocument(TDocReader& Reader, bool FromFile) {
    TDoc& Doc = Reader.Doc;
    // Every paragraph's text stream follows its content.
    for (auto& P : Doc.Pars) P->ContentChanged();
    for (auto& Story : Reader.StoryPars)
        for (auto& P : Story) P->ContentChanged();

    // Document-wide settings of the first section.
    const TPageParams& First = Doc.Sections.front()->PageParams;
    for (size_t I = 1; I < Doc.Sections.size(); ++I) {
        TPageParams& P = Doc.Sections[I]->PageParams;
        P.MirrorMargins = First.MirrorMargins;
        P.FacingPages = First.FacingPages;
        Doc.Sections[I]->EndnoteSettings.Placement = Doc.Sections.front()->EndnoteSettings.Placement;
        P.LeftMargin = std::max(P.LeftMargin, 0);
        P.RightMargin = std::max(P.RightMargin, 0);
        P.TopMargin = std::max(P.TopMargin, 0);
        P.BottomMargin = std::max(P.BottomMargin, 0);
    }

    // A trailing empty paragraph gives its items to the one before.
    TPar* Cur = Reader.CurPar;
    if (Cur && Cur->Length() == 0 && Doc.ParCount() > 1 && Doc.Pars.back().get() == Cur) {
        TPar& Before = *Doc.Pars[Doc.Pars.size() - 2];
        if (LastTextCodeOf(Before) != tcSectionBreak) {
            Before.Content.AppendMemory(Cur->Content);
            Before.ContentChanged();
            Doc.Pars.pop_back();
            Cur = &Before;
            Reader.CurPar = Cur;
        }
    }
    Reader.Options.ParsRead = Doc.ParCount();

    // The end of the document.
    if (Cur) {
        const uint8_t Last = LastTextCodeOf(*Cur);
        const bool Closed = Last == tcParMark || Last == tcRowEnd || (Last == tcCellEnd && Reader.Flags.AcceptTrailingCellEnd);
        if (!Closed) {
            if (!Doc.Switch(dsHeadless)) {
                if (Last == tcSectionBreak) DropLastPosition(*Cur);
                AppendContentItem(Cur->Content, icSpecialChar, tcParMark);
                Cur->ContentChanged();
                SetParFormatField(Cur->ParFormat, paTableLevel, 0);
            } else if (Last != tcSectionBreak) {
                --Reader.Options.ParsRead;
            }
        }
        // A paste brings no paragraph its source did not end: the mark that closes
        // the last one is the place's own (formatted sources, as RTF and HTML).
        if (Reader.Flags.ForPaste && !Reader.Flags.Template &&
            (Doc.FormatId < dfText || Doc.FormatId == dfClipboardHtml) && LastTextCodeOf(*Cur) == tcParMark) {
            DropLastPosition(*Cur);
            --Reader.Options.ParsRead;
        }
    }

    // The stories follow the main text.
    Doc.StoryParCounts = {Doc.ParCount(), 0, 0, 0};
    for (int32_t Story = stFootnotes; Story <= stHeadersFooters; ++Story) {
        auto& List = Reader.StoryPars[size_t(Story)];
        if (List.empty()) continue;
        Doc.StoryParCounts[size_t(Story)] = int32_t(List.size());
        for (auto& P : List) Doc.Pars.push_back(std::move(P));
        List.clear();
    }
    Doc.ReindexParsFrom(0);
    Doc.SetSwitch(dsSectionRangesStale, true);
    Doc.SetSwitch(dsFieldIndexStale, true);
    (void)FromFile;
}

} // namespace

void ApplyTemplateFormats(TDoc& Doc, const TDoc& Template) {
    Doc.Styles->AssignStyles(*Template.Styles);
    if (!Template.Sections.empty() && !Doc.Sections.empty()) Doc.Sections.front()->Assign(*Template.Sections.front());
    Doc.FitMode = Template.FitMode;
    Doc.Zoom = Template.Zoom;
}

bool OpenDocument(TDoc& Doc, TDocOpeningOptions& Options, const TOpenFlags& Flags, TOpenResult* Result) {
    TLoadCounter Counter;
    TDocReader Reader(Doc, Options);
    Reader.Flags = Flags;
    Doc.FileState.BeingOpened = true;
    struct TBeingOpenedGuard {
        TDoc& D;
        ~TBeingOpenedGuard() { D.FileState.BeingOpened = false; }
    } BeingOpened{Doc};
    const bool FromFile = Options.FromMemory == 0;
    const std::string ShownName = Options.FileName;

    if (FromFile) {
        if (!OpenSourceFile(Reader, Result)) {
            Options.Format = dfNothingRead;
            return false;
        }
        Reader.File = Doc.File.get();
        Reader.FileSize = Doc.File->Size();
        if (!ProgressSuppressed())
            BeginProgress(int32_t(std::min<int64_t>(Reader.FileSize, INT32_MAX)),
                          FormatMessage("Loading document \"%s\" ...", ExtractFileName(ShownName)));
        if (LoadsRunning > 1) {
            Reader.FOwnBuffer = std::make_unique<uint8_t[]>(ReadBufferSize);
            Reader.BufStart = Reader.FOwnBuffer.get();
        } else {
            Reader.BufStart = SharedReadBuffer;
        }
        Reader.BufPos = Reader.BufEnd = Reader.BufStart;
        Reader.BufFileOffset = 0;
        Reader.AtEof = false;
        Reader.RawRead = true;
        const bool ReadOk = Reader.ReadNextBlock();
        Reader.RawRead = false;
        auto Fail = [&] {
            Doc.File.reset();
            OpenDeleteWorkingCopy(Reader);
            if (!ProgressSuppressed()) EndProgress(false);
            Options.Format = dfNothingRead;
            return false;
        };
        if (!ReadOk) return Fail();

        const uint8_t* First = Reader.BufStart;
        const int32_t FirstSize = int32_t(Reader.BufEnd - Reader.BufStart);
        if (Options.Format >= dfDetect && Options.Format != dfClipboardHtml) {
            Options.Format = DetectFormat(First, FirstSize, Reader.FileSize, Reader.OpenedPath);
        } else if (Options.Format == dfClipboardHtml) {
            Options.Format = DetectFormat(First, FirstSize, Reader.FileSize, Reader.OpenedPath);
        } else if (!MatchesFormat(Options.Format, First, FirstSize, Reader.FileSize, Reader.OpenedPath)) {
            if (Flags.NoPrompts) {
                Options.Format = dfNothingRead;
            } else {
                const std::string Text = "File \"" + ShownName + "\" is not a valid file in format \"" +
                                         DocFormatName(Options.Format) + "\". Attempt to detect real format of the file?";
                if (OpenAsk(Result, Text, mkConfirmation, mbsYesNo) == mrYes)
                    Options.Format = DetectFormat(First, FirstSize, Reader.FileSize, Reader.OpenedPath);
                else Options.Format = dfNothingRead;
            }
        }
        if (Options.Format == dfNothingRead) return Fail();
        Doc.FormatId = Options.Format;
        if (Options.Format == dfEncrypted) {
            // The password is proved on the whole file first; the reader then reads
            // the deciphered RTF.
            std::string Rtf;
            if (!ReadEncryptedDocument(Doc, Reader.OpenedPath, ShownName, Rtf)) {
                if (Result) Result->ErrorMessage = "The password was not given or not proved.";
                return Fail();
            }
            // The reader steps over the 42 plain header bytes first, as in the file.
            const int64_t EncryptedSize = Reader.FileSize;
            const size_t Total = EncryptedHeaderSize + Rtf.size();
            Reader.FOwnBuffer = std::make_unique<uint8_t[]>(Total + 1);
            std::memcpy(Reader.FOwnBuffer.get(), Reader.BufStart, EncryptedHeaderSize);
            std::memcpy(Reader.FOwnBuffer.get() + EncryptedHeaderSize, Rtf.data(), Rtf.size());
            Reader.BufStart = Reader.BufPos = Reader.FOwnBuffer.get();
            Reader.BufEnd = Reader.BufStart + Total;
            Reader.AtEof = true;
            Reader.BufFileOffset = 0;
            Reader.FileSize = EncryptedSize;
            std::fill(Rtf.begin(), Rtf.end(), '\0');
        }
    } else {
        Doc.FormatId = Options.Format;
        const int32_t Size = std::max(0, Options.Size);
        Reader.FOwnBuffer = std::make_unique<uint8_t[]>(size_t(Size) + 1);
        if (Size > 0 && Options.Data) std::memcpy(Reader.FOwnBuffer.get(), Options.Data, size_t(Size));
        Reader.BufStart = Reader.BufPos = Reader.FOwnBuffer.get();
        Reader.BufEnd = Reader.BufStart + (Options.Data ? Size : 0);
        Reader.AtEof = true;
        Reader.FileSize = Size;
    }

    // Formats without styles of their own take them, with the first section's page
    // settings and the zoom, from the template of new documents of that format.
    // The template stays until the reader is done: the text reader takes its
    // starting format from it.
    std::unique_ptr<TDoc> OwnedTemplate;
    if (FromFile && Doc.FormatId >= dfWrite && !IsInTemplatesFolder(Options.FileName)) {
        bool Owned = false;
        if (TDoc* Template = GetTemplateDoc(DefaultTemplateName(Doc.FormatId), Owned)) {
            if (Owned) OwnedTemplate.reset(Template);
            if (!ProgressSuppressed())
                BeginProgress(int32_t(std::min<int64_t>(Reader.FileSize, INT32_MAX)),
                              FormatMessage("Loading document \"%s\" ...", ExtractFileName(ShownName)));
            ApplyTemplateFormats(Doc, *Template);
            if (Template != &Doc) Reader.Template = Template;
        }
    }

    Reader.CurPar = Doc.Pars.front().get();
    Reader.CaretPar = Reader.CaretChar = 0;

    bool Ok = false;
    try {
        Ok = RunReader(Reader, Doc.FormatId);
    } catch (const EAbort&) {
        Ok = false;
    } catch (const std::bad_alloc&) {
        Ok = false;
        Reader.FailReason = "There is not enough memory to read it.";
    } catch (const std::exception& E) {
        Ok = false;
        Reader.FailReason = E.what();
    }
    if (Reader.ReadFailed) {
        Ok = false;
        Reader.FailReason = "The file could not be read.";
    }
    Reader.ListDefs.clear();
    Reader.OpenFields.clear();
    TakeDetectedZip({});

    if (Ok) {
        if (FromFile) {
            if (!Flags.RestoringSafeCopy) Doc.DocFileName = Options.FileName;
            else if (Doc.DocFileName.empty()) Doc.DocFileName = Doc.MakeDefaultFileName();
            Doc.FileState.RememberedFileSize = Reader.FileSize;
            if (Doc.FileState.ReadOnly || Doc.FileState.OpenedFromCopy || IsRemovableDrive(Reader.OpenedPath))
                Doc.File.reset();
            if (Doc.FileState.OpenedFromCopy) Doc.FileState.RememberedFileSize = 0;
            if (!Reader.CreationTimeSet) Doc.CreationTime = GetFileCreatedTime(Options.FileName);
            OpenDeleteWorkingCopy(Reader);
        }
        if (Flags.RestoringSafeCopy) {
            Doc.FileState.RememberedFileSize = 0;
            Doc.FileState.HasSafeCopy = true;
            Doc.FileState.SafeCopyPath = Options.FileName;
            // The safe copy stays held as the document's own, so that another copy
            // of the program does not offer it while this one has it restored.
            Doc.SafeCopyFile = std::move(Doc.File);
            Doc.SavedIndex = UnsetInt32;
            Doc.UndoIndex = -1;
            Doc.Modified = 1;
        }
        FinishLoadedDocument(Reader, FromFile);
        RunPostLoadFixUps(Reader);

        // The caret.
        const bool Remember = (qv::Options.LoadSave.Flags & 8) != 0 || Doc.FileState.VizoBank;
        if (Remember) {
            const TDocRange Stories = Doc.GetTextStoriesRange();
            Reader.CaretPar = std::clamp(Reader.CaretPar, 0, std::max(0, Stories.End.Par));
            Reader.CaretChar = std::clamp(Reader.CaretChar, 0, std::max(0, Doc.ParLength(Reader.CaretPar) - 1));
        } else {
            Reader.CaretPar = Reader.CaretChar = 0;
        }
        Doc.ResetLayout();
        // A document opened without a window lays out as a shown one does: its
        // list labels are numbered and laid out too.
        {
            TStateSwitchGuard NoSpellRestart(Doc, 101, true);
            TStateSwitchGuard NoPageRecord(Doc, 33, true);
            Doc.UpdateListNumbers();
        }
        // The field index and the list of collapsed headings are passes over the
        // whole text that the first page asks for: made here with the other
        // passes of the open, not in the first slice of background pagination.
        Doc.RebuildFieldIndex();
        Doc.CollapsedRangeCount();
        if (Doc.Switch(dsHeadless)) {
            Doc.SetZoom(Doc.Zoom);
        } else {
            for (auto& S : Doc.Sections) ClampPageParams(S->PageParams);
            if (!Flags.Preview) {
                const int32_t Zoom = qv::Options.View.DefZoom;
                if (Zoom > 0) {
                    Doc.Zoom = Zoom;
                    Doc.FitMode = 0;
                } else if (Zoom < 0) {
                    Doc.FitMode = uint8_t(-Zoom);
                }
                Doc.SetZoom(Doc.Zoom);
            }
        }
        // The readers grow each paragraph's streams in powers of two; what a long
        // document keeps of that slack adds up to its own size again.
        // A plain paragraph's text stream is its content's run of characters again:
        // it is made when something reads its bytes.
        for (const auto& Par : Doc.Pars) {
            Par->Content.ShrinkToFit();
            Par->Text.ShrinkToFit();
            Par->ShareTextWithContent();
        }
        SortFreedHeapBlocks();
        MakePos(Reader.CaretPar, Reader.CaretChar, Doc.Caret);
        if (!Doc.Switch(dsHeadless) && !Flags.Preview) {
            if (Reader.CaretPar == 0 && Reader.CaretChar == 0) {
                TStateSwitchGuard NoScroll(Doc, dsKeepView, true);
                Doc.MoveCaretTo(Reader.CaretPar, Reader.CaretChar, 0, 0);
            } else {
                Doc.MoveCaretTo(Reader.CaretPar, Reader.CaretChar, 0, 0);
            }
        }
    } else {
        Doc.File.reset();
        OpenDeleteWorkingCopy(Reader);
        if (!Reader.Flags.SuppressOpenError) {
            // The reason goes on a line of its own: what the reader found, else
            // what a reader failing without an exception means.
            std::string Text = FormatMessage("Error opening document \"%s\".", ShownName);
            const std::string Reason = Reader.FailReason.empty()
                                           ? std::string("The file is damaged, or it is not a document in the format it was read as.")
                                           : Reader.FailReason;
            Text += "\r" + Reason;
            if (Result) Result->ErrorMessage = Text;
            if (FromFile) ShowMessageBox(Text, mkError, mbsOK);
        }
        Options.Format = dfNothingRead;
    }
    if (FromFile && !ProgressSuppressed()) EndProgress(false);
    if (Result) {
        Result->ReadOnly = Doc.FileState.ReadOnly;
        Result->OpenedFromCopy = Doc.FileState.OpenedFromCopy;
        Result->OpenedPath = Reader.OpenedPath;
    }
    return Ok;
}

bool TDoc::Open(TDocOpeningOptions& Options) { return OpenDocument(*this, Options); }

bool OpenRtfText(TDoc& Doc, const std::string& Rtf, const TOpenFlags& Flags) {
    TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Format = dfRtf;
    Options.Data = reinterpret_cast<const uint8_t*>(Rtf.data());
    Options.Size = int32_t(Rtf.size());
    return OpenDocument(Doc, Options, Flags);
}

namespace {

// The default table's document is read from its file without a window, quietly.
std::unique_ptr<TDoc> ReadDocumentWithoutWindow(const std::string& FileName) {
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.Format = dfDetect;
    Options.FileName = FileName;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;
    Flags.ReadOnly = true;
    Flags.SuppressOpenError = true;
    if (!OpenDocument(*Doc, Options, Flags)) return nullptr;
    return Doc;
}

// Installed wherever the open routine is linked in.
[[maybe_unused]] const bool DefaultTableReaderInstalled = (SetDefaultTableReader(ReadDocumentWithoutWindow), true);

} // namespace

} // namespace qv
