/*
 * Turns a list of source documents into files of one target format. The caller gathers paths with
 * one collecting call per pattern, sorts them, checks the targets for clashes, and then starts the
 * run. Target names are worked out afresh from the job each time, so the checks and the run agree
 * only while the job's folders, target and file order stay unchanged. The run loads each source
 * into its own document and hands it either to the e-book export or to the normal save path.
 */
#include "formats/BatConv.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/SaveCommands.h"
#include "formats/Ebook.h"
#include "foundation/Encrypt.h"
#include "foundation/Feedback.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <memory>

namespace qv {

const char* const BatchSourceNames[BatchSourceTypeCount] = {"RTF", "DOC", "DOCX", "ODT", "COD", "TXT"};
const char* const BatchSourcePatterns[BatchSourceTypeCount] = {"*.rtf", "*.doc", "*.docx", "*.odt", "*.cod", "*.txt"};
// The order must match the Formats table in BatchTargetFormat, and EPUB must stay at
// BatchTargetEpub. The names also become file extensions.
const char* const BatchTargetNames[BatchTargetCount] = {"RTF", "DOC", "DOCX", "COD", "TXT", "EPUB"};

namespace {

// The cast to uint8_t matters: std::tolower is undefined for the negative values a signed char
// gives to bytes above 127.
std::string BcLower(std::string S) {
    for (char& C : S) C = char(std::tolower(uint8_t(C)));
    return S;
}

// An index out of range is clamped, so -1 gives ".rtf" where BatchTargetFormat answers -1; 2 gives
// ".docx".
std::string BcTargetExtension(int Target) { return "." + BcLower(BatchTargetNames[std::clamp(Target, 0, BatchTargetCount - 1)]); }

// Today as "YYYY-MM-DD".
WideString BcToday() {
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Text[16];
    std::strftime(Text, sizeof Text, "%Y-%m-%d", &Local);
    return Utf8ToWide(Text);
}

// Puts the batch marks on for the time of a run.
struct TBcBatchScope {
    TBcBatchScope() {
        SaveServices().BatchConversionActive = true;
        SetProgressSuppressed(true);
    }
    // Clears both marks however the run ends. It sets them to false rather than to their earlier
    // values, so scopes must not be nested.
    ~TBcBatchScope() {
        SaveServices().BatchConversionActive = false;
        SetProgressSuppressed(false);
    }
};

void BcWipe(std::string& S) {
    // Overwrites before clearing, because clear() alone only resets the length and leaves the
    // characters in the buffer.
    std::fill(S.begin(), S.end(), '\0');
    S.clear();
}

} // namespace

// EPUB and an index out of range both give -1, so a caller must compare the target itself to tell
// them apart.
int32_t BatchTargetFormat(int Target) {
    static const int32_t Formats[BatchTargetCount] = {dfRtf, dfDoc, dfDocx, dfEncrypted, dfText, -1};
    return Target >= 0 && Target < BatchTargetCount ? Formats[Target] : -1;
}

// List is added to, never emptied, which lets the caller collect several patterns into it. A
// folder that can't be read adds nothing and reports nothing.
void CollectBatchFiles(const std::string& Folder, const std::string& Pattern, bool Subfolders,
                       std::vector<std::string>& List) {
    namespace fs = std::filesystem;
    std::error_code Error;
    // Drops the star: "*.doc" becomes ".doc", which is compared with the whole extension and so
    // doesn't match "a.docx". The min keeps substr from throwing on an empty pattern.
    const std::string Ext = BcLower(Pattern.substr(std::min(Pattern.size(), size_t(1))));   // ".rtf"
    std::vector<std::string> Files, Folders;
    for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
        // Kept apart from Error, so that a failed query about one entry doesn't end the scan of
        // the folder.
        std::error_code E;
        const std::string Name = It->path().filename().string();
        // Tested first because is_directory follows links: a link to a parent folder would
        // otherwise be entered again and again.
        if (It->is_symlink(E)) {
            // A link to a file is a file; a link to a folder is never entered.
            if (It->is_regular_file(E) && BcLower(It->path().extension().string()) == Ext) Files.push_back(Name);
            continue;
        }
        if (It->is_directory(E)) {
            if (Subfolders && !Name.empty() && Name[0] != '.') Folders.push_back(Name);
        } else if (It->is_regular_file(E) && BcLower(It->path().extension().string()) == Ext) {
            Files.push_back(Name);
        }
    }
    for (const std::string& Sub : Folders) CollectBatchFiles(Folder + Sub + "/", Pattern, true, List);
    for (const std::string& Name : Files) List.push_back(Folder + Name);
}

