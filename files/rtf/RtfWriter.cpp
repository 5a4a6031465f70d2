/*
 * Writes a document, or a range of it, as RTF: WriteRtf runs a TRtfWriter, which puts out the
 * font, colour, style and list tables, then the document information and settings, then the body
 * paragraph by paragraph. The header has to come first, because the body names fonts, colours,
 * styles and lists by the numbers set there. CurPar and CurChar model the formats a reader holds
 * at the current point, so the format methods write differences against them; code that opens a
 * group, which a reader leaves with its old formats, must bring the two back in step. Control
 * words go through small primitives that track, in Delimiter, whether following text needs a
 * separating space.
 */
#include "files/rtf/RtfWriter.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "files/DocWriter.h"
#include "foundation/Constants.h"
#include "foundation/DateFormats.h"
#include "foundation/Encrypt.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"
#include "document/TemplateStyles.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace {

// WriteInfo sends this through Raw, which escapes nothing, so the version text must hold no
// backslash or brace. The semicolon at the end is part of the written text.
const std::string RtfGeneratorText = std::string("Quenvale Word Processor ") + ProgramVersion + ";";

// Writer character classes: 0 control bytes, 1 plain, 2 backslash and braces, 3 high bytes.
uint8_t RtfWriterCharClass(uint8_t Byte) {
    // Tab, carriage return and line feed fall below 32 too, so WriteAnsiText treats them like high
    // bytes, not like text. Byte 127 counts as plain.
    if (Byte < 32) return 0;
    if (Byte == '\\' || Byte == '{' || Byte == '}') return 2;
    return Byte < 128 ? 1 : 3;
}

// Indexed by a half byte, 0 to 15; byte 0xE9 gives digits 14 and 9, "e9".
const char RtfHexDigits[] = "0123456789abcdef";

// The underline words by kind; any kind not listed is "ulthldash".
const char* UnderlineWord(int32_t Kind) {
    // Kind 0 has a word of its own because ending an underline must be written as well: without
    // "ulnone" a reader would carry the line on into the next text.
    switch (Kind) {
        case 0: return "ulnone";
        case 1: return "ul";
        case 2: return "ulw";
        case 3: return "uldb";
        case 4: return "uld";
        case 6: return "ulth";
        case 7: return "uldash";
        case 9: return "uldashd";
        case 10: return "uldashdd";
        case 11: return "ulwave";
        case 20: return "ulthd";
        case 23: return "ulthdash";
        case 25: return "ulthdashd";
        case 26: return "ulthdashdd";
        case 27: return "ulhwave";
        case 39: return "ulldash";
        case 43: return "ululdbwave";
        default: return "ulthldash";
    }
}

// Toggle words of the on/off slots.
const char* ToggleWord(int Slot) {
    // A null result means the slot is not an on/off one. WriteCharSlot asks here last, for slots
    // without a case of their own, and writes nothing on null.
    switch (Slot) {
        case csBold: return "b";
        case csItalic: return "i";
        case csStrike: return "strike";
        case csSmallCaps: return "scaps";
        case csAllCaps: return "caps";
        case csShadow: return "shad";
        case csOutline: return "outl";
        case csEmboss: return "embo";
        case csEngrave: return "impr";
        default: return nullptr;
    }
}

// Note number styles: footnotes "ftnn" + suffix, endnotes "aftnn" + suffix.
const char* NoteStyleSuffix(int32_t Style) {
    // The section words take the same suffixes behind "sftnn" and "saftnn". Style 2, for example,
    // gives "ftnnrlc" for the document and "sftnnrlc" for a section. On null the callers leave the
    // word out.
    switch (Style) {
        case 0: return "ar";
        case 1: return "ruc";
        case 2: return "rlc";
        case 3: return "auc";
        case 4: return "alc";
        case 9: return "chi";
        default: return nullptr;
    }
}

// Heading 1 to Heading 9, by built-in id or (for styles read from files) by name.
bool IsHeadingStyle(const TStyle* Style) { return HeadingStyleLevel(Style) > 0; }

bool IsDateFieldType(uint8_t Type) {
    // For these types WriteFieldMark repeats the language of the result inside the field
    // instruction when it differs from the language in front of the field.
    return Type == ftCreateDate || Type == ftSaveDate || Type == ftPrintDate || Type == ftDate || Type == ftTime;
}

// The form of a metafile picture's bytes.
bool IsEnhancedMetafile(const TMemory& Data) {
    // The size test must come first: the signature takes bytes 40 to 43, so anything shorter than
    // 44 bytes would be read past its end. The first integer of an enhanced metafile is its header
    // record type, 1.
    return Data.Size >= 44 && Data.IntAt(0) == 1 && std::memcmp(Data.Data + 40, " EMF", 4) == 0;
}

// Carries the state of one run. Write sets RawMode and OwnDataMode but does not clear the open
// fields, the format stack or the pending note, so a second write needs a new object, as WriteRtf
// makes one for its call.
class TRtfWriter {
public:
    // The writer, its document and its request are held by reference and must outlive this object.
    explicit TRtfWriter(TDocWriter& Writer) : W(Writer), Doc(Writer.Doc), R(Writer.Request) {}

    int32_t Write();

private:
    TDocWriter& W;
    TDoc& Doc;
    const TDocSavingOptions& R;

    // True while the last thing written is a control word that following text would run into. Text
    // writers then put one space first, which the reader swallows. Raw does not touch the flag, so
    // code that uses Raw sets it by hand: true after a trailing word, false after a brace or a
    // finished space.
    bool Delimiter = false;
    // On while the result of a symbol field is written: the text writers used for paragraph
    // content then drop characters, but format words still go out, so CurChar stays right.
    bool SuppressText = false;
    // When set, control and high bytes go out as single bytes instead of hex escapes, a paragraph
    // mark is a backslash and a carriage return, and no line break follows a paragraph. Parts that
    // need escapes in either mode switch it off and restore it afterwards.
    bool RawMode = false;
    // When set, WritePicture leaves out the extra "jpegdata" copy of a JPEG.
    bool OwnDataMode = false;
    // Changes how widow control is written: one word in the style sheet, a reset and then the word
    // elsewhere.
    bool StylesheetMode = false;
    // Makes WriteTabStops mark its stops as list stops while list levels are written.
    bool ListTableMode = false;
    // Set while the number of a list paragraph goes out as text, so that no row definition or
    // second number can start inside that group.
    bool ListTextMode = false;
    // The note reference whose start was written but whose note text was not. The note goes out
    // behind the next character, or at the end of the reference if no character came between.
    TField* PendingNote = nullptr;
    // The character style a note's own number opens with: it goes out right in
    // front of the number, after the format words of the items between.
    int32_t PendingMarkStyle = -1;
    // The paragraph and character formats a reader has after the output so far, not those of the
    // paragraph in hand. If they drift from the output, later differences are left out or written
    // needlessly.
    TParFormat CurPar{};
    TCharFormat CurChar{};
    // Formats in force in front of the open fields: WriteFieldMark pushes before it opens a
    // field's groups, and PopFormat takes them off after those groups close.
    std::vector<std::pair<TParFormat, TCharFormat>> FormatStack;
    // Fields and bookmarks whose start has been written. An end is written just for a field found
    // here, so the end of one that began before the range puts out no unmatched brace; WriteBody
    // closes what is left over.
    std::vector<TField*> OpenFields;
    // Set by WriteStyleSheet and used as the base for character style numbers: with 12 styles, 12
    // is the default character style, 13 the footnote reference and 14 the endnote reference. It
    // must be set before a note mark is written.
    int32_t StyleCount = 0;
    // Without it neither row definitions nor "intbl" are written. WriteBody sets it for the range,
    // and WriteStoryPars turns it on for the time of a story that holds a table.
    bool RangeHasTables = false;
    // The section at the start of the range. Later sections write their page sizes and margins as
    // differences from this one, not from the section before them, because "sectd" takes a reader
    // back to the document's values.
    TSection* RefSection = nullptr;
    // The position in this vector is the number that "levelpicture" refers to, so WriteListTables
    // must fill it before the first level is written and not reorder it.
    std::vector<TShape*> PictureBullets;
    TPar* CurrentPar = nullptr;
    int32_t CurrentParIndex = -1;
    bool IsSafeCopy() const { return Doc.FileState.MakingSafeCopy != 0; }
    bool IsSelectionWrite() const { return Doc.FileState.SavingSelection || Doc.Switch(dsWritingClipboardPart); }

    // ---- Primitives --------------------------------------------------------
    void Raw(const char* Text) { W.WriteString(Text); }
    void Raw(const std::string& Text) { W.WriteString(Text); }
    void Open() {
        W.WriteByte('{');
        Delimiter = false;
    }
    // Closes the group in the output only. CurPar and CurChar keep what was set inside, so a
    // caller that changed formats in the group has to restore them itself.
    void Close() {
        W.WriteByte('}');
        Delimiter = false;
    }
    // Writes no trailing space; the next primitive decides. Another control word or a brace ends
    // this one, text does not.
    void Word(const char* Name) {
        W.WriteByte('\\');
        W.WriteString(Name);
        Delimiter = true;
    }
    void WordNum(const char* Name, int64_t Value) {
        Word(Name);
        W.WriteString(std::to_string(Value));
    }
    // The bare word turns a property on and a 0 behind it turns it off: "b" and "b0".
    void WordFlag(const char* Name, bool On) {
        Word(Name);
        if (!On) W.WriteByte('0');
    }
    void GroupNum(const char* Name, int64_t Value) {
        Open();
        WordNum(Name, Value);
        Close();
    }
    // Leaves the group open for the caller to close. The star tells a reader that does not know
    // the destination to skip the whole group.
    void IgnorableStart(const char* Name) {
        Raw("{\\*");
        Word(Name);
    }
    void Space() {
        W.WriteByte(' ');
        Delimiter = false;
    }
    // Has a fixed length of four characters and starts with a backslash, so it needs no space
    // before or after it: 0xE9 becomes \'e9.
    void HexEscape(uint8_t Byte) {
        const char E[4] = {'\\', '\'', RtfHexDigits[Byte >> 4], RtfHexDigits[Byte & 15]};
        W.WriteBytes(E, 4);
        Delimiter = false;
    }
    void WriteHexBytes(const uint8_t* Data, int32_t Count);
    void WriteHighRun(const uint8_t* Data, int32_t Count);
    void WriteAnsiText(const uint8_t* Data, int32_t Count);
    void WriteAnsiText(const std::string& Text) { WriteAnsiText(reinterpret_cast<const uint8_t*>(Text.data()), int32_t(Text.size())); }
    void WriteWideText(const WideString& Text);
    void WriteUnicodeUnit(int32_t Unit);
    void WriteStringDest(const char* Name, const WideString& Text);
    void WriteIgnorableDest(const char* Name, const WideString& Text);
    void WriteIgnorableDest(const char* Name, const std::string& Text);

    // ---- Formats -----------------------------------------------------------
    void WriteCharSlot(int Slot, int32_t Value);
    void WriteCharDiff(const TCharFormat& New, int FirstSlot = 0);
    void WriteParFormatDiff(const TParFormat& N, const TParFormat& Ref);
    bool WriteParFormat(const TParFormat& N, const TParFormat& Ref);
    void WriteTabStops(const TTabTable& Tabs);
    void PushFormat() { FormatStack.emplace_back(CurPar, CurChar); }
    void PopFormat();
    void StoryReset();
    // Write gives this language as "deflang" and StoryReset assumes it after "plain"; both must
    // ask here, or text in the default language would lose its language word.
    int32_t DefaultLanguageWritten() const {
        return Doc.FileState.DefaultLanguage != 0 ? Doc.FileState.DefaultLanguage : DefaultCharFormat[csLanguage];
    }

    // ---- Header ------------------------------------------------------------
    void WriteEncryptedHeader();
    void WriteFontTable();
    void WriteColorTable();
    void WriteStyleSheet();
    void WriteStyle(int32_t Index);
    void WriteStyleFormats(const TCharFormat& Char, const TParFormat& ParFormat);
    void WriteListTables();
    void WriteListLevel(const TListLevel& Level);
    void WriteInfo();
    void WriteDate(const char* Name, TDateTime Value);
    void WriteDocSettings();

    // ---- Body --------------------------------------------------------------
    void WriteBody();
    void WriteParagraph(int32_t Index, int32_t Start, int32_t End);
    void WriteParContent(TPar& P, int32_t Start, int32_t End, bool WholePar);
    bool RunReverts(const TPar& P, int32_t RunEnd, int32_t EndByte, const TCharFormat& Before, const TCharFormat& After);
    void WriteSpecialChar(int32_t Code);
    void AfterPositionWritten();
    void WriteRowDefinition(int32_t Index);
    void WriteDropCapFrame(TField& DropCap, const TPar& P);
    void EndDropCapFrame();
    void WriteBreakKind(const TSection& Section);
    TField* DropCapWriting = nullptr;
    void WriteBorder(const TBorderLine& Border, const char* Side, bool ParSide);
    void WriteFieldMark(TField* Field, bool Start, TPar& P, int32_t ItemIndex, bool WholePar);
    void WriteNote(TField* NoteRef);
    // WithStories false leaves out the headers and footers (a restatement).
    void WriteSectionProps(TSection& Section, bool First, bool WithStories = true);
    void WriteHeadersFooters(TSection& Section, bool First);
    void WriteHeaderFooter(TSection& Section, int Slot, const char* Name, bool First);
    void WritePicture(TShape& Shape);
    void WriteShape(TShape& Shape, int32_t AnchorPar);
    void WriteStoryPars(int32_t First, int32_t Last, int32_t LastEnd);
    bool StoryIsEmpty(const TField* Story);
};

