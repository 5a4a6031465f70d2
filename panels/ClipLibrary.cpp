/*
 * Reads the clip library's folder on disk into a tree of folders and files, and serves name
 * searches, file icons and small previews from it. Rescan builds a fresh tree, compares it with
 * the held one, and then keeps the old tree, moves in only the file lists, or replaces it whole.
 * Size and modification time form a file's stamp, which both that comparison and the preview cache
 * use to notice changes. The preview cache does not look at the disk on a hit, so a changed clip
 * shows its new picture only after a rescan has invalidated the entry.
 */
#include "panels/ClipLibrary.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "files/DocFormats.h"
#include "foundation/FontManager.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "layout/DocPreview.h"
#include "platform/Dib.h"
#include "platform/Metafile.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace qv {

namespace {

namespace fs = std::filesystem;

std::string ClLower(std::string S) {
    std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return S;
}

// Names that differ only in case fall back to a plain comparison, so "a.bmp" and "A.bmp" still
// have a fixed order and two scans of the same folder list them alike.
bool ClLessNoCase(const std::string& A, const std::string& B) {
    const std::string La = ClLower(A), Lb = ClLower(B);
    return La != Lb ? La < Lb : A < B;
}

bool ClStartsNoCase(const std::string& Name, const std::string& Prefix) {
    return Name.size() >= Prefix.size() && ClLower(Name.substr(0, Prefix.size())) == ClLower(Prefix);
}

// The result is in lower case and includes the dot; it is empty when the last dot belongs to a
// folder, as in "/a.b/clip". It is as long as the suffix in the name, which lets the search cut
// the stem by length.
std::string ClExtension(const std::string& Name) {
    const size_t Dot = Name.rfind('.');
    const size_t Slash = Name.rfind('/');
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
    return ClLower(Name.substr(Dot));
}

// Fills one folder and recurses depth first. Seen holds the resolved paths of the folders visited
// so far and is shared by the whole scan, so a folder reached by several routes is listed once and
// a link cycle ends.
void ClScan(TClipLibFolder& Folder, const std::string& FolderPath, std::set<std::string>& Seen, int Depth) {
    Folder.Subfolders.clear();
    Folder.Files.clear();
    std::string Path = FolderPath;
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    const size_t Slash = Path.rfind('/');
    Folder.Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    Folder.Path = Path + "/";
    std::error_code Error;
    const fs::path Canonical = fs::canonical(Path, Error);
    // Name and Path are already set here, so a folder that can't be resolved stays in the tree as
    // an empty node.
    if (Error || !Seen.insert(Canonical.string()).second) return;
    std::vector<std::pair<std::string, fs::path>> Folders;
    for (fs::directory_iterator It(Path, fs::directory_options::skip_permission_denied, Error), End;
         !Error && It != End; It.increment(Error)) {
        const std::string Name = It->path().filename().string();
        if (Name.empty() || Name[0] == '.') continue;   // hidden
        std::error_code E;
        if (It->is_directory(E)) {
            Folders.emplace_back(Name, It->path());
        } else if (It->is_regular_file(E)) {
            TClipLibFile File;
            File.Name = Name;
            // A file whose time or size can't be read is left out, so each listed file has a valid
            // stamp to compare.
            if (ClipFileStamp(It->path().string(), File)) Folder.Files.push_back(std::move(File));
        }
    }
    std::sort(Folders.begin(), Folders.end(), [](const auto& A, const auto& B) { return ClLessNoCase(A.first, B.first); });
    // A folder at the depth limit still lists its files; only its subfolders are dropped.
    if (Depth < ClipLibraryMaxDepth) {
        // Real folders first, links after them: a link to a folder already in the
        // tree (or back up to it) is not followed, and the real folder keeps its place.
        for (const bool Links : {false, true})
            for (const auto& [Name, Child] : Folders) {
                std::error_code E;
                if (fs::is_symlink(Child, E) != Links) continue;
                const fs::path Target = fs::canonical(Child, E);
                // Tested before the node is made, since the recursive call would return early for
                // a seen folder and leave an empty duplicate in the tree.
                if (E || Seen.count(Target.string())) continue;
                auto Sub = std::make_unique<TClipLibFolder>(&Folder);
                ClScan(*Sub, Child.string(), Seen, Depth + 1);
                Folder.Subfolders.push_back(std::move(Sub));
            }
        // The two passes put links behind real folders, so the list is sorted again to mix them by
        // name.
        std::stable_sort(Folder.Subfolders.begin(), Folder.Subfolders.end(),
                         [](const auto& A, const auto& B) { return ClLessNoCase(A->Name, B->Name); });
    }
    std::sort(Folder.Files.begin(), Folder.Files.end(),
              [](const TClipLibFile& A, const TClipLibFile& B) { return ClLessNoCase(A.Name, B.Name); });
}

// Moves the file lists of a tree into another of the same shape.
void ClTakeFiles(TClipLibFolder& Into, TClipLibFolder& From) {
    // Folders are paired by position, and the nodes of Into stay where they are, so pointers to
    // them remain valid while their file lists change.
    Into.Files = std::move(From.Files);
    for (size_t I = 0; I < Into.Subfolders.size() && I < From.Subfolders.size(); ++I)
        ClTakeFiles(*Into.Subfolders[I], *From.Subfolders[I]);
}

TCurrentClipFolder CurrentClipFolderSource = nullptr;

std::unique_ptr<TClipLibrary>& ClTheLibrary() {
    static std::unique_ptr<TClipLibrary> Library;
    return Library;
}

bool ClIsPictureExtension(const std::string& Ext) {
    return Ext == ".bmp" || Ext == ".emf" || Ext == ".wmf" || Ext == ".jpg" || Ext == ".jpeg" || Ext == ".gif" ||
           Ext == ".png";
}

std::string ClReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

QImage ClLoadPicture(const std::string& Path, const std::string& Ext) {
    if (Ext == ".emf" || Ext == ".wmf") {
        const std::string Bytes = ClReadFile(Path);
        TMetafile Metafile(Bytes.data(), Bytes.size());
        if (!Metafile.IsValid()) return {};
        const TSize Size = Metafile.SizeInPixels(96, 96);
        // The product is taken in 64 bits so that large dimensions can't overflow before they are
        // compared with the limit of 16M pixels.
        if (Size.Cx <= 0 || Size.Cy <= 0 || int64_t(Size.Cx) * Size.Cy > 16 * 1024 * 1024) return {};
        TDib Dib;
        RenderMetafileToBitmap(Metafile, Dib, TSize{0, 0});
        if (Dib.Empty()) return {};
        // At 32 bits a row holds four bytes per pixel, the layout of Format_RGB32, so rows can be
        // copied without converting pixels.
        const TDib True = Dib.Converted(32);
        QImage Out(True.Width, True.Height, QImage::Format_RGB32);
        for (int32_t Y = 0; Y < True.Height; ++Y)
            std::copy_n(True.Row(Y), size_t(True.Width) * 4, Out.scanLine(Y));
        return Out;
    }
    QImageReader Reader(QString::fromStdString(Path));
    Reader.setAllocationLimit(256);   // megabytes
    const QSize Size = Reader.size();
    // The size is asked for before decoding, so an oversized picture is refused without being read
    // in full. When the reader can't tell the size, only the allocation limit applies.
    if (Size.isValid() && int64_t(Size.width()) * Size.height() > 64 * 1024 * 1024) return {};
    return Reader.read();
}

} // namespace