void SortBatchFiles(std::vector<std::string>& List) {
    const uint32_t Language = GetUserDefaultLangID();
    // The stable sort keeps names that compare equal, such as "A.rtf" and "a.rtf", in collecting
    // order. Order counts, since the first of two clashing files gets the unnumbered target.
    std::stable_sort(List.begin(), List.end(), [Language](const std::string& A, const std::string& B) {
        return CompareStringInLanguage(Language, Utf8ToWide(A), Utf8ToWide(B), true) < 0;
    });
}

// With source folder "/in/", destination "/out/" and target DOCX, "/in/a/x.rtf" is cut to
// "a/x.rtf" and gives "/out/a/x.docx".
std::string BatchTargetPath(const TBatchJob& Job, const std::string& Source) {
    std::string Relative = Source;
    if (Relative.compare(0, Job.SourceFolder.size(), Job.SourceFolder) == 0) Relative.erase(0, Job.SourceFolder.size());
    return Job.DestFolder + RemoveFileExt(Relative) + BcTargetExtension(Job.Target);
}

std::vector<std::string> BatchTargetPaths(const TBatchJob& Job) {
    std::vector<std::string> Targets;
    std::set<std::string> Taken;
    Targets.reserve(Job.Files.size());
    for (const std::string& Source : Job.Files) {
        const std::string Plain = BatchTargetPath(Job, Source);
        std::string Target = Plain;
        // "rich.docx" and "rich.odt" both make "rich.docx": the second becomes
        // "rich (2).docx", so that no converted document replaces another.
        for (int N = 2; Taken.count(ShellNormalizePath(Target)); ++N)
            Target = RemoveFileExt(Plain) + " (" + std::to_string(N) + ")" + BcTargetExtension(Job.Target);
        // Numbered names are recorded too: if "rich (2).docx" is taken, a later "rich (2).odt"
        // becomes "rich (2) (2).docx".
        Taken.insert(ShellNormalizePath(Target));
        Targets.push_back(Target);
    }
    return Targets;
}

// Each target is looked up among all sources, not just its own. RunBatch doesn't repeat this test,
// so it has to be made beforehand.
bool BatchTargetsReplaceSources(const TBatchJob& Job) {
    std::set<std::string> Sources;
    for (const std::string& S : Job.Files) Sources.insert(ShellNormalizePath(S));
    for (const std::string& T : BatchTargetPaths(Job))
        if (Sources.count(ShellNormalizePath(T))) return true;
    return false;
}

// Returns the paths spelled as BatchTargetPaths makes them; RunBatch looks them up in Skip by
// exact text.
std::vector<std::string> ExistingBatchTargets(const TBatchJob& Job) {
    std::vector<std::string> Existing;
    for (const std::string& Target : BatchTargetPaths(Job))
        if (FileExists(Target)) Existing.push_back(Target);
    return Existing;
}