// ---------------------------------------------------------------------------
// Primitives

void TRtfWriter::WriteHexBytes(const uint8_t* Data, int32_t Count) {
    // Holds the digits of 2048 bytes, so 5000 bytes go out as parts of 2048, 2048 and 904. No
    // space is written in front, so after a control word the caller has to call Space first, or
    // the digits would join the word.
    char Chunk[4096];
    while (Count > 0) {
        const int32_t Part = std::min<int32_t>(Count, int32_t(sizeof Chunk / 2));
        for (int32_t I = 0; I < Part; ++I) {
            Chunk[2 * I] = RtfHexDigits[Data[I] >> 4];
            Chunk[2 * I + 1] = RtfHexDigits[Data[I] & 15];
        }
        W.WriteBytes(Chunk, 2 * Part);
        Data += Part;
        Count -= Part;
    }
    Delimiter = false;
}

void TRtfWriter::WriteHighRun(const uint8_t* Data, int32_t Count) {
    // Takes runs of high and control bytes from WriteAnsiText. In raw mode the run goes out in one
    // piece and needs the separating space; a hex escape brings its own backslash, which ends a
    // control word.
    if (SuppressText) return;
    if (RawMode) {
        if (Delimiter) W.WriteByte(' ');
        W.WriteBytes(Data, Count);
        Delimiter = false;
        return;
    }
    for (int32_t I = 0; I < Count; ++I) HexEscape(Data[I]);
}

void TRtfWriter::WriteAnsiText(const uint8_t* Data, int32_t Count) {
    // Cuts the text into runs of one class. Plain bytes go out together, a backslash or brace goes
    // alone behind a backslash, and control and high bytes share a run. The bytes "ab", "{" and
    // 0xE9 give ab, \{ and, outside raw mode, \'e9.
    int32_t I = 0;
    while (I < Count) {
        const uint8_t Class = RtfWriterCharClass(Data[I]);
        int32_t J = I + 1;
        if (Class == 1) {
            while (J < Count && RtfWriterCharClass(Data[J]) == 1) ++J;
            if (!SuppressText) {
                if (Delimiter) W.WriteByte(' ');
                W.WriteBytes(Data + I, J - I);
                Delimiter = false;
            }
        } else if (Class == 2) {
            if (!SuppressText) {
                const char E[2] = {'\\', char(Data[I])};
                W.WriteBytes(E, 2);
                Delimiter = false;
            }
        } else {
            while (J < Count && (RtfWriterCharClass(Data[J]) == 3 || RtfWriterCharClass(Data[J]) == 0)) ++J;
            WriteHighRun(Data + I, J - I);
        }
        I = J;
    }
}

void TRtfWriter::WriteUnicodeUnit(int32_t Unit) {
    WordNum("u", int16_t(uint16_t(Unit)));
    W.WriteByte('?');
    Delimiter = false;
}

void TRtfWriter::WriteWideText(const WideString& Text) {
    // Takes no notice of RawMode or SuppressText, so field codes and document properties come out
    // whole. A control character other than tab is written as it is and without a space before it,
    // since it cannot be taken for part of a control word.
    for (char16_t C : Text) {
        if (C > 127) WriteUnicodeUnit(C);
        else if (C == '\t') {
            Word("tab");
            Space();
        } else if (RtfWriterCharClass(uint8_t(C)) == 2) {
            const char E[2] = {'\\', char(C)};
            W.WriteBytes(E, 2);
            Delimiter = false;
        } else {
            if (Delimiter && C >= 32) W.WriteByte(' ');
            W.WriteByte(uint8_t(C));
            Delimiter = false;
        }
    }
}

void TRtfWriter::WriteStringDest(const char* Name, const WideString& Text) {
    // Text without characters above 127 loses nothing in the code page form, so one plain group is
    // enough and the "upr" pair is left out.
    const bool High = std::any_of(Text.begin(), Text.end(), [](char16_t C) { return C > 127; });
    const bool SavedRaw = RawMode;
    // A line break in the text goes out escaped: raw, a reader skips it.
    RawMode = false;
    if (!High) {
        Open();
        Word(Name);
        Space();
        WriteAnsiText(WideToAnsi(Text));
        Close();
        RawMode = SavedRaw;
        return;
    }
    // Readers that know only the code page get its nearest form; the Unicode form
    // beside it keeps every character.
    Open();
    Word("upr");
    Open();
    Word(Name);
    Space();
    WriteAnsiText(WideToAnsi(Text));
    Close();
    IgnorableStart("ud");
    Open();
    Word(Name);
    Space();
    WriteWideText(Text);
    // Closes the inner destination, the "ud" group and the "upr" group. Raw leaves Delimiter
    // alone, so it is cleared by hand.
    Raw("}}}");
    Delimiter = false;
    RawMode = SavedRaw;
}

void TRtfWriter::WriteIgnorableDest(const char* Name, const WideString& Text) {
    // An empty text writes no group at all, so callers need no test. WriteStringDest has no such
    // check and would write an empty destination, which is why WriteInfo tests before calling it.
    if (Text.empty()) return;
    IgnorableStart(Name);
    Space();
    WriteWideText(Text);
    Close();
}

void TRtfWriter::WriteIgnorableDest(const char* Name, const std::string& Text) {
    WriteIgnorableDest(Name, AnsiToWide(Text));
}

// ---------------------------------------------------------------------------
// Formats

void TRtfWriter::WriteCharSlot(int Slot, int32_t V) {
    // An unset slot says nothing about the format and writes nothing. CurChar is not changed here:
    // callers that write running text must update it, while those that write styles and list
    // levels must leave it alone.
    if (V == UnsetInt32) return;
    switch (Slot) {
        case csFont: WordNum("f", W.FontNumber(V)); break;
        // The value goes out unchanged, and "fs" counts half points: 24 is 12 points.
        case csSize: WordNum("fs", V); break;
        case csDoubleStrike: WordNum("striked", V); break;
        case csUnderline: Word(UnderlineWord(V)); break;
        case csUnderlineColor: WordNum("ulc", W.ColorIndex(V)); break;
        // The slot has no word here, which is why RunReverts leaves it out when it looks for a
        // change.
        case csCharStyle: break;
        case csTextColor: WordNum("cf", W.ColorIndex(V)); break;
        case csHighlight: {
            WordNum("chshdng", 0);
            WordNum("chcfpat", 0);
            // Colours from the standard set, and no highlight, go out as "highlight"; another
            // colour goes out as character shading. The standard branch writes "chcbpat" 0 as
            // well, or shading from earlier text would stay behind the new highlight.
            const bool Standard = V == HighlightNone ||
                                  std::find(StandardColors.begin(), StandardColors.end(), TColor(V)) != StandardColors.end();
            if (Standard) {
                WordNum("chcbpat", 0);
                WordNum("highlight", W.ColorIndex(V));
            } else {
                WordNum("chcbpat", W.ColorIndex(V));
            }
            break;
        }
        case csScript: Word(V == 1 ? "super" : V == 2 ? "sub" : "nosupersub"); break;
        case csScale: WordNum("charscalex", V); break;
        case csSpacing:
            // "expnd" counts quarter points and "expndtw" twips: 30 twips give 6 and 30. The
            // division drops remainders, so 3 twips give 0 in the first word and the second one
            // holds the exact value.
            WordNum("expnd", int64_t(V) * 4 / 20);
            WordNum("expndtw", V);
            break;
        case csOffset:
            // "up" and "dn" take half points and no sign, so an offset of -3 becomes "dn6" and 3
            // becomes "up6". Zero goes out as "up0", which brings raised or lowered text back to
            // the line.
            if (V < 0) WordNum("dn", -2 * int64_t(V));
            else WordNum("up", 2 * int64_t(V));
            break;
        case csKerning: WordNum("kerning", V); break;
        case csLanguage: WordNum("lang", V); break;
        default:
            if (const char* Toggle = ToggleWord(Slot)) WordFlag(Toggle, V != 0);
            break;
    }
}

void TRtfWriter::WriteCharDiff(const TCharFormat& New, int FirstSlot) {
    // Writes the slots whose set value differs from what the reader has and records each in
    // CurChar, so a second call with the same format writes nothing. FirstSlot leaves out the
    // slots before it: WriteFieldMark passes 1 and writes the font itself.
    for (int S = FirstSlot; S < CharFormatSlotCount; ++S) {
        if (New[S] == UnsetInt32 || New[S] == CurChar[S]) continue;
        WriteCharSlot(S, New[S]);
        CurChar[S] = New[S];
    }
}

void TRtfWriter::WriteParFormatDiff(const TParFormat& N, const TParFormat& Ref) {
    // A field that N leaves unset is passed over, and a set one is written when it differs from
    // Ref. Ref must be the format the reader really has at this point; several properties below
    // have no word that takes them away, which WriteParFormat allows for.
    auto Differs = [&](int A) {
        return !IsParFormatFieldUnset(N, A) && GetParFormatField(N, A) != GetParFormatField(Ref, A);
    };
    auto V = [&](int A) { return GetParFormatField(N, A); };
    if (Differs(paFirstIndent)) WordNum("fi", V(paFirstIndent));
    if (Differs(paLeftIndent)) WordNum("li", V(paLeftIndent));
    // The two fields go out as a pair, since "slmult" says how the number in "sl" is to be read. A
    // change of either one writes both; an unset rule counts as 0, and without a line spacing
    // value neither is written.
    if ((Differs(paLineSpacing) || Differs(paLineRule)) && !IsParFormatFieldUnset(N, paLineSpacing)) {
        WordNum("sl", V(paLineSpacing));
        WordNum("slmult", IsParFormatFieldUnset(N, paLineRule) ? 0 : V(paLineRule));
    }
    for (int A = paRightIndent; A < ParAttrCount; ++A) {
        if (!Differs(A)) continue;
        const int32_t X = V(A);
        switch (A) {
            case paRightIndent: WordNum("ri", X); break;
            case paAlignment:
                if (X >= 0 && X <= 3) Word(X == 0 ? "ql" : X == 1 ? "qc" : X == 2 ? "qr" : "qj");
                break;
            case paKeepWithNext: Word(X ? "keepn" : "keepnoff"); break;
            case paKeepTogether: Word(X ? "keep" : "keepoff"); break;
            case paPageBreakBefore: Word(X ? "pagebb" : "pagebboff"); break;
            case paWidowControl:
                // In the body the property is first switched off and then, if wanted, on, so a
                // value of 1 gives "nowidctlpar" and "widctlpar" in a row and the last word holds.
                if (StylesheetMode) Word(X ? "widctlpar" : "nowidctlpar");
                else {
                    Word("nowidctlpar");
                    if (X) Word("widctlpar");
                }
                break;
            // The field says no hyphenation and the word says hyphenate, so the sense is turned
            // round: 1 gives "hyphpar0".
            case paNoHyphenation: WordFlag("hyphpar", X == 0); break;
            case paSpaceBefore:
            case paSpaceAfter: {
                const bool Before = A == paSpaceBefore;
                // -20 is the stored mark for automatic spacing and must not go out as a distance.
                // It is written as 280 twips plus the auto word; a real distance switches the auto
                // word off if Ref had it on, since the distance would otherwise not count.
                if (X == -20) {
                    WordNum(Before ? "sb" : "sa", 280);
                    WordNum(Before ? "sbauto" : "saauto", 1);
                } else {
                    WordNum(Before ? "sb" : "sa", X);
                    if (GetParFormatField(Ref, A) == -20) WordNum(Before ? "sbauto" : "saauto", 0);
                }
                break;
            }
            case paContextualSpacing: WordFlag("contextualspace", X != 0); break;
            case paNoLineNumbers: WordFlag("noline", X != 0); break;
            case paStyle: WordNum("s", X); break;
            case paOutlineLevel: {
                const TStyle* Style = IsParFormatFieldUnset(N, paStyle) ? nullptr : Doc.Styles->At(V(paStyle));
                // A paragraph in a heading style gets no level of its own here, and WriteStyle
                // leaves it out of the heading styles as well.
                if (IsParFormatFieldUnset(N, paStyle) || !IsHeadingStyle(Style)) WordNum("outlinelevel", X);
                break;
            }
            case paList:
                // A list without a positive number writes nothing, and neither does leaving a
                // list. For the second case WriteParFormat starts again from "pard".
                if (const int32_t Number = W.ListNumber(ListOfRef(X)); Number > 0) WordNum("ls", Number);
                break;
            case paListLevel: WordNum("ilvl", X); break;
            case paTableLevel:
                if (RangeHasTables && X > 0) Word("intbl");
                break;
            case paCollapsed:
                if (X > 0) Word("collapsedh");
                break;
            case paShading:
                if (X >= 0) WordNum("cbpat", W.ColorIndex(X));
                break;
            case paTabs:
                // Writes the full tab list of N, not the difference between two lists, and a
                // reader adds stops to those it has. Ref must therefore have no tabs or the same
                // ones.
                if (const TTabTable* Tabs = TabManager().TabList(X)) WriteTabStops(*Tabs);
                break;
            case paBorders:
                if (X > 0) {
                    const TBorderSet Set = GetBorderSet(X);
                    static const std::pair<int, const char*> ParSides[] = {
                        {bsTop, "brdrt"}, {bsLeft, "brdrl"}, {bsBottom, "brdrb"}, {bsRight, "brdrr"}, {bsInside, "brdrbtw"}};
                    for (const auto& [Side, SideWord] : ParSides) {
                        const TBorderRecord& B = Set.Borders[Side];
                        // Just the sides that have a line are written, so a side that lost its
                        // line cannot be told from here; WriteParFormat uses "pard" when the
                        // borders change.
                        if (B.Type != btNone) WriteBorder(TBorderLine{B.Width, B.Type, B.Color, B.Distance}, SideWord, true);
                    }
                }
                break;
            default: break;
        }
    }
}