// Stamp is written only after both reads succeed; on false it is unchanged. Its Name is never
// touched.
bool ClipFileStamp(const std::string& Path, TClipLibFile& Stamp) {
    std::error_code Error;
    const auto Time = fs::last_write_time(Path, Error);
    if (Error) return false;
    const auto Size = fs::file_size(Path, Error);
    if (Error) return false;
    Stamp.ModifiedTime = int64_t(Time.time_since_epoch().count());
    Stamp.Size = int64_t(Size);
    return true;
}

void TClipLibFolder::Scan(const std::string& FolderPath) {
    // Only the root, which has no parent, makes sure that an "Images" subfolder exists. This comes
    // before the scan so that a newly made folder is already in the tree.
    if (!Parent) {
        std::string Images = FolderPath;
        while (!Images.empty() && Images.back() == '/') Images.pop_back();
        Images += "/Images";
        if (!FolderExists(Images)) CreateFolderTree(Images);
    }
    std::set<std::string> Seen;
    ClScan(*this, FolderPath, Seen, 0);
}

// Compares whole paths without regard to case, with or without a trailing "/" in the argument.
// Returns null when neither this folder nor one below it matches.
TClipLibFolder* TClipLibFolder::FindByPath(const std::string& FolderPath) {
    std::string Wanted = FolderPath;
    if (Wanted.empty() || Wanted.back() != '/') Wanted += '/';
    if (ClLower(Wanted) == ClLower(Path)) return this;
    for (size_t I = Subfolders.size(); I-- > 0;)
        if (TClipLibFolder* Found = Subfolders[I]->FindByPath(Wanted)) return Found;
    return nullptr;
}

