#include "files/SaveCommands.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Services.h"
#include "files/Backups.h"
#include "files/DocWriter.h"
#include "files/FormatRegistry.h"
#include "foundation/Constants.h"
#include "foundation/Encrypt.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/FileCopy.h"
#include "platform/KeptFile.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace qv {

TSaveServices& SaveServices() {
    static TSaveServices Services;
    return Services;
}

bool SavableFormat(int32_t Format) { return IsOfferedSaveFormat(Format); }

int32_t DefaultSaveFormat() {
    const int32_t F = Options.General.DefDocTemplates.DefDocFmt;
    return SavableFormat(F) ? F : dfRtf;
}

bool WritableFormat(int32_t Format, const TDoc* Doc) {
    if (Format >= dfText) return true;
    if (!IsOfferedSaveFormat(Format)) return false;
    // An encrypted document needs its password, known or asked.
    return Format != dfEncrypted || bool(SaveServices().AskPasswordForSaving) || (Doc && !Doc->FileState.Password.empty());
}

int32_t DefaultWritableFormat() {
    const int32_t F = DefaultSaveFormat();
    return WritableFormat(F) ? F : dfRtf;
}

int32_t LastSelectionSaveFormat() {
    const int32_t F = Options.Internal.SaveSelAs_DefDocFmt;
    return SavableFormat(F) ? F : dfRtf;
}

bool OtherDocHasName(TDoc& Doc, const std::string& Name) {
    TDoc* Other = FindOpenDoc(Name);
    return Other && Other != &Doc;
}

void ShowOverwriteOpenDocWarning(const std::string& Name) {
    ShowWarningBox(FormatMessage("You cannot overwrite open documents. A document with same name (\"%s\") is already open "
                                 "from the same folder. You can either save the present document to a different name, "
                                 "or retain the same name for this second document by saving it to a different folder.",
                                 ExtractFileName(Name)));
}

bool CheckTargetCreatable(const std::string& Path) {
    for (;;) {
        TSafeFileWriter Probe;
        if (Probe.Open(Path)) return true;
        if (ShowMessageBox(FormatMessage("Cannot create file \"%s\".", Path), mkError, mbsCancelRetry) != mrRetry)
            return false;
    }
}

bool AskSavingPassword(TDoc& Doc) {
    std::string Password;
    if (!SaveServices().AskPasswordForSaving || !SaveServices().AskPasswordForSaving(Password)) return false;
    Doc.FileState.Password = EncryptionManager().EncryptText(Password);
    std::fill(Password.begin(), Password.end(), '\0');
    return true;
}

void FitSaveNameToFormat(std::string& Name, int32_t& Format) {
    if (Name.empty()) return;
    std::string Ext = ExtractFileExt(Name);
    if (Ext == ".") {
        // A name offered with a trailing dot and given back without an extension.
        Name.pop_back();
        Ext.clear();
    }
    std::string Lower = Ext.empty() ? std::string() : Ext.substr(1);
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    for (int32_t Id = 0; Id < DocFormatCount && !Lower.empty(); ++Id)
        if (SavableFormat(Id) && Lower == DocFormatExtension(Id)) {
            Format = Id;
            return;
        }
    Name += "." + DocFormatExtension(WrittenFormatOf(Format));
}

