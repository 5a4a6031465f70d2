// E-book package: chapters split at headings, breaks and by size, the OPF package
// document, the NCX navigation, the OCF container and the ZIP with "mimetype" first.
#include "formats/EbookInternal.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/ShapeSteps.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"
#include "platform/Locale.h"
#include "platform/OsServices.h"
#include "platform/WinApi.h"
#include "document/TemplateStyles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace qv {

// When this is not empty it takes the place of the generated GUID in SaveDocAsEbook, so repeated
// exports without an identifier of their own get the same one.
std::string EbookFixedGuid;
std::string EbookGeneratorVersion = ProgramVersion;

const char* const EbookMetaTags[EbookFieldCount] = {"TTL", "AUT", "SUB", "DSC", "PBL", "IDN", "CVR", "RHT", "PRC", "DAT"};

WideString& EbookOptionField(TSaveDocAsEbook_Options& O, int Index) {
    WideString* Fields[EbookFieldCount] = {&O.Title,      &O.Author,   &O.Subject, &O.Description, &O.Publisher,
                                           &O.Identifier, &O.Coverage, &O.Rights,  &O.Price,       &O.Date};
    // An index out of range is clamped rather than refused: a negative one gives the title, one
    // past the end gives the date.
    return *Fields[std::clamp(Index, 0, EbookFieldCount - 1)];
}

const WideString& EbookOptionField(const TSaveDocAsEbook_Options& O, int Index) {
    return EbookOptionField(const_cast<TSaveDocAsEbook_Options&>(O), Index);
}

// An entry is three tag bytes, a 32-bit length with the low byte first, and the text as UTF-16
// with the low byte first. The title "Hi" becomes 54 54 4C, 04 00 00 00, 48 00 69 00: eleven
// bytes. Empty fields get no entry, so unpacking cannot tell them from fields that were not
// stored.
std::vector<uint8_t> PackEbookMetaBlock(const TSaveDocAsEbook_Options& O) {
    std::vector<uint8_t> Out;
    for (int I = 0; I < EbookFieldCount; ++I) {
        const WideString& Text = EbookOptionField(O, I);
        if (Text.empty()) continue;
        Out.insert(Out.end(), EbookMetaTags[I], EbookMetaTags[I] + 3);
        // The length counts bytes, not characters, which lets the reader step over an entry
        // without looking at its text.
        const uint32_t N = uint32_t(Text.size() * 2);
        for (int B = 0; B < 4; ++B) Out.push_back(uint8_t(N >> (8 * B)));
        for (char16_t C : Text) {
            Out.push_back(uint8_t(C & 0xFF));
            Out.push_back(uint8_t(C >> 8));
        }
    }
    return Out;
}

// Fields without an entry in the block keep the value they have in O. An unknown tag is stepped
// over by its length, and when a tag occurs twice the later text wins. OnlyTags holds field
// indices, not tag names; null accepts all fields.
void UnpackEbookMetaBlock(const std::vector<uint8_t>& Block, TSaveDocAsEbook_Options& O, const std::vector<int>* OnlyTags) {
    size_t Pos = 0;
    // Seven bytes are the smallest entry: the tag and the length. The subtraction cannot wrap,
    // because Pos moves on by N only after N was compared with what is left of the block.
    while (Block.size() - Pos >= 7) {
        const std::string Tag(reinterpret_cast<const char*>(&Block[Pos]), 3);
        const uint32_t N = uint32_t(Block[Pos + 3]) | uint32_t(Block[Pos + 4]) << 8 | uint32_t(Block[Pos + 5]) << 16 |
                           uint32_t(Block[Pos + 6]) << 24;
        Pos += 7;
        if (N > Block.size() - Pos) break;   // a damaged length ends the block
        WideString Text;
        // An odd length drops its last byte: with N = 5 the loop reads the pairs at 0 and 2, and
        // Pos still moves on by all five bytes, so the next entry is found.
        for (uint32_t K = 0; K + 1 < N; K += 2) Text += char16_t(Block[Pos + K] | Block[Pos + K + 1] << 8);
        Pos += N;
        for (int I = 0; I < EbookFieldCount; ++I)
            if (Tag == EbookMetaTags[I] &&
                (!OnlyTags || std::find(OnlyTags->begin(), OnlyTags->end(), I) != OnlyTags->end()))
                EbookOptionField(O, I) = Text;
    }
}

// The program folder is searched before the data folder. The result is empty when neither holds
// the converter as a regular file, and ConvertEpubToMobi then returns false without starting
// anything.
std::string EbookConverterPath() {
    for (const std::string& Folder : {ProgramFolder, GetDataFolder(4)}) {
        if (Folder.empty()) continue;
        const std::string Path = Folder + (Folder.back() == '/' ? "" : "/") + "kindlegen";
        std::error_code E;
        if (std::filesystem::is_regular_file(Path, E)) return Path;
    }
    return {};
}

bool ConvertEpubToMobi(const std::string& EpubFile) {
    const std::string Converter = EbookConverterPath();
    if (Converter.empty()) return false;
    // Each argument of the setting on its own; "%1" becomes the book's path inside
    // an argument, so a path never turns into further arguments or shell syntax.
    std::vector<std::string> Arguments = SplitParameterText(EbookConverterCommandLine());
    // The search goes on behind the inserted path, not at its start. A book path that itself
    // contains "%1" would otherwise be replaced inside itself without end.
    for (std::string& A : Arguments)
        for (size_t At = A.find("%1"); At != std::string::npos; At = A.find("%1", At + EpubFile.size()))
            A.replace(At, 2, EpubFile);
    return StartProgramDetached(Converter, Arguments, ExtractFilePath(EpubFile));
}

namespace ebook {

namespace {

std::string PkFormat(const char* Pattern, int32_t A) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Pattern, A);
    return Buffer;
}

std::string PkUtf8(const WideString& S) { return WideToUtf8(S); }

// Languages by their primary id; the first match wins.
const std::pair<int, const char*> PkLanguages[] = {
    {54, "af"}, {1, "ar"},  {77, "as"}, {44, "az"}, {35, "be"}, {2, "bg"},  {69, "bn"}, {3, "ca"},  {5, "cs"},  {6, "da"},
    {7, "de"},  {8, "el"},  {9, "en"},  {10, "es"}, {37, "et"}, {45, "eu"}, {41, "fa"}, {11, "fi"}, {56, "fo"}, {12, "fr"},
    {86, "gl"}, {71, "gu"}, {13, "he"}, {57, "hi"}, {26, "hr"}, {14, "hu"}, {43, "hy"}, {33, "id"}, {15, "is"}, {16, "it"},
    {17, "ja"}, {55, "ka"}, {63, "kk"}, {75, "kn"}, {18, "ko"}, {96, "ks"}, {64, "ky"}, {118, "la"}, {39, "lt"}, {38, "lv"},
    {47, "mk"}, {76, "ml"}, {80, "mn"}, {78, "mr"}, {62, "ms"}, {97, "ne"}, {19, "nl"}, {20, "no"}, {72, "or"}, {21, "pl"},
    {22, "pt"}, {24, "ro"}, {25, "ru"}, {79, "sa"}, {89, "sd"}, {26, "sh"}, {27, "sk"}, {36, "sl"}, {28, "sq"}, {29, "sv"},
    {65, "sw"}, {73, "ta"}, {74, "te"}, {30, "th"}, {31, "tr"}, {68, "tt"}, {34, "uk"}, {32, "ur"}, {67, "uz"}, {42, "vi"},
    {4, "zh"}};

// Twips of a picture's natural size shown at its scale, as screen pixels.
int32_t PkShownPixels(int32_t Twips, int32_t Scale) { return MulDiv(96, MulDiv(Twips, Scale, 100), 1440); }

// A full-page picture qualifies at whatever size. Others need more than 199 pixels on both sides
// after scaling: 3000 twips at scale 100 are 96 * 3000 / 1440 = 200 pixels and pass, while 2985
// twips are 199 and do not.
bool PkIsCoverCandidate(const TShape* S) {
    if (!S || !S->Picture || S->IsHorizontalRule()) return false;
    return S->Props.FitToPage || (PkShownPixels(S->Props.GoalWidth, S->Props.ScaleX) > 199 &&
                                  PkShownPixels(S->Props.GoalHeight, S->Props.ScaleY) > 199);
}

