// The OpenDocument text: one walk over the body, the headers and footers and the
// notes, writing paragraphs with their formats, lists, notes, fields, bookmarks,
// hyperlinks, framed pictures and sections straight into the document; and the
// fix-ups after the walk (the trailing section, the outline links of a table of
// contents, chapter fields).
#include "formats/OdtInternal.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <map>
#include <set>

namespace qv {
namespace odt {

namespace {

// Turns the XML element tree into paragraphs, each kept as two parallel streams: Content, with
// text bytes and binary items, and Text, with one byte per position. ReadOdtElements and
// ReadOdtElement call each other down the tree, and handlers write into R.CurPar, the open
// paragraph at the end of *ParList. Character formats go from Base (the paragraph) through Cur
// (spans and links on top) to Emitted (what Content already says). ReadOdtNote swaps ParList and
// these states for a while and puts them back. The last three methods need a finished walk,
// because they use the fields, links and paragraphs it gathered.
bool IsOdtToggleSlot(int Slot) { return (Slot >= csBold && Slot <= csDoubleStrike) || (Slot >= csSmallCaps && Slot <= csEngrave); }

// The last position-taking item of a paragraph's content: its byte offset, -1 when none.
int32_t LastPositionItem(const TPar& Par) {
    // Steps back one item at a time, passing items that take no position, such as formats and
    // field marks. Plain text at the end stops the loop, so a paragraph that ends in ordinary
    // characters gives -1 even if a tab stands earlier.
    const TMemory& C = Par.Content;
    int32_t End = C.Size;
    while (End >= ContentItemSize && ItemEndsAt(C.Data, End)) {
        const uint8_t Code = C.Data[End - ContentItemSize + 1];
        if (IsPositionCode(Code)) return End - ContentItemSize;
        End -= ContentItemSize;
    }
    return -1;
}

// Rewrites an item in place, low byte of the value first: 0x00012345 is stored as 45 23 01 00.
// Item[0] is left alone and the length stays the same, so the items around it do not move.
void SetItem(uint8_t* Item, uint8_t Code, int32_t Value) {
    Item[1] = Code;
    Item[2] = uint8_t(Value);
    Item[3] = uint8_t(Value >> 8);
    Item[4] = uint8_t(Value >> 16);
    Item[5] = uint8_t(Value >> 24);
}

} // namespace

// ---------------------------------------------------------------------------
// Writing into the current paragraph

void TOdtReader::AppendSpecial(uint8_t Code) {
    // One item in Content must be matched by one byte in Text. Code that looks at the paragraph's
    // end reads the last byte of Text and expects the last position item of Content to agree with
    // it.
    AppendContentItem(R.CurPar->Content, icSpecialChar, Code);
    R.CurPar->Text.AppendByte(Code);
}

// ParList owns the paragraph and R.CurPar only borrows it. The pointer is taken before the move
// and stays good, since the object itself does not move when the list grows.
void TOdtReader::NewCurrentParagraph() {
    auto Next = std::make_unique<TPar>(&Doc);
    Next->ParFormat = R.DefaultParFormat;
    R.CurPar = Next.get();
    ParList->push_back(std::move(Next));
}

// Leaves a fresh, empty paragraph open behind the closed one. That is why the paragraph finished
// last is found at size() - 2 throughout the walk, and not at the end of the list.
void TOdtReader::CloseParagraph() {
    AppendSpecial(tcParMark);
    NewCurrentParagraph();
}

bool TOdtReader::EndsWithSectionBreak(const TPar& Par) { return Par.Text.Size > 0 && Par.Text.Data[Par.Text.Size - 1] == tcSectionBreak; }

// Does nothing unless both streams end in a paragraph mark. Callers therefore ask
// EndsWithSectionBreak again afterwards, and add a new section only if the change took place.
void TOdtReader::ParEndToSectionBreak(TPar& Par, TSection& Section) {
    if (Par.Text.Size == 0 || Par.Text.Data[Par.Text.Size - 1] != tcParMark) return;
    const int32_t At = LastPositionItem(Par);
    if (At < 0) return;
    uint8_t* Item = Par.Content.Data + At;
    if (Item[1] != icSpecialChar || ItemValueAt(Item) != tcParMark) return;
    // Content carries the reference to the section while Text gets only the code byte. Both have
    // to change, or the streams would disagree about how the paragraph ends.
    SetItem(Item, icSectionBreak, Section.Ref());
    Par.Text.Data[Par.Text.Size - 1] = tcSectionBreak;
}

// Removes the fields that start in a paragraph about to be thrown away. Only start marks are
// looked at, so a field that merely ends here is kept.
void TOdtReader::DropFieldsOf(const TPar& Par) {
    const TMemory& C = Par.Content;
    for (int32_t I = 0; I < C.Size;) {
        // A byte other than zero belongs to a text run. The run is skipped up to the next zero
        // byte, where an item begins; stepping by item size from inside text would misread
        // characters as items.
        if (C.Data[I] != 0) {
            I += FindZeroByte(C.Data + I, C.Size - I);
            continue;
        }
        if (C.Data[I + 1] == icFieldStart) {
            const TField* Field = FieldOfRef(ItemValueAt(C.Data + I));
            // The plain pointers in OpenFields and Hyperlinks go first, because erasing the entry
            // of Doc.Fields below destroys the field they point to.
            R.OpenFields.erase(std::remove(R.OpenFields.begin(), R.OpenFields.end(), Field), R.OpenFields.end());
            Hyperlinks.erase(std::remove_if(Hyperlinks.begin(), Hyperlinks.end(), [&](const auto& H) { return H.first == Field; }),
                             Hyperlinks.end());
            auto& Fields = Doc.Fields;
            Fields.erase(std::remove_if(Fields.begin(), Fields.end(), [&](const auto& F) { return F.get() == Field; }), Fields.end());
            Doc.SetSwitch(dsFieldIndexStale, true);
        }
        I += ContentItemSize;
    }
}

// Removes the open paragraph that CloseParagraph left at the end. If it has no text, its marks
// move to the paragraph before it, so a field end written there is not lost. With text, or with no
// paragraph before it, its fields are dropped instead. R.CurPar is not changed here, so the caller
// must point it elsewhere before writing on.
void TOdtReader::DropOpenParagraph(std::vector<std::unique_ptr<TPar>>& Pars) {
    if (Pars.empty()) return;
    TPar& Open = *Pars.back();
    if (Pars.size() >= 2 && Open.Text.Size == 0) Pars[Pars.size() - 2]->Content.AppendMemory(Open.Content);
    else DropFieldsOf(Open);
    Pars.pop_back();
}

// Writes the slots whose value differs from what Content already says. A value is taken from Cur,
// then from the character style that Cur names, then from Base. With bold emitted as 1 and Cur now
// 0, one item with 0 is written; a second call right after writes nothing.
void TOdtReader::EmitOdtCharFormat() {
    const TStyle* CharStyle = nullptr;
    const int32_t StyleIndex = Cur[csCharStyle];
    if (StyleIndex != UnsetInt32 && StyleIndex >= 0 && StyleIndex < R.ReaderStyles->Count())
        CharStyle = R.ReaderStyles->Items[size_t(StyleIndex)].get();
    for (int Slot = CharFormatSlotCount - 1; Slot >= 0; --Slot) {
        int32_t V = Cur[Slot];
        if (V == UnsetInt32 && CharStyle && Slot != csCharStyle && CharStyle->CharFormat[Slot] != UnsetInt32) {
            V = CharStyle->CharFormat[Slot];
            // A toggle slot coming from the character style is reduced to off or on, whatever
            // other value the style holds.
            if (IsOdtToggleSlot(Slot)) V = V != 0 ? 1 : 0;
        }
        if (V == UnsetInt32) V = Base[Slot];
        // A slot without a value in all three places is passed over, so what was emitted for it
        // earlier stays in force.
        if (V == UnsetInt32 || V == Emitted[Slot]) continue;
        AppendContentItem(R.CurPar->Content, uint8_t(Slot), V);
        Emitted[Slot] = V;
    }
}

void TOdtReader::AppendOdtText(const WideString& Text) {
    // At most 16,777,216 characters of one text are taken; what follows is dropped. This also
    // keeps the length within an int.
    const int Length = int(std::min<size_t>(Text.size(), 1 << 24));
    if (Length <= 0) return;
    std::string Bytes(size_t(Length), '\0');
    std::vector<int32_t> Pages, Ends;
    // Splits the text into runs: Pages[K] is the code page of run K and Ends[K] the index just
    // behind it. Bytes is filled in step with Text, so the same index gives a character and its
    // converted byte.
    WideToCodePageRuns(Text.data(), Bytes.data(), Length, Pages, Ends);
    // Has to come before the runs are written, since the font that each run starts from is read
    // from Emitted[csFont].
    EmitOdtCharFormat();
    TPar& Par = *R.CurPar;
    // A character no code page carries goes as a special code or a Unicode item.
    auto AppendUnicode = [&](char16_t C) {
        // A tab is tested first, then characters with a special code of their own. The rest become
        // a Unicode item, except control characters below 32, which vanish.
        const uint8_t Special = UnicodeToSpecialCode(C);
        if (C == u'\t') AppendSpecial(tcTab);
        else if (Special != 255 && IsSpecialItemCode(Special)) AppendSpecial(Special);
        else if (C >= 32) {
            // The real character stands only in the item. Text gets a placeholder byte, which
            // keeps one byte per position.
            AppendContentItem(Par.Content, icUnicodeChar, int32_t(C));
            Par.Text.AppendByte(tcUnicode);
        }
    };
    int32_t Start = 0;
    for (size_t K = 0; K < Pages.size() && K < Ends.size(); ++K) {
        // The clamp keeps a run's end from falling before its start or behind the text, so the
        // indexes used below stay in range.
        const int32_t End = std::clamp<int32_t>(Ends[K], Start, Length);
        if (Pages[K] == UnsetInt32) {
            for (int32_t I = Start; I < End; ++I) AppendUnicode(Text[size_t(I)]);
            Start = End;
            continue;
        }
        // The run's font in the member of its family for the run's code page.
        const int32_t Font = Emitted[csFont];
        // Another member of the same typeface is looked for only if the font's charset differs
        // from the run's. A symbol font is left as it is, and if no member is found the run keeps
        // the font it had.
        int32_t RunFont = Font;
        if (FontManagerExists() && Font != UnsetInt32 && Font >= 0)
            if (const TRegFont* Reg = FontManager().Font(Font)) {
                const int32_t Charset = CodePageToCharset(Pages[K]);
                if (Reg->Charset != SymbolCharset && Reg->Charset != Charset) {
                    const int32_t Other = FontManager().GetFontForCharset(Reg->FaceId, Charset);
                    if (Other >= 0) RunFont = Other;
                }
            }
        // Written past Emitted on purpose: the change lasts for this run only, and the item after
        // the run restores Font, so Emitted[csFont] is still true afterwards.
        if (RunFont != Font) AppendContentItem(Par.Content, csFont, RunFont);
        std::string Run;
        // Gathered bytes must be written before any item is appended. Otherwise a special
        // character would land ahead of the text that precedes it.
        auto Flush = [&] {
            if (Run.empty()) return;
            Par.Content.Append(Run.data(), int32_t(Run.size()));
            Par.Text.Append(Run.data(), int32_t(Run.size()));
            Run.clear();
        };
        for (int32_t I = Start; I < End; ++I) {
            const char16_t C = Text[size_t(I)];
            const uint8_t B = uint8_t(Bytes[size_t(I)]);
            // These are tested as wide characters, before the converted byte is looked at, and go
            // the Unicode way. The soft hyphen below is recognised by its byte instead.
            if (C == 0x96 || C == 0x97 || C == 0xA0 || C == u'\t') {
                Flush();
                AppendUnicode(C);
            } else if (B == 0xAD) {
                Flush();
                AppendSpecial(tcSoftHyphen);
            } else if (B >= 32) {
                Run += char(B);
            }
        }
        Flush();
        if (RunFont != Font) AppendContentItem(Par.Content, csFont, Font);
        Start = End;
    }
}

// ---------------------------------------------------------------------------
// The walk

void TOdtReader::ReadOdtElements(const TXML* Element, bool BlankTextIsNoText) {
    // Counts the nesting of calls. The guard takes the count back on every way out, an exception
    // included.
    ++Depth;
    struct TDepth {
        int32_t& D;
        ~TDepth() { --D; }
    } DepthGuard{Depth};
    // Only the outermost call over the body drives the progress display, so it counts top-level
    // elements. Nested calls would otherwise start it again with their own totals.
    const bool ShowProgress = Progress && Depth == 1 && Mode == omBody && ParList == &Doc.Pars;
    const int32_t Count = Element->Count();
    if (ShowProgress && Count > 0) BeginProgress(Count, FormatMessage("Loading document \"%s\" ...", ExtractFileName(R.Options.FileName)));
    for (int32_t I = 0; I < Count; ++I) {
        const TXML* Child = Element->Items[size_t(I)];
        // With the flag set, a text node that is empty or holds only spaces and tabs is skipped.
        // The flag covers the direct children alone, so blanks deeper down, inside a paragraph,
        // are still read as text.
        if (!(BlankTextIsNoText && Child->Name == "content:qdx" && Child->Text.find_first_not_of(u" \t") == WideString::npos))
            ReadOdtElement(Child);
        if (ShowProgress) SetProgressPosition(I + 1);
    }
}

// Picks the handler by element name. Nm serves in case labels, so it is computed at compile time,
// and two names with the same value would not compile. An element that is not listed is dropped
// together with everything inside it; to keep its text, add it to the group that just reads on
// into the children.
void TOdtReader::ReadOdtElement(const TXML* Child) {
    switch (Nm(Child->Name)) {
    case Nm("content:qdx"): AppendOdtText(Child->Text); return;
    case Nm("text:s"): {
        WideString Count;
        // Without a count the element stands for one space. A count of 3 gives three spaces; one
        // that is no number becomes 0 and writes nothing, as does one above 65535.
        const int32_t N = Child->FindAttr("text:c", Count) ? OdtIntOr(Count, 0) : 1;
        if (N >= 1 && N <= 65535) AppendOdtText(WideString(size_t(N), u' '));
        return;
    }
    case Nm("text:tab"):
        EmitOdtCharFormat();
        AppendSpecial(tcTab);
        return;
    case Nm("text:line-break"): {
        EmitOdtCharFormat();
        const TPar& Par = *R.CurPar;
        // The extra tab is added only if the paragraph has no tab stops of its own and no tab in
        // its text so far; in those cases a further tab would shift the layout.
        const int32_t Tabs = GetParFormatField(Par.ParFormat, paTabs);
        const bool HasTab = std::find(Par.Text.Data, Par.Text.Data + Par.Text.Size, uint8_t(tcTab)) != Par.Text.Data + Par.Text.Size;
        // A justified line ended by a break would be spread: the tab keeps it left.
        if (GetParFormatField(Par.ParFormat, paAlignment) == 3 && (Tabs == UnsetInt32 || Tabs == 0) && !HasTab) AppendSpecial(tcTab);
        AppendSpecial(tcLineBreak);
        return;
    }
    case Nm("text:span"): {
        const TStyle* Style = FindTextStyle(OdtAttr(Child, "text:style-name"));
        // A span whose style is not found still gives its text, in the formats of its
        // surroundings.
        if (!Style) {
            ReadOdtElements(Child);
            return;
        }
        // Spans nest, so Cur may already hold an outer span's formats, and the saved copy brings
        // back those and not merely the paragraph's. Over normal text a bold span emits 1 before
        // its children, and the second emit writes 0 after them.
        const TCharFormat SavedBase = Base, SavedCur = Cur;
        CharFormatOverwriteSet(Cur, Style->CharFormat);
        EmitOdtCharFormat();
        ReadOdtElements(Child);
        Base = SavedBase;
        Cur = SavedCur;
        EmitOdtCharFormat();
        return;
    }
    case Nm("text:a"):
    case Nm("draw:a"): ReadOdtHyperlink(Child); return;
    case Nm("text:p"):
    case Nm("text:h"): ReadOdtParagraph(Child); return;
    case Nm("text:list"): ReadOdtList(Child); return;
    case Nm("text:list-header"): {
        const bool Saved = ListHeader;
        ListHeader = true;
        ReadOdtElements(Child);
        ListHeader = Saved;
        return;
    }
    case Nm("text:list-item"): ReadOdtListItem(Child); return;
    case Nm("text:note"): {
        WideString Class;
        // Any class other than "footnote" is treated as an endnote, and a note without a class is
        // skipped.
        if (Child->FindAttr("text:note-class", Class)) ReadOdtNote(Child, Class == u"footnote" ? 1 : 2);
        return;
    }
    case Nm("text:bookmark"):
    case Nm("text:bookmark-start"):
    case Nm("text:bookmark-end"): ReadOdtBookmark(Child, Nm(Child->Name)); return;
    case Nm("text:section"): ReadOdtSection(Child); return;
    case Nm("table:table"):
    case Nm("table:table-column"):
    case Nm("table:table-row"):
    case Nm("table:table-cell"):
    case Nm("table:table-header-rows"): ReadOdtTableElement(Child); return;
    case Nm("draw:frame"): ReadOdtFrame(Child); return;
    case Nm("text:table-of-content"): ReadOdtTableOfContents(Child); return;
    case Nm("text:page-number"): ReadOdtNumberField(Child, ftPage); return;
    case Nm("text:page-count"): ReadOdtNumberField(Child, ftNumPages); return;
    case Nm("text:word-count"): ReadOdtNumberField(Child, ftNumWords); return;
    case Nm("text:character-count"): ReadOdtNumberField(Child, ftNumChars); return;
    case Nm("text:date"): ReadOdtDateField(Child, ftDate); return;
    case Nm("text:time"): ReadOdtDateField(Child, ftTime); return;
    case Nm("text:creation-date"):
    case Nm("text:creation-time"): ReadOdtDateField(Child, ftCreateDate); return;
    case Nm("text:modification-date"):
    case Nm("text:modification-time"): ReadOdtDateField(Child, ftSaveDate); return;
    case Nm("text:print-date"):
    case Nm("text:print-time"): ReadOdtDateField(Child, ftPrintDate); return;
    case Nm("text:title"): ReadOdtPlainField(Child, ftTitle); return;
    case Nm("text:subject"): ReadOdtPlainField(Child, ftSubject); return;
    case Nm("text:initial-creator"): ReadOdtPlainField(Child, ftAuthor); return;
    case Nm("text:keywords"): ReadOdtPlainField(Child, ftKeywords); return;
    case Nm("text:description"): ReadOdtPlainField(Child, ftComments); return;
    case Nm("text:creator"): ReadOdtPlainField(Child, ftLastSavedBy); return;
    case Nm("text:file-name"): {
        TField* Field = StartOdtField(ftFileName);
        if (OdtAttr(Child, "text:display") == u"full") Field->CodeText += u" \\p";
        FinishOdtField(Child, Field);
        return;
    }
    case Nm("text:chapter"): {
        // The level defaults to 1, and level 2 asks for the style "Heading 2". That name is
        // provisional: FixOdtChapterFields later puts in the document's own style for the level.
        TField* Field = StartOdtField(ftStyleRef);
        WideString Level;
        if (!Child->FindAttr("text:outline-level", Level)) Level = u"1";
        Field->CodeText += u" \"Heading " + Level + u"\"";
        ChapterSeen = true;
        FinishOdtField(Child, Field);
        return;
    }
    case Nm("dc:title"):
    case Nm("dc:subject"):
    case Nm("dc:description"):
    case Nm("dc:creator"):
    case Nm("dc:date"):
    case Nm("meta:initial-creator"):
    case Nm("meta:keyword"):
    case Nm("meta:creation-date"):
    case Nm("meta:print-date"): ReadMetaElement(Child); return;
    // These elements have no counterpart here. Their children are read in place, so the text the
    // file stored for them stays as ordinary text.
    case Nm("draw:g"):
    case Nm("text:index-body"):
    case Nm("text:index-title"):
    case Nm("text:table-index"):
    case Nm("text:numbered-paragraph"):
    case Nm("text:author-name"):
    case Nm("text:author-initials"):
    case Nm("text:bibliography-mark"):
    case Nm("text:bookmark-ref"):
    case Nm("text:reference-ref"):
    case Nm("text:note-ref"):
    case Nm("text:sequence"):
    case Nm("text:sequence-ref"):
    case Nm("text:conditional-text"):
    case Nm("text:drop-down"):
    case Nm("text:text-input"):
    case Nm("text:editing-cycles"):
    case Nm("text:editing-duration"):
    case Nm("text:image-count"):
    case Nm("text:object-count"):
    case Nm("text:paragraph-count"):
    case Nm("text:table-count"):
    case Nm("text:page-continuation"):
    case Nm("text:printed-by"):
    case Nm("text:template-name"):
    case Nm("text:user-defined"):
    case Nm("text:user-field-get"):
    case Nm("text:sender-city"):
    case Nm("text:sender-company"):
    case Nm("text:sender-country"):
    case Nm("text:sender-email"):
    case Nm("text:sender-fax"):
    case Nm("text:sender-firstname"):
    case Nm("text:sender-initials"):
    case Nm("text:sender-lastname"):
    case Nm("text:sender-phone-private"):
    case Nm("text:sender-phone-work"):
    case Nm("text:sender-position"):
    case Nm("text:sender-postal-code"):
    case Nm("text:sender-state-or-province"):
    case Nm("text:sender-street"):
    case Nm("text:sender-title"): ReadOdtElements(Child); return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Paragraphs

void TOdtReader::ReadOdtParagraph(const TXML* Element) {
    // 1. A paragraph inside another (a text box in a frame) follows that one.
    if (InPar) {
        // Writing it now would cut the open paragraph in two. It waits in Deferred until that
        // paragraph is closed, and clearing FirstItemPar keeps it from taking a list item's
        // number.
        Deferred.push_back(Element);
        FirstItemPar = false;
        return;
    }
    TPar& Par = *R.CurPar;
    Par.ParFormat = R.DefaultParFormat;
    const bool Heading = Element->Name == "text:h";

    // 3. Outline level.
    int32_t Outline = Heading ? 0 : 9;
    WideString LevelText;
    // Levels count from 0 here, and 9 means body text. "3" gives 2, "12" is held at 9, "0" at 0,
    // and a value that is no number counts as 10 and so ends as 9 too.
    if (Element->FindAttr("text:outline-level", LevelText)) Outline = std::min(9, std::max(0, OdtIntOr(LevelText, 10) - 1));

    // 4. The style.
    WideString StyleName = OdtAttr(Element, "text:style-name");
    const bool DefaultHeading = Heading && StyleName.empty() && Outline < 9;
    if (DefaultHeading) StyleName = u"Heading " + Utf8ToWide(std::to_string(Outline + 1));
    int32_t Index = -1;
    bool Automatic = false;
    bool Found = FindParStyle(StyleName, Index, Automatic);
    // A style's id is its "style:name", where a file writes the blank of
    // "Heading 1" as "_20_": look the default heading up that way too, or it
    // would take the first style and lose its heading's look and outline.
    if (!Found && DefaultHeading)
        Found = FindParStyle(u"Heading_20_" + Utf8ToWide(std::to_string(Outline + 1)), Index, Automatic);
    if (!Found) {
        // An unknown style falls back to the document's first style, so the paragraph is never
        // left out for the sake of its style.
        Index = 0;
        Automatic = false;
    }
    // Style is the style as it stands, while Effective is its worked-out format, kept in a vector
    // with the same index. Both are needed: the indents below depend on whether the style itself
    // sets one.
    const TStyle* Style = nullptr;
    const TOdtStyleFormats* Effective = nullptr;
    if (Automatic) {
        Style = AutoPar->Items[size_t(Index)].get();
        Effective = &AutoEffective[size_t(Index)];
    } else if (Index < Doc.Styles->Count() && size_t(Index) < DocEffective.size()) {
        Style = Doc.Styles->Items[size_t(Index)].get();
        Effective = &DocEffective[size_t(Index)];
    }

    // 5. Formats.
    if (Effective) {
        Par.ParFormat = Effective->Par;
        Base = Effective->Char;
    } else {
        Base = R.DefaultCharFormat;
    }
    // Later code uses this number as an index into the style list, so a missing or out-of-range
    // one becomes 0.
    const int32_t StyleIndex = GetParFormatField(Par.ParFormat, paStyle);
    if (StyleIndex == UnsetInt32 || StyleIndex < 0 || StyleIndex >= Doc.Styles->Count()) SetParFormatField(Par.ParFormat, paStyle, 0);
    // Overrides the outline level that came with the style. A text:p without a level of its own
    // therefore ends at 9, even in a heading's style.
    SetParFormatField(Par.ParFormat, paOutlineLevel, Outline);
    SetParFormatField(Par.ParFormat, paTableLevel, 0);
    // Fills the gaps from the defaults, so that a later return from a span finds a value in Base
    // to go back to.
    CharFormatFillUnset(Base, R.DefaultCharFormat);

    // 6. List membership and indents.
    if (CurList && ListLevel >= 0 && ListLevel <= 8) {
        const TListLevel& L = CurList->Levels[size_t(std::min(8, ListLevel))];
        const auto Info = ListInfo.find(CurList);
        // IndentAdds holds one bit per list level: a value of 5, binary 101, means that levels 0
        // and 2 add their indent to the paragraph's own.
        const bool Adds = Info != ListInfo.end() && (Info->second.IndentAdds >> std::min(8, ListLevel) & 1) != 0;
        // Only the first paragraph of an item, outside a list header, belongs to the list and gets
        // a number. The others just take over the left indent.
        const bool First = FirstItemPar && !ListHeader;
        if (First) {
            SetParFormatField(Par.ParFormat, paList, CurList->Ref());
            SetParFormatField(Par.ParFormat, paListLevel, std::min(8, ListLevel));
        }
        if (Adds) {
            // An own indent of 360 on a level with 720 gives 1080, and a missing one counts as 0.
            // The sum is held within 32767 either way.
            if (!IsParFormatFieldUnset(L.ParFormat, paLeftIndent)) {
                const int32_t Own = GetParFormatField(Par.ParFormat, paLeftIndent);
                const int32_t Sum = (Own == UnsetInt32 ? 0 : Own) + GetParFormatField(L.ParFormat, paLeftIndent);
                SetParFormatField(Par.ParFormat, paLeftIndent, std::clamp(Sum, -32767, 32767));
            }
        } else if (!Style || IsParFormatFieldUnset(Style->ParFormat, paLeftIndent)) {
            // Here the list level gives way to the style: its indents count only if the style sets
            // no left indent itself. The first-line indent goes with the number, so only the
            // numbered paragraph gets it.
            if (!IsParFormatFieldUnset(L.ParFormat, paLeftIndent)) CopyParFormatField(Par.ParFormat, paLeftIndent, L.ParFormat);
            if (First && !IsParFormatFieldUnset(L.ParFormat, paFirstIndent)) CopyParFormatField(Par.ParFormat, paFirstIndent, L.ParFormat);
        }
        if (First) FirstItemPar = false;
    }

    // 7. The opening formats.
    Emitted.Slots.fill(UnsetInt32);
    // Emitted has just been emptied, so every slot with a value is written out. The paragraph then
    // stands alone and does not lean on the formats at the end of the one before it.
    Cur = Base;
    EmitOdtCharFormat();

    // 8. The first paragraph of a note gets the note's start.
    if (HasNoteStart) {
        // The marks built by ReadOdtNote go behind the opening formats. The flag is cleared below,
        // so the note's further paragraphs do not repeat them.
        Par.Content.AppendMemory(NoteStartContent);
        Par.Text.AppendMemory(NoteStartText);
        const int32_t First = GetParFormatField(Par.ParFormat, paFirstIndent);
        // A paragraph with a first-line indent gets a tab between the note's number and its text.
        if (First != UnsetInt32 && First != 0) AppendSpecial(tcTab);
        NoteStartContent.Clear();
        NoteStartText.Clear();
        HasNoteStart = false;
    }

    // 9. A new page style starts a section.
    if (Mode == omBody && !ForInsertion && ParList == &Doc.Pars) {
        // A page style waiting from a table comes first, then the one tied to the paragraph's
        // style. Only if both are missing does a page break before the paragraph count.
        WideString Master = PendingMaster;
        if (Master.empty() && Style) {
            const auto Found = MasterPageOfStyle.find(Style);
            if (Found != MasterPageOfStyle.end()) Master = Found->second;
        }
        if (Master.empty()) {
            const auto Last = MasterPageOfSection.find(Doc.Sections.back().get());
            const bool LastHasMaster = Last != MasterPageOfSection.end() && !Last->second.empty();
            const bool Breaks = GetParFormatField(Par.ParFormat, paPageBreakBefore) == 1;
            // A page break needs a page style only where the last section already has one. The
            // very first paragraph falls back to "Standard", so the first section gets a page
            // layout as well.
            if (Breaks && LastHasMaster) Master = MasterPageForBreak();
            else if (Doc.Pars.size() == 1) Master = u"Standard";
        }
        if (!Master.empty()) {
            // A section's break kind is that of the break that ends it: a new page
            // style always begins on a new page, also after a section of the text
            // (whose end is continuous) and after an earlier page style.
            if (Doc.Pars.size() > 1 && !EndsWithSectionBreak(*Doc.Pars[Doc.Pars.size() - 2])) {
                // The section at the end of the list is the one being written. The paragraph
                // closed before this one takes a break that refers to it, and the section added
                // behind it then holds the current paragraph.
                TSection& Ending = *Doc.Sections.back();
                ParEndToSectionBreak(*Doc.Pars[Doc.Pars.size() - 2], Ending);
                if (EndsWithSectionBreak(*Doc.Pars[Doc.Pars.size() - 2])) {
                    Ending.SectFormat.BreakKind = sbNewPage;
                    TSection* Next = Doc.AddSection(int32_t(Doc.Sections.size()));
                    Next->SectFormat.BreakKind = sbNewPage;
                }
            } else if (Doc.Pars.size() > 1) {
                // The paragraph before already ends a section, as it does after a text:section. No
                // second break is made; only its kind is changed.
                if (TSection* Ending = Doc.Pars[Doc.Pars.size() - 2]->SectionBreak()) Ending->SectFormat.BreakKind = sbNewPage;
            }
            // Applying a page style may use the same walk state. The formats must come back
            // exactly, because Emitted has to match the opening formats already written to this
            // paragraph, and the list is set aside for the length of the call.
            const TCharFormat SavedBase = Base, SavedCur = Cur, SavedEmitted = Emitted;
            TAutoList* SavedList = CurList;
            CurList = nullptr;
            ApplyOdtMasterPage(Master, *Doc.Sections.back());
            Base = SavedBase;
            Cur = SavedCur;
            Emitted = SavedEmitted;
            CurList = SavedList;
            // Used up: without this each following paragraph would start the same page style
            // again.
            PendingMaster.clear();
        }
    }

    // 10, 11. The content and the paragraph end.
    InPar = true;
    // While InPar is set, paragraphs and lists met below are queued and not written, so R.CurPar
    // is still this paragraph when CloseParagraph ends it.
    ReadOdtElements(Element);
    InPar = false;
    CloseParagraph();

    // 12. Paragraphs and lists that stood inside this one.
    if (!Deferred.empty() && !DeferredBusy) {
        // The queue is worked off by the outermost call alone. The paragraphs read here come
        // through this method too, and without the flag they would start on the same queue again.
        DeferredBusy = true;
        TAutoList* SavedList = CurList;
        const int32_t SavedLevel = ListLevel;
        CurList = nullptr;
        ListLevel = -1;
        // Runs by index because reading an entry can append further ones, which would make
        // iterators invalid. The size is asked anew each time, so those are read as well.
        for (size_t I = 0; I < Deferred.size(); ++I) {
            const TXML* Next = Deferred[I];
            if (Next->Name == "text:list") ReadOdtList(Next);
            else ReadOdtParagraph(Next);
        }
        CurList = SavedList;
        ListLevel = SavedLevel;
        Deferred.clear();
        DeferredBusy = false;
    }
}

// ---------------------------------------------------------------------------
// Lists

void TOdtReader::ReadOdtList(const TXML* Element) {
    if (InPar) {
        Deferred.push_back(Element);
        FirstItemPar = false;
        return;
    }
    // A nested list shares the TAutoList of the outermost one and differs only in ListLevel. The
    // level is -1 outside lists, so the outermost list is level 0 and the only one to choose or
    // create a list.
    TAutoList* Saved = CurList;
    ++ListLevel;
    if (ListLevel == 0) {
        const std::string StyleName = OdtId(OdtAttr(Element, "text:style-name"));
        const std::string XmlId = OdtId(OdtAttr(Element, "xml:id"));
        const WideString ContinueList = OdtAttr(Element, "text:continue-list");
        if (OdtAttr(Element, "text:continue-numbering") == u"true" && !Doc.Lists.empty()) {
            // The newest list is the starting guess. The nearest earlier paragraph that belongs to
            // a list replaces it if the style names agree, or if this element names no style.
            CurList = Doc.Lists.back().get();
            for (size_t I = ParList->size() >= 2 ? ParList->size() - 1 : 0; I-- > 0;) {
                const int32_t Ref = GetParFormatField((*ParList)[I]->ParFormat, paList);
                if (Ref == UnsetInt32 || Ref == 0) continue;
                TAutoList* Found = ListOfRef(Ref);
                if (!Found) continue;
                const auto Info = ListInfo.find(Found);
                if (StyleName.empty() || (Info != ListInfo.end() && Info->second.StyleName == StyleName)) CurList = Found;
                break;
            }
        } else if (!ContinueList.empty()) {
            // The newest list with the wanted id is continued. If there is none, CurList stays
            // null and the items are read as plain paragraphs without numbers.
            CurList = nullptr;
            const std::string Wanted = OdtId(ContinueList);
            for (auto It = Doc.Lists.rbegin(); It != Doc.Lists.rend(); ++It) {
                const auto Info = ListInfo.find(It->get());
                if (Info != ListInfo.end() && Info->second.XmlId == Wanted) {
                    CurList = It->get();
                    // The list takes over the id of the element that continues it. When B
                    // continues A and C continues B, C finds the same list under B's id.
                    if (!XmlId.empty()) Info->second.XmlId = XmlId;
                    break;
                }
            }
        } else {
            TAutoList* List = Doc.AddList();
            TOdtListInfo& Info = ListInfo[List];
            Info.XmlId = XmlId;
            Info.StyleName = StyleName;
            const WideString Name = OdtAttr(Element, "text:style-name");
            // The style is looked up first among the content's automatic styles, then among the
            // common ones. The outline style is the last resort, so a list without a known style
            // still has levels to read.
            const TXML* Style = Content->FindChild("office:automatic-styles")->FindChildByAttr("text:list-style", "style:name", Name);
            if (Style == EmptyXMLNode) Style = Styles->FindChild("office:styles")->FindChildByAttr("text:list-style", "style:name", Name);
            if (Style == EmptyXMLNode) Style = Styles->FindChild("office:styles")->FindChild("text:outline-style");
            for (const TXML* Level : Style->Items) ReadOdtLevelStyle(Level, *List);
            CurList = List;
        }
    }
    ReadOdtElements(Element);
    --ListLevel;
    CurList = Saved;
}

void TOdtReader::ReadOdtListItem(const TXML* Element) {
    // A list header's mark covers its own paragraphs, not the items of a list
    // nested inside it.
    const bool SavedHeader = ListHeader;
    ListHeader = false;
    if (CurList && ListLevel >= 0 && ListLevel <= 8) {
        // Tells the next paragraph that it opens an item. Clearing it after the children matters
        // for an item without a paragraph, whose number would otherwise go to whatever paragraph
        // follows.
        FirstItemPar = true;
        ReadOdtElements(Element);
        FirstItemPar = false;
    } else {
        ReadOdtElements(Element);
    }
    ListHeader = SavedHeader;
}

// ---------------------------------------------------------------------------
// Notes

void TOdtReader::AppendSuperscriptNoteMark() {
    // Writes the raised position and its end directly, leaving Emitted untouched. If the
    // surroundings are raised themselves, the mark still ends with 0, so the note's text does not
    // begin raised.
    const int32_t Before = Emitted[csScript];
    AppendContentItem(R.CurPar->Content, csScript, 1);
    AppendSpecial(tcAutoNoteNumber);
    AppendContentItem(R.CurPar->Content, csScript, Before == UnsetInt32 || Before == 1 ? 0 : Before);
}

void TOdtReader::ReadOdtNoteCitation(const TXML* Citation, TField* Reference) {
    // An automatic number is written as a code, and the number stored in the file is ignored. A
    // label of the file's own is read as text; if it yields nothing, a question mark keeps the
    // reference visible.
    if (Reference->NoteFlags & nfAutoNumbered) {
        AppendSpecial(tcAutoNoteNumber);
        return;
    }
    TPar* Before = R.CurPar;
    const int32_t Size = R.CurPar->Text.Size;
    ReadOdtElements(Citation);
    if (R.CurPar == Before && R.CurPar->Text.Size == Size) AppendOdtText(u"?");
}

void TOdtReader::ReadOdtNote(const TXML* Element, int32_t Class) {
    // Notes are taken only from the walk over the body. One inside a header, a footer or inserted
    // text is left out whole, reference included.
    if (Mode != omBody || ForInsertion) return;
    const bool SavedInPar = InPar;
    // The note stands inside a paragraph, but its own paragraphs must be written at once into
    // their own list and not put off until that paragraph ends.
    InPar = false;
    const TXML* Citation = Element->FindChild("text:note-citation");

    // The reference in the text.
    TField* Ref = Doc.AddField(fkNoteRef);
    if (!OdtHasAttr(Citation, "text:label")) Ref->NoteFlags |= nfAutoNumbered;
    AppendContentItem(R.CurPar->Content, icFieldStart, Ref->Ref());
    const int32_t ScriptBefore = Emitted[csScript];
    // The raised position is deliberately not entered in Emitted yet. If it were,
    // EmitOdtCharFormat would find it different from Cur while reading a label, and would write
    // the normal position back before the label's text.
    const bool Wrap = ScriptBefore != 1;
    if (Wrap) AppendContentItem(R.CurPar->Content, csScript, 1);
    ReadOdtNoteCitation(Citation, Ref);
    if (Wrap) {
        const int32_t Back = ScriptBefore == UnsetInt32 ? 0 : ScriptBefore;
        AppendContentItem(R.CurPar->Content, csScript, Back);
        Emitted[csScript] = Back;
    }
    AppendContentItem(R.CurPar->Content, icFieldEnd, Ref->Ref());

    // The note's own paragraphs.
    const int32_t SavedMode = Mode;
    std::vector<std::unique_ptr<TPar>>* SavedList = ParList;
    TPar* SavedCur = R.CurPar;
    const TCharFormat SavedBase = Base, SavedCurFormat = Cur, SavedEmitted = Emitted;
    TAutoList* SavedCurList = CurList;
    const int32_t SavedLevel = ListLevel;
    const bool SavedFirst = FirstItemPar, SavedHeader = ListHeader;
    std::vector<std::unique_ptr<TPar>> Pars;
    TField* Body = nullptr;
    {
        // ParList and R.CurPar point at the local Pars during this block. The guard sets them back
        // even when reading throws, so neither is left pointing at paragraphs that are gone.
        struct TRestore {
            TOdtReader& D;
            std::vector<std::unique_ptr<TPar>>* List;
            TPar* Cur;
            ~TRestore() {
                D.ParList = List;
                D.R.CurPar = Cur;
            }
        } Restore{*this, SavedList, SavedCur};
        Mode = Class;
        ParList = &Pars;
        NewCurrentParagraph();
        Body = Doc.AddField(fkNoteText);
        // The reference and the note's text point at each other, so either can be found from the
        // other.
        Body->LinkedField = Ref;
        Ref->LinkedField = Body;
        Body->IsEndnote = Class == 2 ? 1 : 0;
        AppendContentItem(R.CurPar->Content, icFieldStart, Body->Ref());
        TField* Mark = Doc.AddField(fkNoteNumber);
        AppendContentItem(R.CurPar->Content, icFieldStart, Mark->Ref());
        AppendSuperscriptNoteMark();
        AppendContentItem(R.CurPar->Content, icFieldEnd, Mark->Ref());
        // The opening marks were written into a scratch paragraph only to build them. They are
        // taken out and kept until the first real paragraph has written its formats, since they
        // belong behind those.
        NoteStartContent.Clear();
        NoteStartText.Clear();
        NoteStartContent.AppendMemory(R.CurPar->Content);
        NoteStartText.AppendMemory(R.CurPar->Text);
        R.CurPar->Content.Clear();
        R.CurPar->Text.Clear();
        HasNoteStart = true;
        CurList = nullptr;
        ListLevel = -1;
        FirstItemPar = ListHeader = false;
        // Blanks and tabs between a note's paragraphs (a file written with line
        // ends and indents: trimming takes the spaces, not the tabs) are no text of
        // the note: read as text they stood before its first paragraph, ahead of the
        // marks that paragraph puts back at its head, and the note showed nowhere.
        ReadOdtElements(Element->FindChild("text:note-body"), true);
        DropOpenParagraph(Pars);
        // A note without any paragraph still needs one to carry its marks. It gets the note's
        // start, a blank and a paragraph mark.
        if (Pars.empty()) {
            NewCurrentParagraph();
            TPar& Only = *R.CurPar;
            Only.Content.AppendMemory(NoteStartContent);
            Only.Text.AppendMemory(NoteStartText);
            AppendOdtText(u" ");
            AppendSpecial(tcParMark);
        }
        HasNoteStart = false;
        NoteStartContent.Clear();
        NoteStartText.Clear();
        // Closes the note's field in its last paragraph, behind the paragraph mark, so that the
        // field spans all of the note's paragraphs.
        AppendContentItem(Pars.back()->Content, icFieldEnd, Body->Ref());
    }
    Base = SavedBase;
    Cur = SavedCurFormat;
    Emitted = SavedEmitted;
    CurList = SavedCurList;
    ListLevel = SavedLevel;
    FirstItemPar = SavedFirst;
    ListHeader = SavedHeader;
    // The finished paragraphs move to the end of the footnotes or endnotes, in the order in which
    // the references stand in the text.
    auto& Story = R.StoryPars[size_t(Class == 2 ? stEndnotes : stFootnotes)];
    for (auto& P : Pars) Story.push_back(std::move(P));
    Mode = SavedMode;
    InPar = SavedInPar;
}

// ---------------------------------------------------------------------------
// Fields

TField* TOdtReader::StartOdtField(uint8_t Type) {
    // Must be paired with FinishOdtField. Switches can be added to CodeText in between, because
    // the code is kept in the field and not in the paragraph.
    TField* Field = Doc.AddField(fkField, Type);
    Field->CodeText = Utf8ToWide(FieldTypeKeyword(Type));
    R.OpenFields.push_back(Field);
    AppendContentItem(R.CurPar->Content, icFieldStart, Field->Ref());
    return Field;
}

// The element's children become the field's displayed result. If they write nothing, which shows
// in an unchanged paragraph and text size, a blank is put in so that the field is not empty.
void TOdtReader::FinishOdtField(const TXML* Element, TField* Field) {
    TPar* Before = R.CurPar;
    const int32_t Size = R.CurPar->Text.Size;
    ReadOdtElements(Element);
    if (R.CurPar == Before && R.CurPar->Text.Size == Size) AppendOdtText(u" ");
    AppendContentItem(R.CurPar->Content, icFieldEnd, Field->Ref());
    auto Open = std::find(R.OpenFields.begin(), R.OpenFields.end(), Field);
    if (Open != R.OpenFields.end()) R.OpenFields.erase(Open);
}

void TOdtReader::ReadOdtPlainField(const TXML* Element, uint8_t Type) { FinishOdtField(Element, StartOdtField(Type)); }

void TOdtReader::ReadOdtNumberField(const TXML* Element, uint8_t Type) {
    TField* Field = StartOdtField(Type);
    WideString Format;
    if (Element->FindAttr("style:num-format", Format)) {
        // Indexed by the result of OdtNumFormatCode, which has to stay within 0 to 4. Code 3, for
        // example, adds the switch \* roman.
        static const char16_t* const Words[] = {u"Arabic", u"alphabetic", u"ALPHABETIC", u"roman", u"ROMAN"};
        Field->CodeText += WideString(u" \\* ") + Words[OdtNumFormatCode(Format)];
    }
    FinishOdtField(Element, Field);
}

void TOdtReader::ReadOdtDateField(const TXML* Element, uint8_t Type) {
    TField* Field = StartOdtField(Type);
    WideString Name;
    if (Element->FindAttr("style:data-style-name", Name)) Field->CodeText += u" \\@ \"" + OdtDataStylePicture(Name) + u"\"";
    FinishOdtField(Element, Field);
}

void TOdtReader::ReadOdtTableOfContents(const TXML* Element) {
    TField* Field = StartOdtField(ftTOC);
    Field->CodeText += u" \\h \\o \"1-9\"";
    WideString Level;
    const TXML* Source = Element->FindChild("text:table-of-content-source");
    // The field's code covers levels 1 to 9 in any case. The file's own limit goes to the links
    // instead: "3" gives 3, while "12", a missing or an unreadable value gives 9.
    TocLimit = Source->FindAttr("text:outline-level", Level) ? std::min(9, OdtIntOr(Level, 9)) : 9;
    const bool Saved = InToc;
    // Links inside the table of contents keep the look of its paragraphs, as ReadOdtHyperlink sees
    // from this flag.
    InToc = true;
    FinishOdtField(Element, Field);
    InToc = Saved;
}

void TOdtReader::ReadOdtHyperlink(const TXML* Element) {
    WideString Href;
    if (!Element->FindAttr("xlink:href", Href)) {
        ReadOdtElements(Element);
        return;
    }
    // Splits at the first '#': "a.odt#x" gives the address "a.odt" and the bookmark "x", and "#x"
    // gives an empty address, a link within the document.
    const size_t Hash = Href.find(u'#');
    const WideString Address = Hash == WideString::npos ? Href : Href.substr(0, Hash);
    const WideString Bookmark = Hash == WideString::npos ? WideString() : Href.substr(Hash + 1);
    TField* Field = Doc.AddField(fkField, ftHyperlink);
    Field->CodeText = BuildHyperlinkFieldCode(OdtNarrow(Address), OdtNarrow(Bookmark), WideString());
    // The limit is stored with the link because a later table of contents can change TocLimit
    // before LinkOdtOutlineHyperlinks runs.
    Hyperlinks.emplace_back(Field, TocLimit);
    R.OpenFields.push_back(Field);
    AppendContentItem(R.CurPar->Content, icFieldStart, Field->Ref());
    const TCharFormat SavedBase = Base, SavedCur = Cur;
    if (!InToc) {
        Cur[csUnderline] = Options.Edit.HLinkULine;
        Cur[csTextColor] = Options.Edit.HLinkColor;
    }
    EmitOdtCharFormat();
    TPar* Before = R.CurPar;
    const int32_t Size = R.CurPar->Text.Size;
    ReadOdtElements(Element);
    if (R.CurPar == Before && R.CurPar->Text.Size == Size) AppendOdtText(u" ");
    // The old formats are emitted before the field's end mark, so the link's underline and colour
    // both start and stop inside the field.
    Base = SavedBase;
    Cur = SavedCur;
    EmitOdtCharFormat();
    AppendContentItem(R.CurPar->Content, icFieldEnd, Field->Ref());
    auto Open = std::find(R.OpenFields.begin(), R.OpenFields.end(), Field);
    if (Open != R.OpenFields.end()) R.OpenFields.erase(Open);
}

// ---------------------------------------------------------------------------
// Bookmarks

void TOdtReader::ReadOdtBookmark(const TXML* Element, int32_t Kind) {
    if (Mode == omHeaderFooter) return;
    WideString Name;
    if (!Element->FindAttr("text:name", Name)) return;
    if (Kind == Nm("text:bookmark-end")) {
        // Searched from the newest, so of two open bookmarks with the same name the one opened
        // last is closed. An end without a matching start is ignored.
        for (auto It = R.OpenFields.rbegin(); It != R.OpenFields.rend(); ++It) {
            TField* Field = *It;
            if (Field->Kind != fkBookmark || Field->CodeText != Name) continue;
            TPar* Target = R.CurPar;
            // An end that stands before any text of the open paragraph belongs to the paragraph
            // before, or the bookmark would reach over into the next one. This is not done if the
            // bookmark also starts here, since its end would then come before its start.
            if (R.CurPar->Text.Size == 0 && !FieldStartsCurPar(R, Field) && ParList->size() >= 2) Target = (*ParList)[ParList->size() - 2].get();
            AppendContentItem(Target->Content, icFieldEnd, Field->Ref());
            // Turns the reverse iterator into a forward one for the same element: plain base()
            // would name the element after it. The loop must be left at once, as the erase makes
            // It invalid.
            R.OpenFields.erase(std::next(It).base());
            break;
        }
        return;
    }
    TField* Field = Doc.AddField(fkBookmark);
    Field->CodeText = Name;
    AppendContentItem(R.CurPar->Content, icFieldStart, Field->Ref());
    // A point bookmark is closed right away. A range stays in OpenFields until its end element
    // comes.
    if (Kind == Nm("text:bookmark")) AppendContentItem(R.CurPar->Content, icFieldEnd, Field->Ref());
    else R.OpenFields.push_back(Field);
}

// ---------------------------------------------------------------------------
// Sections, tables and frames

void TOdtReader::ReadOdtSection(const TXML* Element) {
    // A section within a section, or outside the body's own paragraphs, gets no section of its
    // own; only its content is read.
    if (Mode != omBody || InSection || ForInsertion || ParList != &Doc.Pars) {
        ReadOdtElements(Element);
        return;
    }
    // The count includes the open paragraph. With 4 paragraphs, index 3 becomes the first of this
    // section and index 2, Before - 2, is the last one in front of it.
    const size_t Before = Doc.Pars.size();
    InSection = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } Clear{InSection};
    ReadOdtElements(Element);
    // No paragraph was closed inside, so there is nothing to set apart and no break is made.
    if (Doc.Pars.size() <= Before) return;
    TSection* S = Doc.Sections.back().get();
    if (Before > 1 && !EndsWithSectionBreak(*Doc.Pars[Before - 2])) {
        ParEndToSectionBreak(*Doc.Pars[Before - 2], *S);
        if (EndsWithSectionBreak(*Doc.Pars[Before - 2])) {
            // S now ends the text in front of the section, and a copy of it takes the section's
            // own text, so that page layout and page style name carry on unchanged.
            S->SectFormat.BreakKind = sbContinuous;
            TSection* Own = Doc.AddSection(int32_t(Doc.Sections.size()));
            Own->Assign(*S);
            if (MasterPageOfSection.count(S)) MasterPageOfSection[Own] = MasterPageOfSection[S];
            S = Own;
        }
    }
    // Copied before the columns are read: the text after the section goes back to this format,
    // without the section's columns.
    TSection After(&Doc);
    After.Assign(*S);
    After.SectFormat.BreakKind = sbContinuous;
    WideString StyleName;
    if (Element->FindAttr("text:style-name", StyleName))
        ReadOdtColumns(FindAutomaticStyle(Content, StyleName)->FindChild("style:section-properties"), *Doc.Sections.back());
    if (Doc.Pars.size() < 2) return;
    TPar& Last = *Doc.Pars[Doc.Pars.size() - 2];
    if (EndsWithSectionBreak(Last)) return;
    // The text after the section goes on on the same page: the break that ends the
    // section is continuous, also for a section that opens the document (whose
    // section would otherwise end with the first section's new page).
    TSection& Ending = *Doc.Sections.back();
    ParEndToSectionBreak(Last, Ending);
    if (!EndsWithSectionBreak(Last)) return;
    Ending.SectFormat.BreakKind = sbContinuous;
    TSection* Next = Doc.AddSection(int32_t(Doc.Sections.size()));
    Next->Assign(After);
    // The page style's name is handed on too, because ReadOdtParagraph asks for it when a later
    // paragraph has a page break before it.
    if (MasterPageOfSection.count(S)) MasterPageOfSection[Next] = MasterPageOfSection[S];
}

// Rows and cells are read straight through, so their paragraphs follow one another as ordinary
// ones. The table's page style or page break is left in PendingMaster before the children are
// read, for the first paragraph inside to pick up.
void TOdtReader::ReadOdtTableElement(const TXML* Element) {
    WideString StyleName;
    if (Element->FindAttr("table:style-name", StyleName)) {
        const TXML* Style = FindAutomaticStyle(Content, StyleName);
        WideString Master;
        if (Style->FindAttr("style:master-page-name", Master) && !Master.empty()) PendingMaster = Master;
        else if (OdtAttr(Style->FindChild("style:table-properties"), "fo:break-before") == u"page") PendingMaster = MasterPageForBreak();
    }
    ReadOdtElements(Element);
}

void TOdtReader::ReadOdtFrame(const TXML* Element) {
    WideString Width, Height, Href;
    const TXML* Image = Element->FindChild("draw:image");
    // A picture is placed only if both sizes and the link are present and the link yields a shape.
    // Text in the frame is read in any case.
    if (Element->FindAttr("svg:width", Width) && Element->FindAttr("svg:height", Height) && Image->FindAttr("xlink:href", Href)) {
        if (TShape* Shape = PictureFromHref(Href)) {
            TShapeProps& Props = Shape->Props;
            // A picture without a natural size keeps its scale.
            const int32_t W = OdtLengthToTwips(Width), H = OdtLengthToTwips(Height);
            // The scale is in percent of the natural size: 2880 wanted on a natural 1440 gives
            // 200. It is held between 1 and 1000.
            if (Props.GoalWidth > 0) Props.ScaleX = std::clamp(MulDiv(W, 100, Props.GoalWidth), 1, 1000);
            if (Props.GoalHeight > 0) Props.ScaleY = std::clamp(MulDiv(H, 100, Props.GoalHeight), 1, 1000);
            EmitOdtCharFormat();
            AppendContentItem(R.CurPar->Content, icShape, Shape->Ref());
            R.CurPar->Text.AppendByte(tcObject);
        }
    }
    // Inside a paragraph, which is the usual place of a frame, these paragraphs are queued and
    // follow the current one.
    ReadOdtElements(Element->FindChild("draw:text-box"));
}

// ---------------------------------------------------------------------------
// After the walk

void TOdtReader::DropTrailingSectionBreak() {
    auto& Pars = Doc.Pars;
    // Acts only if nothing was written after the last break. The break then becomes an ordinary
    // paragraph mark again, so that the document does not end in an empty section.
    if (Pars.size() < 2 || Pars.back().get() != R.CurPar || R.CurPar->Text.Size > 0) return;
    TPar& Before = *Pars[Pars.size() - 2];
    if (!EndsWithSectionBreak(Before)) return;
    const int32_t At = LastPositionItem(Before);
    if (At < 0) return;
    uint8_t* Item = Before.Content.Data + At;
    // Read before SetItem overwrites the value, since the item holds the only reference used here
    // to the section that the break ended.
    TSection* Carried = RefTarget<TSection>(ItemValueAt(Item));
    SetItem(Item, icSpecialChar, tcParMark);
    Before.Text.Data[Before.Text.Size - 1] = tcParMark;
    // Marks left in the open paragraph stay with the text they close.
    Before.Content.AppendMemory(R.CurPar->Content);
    Pars.pop_back();
    R.CurPar = &Before;
    if (Doc.Sections.size() < 2) return;
    // Removes the section of the empty paragraph. The last text no longer has a break to name its
    // section, so that section must stand last: with A, B and C left and A carried, the rotation
    // gives B, C, A.
    Doc.Sections.pop_back();
    auto Found = std::find_if(Doc.Sections.begin(), Doc.Sections.end(), [&](const auto& S) { return S.get() == Carried; });
    if (Found != Doc.Sections.end()) std::rotate(Found, Found + 1, Doc.Sections.end());
    // The closed paragraph is the last one now: a new open one follows it.
    NewCurrentParagraph();
}

// Gives links to headings a bookmark they can jump to. Links and headings are paired by order
// alone, without comparing their texts: the first waiting link goes to the first heading within
// its limit, the second to the next.
void TOdtReader::LinkOdtOutlineHyperlinks() {
    std::set<AnsiString> Names;
    for (const auto& F : Doc.Fields)
        if (F && F->Kind == fkBookmark) Names.insert(OdtNarrow(F->CodeText));
    std::vector<std::pair<TField*, int32_t>> Waiting;
    for (const auto& [Field, Limit] : Hyperlinks) {
        AnsiString Address, Bookmark;
        ParseHyperlinkFieldCode(Field->CodeText, Address, Bookmark, nullptr);
        // Takes only targets that no bookmark answers to and that end in the eight characters
        // "|outline" with something before them: in "Intro|outline", 13 long, the comparison
        // starts at 5.
        if (Names.count(Bookmark) || Bookmark.size() <= 8 || Bookmark.compare(Bookmark.size() - 8, 8, "|outline") != 0) continue;
        Waiting.emplace_back(Field, Limit);
    }
    size_t Next = 0;
    int32_t Counter = 0;
    for (size_t P = 0; P < Doc.Pars.size() && Next < Waiting.size(); ++P) {
        TPar& Par = *Doc.Pars[P];
        const int32_t Level = GetParFormatField(Par.ParFormat, paOutlineLevel);
        // Levels count from 0, so a limit of 3 lets 0, 1 and 2 through. Body text, at 9, never
        // passes, since the limit is at most 9.
        if (Level == UnsetInt32 || Level >= Waiting[Next].second) continue;
        AnsiString Name;
        // Tries h1, h2 and so on, passing over names the document already uses. The counter is not
        // reset, so each new bookmark gets its own name.
        do Name = "h" + std::to_string(++Counter);
        while (Names.count(Name));
        Names.insert(Name);
        TField* Mark = Doc.AddField(fkBookmark);
        Mark->CodeText = Utf8ToWide(Name);
        // Start and end go in front of everything else, one behind the other, as an empty bookmark
        // at the paragraph's head. Neither gets a byte in Text.
        InsertContentItem(Par.Content, 0, icFieldStart, Mark->Ref());
        InsertContentItem(Par.Content, ContentItemSize, icFieldEnd, Mark->Ref());
        TField* Link = Waiting[Next].first;
        AnsiString Address, Old;
        WideString Tooltip;
        ParseHyperlinkFieldCode(Link->CodeText, Address, Old, &Tooltip);
        Link->CodeText = BuildHyperlinkFieldCode(Address, Name, Tooltip);
        ++Next;
    }
}

// Points the chapter fields at the style the document really uses for each heading level, since
// its headings need not be in a style called "Heading 1".
void TOdtReader::FixOdtChapterFields() {
    TStyleList& List = *Doc.Styles;
    const int32_t Count = List.Count();
    std::vector<int32_t> Uses(size_t(Count), 0);
    // Uses the worked-out format where there is one and the style's own otherwise. No level counts
    // as 9, body text.
    auto OutlineOf = [&](int32_t I) {
        const int32_t Level = size_t(I) < DocEffective.size() ? GetParFormatField(DocEffective[size_t(I)].Par, paOutlineLevel)
                                                               : GetParFormatField(List.Items[size_t(I)]->ParFormat, paOutlineLevel);
        return Level == UnsetInt32 ? 9 : Level;
    };
    for (const auto& Par : Doc.Pars) {
        const int32_t S = GetParFormatField(Par->ParFormat, paStyle);
        if (S != UnsetInt32 && S >= 0 && S < Count && OutlineOf(S) != 9) ++Uses[size_t(S)];
    }
    std::array<int32_t, 9> Chosen;
    Chosen.fill(-1);
    // For each level the style used by most paragraphs wins. Going downwards with a strict
    // comparison lets the higher index win a tie: with 4 uses each, style 5 is kept over style 2.
    // A style no paragraph uses can still be chosen if its level has no other.
    for (int32_t I = Count - 1; I >= 0; --I) {
        const int32_t Level = OutlineOf(I);
        if (Level < 0 || Level > 8) continue;
        int32_t& C = Chosen[size_t(Level)];
        if (C < 0 || Uses[size_t(I)] > Uses[size_t(C)]) C = I;
    }
    for (const auto& F : Doc.Fields) {
        if (!F || F->Kind != fkField || F->FieldType != ftStyleRef) continue;
        int32_t StyleIndex = -1;
        bool NumberFlag = false;
        AnsiString StyleName;
        ParseStyleRefFieldCode(List, F->CodeText, StyleIndex, NumberFlag, StyleName);
        if (StyleIndex < 0 || StyleIndex >= Count) continue;
        const AnsiString& Name = List.Items[size_t(StyleIndex)]->Name;
        // The level is read from the last character of the style's name: "Heading 3" gives index
        // 2. Names that do not end in 1 to 9 are left alone, as are levels for which no style was
        // found.
        if (Name.empty() || Name.back() < '1' || Name.back() > '9') continue;
        const int32_t C = Chosen[size_t(Name.back() - '1')];
        if (C < 0) continue;
        F->CodeText = u"STYLEREF \"" + CodePageToWide(List.Items[size_t(C)]->Name, DefaultCodePage) + u"\"";
    }
}

} // namespace odt
} // namespace qv
