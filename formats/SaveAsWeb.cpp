/*
 * Saves a document as a web page with its pictures beside it, or copies a range as HTML for the
 * clipboard. Both ways first walk the paragraphs to choose a file name for each picture found,
 * then put those names in the shared HtmlPagePlan, which stands only while the writer runs. Names
 * must be chosen after old pictures are cleared, because a name whose file exists is passed over.
 * A separate layout class changes note numbering and collapsed text for the web view, and its
 * Restore undoes that.
 */
#include "formats/SaveAsWeb.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/ObjectRefs.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "files/DocFormats.h"
#include "files/DocWriter.h"
#include "files/HtmlWriter.h"
#include "files/SaveCommands.h"
#include "foundation/Feedback.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "platform/Folders.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace qv {

namespace {

// The cast matters: tolower is undefined for negative char values, which bytes above 127 can be.
std::string SwLower(std::string S) {
    for (char& C : S) C = char(std::tolower(uint8_t(C)));
    return S;
}

// Puts the plan in place for one write and takes it away afterwards.
struct TSwPlanScope {
    // The plan is replaced, not stacked: a scope opened inside another would leave the outer one
    // with an empty plan.
    explicit TSwPlanScope(THtmlPagePlan Plan) { HtmlPagePlan = std::move(Plan); }
    ~TSwPlanScope() { HtmlPagePlan = THtmlPagePlan{}; }
};

// No saving progress for the time of a write (a copy to the clipboard).
struct TSwNoProgress {
    TFeedbackHandlers Kept;
    TSwNoProgress() {
        // Setting empty handlers is how the current ones are fetched. The copy then loses its
        // three progress calls and keeps the rest.
        Kept = SetFeedbackHandlers({});
        TFeedbackHandlers Quiet = Kept;
        Quiet.BeginProgress = nullptr;
        Quiet.ProgressPosition = nullptr;
        Quiet.EndProgress = nullptr;
        SetFeedbackHandlers(Quiet);
    }
    ~TSwNoProgress() { SetFeedbackHandlers(Kept); }
    TSwNoProgress(const TSwNoProgress&) = delete;
    TSwNoProgress& operator=(const TSwNoProgress&) = delete;
};

void SwNameShape(TShape* Shape, TWebPictureNaming& Naming) {
    if (!Shape || !Shape->Picture) return;
    MakeWebPictureName(Naming, Shape->Picture.get(), std::string());
    // Taken after the name is added, so the number is the name's position in Names counted from 1.
    // With a background picture in place 1, the first shape gets 2.
    Shape->ExportNumber = int32_t(Naming.Names.size());
}

} // namespace

// Returns a name relative to the page's folder and adds it to Names. With prefix "page_files/",
// counter 1 and a JPEG this gives "page_files/Img000001.jpg"; for the clipboard, tick 5321 makes
// the digits "5321000001".
std::string MakeWebPictureName(TWebPictureNaming& Naming, const TDocGraphic* Picture, const std::string& SourceFile) {
    std::string Ext = ".png";
    if (!SourceFile.empty()) Ext = ExtractFileExt(SourceFile);
    else if (Picture && Picture->Kind == pkJpeg) Ext = ".jpg";
    for (;;) {
        char Number[16];
        std::snprintf(Number, sizeof Number, "%.6d", int(Naming.Counter));
        std::string Digits = Number;
        if (Naming.Clipboard) Digits = std::to_string(Naming.Tick) + Digits;
        // Moves on before the test, so a taken name leads to the next number. The number in a name
        // can therefore run ahead of its position in Names: if Img000001.png exists, the first
        // entry is Img000002.png.
        ++Naming.Counter;
        const std::string Name = Naming.Prefix + "Img" + Digits + Ext;
        if (!FileExists(Naming.PageFolder + Name)) {
            Naming.Names.push_back(Name);
            return Name;
        }
    }
}

