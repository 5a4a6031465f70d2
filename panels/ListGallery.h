#pragma once
// The List Gallery: the program-wide collection of preset list formats
// (bulleted, numbered, outline) that the Bullets and Numbering dialog, the list
// commands, their drop-down galleries and AutoCorrect offer. It is one headless
// document whose list table holds the entries in gallery order (bulleted, then
// numbered, then outline), three kind lists that point into it, and a default
// entry per kind. It is created on first use from the stored setting
// "ListGallery", or from the built-in gallery plus one picture-bullet entry per
// picture of the clip library's bullet folder, and lives until the program ends.
#include "document/Lists.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// Bit of the internal flags word set by every change made in the gallery editor.
constexpr int32_t ListGalleryChangedFlag = 0x200;
// The clamp of the indents widened for a picture bullet (indents are 16-bit and
// -32768 means unset).
constexpr int32_t PictureBulletIndentLimit = 31680;

struct TListGallery {
    std::unique_ptr<TDoc> Doc;                      // nil until loaded
    std::array<std::vector<TAutoList*>, 3> Kinds;   // by TAutoList::Kind, gallery order
};
TListGallery& ListGallery();
bool ListGalleryLoaded();

// Creates the gallery once; with DefaultsWanted the stored setting is not read.
void LoadListGallery(bool DefaultsWanted);
// Frees the gallery, sets the three default indices to 0 and builds the built-in one.
void DiscardListGallery();
// Frees the gallery without rebuilding it (the end of the program, tests).
void FreeListGallery();

// The default index of a kind (the settings "DefBulList", "DefNumList", "DefOutlList").
int32_t& ListGalleryDefaultIndex(int32_t Kind);
// The default entry of a kind (the gallery is loaded first); nil only when the
// kind has no entries.
TAutoList* ListGalleryDefaultEntry(int32_t Kind);
bool IsListGalleryDefault(const TAutoList* List);
bool ListGalleryChanged();
void SetListGalleryChanged(bool Changed);
// "simple bulleted", "simple numbered", "outline".
const char* ListKindName(int32_t Kind);

// Position of an entry in the gallery document's list table, -1 when absent.
int32_t ListGalleryIndexOf(const TAutoList* List);
// Position of an entry in its kind list, -1 when absent.
int32_t ListGalleryKindIndexOf(const TAutoList* List);
// The first entry with the same format (start numbers compared), or nil.
TAutoList* FindListGalleryEntry(const TAutoList& List);

// The editing operations of the gallery editor. Each keeps gallery order and the
// default entries; none of them sets the gallery-changed mark (the editor does).
// A copy of Source (picture bullets copied into the gallery) inserted after the
// last entry whose kind is not greater than its own.
TAutoList* InsertListGalleryEntry(const TAutoList& Source);
// False (nothing removed) for the default entry of its kind.
bool DeleteListGalleryEntry(TAutoList* Entry);
// Exchanges the entry with its neighbour in its kind list (Step -1 left, +1
// right); false at either end.
bool MoveListGalleryEntry(TAutoList* Entry, int32_t Step);
void SetListGalleryDefault(TAutoList* Entry);

// A fresh headless document of the built-in gallery (nil when it does not open).
std::unique_ptr<TDoc> OpenBuiltInListGallery();

// The folder of picture bullets: "Images/Bullets" under the clip library root.
std::string PictureBulletFolder();
// Widens a level's hanging indent in 90-twip steps until it holds 105 percent of
// the picture's width; both indents must be set, and they stop at the clamp.
void WidenPictureBulletIndent(TListLevel& Level, int32_t PictureWidthTwips);

// The whole gallery document as RTF (the options writer's "ListGallery"); false
// when the gallery was not loaded during this run.
bool ListGalleryRtf(std::string& Rtf);

// Start-up: the options writer's hook and the gallery's users in the commands.
void InstallListGallery();

} // namespace qv