void TRtfWriter::WriteTabStops(const TTabTable& Tabs) {
    for (const uint32_t Packed : Tabs.Stops) {
        const TTabStop Stop = UnpackTabStop(Packed);
        // A bar stop has a word of its own that carries the position, so it takes no kind or
        // leader words.
        if (Stop.Kind == tkBar) {
            WordNum("tb", Stop.Position);
            continue;
        }
        // In the list table every stop is where a number ends.
        if (ListTableMode || Stop.Kind == tkList) Word("jclisttab");
        if (Stop.Kind == tkCenter) Word("tqc");
        else if (Stop.Kind == tkRight) Word("tqr");
        else if (Stop.Kind == tkDecimal) Word("tqdec");
        if (Stop.Leader == tlDots) Word("tldot");
        else if (Stop.Leader == tlHyphens) Word("tlhyph");
        else if (Stop.Leader == tlUnderline) Word("tlul");
        // "tx" finishes a stop, so the words for its kind and leader must stand before it. A left
        // stop has no kind word.
        WordNum("tx", Stop.Position);
    }
}

bool TRtfWriter::WriteParFormat(const TParFormat& N, const TParFormat& Ref) {
    // Returns false when nothing had to be written. The caller takes over N as the reader's format
    // on true.
    if (ParFormatsEqual(N, Ref)) return false;
    // C counts the fields that differ from Ref and D those that differ from the default, and the
    // shorter way is taken. With C at 2 and D at 5 the two changes are written; with C at 4 and D
    // at 1, "pard" and one change.
    int C = 0, D = 0;
    for (int A = 0; A < ParAttrCount; ++A) {
        if (GetParFormatField(N, A) != GetParFormatField(Ref, A)) ++C;
        if (GetParFormatField(N, A) != GetParFormatField(DefaultParFormat, A)) ++D;
    }
    auto Same = [&](int A) { return GetParFormatField(N, A) == GetParFormatField(Ref, A); };
    auto On = [&](int A) { return GetParFormatField(N, A) > 0; };
    // The short way is open only if the words can express the change. Properties such as a list,
    // "intbl", tab stops or borders have no word here that removes them: going from a list
    // paragraph to one without a list needs "pard" even if that is the one difference.
    const bool AgainstRef = D >= C && (Same(paList) || GetParFormatField(N, paList) != 0) &&
                            (Same(paKeepWithNext) || On(paKeepWithNext)) && (Same(paKeepTogether) || On(paKeepTogether)) &&
                            (Same(paPageBreakBefore) || On(paPageBreakBefore)) &&
                            (Same(paContextualSpacing) || On(paContextualSpacing)) &&
                            (Same(paNoLineNumbers) || GetParFormatField(N, paNoLineNumbers) != 1) &&
                            (Same(paOutlineLevel) || GetParFormatField(N, paOutlineLevel) != 9) &&
                            (GetParFormatField(Ref, paTabs) == 0 || Same(paTabs)) &&
                            (Same(paTableLevel) || GetParFormatField(N, paTableLevel) > 0) &&
                            GetParFormatField(Ref, paCollapsed) <= 0 && Same(paBorders) && Same(paShading);
    if (AgainstRef) WriteParFormatDiff(N, Ref);
    else {
        // "pard" puts a reader back to the default paragraph format, so from here the default is
        // the reference instead of Ref.
        Word("pard");
        WriteParFormatDiff(N, DefaultParFormat);
    }
    return true;
}

void TRtfWriter::PopFormat() {
    if (FormatStack.empty()) return;
    // Takes copies, so they stay valid when the entry is removed. They are what the reader returns
    // to when the groups close, while CurPar and CurChar hold what the text needs next: if the
    // size was 24 before the field and is 32 at its end, "fs32" is written again.
    auto [SavedPar, SavedChar] = FormatStack.back();
    FormatStack.pop_back();
    // The groups just closed took a reader back to the saved formats: bring it to the current ones.
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (CurChar[S] != SavedChar[S] && CurChar[S] != UnsetInt32) WriteCharSlot(S, CurChar[S]);
    WriteParFormat(CurPar, SavedPar);
}

void TRtfWriter::StoryReset() {
    // Gives a reader and the CurPar/CurChar pair the same starting point for the body, a header, a
    // footer, a note or a list number. Callers that do this inside a group save the pair first and
    // put it back after closing, as the reader does.
    Word("pard");
    Word("plain");
    const TCharFormat& D = Doc.DocCharFormat;
    WriteCharSlot(csFont, D[csFont]);
    WriteCharSlot(csSize, D[csSize]);
    CurPar = DefaultParFormat;
    CurChar = D;
    // After "plain" a reader has the document's default language, the one "deflang" gave.
    CurChar[csLanguage] = DefaultLanguageWritten();
}

// ---------------------------------------------------------------------------
// Header

void TRtfWriter::WriteEncryptedHeader() {
    // This header stands at the very start of the output, so Write calls it before the opening
    // brace of the RTF.
    const std::string Password = EncryptionManager().DecryptText(Doc.FileState.Password);
    uint8_t Header[EncryptedHeaderSize];
    EncryptionManager().InitEncryption(Header, Password, !ProgressSuppressed());
    W.WriteBytes(Header, int32_t(EncryptedHeaderSize));
}

void TRtfWriter::WriteFontTable() {
    const bool SavedRaw = RawMode;
    // Face names are escaped even in raw mode, so a high byte in a name goes out as a hex escape.
    RawMode = false;
    Open();
    Word("fonttbl");
    for (int32_t F : W.UsedFonts) {
        // Name and charset used when there is no font manager or it does not know the font, so
        // that every used font still gets an entry and its number stays defined.
        std::string Name = FallbackFaceName.empty() ? std::string("Times New Roman") : FallbackFaceName;
        int32_t Charset = FontCharset(F);
        if (FontManagerExists())
            if (TRegFont* Entry = FontManager().Font(F)) {
                Name = Entry->GetFaceName();
                Charset = Entry->Charset;
                // Charset 1 is the Windows default charset and says nothing about the font, so for
                // an installed font the family's charset is used. The index is checked on both
                // sides because it may lie outside the family list.
                if (Entry->Installed && Charset == 1 && Entry->FamilyIndex >= 0 &&
                    Entry->FamilyIndex < int32_t(FontManager().Families.size()))
                    Charset = FontManager().Families[size_t(Entry->FamilyIndex)]->Charset;
            }
        Open();
        WordNum("f", W.FontNumber(F));
        WordNum("fcharset", Charset);
        Space();
        WriteAnsiText(Name);
        Raw(";");
        Close();
    }
    Close();
    RawMode = SavedRaw;
}

void TRtfWriter::WriteColorTable() {
    Open();
    Word("colortbl");
    // The lone semicolon is entry 0, the automatic colour, which has no red, green or blue. The
    // loop therefore starts at index 1, and the table position of a colour equals its place in
    // W.Colors.
    Raw(";");
    Delimiter = false;
    for (size_t I = 1; I < W.Colors.size(); ++I) {
        // The lowest byte is red and the third one blue: 0x00FF8000 gives red 0, green 128 and
        // blue 255.
        const uint32_t C = uint32_t(W.Colors[I]);
        WordNum("red", C & 0xFF);
        WordNum("green", (C >> 8) & 0xFF);
        WordNum("blue", (C >> 16) & 0xFF);
        Raw(";");
        Delimiter = false;
    }
    Close();
}

void TRtfWriter::WriteStyleFormats(const TCharFormat& Char, const TParFormat& ParFormat) {
    // Writes the set slots without comparing them with CurChar and leaves CurChar as it is,
    // because a style definition does not change the format of running text.
    for (int S = 0; S < CharFormatSlotCount; ++S) WriteCharSlot(S, Char[S]);
    WriteParFormatDiff(ParFormat, ClearParFormat);
}

void TRtfWriter::WriteStyle(int32_t Index) {
    TStyle& S = *Doc.Styles->At(Index);
    Open();
    // Style 0 goes without a number, which is how a reader takes an entry of the style sheet as
    // the default paragraph style.
    if (Index > 0) WordNum("s", Index);
    if (S.HotKey != 0) {
        // Hot keys are the hot-key manager's codes: the shift byte, then the key.
        const uint32_t Key = (S.HotKey >> 8) & 0xFF;
        // A value of 0x4104 has modifier 4 and key 0x41, and is written as "ctrl" followed by the
        // letter A.
        const uint32_t Modifiers = S.HotKey & 0xFF;
        IgnorableStart("keycode");
        Space();
        if (Modifiers & 1) Word("shift");
        if (Modifiers & 4) Word("ctrl");
        if (Modifiers & 2) Word("alt");
        Space();
        // Codes 112 to 135 are the function keys F1 to F24, so 113 becomes "fn2". Another key is
        // written as its byte, which is why a space ends the modifier words before it.
        if (Key < 112 || Key > 135) W.WriteByte(uint8_t(Key));
        else WordNum("fn", Key - 111);
        Close();
    }
    // The base and next style are named only if they exist, so a stale index does not become a
    // reference to a missing entry.
    if (S.BasedOn >= 0 && Doc.Styles->At(S.BasedOn)) WordNum("sbasedon", S.BasedOn);
    if (S.NextStyle >= 0 && Doc.Styles->At(S.NextStyle)) WordNum("snext", S.NextStyle);

    // Effective formats: the style's own, completed along its based-on chain (a
    // chain that loops is cut where it comes back).
    TCharFormat Char = S.CharFormat;
    TParFormat ParFormat = S.ParFormat;
    // Starts with the style itself, so a chain that returns to it ends too: for style 5 based on 3
    // and 3 based on 5 the parent 3 is used once, then 5 is found in the list and the loop stops.
    std::vector<int32_t> Seen{Index};
    for (int32_t B = S.BasedOn; B >= 0 && std::find(Seen.begin(), Seen.end(), B) == Seen.end();) {
        const TStyle* Parent = Doc.Styles->At(B);
        if (!Parent) break;
        Seen.push_back(B);
        CharFormatFillUnset(Char, Parent->CharFormat);
        ParFormatFillUnset(ParFormat, Parent->ParFormat);
        B = Parent->BasedOn;
    }
    // What equals the defaults is taken out again so the entry stays short. The style field goes
    // too, because the number was written at the start of the entry, and an outline level of 9,
    // the value for body text, needs no word.
    CharFormatUnsetEqual(Char, DefaultCharFormat);
    ParFormatUnsetEqual(ParFormat, DefaultParFormat);
    UnsetParFormatField(ParFormat, paStyle);
    if (GetParFormatField(ParFormat, paOutlineLevel) == 9 || IsHeadingStyle(&S)) UnsetParFormatField(ParFormat, paOutlineLevel);
    WriteStyleFormats(Char, ParFormat);

    // Holds just what the style sets itself. The formats above mix own and inherited values, so
    // without this group nobody could tell which of them should follow a change of the base style.
    IgnorableStart("stloverrides");
    TParFormat Own = S.ParFormat;
    SetParFormatField(Own, paStyle, Index);
    WriteStyleFormats(S.CharFormat, Own);
    Close();
    Space();

    std::string Name = S.Name;
    // Names of these built-in styles go out in lower case, with the two ids left as they are:
    // "Heading 1" becomes "heading 1". Letters outside A to Z are not touched.
    if (S.BuiltInId >= 1 && S.BuiltInId <= 46 && S.BuiltInId != 28 && S.BuiltInId != 45)
        std::transform(Name.begin(), Name.end(), Name.begin(), [](char C) { return char(C >= 'A' && C <= 'Z' ? C + 32 : C); });
    WriteAnsiText(Name);
    Raw(";");
    Close();
}

void TRtfWriter::WriteStyleSheet() {
    StylesheetMode = true;
    // Fixes the number that the three character styles below and the note marks in the body count
    // from, so this must run before WriteBody.
    StyleCount = Doc.Styles->Count();
    Open();
    Word("stylesheet");
    for (int32_t I = 0; I < StyleCount; ++I) WriteStyle(I);
    // The character styles follow directly behind the paragraph styles. With 12 styles the default
    // gets number 12 and the two note styles, based on it, get 13 and 14.
    Raw("{\\*\\cs" + std::to_string(StyleCount) + "\\additive Default Paragraph Font;}");
    for (int Note = 0; Note < 2; ++Note) {
        Raw("{\\*\\cs" + std::to_string(StyleCount + 1 + Note) + "\\additive\\sbasedon" + std::to_string(StyleCount));
        // Raw has just written a control word, so the flag is set by hand for what comes next.
        Delimiter = true;
        const TCharFormat& F = Note == 0 ? Doc.FootnoteRefFormat : Doc.EndnoteRefFormat;
        for (int S = 0; S < CharFormatSlotCount; ++S) WriteCharSlot(S, F[S]);
        Space();
        Raw(Note == 0 ? "Footnote Reference;}" : "Endnote Reference;}");
    }
    Close();
    StylesheetMode = false;
}