// The shape at a character position of a paragraph.
TShape* PkShapeAt(TDoc& Doc, int32_t Par, int32_t Offset) {
    if (Par < 0 || Par >= Doc.ParCount()) return nullptr;
    // The content mixes two things: runs of nonzero bytes, where a byte is one character position,
    // and items of ContentItemSize bytes that start with a zero byte and have their code in the
    // next one. The walk keeps K as the byte index and Position as the character index, since the
    // two drift apart at the first item.
    const TMemory& M = Doc.Pars[size_t(Par)]->Content;
    int32_t Position = 0;
    for (int32_t K = 0; K < M.Size;) {
        if (M.Data[K] != 0) {
            const int32_t N = FindZeroByte(M.Data + K, M.Size - K);
            // The wanted position lies within plain text, so there is no shape. For the text "ab"
            // followed by a shape, offset 1 ends here, while offset 2 goes on to the item.
            if (Offset < Position + N) return nullptr;
            Position += N;
            K += N;
            continue;
        }
        if (M.Size - K < ContentItemSize) break;
        const uint8_t Code = M.Data[K + 1];
        // Zero-width items take up no position and must not be counted. Counting them would shift
        // the positions behind them away from those that CharAt and the callers use.
        if (!IsZeroWidthCode(Code)) {
            if (Position == Offset) return Code == icShape ? RefTarget<TShape>(ItemValueAt(M.Data + K)) : nullptr;
            ++Position;
        }
        K += ContentItemSize;
    }
    return nullptr;
}

// Compares names without regard to case. The casts to unsigned char are needed because tolower is
// undefined for negative values, which a plain char may hold for bytes above 127.
bool PkSameAsciiText(const std::string& A, const char* B) {
    const size_t N = std::strlen(B);
    if (A.size() != N) return false;
    for (size_t I = 0; I < N; ++I)
        if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
    return true;
}

void PkRemoveTree(const std::string& Path) {
    std::error_code E;
    // Errors are collected in E and dropped: a folder that cannot be removed must not change the
    // outcome of an export. An empty path means that no work folder has been made yet.
    if (!Path.empty()) std::filesystem::remove_all(Path, E);
}

} // namespace

// Pads to three digits but does not cut longer numbers: 7 gives "007.html" and 1234 gives
// "1234.html".
std::string ChapterFileName(int32_t N) { return PkFormat("%.3d.html", N); }

// Works on the UTF-8 bytes; the bytes of a multi-byte character are all above 0x7F and pass
// through unchanged. The cast to uint8_t in the control character test matters, since such bytes
// are negative where char is signed and would be dropped. Quotes are escaped too, so the result
// also fits inside attribute values.
std::string EscapeXmlText(const WideString& Text) {
    std::string Out;
    for (char C : PkUtf8(Text)) {
        if (C == '"') Out += "&quot;";
        else if (C == '&') Out += "&amp;";
        else if (C == '<') Out += "&lt;";
        else if (C == '>') Out += "&gt;";
        else if (uint8_t(C) < 0x20 && C != '\t' && C != '\n' && C != '\r') continue;   // not allowed in XML
        else Out += C;
    }
    return Out;
}

// Puts the surname first for sorting: "Mary Ann Smith" becomes "Smith, Mary Ann". Spaces and
// commas both separate words, so commas in the input are lost. A single word is returned as it is,
// and a name without words gives an empty text.
WideString AuthorFileAs(const WideString& Author) {
    std::vector<WideString> Words;
    WideString Word;
    // The added space ends the last word, which would otherwise never be pushed.
    for (char16_t C : Author + u" ") {
        if (C == u' ' || C == u',') {
            if (!Word.empty()) Words.push_back(Word);
            Word.clear();
        } else {
            Word += C;
        }
    }
    if (Words.empty()) return {};
    if (Words.size() == 1) return Words[0];
    auto Upper = [](WideString S) {
        for (char16_t& C : S)
            if (C >= u'a' && C <= u'z') C = char16_t(C - 32);
        return S;
    };
    // A particle before the last word belongs to the surname: "Anna Le Roy" is joined to the two
    // words "Anna" and "Le Roy" and gives "Le Roy, Anna". With just two words the particle is left
    // alone, because joining would leave no first name.
    if (Words.size() > 2) {
        const WideString U = Upper(Words[Words.size() - 2]);
        if (U == u"LA" || U == u"LE") {
            Words[Words.size() - 2] += u" " + Words.back();
            Words.pop_back();
        }
    }
    // S is the index of the surname. A suffix moves it one word back, so "John Smith Jr." gives
    // "Smith, John Jr.". There are at least two words here, so S cannot go below 0.
    size_t S = Words.size() - 1;
    const WideString Last = Upper(Words.back());
    if (Last == u"JR" || Last == u"JR." || Last == u"II" || Last == u"III") --S;
    // The word after the comma is the first one, unless that is the surname itself: "Smith Jr."
    // has S = 0 and takes word 1, giving "Smith, Jr.". The loop below appends the words not used
    // yet in their old order.
    WideString Out = Words[S] + u", " + Words[S == 0 ? 1 : 0];
    for (size_t I = 0; I < Words.size(); ++I) {
        if (I == S || I == (S == 0 ? 1u : 0u)) continue;
        Out += u" " + Words[I];
    }
    return Out;
}

// Returns the address to write for a link, or an empty text when it is not a kind the book links
// to. Only web and mail addresses come through; relative paths and other schemes give an empty
// result. The tests use a lower-case copy, while the result keeps the case of the input.
WideString LinkHref(const WideString& Address, const WideString& Bookmark) {
    if (Address.empty()) return {};
    WideString Lower;
    for (char16_t C : Address) Lower += C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C;
    WideString Href = Address;
    const size_t Colon = Lower.find(u':');
    const size_t Slash = Lower.find_first_of(u"/?#");
    // A colon marks a scheme only when it stands before the first slash, question mark or hash.
    // This keeps an address such as "ftp:a@b" from being taken for a bare mail address because of
    // its "@".
    const bool HasScheme = Colon != WideString::npos && Colon > 0 && (Slash == WideString::npos || Colon < Slash);
    if (Lower.rfind(u"www.", 0) == 0) Href = u"http://" + Address;
    else if (Lower.rfind(u"http://", 0) == 0 || Lower.rfind(u"https://", 0) == 0 || Lower.rfind(u"mailto:", 0) == 0) {
    } else if (!HasScheme && Address.find(u'@') != WideString::npos) Href = u"mailto:" + Address;
    else return {};
    if (!Bookmark.empty()) Href += u"#" + Bookmark;
    return Href;
}

// Accepts an empty date, a year, a year with month, or a full date. Missing parts are filled in
// just for the test: "2024" is checked as "2024-01-01", but the option keeps its short form.
// "2024-5" has six characters and is refused.
bool IsValidEbookDate(const WideString& Date) {
    if (Date.empty()) return true;
    WideString D = Date;
    if (D.size() == 4) D += u"-01-01";
    else if (D.size() == 7) D += u"-01";
    if (D.size() != 10 || D[4] != u'-' || D[7] != u'-') return false;
    auto Number = [&](size_t From, size_t Count, int& Out) {
        Out = 0;
        for (size_t I = From; I < From + Count; ++I) {
            if (D[I] < u'0' || D[I] > u'9') return false;
            Out = Out * 10 + (D[I] - u'0');
        }
        return true;
    };
    int Y, M, Dd;
    return Number(0, 4, Y) && Number(5, 2, M) && Number(8, 2, Dd) && Y >= 1 && M >= 1 && M <= 12 && Dd >= 1 && Dd <= 31;
}

// ---------------------------------------------------------------------------
// Paragraph predicates

int32_t TEbookWriter::HeadingLevel(int32_t Par) const {
    // Levels count from the highest heading in use. If the document starts at heading 2, TopLevel
    // is 1, so heading 2 gives 0 and heading 3 gives 1. Body text gets 9, which makes it rank
    // below the headings when chapters are grouped or nested.
    return KindOf(Par) > 0 ? KindOf(Par) - 1 - TopLevel : 9;
}