// Climbs until the parent is the root, then compares that folder's name: for root/Symbols/Greek it
// tests "Symbols". The root itself and null give false.
bool IsInTopClipFolder(const TClipLibFolder* Folder, const std::string& TopName) {
    if (!Folder || !Folder->Parent) return false;
    while (Folder->Parent && Folder->Parent->Parent) Folder = Folder->Parent;
    return ClLower(Folder->Name) == ClLower(TopName);
}

int CompareClipTrees(const TClipLibFolder& New, const TClipLibFolder& Old) {
    if (ClLower(New.Name) != ClLower(Old.Name) || New.Subfolders.size() != Old.Subfolders.size()) return 2;
    if (New.Files.size() != Old.Files.size()) return 1;
    int Result = 0;
    for (size_t I = 0; I < New.Subfolders.size(); ++I) {
        const int Sub = CompareClipTrees(*New.Subfolders[I], *Old.Subfolders[I]);
        if (Sub == 2) return 2;
        // A 1 is only noted, because a later subfolder may still return 2, which outranks it.
        if (Sub == 1) Result = 1;
    }
    for (size_t I = 0; I < New.Files.size(); ++I)
        if (New.Files[I].Name != Old.Files[I].Name || !New.Files[I].SameStamp(Old.Files[I])) return 1;
    return Result;
}

std::string TClipLibrary::RootPath() const { return Options.ClipLib.ClipLibFolder; }

int TClipLibrary::Rescan() {
    auto Fresh = std::make_unique<TClipLibFolder>(nullptr);
    Fresh->Scan(RootPath());
    // Without a tree to compare with, the result stays 2 and the fresh tree is taken over.
    int Result = 2;
    if (Root) Result = CompareClipTrees(*Fresh, *Root);
    // With 1 the folder nodes survive and pointers to them stay good. With 2 the old nodes are
    // replaced, so callers must fetch their folder pointers again.
    if (Result == 1) ClTakeFiles(*Root, *Fresh);
    else if (Result == 2) Root = std::move(Fresh);
    if (Result != 0) InlinePreviewCache().Invalidate(*Root);
    return Result;
}

// Makes the library at the first call, but does not scan it; Rescan fills the tree.
// ClipLibraryExists tells whether it was made without making it.
TClipLibrary& ClipLibrary() {
    auto& Library = ClTheLibrary();
    if (!Library) Library = std::make_unique<TClipLibrary>();
    return *Library;
}

bool ClipLibraryExists() { return ClTheLibrary() != nullptr; }

void SetCurrentClipFolderSource(TCurrentClipFolder Source) { CurrentClipFolderSource = Source; }

// Mode 1 matches file names in Folder and below, mode 3 matches files of the current folder only,
// and other modes match folder names. Matches are appended, so Out keeps what it held before.
void SearchClipsByPrefix(TClipLibFolder* Folder, const std::string& Prefix, int Mode, TClipMatches& Out) {
    if (!Folder) return;
    if (Mode == 3) {
        TClipLibFolder* Current = CurrentClipFolderSource ? CurrentClipFolderSource() : nullptr;
        // With no current folder from the source, the folder of the recent clip stands in, if it
        // lies in the given tree.
        if (!Current && !Options.ClipLib.RecentClip.empty())
            Current = Folder->FindByPath(ExtractFilePath(Options.ClipLib.RecentClip));
        if (!Current) return;
        for (size_t I = Current->Files.size(); I-- > 0;) {
            const std::string& Name = Current->Files[I].Name;
            // The extension is not searched: "Logo.png" has 8 characters less 4, giving "Logo", so
            // the prefix "logo" matches but "logo.p" does not.
            const std::string Stem = Name.substr(0, Name.size() - ClExtension(Name).size());
            if (ClStartsNoCase(Stem, Prefix)) Out.emplace_back(Current->Path + Name, Current);
        }
        return;
    }
    if (Mode == 1) {
        for (size_t I = Folder->Files.size(); I-- > 0;) {
            const std::string& Name = Folder->Files[I].Name;
            const std::string Stem = Name.substr(0, Name.size() - ClExtension(Name).size());
            if (ClStartsNoCase(Stem, Prefix)) Out.emplace_back(Folder->Path + Name, Folder);
        }
    } else if (Folder->Parent && ClStartsNoCase(Folder->Name, Prefix)) {
        Out.emplace_back(Folder->Path, Folder);
    }
    for (const auto& Sub : Folder->Subfolders) SearchClipsByPrefix(Sub.get(), Prefix, Mode, Out);
}

