#pragma once
// File kinds by extension and the document format tables: format names, which
// formats are written, the positions of the formats in the Save As filter, and
// the picture and web or media kinds of a file name.
#include <array>
#include <cstdint>
#include <string>

namespace qv {

constexpr int32_t NoDocFormat = int32_t(0x80000000u);
constexpr uint8_t NoPictureFileKind = 255;

// The format names are DocFormatShortNames (foundation/Options.h); the file
// dialogs' entries and which formats are saved come from the format registry
// (files/FormatRegistry.h).

// The id of a format name (exact, case-sensitive); NoDocFormat for none.
int32_t DocFormatFromName(const std::string& Name);
// 1-based position in the Save As filter (RTF 1, DOC 2, DOCX 3, COD 4, TXT 5) and back.
int32_t SaveFilterIndex(int32_t FormatId);
int32_t FormatFromSaveFilterIndex(int32_t Position);
// The extension is one of the seven document extensions (any case).
bool HasDocumentExtension(const std::string& Path);
// 0 bmp, 1 emf, 2 wmf, 3 jpg or jpeg, 4 gif, 5 png; NoPictureFileKind otherwise.
uint8_t PictureKindOfFile(const std::string& Path);
// Web pages, scripts and media that links hand to the desktop.
bool IsWebOrMediaFile(const std::string& Path);
// PictureMemoryExceeded is the document model's (document/DocGraphic.h).

// Hides the typing popups (word completion, clip names) at the caret.
void HideTypingPopups();

} // namespace qv
