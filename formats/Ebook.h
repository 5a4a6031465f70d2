#pragma once
// E-book export: a document as an EPUB 2 book (chapters split at headings and by
// size, a style sheet of the formats the document uses most, notes chapters, a
// cover, the OPF package, the NCX navigation), and the hand-over of the book to
// an outside MOBI converter the user installed.
#include "document/Formats.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TShape;
struct TBorderRecord;

struct TAvailableCover {
    bool Chosen = false;
    TShape* Picture = nullptr;
    int32_t Par = -1;
    int32_t Offset = -1;
};
// The pictures of the main text outside tables that may be the cover (at most
// 10), the chosen one marked: the picture a "_ebook_cover" bookmark starts at,
// else the first (an empty bookmark means no cover).
std::vector<TAvailableCover> ListAvailableCovers(TDoc& Doc);
// The one marked chosen there (the last marked one); no picture when none is.
TAvailableCover ChosenEbookCover(TDoc& Doc);

// The book's metadata, as typed; an empty text means "not given".
struct TSaveDocAsEbook_Options {
    WideString Title, Author, Subject, Description, Publisher, Identifier, Coverage, Rights, Price, Date;
};
constexpr int EbookFieldCount = 10;
WideString& EbookOptionField(TSaveDocAsEbook_Options& Options, int Index);
const WideString& EbookOptionField(const TSaveDocAsEbook_Options& Options, int Index);
// "TTL", "AUT", "SUB", "DSC", "PBL", "IDN", "CVR", "RHT", "PRC", "DAT".
extern const char* const EbookMetaTags[EbookFieldCount];

// The remembered metadata block of one document: per non-empty field its tag,
// a 32-bit little-endian byte count and the text in UTF-16LE.
std::vector<uint8_t> PackEbookMetaBlock(const TSaveDocAsEbook_Options& Options);
// Fills the fields whose tags the block holds; stops at the first damaged record.
// With OnlyTags, only those fields are taken.
void UnpackEbookMetaBlock(const std::vector<uint8_t>& Block, TSaveDocAsEbook_Options& Options,
                          const std::vector<int>* OnlyTags = nullptr);

// Writes the book to FileName (replacing it only when the whole book was written).
// False with Error set ("Error writing file "..."." and the like) on failure. The
// changes made to the document for the export (breaks and full-page pictures put
// in paragraphs of their own, the cover made a full-page picture) are undone
// afterwards, and their redo step dropped; Skipped gets the names of pictures
// that could not be converted.
bool SaveDocAsEbook(TDoc& Doc, const std::string& FileName, const TSaveDocAsEbook_Options& Options,
                    std::string* Error = nullptr, std::vector<std::string>* Skipped = nullptr);

// Fixed values the tests inject so that the written files can be compared: the
// GUID of a generated identifier and the program version of the chapters' header.
extern std::string EbookFixedGuid;
extern std::string EbookGeneratorVersion;

// The outside converter: "kindlegen" in the program's folder, else in the
// documents data folder; empty when there is none.
std::string EbookConverterPath();
// Starts the converter on the book, detached, with the "kindlegen_cmdline"
// setting split into arguments and "%1" in each replaced by the book's path (no
// shell). False when no converter exists or it could not be started.
bool ConvertEpubToMobi(const std::string& EpubFile);

namespace ebook {

// Text builders of the style sheet (also used for inline styles).
std::string TwipsToEm(int32_t Value, int32_t Base);
// Key: the 23 character-format slots and the line-spacing multiple.
using TCharKey = std::array<int32_t, CharFormatSlotCount + 1>;
std::string CharFormatToCss(const TCharKey& Key, bool ElementRule, int32_t KindBase);
std::string ParFormatToCss(const TParFormat& Format, int32_t Base);
std::string BorderToCss(const TBorderRecord& Border, const std::string& Name);
std::string BordersToCss(const TBorderRecord& Left, const TBorderRecord& Right, const TBorderRecord& Top,
                         const TBorderRecord& Bottom);
std::string PaddingToCss(int32_t Left, int32_t Right, int32_t Top, int32_t Bottom);
std::string ChapterFileName(int32_t N);
WideString AuthorFileAs(const WideString& Author);
// The href of a link address (and bookmark): http, https and "www." addresses
// (the latter with "http://" in front), mailto: addresses and bare mail addresses
// (with "mailto:" in front); empty for any other scheme.
WideString LinkHref(const WideString& Address, const WideString& Bookmark);
// Whether a publication date is empty or of the form YYYY, YYYY-MM or YYYY-MM-DD.
bool IsValidEbookDate(const WideString& Date);

} // namespace ebook
} // namespace qv