// The background comes first, then the shapes in paragraph order. A selection counts by whole
// paragraphs, including the first and last ones it touches.
void AssignWebPictureNames(TDoc& Doc, TWebPictureNaming& Naming, const std::string& Background, const TDocRange* Selection) {
    Naming.Counter = 1;
    Naming.Names.clear();
    std::error_code Error;
    if (!Background.empty() && std::filesystem::is_regular_file(Background, Error))
        MakeWebPictureName(Naming, nullptr, Background);
    int32_t First = 0;
    // Main text, footnotes and endnotes are taken as one run from the start of Pars: counts of 10,
    // 2 and 1 give a last index of 12.
    int32_t Last = Doc.StoryParCounts[stMain] + Doc.StoryParCounts[stFootnotes] + Doc.StoryParCounts[stEndnotes] - 1;
    if (Selection) {
        First = Selection->Start.Par;
        Last = Selection->End.Par;
    }
    // Also covers an empty document: Last becomes -1 and the loop does not run.
    Last = std::min(Last, Doc.ParCount() - 1);
    std::set<const TShape*> Bullets;
    for (int32_t I = std::max(0, First); I <= Last; ++I) {
        const TPar& P = *Doc.Pars[size_t(I)];
        if (const TAutoList* List = P.List()) {
            const int32_t Level = std::clamp(GetParFormatField(P.ParFormat, paListLevel), 0, ListLevelCount - 1);
            TShape* Bullet = List->Levels[size_t(Level)].PictureBullet;
            // Paragraphs of one list share a bullet shape; the set lets it be named once only.
            if (Bullet && Bullets.insert(Bullet).second) SwNameShape(Bullet, Naming);
        }
        const TMemory& M = P.Content;
        // Content mixes text bytes with items that start with a zero byte, then a code and a
        // value. Text is skipped in one jump; an item moves K by its fixed size.
        for (int32_t K = 0; K < M.Size;) {
            if (M.Data[K] != 0) {
                K += FindZeroByte(M.Data + K, M.Size - K);
                continue;
            }
            // A tail too short for a whole item ends the walk, or the code and value would be read
            // past the end.
            if (M.Size - K < ContentItemSize) break;
            const uint8_t Code = M.Data[K + 1];
            const int32_t Value = ItemValueAt(M.Data + K);
            if (Code == icShape) SwNameShape(RefTarget<TShape>(Value), Naming);
            else if (Code == icFieldStart)
                if (TField* F = FieldOfRef(Value); F && F->Kind == fkAnchored) SwNameShape(F->FieldObject, Naming);
            K += ContentItemSize;
        }
    }
}

// Expects a bare file name without its folder. "Img000001.PNG" passes; "Img.png" has no digits and
// "Img1.old.png" fails because the extension is taken from the first dot.
bool IsOwnWebPictureName(const std::string& Name) {
    if (Name.size() < 5 || Name.compare(0, 3, "Img") != 0) return false;
    const size_t Dot = Name.find('.', 3);
    if (Dot == std::string::npos || Dot == 3) return false;
    for (size_t I = 3; I < Dot; ++I)
        if (!std::isdigit(uint8_t(Name[I]))) return false;
    // Wider than the .png and .jpg given to shapes, since a background picture keeps the extension
    // of its source file.
    static const char* const Exts[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};
    const std::string Ext = SwLower(Name.substr(Dot));
    return std::any_of(std::begin(Exts), std::end(Exts), [&Ext](const char* E) { return Ext == E; });
}

void RemoveOwnWebPictures(const std::string& Folder) {
    std::error_code Error;
    if (!std::filesystem::is_directory(Folder, Error)) return;
    // Paths are gathered first and deleted later, because it is unspecified whether a directory
    // iterator sees changes made during the walk.
    std::vector<std::filesystem::path> Own;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
        std::error_code E;
        // is_regular_file follows links, so links need their own test to be left alone.
        if (Entry.is_regular_file(E) && !Entry.is_symlink(E) && IsOwnWebPictureName(Entry.path().filename().string()))
            Own.push_back(Entry.path());
    }
    for (const auto& Path : Own) std::filesystem::remove(Path, Error);
}