void TRtfWriter::WriteListLevel(const TListLevel& Level) {
    Open();
    Word("listlevel");
    WordNum("levelstartat", Level.StartNumber);
    WordNum("levelnfc", Level.NumberStyle);
    if (Level.PictureBullet) {
        auto It = std::find(PictureBullets.begin(), PictureBullets.end(), Level.PictureBullet);
        // The number is the bullet's place in PictureBullets, counted from 0, which matches the
        // order in which WriteListTables wrote the pictures.
        if (It != PictureBullets.end()) WordNum("levelpicture", It - PictureBullets.begin());
    }
    WordNum("leveljc", Level.Alignment);
    const bool SavedRaw = RawMode;
    RawMode = false;
    Open();
    Word("leveltext");
    Space();
    // The level text begins with its own length as an escaped byte, held to 255 so that it fits.
    // Characters below 32 stand for level numbers and are escaped too: the four units 0, point, 1,
    // point give \'04\'00.\'01. and then a semicolon.
    HexEscape(uint8_t(std::min<size_t>(Level.LevelText.size(), 255)));
    for (char16_t C : Level.LevelText) {
        if (C < 32) HexEscape(uint8_t(C));
        else if (C < 128) {
            if (RtfWriterCharClass(uint8_t(C)) == 2) W.WriteByte('\\');
            W.WriteByte(uint8_t(C));
        } else {
            WordNum("u", int16_t(C));
            Raw(" ?");
        }
        Delimiter = false;
    }
    Raw(";}");
    Open();
    Word("levelnumbers");
    Space();
    // Lists where in the text the level numbers stand, counted from 1 because the length byte
    // takes place 0. For the units 0, point, 1, point the places are 1 and 3.
    for (size_t I = 0; I < Level.LevelText.size(); ++I)
        if (Level.LevelText[I] < ListLevelCount) HexEscape(uint8_t(I + 1));
    Raw(";");
    Close();
    RawMode = SavedRaw;
    WordNum("levelfollow", Level.Follow);
    if (Level.NoRestart) Word("levelnorestart");
    if (Level.Legal) Word("levellegal");
    for (int S = 0; S < CharFormatSlotCount; ++S) WriteCharSlot(S, Level.CharFormat[S]);
    TParFormat ParFormat = Level.ParFormat;
    // Unset fields are filled with the very defaults the next call compares with, so just the
    // level's own settings produce words.
    ParFormatFillUnset(ParFormat, DefaultParFormat);
    WriteParFormatDiff(ParFormat, DefaultParFormat);
    Close();
}

void TRtfWriter::WriteListTables() {
    ListTableMode = true;
    // Collects each picture once, even when several levels share it; the order of finding becomes
    // the numbering. This has to be finished before the levels are written, since they look their
    // picture up here.
    PictureBullets.clear();
    for (TAutoList* L : W.UsedLists)
        for (int32_t Level = 0; Level < L->UsedLevelCount(); ++Level)
            if (TShape* Bullet = L->Levels[size_t(Level)].PictureBullet)
                if (std::find(PictureBullets.begin(), PictureBullets.end(), Bullet) == PictureBullets.end())
                    PictureBullets.push_back(Bullet);
    IgnorableStart("listtable");
    if (!PictureBullets.empty()) {
        const bool SavedOwn = OwnDataMode;
        // List pictures go out without the extra JPEG copy whatever the mode of the write; the old
        // value is put back because pictures in the body still depend on it.
        OwnDataMode = true;
        IgnorableStart("listpicture");
        for (TShape* Bullet : PictureBullets) {
            IgnorableStart("shppict");
            WritePicture(*Bullet);
            Close();
        }
        Close();
        OwnDataMode = SavedOwn;
    }
    for (TAutoList* L : W.UsedLists) {
        Open();
        Word("list");
        if (L->SingleLevel) Word("listsimple");
        else if (L->Flags & ListFlagHybrid) Word("listhybrid");
        for (int32_t Level = 0; Level < L->UsedLevelCount(); ++Level) WriteListLevel(L->Levels[size_t(Level)]);
        // The id joins this entry to its override below, so both places must use the same sum.
        // List 3 gets id 65538 here, and its override ties that id to "ls3", the number the
        // paragraphs use.
        WordNum("listid", W.ListNumber(L) + 65535);
        Close();
    }
    Close();
    IgnorableStart("listoverridetable");
    for (TAutoList* L : W.UsedLists) {
        Open();
        Word("listoverride");
        WordNum("listid", W.ListNumber(L) + 65535);
        WordNum("listoverridecount", 0);
        WordNum("ls", W.ListNumber(L));
        Close();
    }
    Close();
    ListTableMode = false;
}

void TRtfWriter::WriteDate(const char* Name, TDateTime Value) {
    // Zero means that no date is set, so the whole group is left out.
    if (Value == 0) return;
    const TSystemTime T = DecodeDateTime(Value);
    Open();
    Word(Name);
    WordNum("yr", T.Year);
    WordNum("mo", T.Month);
    WordNum("dy", T.Day);
    WordNum("hr", T.Hour);
    WordNum("min", T.Minute);
    WordNum("sec", T.Second);
    Close();
}

void TRtfWriter::WriteInfo() {
    const TDocFileState& S = Doc.FileState;
    IgnorableStart("generator");
    Space();
    Raw(RtfGeneratorText);
    Close();
    Open();
    Word("info");
    // A safety copy lies under another name, so the name and format of the document it was made
    // from are kept inside it.
    if (IsSafeCopy()) {
        WriteIgnorableDest("autosavedorigname", R.FileName);
        WriteIgnorableDest("autosavedorigfmt", DocFormatShortName(Doc.FormatId));
    }
    const TDocProps& P = Doc.DocProps;
    // The last author counts as the operator, and the author stands in when there is none.
    const WideString& Operator = P.LastAuthor.empty() ? P.Author : P.LastAuthor;
    if (!Operator.empty()) WriteStringDest("operator", Operator);
    WriteDate("creatim", P.CreationTime);
    if (P.RevisionTime != P.CreationTime) WriteDate("revtim", P.RevisionTime);
    WriteDate("printim", P.PrintTime);
    if (!P.Title.empty()) WriteStringDest("title", P.Title);
    if (!P.Subject.empty()) WriteStringDest("subject", P.Subject);
    if (!P.Author.empty()) WriteStringDest("author", P.Author);
    WriteIgnorableDest("manager", P.Manager);
    WriteIgnorableDest("company", P.Company);
    WriteIgnorableDest("category", P.Category);
    if (!P.Keywords.empty()) WriteStringDest("keywords", P.Keywords);
    if (!P.Comments.empty()) WriteStringDest("doccomm", P.Comments);
    if (P.CharactersWithSpaces > 0) GroupNum("nofcharsws", P.CharactersWithSpaces);
    if (P.Characters > 0) GroupNum("nofchars", P.Characters);
    if (P.Words > 0) GroupNum("nofwords", P.Words);
    if (P.Pages > 0) GroupNum("nofpages", P.Pages);
    if (P.Version > 0 && !IsSelectionWrite()) GroupNum("version", P.Version);
    if (S.VizoBank && IsSafeCopy()) Word("vizobank");
    // The caret position goes into safe copies, documents with the VizoBank flag, and other writes
    // if bit 8 of the load and save options is on and this is not a copy. Positions of 0 are left
    // out.
    const bool Copy = (R.Flags & dsfCopy) != 0;
    if (IsSafeCopy() || S.VizoBank || ((Options.LoadSave.Flags & 8) && !Copy)) {
        if (Doc.Caret.Par > 0) GroupNum("dskparnr", Doc.Caret.Par);
        if (Doc.Caret.Offset > 0) GroupNum("dskcharnr", Doc.Caret.Offset);
    }
    // A target counts when it is not 0 and its end is not the largest 32-bit number. Writes
    // flagged as copies leave it out, except for safe copies, saves to a path and documents with
    // the VizoBank flag.
    const bool HasTarget = S.WritingTarget != 0 && S.WritingTargetEnd != 0x7FFFFFFF;
    if (HasTarget && (!Copy || IsSafeCopy() || S.SavingToPath || S.VizoBank)) {
        GroupNum("wrttargtype", S.WritingTargetKind);
        GroupNum("wrttarg", S.WritingTarget);
        GroupNum("wrttargrelto", S.WritingTargetRelTo);
    }
    if (S.TableSelectionCopy) GroupNum("tblseltype", S.TableSelectionKind);
    Close();
}

void TRtfWriter::WriteDocSettings() {
    const TDocFileState& S = Doc.FileState;
    // Settings equal to what RTF assumes without a word are left out: a zoom of 100, tabs every
    // 720 twips, a hyphenation zone of 360, notes that start at 1.
    if (Doc.Zoom != 100) WordNum("viewscale", Doc.Zoom);
    if (S.ZoomKind == 1) WordNum("viewzk", 2);
    else if (S.ZoomKind == 2) WordNum("viewzk", 3);
    else if (S.ZoomKind == 3 || S.ZoomKind == 4) WordNum("viewzk", 1);
    if (Doc.DefaultTab != 720) WordNum("deftab", Doc.DefaultTab);
    Word("htmautsp");
    Word("useltbaln");
    Word("alntblind");
    // The document-wide note words come from the first section of the document, not of the range.
    // WriteSectionProps writes the settings of the single sections.
    const TSection* First = Doc.Sections.empty() ? nullptr : Doc.Sections.front().get();
    if (First) {
        const TNoteSettings& F = First->FootnoteSettings;
        if (F.Placement == 1) Word("ftnbj");
        else if (F.Placement == 2) Word("ftntj");
        if (const char* Suffix = NoteStyleSuffix(F.NumberStyle)) Word(("ftnn" + std::string(Suffix)).c_str());
        if (F.StartNumber != 1) WordNum("ftnstart", F.StartNumber);
        // Only the low byte holds the restart mode, so the rest is masked off before the
        // comparison.
        if ((F.RestartMode & 0xFF) == 1) Word("ftnrestart");
        else if ((F.RestartMode & 0xFF) == 2) Word("ftnrstpg");
    }
    if (Doc.HyphenateAuto) WordNum("hyphauto", 1);
    if (!Doc.HyphenateCaps) WordNum("hyphcaps", 0);
    if (Doc.HyphenationZone != 360) WordNum("hyphhotz", Doc.HyphenationZone);
    if (Doc.HyphenationLimit != 0) WordNum("hyphconsec", Doc.HyphenationLimit);
    if (First) {
        const TNoteSettings& E = First->EndnoteSettings;
        if (E.Placement == 0) Word("aendnotes");
        else if (E.Placement == 3) Word("aenddoc");
        if (const char* Suffix = NoteStyleSuffix(E.NumberStyle)) Word(("aftnn" + std::string(Suffix)).c_str());
        if (E.StartNumber != 1) WordNum("aftnstart", E.StartNumber);
        if ((E.RestartMode & 0xFF) == 1) Word("aftnrestart");
    }
}

// ---------------------------------------------------------------------------
// Sections, headers and footers

bool TRtfWriter::StoryIsEmpty(const TField* Story) {
    // Empty means no story, a missing paragraph, or one paragraph of length 1 or less, which
    // leaves room for its mark alone. A story of two paragraphs counts as filled even if both are
    // blank.
    if (!Story) return true;
    if (Story->Range.Start.Par != Story->Range.End.Par) return false;
    const TPar* P = Doc.Par(Story->Range.Start.Par);
    return !P || P->Length() <= 1;
}

void TRtfWriter::WriteStoryPars(int32_t First, int32_t Last, int32_t LastEnd) {
    // A table in a header, footer or note goes out as a table (rows and "intbl")
    // whatever the written range of the text holds.
    const bool SavedHasTables = RangeHasTables;
    for (int32_t I = First; I <= Last && I < Doc.ParCount(); ++I)
        if (Doc.IsTablePar(I)) RangeHasTables = true;
    // LastEnd applies to the last paragraph: headers and footers pass -1 and write it whole, notes
    // pass an offset that leaves out its mark. Both loops also stop at the end of the document.
    for (int32_t I = First; I <= Last && I < Doc.ParCount(); ++I) WriteParagraph(I, -1, I == Last ? LastEnd : -1);
    RangeHasTables = SavedHasTables;
}

void TRtfWriter::WriteHeaderFooter(TSection& Section, int Slot, const char* Name, bool First) {
    TField* Story = Section.HeaderFooters[size_t(Slot)];
    if (!Story) return;
    if (IsSelectionWrite() && Doc.EditedHeaderFooter) return;
    // A section whose end is not inside the range is not written as a section, so its headers and
    // footers are left out too.
    if (!Section.EndsBeforePos(R.Range.End.Par, R.Range.End.Offset)) return;
    // An empty story can be dropped in the first section, as nothing precedes it. A later section
    // has to write it, because without one a reader carries on the header or footer of the section
    // before.
    if (First && StoryIsEmpty(Story)) return;
    const TParFormat SavedPar = CurPar;
    const TCharFormat SavedChar = CurChar;
    Open();
    Word(Name);
    StoryReset();
    WriteStoryPars(Story->Range.Start.Par, Story->Range.End.Par, -1);
    Close();
    CurPar = SavedPar;
    CurChar = SavedChar;
}

