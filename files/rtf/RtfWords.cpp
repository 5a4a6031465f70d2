/*
 * Turns RTF control words into numeric ids and converts between raw bytes and the hex forms RTF
 * text uses. A scan fills a token with a pointer into the caller's buffer and two offsets, and the
 * parameter and lookup functions then work from that token alone, so the buffer must stay alive
 * and unchanged until they are done. Lookup goes through an index built once from the word table,
 * and the resulting id can be tested against the sorted list of destination words. The remaining
 * functions decode and encode hex and measure runs of bytes by character class.
 */
#include "files/rtf/RtfWords.h"

#include <algorithm>
#include <cstring>

namespace qv {

// A word's position here is its id, and the rw constants must follow the same order, so adding or
// moving a word means changing them together. Entries have to start with lowercase letters,
// because the index computes array slots from the first one or two characters. If RtfWordCount
// exceeded the number of words, the spare entries would be null and the strlen in
// BuildRtfKeywordIndex would read through them.
const std::array<const char*, RtfWordCount> RtfWords = {
    "aenddoc", "aendnotes", "aftncn", "aftnnalc", "aftnnar", "aftnnauc", "aftnnchi", "aftnnrlc", "aftnnruc",
    "aftnrestart", "aftnrstcont", "aftnsep", "aftnsepc", "aftnstart", "alntblind", "alt", "annotation",
    "atnauthor", "atnicn", "atnid", "atnref", "atntime", "atrfend", "atrfstart", "author", "autosavedorigfmt",
    "autosavedorigname", "b", "bkmkend", "bkmkstart", "blue", "brdrb", "brdrbtw", "brdrcf", "brdrdash",
    "brdrdashd", "brdrdashdd", "brdrdashdotstr", "brdrdashsm", "brdrdb", "brdrdot", "brdremboss",
    "brdrengrave", "brdrhair", "brdrinset", "brdrl", "brdrnone", "brdroutset", "brdrr", "brdrs", "brdrt",
    "brdrth", "brdrthtnlg", "brdrthtnmg", "brdrthtnsg", "brdrtnthlg", "brdrtnthmg", "brdrtnthsg",
    "brdrtnthtnlg", "brdrtnthtnmg", "brdrtnthtnsg", "brdrtriple", "brdrw", "brdrwavy", "brdrwavydb", "brsp",
    "bullet", "buptim", "bxe", "caps", "category", "cbpat", "cell", "cellx", "cf", "cfpat", "charscalex",
    "chcbpat", "chcfpat", "chftn", "chftnsep", "chftnsepc", "chshdng", "clbrdrb", "clbrdrl", "clbrdrr",
    "clbrdrt", "clcbpat", "clcfpat", "vizobank", "clpadb", "clpadfb", "clpadfl", "clpadfr", "clpadft",
    "clpadl", "clpadr", "clpadt", "clrltvwdth", "clshdng", "clvertalb", "clvertalc", "clvertalt", "clvmgf",
    "clvmrg", "collapsedh", "colno", "colortbl", "cols", "colsr", "colsx", "column", "colw", "comment",
    "company", "contextualspace", "cpg", "creatim", "cs", "ctrl", "datafield", "deflang", "deflangcoding",
    "deftab", "deleted", "dn", "do", "doccomm", "dptxbxtext", "dropcapli", "dropcapt", "ds", "dskcharnr",
    "dskparnr", "dxfrtext", "dy", "embo", "emdash", "emfblip", "endash", "endnhere", "expnd", "expndtw", "f",
    "facingp", "falt", "fcharset", "fdecor", "fet", "fi", "field", "file", "filetbl", "fldinst", "fldrslt",
    "fmodern", "fn", "fnetwork", "fnil", "fontemb", "fontfile", "fonttbl", "footer", "footerf", "footerl",
    "footerr", "footery", "footnote", "fprq", "froman", "fs", "fscript", "fswiss", "ftnalt", "ftnbj", "ftncn",
    "ftnnalc", "ftnnar", "ftnnauc", "ftnnchi", "ftnnrlc", "ftnnruc", "ftnrestart", "ftnrstcont", "ftnrstpg",
    "ftnsep", "ftnsepc", "ftnstart", "ftntj", "generator", "green", "header", "headerf", "headerl", "headerr",
    "headery", "highlight", "hr", "htmautsp", "hyphauto", "hyphcaps", "hyphconsec", "hyphhotz", "hyphpar",
    "i", "ilvl", "impr", "info", "intbl", "ixe", "jclisttab", "jpegblip", "jpegdata", "keep", "keepn",
    "keepnoff", "keepoff", "kerning", "keycode", "keywords", "landscape", "lang", "ldblquote", "levelfollow",
    "leveljc", "levellegal", "levelnfc", "levelnorestart", "levelnumbers", "levelpicture", "levelstartat",
    "leveltext", "lfolevel", "li", "line", "linebetcol", "linecont", "linemod", "lineppage", "linerestart",
    "linestarts", "linex", "list", "listhybrid", "listid", "listlevel", "listoverride", "listoverridecount",
    "listoverridestartat", "listoverridetable", "listpicture", "listsimple", "listtable", "listtext",
    "lndscpsxn", "lquote", "ls", "mac", "manager", "margb", "margbsxn", "margl", "marglsxn", "margmirror",
    "margr", "margrsxn", "margt", "margtsxn", "min", "mo", "nextfile", "nofchars", "nofcharsws", "nofpages",
    "nofwords", "noline", "nonshppict", "nosupersub", "nowidctlpar", "objalias", "objclass", "objdata",
    "object", "objname", "objsect", "objtime", "operator", "outl", "outlinelevel", "page", "pagebb",
    "pagebboff", "paperh", "paperw", "par", "pard", "pghsxn", "pgncont", "pgndec", "pgnlcltr", "pgnlcrm",
    "pgnrestart", "pgnstarts", "pgnucltr", "pgnucrm", "pgwsxn", "pich", "pichgoal", "picprop", "picscalex",
    "picscaley", "pict", "picw", "picwgoal", "plain", "pn", "pnf", "pngblip", "pnhang", "pnindent", "pnlvl",
    "pnlvlblt", "pnprev", "pnseclvl", "pnstart", "pntext", "pntxta", "pntxtb", "printim", "private1", "qc",
    "qj", "ql", "qr", "rdblquote", "red", "result", "revtbl", "revtim", "ri", "row", "rquote", "rxe", "s",
    "sa", "saauto", "saftnnalc", "saftnnar", "saftnnauc", "saftnnchi", "saftnnrlc", "saftnnruc",
    "saftnrestart", "saftnrstcont", "saftnstart", "sb", "sbasedon", "sbauto", "sbkcol", "sbkeven", "sbknone",
    "sbkodd", "sbkpage", "scaps", "sec", "sect", "sectd", "sectfullsaved", "sftnbj", "sftnnalc", "sftnnar",
    "sftnnauc", "sftnnchi", "sftnnrlc", "sftnnruc", "sftnrestart", "sftnrstcont", "sftnrstpg", "sftnstart",
    "sftntj", "shad", "shading", "shift", "shp", "shpbottom", "shpbottompg", "shpfhdr", "shpinst", "shpleft",
    "shpleftpg", "shppict", "shpright", "shprightpg", "shprslt", "shpsel", "shptop", "shptoppg", "shptxt",
    "shpwr", "shpwrk", "shpz", "sl", "slmult", "sn", "snext", "sp", "stloverrides", "strike", "striked",
    "stylesheet", "sub", "subject", "super", "sv", "tab", "tb", "tblseltype", "tc", "template", "title",
    "titlepg", "tldot", "tlhyph", "tlul", "tqc", "tqdec", "tqr", "trbrdrb", "trbrdrh", "trbrdrl", "trbrdrr",
    "trbrdrt", "trbrdrv", "trcbpat", "trcfpat", "trftswidth", "trgaph", "trhdr", "trkeep", "trleft", "trowd",
    "trpaddb", "trpaddfb", "trpaddfl", "trpaddfr", "trpaddft", "trpaddl", "trpaddr", "trpaddt", "trqc",
    "trql", "trqr", "trrh", "trshdng", "trwwidth", "tx", "txe", "u", "uc", "ud", "ul", "ulc", "uld", "uldash",
    "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulnone", "ulth", "ulthd", "ulthdash", "ulthdashd",
    "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave", "up", "upr", "useltbaln", "version",
    "viewscale", "viewzk", "widctlpar", "widowctrl", "wmetafile", "wrttarg", "wrttargrelto", "wrttargtype",
    "xe", "yr", "yxe", "zoomtofitpage",
};

// Must stay in ascending id order, since IsRtfDestinationWord searches it by halving. An entry out
// of order could make that search miss words that are present.
const std::array<int16_t, RtfDestinationCount> RtfDestinationWords = {
    rwAftncn, rwAftnsep, rwAftnsepc, rwAnnotation, rwAtnauthor, rwAtnicn, rwAtnid, rwAtnref, rwAtntime,
    rwAtrfend, rwAtrfstart, rwAuthor, rwAutosavedorigfmt, rwAutosavedorigname, rwBkmkend, rwBkmkstart,
    rwBuptim, rwCategory, rwColortbl, rwComment, rwCompany, rwCreatim, rwDatafield, rwDo, rwDoccomm,
    rwDptxbxtext, rwFalt, rwField, rwFile, rwFiletbl, rwFldinst, rwFldrslt, rwFnetwork, rwFontemb, rwFontfile,
    rwFonttbl, rwFooter, rwFooterf, rwFooterl, rwFooterr, rwFootnote, rwFtncn, rwFtnsep, rwFtnsepc,
    rwGenerator, rwHeader, rwHeaderf, rwHeaderl, rwHeaderr, rwInfo, rwJpegdata, rwKeywords, rwLevelnumbers,
    rwLeveltext, rwLfolevel, rwList, rwListlevel, rwListoverride, rwListoverridetable, rwListpicture,
    rwListtable, rwListtext, rwManager, rwNextfile, rwNonshppict, rwObjalias, rwObjclass, rwObjdata, rwObject,
    rwObjname, rwObjsect, rwObjtime, rwOperator, rwPicprop, rwPict, rwPn, rwPnseclvl, rwPntext, rwPntxta,
    rwPntxtb, rwPrintim, rwPrivate1, rwResult, rwRevtbl, rwRevtim, rwRxe, rwShp, rwShpinst, rwShppict,
    rwShprslt, rwShptxt, rwSn, rwSp, rwStylesheet, rwSubject, rwSv, rwTc, rwTemplate, rwTitle, rwTxe, rwUd,
    rwUpr, rwXe,
};

// The -1 that RtfLookupWord gives for an unknown word matches no entry, so it can be passed in
// unchecked.
bool IsRtfDestinationWord(int32_t WordId) {
    return std::binary_search(RtfDestinationWords.begin(), RtfDestinationWords.end(), int16_t(WordId));
}

namespace {
// Makes one pass over RtfWords in id order and files each word by length: one letter in Single,
// two letters in a bucket's TwoLetter, longer ones in a bucket's First to Last span.
TRtfKeywordIndex BuildRtfKeywordIndex() {
    TRtfKeywordIndex Index;
    // Id 0 is a real word, so letters without a one-letter word need -1 to mean "none".
    Index.Single.fill(-1);
    for (int16_t Id = 0; Id < RtfWordCount; ++Id) {
        const char* W = RtfWords[size_t(Id)];
        const int16_t Length = int16_t(std::strlen(W));
        Index.Lengths[size_t(Id)] = Length;
        if (Length == 1) {
            Index.Single[size_t(W[0] - 'a')] = Id;
            continue;
        }
        // One bucket per pair of leading letters: "fonttbl" has f = 5 and o = 14, giving 5 * 26 +
        // 14 = 144.
        auto& Bucket = Index.Buckets[size_t((W[0] - 'a') * 26 + (W[1] - 'a'))];
        if (Length == 2) {
            Bucket.TwoLetter = Id;
            continue;
        }
        // Ids only grow during the pass, so the first hit sets the start and the latest one the
        // inclusive end. Because "vizobank" stands among the "cl" words, the "vi" span runs from
        // there to "viewzk" and takes in hundreds of unrelated words.
        if (Bucket.First < 0) Bucket.First = Id;
        Bucket.Last = Id;
    }
    return Index;
}

// Classes are 0 for control bytes below 32, 1 for plain text from 32 to 127, 2 for the three
// characters RTF reserves, and 3 for bytes from 128 up.
std::array<uint8_t, 256> BuildRtfCharClass() {
    std::array<uint8_t, 256> Table{};
    for (int C = 0; C < 256; ++C) Table[size_t(C)] = C < 32 ? 0 : C < 128 ? 1 : 3;
    // Has to come after the loop, which has just put these three in class 1.
    Table['\\'] = Table['{'] = Table['}'] = 2;
    return Table;
}

// Folds ASCII letters to lowercase and returns 0 for anything else, so one call serves as both
// test and conversion, independent of locale.
inline uint8_t RtfLetterOf(uint8_t C) {
    if (C >= 'a' && C <= 'z') return C;
    if (C >= 'A' && C <= 'Z') return uint8_t(C + 32);
    return 0;
}

// 255 marks a non-digit. Callers that mask the result with 0x0F instead of testing it get 15 for
// such a character.
inline uint8_t RtfHexValue(uint8_t C) {
    if (C >= '0' && C <= '9') return uint8_t(C - '0');
    if (C >= 'a' && C <= 'f') return uint8_t(C - 'a' + 10);
    if (C >= 'A' && C <= 'F') return uint8_t(C - 'A' + 10);
    return 255;
}
} // namespace

// Filled during program start-up, so a static initialiser in another source file cannot count on
// it being ready.
const std::array<uint8_t, 256> RtfCharClass = BuildRtfCharClass();

// Built on the first call; C++ guarantees that the initialisation of a local static runs once even
// when threads arrive together.
const TRtfKeywordIndex& RtfKeywordIndex() {
    static const TRtfKeywordIndex Index = BuildRtfKeywordIndex();
    return Index;
}

// Callers also ask it of the byte after a group's brace: a group that opens with
// text ("{Body Text") starts with no control word.
bool RtfIsControlWord(const uint8_t* P, const uint8_t* End) {
    // The length test comes first so that P[1] is never read past End. Control symbols such as \'
    // or \* fail the letter test.
    return End - P >= 2 && P[0] == '\\' && RtfLetterOf(P[1]) != 0;
}

// P points at the first letter after the backslash. Letters are lowercased in the buffer itself,
// which lets later comparisons be plain byte compares. Length counts the letters, while End is the
// offset just past the parameter and one delimiting space: "fs24 Hi" gives Length 2 and End 5.
void RtfScanWord(uint8_t* P, const uint8_t* End, TRtfToken& Token) {
    Token.Word = P;
    uint8_t* Q = P;
    while (Q < End) {
        const uint8_t L = RtfLetterOf(*Q);
        if (!L) break;
        *Q++ = L;
    }
    Token.Length = int32_t(Q - P);
    // A space straight after the letters ends the word, so digits or a minus behind it are
    // document text and not a parameter.
    if (Q < End && *Q == ' ') {
        ++Q;
    } else {
        if (Q < End && *Q == '-') ++Q;
        while (Q < End && *Q >= '0' && *Q <= '9') ++Q;
        // Just one space belongs to the control word; a second one is text and must be left for
        // the caller.
        if (Q < End && *Q == ' ') ++Q;
    }
    Token.End = int32_t(Q - P);
}

// Returns the number of parameter characters, sign included, not a plain yes or no. The space
// swallowed by the scan is taken off first: "fs24 " has End 5, reduced to 4, less Length 2, so 2;
// "b " gives 0.
int32_t RtfHasParam(const TRtfToken& Token) {
    int32_t N = Token.End;
    if (N > Token.Length && Token.Word[N - 1] == ' ') --N;
    return N - Token.Length;
}

// Gives 0 when there is no parameter, so a caller that must tell "b" from "b0" needs RtfHasParam
// or RtfWordParamOrOne.
int32_t RtfWordParam(const TRtfToken& Token) {
    int32_t N = Token.End;
    if (N > Token.Length && Token.Word[N - 1] == ' ') --N;
    // Read backwards as the format's writers expect; the value is kept in 64 bits
    // and saturates, so a run of digits from a damaged file cannot overflow.
    int64_t Value = 0, Power = 1;
    bool Big = false;
    // Goes from the last digit to the first: "24" adds 4 * 1 and then 2 * 10. The minus is met
    // after all the digits, so negating there covers the whole number, even a saturated one.
    for (int32_t I = N - 1; I >= Token.Length; --I) {
        const uint8_t C = Token.Word[I];
        if (C == '-') {
            Value = -Value;
            break;
        }
        if (C < '0' || C > '9') break;
        if (Big) {
            // Reached once eleven digits are in. Any further nonzero digit pins the value at the
            // cap, while leading zeros leave it as it is.
            if (C != '0') Value = INT64_C(0x7FFFFFFFFF);
            continue;
        }
        Value += int64_t(C - '0') * Power;
        if (Value > INT64_C(0x7FFFFFFFFF)) Value = INT64_C(0x7FFFFFFFFF);
        Power *= 10;
        if (Power > INT64_C(10000000000)) Big = true;
    }
    // The cap lies well beyond the 32-bit range, so oversized input ends at a limit: 3000000000
    // becomes 2147483647 and -3000000000 becomes -2147483648.
    return int32_t(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

// Suits on/off words, where a bare "b" means 1 and "b0" means 0.
int32_t RtfWordParamOrOne(const TRtfToken& Token) { return RtfHasParam(Token) > 0 ? RtfWordParam(Token) : 1; }

// Expects a token from RtfScanWord: the slot arithmetic holds only for lowercase letters. Returns
// the id, or -1 for an unknown word.
int32_t RtfLookupWord(const TRtfToken& Token) {
    const TRtfKeywordIndex& Index = RtfKeywordIndex();
    const uint8_t* W = Token.Word;
    // Rejects an empty token before W[0] and W[1] are used as slots. Every table word is far
    // shorter than 32 letters, so the upper limit loses nothing.
    if (Token.Length <= 0 || Token.Length > 32) return -1;
    if (Token.Length == 1) return Index.Single[size_t(W[0] - 'a')];
    const auto& Bucket = Index.Buckets[size_t((W[0] - 'a') * 26 + (W[1] - 'a'))];
    if (Token.Length == 2) return Bucket.TwoLetter;
    // The indents in the paragraph's own direction: every paragraph is read as
    // left-to-right, where they are its left and right indents.
    if (Token.Length == 3 && W[1] == 'i' && W[2] == 'n') {
        if (W[0] == 'l') return rwLi;
        if (W[0] == 'r') return rwRi;
    }
    if (Bucket.First < 0) return -1;
    for (int32_t Id = Bucket.First; Id <= Bucket.Last; ++Id) {
        // Equal lengths make the compare below a whole-word match, so "foot" cannot match
        // "footer", and keep it from reading beyond the end of a shorter table word.
        if (Index.Lengths[size_t(Id)] != Token.Length) continue;
        // The two prefix letters are compared too: the table is not wholly sorted,
        // so a bucket's span may hold words of other prefixes.
        if (std::memcmp(RtfWords[size_t(Id)], W, size_t(Token.Length)) == 0) return Id;
    }
    return -1;
}

// Needs no table entry for Word, but Word must be lowercase because the scanned token is.
bool RtfTokenIs(const TRtfToken& Token, const char* Word) {
    const size_t N = std::strlen(Word);
    return size_t(Token.Length) == N && std::memcmp(Token.Word, Word, N) == 0;
}

// Decodes digit pairs until Out holds Max bytes, fewer than two characters remain, or a pair
// starts with a non-digit. P is left at the stopping point, so the caller can step over a line
// break there and call again.
int32_t RtfHexToBytes(const uint8_t*& P, const uint8_t* End, uint8_t* Out, int32_t Max) {
    int32_t Written = 0;
    while (Written < Max && End - P >= 2) {
        const uint8_t High = RtfHexValue(P[0]);
        if (High == 255) break;
        // The second digit of a damaged pair gives an unspecified byte.
        Out[Written++] = uint8_t((High << 4) | (RtfHexValue(P[1]) & 0x0F));
        P += 2;
    }
    return Written;
}

// Decodes a run of \'xx escapes in place, four characters to one byte, so writing never overtakes
// reading. For \'e9\'e8 it stores E9 E8, sets Consumed to 8 and returns 2. It stops at the first
// position that does not start an escape; the decoded part of the source text is overwritten.
int32_t RtfDecodeHexEscapes(uint8_t* P, int32_t Count, int32_t& Consumed) {
    Count &= ~3;
    int32_t In = 0, Out = 0;
    while (In + 4 <= Count && P[In] == '\\' && P[In + 1] == '\'') {
        const uint8_t High = RtfHexValue(P[In + 2]);
        const uint8_t Low = RtfHexValue(P[In + 3]);
        P[Out++] = uint8_t(((High & 0x0F) << 4) | (Low & 0x0F));
        In += 4;
    }
    Consumed = In;
    return Out;
}

// Out needs room for 2 * Count characters; no terminating zero is written.
void RtfBytesToHex(const uint8_t* Bytes, int32_t Count, char* Out) {
    static const char Digits[] = "0123456789abcdef";
    for (int32_t I = 0; I < Count; ++I) {
        *Out++ = Digits[Bytes[I] >> 4];
        *Out++ = Digits[Bytes[I] & 15];
    }
}

// The reverse of RtfDecodeHexEscapes: byte E9 becomes \'e9. Out needs 4 * Count characters, again
// without a terminator.
void RtfBytesToHexEscapes(const uint8_t* Bytes, int32_t Count, char* Out) {
    static const char Digits[] = "0123456789abcdef";
    for (int32_t I = 0; I < Count; ++I) {
        *Out++ = '\\';
        *Out++ = '\'';
        *Out++ = Digits[Bytes[I] >> 4];
        *Out++ = Digits[Bytes[I] & 15];
    }
}

// Counts leading bytes that can stand in RTF text unescaped; "Hi{" gives 2, and 0 means the first
// byte needs other handling or the input is empty.
int32_t RtfPlainRunLength(const uint8_t* Bytes, int32_t Count) {
    int32_t N = 0;
    while (N < Count && RtfCharClass[Bytes[N]] == 1) ++N;
    return N;
}

// Counterpart for leading bytes of 128 and above, stopping at the first ASCII byte.
int32_t RtfHighRunLength(const uint8_t* Bytes, int32_t Count) {
    int32_t N = 0;
    while (N < Count && RtfCharClass[Bytes[N]] == 3) ++N;
    return N;
}

} // namespace qv
