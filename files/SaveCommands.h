#pragma once
// The save commands: where and in which format a document is written, and what the
// user is asked on the way. Each ends in WriteDocument with a whole-document
// request. The dialogs belong to the shell; they are reached through SaveServices.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TCompoundFragment;

// Results of the save commands.
enum TSaveResult : int32_t { srSaved = 0, srNotSaved = 1, srCannotCreate = 2 };

// What the save dialog is asked and answers.
struct TSaveDialogRequest {
    std::string Title;
    std::string FileName;        // in: offered; out: chosen
    int32_t Format = 0;          // in: preset file type; out: chosen format
    std::string InitialFolder;   // empty: the dialog's own
};

// The shell's part of saving. Empty functions mean the piece is not there: no
// dialog (the command is cancelled), no password (cancelled), no properties or
// conversion dialog (the document's values stay).
struct TSaveServices {
    std::function<bool(TSaveDialogRequest&)> RunSaveDialog;
    // The password typed for an encrypted document, in code page 1252.
    std::function<bool(std::string& Password)> AskPasswordForSaving;
    std::function<bool(TDoc&)> RunPropertiesDialog;
    // Chooses the text encoding and line breaks of a document saved as plain text.
    std::function<bool(TDoc&, const WideString& Preview)> RunConversionDialog;
    // The document windows' captions follow a new name after Save As.
    std::function<void()> UpdateDocCaptions;
    // The options to ask for document properties before saving and to suggest a
    // file name from the text.
    bool AskProperties = false;
    bool SuggestNames = false;
    // Batch conversion runs: no backups, no captions, the file is not kept open.
    bool BatchConversionActive = false;
};
TSaveServices& SaveServices();

int32_t DocSave(TDoc& Doc);
int32_t DocSaveAs(TDoc& Doc, const std::string& TargetName, bool WithDialog, const std::string& Folder = std::string());
int32_t DocSaveCopyAs(TDoc& Doc);
int32_t DocSaveAsTemplate(TDoc& Doc);
int32_t DocSaveToPath(TDoc& Doc, const std::string& Path, bool Html);

// True unless the user cancelled the properties dialog.
bool PromptProperties(TDoc& Doc, bool Forced);
// True unless the user cancelled the conversion dialog.
bool PromptTextConversion(TDoc& Doc, const TCompoundFragment* Fragment);
// True when saving in that format must not go ahead.
bool WarnLostFormatting(TDoc& Doc, const TDocRange* Range, int32_t Format);

// The formats a document is saved in (RTF, DOC, DOCX, encrypted, text): those
// the format registry gives a writer of their own.
bool SavableFormat(int32_t Format);
// A name chosen in a save dialog and the format chosen with it, made to agree: an
// extension of a savable format chooses that format (in any case of letters);
// any other name keeps the format and gets its extension appended.
void FitSaveNameToFormat(std::string& Name, int32_t& Format);
// The default document format of the options, RTF when it is not savable.
int32_t DefaultSaveFormat();
// Whether a document can be written in that format now: it is savable and, for an
// encrypted document, its password is known or can be asked.
bool WritableFormat(int32_t Format, const TDoc* Doc = nullptr);
// DefaultSaveFormat when it can be written now, else RTF.
int32_t DefaultWritableFormat();
// The format the last selection or clip was saved in, RTF when none or not savable.
int32_t LastSelectionSaveFormat();
// Another open document has that name (names compare exactly, as the file system does).
bool OtherDocHasName(TDoc& Doc, const std::string& Name);
// The warning that an open document cannot be overwritten.
void ShowOverwriteOpenDocWarning(const std::string& Name);
// Whether the target can be written: a new file beside it can be made. Asks
// Retry/Cancel; false when the user cancels.
bool CheckTargetCreatable(const std::string& Path);
// Asks the password of an encrypted document and keeps it enciphered in the
// document; false when the user cancels.
bool AskSavingPassword(TDoc& Doc);

} // namespace qv