// Files passed over count neither as converted nor as failed, so the two numbers can add up to
// less than the list. Converted keeps its value when the batch stops early.
TBatchResult RunBatch(TBatchJob& Job, const TBatchHooks& Hooks) {
    TBatchResult Result;
    TBcBatchScope Scope;
    auto Status = [&Hooks](const std::string& Text) {
        if (Hooks.ShowStatus) Hooks.ShowStatus(Text);
    };
    std::string Password;   // enciphered for memory, for every COD file of this batch
    bool LossAccepted = false;   // the question about formatting lost to plain text was answered Yes
    const int32_t Format = BatchTargetFormat(Job.Target);
    const int N = int(Job.Files.size());
    // Computed for the whole list before the loop, including files that will be skipped. Numbering
    // only the remaining files could shift a " (2)" and write to a name the user was never asked
    // about.
    const std::vector<std::string> Targets = BatchTargetPaths(Job);
    for (int I = 0; I < N && !Result.Stopped; ++I) {
        const std::string& Source = Job.Files[size_t(I)];
        if (!FileExists(Source)) continue;
        const std::string& Target = Targets[size_t(I)];
        if (Job.Skip.count(Target)) continue;
        // Each call fills the next placeholder, giving for example "Converting document 3 of 12
        // (a.rtf) ...". The file name goes in last, so a percent sign in it isn't read by a
        // further call.
        std::string Text = FormatMessage("Converting document %d of %d (%s) ...", std::to_string(I + 1));
        Text = FormatMessage(Text, std::to_string(N));
        Status(FormatMessage(Text, ExtractFileName(Source)));

        auto Doc = std::make_unique<TDoc>(true);
        TDocOpeningOptions Open;
        Open.Format = dfDetect;
        Open.FileName = Source;
        TOpenFlags Flags;
        Flags.NoCopyQuestion = true;
        Flags.CopyLockedWithoutAsking = true;
        Flags.KeepStatusText = true;
        if (!OpenDocument(*Doc, Open, Flags)) {
            Result.Stopped = true;   // the loader has said why
            break;
        }
        Doc->DocFileName = Source;
        Doc->CloseFileHandle();
        Doc->UpdateListNumbers();
        // Made only after the source has opened, so a document that can't be loaded leaves no new
        // folder behind.
        CreateFolderTree(ExtractFilePath(Target));
        // Has to branch off before the save code below, since Format is -1 for this target.
        if (Job.Target == BatchTargetEpub) {
            TSaveDocAsEbook_Options Book;
            Book.Title = Doc->DocProps.Title;
            if (Book.Title.empty()) Book.Title = Utf8ToWide(RemoveFileExt(ExtractFileName(Target)));
            Book.Author = Doc->DocProps.Author;
            if (Book.Author.empty()) Book.Author = Utf8ToWide(Options.General.UsrName);
            Book.Subject = Doc->DocProps.Subject;
            Book.Description = Doc->DocProps.Comments;
            Book.Date = BcToday();
            Doc->PaginateAll();
            if (SaveDocAsEbook(*Doc, Target, Book)) {
                ++Result.Converted;
                ConvertEpubToMobi(Target);
            } else {
                ++Result.Failed;
            }
            continue;
        }
        if (Format == dfEncrypted) {
            // Asked at the first document that gets this far and then reused. The typed text is
            // wiped on both ways out.
            if (Password.empty()) {
                std::string Typed;
                // The save path's password dialog (code page 1252).
                const bool Given = SaveServices().AskPasswordForSaving && SaveServices().AskPasswordForSaving(Typed);
                if (!Given) {
                    BcWipe(Typed);
                    Result.Stopped = true;
                    break;
                }
                Password = EncryptionManager().EncryptText(Typed);
                BcWipe(Typed);
            }
            Doc->FileState.Password = Password;
        }
        Doc->FormatId = Format;
        if (Format == dfText) {
            // The formatting a conversion to plain text loses is asked about once
            // for the batch, at the first document that loses some: Yes holds for
            // the rest, No ends the batch before that document is written.
            if (LossAccepted) {
                Doc->FileState.FormatLossWarned = true;
            } else {
                if (WarnLostFormatting(*Doc, nullptr, Format)) {
                    Result.Stopped = true;
                    break;
                }
                // Stays false while documents lose nothing, so the question remains open for the
                // next one.
                LossAccepted = Doc->FileState.FormatLossWarned;
            }
        }
        const int32_t Saved = DocSaveAs(*Doc, Target, false);
        if (Saved == srSaved) {
            ++Result.Converted;
        } else {
            ++Result.Failed;
            // A plain-text save can be cancelled in its conversion dialog; that
            // ends the batch. Any other failure goes on with the next file.
            if (Saved == srNotSaved && Format == dfText && TextEncodingOption() < 0) Result.Stopped = true;
        }
    }
    // The breaks above leave only the loop, so a stopped batch also wipes the password and clears
    // the status text.
    BcWipe(Password);
    Status(std::string());
    return Result;
}

} // namespace qv
