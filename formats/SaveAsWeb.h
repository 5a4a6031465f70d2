#pragma once
// Saving a document as a web page: the names of its picture files, the folder
// they go to, the head fields of the page, the note numbering and collapsed
// headings around the save, and the clipboard's form of the same page. The
// dialogs are in SaveAsWebForm.h; the HTML itself is the HTML writer's.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct TNoteSettings;

// How the picture names of one page are made.
struct TWebPictureNaming {
    std::string PageFolder;       // the page's folder, with a trailing "/"
    std::string Prefix;           // "Report_files/" or empty
    bool Clipboard = false;       // names carry the tick count before their number
    uint32_t Tick = 0;
    int32_t Counter = 1;
    std::vector<std::string> Names;   // by picture number, each with the prefix
};

// "Img" + the counter as six digits (after the tick count in clipboard mode) +
// the extension: the source file's for a background picture, ".jpg" for JPEG
// data, else ".png"; a name whose file lies beside the page already is passed
// over. The counter goes past the name used.
std::string MakeWebPictureName(TWebPictureNaming& Naming, const TDocGraphic* Picture, const std::string& SourceFile);
// Names the background picture (when given and present), then, paragraph by
// paragraph (the main text and the notes, or the selection's paragraphs), a list
// level's picture bullet the first time it is met and every picture; each shape
// gets its number (its place in the list) as its ExportNumber.
void AssignWebPictureNames(TDoc& Doc, TWebPictureNaming& Naming, const std::string& Background,
                           const TDocRange* Selection = nullptr);
// True for the names the program gives pictures: "Img", digits, a picture extension.
bool IsOwnWebPictureName(const std::string& Name);
// Removes the program's own picture files from a page's picture folder; every
// other file in it stays.
void RemoveOwnWebPictures(const std::string& Folder);
// "Report_files/" for ".../Report.htm" when pictures go to a folder of their own.
std::string WebPictureFolderPrefix(const std::string& PagePath, bool Separate);
// The name the file dialog offers: the document's name (in the documents folder
// when the options ask so) with ".htm".
std::string OfferedWebPageName(const TDoc& Doc);

// The head fields of a page.
struct TWebPageFields {
    WideString Title, Keywords, Author;
};

// Writes the page with its pictures (the picture folder's own pictures are
// replaced first). Returns the save's result (0 saved).
int32_t WriteWebPage(TDoc& Doc, const std::string& Path, const TWebPageFields& Fields);

// The document's layout for the time of a save: note numbers run on through the
// page and collapsed headings are open; Restore puts both back.
class TWebPageLayout {
public:
    explicit TWebPageLayout(TDoc& Doc);
    ~TWebPageLayout() { Restore(); }
    TWebPageLayout(const TWebPageLayout&) = delete;
    TWebPageLayout& operator=(const TWebPageLayout&) = delete;
    void Restore();

private:
    TDoc& FDoc;
    std::vector<std::pair<int32_t, int32_t>> FRestarts;   // per section: footnotes, endnotes
    bool FNotes = false;
    bool FCollapsed = false;
    bool FDone = false;
};

// The clipboard's form of the page (a selection of Source, written with the
// saving flags Flags besides the HTML ones): the clipboard's picture folder is
// made afresh, "clip.htm" is written into it with the pictures beside it (named
// after the tick count, never a background), read back and deleted; the pictures
// stay for the programs that paste the page. Empty when the folder cannot be
// made safely or the page cannot be written.
std::string WriteClipboardWebPage(TDoc& Source, const TDocRange& Range, uint8_t Flags, const std::string& Folder);
// Makes Folder anew as a private folder. A folder of that name goes first with
// everything in it; anything else under the name (a link, a file) is left alone,
// nothing is written through it, and the result is false.
bool MakeFreshClipboardFolder(const std::string& Folder);
// Removes the clipboard's picture folder with its pictures; a link under its
// name is left alone.
void RemoveClipboardFolder(const std::string& Folder);

} // namespace qv