bool TEbookWriter::InTable(int32_t Par) const {
    return Par >= 0 && Par < Doc.ParCount() && GetParFormatField(Doc.Pars[size_t(Par)]->ParFormat, paTableLevel) > 0;
}

// Two kinds of paragraph count as hidden: a heading whose first character is struck through, and a
// body paragraph that holds nothing but a page break. SplitChapters joins such a paragraph to a
// full-page picture that follows it.
bool TEbookWriter::IsHidden(int32_t Par) const {
    if (Par < 0 || Par >= NotesEnd) return false;
    const TPar& P = *Doc.Pars[size_t(Par)];
    if (IsHeading(Par)) {
        // Struck-through first character (after a leading page break).
        int32_t Strike = DefaultCharFormat[csStrike];
        bool SkippedBreak = false;
        const TMemory& M = P.Content;
        // The loop stops at the first thing that takes a position, with the strike state in force
        // there. One leading page break is passed over. A paragraph mark does not count as a
        // character, so an empty struck-through heading is not hidden.
        for (int32_t K = 0; K < M.Size;) {
            if (M.Data[K] != 0) return Strike != 0 && Strike != UnsetInt32;
            if (M.Size - K < ContentItemSize) break;
            const uint8_t Code = M.Data[K + 1];
            const int32_t Value = ItemValueAt(M.Data + K);
            K += ContentItemSize;
            if (Code == csStrike) Strike = Value;
            else if (Code == icSpecialChar && Value == tcPageBreak && !SkippedBreak) SkippedBreak = true;
            else if (IsPositionCode(Code)) return Strike != 0 && Strike != UnsetInt32 && !IsParEndTextCode(TextCodeOfItem(Code, Value));
        }
        return false;
    }
    // Length 2 is the break and the paragraph mark behind it.
    return P.Length() == 2 && P.CharAt(0) == tcPageBreak;
}

bool TEbookWriter::IsFullPagePicture(int32_t Par) const {
    if (Par < 0 || Par >= MainEnd || InTable(Par)) return false;
    // Looking at position 0 is enough, because SplitParagraphs has put such pictures into
    // paragraphs of their own. Its test for main text outside tables has to match the one here, or
    // a picture could be isolated and then not recognised.
    const TShape* S = PkShapeAt(Doc, Par, 0);
    return S && S->Picture && S->Props.FitToPage;
}

bool TEbookWriter::IsForcedBreak(int32_t I) const {
    if (I <= 0 || I >= NotesEnd) return false;
    const TPar& P = *Doc.Pars[size_t(I)];
    const int32_t Story = Doc.StoryOfPar(I);
    const int32_t First = Doc.FirstParOfStory(Story);
    // Between two table paragraphs a page or column break is not honoured, since a new file there
    // would cut the table in two.
    const bool TableOk = !InTable(I) || !InTable(I - 1);
    if (TableOk) {
        if (GetParFormatField(P.ParFormat, paPageBreakBefore) == 1) return true;
        const uint8_t C0 = P.Length() > 0 ? P.CharAt(0) : 0;
        if (C0 == tcColumnBreak) return true;
        const int32_t LastOfStory = First + Doc.StoryParCounts[size_t(Story)] - 1;
        // A break with text behind it starts a new chapter at its own paragraph. A paragraph with
        // nothing but the break hands it on to the next paragraph, through the test of Prev below;
        // at the end of the story there is no next one, so the break counts here.
        if (C0 == tcPageBreak && (P.Length() > 2 || I == LastOfStory)) return true;
        if (I > First) {
            const TPar& Prev = *Doc.Pars[size_t(I - 1)];
            if (Prev.Length() == 2 && Prev.CharAt(0) == tcPageBreak) return true;
        }
    }
    if (I > 0)
        if (const TSection* S = Doc.Pars[size_t(I - 1)]->SectionBreak();
            S && S->SectFormat.BreakKind >= sbNewPage && S->SectFormat.BreakKind <= sbOddPage)
            return true;
    // A heading that ends the main text in front of notes is split off on its own. SplitChapters
    // can then move it into the notes file as that file's heading.
    if (NotesEnd > MainEnd && I == MainEnd - 1 && IsHeading(I)) return true;
    return false;
}

bool TEbookWriter::IsPictureChapter(size_t Index) const {
    if (Index >= Chapters.size()) return false;
    const int32_t F = Chapters[Index].First;
    return PicturePars.count(F) || (IsHidden(F) && PicturePars.count(F + 1));
}

// Merged entries are stepped over, so the range covers everything that shares the file. The last
// file ends at the closing entry, which has no name and therefore does not count as merged.
int32_t TEbookWriter::ChapterLast(size_t Index) const {
    for (size_t N = Index + 1; N < Chapters.size(); ++N)
        if (!Chapters[N].Merged()) return Chapters[N].First - 1;
    return NotesEnd - 1;
}

int32_t TEbookWriter::ChapterOfPar(int32_t Par) const {
    if (Chapters.empty()) return -1;
    // The loop starts one below the closing entry at the end of the list. The result is the index
    // of the entry that owns the file, not of a merged entry whose heading may be nearer to the
    // paragraph.
    for (size_t N = Chapters.size() - 1; N-- > 0;) {
        if (Chapters[N].Merged()) continue;
        if (Chapters[N].First <= Par && Par <= ChapterLast(N)) return int32_t(N);
    }
    return -1;
}

// Current is the chapter that the link is written in; -1 stands for a place outside the chapters
// and forces the file name. For field 12 in "003.html" the result is "003.html#a12", or just
// "#a12" from within the same chapter. It is empty when the field lies in no chapter.
std::string TEbookWriter::FieldHref(const TField* Field, int32_t Current) const {
    if (!Field) return {};
    const auto It = FieldNumbers.find(Field);
    if (It == FieldNumbers.end()) return {};
    const int32_t Chapter = ChapterOfPar(Field->Range.Start.Par);
    if (Chapter < 0) return {};
    const std::string Anchor = "#a" + std::to_string(It->second);
    return Current == -1 || Chapter != Current ? Chapters[size_t(Chapter)].Name + Anchor : Anchor;
}

std::string TEbookWriter::BookmarkHref(const WideString& Name, int32_t Current) const {
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkBookmark && F->CodeText == Name) return FieldHref(F.get(), Current);
    return {};
}

// ---------------------------------------------------------------------------
// Package

void TEbookWriter::SaveText(const std::string& Path, const std::string& Text) {
    std::error_code E;
    // An error here needs no test of its own: without the folder the file does not open, and the
    // check at the end throws.
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), E);
    std::ofstream File(Path, std::ios::binary | std::ios::trunc);
    File.write(Text.data(), std::streamsize(Text.size()));
    // Closing before the test makes a failure to flush the last bytes show up in the stream's
    // state.
    File.close();
    if (!File) throw Exception("Error writing file \"" + Path + "\".");
}

