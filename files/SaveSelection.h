#pragma once
// Writing part of a document to a file of its own: Save Selection As, Save
// Picture As (one or all selected pictures) and Add To Clip Library (the
// selection as a document clip, or a selected picture as a picture clip). The
// dialogs belong to the shell; they are reached through SelectionSaveServices.
#include "document/Forward.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TCompoundFragment;
class TDocGraphic;

// Picture file types, in the order of the save-picture dialog's file types.
enum TPictureFileType : int32_t { pftBmp = 0, pftEmf, pftWmf, pftJpg, pftGif, pftPng, PictureFileTypeCount };
// "bmp", "emf" ...; empty outside the table.
std::string PictureFileExtension(int32_t Type);

// What the save-picture dialog is asked and answers.
struct TPictureDialogRequest {
    std::string Title;
    std::string FileName;        // in: offered; out: chosen
    int32_t Type = pftPng;       // in: preset file type; out: chosen
    std::string InitialFolder;
};

struct TSelectionSaveServices {
    std::function<bool(TPictureDialogRequest&)> RunPictureDialog;
    // A document holding a copy of the selection (the clip container), for
    // selections that cannot be written as one range of their document. None: such
    // selections are not saved.
    std::function<std::unique_ptr<TDoc>(TDoc& Source)> MakeSelectionContainer;
    // The main window is told that file lists or the clip library changed.
    std::function<void()> FileListsChanged;
    std::function<void()> ClipLibraryChanged;
};
TSelectionSaveServices& SelectionSaveServices();

// The picture name pattern ("Picture%s.%s": number, extension), its running
// number and the number's digit width, remembered across commands.
struct TPictureNaming {
    std::string Pattern = "Picture%s.%s";
    int32_t Number = 1;
    int32_t Digits = 1;
    std::string LastFolder;      // the picture dialog's folder
};
TPictureNaming& PictureNaming();

// The Save Selection As command.
void SaveSelectionAs(TDoc& Doc);
// Writes the selection to Path in Format; true when the file was written.
bool SaveSelectionToFile(TDoc& Doc, const std::string& Path, int32_t Format);
// Saves every picture anchored in the selection: the first with the dialog, the
// others after it without.
void SaveSelectedPictures(TDoc& Doc);
bool SavePicture(TDoc& Doc, TShape& Picture, bool WithDialog, int32_t PictureCount = 1);
// Writes the picture as a file of the type; true when written.
bool SavePictureFile(TDocGraphic& Picture, const std::string& Path, int32_t Type);
// The Add To Clip Library command.
void AddToClipLibrary(TDoc& Doc);
// The name a clip of the selection gets: the selected text up to the end of its
// paragraph or sentence, fit for a file name.
std::string ClipNameFromSelection(TDoc& Doc);
// The first name made from Pattern (one "%d") with 1, 2, 3 ... that no file has.
std::string NextFreeName(const std::string& Pattern);
// Whether Path lies inside the clip library folder (or is it).
bool IsInClipLibrary(const std::string& Path);

} // namespace qv