namespace {

std::string WithExtension(const std::string& Name, int32_t Format) {
    return RemoveFileExt(Name) + "." + DocFormatExtension(Format);
}


bool SameFileName(const std::string& A, const std::string& B) { return ShellNormalizePath(A) == ShellNormalizePath(B); }

// The names the user chose in Save As, by document: a save goes there in place
// wherever it lies. A document whose name changed since is no longer listed.
std::map<const TDoc*, std::string>& NamesChosenBySaveAs() {
    static std::map<const TDoc*, std::string> Names;
    return Names;
}

bool NameChosenBySaveAs(const TDoc& Doc) {
    const auto& Names = NamesChosenBySaveAs();
    const auto It = Names.find(&Doc);
    return It != Names.end() && It->second == Doc.DocFileName;
}

bool IsInFolder(const std::string& Full, std::string Folder) {
    Folder = AddTrailingBackslash(ShellNormalizePath(Folder));
    return Folder.size() > 1 && Full.compare(0, Folder.size(), Folder) == 0;
}

// A file that another program left in a temporary folder (a mail attachment, a
// download) is offered the dialog so that it finds a lasting place. A name the
// user chose in Save As, or one in the documents folder, is a lasting place even
// when it lies under /tmp (a session whose home is there).
bool IsInTemporaryFolder(const TDoc& Doc) {
    const std::string Full = ShellNormalizePath(Doc.DocFileName);
    if (NameChosenBySaveAs(Doc)) return false;
    if ((Options.LoadSave.Flags & 0x80) && !Options.LoadSave.DocFolder.empty() && IsInFolder(Full, Options.LoadSave.DocFolder))
        return false;
    for (const std::string& Folder : {GetTempFolder(), std::filesystem::temp_directory_path().string()})
        if (IsInFolder(Full, Folder)) return true;
    return false;
}

TDocSavingOptions WholeDocumentRequest(TDoc& Doc, int32_t Format, uint8_t Flags) {
    TDocSavingOptions R;
    R.Range = Doc.GetMainTextRange();
    R.Format = Format;
    R.Encoding = Doc.TextEncoding;
    R.LineBreaks = Doc.LineBreakStyle;
    R.Flags = Flags;
    R.FileName = Doc.DocFileName;
    return R;
}

// Writes the whole document to Path; the document's name is Path for the duration
// of a copy only when asked.
int32_t WriteTo(TDoc& Doc, const std::string& Path, const TDocSavingOptions& Request) {
    const std::string SavedPath = Doc.FileState.WritePath;
    Doc.FileState.WritePath = Path;
    const int32_t Result = WriteDocument(Doc, Request);
    Doc.FileState.WritePath = SavedPath;
    return Result;
}

void ReopenKeptFile(TDoc& Doc) {
    Doc.CloseFileHandle();
    if (Doc.FileState.VizoBank || IsRemovableDrive(Doc.DocFileName)) return;
    Doc.File = std::make_unique<TKeptFile>();
    if (!Doc.File->Open(Doc.DocFileName, true)) Doc.File.reset();
}

// The dialog's answer, with the name and the format made to agree: a name given
// with the extension of a format the program writes is saved in that format, so
// that "letter.docx" typed while the type box still says RTF is a DOCX file. The
// name that was given changes only when it gets its format's extension; a file of
// that new name that exists already is replaced only when the user says so.
bool RunDialog(TSaveDialogRequest& Request) {
    for (;;) {
        if (!SaveServices().RunSaveDialog || !SaveServices().RunSaveDialog(Request)) return false;
        const std::string Given = Request.FileName;
        FitSaveNameToFormat(Request.FileName, Request.Format);
        if (Request.FileName == Given || !FileExists(Request.FileName)) return true;
        const std::string Text = FormatMessage("File \"%s\" already exists. Do you want to replace it?", Request.FileName);
        if (ShowMessageBox(Text, mkConfirmation, mbsYesNo) == mrYes) return true;
        Request.FileName = Given;
    }
}

// The loss list of a conversion to plain text: what differs between the paragraphs of the range.
std::string FormattingLossList(TDoc& Doc, const TDocRange* Range) {
    const int32_t First = Range ? Range->Start.Par : 0;
    const int32_t Last = Range ? Range->End.Par : Doc.LastParOfStory(stMain);
    bool ParDiffers = false, FontDiffers = false, Pictures = false;
    const TPar* Ref = Doc.Par(First);
    TCharFormat RefChar{};
    bool HaveChar = false;
    for (int32_t I = First; I <= Last && Ref; ++I) {
        TPar* P = Doc.Par(I);
        if (!P) break;
        for (int A = 0; A < ParAttrCount; ++A)
            if (A != paWidowControl && GetParFormatField(P->ParFormat, A) != GetParFormatField(Ref->ParFormat, A)) ParDiffers = true;
        TCharFormat F = DefaultCharFormat;
        const uint8_t* D = P->Content.Data;
        for (int32_t J = 0; J < P->Content.Size;) {
            if (D[J] != 0) {
                if (!HaveChar) {
                    RefChar = F;
                    HaveChar = true;
                }
                for (int S = 0; S < CharFormatSlotCount; ++S)
                    if (S != csLanguage && F[S] != RefChar[S]) FontDiffers = true;
                J += FindZeroByte(D + J, P->Content.Size - J);
                continue;
            }
            if (J + ContentItemSize > P->Content.Size) break;
            const uint8_t Code = D[J + 1];
            if (IsCharFormatCode(Code)) F[Code] = ItemValueAt(D + J);
            if (Code == icShape) Pictures = true;
            if (Code == icFieldStart)
                if (TField* Field = FieldOfRef(ItemValueAt(D + J)); Field && Field->Kind == fkAnchored) Pictures = true;
            J += ContentItemSize;
        }
    }
    std::string List;
    if (ParDiffers) List += "\r\n* Paragraph formatting.";
    if (FontDiffers) List += "\r\n* Font formatting.";
    if (Pictures) List += "\r\n* Pictures.";
    return List;
}

// A document opened from or saved to a file keeps that file's folder in Save As;
// a new one, or one that only lives in a temporary folder, starts in the
// documents folder.
bool HasFolderOfItsOwn(const TDoc& Doc) {
    return !Doc.Switch(dsUntitled) && !ExtractFilePath(Doc.DocFileName).empty() && !IsInTemporaryFolder(Doc);
}

// Puts the document back as it was before a failed or cancelled Save As (the
// writer changes the format only on success).
struct TSaveAsState {
    std::string Name;
    std::string Password;
};

} // namespace