void TRtfWriter::WriteHeadersFooters(TSection& S, bool First) {
    // An even-page header splits the pair into "headerr" and "headerl". Without one, or with an
    // empty one in the first section, the normal header goes out as "header" for all pages. The
    // footers below follow the same rule.
    const TField* LeftHeader = S.HeaderFooters[hfEvenHeader];
    if (!LeftHeader || (StoryIsEmpty(LeftHeader) && First)) WriteHeaderFooter(S, hfHeader, "header", First);
    else {
        WriteHeaderFooter(S, hfHeader, "headerr", First);
        WriteHeaderFooter(S, hfEvenHeader, "headerl", First);
    }
    WriteHeaderFooter(S, hfFirstHeader, "headerf", First);
    const TField* LeftFooter = S.HeaderFooters[hfEvenFooter];
    if (!LeftFooter || (StoryIsEmpty(LeftFooter) && First)) WriteHeaderFooter(S, hfFooter, "footer", First);
    else {
        WriteHeaderFooter(S, hfFooter, "footerr", First);
        WriteHeaderFooter(S, hfEvenFooter, "footerl", First);
    }
    WriteHeaderFooter(S, hfFirstFooter, "footerf", First);
}

void TRtfWriter::WriteSectionProps(TSection& S, bool First, bool WithStories) {
    TPageParams Ref{};
    if (!First && RefSection) Ref = RefSection->PageParams;
    const TPageParams& P = S.PageParams;
    // The first section gives the document's page values and writes them whether or not they
    // differ; a later one uses the section words and writes differences. If the first width is
    // 11906, "paperw11906" goes out, and a later section writes "pgwsxn16838" for a width of 16838
    // but nothing for 11906.
    auto Put = [&](int32_t Value, int32_t RefValue, const char* FirstWord, const char* LaterWord) {
        if (Value != RefValue || First) WordNum(First ? FirstWord : LaterWord, Value);
    };
    Put(P.PageWidth, Ref.PageWidth, "paperw", "pgwsxn");
    Put(P.PageHeight, Ref.PageHeight, "paperh", "pghsxn");
    Put(P.LeftMargin, Ref.LeftMargin, "margl", "marglsxn");
    Put(P.RightMargin, Ref.RightMargin, "margr", "margrsxn");
    Put(P.TopMargin, Ref.TopMargin, "margt", "margtsxn");
    Put(P.BottomMargin, Ref.BottomMargin, "margb", "margbsxn");
    if (P.Orientation == 1) Word("lndscpsxn");
    if (First && P.MirrorMargins) Word("margmirror");
    if (P.HeaderDistance != 720) WordNum("headery", P.HeaderDistance);
    if (P.FooterDistance != 720) WordNum("footery", P.FooterDistance);
    if (First && P.FacingPages) Word("facingp");
    if (P.TitlePage) Word("titlepg");
    if (P.NoEndnotesHere == 0) Word("endnhere");

    // Style 1 and values outside the list share the last case, lower-case letters.
    switch (S.PageNumberStyle) {
        case 0: Word("pgndec"); break;
        case 2: Word("pgnucltr"); break;
        case 3: Word("pgnlcrm"); break;
        case 4: Word("pgnucrm"); break;
        default: Word("pgnlcltr"); break;
    }
    // -1 stands for numbering that runs on from the section before; another value restarts the
    // numbering there.
    if (S.PageNumberStart == -1) Word("pgncont");
    else {
        Word("pgnrestart");
        WordNum("pgnstarts", S.PageNumberStart);
    }

    const TSectionFormat& F = S.SectFormat;
    if (F.ColumnCount > 1) {
        WordNum("cols", F.ColumnCount);
        if (F.ColumnSpacing != 720) WordNum("colsx", F.ColumnSpacing);
        // Single widths are needed only for unequal columns. Columns count from 1 in the output,
        // and the last one has no gap behind it: of three columns, the first two get "colsr".
        if (!F.EqualColumns)
            for (int32_t I = 0; I < std::min(F.ColumnCount, MaxColumns); ++I) {
                WordNum("colno", I + 1);
                WordNum("colw", F.Columns[size_t(I)].Width);
                if (I + 1 < F.ColumnCount) WordNum("colsr", F.Columns[size_t(I)].SpaceAfter);
            }
        if (F.LineBetween) Word("linebetcol");
    }

    // Left out when a field made it necessary to restate a section whose headers and footers are
    // already in the output.
    if (WithStories) WriteHeadersFooters(S, First);

    const TNoteSettings& Fn = S.FootnoteSettings;
    if (Fn.Placement == 1) Word("sftnbj");
    else if (Fn.Placement == 2) Word("sftntj");
    WordNum("sftnstart", Fn.StartNumber);
    const int32_t FnRestart = Fn.RestartMode & 0xFF;
    Word(FnRestart == 0 ? "sftnrstcont" : FnRestart == 1 ? "sftnrestart" : "sftnrstpg");
    if (const char* Suffix = NoteStyleSuffix(Fn.NumberStyle)) Word(("sftnn" + std::string(Suffix)).c_str());
    const TNoteSettings& En = S.EndnoteSettings;
    WordNum("saftnstart", En.StartNumber);
    if ((En.RestartMode & 0xFF) == 0) Word("saftnrstcont");
    else if ((En.RestartMode & 0xFF) == 1) Word("saftnrestart");
    if (const char* Suffix = NoteStyleSuffix(En.NumberStyle)) Word(("saftnn" + std::string(Suffix)).c_str());

    if (P.LineNumberCountBy > 0) {
        WordNum("linemod", P.LineNumberCountBy);
        if (P.LineNumberDistance != 0) WordNum("linex", P.LineNumberDistance);
        if (P.LineNumberStart > 1) WordNum("linestarts", P.LineNumberStart);
        if (P.LineNumberRestart == 1) Word("linerestart");
        else if (P.LineNumberRestart == 2) Word("linecont");
    }
    // Marks a section whose end lies inside the written range, as opposed to one that the range
    // cuts off.
    if (S.EndsBeforePos(R.Range.End.Par, R.Range.End.Offset)) Word("sectfullsaved");
}

// ---------------------------------------------------------------------------
// Pictures and shapes

void TRtfWriter::WritePicture(TShape& Shape) {
    TDocGraphic* G = Shape.Picture.get();
    Open();
    Word("pict");
    if (Shape.Props.WrapKind == 0) {
        const std::string Props = Shape.Props.SaveToRtf();
        if (!Props.empty()) {
            IgnorableStart("picprop");
            Raw(Props);
            Close();
        }
    }
    TMemory Bytes;
    // The bytes stay in this local object, and Data points into it until the end of the method.
    // Without a graphic, or with an empty one, the group still goes out with its sizes but holds
    // no picture data.
    if (G) Bytes.AssignText(G->ReadData());
    const TMemory* Data = Bytes.Size > 0 ? &Bytes : nullptr;
    const uint8_t Form = G ? G->Kind : pkMetafile;
    // Pictures go out in their own form; a metafile keeps its own kind. (Turning
    // bitmaps into Windows-metafile bits has no converter here.)
    if (Form == pkJpeg) Word("jpegblip");
    else if (Form == pkPng) Word("pngblip");
    else if (Data && IsEnhancedMetafile(*Data)) Word("emfblip");
    else WordNum("wmetafile", 8);

    int32_t GoalW = Shape.Props.GoalWidth;
    int32_t H = Shape.Props.GoalHeight;
    if (Shape.IsHorizontalRule()) {
        // A horizontal rule takes its height from its own property instead of the goal height, and
        // 30 twips replace a value outside 2 to 31680.
        H = Shape.Props.GetProp(spDxHeightHR);
        if (H < 2 || H > 31680) H = 30;
    }
    // The goal sizes are in twips, 1440 to the inch, while "picw" and "pich" are given in
    // hundredths of a millimetre, 2540 to the inch: 720 becomes 1270.
    WordNum("picw", MulDiv(GoalW, 2540, 1440));
    WordNum("pich", MulDiv(H, 2540, 1440));
    WordNum("picwgoal", GoalW);
    WordNum("pichgoal", H);
    // The fit-to-page scale takes the place of both own scales. Otherwise a scale is written if it
    // is above 0 and not 100, the value assumed without a word.
    if (Shape.Props.FitToPage && Shape.Props.FitToPageScale > 0) {
        WordNum("picscalex", Shape.Props.FitToPageScale);
        WordNum("picscaley", Shape.Props.FitToPageScale);
    } else {
        if (Shape.Props.ScaleX > 0 && Shape.Props.ScaleX != 100) WordNum("picscalex", Shape.Props.ScaleX);
        if (Shape.Props.ScaleY > 0 && Shape.Props.ScaleY != 100) WordNum("picscaley", Shape.Props.ScaleY);
    }
    if (Shape.Props.FitToPage) Word("zoomtofitpage");
    Space();
    if (Data && Data->Size > 0) {
        // A JPEG written to memory gets its bytes twice, first in a group that other readers skip
        // and then as the picture itself, unless OwnDataMode is set.
        if (!OwnDataMode && Form == pkJpeg && R.ToMemory) {
            IgnorableStart("jpegdata");
            Space();
            WriteHexBytes(Data->Data, Data->Size);
            Close();
        }
        WriteHexBytes(Data->Data, Data->Size);
    }
    Close();
}

void TRtfWriter::WriteShape(TShape& Shape, int32_t AnchorPar) {
    // Opens two groups, which the last Raw of this method closes. Both this text and the later one
    // with the "shpbxignore" words end in a control word, so Delimiter is set by hand.
    Raw("{\\shp{\\*\\shpinst");
    Delimiter = true;
    const TShapeProps& Props = Shape.Props;
    const TRect& Rect = Props.StoredRect;
    WordNum("shpleft", Rect.Left);
    WordNum("shptop", Rect.Top);
    WordNum("shpright", Rect.Right);
    WordNum("shpbottom", Rect.Bottom);
    // The rectangle on its page: where the layout put it, else as it was read.
    const TRect& Page = Shape.PageRect == TRect{} ? Shape.StoredPageRect : Shape.PageRect;
    if (!(Page == TRect{})) {
        const int32_t PosH = Props.GetProp(spPosH), PosV = Props.GetProp(spPosV);
        // The edges on the page are left out, for each direction by itself, when the position
        // property is 1 to 3.
        if (PosH < 1 || PosH > 3) {
            WordNum("shpleftpg", Page.Left);
            WordNum("shprightpg", Page.Right);
        }
        if (PosV < 1 || PosV > 3) {
            WordNum("shptoppg", Page.Top);
            WordNum("shpbottompg", Page.Bottom);
        }
    }
    WordNum("shpfhdr", Doc.StoryOfPar(AnchorPar) == stHeadersFooters ? 1 : 0);
    WordNum("shpwr", Props.WrapKind);
    WordNum("shpwrk", Props.WrapSide);
    WordNum("shpz", Props.ZOrder);
    Raw("\\shpbxignore\\shpbyignore");
    Delimiter = true;
    // The properties in id order, with the picture and the wrap polygon in their places.
    std::vector<std::pair<int32_t, int32_t>> Pairs;
    // The list holds id and value in turn, so a leftover single number at the end is not read.
    for (size_t I = 0; I + 1 < Props.Pairs.size(); I += 2) Pairs.emplace_back(Props.Pairs[I], Props.Pairs[I + 1]);
    auto AddInPlace = [&Pairs](int32_t Id) {
        // Inserts in front of the first larger id, which keeps the order as long as the stored
        // pairs are sorted: with ids 5 and 9 present, 7 lands between them. The value 0 is not
        // written, because the loop below puts out the picture or the polygon in its place.
        Pairs.insert(std::find_if(Pairs.begin(), Pairs.end(), [Id](const auto& Pair) { return Pair.first > Id; }),
                     {Id, 0});
    };
    if (Shape.Picture) AddInPlace(spPib);
    if (Props.HasWrapPolygon()) AddInPlace(spWrapPolygonVertices);
    for (const auto& [Id, Value] : Pairs) {
        if (Id == spPib) {
            Raw("{\\sp{\\sn pib}{\\sv ");
            Delimiter = false;
            WritePicture(Shape);
            Raw("}}");
        } else if (Id == spWrapPolygonVertices) {
            // The outline is closed by repeating its first point: four points are announced as 5,
            // and the fifth is point 4 % 4, which is point 0. Count must not be 0 here, since it
            // is the divisor.
            const int32_t Count = Props.WrapPointCount();
            std::string Text = "{\\sp{\\sn pWrapPolygonVertices}{\\sv 8;" + std::to_string(Count + 1);
            for (int32_t Point = 0; Point <= Count; ++Point) {
                const TPoint P = Props.WrapPoint(Point % Count);
                Text += ";(" + std::to_string(P.X) + "," + std::to_string(P.Y) + ")";
            }
            Raw(Text + "}}");
        } else {
            // A property without a known name cannot be written in this form and is passed over.
            const std::string Name = ShapePropNameById(Id);
            if (!Name.empty()) Raw("{\\sp{\\sn " + Name + "}{\\sv " + std::to_string(Value) + "}}");
        }
    }
    Raw("}}");
    Delimiter = false;
}

// ---------------------------------------------------------------------------
// Notes and fields

void TRtfWriter::WriteNote(TField* NoteRef) {
    // Cleared before the note text is written. That text runs through WriteParContent, which
    // writes a pending note behind its first character, so the same note would otherwise start
    // again inside itself.
    PendingNote = nullptr;
    TField* Text = NoteRef->LinkedField;
    if (!Text) return;
    const TParFormat SavedPar = CurPar;
    const TCharFormat SavedChar = CurChar;
    TPar* SavedParPtr = CurrentPar;
    const int32_t SavedIndex = CurrentParIndex;
    Open();
    Word("footnote");
    if (Text->IsEndnote) Word("ftnalt");
    StoryReset();
    const TDocRange& Range = Text->Range;
    const int32_t LastLength = Doc.ParLength(Range.End.Par);
    // The last paragraph goes out without its mark, as the end of the group ends it: with a length
    // of 12 the end offset is 11.
    WriteStoryPars(Range.Start.Par, Range.End.Par, std::max(0, LastLength - 1));
    // The format of the left-out mark is still written, so that it is not lost with the mark.
    const TCharFormat End = Doc.GetParCharFormat(Range.End.Par, std::max(0, LastLength - 1));
    WriteCharDiff(End);
    Close();
    // Closing the group took the reader back to the formats outside the note. The current
    // paragraph is put back as well, because the rest of the outer paragraph is still to come and
    // EndDropCapFrame reads it.
    CurPar = SavedPar;
    CurChar = SavedChar;
    CurrentPar = SavedParPtr;
    CurrentParIndex = SavedIndex;
}