// Collects the facts that depend on the document alone, so that repeated calls of Write with
// different limits can share them. It must run after the paragraphs were split, because Kinds,
// MainEnd and CoverPar hold paragraph indices that an inserted paragraph would shift.
void TEbookWriter::Prepare() {
    Doc.RebuildFieldIndex();
    MainEnd = std::min(Doc.StoryParCounts[0], Doc.ParCount());
    NotesEnd = std::min(Doc.ParCount(), MainEnd + Doc.StoryParCounts[1] + Doc.StoryParCounts[2]);
    Kinds.assign(size_t(Doc.ParCount()), 0);
    // Stays 9 when there is no heading. Otherwise it becomes the smallest heading level in use,
    // counted from 0, while Kinds counts from 1 and keeps 0 for body text.
    TopLevel = 9;
    for (int32_t I = 0; I < NotesEnd; ++I) {
        const int32_t StyleIndex = GetParFormatField(Doc.Pars[size_t(I)]->ParFormat, paStyle);
        if (StyleIndex < 0 || StyleIndex >= Doc.Styles->Count()) continue;
        const TStyle& Style = *Doc.Styles->Items[size_t(StyleIndex)];
        const int32_t Id = HeadingStyleLevel(&Style);
        if (Id > 0) {
            Kinds[size_t(I)] = Id;
            TopLevel = std::min(TopLevel, Id - 1);
        }
    }
    // Every paragraph single-spaced: then no line heights are written.
    SingleSpacing = true;
    for (int32_t I = 0; I < NotesEnd && SingleSpacing; ++I) {
        const TParFormat& F = Doc.Pars[size_t(I)]->ParFormat;
        if (GetParFormatField(F, paLineRule) != 1 || GetParFormatField(F, paLineSpacing) != 240) SingleSpacing = false;
    }
    // The book's language: the one most characters of the main text have.
    std::map<int32_t, int64_t> Counts;
    for (int32_t I = 0; I < MainEnd; ++I) {
        // Every paragraph starts again from the default language, and a language item holds until
        // the next one. Text before the first item is therefore counted for the default.
        int32_t Lang = DefaultCharFormat[csLanguage];
        const TMemory& M = Doc.Pars[size_t(I)]->Content;
        for (int32_t K = 0; K < M.Size;) {
            if (M.Data[K] != 0) {
                const int32_t N = FindZeroByte(M.Data + K, M.Size - K);
                Counts[Lang] += N;
                K += N;
                continue;
            }
            if (M.Size - K < ContentItemSize) break;
            if (M.Data[K + 1] == csLanguage) Lang = ItemValueAt(M.Data + K);
            K += ContentItemSize;
        }
    }
    // On a tie the smaller language number wins, as the map is sorted and the comparison is
    // strict. A document without text keeps 9, which is English.
    int32_t Dominant = 9;
    int64_t Best = -1;
    for (const auto& [Lang, N] : Counts)
        if (N > Best && Lang != UnsetInt32) Best = N, Dominant = Lang;
    // The low ten bits of a Windows language number are the primary language: 1033 and 2057 both
    // give 9, so American and British English share "en". English also stays when the table has no
    // match.
    Language = "en";
    for (const auto& [Id, Code] : PkLanguages)
        if (Id == (Dominant & 0x3FF)) {
            Language = Code;
            break;
        }
    // Field numbers: anchors are "a" + a field's place in the field list.
    for (size_t I = 0; I < Doc.Fields.size(); ++I) FieldNumbers[Doc.Fields[I].get()] = int32_t(I);
    // The cover is the picture the e-book dialog shows as chosen.
    const TAvailableCover Chosen = ChosenEbookCover(Doc);
    Cover = Chosen.Picture && Chosen.Picture->Picture && Chosen.Par < MainEnd ? Chosen.Picture : nullptr;
    CoverPar = Cover ? Chosen.Par : -1;
    if (qv::Options.LoadSave.Flags & 0x1000) BracketOpen = "{", BracketClose = "}";
    // Navigation targets: the first table of contents, the first link inside it,
    // and the bookmarks "toc", "start" and "text".
    for (const auto& F : Doc.Fields) {
        if (F->Kind != fkField || F->FieldType != ftTOC) continue;
        // The leading byte 1 tells WriteOpf that a field number follows, not a bookmark name,
        // since a table of contents need not have a bookmark.
        TocBookmark = "\x01" + std::to_string(FieldNumbers[F.get()]);   // the field's own anchor
        for (const auto& H : Doc.Fields) {
            // The link must start within the range of the table of contents. Only the first such
            // link is looked at, even if its bookmark does not exist.
            if (H->Kind != fkField || H->FieldType != ftHyperlink || ComparePos(H->Range.Start, F->Range.Start) < 0 || ComparePos(F->Range.End, H->Range.Start) < 0)
                continue;
            AnsiString Address, Bookmark;
            ParseHyperlinkFieldCode(H->CodeText, Address, Bookmark, nullptr);
            if (!Bookmark.empty() && Doc.FindBookmark(Bookmark)) StartBookmark = Bookmark;
            break;
        }
        break;
    }
    // These bookmarks replace what was found through the table of contents, and "start" goes
    // before "text".
    if (Doc.FindBookmark("toc")) TocBookmark = "toc";
    if (Doc.FindBookmark("start")) StartBookmark = "start";
    else if (Doc.FindBookmark("text")) StartBookmark = "text";
}

// Builds Chapters in steps: cut the main text, join nested headings, merge small chapters, turn
// merged names into anchors, and add the notes and a closing entry. Limit is compared with
// paragraph lengths of the document, not with the size of the files written, which is why
// SaveDocAsEbook measures the result and may call again with a smaller limit.
void TEbookWriter::SplitChapters(int32_t Limit, int32_t& OptionalSplits) {
    Chapters.clear();
    PicturePars.clear();
    MergeStarts.clear();
    FirstNotesChapter = LastNotesChapter = -1;
    int32_t I = 0, V = 0, N = 1;
    while (I < MainEnd) {
        // The first paragraph of a chapter is taken whatever its length. A paragraph longer than
        // the limit thus becomes a chapter by itself, and the loop moves on even with a limit of
        // 1.
        int64_t Size = Doc.ParLength(I);
        const bool PictureChapter = IsFullPagePicture(I);
        if (PictureChapter) PicturePars.insert(I);
        ++I;
        if (!PictureChapter) {
            while (I < MainEnd && !IsHeading(I)) {
                // The limit does not cut between two table paragraphs, so a chapter with a long
                // table may exceed it. With a limit of 1000, a sum of 900 and a next paragraph of
                // 200, text is cut here but a table goes on.
                if (Size + Doc.ParLength(I) > Limit && !(InTable(I) && InTable(I - 1))) break;
                if (IsFullPagePicture(I) || IsForcedBreak(I)) break;
                Size += Doc.ParLength(I);
                ++I;
            }
            // The chapter so far is one hidden paragraph and a full-page picture comes next. They
            // share a file, which IsPictureChapter recognises by looking one paragraph further.
            if (I == V + 1 && IsHidden(V) && IsFullPagePicture(I)) {
                PicturePars.insert(I);
                Size += Doc.ParLength(I);
                ++I;
            }
        }
        TChapter C;
        C.Name = ChapterFileName(N++);
        C.First = V;
        C.Size = Size;
        C.Picture = PicturePars.count(V) || (IsHidden(V) && PicturePars.count(V + 1));
        if (!PictureChapter && IsHeading(V)) C.Title = Doc.ParDisplayText(V);
        if (PictureChapter) C.Title.clear();
        // A hidden heading in front of a picture still gives the chapter its title, so the picture
        // gets an entry in the navigation. A chapter that starts with the picture itself has none.
        if (IsHeading(V) && IsHidden(V) && C.Picture) C.Title = Doc.ParDisplayText(V);
        Chapters.push_back(C);
        V = I;
    }
    // Nested headings share a file.
    for (size_t D = Chapters.size(); D-- > 1;) {
        if (Chapters[D].Picture || Chapters[D - 1].Picture) continue;
        const int32_t F = Chapters[D].First;
        // The paragraph before is a higher heading with no text between the two, so a cut here
        // would leave that heading at the end of its file, apart from what it introduces. "#" is a
        // placeholder until the file names are final.
        if (IsHeading(F - 1) && IsHeading(F) && HeadingLevel(F - 1) < HeadingLevel(F) && !IsForcedBreak(F)) {
            Chapters[D].Name = "#";
            MergeStarts.insert(F);
        }
    }
    MergeSmallChapters(Limit);
    OptionalSplits = 0;
    for (size_t D = 1; D < Chapters.size(); ++D)
        if (!Chapters[D].Picture && !IsForcedBreak(Chapters[D].First)) ++OptionalSplits;
    std::string Holder;
    // A merged entry gets the name of the file that holds it plus an anchor with its first
    // paragraph: paragraph 57 in "003.html" gives "003.html#ncx57". The first entry is not merged
    // by any step, so Holder is set before it is needed.
    for (TChapter& C : Chapters) {
        if (C.Name == "#") C.Name = Holder + "#ncx" + std::to_string(C.First);
        else Holder = C.Name;
    }
    // A document that starts with a page break has an empty first paragraph in
    // front of it (made by the preparation): the title page.
    if (!Chapters.empty() && Chapters[0].Title.empty() && !IsHidden(0)) {
        const auto Files = std::count_if(Chapters.begin(), Chapters.end(), [](const TChapter& C) { return !C.Merged(); });
        // With a single file there is no separate title page, so the title of the book names it in
        // the navigation.
        if (Files == 1) {
            Chapters[0].Title = Options.Title;
        } else {
            const std::map<std::string, const char16_t*> Names = {
                {"de", u"Titelblatt"},  {"es", u"T\u00edtulo p\u00e1gina"},      {"fr", u"Page titre"},
                {"it", u"Titolo pagina"}, {"nl", u"Titelblad"},                   {"no", u"Tittelblad"},
                {"pt", u"P\u00e1gina de t\u00edtulo"},                                {"sv", u"Titel siden"}};
            const auto It = Names.find(Language);
            Chapters[0].Title = It == Names.end() ? WideString(u"Title page") : WideString(It->second);
        }
    }
    // Notes chapters.
    if (NotesEnd > MainEnd) {
        int32_t P = MainEnd;
        int Counter = 1;
        WideString KeptTitle;
        bool FirstChunk = true;
        if (!Chapters.empty()) {
            const TChapter& LastMain = Chapters.back();
            // If the last main file has nothing but headings, it becomes the start of the notes
            // file: its entry is removed and P goes back to its first paragraph. Title and
            // position are copied before pop_back, which ends the life of LastMain. A merged entry
            // stays, as it has no file of its own.
            bool AllHeadings = !LastMain.Merged();
            for (int32_t K = LastMain.First; K < MainEnd && AllHeadings; ++K) AllHeadings = IsHeading(K);
            if (AllHeadings && !LastMain.Merged()) {
                KeptTitle = LastMain.Title;
                P = LastMain.First;
                Chapters.pop_back();
            }
        }
        // Notes are cut by size alone, and the first paragraph of a file is taken at any length.
        // The names run "notes.html", "notes2.html", "notes3.html". Only the first file can have a
        // title, and WriteNcx gives no entry to the others.
        while (P < NotesEnd) {
            TChapter C;
            C.First = P;
            int64_t Size = Doc.ParLength(P++);
            while (P < NotesEnd && Size + Doc.ParLength(P) <= Limit) Size += Doc.ParLength(P++);
            C.Size = Size;
            C.Name = FirstChunk ? "notes.html" : "notes" + std::to_string(++Counter) + ".html";
            if (FirstChunk) C.Title = KeptTitle;
            if (FirstChunk) FirstNotesChapter = int32_t(Chapters.size());
            LastNotesChapter = int32_t(Chapters.size());
            FirstChunk = false;
            Chapters.push_back(C);
        }
    }
    // The closing entry marks the end of the last chapter for ChapterLast. Loops over the chapters
    // stop one short of it, and WriteOpf and WriteNcx rely on its being there.
    TChapter Sentinel;
    Sentinel.First = NotesEnd;
    Chapters.push_back(Sentinel);
}