// ---------------------------------------------------------------------------
// Prompts

bool PromptProperties(TDoc& Doc, bool Forced) {
    // The load/save option "Offer document properties on saving" (0x4).
    const bool Ask = SaveServices().AskProperties || (Options.LoadSave.Flags & 0x4);
    if (!Ask || Doc.FormatId >= dfText) return true;
    if (!Forced && !Doc.FileState.PropertiesToAsk) return true;
    if (Doc.DocProps.Title.empty()) Doc.DocProps.Title = AnsiToWide(Doc.SuggestFileNameFromText(std::string(), true));
    const bool Ok = !SaveServices().RunPropertiesDialog || SaveServices().RunPropertiesDialog(Doc);
    Doc.FileState.PropertiesToAsk = 0;
    return Ok;
}

bool PromptTextConversion(TDoc& Doc, const TCompoundFragment* Fragment) {
    if (TextEncodingOption() >= 0 || !SaveServices().RunConversionDialog) return true;
    WideString Preview;
    if (Fragment) {
        for (int32_t I = 0; I < Fragment->RangeCount() && Preview.size() <= 131072; ++I)
            Preview += Doc.GetRangeTextW(*Fragment->GetRange(I), 0) + u"\r";
    } else {
        for (int32_t I = 0; I <= Doc.LastParOfStory(stMain) && Preview.size() <= 131072; ++I) {
            TDocRange R{};
            R.Start.Par = R.End.Par = I;
            R.End.Offset = std::max(0, Doc.ParLength(I) - 1);
            Preview += Doc.GetRangeTextW(R, 0) + u"\r";
        }
    }
    return SaveServices().RunConversionDialog(Doc, Preview);
}

bool WarnLostFormatting(TDoc& Doc, const TDocRange* Range, int32_t Format) {
    // A format without a writer is never written as nothing: the user hears so
    // and chooses another.
    if (!WritableFormat(Format, &Doc)) {
        ShowInfoBox(FormatMessage("This version of Quenvale doesn't support saving documents in the \"%s\" format. "
                                  "Please choose another format.",
                                  DocFormatName(Format)));
        return true;
    }
    if (Doc.FileState.FormatLossWarned || Format < dfText) return false;
    const std::string Loss = FormattingLossList(Doc, Range);
    if (Loss.empty()) return false;
    if (!Range) Doc.FileState.FormatLossWarned = 1;
    const std::string LossText = "\rThe following formatting will be lost:\r" + Loss;
    std::string Text = "\"%s\" contains formatting which will be lost as a result of converting to format \"%s\".%s\r\r"
                       "Press \"Yes\" to save in format \"%s\".\rPress \"No\" to select another format.";
    for (const std::string& Argument : {ExtractFileName(Doc.DocFileName), DocFormatName(Format), LossText, DocFormatName(Format)})
        Text = FormatMessage(Text, Argument);
    return ShowOptionalMessageBox(Text, mkWarning, 2) == mrNo;
}

// ---------------------------------------------------------------------------
// Save As

