// TOptionsHolder::LoadAll and SaveAll: every section and value of the options, in
// the order they are read and written.
#include "foundation/Options.h"

#include "foundation/Colors.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/Utils.h"
#include "platform/Locale.h"
#include "platform/OsServices.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <zlib.h>

namespace qv {

namespace {

constexpr int32_t OptAnyMin = INT32_MIN;
constexpr int32_t OptAnyMax = INT32_MAX;

// Every "Flags" value is read with the full range and the unset marker as
// default, so that a stored value is never clamped; the marker means "use the
// built-in default".
int32_t OptReadFlags(TSettingsStorage& S, const char* Name, int32_t Default) {
    int32_t V = S.ReadInteger(Name, OptAnyMin, OptAnyMax, UnsetInt32);
    return V == UnsetInt32 ? Default : V;
}

// The cast drops the high bits, so Max and Default must fit in a byte, as they do in the calls
// here.
uint8_t OptReadByte(TSettingsStorage& S, const char* Name, int32_t Min, int32_t Max, int32_t Default) {
    return uint8_t(S.ReadInteger(Name, Min, Max, Default));
}

// Counterpart of the MakePortablePath calls in SaveAll: values read this way are stored in
// portable form and held expanded in memory.
std::string OptReadPortable(TSettingsStorage& S, const char* Name) { return ExpandPortablePath(S.ReadString(Name, "")); }

bool OptLessIgnoringCase(const std::string& A, const std::string& B) { return strcasecmp(A.c_str(), B.c_str()) < 0; }

// Eight hex digits make one value, low byte first: "10000000" is 16. Values decoded before an
// error are still returned with Ok false, and an empty text gives an empty list with Ok true, so
// callers decide what each means.
std::vector<uint32_t> OptHexToUInts(const std::string& Text, bool& Ok) {
    std::vector<uint8_t> Bytes = HexTextToBytes(Text);
    // A decoder that stopped early has made fewer bytes than half the digits, which shows up bad
    // digits; the second test refuses a last value cut short.
    Ok = Bytes.size() * 2 == Text.size() && Text.size() % 8 == 0;
    std::vector<uint32_t> Out;
    for (size_t I = 0; I + 4 <= Bytes.size(); I += 4)
        Out.push_back(uint32_t(Bytes[I]) | uint32_t(Bytes[I + 1]) << 8 | uint32_t(Bytes[I + 2]) << 16 |
                      uint32_t(Bytes[I + 3]) << 24);
    return Out;
}

// Inverse of OptHexToUInts: 16 becomes the bytes 10 00 00 00 in hex. The shifts fix the byte order
// whatever the machine uses.
std::string OptUIntsToHex(const uint32_t* Values, size_t Count) {
    std::vector<uint8_t> Bytes;
    for (size_t I = 0; I < Count; ++I)
        for (int K = 0; K < 4; ++K) Bytes.push_back(uint8_t(Values[I] >> (8 * K)));
    return BytesToHexText(Bytes.data(), Bytes.size());
}

// The id is the index in DocFormatShortNames, and an empty or unknown name gives 0. Positions 3
// and 5 are tied to the table's order, so moving entries means changing them here.
int32_t OptFormatIdByName(const std::string& Name) {
    for (size_t I = 0; I < DocFormatShortNames.size(); ++I)
        if (Name == DocFormatShortNames[I]) return (I == 3 || I == 5) ? 0 : int32_t(I);   // ODT and WRI only read
    return 0;
}

// Formats are stored by name, not by id; an id outside the table becomes "RTF".
const char* OptFormatNameById(int32_t Id) {
    return (Id >= 0 && Id < int32_t(DocFormatShortNames.size())) ? DocFormatShortNames[size_t(Id)] : "RTF";
}

// The Control Board's panes are stored by pane code; a code not in the table
// gives pane 0.
int OptPaneOfCode(int Code) {
    for (size_t P = 0; P < ControlBoardPaneCodes.size(); ++P)
        if (ControlBoardPaneCodes[P] == Code) return int(P);
    return 0;
}

// The table must hold at least 11 codes for this bound. Other pane numbers are stored unchanged.
int OptCodeOfPane(int Pane) { return (Pane >= 0 && Pane < 11) ? ControlBoardPaneCodes[size_t(Pane)] : Pane; }

// Moves each set bit from the position of its code to the position of its pane. Bits 0 to 30 are
// covered, which leaves the sign bit alone; codes that share a pane, as unknown ones share pane 0,
// merge into one bit.
int32_t OptPaneSetOfCodes(int32_t Codes) {
    int32_t Panes = 0;
    for (int Bit = 0; Bit < 31; ++Bit)
        if (Codes & (1 << Bit)) Panes |= 1 << OptPaneOfCode(Bit);
    return Panes;
}

// The way back for saving. A code used here must stay below 31, because OptPaneSetOfCodes reads
// back bits 0 to 30.
int32_t OptCodeSetOfPanes(int32_t Panes) {
    int32_t Codes = 0;
    for (int Bit = 0; Bit < 31; ++Bit)
        if (Panes & (1 << Bit)) Codes |= 1 << OptCodeOfPane(Bit);
    return Codes;
}

// DocsToReload: ";" + path per document, or the file name of a document project.
std::string OptConvertReloadList(const std::string& Text, bool ToPortable) {
    auto Convert = [ToPortable](const std::string& P) { return ToPortable ? MakePortablePath(P) : ExpandPortablePath(P); };
    // Without the leading semicolon the whole text is a single file name and is converted as one;
    // an empty text stays empty.
    if (Text.empty() || Text[0] != ';') return Text.empty() ? Text : Convert(Text);
    std::string Out;
    size_t Start = 1;
    // The end counts as a start position too, so an empty last entry survives: ";a;" gives two
    // entries, the second empty.
    while (Start <= Text.size()) {
        size_t Semi = Text.find(';', Start);
        if (Semi == std::string::npos) Semi = Text.size();
        Out += ";" + Convert(Text.substr(Start, Semi - Start));
        Start = Semi + 1;
    }
    return Out;
}

// ---------------------------------------------------------------------------
// The packed lists of the dispatcher: zlib streams of front-coded portable paths.

// Unpacked sizes above this are refused: the lists hold some bytes per document.
constexpr size_t OptMaxUnpackedList = 64u << 20;

// Unpacks in blocks of 16 KB and returns true only when the stream reached its proper end within
// the size limit. On false, Out may hold a partial text that must not be used.
bool OptInflateList(const std::vector<uint8_t>& Packed, std::string& Out) {
    Out.clear();
    if (Packed.empty()) return false;
    // The zeroed fields select zlib's own allocator and must be set before inflateInit reads them.
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return false;
    // inflate does not write through next_in; the cast serves zlib's non-const field type.
    Z.next_in = const_cast<Bytef*>(Packed.data());
    Z.avail_in = uInt(Packed.size());
    char Buffer[16384];
    int R = Z_OK;
    while (R == Z_OK) {
        Z.next_out = reinterpret_cast<Bytef*>(Buffer);
        Z.avail_out = sizeof(Buffer);
        R = inflate(&Z, Z_NO_FLUSH);
        if (R != Z_OK && R != Z_STREAM_END) break;
        Out.append(Buffer, sizeof(Buffer) - Z.avail_out);
        // The error code is just a way out of the loop with a false result. It also overrides a
        // stream that has just ended. Because the test follows each block, Out exceeds the limit
        // by at most one buffer.
        if (Out.size() > OptMaxUnpackedList) R = Z_MEM_ERROR;
        if (R == Z_OK && Z.avail_in == 0 && Z.avail_out != 0) R = Z_BUF_ERROR;   // truncated stream
    }
    inflateEnd(&Z);
    return R == Z_STREAM_END;
}

std::vector<uint8_t> OptDeflateList(const std::string& Raw) {
    // The worst case for this length, so compress2 has room enough; Size then comes back as the
    // real length and the buffer is cut to it.
    uLongf Size = compressBound(uLong(Raw.size()));
    std::vector<uint8_t> Out(Size);
    if (compress2(Out.data(), &Size, reinterpret_cast<const Bytef*>(Raw.data()), uLong(Raw.size()), 9) != Z_OK)
        return {};
    Out.resize(Size);
    return Out;
}

// Reads one front-coded path at Pos: a length byte and the path, whose first
// character, when its code is n + 13 (n from 2 to 18), stands for the first n
// characters of the previous path.
bool OptReadCodedPath(const std::string& Raw, size_t& Pos, std::string& Previous, std::string& Path) {
    if (Pos >= Raw.size()) return false;
    // The cast matters: a plain char may be signed, and a length above 127 would turn into a huge
    // one.
    size_t Length = uint8_t(Raw[Pos++]);
    if (Length > Raw.size() - Pos) return false;
    Path = Raw.substr(Pos, Length);
    Pos += Length;
    if (!Path.empty()) {
        size_t Shared = uint8_t(Path[0]);
        // Codes 15 to 31 stand for 2 to 18 shared characters; a first character outside them is
        // part of the path. After "/home/a/x.rtf", code 21 with "y.rtf" restores eight characters
        // and gives "/home/a/y.rtf".
        if (Shared >= 15 && Shared <= 31) {
            Shared -= 13;
            if (Shared > Previous.size()) return false;
            Path = Previous.substr(0, Shared) + Path.substr(1);
        }
    }
    // Previous holds the path as coded, before the callers expand their copy, because the writer
    // compared portable paths too.
    Previous = Path;
    return true;
}

// False when the coded path would not fit its length byte; the entry is then left
// out rather than cut.
bool OptAppendCodedPath(std::string& Raw, std::string& Previous, const std::string& Path) {
    size_t Shared = 0;
    // 18 is the most the code can carry: 18 + 13 is 31, the last code below the space character,
    // so a coded count is not mistaken for a printable first letter.
    while (Shared < 18 && Shared < Path.size() && Shared < Previous.size() && Path[Shared] == Previous[Shared])
        ++Shared;
    // One shared character is not coded; it would save nothing, and its code 14 lies outside the
    // range the reader accepts.
    std::string Coded = Shared > 1 ? std::string(1, char(Shared + 13)) + Path.substr(Shared) : Path;
    // Nothing has been changed yet at this point, so after a refused path the next one is still
    // coded against the last path that was written, as the reader expects.
    if (Coded.size() > 255) return false;
    Raw += char(Coded.size());
    Raw += Coded;
    Previous = Path;
    return true;
}

void OptAppendInt32(std::string& Raw, int32_t V) {
    for (int K = 0; K < 4; ++K) Raw += char(uint32_t(V) >> (8 * K));
}

// The caller must make sure that four bytes follow Pos. The uint8_t cast keeps bytes above 127
// from spreading their sign into the higher bits.
int32_t OptInt32At(const std::string& Raw, size_t Pos) {
    uint32_t V = 0;
    for (int K = 0; K < 4; ++K) V |= uint32_t(uint8_t(Raw[Pos + size_t(K)])) << (8 * K);
    return int32_t(V);
}

// A long value that another part owns, read only to be written back: absent
// stays absent.
const std::string OptMissingLong = std::string(1, '\0') + "missing";

void OptCopyLongValue(TSettingsStorage& From, TSettingsStorage& To, const char* Name) {
    // With the marker as default, a stored empty text is told from an absent one and is copied as
    // empty.
    std::string Text = From.ReadLongString(Name, OptMissingLong);
    if (Text != OptMissingLong) To.WriteLongString(Name, Text);
}

} // namespace

// "ColPal": the colours after the automatic entry as 8 hexadecimal digits each;
// one character (as "?" is written) is a palette without colours; an empty text,
// a length that is no multiple of 8 or a non-hexadecimal digit the default one.
std::vector<uint32_t> PaletteFromText(const std::string& Text) {
    bool Ok = false;
    std::vector<uint32_t> Colors;
    // A single character means no colours and must be caught before the test for whole groups of
    // eight, which it would fail.
    if (Text.size() == 1) {
        Ok = true;
    } else if (!Text.empty() && Text.size() % 8 == 0) {
        Colors = OptHexToUInts(Text, Ok);
    }
    // assign also throws away colours decoded before a bad digit, so the result is the stored
    // palette or the default, not a mix.
    if (!Ok) Colors.assign(BuiltinPalette.begin(), BuiltinPalette.end());
    // The automatic entry is put first in each case; PaletteToText takes it off again.
    Colors.insert(Colors.begin(), 0xFF000000u);
    return Colors;
}

// "?" for a palette without colours, the empty text for the default palette.
std::string PaletteToText(const std::vector<uint32_t>& Palette) {
    std::vector<uint32_t> Colors = Palette;
    if (!Colors.empty() && Colors[0] == 0xFF000000u) Colors.erase(Colors.begin());
    if (Colors.empty()) return "?";
    // The default palette is stored as an empty text, so it follows BuiltinPalette if that table
    // changes; only an exact match in number and order counts.
    if (Colors.size() == BuiltinPalette.size() && std::equal(Colors.begin(), Colors.end(), BuiltinPalette.begin()))
        return std::string();
    return OptUIntsToHex(Colors.data(), Colors.size());
}

// ---------------------------------------------------------------------------

std::vector<TWritingDataEntry> UnpackWritingData(const std::vector<uint8_t>& Packed) {
    std::vector<TWritingDataEntry> Out;
    std::string Raw;
    // A list without its two bytes of record size is treated like an unreadable one: no entries.
    if (!OptInflateList(Packed, Raw) || Raw.size() < 2) return Out;
    // The header gives the bytes per record, so lists with other record sizes can be read: 8 fills
    // two of the three values, 16 fills all three and skips the last four bytes.
    size_t RecordSize = uint8_t(Raw[0]) | size_t(uint8_t(Raw[1])) << 8;
    size_t Pos = 2;
    std::string Previous;
    while (Pos < Raw.size()) {
        TWritingDataEntry E;
        // A damaged entry ends the reading, as the place of the next one is then unknown; the
        // entries before it are kept.
        if (!OptReadCodedPath(Raw, Pos, Previous, E.Path) || RecordSize > Raw.size() - Pos) break;
        for (size_t K = 0; K < 3 && (K + 1) * 4 <= RecordSize; ++K) E.Values[K] = OptInt32At(Raw, Pos + K * 4);
        Pos += RecordSize;
        E.Path = ExpandPortablePath(E.Path);
        Out.push_back(std::move(E));
    }
    return Out;
}

std::vector<TEbookMetaEntry> UnpackEbookMeta(const std::vector<uint8_t>& Packed) {
    std::vector<TEbookMetaEntry> Out;
    std::string Raw;
    if (!OptInflateList(Packed, Raw)) return Out;
    size_t Pos = 0;
    std::string Previous;
    while (Pos < Raw.size()) {
        TEbookMetaEntry E;
        // Each entry is a coded path, a four-byte length and that many bytes of data. Pos never
        // passes the end, so the subtraction cannot wrap.
        if (!OptReadCodedPath(Raw, Pos, Previous, E.Path) || Raw.size() - Pos < 4) break;
        // Taken as unsigned, so a negative stored length becomes a huge one and fails the size
        // test below.
        uint32_t Size = uint32_t(OptInt32At(Raw, Pos));
        Pos += 4;
        if (Size > Raw.size() - Pos) break;
        E.Data.assign(Raw.begin() + long(Pos), Raw.begin() + long(Pos + Size));
        Pos += Size;
        E.Path = ExpandPortablePath(E.Path);
        Out.push_back(std::move(E));
    }
    return Out;
}

namespace {

// Stored entries of files that are gone are dropped; an installed copy only
// trusts "gone" on its own volume (others may just be unplugged).
bool OptStoredFileIsGone(const std::string& Path) {
    if (FileExists(Path)) return false;
    // rfind from position 0 tests for a prefix. In portable mode a missing file counts as gone
    // wherever it was.
    return PortableMode || Path.rfind(ProgramDrive, 0) == 0;
}

} // namespace

std::vector<uint8_t> PackWritingData(const std::vector<TWritingDataEntry>& Entries) {
    std::string Raw;
    // Record size 12, low byte first: three values of four bytes. UnpackWritingData steps by this
    // number, so it must change together with the number of values written.
    Raw += char(12);
    Raw += char(0);
    std::string Previous;
    int32_t Today = TodayDayCount();
    size_t Kept = 0;
    for (const auto& E : Entries) {
        // Values[2] is taken as a day count: entries more than 180 days old are left out, while
        // exactly 180 days still stays. The subtraction is done in 64 bits so that a damaged date
        // cannot overflow.
        if (int64_t(Today) - E.Values[2] > 180 || OptStoredFileIsGone(E.Path)) continue;
        if (!OptAppendCodedPath(Raw, Previous, MakePortablePath(E.Path))) continue;
        for (int32_t V : E.Values) OptAppendInt32(Raw, V);
        ++Kept;
    }
    // Raw holds at least the two header bytes, so only Kept can tell that no entry was written.
    return Kept ? OptDeflateList(Raw) : std::vector<uint8_t>();
}

std::vector<uint8_t> PackEbookMeta(const std::vector<TEbookMetaEntry>& Entries) {
    std::string Raw;
    std::string Previous;
    for (const auto& E : Entries) {
        if (OptStoredFileIsGone(E.Path)) continue;
        if (!OptAppendCodedPath(Raw, Previous, MakePortablePath(E.Path))) continue;
        // The length goes in front of the data because the data may hold any bytes and has no end
        // mark.
        OptAppendInt32(Raw, int32_t(E.Data.size()));
        Raw.append(E.Data.begin(), E.Data.end());
    }
    // Unlike the writing data there is no header, so an empty Raw means no entries.
    return Raw.empty() ? std::vector<uint8_t>() : OptDeflateList(Raw);
}

// ---------------------------------------------------------------------------

void TOptionsHolder::LoadHotKeySettings(TSettingsStorage& S) {
    // Out is set in each case, so loading again clears a value that has gone from the store.
    auto ReadOptionalLong = [&S](const std::string& Name, std::string& Out) {
        std::string Text = S.ReadLongString(Name, OptMissingLong);
        Out = Text == OptMissingLong ? std::string() : Text;
    };
    std::string Hex;
    ReadOptionalLong("HotKeyOverridesEx", Hex);
    HotKeys.Overrides = HexTextToBytes(Hex);
    for (int I = 0; I < 4; ++I) ReadOptionalLong("ComplexCmdHotKeys" + std::to_string(I), HotKeys.ComplexCmd[size_t(I)]);
    ReadOptionalLong("SymbolHotKeys", HotKeys.Symbols);
}

// Plain values come from the section opened last, so the order of OpenSection calls and reads must
// be kept. Long values go by Prefix and name instead. Some sections also lean on earlier ones:
// View uses LastRunVer from Internal, and Spellcheck changes flags read in Edit.
void TOptionsHolder::LoadAll() {
    TSettingsStorage& S = Storage();
    TOptions& O = Options;
    const TScreenInfo Screen = GetScreenInfo();
    const int32_t W = Screen.Width, H = Screen.Height;
    // 96 stands in for a missing resolution, which would otherwise be a divisor of zero further
    // down.
    const int32_t Ppi = Screen.PixelsPerInchX > 0 ? Screen.PixelsPerInchX : 96;
    const std::string DataFolder = GetDataFolder(4);
    const std::string UserName = GetLoginName();

    // --- Internal
    TInternalOptions& I = O.Internal;
    I.FavoritesFolder = DataFolder + "Favorites";
    S.OpenSection("Internal");
    I.RunCount = S.ReadInteger("RunCount", 0, OptAnyMax, 0);
    I.LastRunVer = S.ReadInteger("LastRunVer", OptAnyMin, OptAnyMax, 0);
    // Bit 0 is forced on whatever was stored.
    I.Flags = OptReadFlags(S, "Flags", 0x139F0) | 1;
    // The last choices of the Delete Cells (shift left) and Insert Cells (shift
    // down) dialogs live in two bits of the flags.
    I.DelCellsShiftLeft = (I.Flags & 0x2000) != 0;
    I.InsCellsShiftDown = (I.Flags & 0x4000) != 0;
    I.SectMan_PropCategories = OptReadByte(S, "SectMan_PropCategories", 0, 255, 255);
    I.RevealCategories = OptReadByte(S, "RevealCategories", 0, 255, 255);
    DialogFilters.OpenDocDlgFilter = S.ReadInteger("OpenDocDlgFilter", 1, 9, 8);
    DialogFilters.OpenPictDlgFilter = S.ReadInteger("OpenPictDlgFilter", 1, 8, 7);
    DialogFilters.SavePictDlgFilter = S.ReadInteger("SavePictDlgFilter", 1, 6, 1);
    I.InitDir = OptReadPortable(S, "InitDir");
    if (I.InitDir.empty()) I.InitDir = DataFolder + "Documents/";
    I.SavePict_Index = S.ReadInteger("SavePict_Index", 1, OptAnyMax, 1);
    I.SavePict_Digits = S.ReadInteger("SavePict_Digits", 1, 10, 3);
    I.SavePict_Template = S.ReadString("SavePict_Template", "Picture%s.%s");
    I.InsertSymbol.InsSymbol_Font = S.ReadString("InsSymbol_Font", "Symbol");
    I.InsertSymbol.InsSymbol_Symbol = S.ReadInteger("InsSymbol_Symbol", 32, 65535, 32);
    I.LastFntScaleFactor = S.ReadInteger("LastFntScaleFactor", 1, 1000, 200);
    I.PasteSpec_Fmt = S.ReadInteger("PasteSpec_Fmt", OptAnyMin, OptAnyMax, RtfClipboardFormatId);
    I.LastUsedDocTemplate = S.ReadString("LastUsedDocTemplate", "");
    I.ImportStyles_LastUsedFile = S.ReadString("ImportStyles_LastUsedFile", "");
    I.HiliteCol = S.ReadInteger("HiliteCol", OptAnyMin, OptAnyMax, 0x00FFFF);
    I.FontCol = S.ReadInteger("FontCol", OptAnyMin, OptAnyMax, 0x0000FF);
    I.LastChkForUpd = S.ReadInteger("LastChkForUpd", 0, OptAnyMax, TodayDayCount());
    I.INDEX_Instr = S.ReadWideString("INDEX_Instr", u"INDEX");

    S.OpenSection("Internal\\TOC");
    I.TOC.PageNum = S.ReadBool("PageNum", true);
    I.TOC.RightAlign = S.ReadBool("RightAlign", true);
    I.TOC.TabLeader = int8_t(S.ReadInteger("TabLeader", -1, 3, 1));
    I.TOC.ShowTitle = S.ReadBool("ShowTitle", true);
    I.TOC.Levels = S.ReadInteger("Levels", 1, 9, 3);
    I.TOC.TitleW = S.ReadWideString("TitleW", u"Table Of Contents");
    I.TOC.Template = S.ReadString("Template", "");

    // Reopened because the TOC section was the current one; without this the next values would be
    // looked up there.
    S.OpenSection("Internal");
    I.OpenDlgPreview = OptReadByte(S, "OpenDlgPreview", 0, 3, 1);
    I.TemplateDlgPreview = OptReadByte(S, "TemplateDlgPreview", 0, 3, 2);
    I.OpenDlgSize = S.ReadInteger("OpenDlgSize", 0, 0x005F005F, 0x004B004B);
    I.HelpSite = S.ReadString("HelpSite", DefaultHelpSite);
    I.UpdateHost = S.ReadString("UpdateHost", DefaultUpdateHost);
    I.WebSite = S.ReadString("WebSite", DefaultWebSite);
    I.LastFavSubfolder = S.ReadString("LastFavSubfolder", "");
    I.SaveSelAs_DefDocFmt = OptFormatIdByName(S.ReadString("SaveSelAs_DefDocFmt", ""));
    I.DefBulList = S.ReadInteger("DefBulList", 0, OptAnyMax, 0);
    I.DefNumList = S.ReadInteger("DefNumList", 0, OptAnyMax, 0);
    I.DefOutlList = S.ReadInteger("DefOutlList", 0, OptAnyMax, 0);
    I.LastBulPic = OptReadPortable(S, "LastBulPic");
    // Stored as a yes/no value but held as 2 or 1; SaveAll writes true for 2.
    I.NoteKind = uint8_t(S.ReadBool("NoteKind", false) ? 2 : 1);
    I.Ftn_CustomMarkFont = S.ReadString("Ftn_CustomMarkFont", "Wingdings");
    I.Ftn_CustMarkSymb = S.ReadInteger("Ftn_CustMarkSymb", 32, 65535, 0xF081);
    I.Ftn_CustomMarkLang = S.ReadInteger("Ftn_CustomMarkLang", OptAnyMin, OptAnyMax, 0);
    {
        // 108 hex digits are the 54 answer bytes; a shorter or absent text is filled up with zero
        // bytes.
        std::string Text = S.ReadString("OptMsgs", "");
        while (Text.size() < 108) Text += "00";
        I.OptMsgs = HexTextToBytes(Text);
        // Broken text stops the decoding early; every optional message still has
        // its answer byte.
        if (I.OptMsgs.size() < 54) I.OptMsgs.resize(54, 0);
    }

    TEnvelopeOptions& E = I.Envelopes;
    E.AddrBookFolder = DataFolder + "Address Books";
    S.OpenSection("Internal\\Envelopes");
    E.LastAddrBook = OptReadPortable(S, "LastAddrBook");
    E.LastAddr = S.ReadString("LastAddr", "");
    E.CSVNames = S.ReadString("CSVNames", "");
    E.CSVTemplate = S.ReadString("CSVTemplate", "");
    E.OmitRetAddr = S.ReadBool("OmitRetAddr", false);
    E.RetAddr = S.ReadString("RetAddr", "");
    E.Width = S.ReadInteger("Width", 1440, 31680, 9360);
    E.Height = S.ReadInteger("Height", 1440, 31680, 5220);
    E.DA_Left = S.ReadInteger("DA_Left", 0, 8000, 4000);
    E.DA_Top = S.ReadInteger("DA_Top", 4000, 8000, 5000);
    E.RA_Left = S.ReadInteger("RA_Left", 0, 8000, 1000);
    E.RA_Top = S.ReadInteger("RA_Top", 0, 2000, 1000);
    E.FeedMethod = OptReadByte(S, "FeedMethod", 0, 5, 5);
    E.FeedFace = S.ReadBool("FeedFace", false);
    // Long values are found by Prefix, not by the open section, so the prefix is lengthened for
    // this one read. It must be set back, or the following long values would be looked up in the
    // wrong place.
    S.Prefix += "Internal\\Envelopes\\";
    E.AddrFont = S.ReadLongString("AddrFont", "");
    S.Prefix = SettingsRootPrefix;

    S.OpenSection("Internal");
    I.SideBySide_Zoom = S.ReadInteger("SideBySide_Zoom", 10, 500, 100);
    I.SideBySide_ZoomKind = OptReadByte(S, "SideBySide_ZoomKind", 0, 4, 2);
    I.NavObjType = OptReadByte(S, "NavObjType", 0, 12, 4);
    I.InsTableCols = S.ReadInteger("InsTableCols", 1, 63, 5);
    I.InsTableRows = S.ReadInteger("InsTableRows", 1, 16384, 5);
    I.SplitCellsCols = S.ReadInteger("SplitCellsCols", 1, 63, 2);
    I.SplitCellsRows = S.ReadInteger("SplitCellsRows", 1, 63, 1);
    I.TableToText_CellSep = S.ReadInteger("TableToText_CellSep", 0, 255, 2);
    I.WritingTarget = S.ReadInteger("WritingTarget", 10, 1000000, 500);
    I.WritingTargetType = OptReadByte(S, "WritingTargetType", 0, 2, 2);
    I.HRProps = S.ReadString("HRProps", TInternalOptions{}.HRProps);
    static const uint8_t DefaultDropCap[8] = {1, 3, 0, 0, 0, 0, 0, 0};
    S.ReadBinaryValue("DropCapProps", I.DropCapProps.data(), DefaultDropCap, 8);
    I.DropCapFont = S.ReadString("DropCapFont", "");

    // A toolbar owner that has set its hook reads its own values. Without one the packed bytes are
    // kept as they are for SaveAll to write back.
    if (Hooks.LoadToolbars) {
        Hooks.LoadToolbars(S);
    } else {
        std::string Text = S.ReadLongString("Toolbars", OptMissingLong);
        Toolbars = Text == OptMissingLong ? std::vector<uint8_t>() : HexTextToBytes(Text);
        Text = S.ReadLongString("ToolbarsClassic", OptMissingLong);
        ToolbarsClassic = Text == OptMissingLong ? std::vector<uint8_t>() : HexTextToBytes(Text);
    }

    // --- Main window: one placement per screen size
    {
        // On a screen of 1920 by 1080 the names end in "_1920x1080", so each screen size keeps its
        // own position and size; State is shared by all.
        std::string Suffix = "_" + std::to_string(W) + "x" + std::to_string(H);
        S.OpenSection("Internal\\MainWnd");
        MainWindow.State = S.ReadInteger("State", 0, 2, 2);
        if (MainWindow.State == 1) MainWindow.State = 0;   // never start minimised
        if (HasCommandLineSwitch(clsRestored)) MainWindow.State = 0;
        // Tested last, so it wins when both switches are given.
        if (HasCommandLineSwitch(clsMaximized)) MainWindow.State = 2;
        // With nothing stored the window takes the middle of the screen: on a width of 1920 it
        // starts at 320 and is 1280 wide, leaving 320 on the right.
        MainWindow.X = S.ReadInteger("x" + Suffix, OptAnyMin, OptAnyMax, W / 6);
        MainWindow.Y = S.ReadInteger("y" + Suffix, OptAnyMin, OptAnyMax, H / 6);
        MainWindow.Cx = S.ReadInteger("cx" + Suffix, 370, W, W * 4 / 6);
        MainWindow.Cy = S.ReadInteger("cy" + Suffix, 370, H, H * 4 / 6);
    }

    // --- Find and replace window
    {
        S.OpenSection("Internal\\FindReplace");
        // A negative position is pulled to 0, but the unset marker passes through, so that a
        // window without a stored position can still be recognised.
        auto ReadPos = [&S](const char* Name) {
            int32_t V = S.ReadInteger(Name, OptAnyMin, OptAnyMax, UnsetInt32);
            return (V < 0 && V != UnsetInt32) ? 0 : V;
        };
        FindReplace.X = ReadPos("x");
        FindReplace.Y = ReadPos("y");
        FindReplace.Size = OptReadByte(S, "Size", 0, 1, 0);
        FindReplace.FindTextFlags = OptReadByte(S, "FindTextFlags", 0, 255, 0);
        auto ReadHistory = [&S](const char* CountName, const char* Prefix, std::vector<std::u16string>& List) {
            List.clear();
            int32_t N = S.ReadInteger(CountName, 0, 30, 0);
            // Read from the last to the first and inserted in front, which keeps the stored order;
            // empty texts drop out. Names run on from 'A' by character code, so entries 26 to 29
            // use '[' to '^', as the writer does.
            for (int32_t K = N - 1; K >= 0; --K) {
                std::u16string Text = HexToWideStr(S.ReadString(std::string(Prefix) + char(65 + K), ""));
                if (!Text.empty()) List.insert(List.begin(), Text);
            }
        };
        ReadHistory("StringsToFindW", "Find_", FindReplace.FindHistory);
        ReadHistory("StringsToReplaceW", "Replace_", FindReplace.ReplaceHistory);
    }

    // --- New document windows and the preview
    S.OpenSection("NewDocParams");
    O.Maximize = S.ReadBool("Maximize", true);
    O.ViewMode = OptReadByte(S, "ViewMode", 0, 2, 0);
    O.ViewModeTXT = OptReadByte(S, "ViewModeTXT", 0, 2, 2);

    S.OpenSection("Preview");
    PreviewZoomFactor = S.ReadInteger("ZoomFactor", 10, 500, 100);
    PreviewZoomKind = S.ReadInteger("ZoomKind", 0, 4, 4);
    PreviewView.Ruler = S.ReadBool("Ruler", false);
    PreviewView.VerRuler = S.ReadBool("VerRuler", false);
    PreviewView.ScrollBars = OptReadByte(S, "ScrollBars", 0, 3, 2);
    PreviewView.StatusBar = S.ReadBool("StatusBar", true);
    PreviewView.MouseMode = OptReadByte(S, "MouseMode", 0, 6, 3);

    // Long values do not depend on the open section: SaveAll writes these two after the page
    // number section.
    FontHistory = SplitBarList(S.ReadLongString("FontHistory", "Arial||Times New Roman||Verdana"));
    FavSymbols = SplitBarList(S.ReadLongString("FavSymbols", ""));

    // --- General
    TGeneralOptions& G = O.General;
    S.OpenSection("General");
    G.Flags = uint8_t(OptReadFlags(S, "Flags", 0x25));
    // With bit 0x04 the document number runs on from the stored one. Without it both counters
    // start at 1 again, including the picture number that was read in the Internal section above.
    if (G.Flags & 0x04) {
        O.NewDoc_Index = S.ReadInteger("NewDoc_Index", 1, 99, 1);
    } else {
        O.NewDoc_Index = 1;
        I.SavePict_Index = 1;
    }
    G.DocsToKeep = S.ReadInteger("DocsToKeep", 0, 30, 10);
    G.Measurements = OptReadByte(S, "Measurements", 0, 4, LocaleUsesMetricSystem() ? 0 : 1);
    G.UsrName = S.ReadString("UsrName", UserName);
    {
        bool Ok = false;
        // Ok is not looked at: sizes decoded before a bad digit are used. An empty text gives no
        // sizes and so the built-in list further down.
        std::vector<uint32_t> Sizes = OptHexToUInts(S.ReadString("FontSizes", ""), Ok);
        G.FontSizes.clear();
        // The range test is made on the signed value, so a stored number with its top bit set
        // drops out as negative.
        for (uint32_t Size : Sizes)
            if (int32_t(Size) >= 2 && int32_t(Size) <= 2000) G.FontSizes.push_back(int32_t(Size));
        // unique removes neighbours only, so the list has to be sorted first.
        std::sort(G.FontSizes.begin(), G.FontSizes.end());
        G.FontSizes.erase(std::unique(G.FontSizes.begin(), G.FontSizes.end()), G.FontSizes.end());
        if (G.FontSizes.empty()) G.FontSizes.assign(BuiltinFontSizes.begin(), BuiltinFontSizes.end());
    }

    S.OpenSection("DefDocTemplates");
    TDefDocTemplates& T = G.DefDocTemplates;
    T.DefDocFmt = OptFormatIdByName(S.ReadString("DefDocFmt", ""));
    T.Template_RTF = S.ReadString("Template_RTF", "Normal.rtf");
    T.Template_DOC = S.ReadString("Template_DOC", "Normal.rtf");
    T.Template_DOCX = S.ReadString("Template_DOCX", "Normal.rtf");
    T.Template_COD = S.ReadString("Template_COD", "Normal.rtf");
    T.Template_TXT = S.ReadString("Template_TXT", "Plain.rtf");
    // A stored "Brouillon.rtf" in any letter case becomes "Plain.rtf", but only if the templates
    // folder has no file of that name; an existing one stays chosen.
    for (std::string* Name : {&T.Template_RTF, &T.Template_DOC, &T.Template_DOCX, &T.Template_COD, &T.Template_TXT})
        if (strcasecmp(Name->c_str(), "Brouillon.rtf") == 0 && !FileExists(GetTemplatesFolder() + *Name))
            *Name = "Plain.rtf";

    for (int K = 0; K < flCount; ++K) {
        S.OpenSection(FileListSections[size_t(K)]);
        FileLists[size_t(K)].LoadFromStorage(S);
    }

    // --- View
    TViewOptions& V = O.View;
    // Screen width converted to 96 pixels per inch: 1920 pixels at 144 per inch count as 1280. The
    // product is formed in 64 bits to avoid overflow.
    const int32_t Width96 = int32_t(int64_t(W) * 96 / Ppi);
    S.OpenSection("View");
    // The default depends on the screen's shape: 1920 by 1080 gives 17 and takes the first number,
    // 1280 by 1024 gives 12 and takes the second. A height of 0 skips the division.
    V.Flags = uint16_t(OptReadFlags(S, "Flags", (H > 0 && int64_t(W) * 10 / H > 14) ? 13094 : 8998));
    V.SpecSymbTypesEx = OptReadByte(S, "SpecSymbTypesEx", 0, 255, 255);
    V.FldShading = OptReadByte(S, "FldShading", 0, 2, 2);
    // Screens of 768 lines or fewer get the compact bars until a run has stored a choice.
    V.Toolbars = (StoredByAnEarlierRun(I.LastRunVer) || H > 768) ? OptReadByte(S, "Toolbars", 0, 2, 1) : 2;
    V.ToolbarStyle = OptReadByte(S, "ToolbarStyle", 0, 1, 0);
    V.ToolbarAlign = OptReadByte(S, "ToolbarAlign", 0, 2, 0);
    V.DocBar = S.ReadBool("DocBar", true);
    // Until an earlier run has stored its choice, screens from 1301 units of 1/96 inch upwards get
    // 0 and the stored value is not read. This needs LastRunVer, hence the Internal section first.
    V.DocBarAlign = (StoredByAnEarlierRun(I.LastRunVer) || Width96 < 1301) ? OptReadByte(S, "DocBarAlign", 0, 4, 2) : 0;
    // At 144 pixels per inch the least width is 90. The default is a quarter of the screen but no
    // more than 170.
    V.DocBarWidth = S.ReadInteger("DocBarWidth", MulDiv(60, Ppi, 96), W / 3, std::min(170, W / 4));
    V.DocBarRows = S.ReadInteger("DocBarRows", 1, 5, 1);
    V.SBarPanels3 = S.ReadInteger("SBarPanels3", OptAnyMin, OptAnyMax, int32_t(DefaultStatusBarPanels));
    V.ControlBoard = S.ReadBool("ControlBoard", true);
    V.CBAlign = OptReadByte(S, "CBAlign", 0, 2, 0);
    V.CB_cx = S.ReadInteger("CB_cx", 0, OptAnyMax, 0);
    {
        // Two pane codes share this number, one in the low and one in the high 16 bits; each is
        // translated by itself.
        int32_t Codes = S.ReadInteger("CBTab", 0, OptAnyMax, 0);
        V.CBTab = OptPaneOfCode(Codes & 0xFFFF) | (OptPaneOfCode((Codes >> 16) & 0xFFFF) << 16);
    }
    V.DisCBTabs = OptPaneSetOfCodes(S.ReadInteger("DisCBTabs", 0, OptAnyMax, 0));
    V.CBTabs2 = OptPaneSetOfCodes(S.ReadInteger("CBTabs2", 0, OptAnyMax, 0));
    V.DocMap_Lvls = S.ReadInteger("DocMap_Lvls", 0, 8, 8);
    V.DocMap_FntSize = OptReadByte(S, "DocMap_FntSize", 0, 4, 2);
    V.LstMan_ShowLists = OptReadByte(S, "LstMan_ShowLists", 0, 3, 3);
    V.FS_GUI = S.ReadInteger("FS_GUI", 0, OptAnyMax, 128);
    V.DefZoom = S.ReadInteger("DefZoom", -4, 500, 0);
    // Zooms from 1 to 9 fall back to 0, while 0 and the negative values down to -4 stay.
    if (V.DefZoom >= 1 && V.DefZoom <= 9) V.DefZoom = 0;
    V.Spotlight = uint16_t(S.ReadInteger("Spotlight", 0, OptAnyMax, 201));
    V.SpotlightH = S.ReadInteger("SpotlightH", 0, OptAnyMax, MulDiv(72, Ppi, 96));
    // A stored height from a larger screen is cut to this one; heights of 1 to 15 turn into 0.
    if (V.SpotlightH > H) V.SpotlightH = H;
    if (V.SpotlightH >= 1 && V.SpotlightH <= 15) V.SpotlightH = 0;
    NormalView.Ruler = S.ReadBool("Ruler", false);
    NormalView.VerRuler = S.ReadBool("VerRuler", false);
    NormalView.ScrollBars = OptReadByte(S, "ScrollBars", 0, 3, 3);
    NormalView.StatusBar = S.ReadBool("StatusBar", true);
    NormalView.MouseMode = 0;
    NormalizeControlBoardTabs();
    // Hands on the settings just read; SaveAll takes ruler, scroll bars and status bar from
    // Options.View, not from NormalView.
    ApplyViewSettings(NormalView);

    // --- Edit
    TEditOptions& Ed = O.Edit;
    S.OpenSection("Edit");
    Ed.Flags = OptReadFlags(S, "Flags", 0x2095BF);
    Ed.HLinkULine = S.ReadInteger("HLinkULine", OptAnyMin, OptAnyMax, 1);
    Ed.HLinkColor = S.ReadInteger("HLinkColor", OptAnyMin, OptAnyMax, 0xFF0000);
    Ed.ZuzedIrud_SuggAddedLength = S.ReadInteger("ZuzedIrud_SuggAddedLength", 1, 20, 2);
    Ed.CaretFlags = uint8_t(S.ReadInteger("CaretFlags", 0, OptAnyMax, 0));
    Ed.CaretCX = S.ReadInteger("CaretCX", 0, 20, 0);
    Ed.CaretCol = S.ReadInteger("CaretCol", 0, 0xFFFFFF, 0);
    Ed.CaretOvrCX = S.ReadInteger("CaretOvrCX", 0, 20, 5);
    Ed.CaretOvrCol = S.ReadInteger("CaretOvrCol", 0, 0xFFFFFF, 255);
    Ed.CaretIndCX = S.ReadInteger("CaretIndCX", 0, 9, 1);
    Ed.CaretIndCol = S.ReadInteger("CaretIndCol", 0, 0xFFFFFF, 0x00FF00);

    // --- LoadSave
    TLoadSaveOptions& L = O.LoadSave;
    S.OpenSection("LoadSave");
    L.Flags = uint16_t(OptReadFlags(S, "Flags", 0x1AB3));
    BackupFolder = S.ReadString("BackupFolder", "");
    // Empty stands for the default folder. SaveAll writes the default as an empty text again, so
    // it follows the data folder when that moves.
    if (BackupFolder.empty()) BackupFolder = DataFolder + "Backup";
    CreateFolderTree(BackupFolder);
    L.Backup_MaxFiles = S.ReadInteger("Backup_MaxFiles", 0, 9, 5);
    L.Backup_MinDiff = S.ReadInteger("Backup_MinDiff", 0, 16, 2);
    L.Backup_MaxAmount = S.ReadInteger("Backup_MaxAmount", 1, OptAnyMax, 100);
    // Bit 0x40 switches the reopening of documents. When it is off the lists are emptied here and
    // SaveAll writes empty texts, so an old list does not come back when the bit is turned on
    // later.
    if (L.Flags & 0x40) {
        L.DocsToReload = OptConvertReloadList(S.ReadString("DocsToReload", ""), false);
        L.ReloadDoc_ToActivate = OptReadPortable(S, "ReloadDoc_ToActivate");
    } else {
        L.DocsToReload.clear();
        L.ReloadDoc_ToActivate.clear();
    }
    L.AutoSave = S.ReadInteger("AutoSave", 0, 120, 3);
    {
        const std::string Default = DataFolder + "Documents/";
        std::string Folder = AddTrailingBackslash(OptReadPortable(S, "DocFolder"));
        // A stored folder that no longer exists gives way to the default.
        L.DocFolder = (!Folder.empty() && FolderExists(Folder)) ? Folder : Default;
        if (L.Flags & 0x80) CreateFolderTree(L.DocFolder);
    }
    L.ReuseEncPass = OptReadByte(S, "ReuseEncPass", 0, 3, 0);
    L.EbookMargUnit = S.ReadInteger("EbookMargUnit", 0, 5, 2);
    L.EbookMargL = S.ReadString("EbookMargL", "0.5");
    L.EbookMargR = S.ReadString("EbookMargR", "0.5");
    L.EbookMargT = S.ReadString("EbookMargT", "0.5");
    L.EbookMargB = S.ReadString("EbookMargB", "0.5");
    L.EbookFntSave = S.ReadInteger("EbookFntSave", 0, 2, 1);
    L.EbookFntEmbedEx = S.ReadString("EbookFntEmbedEx", "");
    L.EbookForceManualLists = S.ReadBool("EbookForceManualLists", false);
    L.Ebook300KB = S.ReadBool("Ebook300KB", true);
    L.kindlegen_cmdline = S.ReadString("kindlegen_cmdline", "");
    L.Ebook_LastSavedDoc = S.ReadString("Ebook_LastSavedDoc", "");
    L.BatConv_DestFmt = S.ReadString("BatConv_DestFmt", "");
    L.TxtEncoding = S.ReadInteger("TxtEncoding", -1, 11, -1);
    L.TxtLineEnd = OptReadByte(S, "TxtLineEnd", 0, 3, 0);

    // --- Print
    S.OpenSection("Print");
    O.Print.Flags = uint8_t(OptReadFlags(S, "Flags", 5));
    O.Print.PrnDuplexInfoEx = S.ReadString("PrnDuplexInfoEx", "");
    {
        int32_t Size = S.ReadInteger("BookletSize", 4, OptAnyMax, OptAnyMax);
        // Booklets are rounded down to whole multiples of 4 and capped at 64: 30 becomes 28, 100
        // becomes 64. The largest integer, also the default, is left as it is.
        if (Size != OptAnyMax) Size = Size < 65 ? Size / 4 * 4 : 64;
        O.Print.BookletSize = Size;
    }

    S.OpenSection("PageNum");
    O.PageNum.PageNumPos = OptReadByte(S, "PageNumPos", 0, 1, 1);
    O.PageNum.PageNumAlign = OptReadByte(S, "PageNumAlign", 0, 4, 2);
    O.PageNum.FirstPage = S.ReadBool("1stPage", true);

    // --- Colours
    TColorOptions& C = O.ColorScheme;
    S.OpenSection("ColorScheme");
    C.Colors2 = S.ReadString("Colors2", "");
    C.Palette = PaletteFromText(S.ReadString("ColPal", ""));
    // The page, text and selection colours follow the loaded scheme at once.
    CurrentColorScheme.FromHex(C.Colors2);
    if (ColorManagerExists()) ColorManager().ApplyScheme();
    C.MoreCols = S.ReadInteger("MoreCols", 0, 0xFFFFFF, 0);
    {
        std::array<uint8_t, 64> Default;
        Default.fill(0xFF);
        std::array<uint8_t, 64> Bytes{};
        S.ReadBinaryValue("ColDlg_CustCols", Bytes.data(), Default.data(), 64);
        for (size_t K = 0; K < 16; ++K)
            C.CustomColors[K] = uint32_t(Bytes[K * 4]) | uint32_t(Bytes[K * 4 + 1]) << 8 |
                                uint32_t(Bytes[K * 4 + 2]) << 16 | uint32_t(Bytes[K * 4 + 3]) << 24;
    }
    {
        S.OpenSection("ColorScheme\\UsrSchemes2");
        // A damaged count must not make the loader ask billions of names.
        int32_t Count = std::min(S.ReadInteger("Count", 0, OptAnyMax, 0), 4096);
        C.UserSchemes.clear();
        for (int32_t K = 0; K < Count; ++K) {
            std::string Name = S.ReadString("Name" + std::to_string(K), "");
            // A missing name skips the entry but not its number, so the names and data after it
            // still pair up.
            if (Name.empty()) continue;
            C.UserSchemes.push_back({Name, S.ReadString("Data" + std::to_string(K), "")});
        }
    }

    // --- Spelling and AutoCorrect
    S.OpenSection("Spellcheck");
    O.SpellcheckFlags2 = uint16_t(S.ReadInteger("Flags2", 0, 65535, 0x1F0) | 0x20);
    O.SpellcheckersSetUp = S.ReadString("SetUp", "");
    // Must run after the Edit section, whose flags it corrects: bit 0x1000 is not allowed to stay
    // on without spelling bit 0x80, and bit 0x2000 remembers that it was.
    if (!(O.SpellcheckFlags2 & 0x80)) {
        // Word completion needs spelling as you type: it waits, and is offered again.
        if (Ed.Flags & 0x1000) Ed.Flags |= 0x2000;
        Ed.Flags &= ~0x1000;
    }

    S.OpenSection("Autocorrect");
    O.AutocorrectFlags = uint16_t(OptReadFlags(S, "Flags", 0x1BFF));
    {
        std::vector<std::string> Builtin(BuiltinAutocorrectFileExts.begin(), BuiltinAutocorrectFileExts.end());
        // An absent list gives the built-in extensions, which pass through the same splitting and
        // sorting as a stored one.
        O.FileExts = SplitBarList(S.ReadString("FileExts", JoinBarList(Builtin)));
        O.FileExts.erase(std::remove(O.FileExts.begin(), O.FileExts.end(), std::string()), O.FileExts.end());
        // Extensions that differ only in letter case compare equal, and the stable sort keeps
        // their stored order.
        std::stable_sort(O.FileExts.begin(), O.FileExts.end(), OptLessIgnoringCase);
    }

    // --- Web pages and clips
    S.OpenSection("SaveAsWeb");
    O.SaveAsWeb.KWrds = S.ReadString("KWrds", "");
    O.SaveAsWeb.Author = S.ReadString("Author", GetUserFullName());
    O.SaveAsWeb.SepFldr = S.ReadBool("SepFldr", true);
    // The unset marker as default tells "nothing stored" from 0, which is a colour.
    O.SaveAsWeb.BkClr = S.ReadInteger("BkClr", OptAnyMin, OptAnyMax, UnsetInt32);
    O.SaveAsWeb.BkImg = OptReadPortable(S, "BkImg");

    O.ClipLib.ClipLibFolder = DataFolder + "Clip Library";
    S.OpenSection("ClipLib");
    O.ClipLib.Flags = uint8_t(OptReadFlags(S, "Flags", 3));
    O.ClipLib.RecentClip = OptReadPortable(S, "RecentClip");
    O.ClipLib.AddTextClip_RecentFolder = S.ReadString("AddTextClip_RecentFolder", "");
    O.ClipLib.AddGraphicClip_RecentFolder = S.ReadString("AddGraphicClip_RecentFolder", "Images");

    // --- Date and time presets
    {
        TDateTimeOptions& D = O.DateTime;
        S.OpenSection("DateTime");
        D.CaseFormat = OptReadByte(S, "LastUsedDateTimeCaseFormat", 0, 4, 0);
        D.UpdateFields = S.ReadBool("UpdDtTm", false);
        int32_t Count = S.ReadInteger("Count", 0, 65535, 0);
        D.Langs.clear();
        // Entries with a missing section leave a gap in the numbers but not in the list; SaveAll
        // numbers them afresh.
        for (int32_t K = Count - 1; K >= 0; --K) {
            std::string Section = "DateTime\\" + std::to_string(K);
            // An entry whose section is gone holds nothing but defaults; reading it
            // would only create the section.
            if (!S.SectionExists(Section)) continue;
            S.OpenSection(Section);
            TStoredDateTimeFormat F;
            F.DefDateFmt = S.ReadInteger("DefDateFmt", 0, OptAnyMax, -1);
            F.DefTimeFmt = S.ReadInteger("DefTimeFmt", 0, OptAnyMax, -1);
            F.LastDateFmt = S.ReadInteger("LastDateFmt", 0, OptAnyMax, -1);
            F.Overrides = S.ReadString("Overrides", "");
            F.Lang = S.ReadInteger("Lang", 0, OptAnyMax, 0);
            D.Langs.insert(D.Langs.begin(), F);   // kept in stored order
        }
    }

    // --- Overused words
    {
        TOverusedWordsOptions& U = O.OverusedWords;
        S.OpenSection("OverusedWords");
        U.Flags = uint8_t(OptReadFlags(S, "Flags", 91));
        // Without a stored position both stay at the unset marker, and SaveAll then leaves them
        // out.
        U.x = S.ReadInteger("x", 0, OptAnyMax, UnsetInt32);
        U.y = S.ReadInteger("y", 0, OptAnyMax, UnsetInt32);
        U.MinDistance = S.ReadInteger("MinDistance", 1, 500, 15);
        U.SentSize = S.ReadInteger("SentSize", 2, 500, 25);
        // This binary value lies below its own section name, so the prefix is lengthened for the
        // read and then set back to the root.
        S.Prefix += "OverusedWords\\";
        U.LangCustomData = S.ReadBinary("LangCustomData");
        S.Prefix = SettingsRootPrefix;
        // This is the holder's own state byte, not U.Flags; its bit of value 4 is cleared once the
        // custom data has been read.
        Flags &= uint8_t(~4);
    }

    WritingData = UnpackWritingData(S.ReadBinary("WritingData"));
    EbookMeta = UnpackEbookMeta(S.ReadBinary("EbookMeta"));

    // Values of other parts, held here until those parts read them themselves.
    LoadHotKeySettings(S);
    {
        S.OpenSection("LangHistory");
        // The default -1 lies outside the stored range and so marks an absent list, which starts
        // with the user's language. A stored count of 0 leaves the history empty.
        int32_t N = S.ReadInteger("Count", 0, 8, -1);
        LangHistory.clear();
        int32_t UserLang = GetUserDefaultLangID();
        if (N < 0) {
            LangHistory.push_back(UserLang);
        } else {
            for (int32_t K = N - 1; K >= 0; --K)
                LangHistory.insert(LangHistory.begin(), S.ReadInteger(std::string(1, char(65 + K)), OptAnyMin, OptAnyMax, UserLang));
        }
    }
}

// ---------------------------------------------------------------------------

void TOptionsHolder::SaveAll(TSettingsStorage& S) {
    // Keeps bit 0 of the holder's Flags on while SaveAll runs. The destructor clears it on each
    // way out, also when a hook throws. It holds a reference, so it must not outlive the flags.
    struct TSavingBit {
        uint8_t& F;
        explicit TSavingBit(uint8_t& Flags) : F(Flags) { F |= 1; }
        ~TSavingBit() { F &= uint8_t(~1); }
    } Bit(Flags);
    // Called before the first write, so changes it makes to Options are still part of this save; O
    // below is a reference, not a copy.
    if (Hooks.BeforeSave) Hooks.BeforeSave();

    const TOptions& O = Options;
    const TScreenInfo Screen = GetScreenInfo();
    const std::string DataFolder = GetDataFolder(4);
    // True when the holder's bit of value 2 is set or the shutdown switch was given. It decides
    // further down whether long values owned by other parts are copied from the holder's store
    // into S.
    const bool ToIniOrShutDown = (Flags & 2) || HasCommandLineSwitch(clsShutDown);
    // The names below count from the root, whatever prefix S came with.
    S.Prefix = SettingsRootPrefix;

    // --- Internal
    const TInternalOptions& I = O.Internal;
    S.OpenSection("Internal");
    // The step is added to the stored number only, so saving twice in one run writes the same
    // count.
    S.WriteInteger("RunCount", I.RunCount + 1);
    S.WriteInteger("LastRunVer", ProgramVersionNumber);
    // The two dialog choices replace their old bits 0x2000 and 0x4000, because the bools may have
    // changed since loading while I.Flags kept the old state.
    S.WriteInteger("Flags", int32_t((uint32_t(I.Flags) & ~0x6000u) | (I.DelCellsShiftLeft ? 0x2000u : 0u) |
                                    (I.InsCellsShiftDown ? 0x4000u : 0u)));
    S.WriteInteger("SectMan_PropCategories", I.SectMan_PropCategories);
    S.WriteInteger("RevealCategories", I.RevealCategories);
    S.WriteInteger("OpenDocDlgFilter", DialogFilters.OpenDocDlgFilter);
    S.WriteInteger("OpenPictDlgFilter", DialogFilters.OpenPictDlgFilter);
    S.WriteInteger("SavePictDlgFilter", DialogFilters.SavePictDlgFilter);
    {
        // An installed copy does not remember a folder on a stick that will be gone.
        std::string Folder = I.InitDir;
        // Works on a copy, so the folder of the running program is not changed.
        if (!PortableMode && !Folder.empty() && IsRemovableDrive(Folder)) Folder = DataFolder;
        S.WriteString("InitDir", MakePortablePath(Folder));
    }
    S.WriteInteger("SavePict_Index", I.SavePict_Index);
    S.WriteInteger("SavePict_Digits", I.SavePict_Digits);
    S.WriteString("SavePict_Template", I.SavePict_Template);
    S.WriteString("InsSymbol_Font", I.InsertSymbol.InsSymbol_Font);
    S.WriteInteger("InsSymbol_Symbol", I.InsertSymbol.InsSymbol_Symbol);
    S.WriteInteger("LastFntScaleFactor", I.LastFntScaleFactor);
    S.WriteInteger("PasteSpec_Fmt", I.PasteSpec_Fmt);
    S.WriteString("LastUsedDocTemplate", I.LastUsedDocTemplate);
    S.WriteString("ImportStyles_LastUsedFile", I.ImportStyles_LastUsedFile);
    S.WriteInteger("HiliteCol", I.HiliteCol);
    S.WriteInteger("FontCol", I.FontCol);
    S.WriteInteger("LastChkForUpd", I.LastChkForUpd);
    S.WriteWideString("INDEX_Instr", I.INDEX_Instr);

    S.OpenSection("Internal\\TOC");
    S.WriteBool("PageNum", I.TOC.PageNum);
    S.WriteBool("RightAlign", I.TOC.RightAlign);
    S.WriteInteger("TabLeader", I.TOC.TabLeader);
    S.WriteBool("ShowTitle", I.TOC.ShowTitle);
    S.WriteInteger("Levels", I.TOC.Levels);
    S.WriteWideString("TitleW", I.TOC.TitleW);
    S.WriteString("Template", I.TOC.Template);

    S.OpenSection("Internal");
    S.WriteInteger("OpenDlgPreview", I.OpenDlgPreview);
    S.WriteInteger("TemplateDlgPreview", I.TemplateDlgPreview);
    S.WriteInteger("OpenDlgSize", I.OpenDlgSize);
    S.WriteString("HelpSite", I.HelpSite);
    S.WriteString("UpdateHost", I.UpdateHost);
    S.WriteString("WebSite", I.WebSite);
    S.WriteString("LastFavSubfolder", I.LastFavSubfolder);
    S.WriteString("SaveSelAs_DefDocFmt", OptFormatNameById(I.SaveSelAs_DefDocFmt));
    S.WriteInteger("DefBulList", I.DefBulList);
    S.WriteInteger("DefNumList", I.DefNumList);
    S.WriteInteger("DefOutlList", I.DefOutlList);
    S.WriteString("LastBulPic", MakePortablePath(I.LastBulPic));
    S.WriteBool("NoteKind", I.NoteKind == 2);
    S.WriteString("Ftn_CustomMarkFont", I.Ftn_CustomMarkFont);
    S.WriteInteger("Ftn_CustMarkSymb", I.Ftn_CustMarkSymb);
    S.WriteInteger("Ftn_CustomMarkLang", I.Ftn_CustomMarkLang);
    S.WriteBinaryValue("OptMsgs", I.OptMsgs.data(), int(I.OptMsgs.size()));

    const TEnvelopeOptions& E = I.Envelopes;
    S.OpenSection("Internal\\Envelopes");
    S.WriteString("LastAddrBook", MakePortablePath(E.LastAddrBook));
    S.WriteString("LastAddr", E.LastAddr);
    S.WriteString("CSVNames", E.CSVNames);
    S.WriteString("CSVTemplate", E.CSVTemplate);
    S.WriteBool("OmitRetAddr", E.OmitRetAddr);
    S.WriteString("RetAddr", E.RetAddr);
    S.WriteInteger("Width", E.Width);
    S.WriteInteger("Height", E.Height);
    S.WriteInteger("DA_Left", E.DA_Left);
    S.WriteInteger("DA_Top", E.DA_Top);
    S.WriteInteger("RA_Left", E.RA_Left);
    S.WriteInteger("RA_Top", E.RA_Top);
    S.WriteInteger("FeedMethod", E.FeedMethod);
    S.WriteBool("FeedFace", E.FeedFace);
    S.Prefix += "Internal\\Envelopes\\";
    S.WriteLongString("AddrFont", E.AddrFont);
    S.Prefix = SettingsRootPrefix;

    S.OpenSection("Internal");
    S.WriteInteger("SideBySide_Zoom", I.SideBySide_Zoom);
    S.WriteInteger("SideBySide_ZoomKind", I.SideBySide_ZoomKind);
    S.WriteInteger("NavObjType", I.NavObjType);
    S.WriteInteger("InsTableCols", I.InsTableCols);
    S.WriteInteger("InsTableRows", I.InsTableRows);
    S.WriteInteger("SplitCellsCols", I.SplitCellsCols);
    S.WriteInteger("SplitCellsRows", I.SplitCellsRows);
    S.WriteInteger("TableToText_CellSep", I.TableToText_CellSep);
    S.WriteInteger("WritingTarget", I.WritingTarget);
    S.WriteInteger("WritingTargetType", I.WritingTargetType);
    S.WriteString("HRProps", I.HRProps);
    S.WriteBinaryValue("DropCapProps", I.DropCapProps.data(), 8);
    S.WriteString("DropCapFont", I.DropCapFont);

    if (Hooks.SaveToolbars) {
        Hooks.SaveToolbars(S);
    } else {
        // Reached when no toolbar owner has set a hook. Empty lists are not written, and LoadAll
        // reads an absent value as empty.
        if (!Toolbars.empty()) S.WriteBinary("Toolbars", Toolbars.data(), int(Toolbars.size()));
        if (!ToolbarsClassic.empty()) S.WriteBinary("ToolbarsClassic", ToolbarsClassic.data(), int(ToolbarsClassic.size()));
    }

    // --- Main window, for the screen size of this run
    {
        // The screen is measured at the start of this save, and only the placement for its size is
        // written; those for other sizes stay as stored.
        std::string Suffix = "_" + std::to_string(Screen.Width) + "x" + std::to_string(Screen.Height);
        S.OpenSection("Internal\\MainWnd");
        S.WriteInteger("State", MainWindow.State);
        S.WriteInteger("x" + Suffix, MainWindow.X);
        S.WriteInteger("y" + Suffix, MainWindow.Y);
        S.WriteInteger("cx" + Suffix, MainWindow.Cx);
        S.WriteInteger("cy" + Suffix, MainWindow.Cy);
    }

    S.OpenSection("Internal\\FindReplace");
    S.WriteInteger("x", FindReplace.X);
    S.WriteInteger("y", FindReplace.Y);
    S.WriteInteger("Size", FindReplace.Size);
    S.WriteInteger("FindTextFlags", FindReplace.FindTextFlags);
    auto WriteHistory = [&S](const char* CountName, const char* Prefix, const std::vector<std::u16string>& List) {
        // 30 is also the most that LoadAll asks for. Entries beyond it, at the end of the list,
        // are not stored.
        int N = std::min(int(List.size()), 30);
        S.WriteInteger(CountName, N);
        for (int K = 0; K < N; ++K) S.WriteString(std::string(Prefix) + char(65 + K), WideStrToHex(List[size_t(K)]));
    };
    WriteHistory("StringsToFindW", "Find_", FindReplace.FindHistory);
    WriteHistory("StringsToReplaceW", "Replace_", FindReplace.ReplaceHistory);

    S.OpenSection("NewDocParams");
    S.WriteBool("Maximize", O.Maximize);
    S.WriteInteger("ViewMode", O.ViewMode);
    S.WriteInteger("ViewModeTXT", O.ViewModeTXT);

    S.OpenSection("Preview");
    S.WriteInteger("ZoomFactor", PreviewZoomFactor);
    S.WriteInteger("ZoomKind", PreviewZoomKind);
    S.WriteBool("Ruler", PreviewView.Ruler);
    S.WriteBool("VerRuler", PreviewView.VerRuler);
    S.WriteInteger("ScrollBars", PreviewView.ScrollBars);
    S.WriteBool("StatusBar", PreviewView.StatusBar);
    S.WriteInteger("MouseMode", PreviewView.MouseMode);

    // --- General
    const TGeneralOptions& G = O.General;
    S.OpenSection("General");
    S.WriteInteger("Flags", G.Flags);
    S.WriteInteger("NewDoc_Index", O.NewDoc_Index);
    S.WriteInteger("DocsToKeep", G.DocsToKeep);
    S.WriteInteger("Measurements", G.Measurements);
    S.WriteString("UsrName", G.UsrName);
    {
        // The built-in list is stored as an empty text, which LoadAll turns back into the built-in
        // sizes, so a later change of that table reaches users who kept it.
        bool Builtin = G.FontSizes.size() == BuiltinFontSizes.size() &&
                       std::equal(G.FontSizes.begin(), G.FontSizes.end(), BuiltinFontSizes.begin());
        std::vector<uint32_t> Sizes(G.FontSizes.begin(), G.FontSizes.end());
        S.WriteString("FontSizes", Builtin ? std::string() : OptUIntsToHex(Sizes.data(), Sizes.size()));
    }

    S.OpenSection("DefDocTemplates");
    const TDefDocTemplates& T = G.DefDocTemplates;
    S.WriteString("DefDocFmt", OptFormatNameById(T.DefDocFmt));
    S.WriteString("Template_RTF", T.Template_RTF);
    S.WriteString("Template_DOC", T.Template_DOC);
    S.WriteString("Template_DOCX", T.Template_DOCX);
    S.WriteString("Template_COD", T.Template_COD);
    S.WriteString("Template_TXT", T.Template_TXT);

    for (int K = 0; K < flCount; ++K) {
        S.OpenSection(FileListSections[size_t(K)]);
        FileLists[size_t(K)].SaveToStorage(S);
    }

    // --- View
    const TViewOptions& V = O.View;
    S.OpenSection("View");
    S.WriteInteger("Flags", V.Flags);
    S.WriteInteger("SpecSymbTypesEx", V.SpecSymbTypesEx);
    S.WriteInteger("FldShading", V.FldShading);
    S.WriteInteger("Toolbars", V.Toolbars);
    S.WriteInteger("ToolbarStyle", V.ToolbarStyle);
    S.WriteInteger("ToolbarAlign", V.ToolbarAlign);
    S.WriteBool("DocBar", V.DocBar);
    S.WriteInteger("DocBarAlign", V.DocBarAlign);
    S.WriteInteger("DocBarWidth", V.DocBarWidth);
    S.WriteInteger("DocBarRows", V.DocBarRows);
    S.WriteInteger("SBarPanels3", V.SBarPanels3);
    S.WriteBool("ControlBoard", V.ControlBoard);
    S.WriteInteger("CBAlign", V.CBAlign);
    S.WriteInteger("CB_cx", V.CB_cx);
    // Each 16-bit half is a pane number and goes back to its code by itself, so the two tabs do
    // not mix.
    S.WriteInteger("CBTab", OptCodeOfPane(V.CBTab & 0xFFFF) | (OptCodeOfPane((V.CBTab >> 16) & 0xFFFF) << 16));
    S.WriteInteger("DisCBTabs", OptCodeSetOfPanes(V.DisCBTabs));
    S.WriteInteger("CBTabs2", OptCodeSetOfPanes(V.CBTabs2));
    S.WriteInteger("DocMap_Lvls", V.DocMap_Lvls);
    S.WriteInteger("DocMap_FntSize", V.DocMap_FntSize);
    S.WriteInteger("LstMan_ShowLists", V.LstMan_ShowLists);
    S.WriteInteger("FS_GUI", V.FS_GUI);
    S.WriteInteger("DefZoom", V.DefZoom);
    S.WriteInteger("Spotlight", V.Spotlight);
    S.WriteInteger("SpotlightH", V.SpotlightH);
    S.WriteBool("Ruler", V.Ruler);
    S.WriteBool("VerRuler", V.VerRuler);
    S.WriteInteger("ScrollBars", V.ScrollBars);
    S.WriteBool("StatusBar", V.StatusBar);

    // --- Edit
    const TEditOptions& Ed = O.Edit;
    S.OpenSection("Edit");
    S.WriteInteger("Flags", Ed.Flags);
    S.WriteInteger("HLinkULine", Ed.HLinkULine);
    S.WriteInteger("HLinkColor", Ed.HLinkColor);
    S.WriteInteger("ZuzedIrud_SuggAddedLength", Ed.ZuzedIrud_SuggAddedLength);
    S.WriteInteger("CaretFlags", Ed.CaretFlags);
    S.WriteInteger("CaretCX", Ed.CaretCX);
    S.WriteInteger("CaretCol", Ed.CaretCol);
    S.WriteInteger("CaretOvrCX", Ed.CaretOvrCX);
    S.WriteInteger("CaretOvrCol", Ed.CaretOvrCol);
    S.WriteInteger("CaretIndCX", Ed.CaretIndCX);
    S.WriteInteger("CaretIndCol", Ed.CaretIndCol);

    // --- LoadSave
    const TLoadSaveOptions& L = O.LoadSave;
    S.OpenSection("LoadSave");
    S.WriteInteger("Flags", L.Flags);
    S.WriteString("BackupFolder", BackupFolder == DataFolder + "Backup" ? std::string() : BackupFolder);
    S.WriteInteger("Backup_MaxFiles", L.Backup_MaxFiles);
    S.WriteInteger("Backup_MinDiff", L.Backup_MinDiff);
    S.WriteInteger("Backup_MaxAmount", L.Backup_MaxAmount);
    if (CommandLineMode != 2) {   // a run that only prints changes nothing to reopen
        bool Reload = (L.Flags & 0x40) != 0;
        S.WriteString("DocsToReload", Reload ? OptConvertReloadList(L.DocsToReload, true) : std::string());
        S.WriteString("ReloadDoc_ToActivate", Reload ? MakePortablePath(L.ReloadDoc_ToActivate) : std::string());
    }
    S.WriteInteger("AutoSave", L.AutoSave);
    // The comparison is made with the closing separator added, so that the default is recognised
    // with or without it, and stored as empty.
    S.WriteString("DocFolder", AddTrailingBackslash(L.DocFolder) == DataFolder + "Documents/"
                                   ? std::string()
                                   : MakePortablePath(L.DocFolder));
    S.WriteInteger("ReuseEncPass", L.ReuseEncPass);
    S.WriteInteger("EbookMargUnit", L.EbookMargUnit);
    S.WriteString("EbookMargL", L.EbookMargL);
    S.WriteString("EbookMargR", L.EbookMargR);
    S.WriteString("EbookMargT", L.EbookMargT);
    S.WriteString("EbookMargB", L.EbookMargB);
    S.WriteInteger("EbookFntSave", L.EbookFntSave);
    S.WriteString("EbookFntEmbedEx", L.EbookFntEmbedEx);
    S.WriteBool("EbookForceManualLists", L.EbookForceManualLists);
    S.WriteBool("Ebook300KB", L.Ebook300KB);
    S.WriteString("kindlegen_cmdline", L.kindlegen_cmdline);
    S.WriteString("Ebook_LastSavedDoc", L.Ebook_LastSavedDoc);
    S.WriteString("BatConv_DestFmt", L.BatConv_DestFmt);
    S.WriteInteger("TxtEncoding", L.TxtEncoding);
    S.WriteInteger("TxtLineEnd", L.TxtLineEnd);

    S.OpenSection("Print");
    S.WriteInteger("Flags", O.Print.Flags);
    S.WriteString("PrnDuplexInfoEx", O.Print.PrnDuplexInfoEx);
    S.WriteInteger("BookletSize", O.Print.BookletSize);

    S.OpenSection("PageNum");
    S.WriteInteger("PageNumPos", O.PageNum.PageNumPos);
    S.WriteInteger("PageNumAlign", O.PageNum.PageNumAlign);
    S.WriteBool("1stPage", O.PageNum.FirstPage);

    // --- Long values of this holder and of other parts
    S.WriteLongString("FontHistory", JoinBarList(FontHistory));
    S.WriteLongString("FavSymbols", JoinBarList(FavSymbols));
    if (!HotKeys.Overrides.empty())
        S.WriteBinary("HotKeyOverridesEx", HotKeys.Overrides.data(), int(HotKeys.Overrides.size()));
    for (int K = 0; K < 4; ++K)
        if (!HotKeys.ComplexCmd[size_t(K)].empty())
            S.WriteLongString("ComplexCmdHotKeys" + std::to_string(K), HotKeys.ComplexCmd[size_t(K)]);
    if (!HotKeys.Symbols.empty()) S.WriteLongString("SymbolHotKeys", HotKeys.Symbols);
    {
        S.OpenSection("LangHistory");
        // LoadAll accepts at most 8 languages; they are named "A" to "H".
        int N = std::min(int(LangHistory.size()), 8);
        for (int K = 0; K < N; ++K) S.WriteInteger(std::string(1, char(65 + K)), LangHistory[size_t(K)]);
        S.WriteInteger("Count", N);
    }
    {
        std::string Gallery;
        bool HaveGallery = false;
        if (Hooks.ListGalleryText) {
            // The gallery document is written with LoadSave bit 0 on, which its writer
            // reads as "this is the gallery".
            uint16_t Saved = Options.LoadSave.Flags;
            // Set on Options itself, since O is a constant view of the same data. The LoadSave
            // section has already been written, so this temporary bit does not reach the stored
            // flags.
            Options.LoadSave.Flags |= 1;
            try {
                HaveGallery = Hooks.ListGalleryText(Gallery);
            } catch (...) {
                // Restored before the exception goes on; otherwise bit 0 would stay on for the
                // rest of the run.
                Options.LoadSave.Flags = Saved;
                throw;
            }
            Options.LoadSave.Flags = Saved;
        }
        if (HaveGallery) {
            // The RTF text holds no line breaks in the store: a backslash before a
            // line break is a paragraph mark.
            std::string Flat;
            for (size_t K = 0; K < Gallery.size(); ++K) {
                // A backslash as the last character has no line break after it and is copied as it
                // stands.
                if (Gallery[K] == '\\' && K + 1 < Gallery.size() && (Gallery[K + 1] == '\r' || Gallery[K + 1] == '\n')) {
                    // The space ends the control word and is not part of the text: a backslash and
                    // a line break between "a" and "b" give "a\par b".
                    Flat += "\\par ";
                    ++K;
                    // CR and LF together are one line break, so the LF is stepped over too.
                    if (Gallery[K] == '\r' && K + 1 < Gallery.size() && Gallery[K + 1] == '\n') ++K;
                } else {
                    Flat += Gallery[K];
                }
            }
            S.WriteLongString("ListGallery", Flat);
        } else if (ToIniOrShutDown && FStore && FStore.get() != &S) {
            // No gallery was produced, so the stored text is carried over from the holder's store.
            // The test that S is another store avoids copying a value onto itself.
            OptCopyLongValue(Storage(), S, "ListGallery");
            S.Prefix = SettingsRootPrefix;
        }
    }

    // --- Colours
    const TColorOptions& C = O.ColorScheme;
    S.OpenSection("ColorScheme");
    S.WriteString("Colors2", C.Colors2);
    S.WriteString("ColPal", PaletteToText(C.Palette));
    S.WriteInteger("MoreCols", C.MoreCols);
    {
        std::array<uint8_t, 64> Bytes{};
        for (size_t K = 0; K < 16; ++K)
            for (int B = 0; B < 4; ++B) Bytes[K * 4 + size_t(B)] = uint8_t(C.CustomColors[K] >> (8 * B));
        S.WriteBinaryValue("ColDlg_CustCols", Bytes.data(), 64);
    }
    S.OpenSection("ColorScheme\\UsrSchemes2");
    S.WriteInteger("Count", int32_t(C.UserSchemes.size()));
    for (size_t K = 0; K < C.UserSchemes.size(); ++K) {
        S.WriteString("Name" + std::to_string(K), C.UserSchemes[K].Name);
        S.WriteString("Data" + std::to_string(K), C.UserSchemes[K].Data);
    }

    S.OpenSection("Spellcheck");
    S.WriteInteger("Flags2", O.SpellcheckFlags2);
    S.WriteString("SetUp", O.SpellcheckersSetUp);

    S.OpenSection("Autocorrect");
    S.WriteInteger("Flags", O.AutocorrectFlags);
    S.WriteString("FileExts", JoinBarList(O.FileExts));

    S.OpenSection("SaveAsWeb");
    S.WriteString("KWrds", O.SaveAsWeb.KWrds);
    S.WriteString("Author", O.SaveAsWeb.Author);
    S.WriteBool("SepFldr", O.SaveAsWeb.SepFldr);
    S.WriteInteger("BkClr", O.SaveAsWeb.BkClr);
    S.WriteString("BkImg", MakePortablePath(O.SaveAsWeb.BkImg));

    S.OpenSection("ClipLib");
    S.WriteInteger("Flags", O.ClipLib.Flags);
    S.WriteString("RecentClip", MakePortablePath(O.ClipLib.RecentClip));
    S.WriteString("AddTextClip_RecentFolder", O.ClipLib.AddTextClip_RecentFolder);
    S.WriteString("AddGraphicClip_RecentFolder", O.ClipLib.AddGraphicClip_RecentFolder);

    {
        const TDateTimeOptions& D = O.DateTime;
        S.OpenSection("DateTime");
        S.WriteInteger("LastUsedDateTimeCaseFormat", D.CaseFormat);
        S.WriteBool("UpdDtTm", D.UpdateFields);
        // Written before the loop, because each entry opens a section of its own and the parent is
        // not reopened.
        S.WriteInteger("Count", int32_t(D.Langs.size()));
        for (size_t K = 0; K < D.Langs.size(); ++K) {
            const TStoredDateTimeFormat& F = D.Langs[K];
            S.OpenSection("DateTime\\" + std::to_string(K));
            S.WriteInteger("DefDateFmt", F.DefDateFmt);
            S.WriteInteger("DefTimeFmt", F.DefTimeFmt);
            S.WriteInteger("LastDateFmt", F.LastDateFmt);
            S.WriteString("Overrides", F.Overrides);
            S.WriteInteger("Lang", F.Lang);
        }
    }

    {
        const TOverusedWordsOptions& U = O.OverusedWords;
        S.OpenSection("OverusedWords");
        S.WriteInteger("Flags", U.Flags);
        // An unset position is left out instead of storing the marker as a number.
        if (U.x != UnsetInt32) S.WriteInteger("x", U.x);
        if (U.y != UnsetInt32) S.WriteInteger("y", U.y);
        S.WriteInteger("MinDistance", U.MinDistance);
        S.WriteInteger("SentSize", U.SentSize);
        S.Prefix += "OverusedWords\\";
        S.WriteBinary("LangCustomData", U.LangCustomData.data(), int(U.LangCustomData.size()));
        S.Prefix = SettingsRootPrefix;
    }

    {
        // Packing filters as it writes: entries of vanished files, and old ones in the writing
        // data, are missing from the stored list while the lists in memory stay whole.
        std::vector<uint8_t> Packed = PackWritingData(WritingData);
        S.WriteBinary("WritingData", Packed.data(), int(Packed.size()));
        Packed = PackEbookMeta(EbookMeta);
        S.WriteBinary("EbookMeta", Packed.data(), int(Packed.size()));
    }

    // Lets another part write its own values if it has set the hook. The prefix is reset
    // afterwards because such a part may have changed it.
    auto SaveOwned = [&S](const std::function<void(TSettingsStorage&)>& Save) {
        if (!Save) return;
        Save(S);
        S.Prefix = SettingsRootPrefix;
    };
    SaveOwned(Hooks.SaveHyphenation);
    SaveOwned(Hooks.SaveSounds);
    SaveOwned(Hooks.SaveAutocorrect);
    if (Hooks.SaveFormatPalette) {
        Hooks.SaveFormatPalette(S, ToIniOrShutDown);
        S.Prefix = SettingsRootPrefix;
    } else if (ToIniOrShutDown && FStore && FStore.get() != &S) {
        // Same fallback as for the list gallery: without an owner the stored palette text is
        // carried into the other store.
        OptCopyLongValue(Storage(), S, "FormatPalette");
        S.Prefix = SettingsRootPrefix;
    }
}

} // namespace qv