// Tries three ways in turn and takes the first that fits the limit, from few files to many.
// Picture chapters and forced breaks are boundaries that none of the three merges across.
void TEbookWriter::MergeSmallChapters(int32_t Limit) {
    const size_t Count = Chapters.size();
    // D must be at least 1, because the entry before it is read as well.
    auto Boundary = [&](size_t D) { return Chapters[D].Picture || Chapters[D - 1].Picture || IsForcedBreak(Chapters[D].First); };
    auto Merge = [&](size_t D) {
        if (Chapters[D].Name != "#") MergeStarts.insert(Chapters[D].First);
        Chapters[D].Name = "#";
    };
    // 1: every run between breaks fits: one file per run.
    bool Fits = true;
    int64_t Total = 0;
    // The total starts again at a boundary, so it measures the file that would result if
    // everything between two boundaries were merged.
    for (size_t D = 0; D < Count; ++D) {
        if (D > 0 && Boundary(D)) Total = 0;
        Total += Chapters[D].Size;
        if (Total > Limit) Fits = false;
    }
    if (Fits) {
        for (size_t D = 1; D < Count; ++D)
            if (!Boundary(D)) Merge(D);
    } else {
        // 2: groups that start at a heading and take the chapters up to the next
        // top-level heading.
        auto GroupEnd = [&](size_t D) {
            // Chapters that start with body text have level 9 and stay in the group, so pieces
            // that were cut off by size can join their heading again. A top-level heading has
            // level 0 and ends the group.
            size_t E = D + 1;
            while (E < Count && !Boundary(E) && HeadingLevel(Chapters[E].First) != 0) ++E;
            return E;
        };
        bool GroupsFit = true;
        for (size_t D = 0; D < Count; ++D) {
            if (Chapters[D].Picture || !IsHeading(Chapters[D].First)) continue;
            int64_t Sum = 0;
            for (size_t E = D; E < GroupEnd(D); ++E) Sum += Chapters[E].Size;
            if (Sum > Limit) GroupsFit = false;
        }
        if (GroupsFit) {
            for (size_t D = 0; D < Count; ++D) {
                if (Chapters[D].Picture || !IsHeading(Chapters[D].First)) continue;
                const size_t E = GroupEnd(D);
                for (size_t K = D + 1; K < E; ++K) Merge(K);
                // The loop's own step then moves D to the first chapter behind the group.
                D = E - 1;
            }
        } else {
            // 3: greedily, as long as the running total stays within the limit.
            for (size_t D = 0; D < Count; ++D) {
                if (Chapters[D].Picture || !IsHeading(Chapters[D].First)) continue;
                int64_t Sum = Chapters[D].Size;
                const size_t E = GroupEnd(D);
                size_t K = D + 1;
                // With a limit of 200 and sizes of 100, 80 and 90 the first two are merged to 180;
                // the third would make 270 and stays apart. The search then goes on at that
                // chapter, which may start a new group if it begins with a heading.
                for (; K < E && Sum + Chapters[K].Size <= Limit; ++K) {
                    Sum += Chapters[K].Size;
                    Merge(K);
                }
                D = K - 1;
            }
        }
    }
    // Numbers the remaining files again, so that their names have no gaps after the merging.
    int32_t N = 1;
    for (TChapter& C : Chapters)
        if (C.Name != "#") C.Name = ChapterFileName(N++);
}