// ---------------------------------------------------------------------------

QIcon TClipIconCache::GetIcon(const std::string& FileName) {
    const std::string Key = ClLower(FileName);
    for (size_t I = 0; I < FKeys.size(); ++I)
        if (FKeys[I] == Key) return FIcons[I];
    const std::string Ext = ClExtension(Key);
    // Files share the icon of an earlier file with the same extension, except ".ico" files, which
    // each get their own. FKeys and FIcons run in parallel, so an index found in one is valid in
    // the other.
    if (Ext != ".ico")
        for (size_t I = FKeys.size(); I-- > 0;)
            if (ClExtension(FKeys[I]) == Ext) return FIcons[I];
    static QFileIconProvider Provider;
    const QIcon Icon = Provider.icon(QFileInfo(QString::fromStdString(FileName)));
    FKeys.push_back(Key);
    FIcons.push_back(Icon);
    return Icon;
}

// ---------------------------------------------------------------------------

int TInlinePreviewCache::CellSize() {
    // Computed once and then kept: 40 pixels at 96 per inch, 60 at 144.
    static const int Size = 40 * std::max(1, GetScreenInfo().PixelsPerInchY) / 96;
    return Size;
}

const TInlinePreviewCache::TEntry* TInlinePreviewCache::Find(const std::string& Key) const {
    for (const TEntry& E : FEntries)
        if (E.Key == Key) return &E;
    return nullptr;
}

bool TInlinePreviewCache::IsCached(const std::string& FileName) const { return Find(ClLower(FileName)) != nullptr; }