// "/docs/report.htm" gives "report_files/", relative to the page's folder. An empty result puts
// the pictures next to the page.
std::string WebPictureFolderPrefix(const std::string& PagePath, bool Separate) {
    if (!Separate) return {};
    return RemoveFileExt(ExtractFileName(PagePath)) + "_files/";
}

std::string OfferedWebPageName(const TDoc& Doc) {
    std::string Name = Doc.DocFileName;
    // Only the folder changes here; the file name of the document is kept.
    if (Options.LoadSave.Flags & 0x80) Name = GetDefaultFilesFolder() + ExtractFileName(Name);
    return RemoveFileExt(Name) + ".htm";
}

int32_t WriteWebPage(TDoc& Doc, const std::string& Path, const TWebPageFields& Fields) {
    TWebPictureNaming Naming;
    Naming.PageFolder = ExtractFilePath(Path);
    // Names are appended to the folder as they are, so it must end with a slash. An empty folder
    // stays empty, as a slash would turn it into the root.
    if (!Naming.PageFolder.empty() && Naming.PageFolder.back() != '/') Naming.PageFolder += '/';
    Naming.Prefix = WebPictureFolderPrefix(Path, Options.SaveAsWeb.SepFldr != 0);
    // Pictures this program wrote into the page's folder before are replaced;
    // files the user put there stay.
    if (!Naming.Prefix.empty()) RemoveOwnWebPictures(Naming.PageFolder + Naming.Prefix);
    // Runs after the removal so that a repeated save can use the same numbers again.
    AssignWebPictureNames(Doc, Naming, Options.SaveAsWeb.BkImg);
    THtmlPagePlan Plan;
    Plan.Prepared = true;
    Plan.FolderPrefix = Naming.Prefix;
    Plan.PictureNames = Naming.Names;
    std::error_code Error;
    const std::string& Background = Options.SaveAsWeb.BkImg;
    // The same test as in AssignWebPictureNames, and the two must agree: the background is named
    // first, so its number is 1.
    if (!Background.empty() && std::filesystem::is_regular_file(Background, Error)) Plan.BackgroundNumber = 1;
    Plan.Title = Fields.Title;
    Plan.Keywords = Fields.Keywords;
    Plan.Author = Fields.Author;
    // Lives until the save has returned, and clears the plan even when the save throws.
    TSwPlanScope Scope(std::move(Plan));
    return DocSaveToPath(Doc, Path, true);
}

// ---------------------------------------------------------------------------

TWebPageLayout::TWebPageLayout(TDoc& Doc) : FDoc(Doc) {
    // The index is rebuilt before the loop below looks for note references in it.
    Doc.RebuildFieldIndex();
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkNoteRef) FNotes = true;
    if (FNotes) {
        for (auto& S : Doc.Sections) {
            // Kept by position, so sections must not be added, removed or moved before Restore.
            FRestarts.emplace_back(S->FootnoteSettings.RestartMode, S->EndnoteSettings.RestartMode);
            // Continuous numbers: the low byte is the restart kind.
            S->FootnoteSettings.RestartMode &= ~0xFF;
            S->EndnoteSettings.RestartMode &= ~0xFF;
        }
    }
    if (Doc.CollapsedRangeCount() > 0) {
        FCollapsed = true;
        // The ranges are not kept; Restore marks their list as stale instead.
        Doc.CollapsedRanges.clear();
    }
    if (FNotes || FCollapsed) Doc.RelayoutAll();
    Doc.PaginateAll();
}

void TWebPageLayout::Restore() {
    // A second call does nothing, so later changes to the restart modes are not overwritten.
    if (FDone) return;
    FDone = true;
    if (FNotes)
        for (size_t I = 0; I < FDoc.Sections.size() && I < FRestarts.size(); ++I) {
            FDoc.Sections[I]->FootnoteSettings.RestartMode = FRestarts[I].first;
            FDoc.Sections[I]->EndnoteSettings.RestartMode = FRestarts[I].second;
        }
    if (FCollapsed) FDoc.SetSwitch(dsCollapsedListStale, true);
    if (FNotes || FCollapsed) FDoc.RelayoutAll();
}

