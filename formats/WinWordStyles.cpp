// The Word binary reader's document-wide tables: the FIB, the font table and
// the style sheet.
#include "document/Doc.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/Lists.h"
#include "document/Sections.h"
#include "files/DocOpen.h"
#include "formats/WinWordInternal.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "platform/CodePages.h"
#include "platform/CompoundFile.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace qv {
namespace wwr {

// Turns the header and table stream of a Word binary file into the document's fonts, properties,
// lists and styles. ReadFib has to come first, because the table readers cut their blocks out
// through FibBlock with the offsets it found. Results gather in the shared TWordFile:
// ReadFontTable fills FontMap, which ReadStyleSheet needs for the base font, and ReadListTables
// fills ListByLfo for lookups by paragraph. A missing block makes its reader return early and
// leave the document as it was, except that ReadStyleSheet then still adds the standard first
// style.
TFib ReadFib(const std::string& Word) {
    TFib Fib;
    Fib.Word97 = Get16(Word, 0) == WordIdent97;
    Fib.Lid = Get16(Word, 0x06);
    const uint16_t Flags = Get16(Word, 0x0A);
    Fib.Complex = (Flags & 0x0004) != 0;
    Fib.Encrypted = (Flags & 0x0100) != 0;
    Fib.WhichTable = (Flags & 0x0200) != 0;
    Fib.FcMin = Get32(Word, 0x18);
    // Where the fc/lcb pairs start and how many there are depends on the format, so each branch
    // sets both for the shared loop below.
    uint64_t PairsAt = 0, PairCount = 0;
    if (Fib.Word97) {
        // Three variable-length arrays: 16-bit values, 32-bit values (the story
        // lengths among them), then the fc/lcb pairs.
        const uint64_t Csw = Get16(Word, 0x20);
        // Each array follows its own 16-bit count. With Csw 14 the first array ends at 0x22 + 28 =
        // 0x3E, where the next count sits, and the 32-bit values start at 0x40.
        const uint64_t LongsAt = 0x22 + Csw * 2 + 2;
        const uint64_t Cslw = Get16(Word, LongsAt - 2);
        // The highest index taken below is 10, so at least 11 values must be there to hold all the
        // story lengths.
        if (Cslw < 11) Damaged();
        // Index 6 is passed over, just as offset 0x40 is in the fixed list of the other branch, so
        // both fill Ccp in the same story order.
        const int LongIndex[WordStoryCount] = {3, 4, 5, 7, 8, 9, 10};
        for (int K = 0; K < WordStoryCount; ++K) Fib.Ccp[K] = int32_t(Get32(Word, LongsAt + 4 * LongIndex[K]));
        // The pair count lies in the two bytes before PairsAt. With LongsAt 0x40 and 22 values,
        // PairsAt is 0x40 + 88 + 2 = 0x9A and the count is at 0x98.
        PairsAt = LongsAt + Cslw * 4 + 2;
        PairCount = Get16(Word, PairsAt - 2);
    } else {
        const uint64_t CcpAt[WordStoryCount] = {0x34, 0x38, 0x3C, 0x44, 0x48, 0x4C, 0x50};
        for (int K = 0; K < WordStoryCount; ++K) Fib.Ccp[K] = int32_t(Get32(Word, CcpAt[K]));
        PairsAt = 0x58;
        PairCount = 60;  // the pairs of the Word 6 FIB the reader takes
    }
    // The smaller count wins: a file with more pairs than the arrays hold is cut off, and one with
    // fewer leaves the rest as TFib set them up. A stream that ends inside the pairs does the
    // same.
    for (uint64_t I = 0; I < std::min<uint64_t>(PairCount, FibPairCount); ++I) {
        if (PairsAt + 8 * I + 8 > Word.size()) break;
        Fib.Fc[I] = Get32(Word, PairsAt + 8 * I);
        Fib.Lcb[I] = Get32(Word, PairsAt + 8 * I + 4);
    }
    // The lengths were read as signed values, so 0xFFFFFFFF arrives as -1. Such a length counts as
    // an empty story.
    for (int64_t& Ccp : Fib.Ccp) Ccp = std::max<int64_t>(Ccp, 0);
    return Fib;
}

// Returns a copy of the bytes one pair points at. A pair number out of range, a zero length and a
// block that runs past the stream all give an empty string, which the callers take as "table not
// there".
std::string FibBlock(const TFib& Fib, int Pair, const std::string& Stream) {
    if (Pair < 0 || Pair >= FibPairCount) return {};
    const uint64_t Fc = Fib.Fc[size_t(Pair)], Lcb = Fib.Lcb[size_t(Pair)];
    // Both numbers are 64 bits wide here, so the sum can't wrap: 0xFFFFFFF0 + 0x20 gives
    // 0x100000010 and is refused, where 32 bits would give 0x10 and pass.
    if (Lcb == 0 || Fc + Lcb > Stream.size()) return {};
    return Stream.substr(Fc, Lcb);
}

// Ftc is the position of a record in the file's font table. This works only while FontMap has one
// entry per record read, and a number outside it gets the default font.
int32_t TWordFile::FontOf(int32_t Ftc) const {
    if (Ftc >= 0 && size_t(Ftc) < FontMap.size()) return FontMap[size_t(Ftc)];
    return DefaultCharFormat[csFont];
}

namespace {

// UTF-16 text of a buffer as 8-bit text of the user's code page, cut at the first null.
std::string NarrowName(const std::string& S, uint64_t At, uint64_t Count) {
    WideString W;
    // A count that reaches past the buffer is not an error; the name simply ends with the last
    // whole 16-bit unit.
    for (uint64_t I = 0; I < Count && At + 2 * I + 2 <= S.size(); ++I) {
        const char16_t C = char16_t(Get16(S, At + 2 * I));
        if (C == 0) break;
        W += C;
    }
    return WideToCodePage(W, DefaultCodePage);
}

// Unlike NarrowName, this keeps the bytes as they are, with no code page conversion. It too stops
// at the first null or at the end of the buffer.
std::string EightBitName(const std::string& S, uint64_t At, uint64_t Count) {
    std::string Out;
    for (uint64_t I = 0; I < Count && At + I < S.size(); ++I) {
        const char C = S[At + I];
        if (C == 0) break;
        Out += C;
    }
    return Out;
}

} // namespace

// Adds one FontMap entry for each record it steps over, in file order, because FontOf and
// ReadStyleSheet look fonts up by that position. It must therefore run before the style sheet is
// read.
void ReadFontTable(TWordFile& F) {
    const std::string Table = FibBlock(F.Fib, fpSttbfFfn, *F.Table);
    if (Table.size() < 4) return;
    TFontManager& Fonts = FontManager();
    // The Word 97 header is four bytes and starts with the number of records. The older header is
    // two bytes and gives the table's size, so there End stops the loop and Count is left without
    // a limit.
    uint64_t Pos = F.Fib.Word97 ? 4 : 2;
    const uint64_t End = F.Fib.Word97 ? Table.size() : std::min<uint64_t>(Get16(Table, 0), Table.size());
    const uint64_t Count = F.Fib.Word97 ? Get16(Table, 0) : UINT64_MAX;
    for (uint64_t N = 0; N < Count && Pos < End; ++N) {
        const uint64_t Length = uint64_t(uint8_t(Table[Pos])) + 1;  // cbFfnM1 counts from the next byte
        // Names start at offset 6 at the earliest, so a record needs 7 bytes to hold one. After a
        // bad length the next record can't be found, so reading ends and later font numbers fall
        // back to the default in FontOf.
        if (Pos + Length > End || Length < 7) break;
        const int32_t Charset = uint8_t(Table[Pos + 4]);
        const uint64_t AltAt = uint8_t(Table[Pos + 5]);
        std::string Name, Alt;
        if (F.Fib.Word97) {
            // Too short for the 40 fixed bytes before the name. It still takes an entry, otherwise
            // the numbers of all later fonts would shift by one.
            if (Length < 41) {
                Pos += Length;
                F.FontMap.push_back(DefaultCharFormat[csFont]);
                continue;
            }
            // A record of 60 bytes has room for (60 - 40) / 2 = 10 characters. If AltAt is 6, the
            // second name starts at character 6 and may use the 4 that are left.
            const uint64_t Chars = (Length - 40) / 2;
            Name = NarrowName(Table, Pos + 40, Chars);
            if (AltAt != 0 && AltAt < Chars) Alt = NarrowName(Table, Pos + 40 + 2 * AltAt, Chars - AltAt);
        } else {
            const uint64_t Chars = Length - 6;
            Name = EightBitName(Table, Pos + 6, Chars);
            if (AltAt != 0 && AltAt < Chars) Alt = EightBitName(Table, Pos + 6 + AltAt, Chars - AltAt);
        }
        // The second name is used only when the font manager lacks the first and has the second.
        // If it has neither, the first is kept and added below.
        if (!Alt.empty() && Fonts.IndexOfFamily(Name) < 0 && Fonts.IndexOfFamily(Alt) >= 0) Name = Alt;
        F.FontMap.push_back(Name.empty() ? DefaultCharFormat[csFont] : Fonts.FindOrAddFont(Name, Charset, false));
        Pos += Length;
    }
}

// ---------------------------------------------------------------------------
// Document properties

void ReadDop(TWordFile& F) {
    std::string Dop = FibBlock(F.Fib, fpDop, *F.Table);
    if (Dop.empty()) return;
    // A DOP shorter than the fields read is zero-filled beyond its end.
    Dop.resize(500, '\0');
    TDoc& Doc = F.Reader->Doc;
    // The page settings go to the first section only, so the document must already have one when
    // this runs.
    TPageParams& Page = Doc.Sections.front()->PageParams;
    Page.FacingPages = uint8_t(Get8(Dop, 0) & 1);
    F.SeparatorMask = Get8(Dop, 1);
    Page.MirrorMargins = uint8_t((Get8(Dop, 6) >> 5) & 1);
    const int32_t Tab = int16_t(Get16(Dop, 0x0A));
    // The value was read as signed, so 0xFFFF is -1 and is ignored like 0. The document then keeps
    // the default tab it had.
    if (Tab > 0) Doc.DefaultTab = Tab;
    Doc.HyphenateAuto = uint8_t((Get8(Dop, 5) >> 4) & 1);
    Doc.HyphenateCaps = uint8_t((Get8(Dop, 5) >> 3) & 1);
    const int32_t Zone = Get16(Dop, 0x0E);
    if (Zone > 0) Doc.HyphenationZone = Zone;
    Doc.HyphenationLimit = Get16(Dop, 0x10);
    // One 16-bit word holds the zoom in bits 3 to 11 and the fit mode in bits 12 and 13. For
    // 0x2320 the zoom is 0x464 & 0x1FF = 100 and the fit mode is 2.
    const int32_t Zoom = (Get16(Dop, 0x52) >> 3) & 0x1FF;
    // Nine bits reach 511, so values outside 10 to 500 become 100. That also covers a short DOP,
    // where the zero fill gives a zoom of 0.
    Doc.Zoom = Zoom >= 10 && Zoom <= 500 ? Zoom : 100;
    Doc.FitMode = (Get16(Dop, 0x52) >> 12) & 3;
}

// Fills six text properties from a counted string table. ReadPropertySets writes the same six, so
// where both have a value the one called later wins.
void ReadAssociatedStrings(TWordFile& F) {
    const std::string Sttb = FibBlock(F.Fib, fpSttbfAssoc, *F.Table);
    if (Sttb.size() < 2) return;
    // A leading 0xFFFF marks 16-bit strings and pushes the count to offset 2. Without it the count
    // comes first, and the strings are bytes with one-byte lengths.
    const bool Wide = F.Fib.Word97 && Get16(Sttb, 0) == 0xFFFF;
    uint64_t Pos = Wide ? 2 : 0;
    const uint64_t Count = Get16(Sttb, Pos);
    Pos += 2;
    // Number of extra bytes stored after each string; they have to be stepped over to reach the
    // next one. Tables before Word 97 have no such field, so it stays 0.
    uint64_t Extra = 0;
    if (F.Fib.Word97 && Pos + 2 <= Sttb.size()) {
        Extra = Get16(Sttb, Pos);
        Pos += 2;
    }
    std::vector<WideString> Strings;
    for (uint64_t I = 0; I < Count && I < 18; ++I) {
        WideString Text;
        if (Wide) {
            // A string that does not fit in the block ends the loop, but the ones read before it
            // are still used.
            if (Pos + 2 > Sttb.size()) break;
            const uint64_t Chars = Get16(Sttb, Pos);
            if (Pos + 2 + 2 * Chars > Sttb.size()) break;
            for (uint64_t C = 0; C < Chars; ++C) Text += char16_t(Get16(Sttb, Pos + 2 + 2 * C));
            Pos += 2 + 2 * Chars + Extra;
        } else {
            if (Pos + 1 > Sttb.size()) break;
            const uint64_t Chars = Get8(Sttb, Pos);
            if (Pos + 1 + Chars > Sttb.size()) break;
            Text = CodePageToWide(Sttb.substr(Pos + 1, Chars), DefaultCodePage);
            Pos += 1 + Chars + Extra;
        }
        Strings.push_back(Text);
    }
    TDocProps& Props = F.Reader->Doc.DocProps;
    // A string that is missing or empty leaves the property alone, so it can't wipe out a value
    // set earlier.
    auto Take = [&](size_t Index, WideString& Into) {
        if (Index < Strings.size() && !Strings[Index].empty()) Into = Strings[Index];
    };
    Take(2, Props.Title);
    Take(3, Props.Subject);
    Take(4, Props.Keywords);
    Take(5, Props.Comments);
    Take(6, Props.Author);
    Take(7, Props.LastAuthor);
}

namespace {

// A set of a property-set stream, when the storage holds it and its code page is
// one the reader takes (the Central and Western European to Baltic pages, UTF-8).
bool WwsReadSet(const TCompoundFile& Storage, const char* Name, TPropertySet& Set) {
    // An exception while reading counts as a missing set, so damaged properties don't stop the
    // document from loading.
    try {
        if (!Storage.HasStream(Name) || !ReadPropertySet(Storage.ReadStream(Name), Set)) return false;
    } catch (const Exception&) {
        return false;
    }
    return (Set.CodePage >= 1250 && Set.CodePage <= 1257) || Set.CodePage == CP_UTF8;
}

// A string value; false when the set has none.
bool WwsString(const TPropertySet& Set, uint32_t Id, WideString& Into) {
    const auto It = Set.Values.find(Id);
    if (It == Set.Values.end() || It->second.Type != PropertyTypeString) return false;
    std::u16string Wide;
    // Into is assigned only after the conversion has worked, so text that can't be converted
    // leaves the earlier value in place.
    if (Set.CodePage == CP_UTF8) Wide = Utf8ToWide(It->second.Bytes);
    else if (!MultiByteToWide(Set.CodePage, It->second.Bytes, Wide)) return false;
    Into = Wide;
    return true;
}
void WwsNumber(const TPropertySet& Set, uint32_t Id, int32_t& Into) {
    const auto It = Set.Values.find(Id);
    if (It != Set.Values.end() && It->second.Type == PropertyTypeI4) Into = It->second.Number;
}
// A number written as a string ("12"); what follows its digits is left.
void WwsNumberText(const TPropertySet& Set, uint32_t Id, int32_t& Into) {
    WideString Text;
    if (!WwsString(Set, Id, Text)) return;
    int64_t Value = 0;
    size_t I = 0;
    while (I < Text.size() && Text[I] == ' ') ++I;
    // The loop stops as soon as Value reaches INT32_MAX, so 64 bits can't overflow. "12abc" gives
    // 12, and "99999999999" stops at 9999999999 and is cut to 2147483647 below. Text without
    // leading digits stores 0.
    for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9' && Value < INT32_MAX; ++I) Value = Value * 10 + (Text[I] - '0');
    Into = int32_t(std::min<int64_t>(Value, INT32_MAX));
}

} // namespace

// Reads the set directly, since WwsReadSet turns these four code pages down. The result is 0 when
// the stream is missing or unreadable, when it names another page, or when the platform does not
// support the page.
int32_t EastAsianSummaryCodePage(const TCompoundFile& Storage) {
    TPropertySet Set;
    try {
        if (!Storage.HasStream("\005SummaryInformation") ||
            !ReadPropertySet(Storage.ReadStream("\005SummaryInformation"), Set))
            return 0;
    } catch (const Exception&) {
        return 0;
    }
    const int32_t Page = Set.CodePage;
    return (Page == 932 || Page == 936 || Page == 949 || Page == 950) && IsCodePageSupported(Page) ? Page : 0;
}

void ReadPropertySets(TWordFile& F) {
    if (!F.Storage) return;
    TDocProps& Props = F.Reader->Doc.DocProps;
    TPropertySet Set;
    if (WwsReadSet(*F.Storage, "\005SummaryInformation", Set)) {
        WwsString(Set, 2, Props.Title);
        WwsString(Set, 3, Props.Subject);
        WwsString(Set, 4, Props.Author);
        WwsString(Set, 5, Props.Keywords);
        WwsString(Set, 6, Props.Comments);
        WwsString(Set, 8, Props.LastAuthor);
        WwsNumberText(Set, 9, Props.RevisionNumber);
        WwsNumber(Set, 14, Props.Pages);
        WwsNumber(Set, 15, Props.Words);
        WwsNumber(Set, 16, Props.Characters);
    }
    // The ids have their own meaning in each set: 2 is the title in the first and the category
    // here, 14 the page count there and the manager here.
    if (WwsReadSet(*F.Storage, "\005DocumentSummaryInformation", Set)) {
        WwsString(Set, 2, Props.Category);
        WwsString(Set, 14, Props.Manager);
        WwsString(Set, 15, Props.Company);
        WwsNumberText(Set, 29, Props.Version);
    }
}

// ---------------------------------------------------------------------------
// Lists

TAutoList* TWordFile::ListOfLfo(int32_t Lfo) const {
    // Lfo counts from 0, as the records do in the file. The result is also null for a record
    // inside the table that got no list, and the document owns the list returned.
    return Lfo >= 0 && size_t(Lfo) < ListByLfo.size() ? ListByLfo[size_t(Lfo)] : nullptr;
}

namespace {

// The picture number of a level's character properties when its picture-bullet
// flag is set there; -1 otherwise.
int32_t WwsPictureBulletOf(const uint8_t* P, uint32_t Length) {
    // The flag and the number are separate properties and may come in either order; if one is
    // repeated, the last counts. A set flag without a number gives 0, while a number without the
    // flag gives -1.
    int32_t Flag = 0, Number = 0;
    for (uint32_t At = 0; At < Length;) {
        const uint32_t L = SprmLength(P + At, Length - At, true);
        // A length of 0 would keep the loop on the same spot for ever, and one beyond the rest
        // would read outside the list. What was found so far still counts.
        if (L == 0 || L > Length - At) break;
        const uint16_t Code = Peek16(P + At);
        if (Code == 0x4888 && L >= 4) Flag = Peek16(P + At + 2) & 1;
        else if (Code == 0x6887 && L >= 6) Number = int32_t(Peek32(P + At + 2));
        At += L;
    }
    return Flag && Number >= 0 ? Number : -1;
}

// One LVL at Pos: its settings into Level; Pos moves past it. False when it does
// not lie inside the buffer. Bullet receives the level's picture-bullet number
// (-1 for none).
bool ReadListLevel(TWordFile& F, const std::string& S, uint64_t& Pos, TListLevel& Level, bool KeepEmptyFormats,
                   int32_t* Bullet = nullptr) {
    if (Pos + 28 > S.size()) return false;
    const uint64_t At = Pos;
    Level.StartNumber = int32_t(Get32(S, At));
    Level.NumberStyle = Get8(S, At + 4);
    const uint8_t Flags = Get8(S, At + 5);
    // Two bits can hold 3, which is taken as 2, the highest value stored.
    Level.Alignment = uint8_t(std::min(Flags & 3, 2));
    Level.Legal = uint8_t((Flags >> 2) & 1);
    Level.NoRestart = uint8_t((Flags >> 3) & 1);
    Level.Follow = uint8_t(std::min<int>(Get8(S, At + 15), 2));
    const uint64_t CbChpx = Get8(S, At + 24), CbPapx = Get8(S, At + 25);
    uint64_t P = At + 28;
    // After the 28 fixed bytes come the paragraph properties, the character properties, and the
    // text with its 16-bit count. With sizes 10 and 6 they start at 28, 38 and 44, and the text
    // itself at 46. The 2 in the check is that count.
    if (P + CbPapx + CbChpx + 2 > S.size()) return false;
    // List definitions ask for their formats to be stored even when the property list is empty.
    // Overrides don't: their formats were cleared beforehand and stay so, which ReadListTables
    // later takes as "use the definition's".
    if (CbPapx > 0 || KeepEmptyFormats) {
        TWordPap Pap;
        Pap.Par = ClearParFormat;
        ApplyPapSprms(F, reinterpret_cast<const uint8_t*>(S.data()) + P, uint32_t(CbPapx), Pap, true);
        Level.ParFormat = Pap.Par;
    }
    P += CbPapx;
    if (CbChpx > 0 || KeepEmptyFormats) {
        TWordChp Chp;
        ParseChpx(F, reinterpret_cast<const uint8_t*>(S.data()) + P, uint32_t(CbChpx), Chp);
        if (Bullet) *Bullet = WwsPictureBulletOf(reinterpret_cast<const uint8_t*>(S.data()) + P, uint32_t(CbChpx));
        std::copy(Chp.begin(), Chp.begin() + CharFormatSlotCount, Level.CharFormat.Slots.begin());
        Level.CharFormat[csCharStyle] = UnsetInt32;
    }
    P += CbChpx;
    const uint64_t Chars = Get16(S, P);
    P += 2;
    if (P + 2 * Chars > S.size()) return false;
    WideString Text;
    for (uint64_t I = 0; I < Chars; ++I) {
        char16_t C = char16_t(Get16(S, P + 2 * I));
        // Symbol font characters are stored in the range 0xF000 to 0xF0FF; the low byte is the
        // character itself, so 0xF0B7 becomes 0xB7.
        if (C >= 0xF000 && C <= 0xF0FF) C = char16_t(C & 0xFF);
        // Text beyond 255 characters is dropped, but Pos is worked out from the full count, so the
        // next level is still found.
        if (Text.size() < 255) Text.push_back(C);
    }
    Level.LevelText = Text;
    Pos = P + 2 * Chars;
    return true;
}

} // namespace

// Works in three passes: the definitions with their levels are read into Defs, each LFO then gets
// a copy or shares an earlier one, and last the LFO numbers are mapped to the lists. The
// definitions themselves never enter the document.
void ReadListTables(TWordFile& F) {
    // The levels follow the list definitions in the table stream, outside their lcb.
    const std::string Head = FibBlock(F.Fib, fpPlfLst, *F.Table);
    const std::string Lfo = FibBlock(F.Fib, fpPlfLfo, *F.Table);
    if (Head.size() < 2 || Lfo.size() < 4) return;
    // Taken up to the end of the stream to include the levels. Head is not empty here, which
    // proves that the offset lies inside the stream.
    const std::string Lst = F.Table->substr(F.Fib.Fc[fpPlfLst]);
    TDocReader& R = *F.Reader;
    // The list definitions, kept here only.
    const uint64_t Count = Get16(Lst, 0);
    if (2 + 28 * Count > Lst.size()) return;
    std::vector<std::unique_ptr<TAutoList>> Defs;
    // The picture-bullet numbers of each definition's levels.
    std::vector<std::array<int32_t, ListLevelCount>> DefBullets;
    // The levels of all definitions form one run behind the 28-byte records. With 3 definitions it
    // starts at 2 + 84 = 86, and ReadListLevel moves Pos on from there.
    uint64_t Pos = 2 + 28 * Count;
    for (uint64_t I = 0; I < Count; ++I) {
        auto List = std::make_unique<TAutoList>();
        List->ListId = int32_t(Get32(Lst, 2 + 28 * I));
        const uint8_t ListFlags = uint8_t(Get8(Lst, 2 + 28 * I + 26));
        List->SingleLevel = uint8_t(ListFlags & 1);
        List->Flags = uint8_t(ListFlags & ListFlagHybrid);
        const int Levels = List->SingleLevel ? 1 : ListLevelCount;
        bool Ok = true;
        std::array<int32_t, ListLevelCount> Bullets;
        Bullets.fill(-1);
        for (int L = 0; L < Levels && Ok; ++L)
            Ok = ReadListLevel(F, Lst, Pos, List->Levels[size_t(L)], true, &Bullets[size_t(L)]);
        // Where a broken level ends is unknown, so no later definition can be read either. The
        // complete ones before it are kept.
        if (!Ok) break;
        Defs.push_back(std::move(List));
        DefBullets.push_back(Bullets);
    }
    // The overrides: lists that share a definition without changes share one
    // document list.
    const uint64_t LfoCount = Get32(Lfo, 0);
    if (LfoCount > (Lfo.size() - 4) / 16) return;
    uint64_t Data = 4 + 16 * LfoCount;
    // The last definition of each list id, and the last document list made for it.
    std::map<int32_t, size_t> DefOfLsid, ListOfLsid;
    // When two definitions have the same id, the later one replaces the earlier.
    for (size_t I = 0; I < Defs.size(); ++I) DefOfLsid[Defs[I]->ListId] = I;
    for (uint64_t J = 0; J < LfoCount; ++J) {
        const int32_t Lsid = int32_t(Get32(Lfo, 4 + 16 * J));
        const uint64_t Levels = Get8(Lfo, 4 + 16 * J + 12);
        // The LFO's data: markers, then its LFOLVL records (an LVL after each that formats).
        struct TOverride {
            uint32_t Level;
            bool StartAt, Formatting;
            int32_t Start;
            TListLevel Lvl;
        };
        std::vector<TOverride> Overrides;
        bool Broken = false;
        // Data runs through the overrides of all LFOs one after another. They have to be read even
        // for an LFO whose definition turns out to be missing, or the next LFO would start at the
        // wrong place.
        for (uint64_t K = 0; K < Levels && !Broken; ++K) {
            while (Data + 4 <= Lfo.size() && Get32(Lfo, Data) == 0xFFFFFFFFu) Data += 4;
            if (Data + 8 > Lfo.size()) {
                Broken = true;
                break;
            }
            TOverride O;
            O.Start = int32_t(Get32(Lfo, Data));
            const uint32_t Flags = Get32(Lfo, Data + 4);
            // The low four bits are the level, bit 4 says that a start number is given and bit 5
            // that a level record follows. 0x32 means level 2 with both. Levels above the last are
            // taken as the last.
            O.Level = std::min<uint32_t>(Flags & 0xF, ListLevelCount - 1);
            O.StartAt = (Flags >> 4) & 1;
            O.Formatting = (Flags >> 5) & 1;
            Data += 8;
            if (O.Formatting) {
                CharFormatClear(O.Lvl.CharFormat);
                O.Lvl.ParFormat = ClearParFormat;
                if (!ReadListLevel(F, Lfo, Data, O.Lvl, false)) Broken = true;
            }
            Overrides.push_back(O);
        }
        // The position of the following data is lost, so this LFO and all later ones stay without
        // a list.
        if (Broken) break;
        const auto DefAt = DefOfLsid.find(Lsid);
        if (DefAt == DefOfLsid.end()) continue;
        const TAutoList* Def = Defs[DefAt->second].get();
        if (Overrides.empty() || !Overrides[0].StartAt) {
            const auto Shared = ListOfLsid.find(Lsid);
            if (Shared != ListOfLsid.end()) {
                // If LFOs 0 and 3 name the same definition and have no overrides, they end up as
                // one list with the numbers {0, 3}.
                F.Lists[Shared->second].second.push_back(int32_t(J));
                continue;
            }
        }
        auto List = std::make_unique<TAutoList>();
        List->Assign(*Def);
        List->ListId = Lsid;
        // Picture bullets come from the "_PictureBullets" marker after the text.
        for (int32_t L = 0; L < ListLevelCount; ++L)
            if (DefBullets[DefAt->second][size_t(L)] >= 0)
                R.DeferredPictureBullets[{List.get(), L}] = DefBullets[DefAt->second][size_t(L)];
        for (const TOverride& O : Overrides) {
            TListLevel& Level = List->Levels[O.Level];
            if (O.Formatting) {
                // The override replaces the whole level, including its text and numbering. The
                // definition's formats are saved first so that they can be put back where the
                // override brings none of its own.
                const TCharFormat Chars = Level.CharFormat;
                const TParFormat Pars = Level.ParFormat;
                Level = O.Lvl;
                if (CharFormatIsClear(O.Lvl.CharFormat)) Level.CharFormat = Chars;
                if (ParFormatIsClear(O.Lvl.ParFormat)) Level.ParFormat = Pars;
            } else if (O.StartAt) {
                // Reached only without a level record, since such a record brings its own start
                // number with it.
                Level.StartNumber = O.Start;
            }
        }
        // The size before push_back is the index the new entry will get.
        ListOfLsid[Lsid] = F.Lists.size();
        // The plain pointer must be taken before the move below, which leaves List null. The
        // document then owns the object, and its address does not change, so this pointer and the
        // keys of DeferredPictureBullets stay good.
        F.Lists.push_back({List.get(), {int32_t(J)}});
        R.Doc.Lists.push_back(std::move(List));
    }
    // Each LFO number to its list, for the paragraphs' lookups.
    for (const auto& [List, Numbers] : F.Lists)
        for (int32_t N : Numbers) {
            // Numbers may come out of order or with gaps. With one slot filled and N = 3, the
            // table grows to 4 and slots 1 and 2 stay null, meaning no list.
            if (F.ListByLfo.size() <= size_t(N)) F.ListByLfo.resize(size_t(N) + 1, nullptr);
            F.ListByLfo[size_t(N)] = List;
        }
    R.ListsFromTable = true;
}

// ---------------------------------------------------------------------------
// Style sheet

namespace {

// One style record as it stands in the file, before bases and formats are worked out. Unused
// records are kept too, so that the position in the array is the style number the file uses.
struct TRawStyle {
    bool Used = false;
    int32_t Sgc = 0;
    // 4094 stands for a style that is not built in; such a style keeps the name given in the file.
    int32_t Sti = 4094;
    // 4095 stands for no base.
    int32_t Base = 4095;
    int32_t Next = 0;
    std::string Name;
    std::string Papx;  // istd and sprms
    std::string Chpx;
};

} // namespace

// Goes in stages that build on each other: raw records, document styles for the paragraph styles,
// formats worked out along the base chains, then the character styles. Styles refer to each other
// by file number until the last loop turns the next styles into list indexes.
void ReadStyleSheet(TWordFile& F) {
    const std::string Stsh = FibBlock(F.Fib, fpStshf, *F.Table);
    TDoc& Doc = F.Reader->Doc;
    TStyleList& List = *Doc.Styles;
    if (Stsh.size() >= 6) {
        const uint64_t CbStshi = Get16(Stsh, 0);
        const uint64_t Cstd = Get16(Stsh, 2);
        const uint64_t CbBase = Get16(Stsh, 4);
        // The header follows its own 16-bit size, so 14 bytes of it reach offset 15 and just cover
        // the font number at 14.
        if (CbStshi >= 14 && Stsh.size() >= 16) {
            const int32_t Ftc = Get16(Stsh, 14);
            if (Ftc < int32_t(F.FontMap.size())) F.BaseChar[csFont] = F.FontMap[size_t(Ftc)];
        }
        std::vector<TRawStyle> Raw;
        uint64_t Pos = 2 + CbStshi;
        for (uint64_t I = 0; I < Cstd && Pos + 2 <= Stsh.size(); ++I) {
            const uint64_t Length = Get16(Stsh, Pos);
            Pos += 2;
            TRawStyle S;
            // A record that is empty or too short is still added below as unused. Leaving it out
            // would shift the numbers that other styles use for their base and next style.
            if (Length > 0 && Pos + Length <= Stsh.size() && Length >= std::max<uint64_t>(CbBase, 8)) {
                const std::string Std = Stsh.substr(Pos, Length);
                S.Used = true;
                S.Sti = Get16(Std, 0) & 0x0FFF;
                // The word at offset 2 holds two values: 0x00A1 is kind 1 with base 10, and 0xFFF1
                // is kind 1 with base 4095, meaning none.
                S.Sgc = Get16(Std, 2) & 0x000F;
                S.Base = Get16(Std, 2) >> 4;
                S.Next = Get16(Std, 4) >> 4;
                uint64_t At = CbBase;
                if (F.Fib.Word97) {
                    const uint64_t Chars = At + 2 <= Std.size() ? Get16(Std, At) : 0;
                    S.Name = NarrowName(Std, At + 2, Chars);
                    // Steps over the count, the characters and the closing null. With the name at
                    // offset 10 and 6 characters, At becomes 10 + 2 + 14 = 26.
                    At += 2 + 2 * (Chars + 1);
                } else {
                    const uint64_t Chars = At < Std.size() ? uint8_t(Std[At]) : 0;
                    S.Name = EightBitName(Std, At + 1, Chars);
                    At += 1 + Chars + 1;
                }
                // The property lists, each at an even offset with its 16-bit length.
                auto Upx = [&](std::string& Out) {
                    At += At & 1;
                    if (At + 2 > Std.size()) return;
                    const uint64_t L = Get16(Std, At);
                    if (At + 2 + L > Std.size()) {
                        // Moving to the end makes a following Upx call find nothing, instead of
                        // reading a property list from the wrong place.
                        At = Std.size();
                        return;
                    }
                    Out = Std.substr(At + 2, L);
                    At += 2 + L;
                };
                // Kind 1 is a paragraph style, which stores its paragraph properties before its
                // character properties. Kind 2 is a character style and has only the latter.
                if (S.Sgc == 1) {
                    Upx(S.Papx);
                    Upx(S.Chpx);
                } else if (S.Sgc == 2) {
                    Upx(S.Chpx);
                }
            }
            if (Length > 0 && Pos + Length > Stsh.size()) break;
            Pos += Length;
            Raw.push_back(std::move(S));
        }
        // Sized once here and not again in this function, so the references and pointers Resolve
        // holds across its recursive calls stay valid.
        F.Styles.assign(Raw.size(), TWordStyle{});
        // Built-in styles go by the program's name for them, user styles by the
        // part of their name before the first comma (the rest are aliases).
        auto StyleName = [](const TRawStyle& S, size_t I) {
            std::string Name = S.Name;
            if (S.Sti != 4094 && S.Sti < 91) Name = BuiltInStyleNames[S.Sti];
            else if (const size_t Comma = Name.find(','); Comma != std::string::npos && Comma > 0) Name.resize(Comma);
            // "Title,t" becomes "Title", while a name that starts with a comma is kept whole. A
            // style without a name gets its number, such as "Style 7".
            return Name.empty() ? "Style " + std::to_string(I) : Name;
        };
        // The document's styles, one per paragraph style of the file.
        for (size_t I = 0; I < Raw.size(); ++I) {
            const TRawStyle& S = Raw[I];
            if (!S.Used || (S.Sgc != 1 && S.Sgc != 2)) continue;
            TWordStyle& W = F.Styles[I];
            W.Paragraph = S.Sgc == 1;
            // A base counts only if it exists, is used and is of the same kind; otherwise the
            // style becomes the root of its own chain.
            W.Base = S.Base == 4095 || S.Base >= int32_t(Raw.size()) || !Raw[size_t(S.Base)].Used ||
                             Raw[size_t(S.Base)].Sgc != S.Sgc
                         ? -1
                         : S.Base;
            if (!W.Paragraph) continue;
            const bool BuiltIn = S.Sti != 4094 && S.Sti < 91;
            TStyle* Style = List.Add(StyleName(S, I));
            Style->SourceNumber = int32_t(I);
            Style->BuiltInId = BuiltIn ? S.Sti : -1;
            // Still the file's style number; the last loop of this function changes it to a list
            // index.
            Style->NextStyle = S.Next;
            W.Index = List.Count() - 1;
        }
        // Formats along the base chains, bases first; a chain that comes back
        // on itself ends there.
        std::vector<int> State(Raw.size(), 0);  // 0 to do, 1 in progress, 2 done
        // Brings one style up to date after its base, calling itself for the base first. The state
        // makes each style run once, however many others are based on it.
        std::function<void(size_t)> Resolve = [&](size_t I) {
            TWordStyle& W = F.Styles[I];
            if (State[I] != 0) return;
            State[I] = 1;
            // If 3 is based on 5 and 5 on 3, resolving 3 goes on to 5, which finds 3 in progress
            // and drops its base. 5 is then the root and 3 stays based on it, so the recursion
            // ends.
            if (W.Base >= 0 && State[size_t(W.Base)] == 1) W.Base = -1;
            if (W.Base >= 0) Resolve(size_t(W.Base));
            const TWordStyle* Base = W.Base >= 0 ? &F.Styles[size_t(W.Base)] : nullptr;
            const TRawStyle& S = Raw[I];
            TWordChp Own;
            ClearChp(Own);
            if (!S.Chpx.empty()) ParseChpx(F, reinterpret_cast<const uint8_t*>(S.Chpx.data()), uint32_t(S.Chpx.size()), Own);
            std::copy(Own.begin(), Own.begin() + CharFormatSlotCount, W.OwnChar.Slots.begin());
            W.EffectiveChar = Base ? Base->EffectiveChar : F.BaseChar;
            // A character style without a base holds only its own settings. Starting from the
            // document's base format would make it override the paragraph's font and size.
            if (!W.Paragraph && !Base) CharFormatClear(W.EffectiveChar);
            MergeChp(W.EffectiveChar, Own);
            if (W.Paragraph) {
                TWordPap Pap;
                // ParsePapx gets the base's tabs through this shared field, so it is set for this
                // one call and put back to 0 afterwards. An unset, negative value counts as no
                // tabs.
                F.StyleBaseTabs = Base ? std::max(0, GetParFormatField(Base->EffectivePar, paTabs)) : 0;
                ParsePapx(F, reinterpret_cast<const uint8_t*>(S.Papx.data()), uint32_t(S.Papx.size()), Pap, true);
                F.StyleBaseTabs = 0;
                if (Base) {
                    W.EffectivePar = Base->EffectivePar;
                } else {
                    W.EffectivePar = DefaultParFormat;
                    // Set before the style's own properties are laid over it, so a style can still
                    // turn it off.
                    SetParFormatField(W.EffectivePar, paWidowControl, 1);
                }
                ParFormatOverwriteSet(W.EffectivePar, Pap.Par);
                SetParFormatField(W.EffectivePar, paStyle, W.Index);
                // The document's style holds what differs from its base.
                TStyle& Style = *List.Items[size_t(W.Index)];
                Style.BasedOn = Base ? Base->Index : -1;
                TCharFormat OwnChar = W.EffectiveChar;
                // A root style is compared with the program's defaults and not with BaseChar, so
                // the file's own base font stays in the style where it differs.
                CharFormatUnsetEqual(OwnChar, Base ? Base->EffectiveChar : DefaultCharFormat);
                OwnChar[csCharStyle] = UnsetInt32;
                Style.CharFormat = OwnChar;
                TParFormat OwnPar = W.EffectivePar;
                TParFormat BasePar = Base ? Base->EffectivePar : DefaultParFormat;
                ParFormatUnsetEqual(OwnPar, BasePar);
                UnsetParFormatField(OwnPar, paStyle);
                SetParFormatField(OwnPar, paStyle, W.Index);
                if (IsParFormatFieldUnset(OwnPar, paList)) SetParFormatField(OwnPar, paList, 0);
                Style.ParFormat = OwnPar;
            }
            State[I] = 2;
        };
        for (size_t I = 0; I < Raw.size(); ++I)
            if (Raw[I].Used && (Raw[I].Sgc == 1 || Raw[I].Sgc == 2)) Resolve(I);
        // The character styles live for the load only, numbered as in the file.
        // The repair after the load finds the note-reference styles among them,
        // so that a note's own number becomes its number mark and text typed
        // beside it is not raised with it.
        for (size_t I = 0; I < Raw.size(); ++I) {
            const TRawStyle& S = Raw[I];
            if (!S.Used || S.Sgc != 2) continue;
            TStyle* Style = F.Reader->ReaderStyles->Add(StyleName(S, I));
            Style->SourceNumber = int32_t(I);
            Style->BuiltInId = S.Sti != 4094 && S.Sti < 91 ? S.Sti : -1;
            // The whole effective format is stored here, not just the difference, because these
            // styles are given no base to take the rest from.
            Style->CharFormat = F.Styles[I].EffectiveChar;
            Style->CharFormat[csCharStyle] = UnsetInt32;
        }
    }
    // Also reached when the style sheet block is missing or shorter than its 6-byte start.
    if (List.Count() == 0) {
        // A file without paragraph styles still has the standard first style.
        TStyleList Standard(&Doc);
        // Standard exists only inside this block, so the name and formats are copied out of it.
        FillStandardStyles(Standard);
        TStyle* Normal = List.Add(Standard.Count() > 0 ? Standard.Items[0]->Name : AnsiString("Normal"));
        if (Standard.Count() > 0) {
            Normal->CharFormat = Standard.Items[0]->CharFormat;
            Normal->ParFormat = Standard.Items[0]->ParFormat;
            Normal->BuiltInId = Standard.Items[0]->BuiltInId;
        }
        SetParFormatField(Normal->ParFormat, paStyle, 0);
    }
    // Base style indexes and next styles as list indexes.
    for (auto& S : List.Items) {
        // For a list made from file styles 0, 2 and 5, a next style of 5 becomes index 2. A number
        // that is not in the list, such as that of a character style, becomes 0. The result waits
        // in Next because the inner loop still compares against the old number.
        int32_t Next = 0;
        for (int32_t I = 0; I < List.Count(); ++I)
            if (List.Items[size_t(I)]->SourceNumber == S->NextStyle) Next = I;
        S->NextStyle = Next;
    }
}

} // namespace wwr
} // namespace qv