// Returns a square image of CellSize for each outcome. Failures return the blank cell without
// storing it, so the next call tries again; only a finished preview enters the cache.
QImage TInlinePreviewCache::GetPreview(const std::string& FileName, const TClipLibFolder* Folder) {
    const std::string Key = ClLower(FileName);
    if (const TEntry* Found = Find(Key)) return Found->Preview;
    const int Cell = CellSize();
    QImage Blank(Cell, Cell, QImage::Format_RGB32);
    Blank.fill(QApplication::palette().color(QPalette::Base));
    TEntry Entry;
    Entry.Key = Key;
    if (!ClipFileStamp(FileName, Entry.Stamp) || Entry.Stamp.Size > ClipPreviewSizeLimit) return Blank;
    QImage Preview = Blank;
    const std::string Ext = ClExtension(FileName);
    try {
        if (ClIsPictureExtension(Ext)) {
            const QImage Picture = ClLoadPicture(FileName, Ext);
            // Width and height are packed into 16 bits each below, so neither may exceed 0xFFFF.
            if (Picture.isNull() || Picture.width() > 0xFFFF || Picture.height() > 0xFFFF) return Blank;
            Preview.fill(Qt::white);
            const int Usable = std::max(2, Cell - (IsInSymbolsClipFolder(Folder) ? 10 : 0));
            QSize Size = Picture.size();
            if (Size.width() > Usable || Size.height() > Usable) {
                // The larger ratio makes both sides fit: 400x200 in a cell of 40 gives 10, so
                // 40x20 drawn at (0, 10). Smaller pictures keep their size. The minimum of 2 keeps
                // a very thin picture visible, as 4000x10 would otherwise round to a height of 0.
                const double Ratio = std::max(double(Size.width()) / Usable, double(Size.height()) / Usable);
                Size = QSize(std::max(2, int(std::lround(Size.width() / Ratio))),
                             std::max(2, int(std::lround(Size.height() / Ratio))));
            }
            QPainter P(&Preview);
            P.setRenderHint(QPainter::SmoothPixmapTransform);
            P.drawImage(QRect((Cell - Size.width()) / 2, (Cell - Size.height()) / 2, Size.width(), Size.height()),
                        Picture);
            // Width goes in the low half and height in the high half; GetPictureHint unpacks them
            // the same way.
            Entry.PictureSize = uint32_t(Picture.width()) | (uint32_t(Picture.height()) << 16);
        } else {
            int32_t Read = dfDetect;
            std::unique_ptr<TDoc> Doc = OpenDocForPreview(FileName, dfDetect, false, &Read);
            // Other clips are opened as documents and shown by the first character of their first
            // paragraph, in that character's own format.
            if (!Doc || Doc->Pars.empty() || Doc->Pars[0]->Length() <= 1) return Blank;
            TPar& Par = *Doc->Pars[0];
            const WideString& Units = Par.EnsureUnicodeText();
            char16_t Char = Units.empty() ? char16_t(Par.CharAt(0)) : Units[0];
            if (Char < 32) Char = u' ';
            const TCharFormat Format = Doc->GetParCharFormat(0, 0);
            QFont Font;
            if (FontManagerExists())
                if (const TRegFont* Reg = FontManager().Font(Format[csFont])) Font.setFamily(QString::fromStdString(Reg->GetFaceName()));
            // 18 points turned into pixels: 24 at 96 pixels per inch.
            Font.setPixelSize(18 * std::max(1, GetScreenInfo().PixelsPerInchY) / 72);
            Font.setBold(Format[csBold] != 0);
            Font.setItalic(Format[csItalic] != 0);
            Font.setUnderline(Format[csUnderline] != 0);
            const QPalette& Pal = QApplication::palette();
            Preview.fill(Pal.color(QPalette::Base));
            QColor Color = Pal.color(QPalette::Text);
            // Red is in the lowest byte, so 0x0000FF is pure red. Values outside 0 to 0xFFFFFF are
            // not colours and leave the palette's text colour in use.
            const int32_t Rgb = Format[csTextColor];
            if (Rgb >= 0 && Rgb <= 0xFFFFFF) Color = QColor(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
            QPainter P(&Preview);
            P.setFont(Font);
            P.setPen(Color);
            P.drawText(Preview.rect(), Qt::AlignCenter, QString(QChar(Char)));
        }
    } catch (const std::exception&) {
        return Blank;
    }
    Entry.Preview = Preview;
    FEntries.push_back(std::move(Entry));
    return Preview;
}

// Answers only from the cache, so the text is empty until GetPreview has stored a picture for this
// file. A 400x200 picture gives "Logo.png", a carriage return and "Size: 400x200 pixels".
std::string TInlinePreviewCache::GetPictureHint(const std::string& FileName) const {
    const TEntry* Found = Find(ClLower(FileName));
    if (!Found || Found->PictureSize == 0) return {};
    const size_t Slash = FileName.rfind('/');
    const std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    char Size[64];
    std::snprintf(Size, sizeof Size, "\rSize: %ux%u pixels", unsigned(Found->PictureSize & 0xFFFF),
                  unsigned(Found->PictureSize >> 16));
    return Name + Size;
}

// Expects a tree with fresh stamps and drops the entries whose stored stamp differs, so that
// GetPreview builds them anew. Keys are lower-case full paths, as in GetPreview.
void TInlinePreviewCache::Invalidate(const TClipLibFolder& Folder) {
    for (size_t I = Folder.Subfolders.size(); I-- > 0;) Invalidate(*Folder.Subfolders[I]);
    for (size_t I = Folder.Files.size(); I-- > 0;) {
        const std::string Full = Folder.Path + Folder.Files[I].Name;
        const std::string Key = ClLower(Full);
        auto It = std::find_if(FEntries.begin(), FEntries.end(), [&Key](const TEntry& E) { return E.Key == Key; });
        if (It != FEntries.end() && !It->Stamp.SameStamp(Folder.Files[I])) FEntries.erase(It);
        // Cleared whenever the shown clip is among the files walked, even if its stamp is
        // unchanged.
        if (!ShownClip.empty() && ClLower(ShownClip) == Key) ShownClip.clear();
    }
}

TInlinePreviewCache& InlinePreviewCache() {
    static TInlinePreviewCache Cache;
    return Cache;
}

} // namespace qv
