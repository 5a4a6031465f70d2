// Inserting content: the one primitive every addition ends in (InsertStream), the
// conversion of plain text into a content stream (InsertText), the choice of a
// font for characters the current one lacks, the smart-spacing rule at the edges
// of an insertion, and keeping note bodies in the order of their references.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/FieldMarks.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/UndoSteps.h"
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "platform/Exception.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace qv {

namespace {

// Null until SetSpacingOptionsReader is called; while it is null, SpacingOptionsOf yields the
// built-in defaults alone.
TSpacingOptionsReader InstalledSpacingReader = nullptr;
// Set by the 8-bit InsertText for the shared walk; never a caller's flag.
constexpr int32_t InsertEightBitText = 0x40000000;

// The special code of an 8-bit control or punctuation byte; 0 for none.
uint8_t InsertControlCode(uint16_t C) {
    // Codes 10 and 13 have no case here because InsertText turns them into paragraph marks before
    // it asks. Code 12 arrives here when it was not taken as the start of a section break.
    switch (C) {
    case 9: return tcTab;
    case 11: return tcLineBreak;
    case 12: return tcPageBreak;
    case 15: return tcColumnBreak;
    case 16: return tcNoBreakHyphen;
    case 31: return tcSoftHyphen;
    default: return 0;
    }
}

uint8_t InsertPunctuationCode(uint8_t C) {
    // These are the Windows-1252 bytes, so the function serves the 8-bit walk; UTF-16 text goes
    // through UnicodeToSpecialCode instead.
    switch (C) {
    case 150: return tcEnDash;
    case 151: return tcEmDash;
    case 160: return tcNoBreakSpace;
    default: return 0;
    }
}

// The face name of a font-table entry; empty without a font table.
std::string InsertFaceOf(int32_t Font) {
    if (!FontManagerExists()) return {};
    const TRegFont* Entry = FontManager().Font(Font);
    return Entry ? Entry->GetFaceName() : std::string();
}

// Finds the member of the same face that has the wanted charset. The font is returned unchanged
// when there is no font manager, the font is unset or unknown, its charset already fits, or no
// member is found, so the caller can store the result without a check.
int32_t InsertFontForCharset(int32_t Font, int32_t Charset) {
    if (!FontManagerExists() || Font == UnsetInt32) return Font;
    TFontManager& Manager = FontManager();
    const TRegFont* Entry = Manager.Font(Font);
    if (!Entry || Entry->Charset == Charset) return Font;
    const int32_t Member = Manager.GetFontForCharset(Entry->FaceId, Charset);
    return Member >= 0 ? Member : Font;
}

// A format that enters the text has a size, a scale and (when the program has a
// default language) a language: a zero there is a format never taken from text.
[[maybe_unused]] bool InsertFormatIsWhole(TCharFormat& F) {
    // A zero language passes when the default format has none either; otherwise every format would
    // be rejected in a program without a default language.
    return F[csSize] > 0 && F[csScale] > 0 && (F[csLanguage] != 0 || DefaultCharFormat[csLanguage] == 0);
}

// HYPERLINK fields whose shown text is their address.
struct TLinkInStep {
    TField* Field;
    AnsiString OldAddress;
};

// Joins address and bookmark as "address#bookmark", the form a link's shown text is compared with.
// UpdateOwnAddressLinks splits the text at "#" to go the other way.
AnsiString InsertLinkTarget(const TField& F, WideString* Tooltip) {
    AnsiString Address, Bookmark;
    ParseHyperlinkFieldCode(F.CodeText, Address, Bookmark, Tooltip);
    return Bookmark.empty() ? Address : Address + "#" + Bookmark;
}

bool InsertIsOwnAddressLink(TDoc& Doc, TField& F) {
    if (F.Kind != fkField || F.FieldType != ftHyperlink) return false;
    // A link that spans paragraphs is refused before its text is fetched, since it cannot be kept
    // in step as one address.
    if (F.Range.Start.Par != F.Range.End.Par) return false;
    return Doc.GetRangeText(F.Range) == InsertLinkTarget(F, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Hyperlinks kept in step with their text (shared with deleting)

std::vector<TField*> FieldsStartingBetween(TDoc& Doc, const TDocPos& From, const TDocPos& To) {
    // Returns the fields whose start lies in the closed interval From to To, in document order. A
    // field starting exactly at either end is included.
    std::vector<TField*> Out;
    if (Doc.Fields.empty()) return Out;
    // FieldOrder may be stale after an edit, and the binary search below needs it sorted by start
    // position.
    Doc.RebuildFieldIndex();
    const std::vector<TField*>& L = Doc.FieldOrder;
    auto It = std::lower_bound(L.begin(), L.end(), From,
                               [](const TField* F, const TDocPos& P) { return ComparePos(F->Range.Start, P) < 0; });
    for (; It != L.end() && ComparePos((*It)->Range.Start, To) <= 0; ++It) Out.push_back(*It);
    return Out;
}

// Must run before the edit: a link qualifies while its text still equals its target, and that
// equality is what the edit breaks. The result is handed to UpdateOwnAddressLinks once the edit is
// done.
std::vector<TField*> ListOwnAddressLinks(TDoc& Doc, const TDocRange& Range, bool Inside) {
    std::vector<TField*> Out;
    if (Doc.Fields.empty()) return Out;
    // A document without links does not pay for rebuilding a stale index.
    if (Doc.Switch(dsFieldIndexStale) &&
        std::none_of(Doc.Fields.begin(), Doc.Fields.end(),
                     [](const auto& F) { return F->Kind == fkField && F->FieldType == ftHyperlink; }))
        return Out;
    // Inside: the links starting in the range; else those starting in the
    // paragraph up to the range's start.
    TDocPos From = Range.Start;
    // A link around the position starts at or before it in the same paragraph, so the search
    // begins at offset 0.
    if (!Inside) MakePos(Range.Start.Par, 0, From);
    for (TField* F : FieldsStartingBetween(Doc, From, Inside ? Range.End : Range.Start)) {
        if (!InsertIsOwnAddressLink(Doc, *F)) continue;
        const TDocRange& R = F->Range;
        if (Inside) {
            // Wholly inside the range, in one paragraph, not the range itself.
            if (ComparePos(R.Start, Range.Start) >= 0 && ComparePos(R.End, Range.End) <= 0 && !RangesEqual(R, Range))
                Out.push_back(F);
        } else if (R.Start.Par == Range.Start.Par && R.End.Offset - R.Start.Offset > 1 &&
                   R.Start.Offset <= Range.Start.Offset && Range.Start.Offset < R.End.Offset) {
            // The position must lie at or after the link's start and before its end. A link at
            // offsets 5 to 9 is listed for positions 5 to 8 but not for 9, where the text comes
            // after the link. A link one position long is left out.
            Out.push_back(F);
        }
    }
    return Out;
}

// Second half of the pair begun by ListOwnAddressLinks: rewrites the field code of the listed
// links whose shown text has changed since.
void UpdateOwnAddressLinks(TDoc& Doc, const std::vector<TField*>& Links) {
    if (Links.empty()) return;
    Doc.RebuildFieldIndex();
    for (TField* F : Links) {
        // The edit may have destroyed a listed field. The pointer is compared with the live fields
        // before anything is read through it.
        if (std::none_of(Doc.Fields.begin(), Doc.Fields.end(), [F](const auto& P) { return P.get() == F; })) continue;
        WideString Tooltip;
        // The field code still holds the target from before the edit, while the shown text already
        // has the new one; comparing the two reveals the change.
        const AnsiString Old = InsertLinkTarget(*F, &Tooltip);
        const AnsiString Shown = Doc.GetRangeText(F->Range);
        if (Shown == Old) continue;
        // The first "#" divides the text: "page#top" gives address "page" and bookmark "top".
        // Without a "#" the whole text is the address.
        const size_t Hash = Shown.find('#');
        const AnsiString Address = Hash == AnsiString::npos ? Shown : Shown.substr(0, Hash);
        const AnsiString Bookmark = Hash == AnsiString::npos ? AnsiString() : Shown.substr(Hash + 1);
        // A tooltip that repeated the address follows it.
        if (!Tooltip.empty() && Tooltip == AnsiToWide(Old)) Tooltip = AnsiToWide(Shown);
        // Performed as a suboperation, so the changed field code belongs to the same undoable
        // operation as the edit that caused it.
        TSubOperation::Perform(std::make_unique<TChangeFieldPropsOperation>(
            Doc, F, uint8_t(ftHyperlink), BuildHyperlinkFieldCode(Address, Bookmark, Tooltip)));
    }
}

// ---------------------------------------------------------------------------
// Spacing options

void DefaultSpacingOptions(uint16_t Language, TSpacingOptions& Out) {
    // The low ten bits of a language identifier are its primary language, and 12 is French: 1036 &
    // 0x3FF = 12. The second test looks at the user's default language, not at the text's, so
    // under a French (Canada) default, 3084, French text uses the ordinary tables.
    const bool French = (Language & 0x3FF) == 12 && GetUserDefaultLangID() != 3084;
    const TCharClass& Left = French ? OpeningContextCharsNarrow : OpeningContextChars;
    const TCharClass& Right = French ? ClosingContextCharsNarrow : ClosingContextChars;
    for (int C = 0; C < 256; ++C) {
        Out.SepL[C] = Left.Contains(uint8_t(C));
        Out.SepR[C] = Right.Contains(uint8_t(C));
    }
    // In the French tables, characters 161 and 191 do not count as openers, whatever the narrow
    // class says.
    if (French) Out.SepL[161] = Out.SepL[191] = false;
    Out.Quotes = 0;
    Out.TwoSentSpcs = false;
}

// Replaces the reader installed before; passing null goes back to the defaults.
void SetSpacingOptionsReader(TSpacingOptionsReader Reader) { InstalledSpacingReader = Reader; }

void SpacingOptionsOf(uint16_t Language, TSpacingOptions& Out) {
    // The defaults are filled in first, so a reader may change just the entries it has settings
    // for.
    DefaultSpacingOptions(Language, Out);
    if (InstalledSpacingReader) InstalledSpacingReader(Language, Out);
}

// ---------------------------------------------------------------------------
// InsertText

void TDoc::InsertText(const AnsiString& Text, const TDocPos& Pos, int32_t Flags) {
    WideString Units(Text.size(), u'\0');
    // The cast through uint8_t keeps bytes from 128 up in the range 128 to 255; a signed char
    // would widen to a unit near 0xFFFF.
    for (size_t I = 0; I < Text.size(); ++I) Units[I] = char16_t(uint8_t(Text[I]));
    // 8-bit text takes the same walk, one unit per byte.
    InsertText(Units, Pos, (Flags & ~isUnicodeText) | InsertEightBitText);
}

// Turns the text into one content stream of plain bytes and items, counting positions and
// paragraph breaks on the way, and passes it to InsertStream as a single insertion. Running
// mirrors the format in force at the stream's end, so format items are written where something
// changes.
void TDoc::InsertText(const WideString& Text, const TDocPos& Pos, int32_t Flags) {
    const bool Eight = (Flags & InsertEightBitText) != 0;
    Flags &= ~InsertEightBitText;
    const bool Unicode = !Eight;
    TPar* Target = Par(Pos.Par);
    if (!Target) throw Exception("Insertion point " + std::to_string(Pos.Par) + " lies outside the paragraphs.");
    // Inside a table, page and column breaks become line breaks and section breaks are not taken,
    // unless the caller passes isIgnoreTable.
    const bool InTable = GetParFormatField(Target->ParFormat, paTableLevel) > 0 && !(Flags & isIgnoreTable);

    // Slots are settled in order of precedence: the typing format, then the format at the
    // insertion point, then the default. Each fill touches just the slots still unset.
    TCharFormat Running = TypingFormat;
    CharFormatFillUnset(Running, GetCharFormatAt(Pos));
    CharFormatFillUnset(Running, DefaultCharFormat);
    if (!InsertFormatIsWhole(Running)) {
        // A caller left the typing format unset (a document whose caret was never
        // placed): the text takes the format at its place instead. Debug builds
        // name the fault so that the caller gets mended.
#ifndef NDEBUG
        std::fprintf(stderr, "InsertText: a half-made typing format (size %d, scale %d, language %d) was replaced\n",
                     int(Running[csSize]), int(Running[csScale]), int(Running[csLanguage]));
#endif
        Running = GetCharFormatAt(Pos);
        CharFormatFillUnset(Running, DefaultCharFormat);
    }
    TMemory Stream;
    // The stream opens with the complete format, so the inserted text does not depend on the
    // format in force in front of it.
    AppendCharFormatItems(Stream, Running);
    // Changes to Running inside the walk go through here, which keeps it equal to what the stream
    // says. Equal values write no item.
    auto SetSlot = [&](uint8_t Slot, int32_t Value) {
        if (Running[Slot] == Value) return;
        Running[Slot] = Value;
        AppendContentItem(Stream, Slot, Value);
    };

    // UTF-16 text is cut into runs of one code page each.
    const int Length = int(Text.size());
    std::string Converted;
    std::vector<int32_t> Pages, Ends;
    if (Unicode && Length > 0) {
        Converted.assign(size_t(Length), '\0');
        // Pages and Ends run in parallel: run k has code page Pages[k] and stops before unit
        // Ends[k]. Converted holds one byte for each unit.
        WideToCodePageRuns(Text.data(), Converted.data(), Length, Pages, Ends);
    }
    size_t Run = 0;
    // Run moves forward and is not reset, so calls must come with indexes that do not decrease.
    // With Ends {3, 7}, unit 2 is in run 0 and unit 3 in run 1; past the last run the page is
    // unset.
    auto RunPage = [&](int I) {
        while (Run < Ends.size() && I >= Ends[Run]) ++Run;
        return Run < Pages.size() ? Pages[Run] : UnsetInt32;
    };
    // Held in 64 bits so that subtracting one from the unset value cannot overflow, and so that
    // the first unit differs from it even when its page is unset.
    int64_t PageInForce = int64_t(UnsetInt32) - 1;   // no code page yet, not even "none"

    int32_t Positions = 0, Breaks = 0;
    bool SectionHeadersMoved = false;
    for (int I = 0; I < Length; ++I) {
        const char16_t C = Text[size_t(I)];
        if (Unicode) {
            const int32_t Page = RunPage(I);
            if (Page != PageInForce) {
                PageInForce = Page;
                // A unit without a code page leaves the font alone, since it is stored as a
                // Unicode item and needs no matching charset.
                if (Page != UnsetInt32) SetSlot(csFont, InsertFontForCharset(Running[csFont], CodePageToCharset(Page)));
            }
        }
        if (C == 13 || C == 10) {
            // CR LF and LF CR count as one break, while two equal characters count as two: CR LF
            // CR LF gives two paragraph marks, and so does LF LF.
            if (I + 1 < Length && Text[size_t(I + 1)] == (C == 13 ? 10 : 13)) ++I;
            AppendContentItem(Stream, icSpecialChar, tcParMark);
            Stream.AppendByte(StreamParEnd);
            ++Positions;
            // The count becomes InsertStream's ParBreaks, so it must match the marks written to
            // the stream.
            ++Breaks;
            // The next paragraph starts from the default format: it is brought back.
            for (int S = 0; S < CharFormatSlotCount; ++S)
                if (Running[S] != DefaultCharFormat[S]) AppendContentItem(Stream, uint8_t(S), Running[S]);
            continue;
        }
        // A section break is written as three units: 12, 0 and the break kind. If it is not taken,
        // the 12 goes on as a page break and the 0 is later dropped as a control character.
        if (C == 12 && !InTable && I + 2 < Length && Text[size_t(I + 1)] == 0) {
            const int32_t Kind = Text[size_t(I + 2)];
            // Only the four break kinds are taken; anything else stays a page break.
            if (Kind >= sbContinuous && Kind <= sbOddPage && Pos.Par < StoryParCounts[stMain]) {
                // The section is looked up by paragraph number, so the ranges must be current,
                // also after a section added by an earlier round of this loop.
                UpdateSectionRanges();
                TSection* Current = SectionOfPar(Pos.Par);
                const auto Where = std::find_if(Sections.begin(), Sections.end(),
                                                [Current](const auto& S) { return S.get() == Current; });
                TSection* New = AddSection(int32_t(Where - Sections.begin()));
                // The copy brings over the current section's settings; the break kind is set after
                // it, as the copy would otherwise overwrite it.
                New->Assign(*Current);
                New->SectFormat.BreakKind = uint8_t(Kind);
                if (!SectionHeadersMoved) {
                    // The first new section takes the headers and footers over.
                    SectionHeadersMoved = true;
                    // Copied by value, because the second step below empties the current section's
                    // slots. With both steps done, the header and footer fields belong to the new
                    // section alone.
                    const auto Slots = Current->HeaderFooters;
                    TSubOperation::Perform(std::make_unique<TChangeSectHeadersOperation>(*this, New, Slots));
                    TSubOperation::Perform(std::make_unique<TChangeSectHeadersOperation>(
                        *this, Current, std::array<TField*, HeaderFooterSlotCount>{}));
                }
                AppendContentItem(Stream, icSectionBreak, New->Ref());
                Stream.AppendByte(StreamParEnd);
                // A section break ends a paragraph just as a paragraph mark does, so it adds to
                // both counts and the running format is written again after it.
                ++Positions;
                ++Breaks;
                for (int S = 0; S < CharFormatSlotCount; ++S)
                    if (Running[S] != DefaultCharFormat[S]) AppendContentItem(Stream, uint8_t(S), Running[S]);
                // Passes over the 0 and the kind; the loop's own increment passes over the 12.
                I += 2;
                continue;
            }
        }
        uint8_t Special = C < 32 ? InsertControlCode(C) : 0;
        if (!Special && C >= 128) {
            // 255 is the mapping's answer for a character without a special code, whereas zero
            // plays that part for the 8-bit tables.
            if (Eight) Special = InsertPunctuationCode(uint8_t(C));
            else if (const uint8_t Mapped = UnicodeToSpecialCode(C); Mapped != 255) Special = Mapped;
        }
        if (Special) {
            // A cell's text cannot be split across a page or column by a break character, so the
            // break is kept as a line break.
            if (InTable && (Special == tcPageBreak || Special == tcColumnBreak)) Special = tcLineBreak;
            AppendContentItem(Stream, icSpecialChar, Special);
            ++Positions;
            continue;
        }
        // Tested after the special codes, so a tab or line break has already been handled. Dropped
        // characters add no position.
        if (C < 32) continue;   // other control characters are dropped
        if (Eight) {
            Stream.AppendByte(uint8_t(C));
            ++Positions;
            continue;
        }
        if (C >= 128 && FontManagerExists()) {
            // A font of the right charset may still lack the character. The substitute found here
            // goes into Running, so the characters after it keep that font until the code page
            // changes or it too fails to cover one.
            const std::string Face = InsertFaceOf(Running[csFont]);
            if (!Face.empty() && !FontManager().FaceCoversChar(Face, C)) {
                const AnsiString Other = PickFontForChar(C, Running);
                if (!Other.empty()) {
                    const int32_t Found = FontManager().FindOrAddFont(Other, UnsetInt32, false);
                    if (Found >= 0) SetSlot(csFont, Found);
                }
            }
        }
        if (C < 128) {
            Stream.AppendByte(uint8_t(C));
        } else if (RunPage(I) == UnsetInt32) {
            AppendContentItem(Stream, icUnicodeChar, C);
        } else {
            // A byte below 32 cannot stand as text: a zero byte opens an item in the content. Such
            // a character is stored by its Unicode value instead.
            const uint8_t Byte = uint8_t(Converted[size_t(I)]);
            if (Byte >= 32) Stream.AppendByte(Byte);
            else AppendContentItem(Stream, icUnicodeChar, C);
        }
        ++Positions;
    }
    // The text after the insertion keeps its look.
    TCharFormat After = TypingFormatAfter;
    CharFormatFillUnset(After, Running);
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (After[S] != Running[S]) AppendContentItem(Stream, uint8_t(S), After[S]);
    // Empty text, or text made up of dropped characters, makes no step; the caret stays where it
    // is.
    if (Positions == 0) {
        CurrentPostActions().CaretAfter = Caret;
        return;
    }
    InsertStream(Stream, Pos, Breaks, StoryOfPar(Pos.Par), Flags | isStreamComplete);
}

// ---------------------------------------------------------------------------
// PickFontForChar

AnsiString TDoc::PickFontForChar(char16_t Char, const TCharFormat& Format) {
    // Looks for a covering face from nearest to farthest: the format's own font, the document's
    // fonts, a few common faces, then the installed families. The result is empty when none covers
    // the character.
    if (!FontManagerExists()) return {};
    TFontManager& Manager = FontManager();
    std::set<std::string> Tried;
    // A face that was asked about once is refused the second time, so a font used in many
    // paragraphs costs one coverage test.
    auto Covers = [&](const std::string& Face) {
        if (Face.empty() || !Tried.insert(Face).second) return false;
        return Manager.FaceCoversChar(Face, Char);
    };
    const std::string Own = InsertFaceOf(Format[csFont]);
    if (Covers(Own)) return Own;
    // Fonts the document uses, from the last paragraph to the first.
    for (int32_t I = ParCount() - 1; I >= 0; --I) {
        const TPar& P = *Pars[size_t(I)];
        const uint8_t* D = P.Content.Data;
        for (int32_t K = 0; K < P.Content.Size;) {
            // Content mixes text bytes with items of fixed size that start with a zero byte. A
            // nonzero byte begins a text run, which is skipped up to the next zero.
            if (D[K] != 0) {
                K += FindZeroByte(D + K, P.Content.Size - K);
                continue;
            }
            // A zero byte with less than a whole item behind it ends the walk, so the item's value
            // is not read past the end.
            if (P.Content.Size - K < ContentItemSize) break;
            if (D[K + 1] == csFont) {
                const std::string Face = InsertFaceOf(ItemValueAt(D + K));
                if (Covers(Face)) return Face;
            }
            K += ContentItemSize;
        }
    }
    for (const char* Face : {"Arial", "Times New Roman", "Arial Unicode MS", "Symbol"})
        if (Covers(Face)) return Face;
    // Last resort: the families in the manager's own order, the first that covers the character.
    for (const auto& Family : Manager.Families)
        if (Covers(Family->Name)) return Family->Name;
    return {};
}

// ---------------------------------------------------------------------------
// InsertStream

namespace {

// The marks that stay in front of text typed at Pos when a field whose result
// Update Fields (and printing) writes starts there: those before its start. The
// text goes in front of that field, since inside it the next update would take
// the text away. Null when no such field starts at Pos.
std::unique_ptr<std::vector<TField*>> MarksBeforeUpdatedField(TDoc& Doc, const TDocPos& Pos) {
    TPar* P = Doc.Par(Pos.Par);
    if (!P || Pos.Offset < 0 || Pos.Offset >= P->Length()) return nullptr;
    // Normalizing can change the content, so the data pointer and indexes are taken after it.
    P->Normalize();
    const uint8_t* D = P->Content.Data;
    int32_t I = 0;
    if (Pos.Offset > 0) {
        // Goes to the content of the preceding position and steps over it, by one byte for text or
        // a whole item. That lands in front of the marks at Pos, which take up no position
        // themselves.
        I = P->ContentIndexOf(Pos.Offset - 1);
        if (I < P->Content.Size) I += D[I] != 0 ? 1 : ContentItemSize;
    }
    auto Kept = std::make_unique<std::vector<TField*>>();
    for (; I + ContentItemSize <= P->Content.Size && D[I] == 0 && IsFieldMarkCode(D[I + 1]); I += ContentItemSize) {
        TField* F = FieldOfRef(ItemValueAt(D + I));
        // Kept then holds the fields of the marks in front of this one. With the marks "end of A,
        // start of B" and B updated automatically, the list is {A} and the text goes between the
        // two.
        if (D[I + 1] == icFieldStart && F && F->Kind == fkField && AutoUpdateTypes().Has(F->FieldType)) return Kept;
        Kept->push_back(F);
    }
    return nullptr;
}

} // namespace

// Performs the insertion as one step, then tidies around it: spacing, caret and selection, drop
// caps, links and note order. The return value is the caret position after the spacing fixes.
TDocPos TDoc::InsertStream(const TMemory& Stream, const TDocPos& Pos, int32_t ParBreaks, int32_t Story, int32_t Flags) {
    std::vector<TField*> Links;
    if (ParBreaks == 0) {
        TDocRange At;
        EmptyRangeAt(Pos.Par, Pos.Offset, At);
        // Gathered before the step runs, while the link's text still equals its address. An
        // insertion with a paragraph break would split the link, so none are gathered then.
        Links = ListOwnAddressLinks(*this, At, false);
    }
    TMemory Content;
    Content.AssignMemory(Stream);
    // Appends the format for the text behind the insertion, which a complete stream already
    // carries.
    if (!(Flags & isStreamComplete)) AppendCharFormatItems(Content, TypingFormatAfter);
    auto Step = TInsDelOperation::Insertion(*this, Pos, Content.Data, Content.Size, ParBreaks, !(Flags & isKeepObjects));
    Step->Story = uint8_t(Story);
    // An empty list of kept marks puts the content in front of every mark there.
    if (Flags & isBeforeMarks) Step->KeptFieldMarks = std::make_unique<std::vector<TField*>>();
    else if (Flags & isBeforeUpdatedFields) Step->KeptFieldMarks = MarksBeforeUpdatedField(*this, Pos);
    // The second switch is set by FixSpacingAt, so a space added by smart spacing does not count
    // as the place of the last edit.
    Step->RecordsEditPosition = Switch(dsRecordsEditPosition) && !Switch(dsNoEditPosition);
    // As TSubOperation::Perform, reading the end before the step is handed over.
    ReserveSubOperation();
    Step->Redo();
    const TDocPos End = Step->EndPosition();
    AddSubOperation(std::move(Step));
    TDocPos CaretPos = End;
    TPostActions& Post = CurrentPostActions();
    if (!(Flags & isSmartSpacing)) {
        if (Flags & isSelectInserted)
            Post.SelectionAfter->SetSingleRange(Pos.Par, Pos.Offset, End.Par, End.Offset);
    } else {
        // The end is fixed before the start: a change at the end leaves Pos valid, while one at
        // the start would shift End first.
        const TSpacingFixResult R1 = FixSpacingAt(End);
        TSpacingFixResult R2;
        bool Second = false;
        // Skipped when the first fix removed all that was inserted. One space inserted at 5 ends
        // at 6; if that space is removed, 1 > 1 fails and there is no second edge to fix.
        if (End.Par != Pos.Par || End.Offset - Pos.Offset > R1.RemovedBefore) {
            R2 = FixSpacingAt(Pos);
            Second = true;
        }
        // For text inserted from 4 to 9 with a space added at both edges, this gives 9 + 1 = 10,
        // and the start's space moves it to 11. The start's fix counts just when both edges share
        // a paragraph.
        CaretPos.Offset = End.Offset - R1.RemovedBefore + R1.InsertedSpace;
        if (End.Par == Pos.Par) CaretPos.Offset += R2.InsertedSpace - R2.RemovedBefore - R2.RemovedAfter;
        if (Flags & isSelectInserted) {
            TDocPos From = CaretPos;
            if (Second) {
                From = Pos;
                // The selection leaves out the added spaces. In the same example it runs from 4 +
                // 1 = 5 to 11 - 1 = 10, the five inserted positions.
                From.Offset += R2.InsertedSpace - R2.RemovedBefore;
            }
            Post.SelectionAfter->SetSingleRange(From.Par, From.Offset, CaretPos.Par,
                                                CaretPos.Offset - R1.InsertedSpace);
        }
    }
    // Set after the spacing fixes, because FixSpacingAt and the insertions it makes write their
    // own caret here.
    Post.CaretAfter = CaretPos;
    // A drop cap that now holds a break or no longer starts its paragraph goes.
    CheckDropCapsOfPar(Pos.Par);
    if (CaretPos.Par != Pos.Par) CheckDropCapsOfPar(CaretPos.Par);
    UpdateOwnAddressLinks(*this, Links);
    ReorderNoteBodies();
    return CaretPos;
}

// ---------------------------------------------------------------------------
// Smart spacing

bool TDoc::FieldMarkAt(int32_t ParIndex, int32_t Offset) const {
    const TPar* P = Par(ParIndex);
    if (!P || Offset < 0 || Offset > P->Length()) return false;
    const uint8_t* D = P->Content.Data;
    int32_t I = Offset == 0 ? 0 : P->ContentIndexOf(Offset - 1);
    if (Offset > 0 && I < P->Content.Size) I += D[I] != 0 ? 1 : ContentItemSize;
    for (; I + ContentItemSize <= P->Content.Size && D[I] == 0 && IsZeroWidthCode(D[I + 1]); I += ContentItemSize)
        if (IsFieldMarkCode(D[I + 1])) return true;
    return false;
}

// Classes the characters on both sides of an offset as space, opener, closer or word; FixSpacingAt
// decides from these whether a space belongs there. A missing paragraph gives the default context.
TSpacingContext TDoc::ClassifySpacingContext(int32_t ParIndex, int32_t Offset, const TSpacingOptions* Options) {
    TSpacingContext Out;
    const TPar* P = Par(ParIndex);
    if (!P) return Out;
    TSpacingOptions Own;
    if (!Options) {
        // Offset 0 asks for the language at 1, the same rule FixSpacingAt uses.
        SpacingOptionsOf(LanguageAt(ParIndex, std::max(1, Offset)), Own);
        Options = &Own;
    }
    // Working copies of the tables, adjusted for the quote mode.
    bool SepL[256], SepR[256];
    std::copy(std::begin(Options->SepL), std::end(Options->SepL), SepL);
    std::copy(std::begin(Options->SepR), std::end(Options->SepR), SepR);
    // In mode 2, character 147 takes over the classes of 148; in mode 3, 171 and 187 trade places.
    // The caller's options stay as they were.
    if (Options->Quotes == 2) SepL[147] = SepL[148], SepR[147] = SepR[148];
    if (Options->Quotes == 3) {
        std::swap(SepL[171], SepL[187]);
        std::swap(SepR[171], SepR[187]);
    }
    const uint8_t* T = P->TextBytes().Data;
    const int32_t Length = P->Length();
    auto IsBlank = [](uint8_t C) { return C == 11 || C == 18 || C == 19 || C == 20 || C == 32; };
    auto IsOpeningQuote = [&](uint8_t C) {
        return C == 132 || (C == 147 && Options->Quotes != 2) || (Options->Quotes == 3 ? C == 187 : C == 171);
    };
    // Straight and single quotes count as the opening or closing double quote.
    auto Mapped = [&](int32_t At) -> uint8_t {
        const uint8_t C = T[At];
        if (C != 34 && C != 39 && C != 145 && C != 146) return C;
        if (C == 145) return 147;
        if (C == 146) return 148;
        // A straight quote opens at the paragraph's start, after a blank, or after an opener that
        // is not itself a quote. In a"b the quote follows a letter and is taken as closing, 148.
        const bool Opens = At == 0 || IsBlank(T[At - 1]) ||
                           (SepL[T[At - 1]] && T[At - 1] != 34 && T[At - 1] != 39 && T[At - 1] != 145 &&
                            !IsOpeningQuote(T[At - 1]));
        return Opens ? 147 : 148;
    };
    const uint8_t TimeSeparator = uint8_t(LocaleTimeSeparator());
    auto IsDigit = [](uint8_t C) { return C >= '0' && C <= '9'; };
    // The paragraph's end code is not text: the position in front of it already counts as the end.
    const int32_t End = Length > 0 && IsParEndTextCode(T[Length - 1]) ? Length - 1 : Length;

    if (Offset <= 0) {
        // The paragraph's start acts as an opener, so no space is put in front of the first word.
        Out.Before = scOpener;
    } else {
        const uint8_t C = T[Offset - 1];
        if (IsBlank(C)) Out.Before = scSpace;
        else if (C == TimeSeparator && Offset >= 2 && Offset < End && IsDigit(T[Offset - 2]) && IsDigit(T[Offset]))
            Out.Before = scOpener;
        else {
            const uint8_t M = Mapped(Offset - 1);
            // A character in both tables counts as an opener here, but as a closer when it stands
            // after the offset. Either way it asks for no space on its own side.
            Out.Before = SepL[M] ? scOpener : SepR[M] ? scCloser : scWord;
        }
        if (Out.Before == scOpener) {
            TDocPos At;
            MakePos(ParIndex, Offset, At);
            const TDocSpan Link = LinkTextAt(At);
            // The last character of a link belongs to the address, so an opener there counts as a
            // word and the text behind the link can still get its space.
            if (Link.Count > 0 && Link.Pos.Offset < Offset) Out.Before = scWord;
        }
    }
    if (Offset >= End) {
        Out.After = scCloser;
        Out.AfterJoinsRight = 1;
    } else {
        const uint8_t C = T[Offset];
        // Together with the case above this keeps times whole: in 12:30 the colon is a closer seen
        // from offset 2 and an opener seen from offset 3, so no space goes in on either side of
        // it.
        if (C == TimeSeparator && Offset >= 1 && Offset + 1 < End && IsDigit(T[Offset - 1]) && IsDigit(T[Offset + 1]))
            Out.After = scCloser;
        else if (IsBlank(C)) Out.After = scSpace;
        else {
            const uint8_t M = Mapped(Offset);
            Out.After = SepR[M] ? scCloser : SepL[M] ? scOpener : scWord;
        }
        const uint8_t M = Mapped(Offset);
        Out.AfterJoinsLeft = SepL[M] ? 1 : 0;
        Out.AfterJoinsRight = SepR[M] ? 1 : 0;
    }
    Out.Neither = !Out.AfterJoinsLeft && !Out.AfterJoinsRight ? 1 : 0;
    return Out;
}

// Either adds one missing space at Pos or removes surplus spaces around it, and reports the change
// so that InsertStream can correct its offsets.
TSpacingFixResult TDoc::FixSpacingAt(const TDocPos& Pos) {
    TSpacingFixResult Result;
    TStateSwitchGuard NoEditPosition(*this, dsNoEditPosition, true);
    CurrentPostActions().CaretAfter = Pos;
    const TPar* P = Par(Pos.Par);
    if (!P) return Result;
    TSpacingOptions Options;
    SpacingOptionsOf(LanguageAt(Pos.Par, std::max(1, Pos.Offset)), Options);
    const TSpacingContext Here = ClassifySpacingContext(Pos.Par, Pos.Offset, &Options);
    // A space belongs between a closer or word on the left and an opener or word on the right:
    // between two words, but not after an opening bracket or before a comma, if the tables class
    // them so.
    auto Joins = [](uint8_t Class) { return Class == scCloser || Class == scWord; };
    auto Opens = [](uint8_t Class) { return Class == scOpener || Class == scWord; };
    if (Joins(Here.Before) && Opens(Here.After) && !FieldMarkAt(Pos.Par, Pos.Offset)) {
        // InsertText takes its format from the typing formats, so they are set for Pos first. The
        // flags of 0 leave out smart spacing, which keeps InsertStream from calling back into this
        // method.
        UpdateTypingFormats(Pos, true);
        InsertText(AnsiString(" "), Pos, 0);
        Result.InsertedSpace = 1;
        return Result;
    }
    const uint8_t* T = P->TextBytes().Data;
    const int32_t Length = P->Length();
    int32_t SpacesBefore = 0, SpacesAfter = 0;
    while (Pos.Offset - SpacesBefore > 0 && T[Pos.Offset - SpacesBefore - 1] == 32) ++SpacesBefore;
    while (Pos.Offset + SpacesAfter < Length && T[Pos.Offset + SpacesAfter] == 32) ++SpacesAfter;
    if (SpacesBefore + SpacesAfter == 0) return Result;
    const int32_t RunStart = Pos.Offset - SpacesBefore, RunEnd = Pos.Offset + SpacesAfter;
    // The two edges are classed as if the run of spaces were gone: what stands before it against
    // what stands behind it.
    const TSpacingContext AtStart = ClassifySpacingContext(Pos.Par, RunStart, &Options);
    const TSpacingContext AtEnd = ClassifySpacingContext(Pos.Par, RunEnd, &Options);
    auto SentenceEnd = [&](int32_t At) { return At >= 0 && SentenceEndChars.Contains(T[At]); };
    int32_t KeepBefore = 0, KeepAfter = 0;
    if (Joins(AtStart.Before) && Opens(AtEnd.After)) {
        if (SpacesBefore == 0) {
            // Two spaces survive just when the option is on and the character before them ends a
            // sentence; otherwise one is kept.
            KeepAfter = SpacesAfter == 2 && Options.TwoSentSpcs && SentenceEnd(Pos.Offset - 1) ? 2 : 1;
        } else if (SpacesBefore == 2) {
            KeepBefore = Options.TwoSentSpcs && SentenceEnd(RunStart - 1) ? 2 : 1;
        } else {
            KeepBefore = 1;
        }
    }
    // The kept spaces are the first of the run. With two spaces on each side of offset 3, the run
    // is 1 to 5, one is kept, and 2 to 5 is removed.
    const int32_t From = SpacesBefore > 0 ? RunStart + KeepBefore : Pos.Offset + KeepAfter;
    const int32_t To = RunEnd;
    if (To <= From) return Result;
    // A field mark at the run's edges or between its spaces stays where it is,
    // and so do the spaces around it: taken out with them, the mark whose other
    // end lies elsewhere left a field without its start or its end.
    for (int32_t At = From; At <= To; ++At)
        if (FieldMarkAt(Pos.Par, At)) return Result;
    TDocPos A, B;
    MakePos(Pos.Par, From, A);
    MakePos(Pos.Par, To, B);
    TSubOperation::Perform(TInsDelOperation::Removal(*this, A, B));
    // Splits the removal at Pos, since just the part before it moves the caret. For 2 to 5 around
    // offset 3 the counts are 1 before and 2 after, and the caret goes to 2.
    Result.RemovedBefore = std::max(0, Pos.Offset - From);
    Result.RemovedAfter = To - std::max(From, Pos.Offset);
    TDocPos After = Pos;
    After.Offset -= Result.RemovedBefore;
    CurrentPostActions().CaretAfter = After;
    return Result;
}

// ---------------------------------------------------------------------------
// Note bodies in the order of their references

void TDoc::ReorderNoteBodies() {
    // While either switch is set, bodies stay where they are, even if their references are out of
    // order.
    if (Switch(dsReplaceKeepsMarks) || Switch(dsNoNoteReordering)) return;
    for (int32_t Story : {int32_t(stFootnotes), int32_t(stEndnotes)}) {
        if (StoryParCounts[size_t(Story)] <= 1) continue;
        // Each pass moves at most one body; a story of n bodies needs at most n moves.
        for (int32_t Pass = 0; Pass <= StoryParCounts[size_t(Story)]; ++Pass) {
            // A move in the pass before has changed paragraph numbers, so the index and the list
            // of bodies are made anew.
            RebuildFieldIndex();
            const int32_t First = FirstParOfStory(Story);
            struct TBody {
                int32_t FirstPar, Count;
                TDocPos Reference;
            };
            std::vector<TBody> Bodies;
            for (const auto& F : Fields) {
                // Note texts without a linked reference have no place in the order and are left
                // out.
                if (F->Kind != fkNoteText || StoryOfPar(F->Range.Start.Par) != Story || !F->LinkedField) continue;
                Bodies.push_back({F->Range.Start.Par, F->Range.End.Par - F->Range.Start.Par + 1, F->LinkedField->Range.Start});
            }
            // Sorting by paragraph first gives the stable sort a fixed order for equal references,
            // so ties keep their present places and cause no moves.
            std::sort(Bodies.begin(), Bodies.end(), [](const TBody& A, const TBody& B) { return A.FirstPar < B.FirstPar; });
            std::stable_sort(Bodies.begin(), Bodies.end(),
                             [](const TBody& A, const TBody& B) { return ComparePos(A.Reference, B.Reference) < 0; });
            int32_t Expected = First;
            bool Moved = false;
            for (const TBody& B : Bodies) {
                // Expected is where the next body should begin. With bodies at 20 (two paragraphs)
                // and 22 (one) whose references are in the opposite order, the one at 22 is moved
                // to 20; the next pass finds them at 20 and 21 and stops.
                if (B.FirstPar != Expected) {
                    TSubOperation::Perform(std::make_unique<TMoveParsOperation>(*this, B.FirstPar, B.Count, Expected));
                    Moved = true;
                    // The paragraph numbers in Bodies no longer hold after a move, so the pass
                    // ends here.
                    break;
                }
                Expected += B.Count;
            }
            if (!Moved) break;
        }
    }
}

} // namespace qv