// ---------------------------------------------------------------------------

bool MakeFreshClipboardFolder(const std::string& Folder) {
    namespace fs = std::filesystem;
    // Trailing slashes go first: with one, parent_path would return the folder itself, and a link
    // would be followed instead of seen.
    std::string Path = Folder;
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    if (Path.empty()) return false;
    std::error_code Error;
    // The program's temporary folder may have been cleaned away while it ran: it
    // is made again, private, and used only when it came out private.
    const std::string Parent = fs::path(Path).parent_path().string();
    if (!Parent.empty() && !fs::exists(fs::symlink_status(Parent, Error))) {
        CreateFolderPrivate(Parent);
        // The folder is judged by what is now on disk, not by the call's result: mode 0700 passes,
        // 0750 does not.
        const fs::file_status Made = fs::symlink_status(Parent, Error);
        if (!fs::is_directory(Made) || (Made.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
            return false;
    }
    const fs::file_status Status = fs::symlink_status(Path, Error);
    if (fs::exists(Status)) {
        // Only a folder of our own goes; a link planted under its name could lead
        // the deletion, and the pictures written after it, anywhere.
        if (fs::is_symlink(Status) || !fs::is_directory(Status)) return false;
        fs::remove_all(Path, Error);
        if (Error) return false;
    }
    // Exclusive creation fails if something has taken the name since the removal.
    return CreateFolderExclusive(Path) == TExclusiveCreate::Created;
}

void RemoveClipboardFolder(const std::string& Folder) {
    namespace fs = std::filesystem;
    std::string Path = Folder;
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    std::error_code Error;
    // symlink_status does not follow a link, so a link under this name is left in place along with
    // its target.
    if (!Path.empty() && fs::is_directory(fs::symlink_status(Path, Error))) fs::remove_all(Path, Error);
}

// Returns the HTML text, or an empty string when the folder or the write fails. The pictures stay
// in Folder, where the HTML needs them, until RemoveClipboardFolder is called.
std::string WriteClipboardWebPage(TDoc& Source, const TDocRange& Range, uint8_t Flags, const std::string& Folder) {
    if (!MakeFreshClipboardFolder(Folder)) return {};
    TWebPictureNaming Naming;
    Naming.PageFolder = AddTrailingBackslash(Folder);
    Naming.Clipboard = true;
    Naming.Tick = GetTickCount31();
    AssignWebPictureNames(Source, Naming, std::string(), &Range);
    THtmlPagePlan Plan;
    Plan.Prepared = true;
    Plan.Clipboard = true;
    Plan.PictureNames = std::move(Naming.Names);
    TSwPlanScope Scope(std::move(Plan));

    const std::string Page = Naming.PageFolder + "clip.htm";
    TDocSavingOptions Request;
    Request.Format = dfRtf;
    Request.Encoding = teUtf8;
    Request.LineBreaks = lbCrLf;
    Request.Flags = uint8_t(Flags | dsfCopy | dsfHtml);
    Request.Range = Range;
    Request.FileName = Source.DocFileName;
    int32_t Written = WriteFailed;
    {
        // A copy shows no saving progress.
        TSwNoProgress Quiet;
        TDocFileState& S = Source.FileState;
        // The document's own write path is swapped for the temporary page and must come back on
        // both ways out, or the copy would change where the document is written.
        const std::string KeptPath = S.WritePath;
        S.WritePath = Page;
        try {
            Written = WriteDocument(Source, Request);
        } catch (...) {
            S.WritePath = KeptPath;
            throw;
        }
        S.WritePath = KeptPath;
    }
    std::string Html;
    if (Written == WriteSucceeded) {
        // Binary mode keeps the line ends as written, and the block closes the file before the
        // page is removed.
        std::ifstream In(Page, std::ios::binary);
        Html.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    std::error_code Error;
    std::filesystem::remove(Page, Error);
    return Html;
}

} // namespace qv