void TRtfWriter::AfterPositionWritten() {
    // Called behind each character or picture of the text that can be a note's mark, so the note
    // follows its mark directly.
    if (PendingNote) WriteNote(PendingNote);
}

void TRtfWriter::WriteFieldMark(TField* F, bool Start, TPar& P, int32_t ItemIndex, bool WholePar) {
    if (!F || (R.Flags & dsfFieldResultsOnly)) return;
    auto IsOpen = [&] { return std::find(OpenFields.begin(), OpenFields.end(), F) != OpenFields.end(); };
    auto Forget = [&] { OpenFields.erase(std::find(OpenFields.begin(), OpenFields.end(), F)); };
    switch (F->Kind) {
        case fkField:
            if (Start) {
                const int32_t StartFont = CurChar[csFont];
                const int32_t StartLanguage = CurChar[csLanguage];
                // The formats are saved before the brace, so they match what the reader falls back
                // to when the field's groups close.
                PushFormat();
                Open();
                // The format of the first result character: the items right after the start.
                TCharFormat Result = CurChar;
                for (int32_t I = ItemIndex + ContentItemSize; I + ContentItemSize <= P.Content.Size;) {
                    const uint8_t* D = P.Content.Data + I;
                    if (D[0] != 0 || !IsCharFormatCode(D[1])) break;
                    Result[D[1]] = ItemValueAt(D);
                    I += ContentItemSize;
                }
                // Starts at slot 1 and leaves the font to the two "f" words below: the instruction
                // keeps the font in front of the field, the result gets its own.
                WriteCharDiff(Result, 1);
                // Together with the brace from Open, two groups stay open around the instruction
                // and two more are opened for it and closed again; the result then opens two of
                // its own. That makes four for the end of the field to close.
                Raw("{\\field{\\*\\fldinst{");
                Delimiter = false;
                WordNum("f", W.FontNumber(StartFont));
                if (IsDateFieldType(F->FieldType) && Result[csLanguage] != StartLanguage) WordNum("lang", Result[csLanguage]);
                // The first space ends the control word and the second one belongs to the
                // instruction text.
                Raw("  ");
                Delimiter = false;
                WriteWideText(F->CodeText);
                Raw(" }}{\\fldrslt{");
                Delimiter = false;
                WordNum("f", W.FontNumber(Result[csFont]));
                // The result's text starts in that font for a reader too.
                CurChar[csFont] = Result[csFont];
                // The instruction already names the character, so the text of the result is held
                // back until the end of the field.
                if (F->FieldType == ftSymbol) SuppressText = true;
                OpenFields.push_back(F);
            } else if (IsOpen()) {
                SuppressText = false;
                Raw("}}}}");
                Delimiter = false;
                // Must follow the closing braces: PopFormat compares the format saved at the start
                // with the current one and writes again what the reader has just lost.
                PopFormat();
                Forget();
                // A field that spans a section break: the section after it is restated.
                const TDocPos End = F->Range.End;
                int32_t After = End.Par;
                // A field that ends at the very end of its paragraph is followed by the next one:
                // an end in paragraph 7 at an offset equal to its length makes After 8. The last
                // paragraph of the document has no successor and stays.
                if (End.Offset >= Doc.ParLength(End.Par) && End.Par < Doc.ParCount() - 1) ++After;
                TSection* StartSection = Doc.SectionOfPar(F->Range.Start.Par);
                TSection* AfterSection = Doc.SectionOfPar(After);
                // Applies only when the field began in an earlier section. The section words
                // written at the break stood inside the field's groups, so the reader dropped them
                // when those closed.
                if (StartSection && AfterSection && StartSection != AfterSection &&
                    StartSection->FirstPar < AfterSection->FirstPar) {
                    // Its headers and footers went out at the break itself: read twice,
                    // the section would get a second copy of each.
                    Word("sectd");
                    WriteSectionProps(*AfterSection, false, false);
                    WriteBreakKind(*StartSection);
                }
            }
            break;
        case fkBookmark:
            // Hidden bookmarks leave no trace in the output, neither at the start nor at the end.
            if (F->NoteFlags & nfHiddenBookmark) break;
            if (Start) {
                IgnorableStart("bkmkstart");
                Space();
                WriteWideText(F->CodeText);
                Close();
                OpenFields.push_back(F);
            } else if (IsOpen()) {
                IgnorableStart("bkmkend");
                Space();
                WriteWideText(F->CodeText);
                Close();
                Forget();
            }
            break;
        case fkNoteRef:
            if (Start) {
                // The note text has to wait, since its mark is the next character. Only the style
                // of the mark goes out now.
                PendingNote = F;
                const bool Endnote = F->LinkedField && F->LinkedField->IsEndnote;
                WordNum("cs", StyleCount + (Endnote ? 2 : 1));
                OpenFields.push_back(F);
            } else if (IsOpen()) {
                // If no character came between start and end, the note is still pending and is
                // written here, so it does not attach to later text.
                if (PendingNote == F) WriteNote(F);
                WordNum("cs", StyleCount);
                Forget();
            }
            break;
        case fkNoteNumber: {
            const int32_t Story = Doc.StoryOfPar(P.Index);
            // The number field has a meaning only inside a footnote or endnote story; elsewhere it
            // writes nothing and is not entered in OpenFields.
            if (Story != stFootnotes && Story != stEndnotes) break;
            if (Start) {
                // Where a reader finds the style word is where the number's field
                // starts; the format items that follow the start in the text (the
                // note's font) go first, as they do for a mark without the field.
                PendingMarkStyle = StyleCount + (Story == stFootnotes ? 1 : 2);
                OpenFields.push_back(F);
            } else if (IsOpen()) {
                WordNum("cs", StyleCount);
                Forget();
            }
            break;
        }
        case fkAnchored:
            // The shape goes out at the start of its anchor, and only if the whole paragraph is
            // written, so selecting part of the text does not take the shape along.
            if (Start && WholePar && F->FieldObject) WriteShape(*F->FieldObject, P.Index);
            break;
        case fkDropCap:
            // Drop cap ends that did not go through WriteDropCapFrame are ignored; there is no
            // frame to close for them.
            if (!Start && F == DropCapWriting) EndDropCapFrame();
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Paragraphs

void TRtfWriter::WriteSpecialChar(int32_t Code) {
    switch (Code) {
        case tcParMark:
            if (RawMode) {
                // A backslash in front of a carriage return means the same to a reader as "par".
                Raw("\\\r");
                Delimiter = false;
            } else Word("par");
            break;
        case tcColumnBreak: Word("column"); break;
        case tcLineBreak: Word("line"); break;
        case tcPageBreak: Word("page"); break;
        case tcTab: Word("tab"); break;
        // This and the two other marks with a backslash and one sign end by themselves, so text
        // may follow without a space.
        case tcNoBreakSpace: Raw("\\~"); Delimiter = false; break;
        case tcNoBreakHyphen: Raw("\\_"); Delimiter = false; break;
        case tcEmDash: Word("emdash"); break;
        case tcEnDash: Word("endash"); break;
        case tcSoftHyphen: Raw("\\-"); Delimiter = false; break;
        case tcAutoNoteNumber: Word("chftn"); break;
        case tcEnSpace:
        case tcEmSpace:
        case tcQuarterEmSpace:
            if (!SuppressText) {
                WordNum("u", Code == tcEnSpace ? 8194 : Code == tcEmSpace ? 8195 : 8197);
                Raw("  ");
                Delimiter = false;
            }
            break;
        default: break;
    }
}

void TRtfWriter::WriteBorder(const TBorderLine& Border, const char* Side, bool ParSide) {
    Word(Side);
    static const std::pair<int32_t, const char*> Styles[] = {
        {2, "brdrth"},          {3, "brdrdb"},        {5, "brdrhair"},     {6, "brdrdot"},       {7, "brdrdash"},
        {8, "brdrdashd"},       {9, "brdrdashdd"},    {10, "brdrtriple"},  {11, "brdrtnthsg"},   {12, "brdrthtnsg"},
        {13, "brdrtnthtnsg"},   {14, "brdrtnthmg"},   {15, "brdrthtnmg"},  {16, "brdrtnthtnmg"}, {17, "brdrtnthlg"},
        {18, "brdrthtnlg"},     {19, "brdrtnthtnlg"}, {20, "brdrwavy"},    {21, "brdrwavydb"},   {22, "brdrdashsm"},
        {23, "brdrdashdotstr"}, {24, "brdremboss"},   {25, "brdrengrave"}, {26, "brdroutset"},   {27, "brdrinset"},
        {255, "brdrnone"}};
    // The plain single line is used for a style number that is not in the table.
    const char* Name = "brdrs";
    for (const auto& [Id, Text] : Styles)
        if (Id == Border.Style) Name = Text;
    Word(Name);
    // No line has no width, colour or distance, so nothing follows "brdrnone".
    if (Border.Style == 255) return;
    WordNum("brdrw", Border.Width);
    if (Border.Color != ColorAutomatic) WordNum("brdrcf", W.ColorIndex(Border.Color));
    // Only paragraph sides take a distance to the text; table cells use their paddings for it.
    if (ParSide) WordNum("brsp", Border.Spacing);
}

void TRtfWriter::WriteRowDefinition(int32_t Index) {
    TTableRow* Row = Doc.GetTableRow(Index);
    if (!Row) return;
    const TTableRowFormat& F = Row->Format;
    // Clears the row settings of the reader, so the words below need to name only what differs
    // from an empty row. WriteParagraph calls this in front of the row's first written paragraph.
    Word("trowd");
    if (F.HeaderRow) Word("trhdr");
    if (F.KeepTogether) Word("trkeep");
    if (F.Alignment == 1) Word("trqc");
    else if (F.Alignment == 2) Word("trqr");
    WordNum("trgaph", F.Paddings[0]);
    WordNum("trleft", Row->LeftEdge);
    if (F.Height != 0) WordNum("trrh", F.Height);
    TDocRange RowRange;
    Doc.GetRowRange(Index, RowRange);
    // A row of a header, footer or note is written whole: the range limits the text only.
    const bool StoryRow = Doc.StoryOfPar(Index) != Doc.StoryOfPar(R.Range.Start.Par);
    // The preferred width belongs to the complete row and is left out below when the range cuts
    // the row short, as it would be too wide for the cells that remain.
    const bool WholeRow = StoryRow || (RowRange.Start.Par >= R.Range.Start.Par && RowRange.End.Par <= R.Range.End.Par);
    const int32_t Preferred = F.PreferredWidth != 0 ? F.PreferredWidth : Row->PercentWidth;
    if (WholeRow && Preferred != 0) {
        Raw("\\trftsWidth2\\trwWidth" + std::to_string(Preferred));
        Delimiter = true;
    }
    if (F.Background != ColorAutomatic && F.Background != UnsetInt32) WordNum("trcbpat", W.ColorIndex(F.Background));
    static const char* const RowPaddings[4][2] = {{"trpaddfl", "trpaddl"}, {"trpaddft", "trpaddt"}, {"trpaddfr", "trpaddr"}, {"trpaddfb", "trpaddb"}};
    for (int Side : {3, 0, 2, 1}) {
        // The number 3 says that the padding behind it is in twips.
        WordNum(RowPaddings[Side][0], 3);
        WordNum(RowPaddings[Side][1], F.Paddings[size_t(Side)]);
    }
    // The cells the range covers in this row.
    int32_t FirstCell = 0, LastCell = int32_t(Row->Cells.size()) - 1;
    // A range that starts or ends inside the row limits the definition to the cells it touches, so
    // the definitions match the cell contents that follow.
    if (!StoryRow && RowRange.Start.Par < R.Range.Start.Par) FirstCell = std::max(0, Doc.CellIndexInRow(R.Range.Start.Par));
    if (!StoryRow && RowRange.End.Par > R.Range.End.Par) LastCell = std::min(LastCell, Doc.CellIndexInRow(R.Range.End.Par));
    // A damaged row record may hold fewer cells than the row has cell ends:
    // nothing is read past its cells.
    FirstCell = std::min(FirstCell, int32_t(Row->Cells.size()));
    // The edges are moved so that the first written cell starts at 0. With edges 2000, 4000 and
    // 6000 and the range beginning in the second cell, Base is 2000 and the two written edges are
    // 2000 and 4000.
    const int32_t Base = FirstCell > 0 ? Row->Cells[size_t(FirstCell - 1)].RightEdge : 0;
    for (int32_t C = FirstCell; C <= LastCell; ++C) {
        const TTableCell& Cell = Row->Cells[size_t(C)];
        const TTableCellFormat& CF = Cell.Format;
        if (Cell.FirstMerged) Word("clvmgf");
        else if (Cell.Merged) Word("clvmrg");
        if (CF.RelativeWidth) Word("clrltvwdth");
        // Borders are kept left, top, right, bottom; they are written top, left, bottom, right.
        static const std::pair<int, const char*> CellSides[] = {{1, "clbrdrt"}, {0, "clbrdrl"}, {3, "clbrdrb"}, {2, "clbrdrr"}};
        for (const auto& [Side, SideWord] : CellSides) {
            const TBorderLine& B = CF.Borders[size_t(Side)];
            // A side without a line ("none" as the repair after reading leaves
            // it) needs no words: read back, it is none again.
            if (B.Style != 0 && B.Style != 255) WriteBorder(B, SideWord, false);
        }
        // Paddings are kept top, left, right, bottom. As other programs write
        // and read them, "clpadl" holds the top padding and "clpadt" the left one.
        if (CF.Paddings[0] != UnsetInt32) WordNum("clpadl", CF.Paddings[0]);
        if (CF.Paddings[1] != UnsetInt32) WordNum("clpadt", CF.Paddings[1]);
        if (CF.Paddings[3] != UnsetInt32) WordNum("clpadb", CF.Paddings[3]);
        if (CF.Paddings[2] != UnsetInt32) WordNum("clpadr", CF.Paddings[2]);
        if (CF.Paddings[0] != UnsetInt32) WordNum("clpadfl", 3);
        if (CF.Paddings[1] != UnsetInt32) WordNum("clpadft", 3);
        if (CF.Paddings[3] != UnsetInt32) WordNum("clpadfb", 3);
        if (CF.Paddings[2] != UnsetInt32) WordNum("clpadfr", 3);
        if (CF.VerticalAlign == 1) Word("clvertalc");
        else if (CF.VerticalAlign == 2) Word("clvertalb");
        if (CF.Background != ColorAutomatic && CF.Background != UnsetInt32) WordNum("clcbpat", W.ColorIndex(CF.Background));
        // "cellx" completes the definition of one cell, so the words that describe the cell must
        // stand in front of it.
        WordNum("cellx", Cell.RightEdge - Base);
    }
}

// Tells whether a format change can be written as a group: the change from Before to After must be
// followed by text and then by format items that set the changed slots back. For a, bold on, b,
// bold off, c the answer is true and the output is a{\b b}c, which needs no word to end the bold.
bool TRtfWriter::RunReverts(const TPar& P, int32_t RunEnd, int32_t EndByte, const TCharFormat& Before,
                            const TCharFormat& After) {
    // The character style slot writes no words, so it neither makes nor breaks a group.
    bool Changed = false;
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (S != csCharStyle && After[S] != Before[S]) Changed = true;
    if (!Changed) return false;
    const uint8_t* D = P.Content.Data;
    bool TextBetween = false;
    for (int32_t I = RunEnd; I < EndByte;) {
        if (D[I] != 0) {
            TextBetween = true;
            I += FindZeroByte(D + I, EndByte - I);
            continue;
        }
        if (I + ContentItemSize > EndByte) return false;
        const uint8_t Code = D[I + 1];
        // Characters count as text. Items that are neither characters nor formats, such as field
        // marks, pictures, section breaks and paragraph ends, rule the group out, because their
        // own groups or resets would cross its braces.
        if (Code == icUnicodeChar || (Code == icSpecialChar && !IsParEndTextCode(uint8_t(ItemValueAt(D + I))))) {
            TextBetween = true;
            I += ContentItemSize;
            continue;
        }
        if (!IsCharFormatCode(Code)) return false;
        // Two runs of format items without text between them are not worth a group.
        if (!TextBetween) return false;
        // The next run of format items: it must set every changed slot back.
        TCharFormat Next = After;
        // Begins with After and applies the whole next run, so the last item for a slot counts.
        // Slots that the run changes in addition do not matter here; WriteParContent writes them
        // after closing the group.
        for (; I + ContentItemSize <= EndByte && D[I] == 0 && IsCharFormatCode(D[I + 1]); I += ContentItemSize)
            Next[D[I + 1]] = ItemValueAt(D + I);
        for (int S = 0; S < CharFormatSlotCount; ++S)
            if (S != csCharStyle && After[S] != Before[S] && Next[S] != Before[S]) return false;
        return true;
    }
    return false;
}

void TRtfWriter::WriteParContent(TPar& P, int32_t Start, int32_t End, bool WholePar) {
    // A non-zero byte in the content is a character. A zero byte starts an item of ContentItemSize
    // bytes, with its code in the second byte and its value read by ItemValueAt; all the scans
    // below step by this rule.
    const uint8_t* D = P.Content.Data;
    const int32_t Size = P.Content.Size;
    // The character format of the first character.
    TCharFormat First = DefaultCharFormat;
    int32_t I = 0;
    // The content holds formats as changes from the default, so First starts there and not from
    // CurChar. A whole paragraph needs just the items at its front, which are used up here; a part
    // of one needs every item before its start replayed.
    if (WholePar) {
        for (; I + ContentItemSize <= Size && D[I] == 0 && IsCharFormatCode(D[I + 1]); I += ContentItemSize)
            First[D[I + 1]] = ItemValueAt(D + I);
    } else {
        const int32_t StartByte = P.ContentIndexOf(Start);
        for (int32_t J = 0; J < StartByte;) {
            if (D[J] != 0) {
                J += FindZeroByte(D + J, StartByte - J);
                continue;
            }
            if (IsCharFormatCode(D[J + 1])) First[D[J + 1]] = ItemValueAt(D + J);
            J += ContentItemSize;
        }
        I = StartByte;
        // The fields that open right in front of the first character belong to the
        // range (deleting it takes their starts), as the ends that follow its last
        // character do: a field selected from its first character goes with it.
        for (int32_t J = StartByte - ContentItemSize; J >= 0 && D[J] == 0 && IsZeroWidthCode(D[J + 1]) &&
                                                      (D[J + 1] == icFieldStart || IsCharFormatCode(D[J + 1]));
             J -= ContentItemSize)
            if (D[J + 1] == icFieldStart) I = J;
    }
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (First[S] != CurChar[S] && First[S] != UnsetInt32) {
            WriteCharSlot(S, First[S]);
            CurChar[S] = First[S];
        }
    // Where the written content ends: after the character before End and the field
    // ends that follow it.
    int32_t EndByte = Size;
    // A negative end, or one at or past the length, writes everything up to Size. An end of 0
    // leaves EndByte at I, so nothing is written.
    if (End >= 0 && End < P.Length()) {
        EndByte = I;
        if (End > 0) {
            const int32_t Last = P.ContentIndexOf(End - 1);
            // A text character takes one byte and an item ContentItemSize bytes. With End at 3 the
            // last character is number 2, and the end lies directly behind it.
            EndByte = Last + (D[Last] != 0 ? 1 : ContentItemSize);
            for (int32_t J = EndByte; J + ContentItemSize <= Size && D[J] == 0 && IsZeroWidthCode(D[J + 1]);
                 J += ContentItemSize)
                if (D[J + 1] == icFieldEnd) EndByte = J + ContentItemSize;
        }
        EndByte = std::max(EndByte, I);
    }

    // A group is opened only if characters have been written since the last format change;
    // straight after one, the words are simply added.
    bool TextSinceRun = false;
    bool InGroup = false;
    TCharFormat GroupSaved{};
    while (I < EndByte) {
        // The first thing that is not a format item is the note number itself, so the style word
        // goes here, in front of it.
        if (PendingMarkStyle >= 0 && (D[I] != 0 || I + ContentItemSize > EndByte || !IsCharFormatCode(D[I + 1]))) {
            WordNum("cs", PendingMarkStyle);
            PendingMarkStyle = -1;
        }
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, EndByte - I);
            // The first byte of the run is the note's mark and the note has to follow it directly:
            // "*abc" gives the star, the footnote group, then "abc". A run of one byte leaves
            // nothing for the last call.
            if (PendingNote) {
                WriteAnsiText(D + I, 1);
                AfterPositionWritten();
                WriteAnsiText(D + I + 1, Run - 1);
            } else {
                WriteAnsiText(D + I, Run);
            }
            I += Run;
            TextSinceRun = true;
            continue;
        }
        if (I + ContentItemSize > EndByte) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        if (IsCharFormatCode(Code)) {
            TCharFormat Before = CurChar;
            if (InGroup) Before = GroupSaved;
            TCharFormat After = CurChar;
            int32_t J = I;
            for (; J + ContentItemSize <= EndByte && D[J] == 0 && IsCharFormatCode(D[J + 1]); J += ContentItemSize)
                After[D[J + 1]] = ItemValueAt(D + J);
            if (InGroup) {
                // This run set the group's slots back: close it.
                Close();
                // The brace gave the reader its old formats back, so CurChar follows before the
                // comparison. If the run ends the bold and also starts italic, only the italic
                // needs a word after the brace.
                CurChar = GroupSaved;
                InGroup = false;
                WriteCharDiff(After);
            } else if (TextSinceRun && RunReverts(P, J, EndByte, CurChar, After)) {
                // Saved before the brace, as this is the format the reader returns to when the
                // group closes.
                GroupSaved = CurChar;
                Open();
                WriteCharDiff(After);
                InGroup = true;
            } else {
                WriteCharDiff(After);
            }
            TextSinceRun = false;
            I = J;
            continue;
        }
        switch (Code) {
            case icSpecialChar: {
                // A note's own automatic mark goes out in the note reference style, as
                // the field that holds such a mark writes it; a reader then rebuilds
                // that field, so the mark reads back the same whether it had one or not.
                const int32_t Story = Value == tcAutoNoteNumber ? Doc.StoryOfPar(P.Index) : stMain;
                const bool BareNoteMark =
                    (Story == stFootnotes || Story == stEndnotes) &&
                    std::none_of(OpenFields.begin(), OpenFields.end(), [](const TField* F) { return F->Kind == fkNoteNumber; });
                // The style is set for the mark and taken back to the default character style
                // behind it, so the note's text does not inherit it.
                if (BareNoteMark) WordNum("cs", StyleCount + (Story == stFootnotes ? 1 : 2));
                WriteSpecialChar(Value);
                if (BareNoteMark) WordNum("cs", StyleCount);
                AfterPositionWritten();
                TextSinceRun = true;
                break;
            }
            case icUnicodeChar:
                // A character with a special code of its own goes out as that special,
                // as the reader stores it, so a second write gives the same bytes.
                if (!SuppressText) {
                    const uint8_t Special = UnicodeToSpecialCode(char16_t(Value));
                    if (Special != 255 && Special != tcTab) WriteSpecialChar(Special);
                    else WriteUnicodeUnit(Value);
                }
                AfterPositionWritten();
                TextSinceRun = true;
                break;
            case icSectionBreak: {
                // The item refers to the section that ends here. The properties written behind
                // "sectd" belong to the next section, but the kind of break is taken from the
                // ended one.
                TSection* Ended = RefTarget<TSection>(Value);
                Word("sect");
                Word("sectd");
                if (TSection* Next = Doc.SectionOfPar(P.Index + 1); Next && Next != Ended) WriteSectionProps(*Next, false);
                if (Ended) WriteBreakKind(*Ended);
                break;
            }
            case icCellEnd:
                Word("cell");
                // The range ends with this cell and its row end may lie outside, so the row is
                // closed here. "pard" takes the reader out of the table and CurPar follows it; a
                // closing paragraph mark comes behind unless the flags or a table selection rule
                // it out.
                if (P.Index == R.Range.End.Par && !(R.Flags & dsfNoRowClose)) {
                    Word("row");
                    Word("pard");
                    CurPar = DefaultParFormat;
                    if (!(R.Flags & dsfNoRowEndPar) && !Doc.FileState.TableSelectionCopy) WriteSpecialChar(tcParMark);
                }
                break;
            case icRowEnd: Word("row"); break;
            case icShape:
                // A picture can be a note's mark as well, so a pending note is written behind it.
                if (TShape* S = RefTarget<TShape>(Value); S && S->Picture) WritePicture(*S);
                AfterPositionWritten();
                break;
            case icFieldStart:
            case icFieldEnd:
                WriteFieldMark(FieldOfRef(Value), Code == icFieldStart, P, I, WholePar);
                break;
            default: break;
        }
        I += ContentItemSize;
    }
    // The content ended before a number came, so the style word is written now and does not slip
    // into the next paragraph.
    if (PendingMarkStyle >= 0) {
        WordNum("cs", PendingMarkStyle);
        PendingMarkStyle = -1;
    }
    // A group may not stay open past the paragraph, or its end brace would be missing and the
    // formats of what follows would be wrong.
    if (InGroup) {
        Close();
        CurChar = GroupSaved;
    }
}