// Written last, when Manifest, FontItems and the chapter names are those of the current attempt.
// Chapters must still have its closing entry.
std::string TEbookWriter::WriteOpf() {
    const std::string Opf = "http://www.idpf.org/2007/opf";
    std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<package xmlns=\"" + Opf +
                    "\" version=\"2.0\" unique-identifier=\"BookId\">\r\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                    "xmlns:opf=\"" + Opf + "\">";
    // Text is escaped here but Attrs is not: a caller passes it with a leading space and with its
    // values already escaped.
    auto Element = [&](const std::string& Name, const WideString& Text, const std::string& Attrs = {}) {
        X += "\r\n<" + Name + Attrs + ">" + EscapeXmlText(Text) + "</" + Name + ">";
    };
    Element("dc:title", Options.Title);
    const WideString Author = Options.Author.empty() ? WideString(u"Anonymous") : Options.Author;
    Element("dc:creator", Author, " opf:file-as=\"" + EscapeXmlText(AuthorFileAs(Author)) + "\" opf:role=\"aut\"");
    if (!Options.Subject.empty()) Element("dc:subject", Options.Subject);
    if (!Options.Description.empty()) Element("dc:description", Options.Description);
    if (!Options.Publisher.empty()) Element("dc:publisher", Options.Publisher);
    if (!Options.Date.empty()) Element("dc:date", Options.Date);
    // The id has to be the one that the package element names as its unique identifier.
    Element("dc:identifier", Utf8ToWide(Identifier), " id=\"BookId\"");
    Element("dc:language", Utf8ToWide(Language));
    if (!Options.Coverage.empty()) Element("dc:coverage", Options.Coverage);
    if (!Options.Rights.empty()) Element("dc:rights", Options.Rights);
    if (!Options.Price.empty()) X += "\r\n<meta name=\"price\" content=\"" + EscapeXmlText(Options.Price) + "\"/>";
    if (Cover && std::any_of(Manifest.begin(), Manifest.end(), [](const TManifestItem& M) { return M.Id == "cover"; }))
        X += "\r\n<meta name=\"cover\" content=\"cover\"/>";
    X += "\r\n</metadata>\r\n<manifest>";
    auto Item = [&](const std::string& Id, const std::string& Href, const std::string& Media) {
        X += "\r\n<item id=\"" + Id + "\" href=\"" + EscapeXmlText(Utf8ToWide(Href)) + "\" media-type=\"" + Media + "\"/>";
    };
    Item("ncx", "toc.ncx", "application/x-dtbncx+xml");
    Item("style", "style.css", "text/css");
    if (Cover && CoverPageChapter >= 0) Item("coverstyle", "cover.css", "text/css");
    // The "id" in front is needed because an XML id may not start with a digit, as "001" does. The
    // spine below must build the same ids for its references.
    for (size_t C = 0; C + 1 < Chapters.size(); ++C)
        if (!Chapters[C].Merged()) Item("id" + RemoveFileExt(Chapters[C].Name), Chapters[C].Name, "application/xhtml+xml");
    for (size_t F = 0; F < FontItems.size(); ++F)
        Item("idfont" + std::to_string(F + 1), "fonts/" + FontItems[F], "application/vnd.ms-opentype");
    for (const TManifestItem& M : Manifest) Item(M.Id, M.Href, M.Media);
    X += "\r\n</manifest>\r\n<spine toc=\"ncx\">";
    // A book that is only its cover page keeps that page in the reading order.
    const auto Files = std::count_if(Chapters.begin(), Chapters.end() - 1, [](const TChapter& C) { return !C.Merged(); });
    // The cover page is taken out of the linear reading order only when other files remain, as a
    // spine without any linear page would leave nothing to read.
    for (size_t C = 0; C + 1 < Chapters.size(); ++C)
        if (!Chapters[C].Merged())
            X += "\r\n<itemref idref=\"id" + RemoveFileExt(Chapters[C].Name) + "\"" +
                 (int32_t(C) == CoverPageChapter && Files > 1 ? " linear=\"no\"" : "") + "/>";
    X += "\r\n</spine>";
    // A table of contents known by its field number is looked up among the fields; otherwise the
    // name is that of a bookmark. The -1 asks for the file name as well, since this document lies
    // outside the chapters.
    const std::string TocHref = TocBookmark.empty() ? std::string()
                                : TocBookmark[0] == '\x01'
                                    ? [&] {
                                          for (const auto& [F, Number] : FieldNumbers)
                                              if (Number == std::stoi(TocBookmark.substr(1))) return FieldHref(F, -1);
                                          return std::string();
                                      }()
                                    : BookmarkHref(CodePageToWide(TocBookmark, 1252), -1);
    const std::string StartHref = StartBookmark.empty() ? std::string() : BookmarkHref(CodePageToWide(StartBookmark, 1252), -1);
    if (CoverPageChapter >= 0 || !TocHref.empty()) {
        X += "\r\n<guide>";
        if (CoverPageChapter >= 0)
            X += "\r\n<reference type=\"cover\" title=\"Cover\" href=\"" + Chapters[size_t(CoverPageChapter)].Name + "\"/>";
        if (!TocHref.empty()) X += "\r\n<reference type=\"toc\" title=\"Table of Contents\" href=\"" + TocHref + "\"/>";
        if (!StartHref.empty()) X += "\r\n<reference type=\"text\" title=\"Beginning\" href=\"" + StartHref + "\"/>";
        X += "\r\n</guide>";
    }
    X += "\r\n</package>";
    return X;
}

std::string TEbookWriter::WriteNcx() {
    // The map is built before the head of the document, because the head states the depth, which
    // is known only after all entries were nested.
    std::string Map;
    size_t C = 0;
    int32_t Play = 1, Depth = 1;
    const size_t End = Chapters.size() - 1;
    // Takes one chapter from the shared counter C and then, as its children, the chapters that
    // follow at a deeper heading level. Levels 0, 1, 1, 0 give two top entries, the first with two
    // children, and a depth of 2. A chapter without a title is used up but adds no entry.
    std::function<void(int32_t)> AddNavPoint = [&](int32_t Level) {
        const size_t A = C++;
        if (Chapters[A].Title.empty()) return;
        Depth = std::max(Depth, Level);
        Map += "\r\n<navPoint id=\"navpoint-" + std::to_string(Play) + "\" playOrder=\"" + std::to_string(Play) +
               "\">\r\n<navLabel>\r\n<text>" + EscapeXmlText(Chapters[A].Title) + "</text></navLabel>\r\n<content src=\"" +
               Chapters[A].Name + "\"/>";
        ++Play;
        while (C < End && HeadingLevel(Chapters[C].First) > HeadingLevel(Chapters[A].First)) AddNavPoint(Level + 1);
        Map += "\r\n</navPoint>";
    };
    while (C < End) AddNavPoint(1);
    // The uid here and the identifier in the package document must be the same text; both come
    // from Identifier.
    std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
                    "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\r\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                    "xml:lang=\"" + Language + "\" version=\"2005-1\">\r\n<head>\r\n<meta name=\"dtb:uid\" content=\"" +
                    EscapeXmlText(Utf8ToWide(Identifier)) + "\"/>\r\n<meta name=\"dtb:depth\" content=\"" + std::to_string(Depth) +
                    "\"/>\r\n<meta name=\"dtb:totalPageCount\" content=\"0\"/>\r\n<meta name=\"dtb:maxPageNumber\" content=\"0\"/>"
                    "\r\n</head>\r\n<docTitle>\r\n<text>" + EscapeXmlText(Options.Title) + "</text></docTitle>\r\n<navMap>";
    return X + Map + "\r\n</navMap>\r\n</ncx>";
}

void TEbookWriter::CollectEbookFonts() {
    EmbeddedFonts.clear();
    FontItems.clear();
    // Both lists are cleared before this test, so a book without embedded fonts has neither font
    // files in its manifest nor entries left from an earlier attempt.
    if (qv::Options.LoadSave.EbookFntSave != 2 || !FontManagerExists()) return;
    if (!InstalledFontsRead) {
        InstalledFonts = ListFontFiles();
        InstalledFontsRead = true;
    }
    std::vector<std::string> Exceptions;
    const std::string& Bars = qv::Options.LoadSave.EbookFntEmbedEx;
    // Splits the list at "||" and drops empty names. For "A||B" the names start at 0 and 3; Start
    // then becomes 6, which is past the end and stops the loop.
    for (size_t Start = 0; Start <= Bars.size();) {
        size_t End = Bars.find("||", Start);
        if (End == std::string::npos) End = Bars.size();
        if (End > Start) Exceptions.push_back(Bars.substr(Start, End - Start));
        Start = End + 2;
    }
    std::map<std::string, std::string> Copied;   // source path -> file name in the book
    std::set<std::string> Names;
    std::set<std::pair<std::string, int>> Handled;
    for (const TKindRecord& R : KindRecords)
        for (int I = 0; I < R.Chars.Count(); ++I) {
            TCharKey K{};
            std::memcpy(K.data(), R.Chars.Items[size_t(I)].get(), sizeof K);
            if (K[csFont] == UnsetInt32) continue;
            const TRegFont* Font = FontManager().Font(K[csFont]);
            if (!Font) continue;
            const std::string Face = Font->GetFaceName();
            // Bit 1 is bold and bit 2 is italic, and the installed file must match both. Bold text
            // in a family without a bold file therefore adds no entry.
            const int Style = (K[csBold] == 1 ? 1 : 0) | (K[csItalic] == 1 ? 2 : 0);
            const auto Entry = std::find_if(InstalledFonts.begin(), InstalledFonts.end(), [&](const TInstalledFontFile& E) {
                return E.Style == Style && PkSameAsciiText(E.Family, Face.c_str());
            });
            // Many character records share a font, so a family and style are handled once, at
            // their first record.
            if (Entry == InstalledFonts.end() || !Handled.emplace(Entry->Family, Style).second) continue;
            if (std::any_of(Exceptions.begin(), Exceptions.end(), [&](const std::string& X) { return PkSameAsciiText(X, Face.c_str()); }))
                continue;
            // A file that serves several families is copied once, but each family gets its own
            // entry in EmbeddedFonts with the same file name.
            auto Done = Copied.find(Entry->File);
            if (Done == Copied.end()) {
                // A font whose maker forbids embedding is not copied; its family
                // still names it in the style sheet.
                if (!FontFileAllowsEmbedding(Entry->File)) continue;
                std::string Name = ExtractFileName(Entry->File);
                Name.erase(std::remove(Name.begin(), Name.end(), ' '), Name.end());
                // Files from different folders may have the same name. The numbers pile up in
                // front: "a.ttf", then "2-a.ttf", then "3-2-a.ttf".
                for (int N = 2; Names.count(Name); ++N) Name = std::to_string(N) + "-" + Name;
                std::error_code E;
                std::filesystem::create_directories(Ops + "fonts", E);
                if (!std::filesystem::copy_file(Entry->File, Ops + "fonts/" + Name, std::filesystem::copy_options::overwrite_existing, E) || E)
                    throw Exception("Error writing file \"" + Ops + "fonts/" + Name + "\".");
                Names.insert(Name);
                Done = Copied.emplace(Entry->File, Name).first;
            }
            TInstalledFontFile Kept = *Entry;
            // From here on the entry names the copy in the book, not the installed file.
            Kept.File = Done->second;
            EmbeddedFonts.push_back(Kept);
        }
    for (const auto& [Source, Name] : Copied) FontItems.push_back(Name);
}