int32_t DocSaveAs(TDoc& Doc, const std::string& TargetName, bool WithDialog, const std::string& Folder) {
    TDocFileState& S = Doc.FileState;
    std::string Name = TargetName;
    int32_t Format = Doc.FormatId;
    bool FormatChosenInDialog = false;
    if (WithDialog) {
        if (!PromptProperties(Doc, true)) return srNotSaved;
        TSaveDialogRequest Dialog;
        Dialog.Title = "Save Document As";
        if (S.VizoBank) {
            Dialog.Format = LastSelectionSaveFormat();
            Name = WithExtension(Doc.MakeDefaultFileName(), Dialog.Format);
        } else if (S.Converting) {
            Dialog.Format = DefaultWritableFormat();
        } else if (SavableFormat(Doc.FormatId) && WritableFormat(Doc.FormatId, &Doc)) {
            Dialog.Format = Doc.FormatId;
        } else {
            Dialog.Format = DefaultWritableFormat();
            Name = WithExtension(Name, Dialog.Format);
        }
        if (Doc.Switch(dsUntitled) && SaveServices().SuggestNames)
            Name = ExtractFilePath(Name) + Doc.SuggestFileNameFromText(ExtractFileName(Name), false);
        if (!Folder.empty()) Name = AddTrailingBackslash(Folder) + ExtractFileName(Name);
        else if ((Options.LoadSave.Flags & 0x80) && !S.RestoredFromSafeCopy && !HasFolderOfItsOwn(Doc))
            Name = GetDefaultFilesFolder() + ExtractFileName(Name);
        if (ExtractFileExt(Name).empty()) Name += ".";
        for (;;) {
            Dialog.FileName = Name;
            Dialog.InitialFolder = Doc.Switch(dsUntitled) || S.RestoredFromSafeCopy ? std::string() : ExtractFilePath(Name);
            if (!RunDialog(Dialog)) return srNotSaved;
            Name = Dialog.FileName;
            Format = Dialog.Format;
            if (OtherDocHasName(Doc, Name)) {
                ShowOverwriteOpenDocWarning(Name);
                continue;
            }
            const bool Own = SameFileName(Name, Doc.DocFileName);
            if (S.OpenedFromCopy && Own) {
                ShowWarningBox(FormatMessage("File \"%s\" is used by another program.", Name));
                continue;
            }
            if (S.ReadOnly && Own) {
                ShowInfoBox(FormatMessage("Document \"%s\" was opened as read-only.", Name));
                continue;
            }
            break;
        }
        FormatChosenInDialog = true;
    }
    if (Format == dfText && !PromptTextConversion(Doc, nullptr)) return srNotSaved;
    if (WarnLostFormatting(Doc, nullptr, Format)) {
        S.Converting = 1;
        const int32_t Result = DocSaveAs(Doc, WithExtension(Name, DefaultWritableFormat()), true);
        S.Converting = 0;
        if (Result != srSaved) S.FormatLossWarned = 0;
        return Result;
    }
    if (!SaveServices().BatchConversionActive && FileExists(Name) && !MakeBackup(Doc, Name, Name, false)) return srNotSaved;

    const TSaveAsState Old{Doc.DocFileName, S.Password};
    if (FormatChosenInDialog && Format == dfEncrypted && !(Doc.Switch(dsUntitled) && Doc.FormatId == dfEncrypted)) {
        // Without a password dialog a document keeps the password it has.
        const bool KeepPassword = !SaveServices().AskPasswordForSaving && !S.Password.empty();
        if (!KeepPassword && !AskSavingPassword(Doc)) return srNotSaved;
    }
    if (!CheckTargetCreatable(Name)) {
        S.Password = Old.Password;
        return srCannotCreate;
    }

    Doc.DocFileName = Name;
    const int32_t OldCount = Doc.DocProps.Version;
    Doc.DocProps.Version = WithDialog ? 1 : Doc.DocProps.Version + 1;
    const int32_t Result = WriteTo(Doc, Name, WholeDocumentRequest(Doc, Format, S.VizoBank ? dsfCopy : 0));
    if (Result != WriteSucceeded) {
        Doc.DocFileName = Old.Name;
        S.Password = Old.Password;
        Doc.DocProps.Version = OldCount;
        return srNotSaved;
    }
    if (SaveServices().BatchConversionActive) {
        Doc.CloseFileHandle();
        return srSaved;
    }
    Doc.StoreWritingData();   // the writing statistics of the saved file
    if (FormatChosenInDialog && !S.VizoBank) NamesChosenBySaveAs()[&Doc] = Doc.DocFileName;
    S.OpenedFromCopy = S.ReadOnly = 0;
    S.RememberedFileSize = GetFileSizeByName(Name);
    Doc.DocProps.CreationTime = Doc.DocProps.RevisionTime = CurrentDateTime();
    ReopenKeptFile(Doc);
    if (S.VizoBank) {
        Doc.DocFileName = Old.Name;
        Options.Internal.SaveSelAs_DefDocFmt = Format;
    }
    if (SaveServices().UpdateDocCaptions) SaveServices().UpdateDocCaptions();
    RequestUIUpdate();
    return srSaved;
}