void TRtfWriter::WriteParagraph(int32_t Index, int32_t Start, int32_t End) {
    TPar* P = Doc.Par(Index);
    if (!P) return;
    P->Normalize();
    CurrentPar = P;
    CurrentParIndex = Index;
    // For a paragraph of length 10, the pairs -1 and -1 or 0 and 10 count as whole, 0 and 9 does
    // not. List numbers, drop caps and anchored shapes depend on this.
    const bool WholePar = Start <= 0 && (End < 0 || End >= P->Length());

    if (RangeHasTables && !ListTextMode && Doc.IsTablePar(Index) && !Doc.IsRowEnd(Index)) {
        // A row starts at the front of the document, behind text outside a table, or behind the
        // end paragraph of another row. The row end itself gets no definition.
        const bool StartsRow = Index == 0 || !Doc.IsTablePar(Index - 1) || Doc.IsRowEnd(Index - 1);
        // The first paragraph of the range gets a definition even in the middle of a row, since
        // the one at the row's start was not written.
        if (StartsRow || Index == R.Range.Start.Par) WriteRowDefinition(Index);
    }

    // The number goes out as ordinary text for readers that do not build lists themselves. It
    // comes before the paragraph's own format and restores both formats afterwards, because its
    // group leaves the reader as it was.
    if (WholePar && !ListTextMode && P->NumberPar && P->List()) {
        ListTextMode = true;
        const TParFormat SavedPar = CurPar;
        const TCharFormat SavedChar = CurChar;
        Open();
        Word("listtext");
        StoryReset();
        TPar& Number = *P->NumberPar;
        Number.Normalize();
        WriteParContent(Number, 0, -1, true);
        Close();
        ListTextMode = false;
        CurPar = SavedPar;
        CurChar = SavedChar;
        CurrentPar = P;
        CurrentParIndex = Index;
    }

    TField* DropCap = WholePar && !ListTextMode ? Doc.DropCapOfPar(Index) : nullptr;
    // WriteDropCapFrame reads eight bytes, so shorter data is treated as no drop cap and the
    // paragraph takes the normal way.
    if (DropCap && DropCap->DropCapData && DropCap->DropCapData->Size >= 8) {
        WriteDropCapFrame(*DropCap, *P);
        // No call of WriteParFormat comes before this: the frame's format is in force for the
        // letters, and the paragraph's own is written by EndDropCapFrame when the drop cap's end
        // is reached.
        WriteParContent(*P, 0, End, WholePar);
        DropCapWriting = nullptr;
        if (!RawMode) {
            Raw("\r\n");
            Delimiter = false;
        }
        ++W.ParsWritten;
        W.UpdateWriteProgress();
        return;
    }

    // A hanging list paragraph gets, for writing only, a list stop at its left
    // indent, where other readers put the text after the number.
    TParFormat Format = P->ParFormat;
    const int32_t FirstIndent = GetParFormatField(Format, paFirstIndent);
    const int32_t LeftIndent = GetParFormatField(Format, paLeftIndent);
    // Works on a copy, so the paragraph in the document keeps its tabs. A first indent of -360
    // with a left indent of 720 gets a stop at 720, unless there is one at that place already.
    if (P->List() && FirstIndent != UnsetInt32 && FirstIndent < 0 && LeftIndent != UnsetInt32 && LeftIndent > 0) {
        const int32_t TabsIndex = GetParFormatField(Format, paTabs);
        TTabTable Tabs;
        if (const TTabTable* Own = TabManager().TabList(TabsIndex == UnsetInt32 ? 0 : TabsIndex)) Tabs = *Own;
        if (!TabListHasStop(Tabs, LeftIndent)) {
            TabListAddStop(Tabs, PackTabStop(LeftIndent, tkList, tlNone));
            TabListSort(Tabs);
            SetParFormatField(Format, paTabs, TabManager().InternTabList(Tabs));
        }
    }
    // CurPar takes the format with the added stop, since that is what the reader now has; the next
    // paragraph of the same list then compares equal and needs no words.
    if (WriteParFormat(Format, CurPar)) CurPar = Format;
    WriteParContent(*P, WholePar ? 0 : std::max(0, Start), End, WholePar);
    if (!RawMode) {
        Raw("\r\n");
        // A line break also ends a control word: the next text needs no space.
        Delimiter = false;
    }
    ++W.ParsWritten;
    W.UpdateWriteProgress();
}