// Makes one complete attempt in a new work folder and can be called again with another limit. What
// Prepare found is kept, while the results of the attempt before are cleared. Total and Largest
// report the sizes that the caller uses to choose the next limit.
bool TEbookWriter::Write(int32_t Limit, int32_t& OptionalSplits, int64_t& Total, int64_t& Largest, std::string& Error) {
    // The old folder has to go before Work gets a new value, because the caller's clean-up knows
    // only the last one.
    PkRemoveTree(Work);
    Work = CreateTempFolder();
    if (Work.empty()) {
        Error = "Cannot create a temporary folder.";
        return false;
    }
    if (Work.back() != '/') Work += '/';
    Ops = Work + "Ops/";
    Manifest.clear();
    PictureFiles.clear();
    Glyphs.clear();
    CellStyles.clear();
    RuleStyles.clear();
    Skipped.clear();
    ImageCounter = 0;
    Total = Largest = 0;
    try {
        if (!CreateFolderTree(Ops)) throw Exception("Error writing file \"" + Ops + "\".");
        SplitChapters(Limit, OptionalSplits);
        // The cover has a page of its own only if its paragraph lies in a picture chapter.
        // Comparing ranges also finds it behind a hidden paragraph that starts the chapter.
        CoverPageChapter = -1;
        if (Cover)
            for (size_t C = 0; C + 1 < Chapters.size(); ++C)
                if (Chapters[C].Picture && Chapters[C].First <= CoverPar && CoverPar <= ChapterLast(C) && !Chapters[C].Merged())
                    CoverPageChapter = int32_t(C);
        AnalyseEbookFormats();
        CollectEbookFonts();
        BeginEbookStyleSheet();
        for (size_t C = 0; C + 1 < Chapters.size(); ++C) {
            // Merged entries have no file; their paragraphs are written with the entry that holds
            // them.
            if (Chapters[C].Merged()) continue;
            const int64_t Size = WriteChapterFile(C);
            Total += Size;
            Largest = std::max(Largest, Size);
        }
        FinishEbookStyleSheet();
        SaveText(Work + "META-INF/container.xml",
                 "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                 "<rootfiles><rootfile full-path=\"Ops/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                 "</container>");
        SaveText(Ops + "toc.ncx", WriteNcx());
        SaveText(Ops + "content.opf", WriteOpf());
    } catch (const std::exception& E) {
        Error = E.what();
        return false;
    }
    return true;
}

} // namespace ebook

namespace ebook {

// The export's changes to the document: breaks and full-page objects are put in
// paragraphs of their own and the cover is made a full-page picture, all in one
// operation, which Undo takes back when the export ends, also when it ends by an
// exception. Every document is left as it was, not only one shown in a window: a
// caller that undoes a change of its own afterwards (the dialog's preview) must
// find that change, not the export's, at the top of the history. A document in a
// window also goes back to its view.
class TEbookPreparation {
public:
    explicit TEbookPreparation(TDoc& Document) : Doc(Document) {
        InWindow = IsDispatcherDocument(Doc) || Doc.Switch(dsHasWindow);
        if (Doc.ViewMode == 0) {
            Doc.BeginTempViewMode(1);
            TempView = true;
        }
    }
    // The destructor may run while another exception is on its way, and one leaving it then would
    // end the program.
    ~TEbookPreparation() {
        try {
            Finish();
        } catch (...) {
            // The book's own outcome stands; the document keeps what could not be taken back.
        }
    }
    TEbookPreparation(const TEbookPreparation&) = delete;
    TEbookPreparation& operator=(const TEbookPreparation&) = delete;

    void SplitParagraphs();
    void MakeFullPage(TShape* Cover, int32_t CoverPar);
    // Ends and records the operation (when one was started).
    void Commit();
    // Ends the temporary view and takes the changes back.
    void Finish();

private:
    TDoc& Doc;
    bool InWindow = false;
    bool TempView = false;
    bool CriticalChange = false;
    // Needed beside Operation, which is empty again once Commit has handed it to the document.
    bool Committed = false;
    bool Finished = false;
    std::unique_ptr<TOperation> Operation;

    void Start();
    void InsertMark(int32_t Par, int32_t Offset);
};

// The operation starts with the first real change. A document that needs none gets no step in its
// history, and Finish then has nothing to undo.
void TEbookPreparation::Start() {
    if (Operation) return;
    if (Doc.EditedHeaderFooter) Doc.ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
    Doc.BeginCriticalChange();
    CriticalChange = true;
    Operation = std::make_unique<TOperation>(Doc, uint8_t(0));
    Doc.BeginOperation(Operation.get());
}

// A paragraph mark at (Par, Offset); the paragraph it starts never begins a page
// of its own.
void TEbookPreparation::InsertMark(int32_t Par, int32_t Offset) {
    Start();
    TStateSwitchGuard KeepLanguage(Doc, dsKeepTypingLanguage, true);
    TDocPos At;
    MakePos(Par, Offset, At);
    Doc.UpdateTypingFormats(At, true);
    Doc.InsertText(AnsiString("\r"), At, 0);
    // Without this the paragraph behind the mark could keep a page break before it, which
    // IsForcedBreak would take for the start of a new chapter.
    TParFormat NoBreak = ClearParFormat;
    SetParFormatField(NoBreak, paPageBreakBefore, 0);
    TDocRange Next;
    RangeFromOffsets(Par + 1, 0, Par + 1, 0, Next);
    Doc.FormatParagraphs(nullptr, &Next, NoBreak);
}

void TEbookPreparation::SplitParagraphs() {
    const int32_t MainEnd = std::min(Doc.StoryParCounts[0], Doc.ParCount());
    // Runs from the last paragraph to the first, so that inserted paragraphs do not shift those
    // still to be visited. MainEnd stays right for them for the same reason.
    for (int32_t P = Doc.ParCount() - 1; P >= 0; --P) {
        const TPar& Par = *Doc.Pars[size_t(P)];
        const bool FirstOfStory = Doc.FirstParOfStory(Doc.StoryOfPar(P)) == P;
        const bool MainOutsideTables = P < MainEnd && GetParFormatField(Par.ParFormat, paTableLevel) == 0;
        // From the last position to the first: an insertion leaves the earlier
        // positions of the paragraph where they were.
        for (int32_t O = Doc.ParLength(P) - 2; O >= 0; --O) {
            const uint8_t Code = Doc.Pars[size_t(P)]->CharAt(O);
            if (Code == tcPageBreak) {
                // A break at the start of a paragraph is already in place. The first paragraph of
                // a story is the exception: the mark puts an empty paragraph before it, because
                // IsForcedBreak does not count a break in paragraph 0.
                if (O > 0 || FirstOfStory) InsertMark(P, O);
                continue;
            }
            if (Code != tcObject) continue;
            const TShape* S = PkShapeAt(Doc, P, O);
            if (!S || !(S->IsHorizontalRule() || (MainOutsideTables && S->Picture && S->Props.FitToPage))) continue;
            // The object alone in its paragraph: a mark after it unless it is the
            // last character, and one before it unless it is the first.
            if (O < Doc.ParLength(P) - 2) InsertMark(P, O + 1);
            if (O > 0) InsertMark(P, O);
        }
    }
}

// Must come before SplitParagraphs, which isolates a picture only if it is marked as full-page.
// The change is made on a copy of the properties and through an operation, so that Undo brings the
// old ones back.
void TEbookPreparation::MakeFullPage(TShape* Cover, int32_t CoverPar) {
    if (!Cover || Cover->Props.FitToPage) return;
    Start();
    auto Props = std::make_unique<TShapeProps>(Cover->Props);
    Props->FitToPage = 1;
    TSubOperation::Perform(std::make_unique<TFormatShapeOperation>(Doc, Cover, CoverPar, std::move(Props)));
}

// May be called more than once; later calls do nothing. It does nothing either when no change was
// started.
void TEbookPreparation::Commit() {
    if (!Operation || Committed) return;
    Committed = true;
    Doc.EndOperation();
    if (InWindow) {
        TStateSwitchGuard NoRepaint(Doc, dsNoPostEditRepaint, true);
        Doc.PostEditUpdate();
    }
    Doc.CommitOperation(std::move(Operation));
    if (CriticalChange) {
        CriticalChange = false;
        Doc.EndCriticalChange();
    }
}

void TEbookPreparation::Finish() {
    if (Finished) return;
    // Set before the work is done, so that the destructor does not undo a second time if a step
    // below throws.
    Finished = true;
    const bool Made = Operation != nullptr || Committed;
    Commit();
    if (TempView) Doc.EndTempViewMode(InWindow);
    // With no operation of the export in the history, Undo would take back somebody else's last
    // change.
    if (!Made) return;
    {
        TStateSwitchGuard NoRepaint(Doc, dsNoPostEditRepaint, InWindow);
        Doc.Undo(true);
    }
    if (InWindow) Doc.Repaint();
    // The undone export must not remain as a step that could be redone.
    Doc.DiscardRedoSteps();
}

} // namespace ebook

