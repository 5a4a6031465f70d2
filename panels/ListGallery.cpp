// The List Gallery: loading it from the settings or the built-in gallery, the
// picture-bullet entries of the clip library's bullet folder, the kind lists and
// default entries, the editing operations and the RTF text the options writer
// stores.
#include "panels/ListGallery.h"

#include "commands/ParagraphCommands.h"
#include "commands/ToolbarManager.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "panels/ClipLibrary.h"
#include "panels/ControlBoardSettings.h"
#include "panels/ListPaneRefresh.h"
#include "panels/ListForm.h"

#include <algorithm>
#include <exception>

namespace qv {

namespace {

// The built-in gallery's RTF text; empty when the program carries none.
std::string LgBuiltInText() {
    try {
        const TResourceData Data = GetResourceData("LSTGAL", "RTF");
        return std::string(reinterpret_cast<const char*>(Data.Data), Data.Size);
    } catch (const std::exception&) {
        return {};
    }
}

// Opens RTF text into the document; false when it does not open. The text is
// outside input (the settings): the reader's own checks apply, and a failure of
// any kind only means "use the built-in gallery".
bool LgOpenRtf(TDoc& Doc, const std::string& Rtf) {
    if (Rtf.empty()) return false;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.SuppressOpenError = true;
    try {
        return OpenRtfText(Doc, Rtf, Flags);
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<TDoc> LgNewDoc() {
    auto Doc = std::make_unique<TDoc>(true);
    Doc->FileState.WriteAllLists = true;
    return Doc;
}

// The clip library brought up to date before its bullet folder is read, unless
// its pane, current on a shown board, keeps it so; then the folder's files in
// the library's order (full paths).
std::vector<std::string> LgBulletFiles() {
    const TViewOptions& V = Options.View;
    const bool PaneKeepsIt = ClipLibraryExists() && V.ControlBoard &&
                             (CBCurrentPane(V, 0) == cbpClipLibrary || (V.CBAlign == 2 && CBCurrentPane(V, 1) == cbpClipLibrary));
    TClipLibrary& Library = ClipLibrary();
    if (!PaneKeepsIt) {
        // A library scanned from another root is read afresh.
        const std::string Root = AddTrailingBackslash(Library.RootPath());
        if (Library.Root && Library.Root->Path != Root) Library.Root.reset();
        Library.Rescan();
        PaneChangeMarks().ClipLibraryChanged = true;
        PaneChangeMarks().ClipLibraryRescan = true;
    }
    std::vector<std::string> Files;
    TClipLibFolder* Folder = Library.Root ? Library.Root->FindByPath(PictureBulletFolder()) : nullptr;
    if (!Folder) return Files;
    for (const TClipLibFile& F : Folder->Files) Files.push_back(Folder->Path + F.Name);
    return Files;
}

// One picture-bullet entry per picture file of the bullet folder, inserted after
// the last simple bulleted entry (files that do not load are skipped).
void LgAddPictureBullets(TDoc& Doc) {
    // Without a library folder there are no bullet pictures; the scan would
    // make the folder, which is the Clip Library pane's business.
    if (Options.ClipLib.ClipLibFolder.empty() || !FolderExists(Options.ClipLib.ClipLibFolder)) return;
    const std::vector<std::string> Files = LgBulletFiles();
    if (Files.empty() || Doc.Lists.empty()) return;
    size_t Position = 0;
    for (size_t I = 1; I < Doc.Lists.size(); ++I)
        if (Doc.Lists[I]->Kind() == 0) Position = I + 1;
    for (const std::string& File : Files) {
        TShape* Shape = nullptr;
        try {
            Shape = Doc.CreatePictureFromFile(File, pfkRecognise, pcfNoMessages);
        } catch (const std::exception&) {
            Shape = nullptr;
        }
        if (!Shape) continue;
        auto List = std::make_unique<TAutoList>();
        List->Assign(*Doc.Lists[0]);
        TListLevel& Level = List->Levels[0];
        Level.PictureBullet = Shape;
        WidenPictureBulletIndent(Level, Shape->Props.GoalWidth);
        Doc.Lists.insert(Doc.Lists.begin() + std::ptrdiff_t(std::min(Position, Doc.Lists.size())), std::move(List));
        ++Position;
    }
}

void LgRefillKinds(TListGallery& G) {
    for (auto& K : G.Kinds) K.clear();
    if (!G.Doc) return;
    for (const auto& L : G.Doc->Lists) G.Kinds[size_t(std::clamp(L->Kind(), 0, 2))].push_back(L.get());
}

void LgClampDefaults(TListGallery& G) {
    for (int32_t K = 0; K < 3; ++K) {
        int32_t& D = ListGalleryDefaultIndex(K);
        if (D < 0 || D >= int32_t(G.Kinds[size_t(K)].size())) D = 0;
    }
}

void LgEnsureParMark(TDoc& Doc) {
    if (Doc.ParCount() == 0) Doc.AddPar(stMain);
    TPar* Last = Doc.Pars.back().get();
    if (Last && Last->Length() == 0) {
        TMemory Mark;
        AppendContentItem(Mark, icSpecialChar, tcParMark);
        Last->SetContent(Mark.Data, Mark.Size);
    }
}

// The built-in gallery kept open for what demoting a single-level list item
// becomes; nil until first asked for. Never destroyed, as the gallery itself.
std::unique_ptr<TDoc>& LgOutlineSource() {
    static auto* Doc = new std::unique_ptr<TDoc>;
    return *Doc;
}

// The built-in gallery's first multilevel list whose nine levels are all
// bullets (Bullets) or all numbers; nil when the gallery has none or does not open.
const TAutoList* LgBuiltInOutlineList(bool Bullets) {
    std::unique_ptr<TDoc>& Doc = LgOutlineSource();
    if (!Doc) Doc = OpenBuiltInListGallery();
    if (!Doc) return nullptr;
    for (const auto& List : Doc->Lists) {
        if (List->SingleLevel) continue;
        bool Same = true;
        for (int32_t L = 0; L < ListLevelCount && Same; ++L) Same = List->IsBulletLevel(L) == Bullets;
        if (Same) return List.get();
    }
    return nullptr;
}

} // namespace

TListGallery& ListGallery() {
    // Never destroyed: the gallery document lives until the program ends, past
    // the services its destructor would need.
    static TListGallery* Gallery = new TListGallery;
    return *Gallery;
}

bool ListGalleryLoaded() { return ListGallery().Doc != nullptr; }

int32_t& ListGalleryDefaultIndex(int32_t Kind) {
    switch (Kind) {
    case 1: return Options.Internal.DefNumList;
    case 2: return Options.Internal.DefOutlList;
    default: return Options.Internal.DefBulList;
    }
}

bool ListGalleryChanged() { return (Options.Internal.Flags & ListGalleryChangedFlag) != 0; }

void SetListGalleryChanged(bool Changed) {
    if (Changed) Options.Internal.Flags |= ListGalleryChangedFlag;
    else Options.Internal.Flags &= ~ListGalleryChangedFlag;
}

const char* ListKindName(int32_t Kind) {
    switch (Kind) {
    case 1: return "simple numbered";
    case 2: return "outline";
    default: return "simple bulleted";
    }
}

void LoadListGallery(bool DefaultsWanted) {
    TListGallery& G = ListGallery();
    if (G.Doc) return;
    G.Doc = LgNewDoc();
    std::string Text;
    if (!DefaultsWanted) Text = OptionsHolder().Storage().ReadLongString("ListGallery", "");
    bool Opened = !Text.empty() && LgOpenRtf(*G.Doc, Text);
    if (!Opened) {
        G.Doc = LgNewDoc();
        LgOpenRtf(*G.Doc, LgBuiltInText());
        LgAddPictureBullets(*G.Doc);
        SetListGalleryChanged(false);
    }
    G.Doc->FileState.WriteAllLists = true;
    LgEnsureParMark(*G.Doc);
    LgRefillKinds(G);
    LgClampDefaults(G);
    const bool KindMissing = std::any_of(G.Kinds.begin(), G.Kinds.end(), [](const auto& K) { return K.empty(); });
    // A stored gallery without one of the kinds is replaced by the built-in one;
    // the built-in one always has all three.
    if (KindMissing && !DefaultsWanted) DiscardListGallery();
}

void FreeListGallery() {
    TListGallery& G = ListGallery();
    for (auto& K : G.Kinds) K.clear();
    G.Doc.reset();
    LgOutlineSource().reset();
}

void DiscardListGallery() {
    FreeListGallery();
    for (int32_t K = 0; K < 3; ++K) ListGalleryDefaultIndex(K) = 0;
    LoadListGallery(true);
}

TAutoList* ListGalleryDefaultEntry(int32_t Kind) {
    LoadListGallery(false);
    const auto& List = ListGallery().Kinds[size_t(std::clamp(Kind, 0, 2))];
    if (List.empty()) return nullptr;
    const int32_t D = ListGalleryDefaultIndex(Kind);
    return List[size_t(D >= 0 && D < int32_t(List.size()) ? D : 0)];
}

bool IsListGalleryDefault(const TAutoList* List) {
    if (!List || !ListGalleryLoaded()) return false;
    const int32_t K = std::clamp(List->Kind(), 0, 2);
    const auto& Kind = ListGallery().Kinds[size_t(K)];
    const int32_t D = ListGalleryDefaultIndex(K);
    return D >= 0 && D < int32_t(Kind.size()) && Kind[size_t(D)] == List;
}

int32_t ListGalleryIndexOf(const TAutoList* List) {
    const TListGallery& G = ListGallery();
    if (!G.Doc || !List) return -1;
    for (size_t I = 0; I < G.Doc->Lists.size(); ++I)
        if (G.Doc->Lists[I].get() == List) return int32_t(I);
    return -1;
}

int32_t ListGalleryKindIndexOf(const TAutoList* List) {
    if (!List) return -1;
    const auto& Kind = ListGallery().Kinds[size_t(std::clamp(List->Kind(), 0, 2))];
    const auto It = std::find(Kind.begin(), Kind.end(), List);
    return It == Kind.end() ? -1 : int32_t(It - Kind.begin());
}

TAutoList* FindListGalleryEntry(const TAutoList& List) {
    LoadListGallery(false);
    for (const auto& L : ListGallery().Doc->Lists)
        if (L->SameFormat(List, 0)) return L.get();
    return nullptr;
}

TAutoList* InsertListGalleryEntry(const TAutoList& Source) {
    LoadListGallery(false);
    TListGallery& G = ListGallery();
    auto Copy = std::make_unique<TAutoList>();
    Copy->AssignCopyingPictures(Source, *G.Doc);
    TAutoList* Added = Copy.get();
    const int32_t Kind = Added->Kind();
    size_t At = 0;
    for (size_t I = 0; I < G.Doc->Lists.size(); ++I)
        if (G.Doc->Lists[I]->Kind() <= Kind) At = I + 1;
    G.Doc->Lists.insert(G.Doc->Lists.begin() + std::ptrdiff_t(At), std::move(Copy));
    G.Kinds[size_t(std::clamp(Kind, 0, 2))].push_back(Added);
    return Added;
}

bool DeleteListGalleryEntry(TAutoList* Entry) {
    TListGallery& G = ListGallery();
    if (!G.Doc || !Entry || IsListGalleryDefault(Entry)) return false;
    const int32_t K = std::clamp(Entry->Kind(), 0, 2);
    auto& Kind = G.Kinds[size_t(K)];
    TAutoList* Default = ListGalleryDefaultEntry(K);
    const auto It = std::find(Kind.begin(), Kind.end(), Entry);
    if (It == Kind.end()) return false;
    Kind.erase(It);
    ListGalleryDefaultIndex(K) = std::max(0, ListGalleryKindIndexOf(Default));
    // The entry's picture shape stays in the gallery document.
    auto& Lists = G.Doc->Lists;
    Lists.erase(std::remove_if(Lists.begin(), Lists.end(), [&](const auto& L) { return L.get() == Entry; }), Lists.end());
    return true;
}

bool MoveListGalleryEntry(TAutoList* Entry, int32_t Step) {
    TListGallery& G = ListGallery();
    if (!G.Doc || !Entry || (Step != -1 && Step != 1)) return false;
    const int32_t K = std::clamp(Entry->Kind(), 0, 2);
    auto& Kind = G.Kinds[size_t(K)];
    const int32_t I = ListGalleryKindIndexOf(Entry);
    const int32_t J = I + Step;
    if (I < 0 || J < 0 || J >= int32_t(Kind.size())) return false;
    TAutoList* Default = ListGalleryDefaultEntry(K);
    TAutoList* Other = Kind[size_t(J)];
    std::swap(Kind[size_t(I)], Kind[size_t(J)]);
    const int32_t A = ListGalleryIndexOf(Entry), B = ListGalleryIndexOf(Other);
    if (A >= 0 && B >= 0) std::swap(G.Doc->Lists[size_t(A)], G.Doc->Lists[size_t(B)]);
    ListGalleryDefaultIndex(K) = std::max(0, ListGalleryKindIndexOf(Default));
    return true;
}

void SetListGalleryDefault(TAutoList* Entry) {
    const int32_t I = ListGalleryKindIndexOf(Entry);
    if (I >= 0) ListGalleryDefaultIndex(Entry->Kind()) = I;
}

std::unique_ptr<TDoc> OpenBuiltInListGallery() {
    auto Doc = LgNewDoc();
    if (!LgOpenRtf(*Doc, LgBuiltInText())) return nullptr;
    return Doc;
}

std::string PictureBulletFolder() {
    // The clip library's root, or where it lives before the library has set it.
    std::string Root = Options.ClipLib.ClipLibFolder;
    if (Root.empty()) Root = AddTrailingBackslash(GetDataFolder(4)) + "Clip Library";
    return AddTrailingBackslash(AddTrailingBackslash(Root) + "Images") + "Bullets";
}

void WidenPictureBulletIndent(TListLevel& Level, int32_t PictureWidthTwips) {
    int32_t First = GetParFormatField(Level.ParFormat, paFirstIndent);
    int32_t Left = GetParFormatField(Level.ParFormat, paLeftIndent);
    if (First == UnsetInt32 || Left == UnsetInt32) return;
    // 32-bit arithmetic and a clamp: a very wide picture can neither wrap the
    // 16-bit indents around nor loop for ever.
    const int64_t Needed = (int64_t(std::max(PictureWidthTwips, 0)) * 105 + 50) / 100;
    while (Needed > -int64_t(First) && First - 90 >= -PictureBulletIndentLimit &&
           Left + 90 <= PictureBulletIndentLimit) {
        First -= 90;
        Left += 90;
    }
    SetParFormatField(Level.ParFormat, paFirstIndent, First);
    SetParFormatField(Level.ParFormat, paLeftIndent, Left);
}

bool ListGalleryRtf(std::string& Rtf) {
    TListGallery& G = ListGallery();
    if (!G.Doc) return false;
    TMemory Out;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Format = dfRtf;
    Request.Flags = dsfCopy;
    Request.Output = &Out;
    Request.Range = G.Doc->GetMainTextRange();
    G.Doc->FileState.WriteAllLists = true;
    if (WriteDocument(*G.Doc, Request) != WriteSucceeded) return false;
    Rtf.assign(reinterpret_cast<const char*>(Out.Data), size_t(Out.Size));
    return !Rtf.empty();
}

void InstallListGallery() {
    OptionsHolder().Hooks.ListGalleryText = [](std::string& Rtf) { return ListGalleryRtf(Rtf); };
    ToolbarManagerHooks().ListGalleryCount = [](int Kind) -> size_t {
        LoadListGallery(false);
        return ListGallery().Kinds[size_t(std::clamp(Kind, 0, 2))].size();
    };
    InstallListFormatDialog();
    SetGalleryListSource([](int Kind) -> const TAutoList* { return ListGalleryDefaultEntry(Kind); });
    // Demoting an item of a single-level list takes its other levels from the
    // built-in gallery, whatever the user's gallery holds.
    SetGalleryOutlineListFinder(LgBuiltInOutlineList);
}

} // namespace qv