// ---------------------------------------------------------------------------
// Save

int32_t DocSave(TDoc& Doc) {
    TDocFileState& S = Doc.FileState;
    if (S.VizoBank) {
        // The Varodu Vizo has one file of its own, always RTF.
        const std::string Path = GetDataFolder(4) + "Varodu Vizo.rtf";
        CreateFolderTree(ExtractFilePath(Path));
        Doc.DocFileName = Path;
        Doc.FormatId = dfRtf;
        return WriteTo(Doc, Path, WholeDocumentRequest(Doc, dfRtf, 0)) == WriteSucceeded ? srSaved : srNotSaved;
    }
    if (!Doc.Switch(dsUntitled) && !PromptProperties(Doc, false)) return srNotSaved;

    int32_t Result = -1;
    if (S.OpenedFromCopy) {
        if (!FileExists(Doc.DocFileName)) {
            ShowWarningBox(FormatMessage("Cannot open file \"%s\".", Doc.DocFileName));
            Result = DocSaveAs(Doc, Doc.DocFileName, true);
        } else if (IsFileLockedByOther(Doc.DocFileName)) {
            ShowWarningBox(FormatMessage("File \"%s\" is used by another program.", Doc.DocFileName));
            Result = DocSaveAs(Doc, Doc.DocFileName, true);
        } else {
            const int Answer = ShowOptionalMessageBox(
                FormatMessage("Document \"%s\" has been edited by another application. Saving will discard all changes "
                              "made to that document by the other application. Save document?",
                              Doc.DocFileName),
                mkConfirmation, 3);
            if (Answer == mrYes) Result = DocSaveAs(Doc, Doc.DocFileName, false);
            else if (Answer == mrNo) Result = DocSaveAs(Doc, Doc.DocFileName, true);
            else return srNotSaved;
        }
    } else if (S.ReadOnly) {
        ShowInfoBox(FormatMessage("Document \"%s\" was opened as read-only.", Doc.DocFileName));
        Result = DocSaveAs(Doc, Doc.DocFileName, true);
    } else if (const bool InTemporary = !Doc.Switch(dsUntitled) && IsInTemporaryFolder(Doc);
               Doc.Switch(dsUntitled) || S.RestoredFromSafeCopy || InTemporary) {
        std::string Offered = Doc.DocFileName;
        if (InTemporary)
            Offered = ((Options.LoadSave.Flags & 0x80) ? GetDefaultFilesFolder() : GetDataFolder(4)) + ExtractFileName(Offered);
        Result = DocSaveAs(Doc, Offered, true);
        if (Result != srSaved) S.FormatLossWarned = 0;
    } else if (WarnLostFormatting(Doc, nullptr, Doc.FormatId)) {
        S.Converting = 1;
        Result = DocSaveAs(Doc, WithExtension(Doc.DocFileName, DefaultWritableFormat()), true);
        S.Converting = 0;
        if (Result != srSaved) S.FormatLossWarned = 0;
    } else if (!FileExists(Doc.DocFileName)) {
        Result = DocSaveAs(Doc, Doc.DocFileName, false);
    } else {
        if (!MakeBackup(Doc, Doc.DocFileName, Doc.DocFileName, false)) return srNotSaved;
        ++Doc.DocProps.Version;
        if (WriteTo(Doc, Doc.DocFileName, WholeDocumentRequest(Doc, Doc.FormatId, 0)) != WriteSucceeded) {
            --Doc.DocProps.Version;
            return srNotSaved;
        }
        Doc.StoreWritingData();   // the writing statistics of the saved file
        S.RememberedFileSize = GetFileSizeByName(Doc.DocFileName);
        ReopenKeptFile(Doc);
        Result = srSaved;
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Copies and templates

int32_t DocSaveToPath(TDoc& Doc, const std::string& Path, bool Html) {
    TDocFileState& S = Doc.FileState;
    S.SavingToPath = 1;
    if (!CheckTargetCreatable(Path)) {
        S.SavingToPath = 0;
        return srCannotCreate;
    }
    const std::string OldName = Doc.DocFileName;
    TDocSavingOptions R = WholeDocumentRequest(Doc, Doc.FormatId, dsfCopy);
    if (Doc.HasSingleSelection() && Doc.Switch(dsWritingClipboardPart)) R.Range = *Doc.Selection->GetRange(0);
    else if (S.OmitFinalParMark && R.Range.End.Offset > 0) --R.Range.End.Offset;
    if (Html) {
        R.Flags = dsfCopy | dsfHtml;
        R.Format = dfText;
    }
    R.FileName = OldName;
    Doc.DocFileName = Path;
    const int32_t Result = WriteTo(Doc, Path, R);
    Doc.DocFileName = OldName;
    S.SavingToPath = 0;
    return Result == WriteSucceeded ? srSaved : srNotSaved;
}

namespace {

// Save Copy As and Save As Template: write a copy in a chosen format and put the
// document's password, format, encoding and line breaks back afterwards.
int32_t SaveCopyInFormat(TDoc& Doc, const std::string& Name, int32_t Format, bool AddRecent) {
    const int32_t OldFormat = Doc.FormatId;
    const int32_t OldEncoding = Doc.TextEncoding;
    const uint8_t OldBreaks = Doc.LineBreakStyle;
    const std::string OldPassword = Doc.FileState.Password;
    int32_t Result = srNotSaved;
    Doc.FormatId = Format;
    if ((Format != dfEncrypted || AskSavingPassword(Doc)) && (Format != dfText || PromptTextConversion(Doc, nullptr))) {
        Result = DocSaveToPath(Doc, Name, false);
        if (Result == srSaved && AddRecent) OptionsHolder().FileLists[flRecentDocs].AddRecent(Name);
    }
    Doc.FormatId = OldFormat;
    Doc.TextEncoding = OldEncoding;
    Doc.LineBreakStyle = OldBreaks;
    Doc.FileState.Password = OldPassword;
    return Result;
}

} // namespace

int32_t DocSaveCopyAs(TDoc& Doc) {
    TSaveDialogRequest Dialog;
    Dialog.Title = "Save Copy As...";
    const std::string Bare = Doc.FileState.VizoBank ? ExtractFileName(Doc.MakeDefaultFileName()) : ExtractFileName(Doc.DocFileName);
    Dialog.FileName = GetDefaultFilesFolder() + Bare;
    Dialog.Format = SavableFormat(Doc.FormatId) ? Doc.FormatId : DefaultSaveFormat();
    for (;;) {
        if (!RunDialog(Dialog)) return srNotSaved;
        if (!OtherDocHasName(Doc, Dialog.FileName) && !SameFileName(Dialog.FileName, Doc.DocFileName)) break;
        ShowOverwriteOpenDocWarning(Dialog.FileName);
    }
    return SaveCopyInFormat(Doc, Dialog.FileName, Dialog.Format, true);
}

int32_t DocSaveAsTemplate(TDoc& Doc) {
    const std::string Folder = GetTemplatesFolder();
    if (!CreateFolderTree(Folder)) {
        ShowErrorBoxFmt("Cannot create folder \"%s\".", Folder);
        return srCannotCreate;
    }
    TSaveDialogRequest Dialog;
    Dialog.Title = "Save Document As Template...";
    Dialog.FileName = Folder + ExtractFileName(Doc.DocFileName);
    Dialog.InitialFolder = Folder;
    Dialog.Format = DefaultSaveFormat();
    const std::string Root = AddTrailingBackslash(ShellNormalizePath(Folder));
    for (;;) {
        if (!RunDialog(Dialog)) return srNotSaved;
        const std::string Chosen = ShellNormalizePath(Dialog.FileName);
        if (Chosen.compare(0, Root.size(), Root) != 0) {
            ShowInfoBoxFmt("Document templates should be stored under this folder (or any of its subfolders):\r\r%s", Folder);
            continue;
        }
        if (SameFileName(Dialog.FileName, Doc.DocFileName)) return DocSave(Doc);
        if (OtherDocHasName(Doc, Dialog.FileName)) {
            ShowOverwriteOpenDocWarning(Dialog.FileName);
            continue;
        }
        break;
    }
    return SaveCopyInFormat(Doc, Dialog.FileName, Dialog.Format, false);
}

} // namespace qv