bool SaveDocAsEbook(TDoc& Doc, const std::string& FileName, const TSaveDocAsEbook_Options& Meta, std::string* Error,
                    std::vector<std::string>* Skipped) {
    ebook::TEbookWriter W(Doc, Meta);
    std::string Message;
    // The work folder goes whatever happens.
    struct TCleanUp {
        ebook::TEbookWriter& W;
        ~TCleanUp() { ebook::PkRemoveTree(W.Work); }
    } CleanUp{W};
    // Declared after the clean-up object and therefore destroyed before it: the document is
    // restored first, then the work folder is removed, while the writer that both outlive still
    // exists.
    ebook::TEbookPreparation Preparation(Doc);
    // The cover becomes a full-page picture first, so that it gets a paragraph,
    // and with it a page, of its own wherever it stands in the text.
    const TAvailableCover Chosen = ChosenEbookCover(Doc);
    Preparation.MakeFullPage(Chosen.Picture, Chosen.Par);
    Preparation.SplitParagraphs();
    W.Prepare();
    Preparation.Commit();
    if (!Meta.Identifier.empty()) {
        W.Identifier = WideToUtf8(Meta.Identifier);
    } else {
        // An identifier from the options is used as it stands. Otherwise a GUID is made, and if
        // that fails the current UTC time takes its place; these two get the prefix.
        std::string Guid = !EbookFixedGuid.empty() ? EbookFixedGuid : MakeGuidName();
        if (Guid.empty()) {
            std::time_t Now = std::time(nullptr);
            char Buffer[32];
            std::strftime(Buffer, sizeof Buffer, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&Now));
            Guid = Buffer;
        }
        W.Identifier = "QDX-" + Guid;
    }
    int32_t Splits = 0;
    int64_t Total = 0, Largest = 0;
    bool Ok;
    if (Options.LoadSave.Ebook300KB) {
        int32_t Limit = 245000;
        Ok = W.Write(Limit, Splits, Total, Largest, Message);
        // The whole book is small enough for one file, so splits made just for size are not needed
        // and it is written again without a limit. Forced breaks and picture pages still get files
        // of their own.
        if (Ok && Total <= 250000 && Splits > 1) {
            Ok = W.Write(ebook::NoLimit, Splits, Total, Largest, Message);
        } else {
            while (Ok && Largest > 250000) {
                const int64_t Before = Largest;
                // Lowers the limit by the ratio that the largest file went over: 245000 with a
                // file of 300000 gives 245000 * 249000 / 300000 = 203350. The product needs 64
                // bits. The lower bound of 1 keeps the limit from reaching 0.
                Limit = std::max<int32_t>(1, int32_t(int64_t(Limit) * 249000 / Largest));
                Ok = W.Write(Limit, Splits, Total, Largest, Message);
                // A file that no longer shrinks, such as one with a single long paragraph, would
                // keep the loop going for nothing; the book stays as last written.
                if (Largest == Before) break;
            }
        }
    } else {
        Ok = W.Write(ebook::NoLimit, Splits, Total, Largest, Message);
    }
    if (Ok) {
        // This setting is global, so it is cleared right after the call and does not reach
        // archives packed later.
        ZipMimeType = "application/epub+zip";
        Ok = ZipFolder(W.Work, FileName);
        ZipMimeType.clear();
        if (!Ok) Message = "Error writing file \"" + FileName + "\".";
    }
    // Called here and not left to the destructor, which would swallow an exception from the undo.
    Preparation.Finish();
    if (Error) *Error = Message;
    if (Skipped) *Skipped = W.Skipped;
    return Ok;
}

// Returns an entry without a picture when no cover is chosen. The export asks twice, before and
// after the paragraphs are split, because the paragraph number of the picture may have changed in
// between.
TAvailableCover ChosenEbookCover(TDoc& Doc) {
    const std::vector<TAvailableCover> Covers = ListAvailableCovers(Doc);
    for (auto It = Covers.rbegin(); It != Covers.rend(); ++It)
        if (It->Chosen) return *It;
    return {};
}

std::vector<TAvailableCover> ListAvailableCovers(TDoc& Doc) {
    std::vector<TAvailableCover> Out;
    const int32_t MainEnd = std::min(Doc.StoryParCounts[0], Doc.ParCount());
    // The scan stops after ten candidates and leaves out pictures in tables. The bookmarked
    // picture below can still be added as an eleventh.
    for (int32_t I = 0; I < MainEnd && Out.size() < 10; ++I) {
        const TPar& P = *Doc.Pars[size_t(I)];
        if (GetParFormatField(P.ParFormat, paTableLevel) > 0) continue;
        for (int32_t O = 0; O < P.Length() && Out.size() < 10; ++O) {
            if (P.CharAt(O) != tcObject) continue;
            TShape* S = ebook::PkShapeAt(Doc, I, O);
            if (ebook::PkIsCoverCandidate(S)) Out.push_back({false, S, I, O});
        }
    }
    Doc.RebuildFieldIndex();
    if (TField* Mark = Doc.FindBookmark("_ebook_cover")) {
        const TDocRange& R = Mark->Range;
        // A cover bookmark that is empty, or does not start at a shape, leaves no entry chosen, so
        // the book has no cover. The first candidate is the default only when there is no such
        // bookmark at all.
        if (ComparePos(R.Start, R.End) != 0)
            if (TShape* S = ebook::PkShapeAt(Doc, R.Start.Par, R.Start.Offset)) {
                auto It = std::find_if(Out.begin(), Out.end(), [S](const TAvailableCover& C) { return C.Picture == S; });
                // The marked shape is not among the candidates, for example because it is too
                // small or stands in a table. The user's choice still counts, so it is added.
                if (It == Out.end()) {
                    Out.push_back({true, S, R.Start.Par, R.Start.Offset});
                } else {
                    It->Chosen = true;
                }
            }
    } else if (!Out.empty()) {
        Out[0].Chosen = true;
    }
    return Out;
}

} // namespace qv