void TRtfWriter::WriteBreakKind(const TSection& Section) {
    // A break to a new page is what a reader assumes, so the remaining kinds write nothing.
    if (Section.SectFormat.BreakKind == sbContinuous) Word("sbknone");
    else if (Section.SectFormat.BreakKind == sbEvenPage) Word("sbkeven");
    else if (Section.SectFormat.BreakKind == sbOddPage) Word("sbkodd");
}

void TRtfWriter::WriteDropCapFrame(TField& DropCap, const TPar& P) {
    // The letters go out as a framed paragraph of their own; the drop cap's end
    // closes it and the rest of the paragraph follows with its own format.
    const TMemory& Data = *DropCap.DropCapData;
    const uint8_t Kind = Data.Data[0], Lines = Data.Data[1];
    // Bytes 2 and 3 hold the distance with the low byte first, as a signed number: 0x68 and 0x01
    // give 360. The line height follows in bytes 4 to 7.
    const int16_t Distance = int16_t(uint16_t(Data.Data[2] | (Data.Data[3] << 8)));
    const int32_t LineHeight = Data.IntAt(4);
    const TParFormat& Own = P.ParFormat;
    TParFormat Frame = DefaultParFormat;
    SetParFormatField(Frame, paWidowControl, Doc.FileState.WidowControlDefault);
    // From here each word written for the frame is also entered in Frame, so that CurPar describes
    // exactly what the reader was told.
    Word("pard");
    if (LineHeight > 0) {
        // A negative line spacing means an exact height, so tall letters do not push the line
        // apart.
        Raw("\\sl-" + std::to_string(LineHeight) + "\\slmult0");
        Delimiter = true;
        SetParFormatField(Frame, paLineSpacing, -LineHeight);
        SetParFormatField(Frame, paLineRule, 0);
    }
    const int32_t Left = GetParFormatField(Own, paLeftIndent);
    WordNum("li", Left == UnsetInt32 ? 0 : Left);
    SetParFormatField(Frame, paLeftIndent, Left == UnsetInt32 ? 0 : Left);
    if (GetParFormatField(Own, paPageBreakBefore) > 0) {
        Word("pagebb");
        SetParFormatField(Frame, paPageBreakBefore, 1);
    }
    Raw("\\keepn\\pvpara\\dropcapli" + std::to_string(Lines) + "\\dropcapt" + std::to_string(Kind));
    Delimiter = true;
    SetParFormatField(Frame, paKeepWithNext, 1);
    if (Kind == 2) Word("phpg");
    if (Distance > 0) {
        Raw("\\dxfrtext" + std::to_string(Distance) + "\\dfrmtxtx" + std::to_string(Distance) + "\\dfrmtxty0");
        Delimiter = true;
    }
    CurPar = Frame;
    // Tells WriteFieldMark which end mark closes the frame.
    DropCapWriting = &DropCap;
}

void TRtfWriter::EndDropCapFrame() {
    DropCapWriting = nullptr;
    Word("par");
    Word("pard");
    // A reader keeps the page break before from the frame, which had it already.
    TParFormat Own = CurrentPar->ParFormat;
    SetParFormatField(Own, paPageBreakBefore, GetParFormatField(DefaultParFormat, paPageBreakBefore));
    // Written against the default because of the "pard" just before. CurPar then gets the true
    // format of the paragraph, page break included, not the adjusted copy.
    WriteParFormatDiff(Own, DefaultParFormat);
    CurPar = CurrentPar->ParFormat;
}

void TRtfWriter::WriteBody() {
    const TDocRange& Range = R.Range;
    // Both refreshes come before the first question about sections and fields, so the answers
    // below fit the document as it is now.
    Doc.UpdateSectionRanges();
    Doc.RebuildFieldIndex();
    RefSection = Doc.SectionOfPar(Range.Start.Par);
    // Page and section properties go out only if the range lies in the main text and contains the
    // end of its first section; a smaller piece carries no page layout.
    if (RefSection && Doc.StoryOfPar(Range.Start.Par) == stMain && !Doc.FileState.TableSelectionCopy &&
        RefSection->EndsBeforePos(Range.End.Par, Range.End.Offset))
        WriteSectionProps(*RefSection, true);

    WordNum("fet", W.HasEndnotes ? 1 : 0);
    if (W.HasFootnotes || W.HasEndnotes || (Doc.FileState.NoteSeparators & 3) != 3) {
        static const char* const Separators[4] = {"ftnsep", "ftnsepc", "aftnsep", "aftnsepc"};
        for (int K = 0; K < 4; ++K) {
            IgnorableStart(Separators[K]);
            Word("pard");
            Word("plain");
            // Bit 1 is for the footnote separators and bit 2 for those of endnotes; in each pair
            // the second entry is the continuation. With a value of 1 the two endnote groups hold
            // just an empty paragraph, which tells a reader to show no line.
            const bool On = (Doc.FileState.NoteSeparators & (K < 2 ? 1 : 2)) != 0;
            if (On) Word(K % 2 == 0 ? "chftnsep" : "chftnsepc");
            WriteSpecialChar(tcParMark);
            Close();
        }
    }
    StoryReset();

    RangeHasTables = false;
    for (int32_t I = Range.Start.Par; I <= Range.End.Par; ++I)
        if (Doc.IsTablePar(I)) RangeHasTables = true;

    // Within one paragraph both offsets limit the same call. Otherwise the first paragraph runs
    // from its offset to its end, those between go out whole, and the last one stops at the end
    // offset.
    if (Range.Start.Par == Range.End.Par) WriteParagraph(Range.Start.Par, Range.Start.Offset, Range.End.Offset);
    else {
        WriteParagraph(Range.Start.Par, Range.Start.Offset, -1);
        for (int32_t I = Range.Start.Par + 1; I < Range.End.Par; ++I) WriteParagraph(I, -1, -1);
        WriteParagraph(Range.End.Par, -1, Range.End.Offset);
    }
    // A field that ends beyond the range would leave its groups open and unbalance the file, so
    // the ends are written here, last opened first.
    while (!OpenFields.empty()) {
        TField* F = OpenFields.back();
        const size_t Before = OpenFields.size();
        TPar* Last = Doc.Par(Range.End.Par);
        if (Last) WriteFieldMark(F, false, *Last, 0, false);
        // WriteFieldMark normally takes the field off the list. If it did not, for instance for a
        // note number outside a note, it is removed here, or the loop would not end.
        if (OpenFields.size() == Before) OpenFields.pop_back();
    }
    if (!R.ToMemory) {
        // A file that stops inside a paragraph gets a closing mark, except for table selections
        // that end outside a table.
        const bool LastWhole = Range.End.Offset >= Doc.ParLength(Range.End.Par);
        if (!LastWhole && (!Doc.FileState.TableSelectionCopy || Doc.IsTablePar(Range.End.Par))) Word("par");
    }
}

int32_t TRtfWriter::Write() {
    const TDocFileState& S = Doc.FileState;
    const bool OwnFlag = (Options.LoadSave.Flags & 1) != 0;
    const bool Special = OwnFlag || R.Format == dfEncrypted || IsSafeCopy();
    // Raw bytes are for files, not for memory, and only under the own-format option, for encrypted
    // files or for safe copies, and not with a Far East font. Writes marked as internal to the
    // program use them in either case.
    RawMode = S.ProgramInternal || (!R.ToMemory && Special && !W.HasFarEastFont);
    OwnDataMode = OwnFlag || S.ProgramInternal || R.Format == dfEncrypted || IsSafeCopy();
    if (R.Format == dfEncrypted) WriteEncryptedHeader();
    if (R.ToMemory) {
        // Room for the text and its pictures at once, so that pictures do not force repeated growth.
        int64_t Estimate = 256 * int64_t(std::max(1, R.Range.End.Par - R.Range.Start.Par + 1));
        TMemory& Out = *R.Output;
        const int32_t Keep = Out.Size;
        // Raises the size to 256 bytes a paragraph, 2560 for ten, and then sets it back to what
        // was there before, so existing content stays and the new text follows it. The cap at half
        // the largest size keeps the estimate within range.
        Out.SetSize(int32_t(std::min<int64_t>(Keep + Estimate, TMemory::MaxSize / 2)));
        Out.SetSize(Keep);
    }
    Open();
    Raw("\\rtf1\\ansi");
    Delimiter = true;
    // A selection of shapes needs no tables or body: the shapes go out alone, followed by one
    // paragraph mark.
    if (R.Flags & dsfSelectedShapesOnly) {
        Word("shpsel");
        for (TShape* Shape : Doc.ShapeSelection)
            if (Shape) WriteShape(*Shape, Shape->AnchorPar ? Shape->AnchorPar->Index : 0);
        Raw("\\\r");
        Delimiter = false;
    } else {
        WordNum("deflang", DefaultLanguageWritten());
        if (S.DefaultLangCoding != 0) WordNum("deflangcoding", S.DefaultLangCoding);
        WriteFontTable();
        WriteColorTable();
        // Sets StyleCount, which the note marks in the body use.
        WriteStyleSheet();
        // Fills PictureBullets before writing the levels that refer to them.
        WriteListTables();
        WriteInfo();
        WriteDocSettings();
        WriteBody();
    }
    Close();
    if (!R.ToMemory) {
        // Flushed before the checksum is read, so that no output is still waiting in the buffer at
        // that moment.
        W.FlushOutput();
        if (R.Format == dfEncrypted) {
            TEncryptionManager& M = EncryptionManager();
            uint8_t Sum[16];
            // The sum is copied out first, because Digest runs on the same manager. The digest of
            // the sum is then written as the last bytes of the file and needs a flush of its own.
            std::memcpy(Sum, M.CheckSum, 16);
            const TDigest Check = M.Digest(Sum, 16);
            W.WriteBytes(Check.data(), int32_t(Check.size()));
            W.FlushOutput();
        }
    }
    return WriteSucceeded;
}

} // namespace

int32_t WriteRtf(TDocWriter& Writer) {
    // Failures inside come as exceptions and are turned into a return code here. What was written
    // up to then stays in the output, so a caller must not use it after WriteFailed.
    try {
        TRtfWriter Rtf(Writer);
        return Rtf.Write();
    } catch (const std::exception&) {
        return WriteFailed;
    }
}

} // namespace qv
