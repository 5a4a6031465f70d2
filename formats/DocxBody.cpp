// The DOCX stories: paragraphs and runs with their resolved formats, text and
// special characters, complex and simple fields, hyperlinks, bookmarks, notes,
// headers and footers, text boxes and drop caps.
#include "formats/DocxInternal.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Utils.h"

#include <algorithm>

namespace qv {
namespace docx {

namespace {

// Turns the XML of a DOCX story into a list of TPar. Each paragraph has a Content stream, where
// format, field and character items mix with text bytes, and a Text stream with the characters
// alone. ReadStory makes the run state, ReadElement dispatches on the tag, ReadParagraph and
// ReadRun resolve formats, and AppendText writes into R.CurPar, which must point at an open
// paragraph. S.Emitted mirrors the formats already written there, so whoever writes or resets
// formats must keep it in step. Notes, headers and text boxes are read recursively into their own
// list under a TDocxStoryScope and then handed over.
bool IsToggleCharSlot(int Slot) { return (Slot >= csBold && Slot <= csDoubleStrike) || (Slot >= csSmallCaps && Slot <= csEngrave); }

// Turns the paragraph mark that ends P into Code (a cell end or back into a mark).
void ChangeLastMark(TPar& P, uint8_t FromText, uint8_t ItemCode, uint8_t TextCode) {
    // ItemEndsAt guards the step back by ContentItemSize: the stream may end in plain text bytes,
    // and rewriting those as an item would corrupt it.
    if (P.Text.Size == 0 || P.Text.Data[P.Text.Size - 1] != FromText || !ItemEndsAt(P.Content.Data, P.Content.Size)) return;
    uint8_t* Item = P.Content.Data + P.Content.Size - ContentItemSize;
    // When another item, such as a field end, follows the mark, the paragraph is left as it is.
    if (Item[1] != icSpecialChar && Item[1] != icCellEnd) return;
    Item[1] = ItemCode;
    // The value lies in bytes 2 to 5, low byte first. Marking a cell end turns a special character
    // with value tcParMark into icCellEnd with value 0; unmarking puts tcParMark back. Both
    // streams keep their lengths, so positions held elsewhere stay valid.
    const int32_t Value = ItemCode == icSpecialChar ? TextCode : 0;
    Item[2] = uint8_t(Value);
    Item[3] = Item[4] = Item[5] = 0;
    P.Text.Data[P.Text.Size - 1] = TextCode;
}

// The text boxes of a drawing group's shapes (and of the groups inside it), in the
// order the group holds them: each is what a lone shape's text box would be.
void CollectGroupTextBoxes(const TXML* Group, std::vector<const TXML*>& Boxes) {
    for (const TXML* Child : Group->Items) {
        if (Child->Name == "v:group") {
            CollectGroupTextBoxes(Child, Boxes);
        } else if (Child->Name == "v:shape") {
            // The lookups can be chained because a missing child gives EmptyXMLNode, not null.
            // Children that are neither v:group nor v:shape are passed over.
            const TXML* Box = Child->FindChild("v:textbox")->FindChild("w:txbxContent");
            if (Box != EmptyXMLNode) Boxes.push_back(Box);
        }
    }
}

} // namespace

void MarkCellEnd(TPar& P) { ChangeLastMark(P, tcParMark, icCellEnd, tcCellEnd); }
void UnmarkCellEnd(TPar& P) { ChangeLastMark(P, tcCellEnd, icSpecialChar, tcParMark); }

// ---------------------------------------------------------------------------
// Writing into the current paragraph

void TDocxReader::Append(uint8_t Code, int32_t Value) {
    AppendContentItem(R.CurPar->Content, Code, Value);
    R.CurPar->Text.AppendByte(TextCodeOfItem(Code, Value));
}

void TDocxReader::AppendSpecial(uint8_t Code) { Append(icSpecialChar, Code); }

// A field mark adds nothing to Text, so a paragraph can have Text.Size 0 and still hold content
// that must not be lost.
void TDocxReader::AppendFieldStart(TField* Field) { AppendContentItem(R.CurPar->Content, icFieldStart, Field->Ref()); }

// A null Par means the current paragraph. Taking the field off OpenFields is what lets the loop in
// CloseFields finish; a field that was never on that list, such as a note reference, just gets its
// end item.
void TDocxReader::AppendFieldEnd(TField* Field, TPar* Par) {
    AppendContentItem((Par ? Par : R.CurPar)->Content, icFieldEnd, Field->Ref());
    auto Open = std::find(R.OpenFields.begin(), R.OpenFields.end(), Field);
    if (Open != R.OpenFields.end()) R.OpenFields.erase(Open);
}

// The mark goes into the old paragraph before R.CurPar moves on. A MarkCode of 0 writes none, for
// the first paragraph of a story or after a section break, which has ended the paragraph already.
// ParList owns the new paragraph and R.CurPar only points at it.
void TDocxReader::NewParagraph(uint8_t MarkCode) {
    if (MarkCode) AppendSpecial(MarkCode);
    auto Next = std::make_unique<TPar>(&Doc);
    Next->ParFormat = R.DefaultParFormat;
    R.CurPar = Next.get();
    ParList->push_back(std::move(Next));
}

TField* TDocxReader::StartField(const WideString& Code) { return CreateFieldFromCode(R, Code, 255, InHeader); }

// A note reference with its own mark stays open until the next text is written, so that the mark
// lies inside the field. For a reference followed by the text "*", the stream gets field start,
// "*", field end.
void TDocxReader::ClosePendingCustomRef() {
    if (!PendingCustomRef) return;
    AppendFieldEnd(PendingCustomRef);
    PendingCustomRef = nullptr;
}

// The paragraph before the current one in the story being read.
static TPar* PreviousParagraph(std::vector<std::unique_ptr<TPar>>& List, TPar* Cur) {
    // Gives Cur itself when it is the sole paragraph or not the last of the list, so the result
    // can be used without a null test.
    return List.size() >= 2 && List.back().get() == Cur ? List[List.size() - 2].get() : Cur;
}

// ---------------------------------------------------------------------------
// Formats

void TDocxReader::EmitRunFormat(TDocxRunState& S) {
    // Each slot is settled in the order run, character style, S.Base. Anything set in S.Run
    // therefore hides the character style, which is why ReadRun clears S.Run before it reads a
    // run's own properties.
    const TStyle* CharStyle = nullptr;
    const int32_t StyleIndex = S.Run[csCharStyle];
    if (StyleIndex != UnsetInt32 && StyleIndex >= 0 && StyleIndex < R.ReaderStyles->Count())
        CharStyle = R.ReaderStyles->Items[size_t(StyleIndex)].get();
    bool InToc = false;
    for (const TField* F : FieldStack)
        if (F && F->Kind == fkField && F->FieldType == ftTOC) InToc = true;
    // Inside a table of contents the underline and text colour of the "Hyperlink" style are not
    // applied, so those two slots fall through to S.Base. Entries of FieldStack are null while a
    // field's code is still being read, hence the test on F.
    const bool KeepHyperlinkLook = CharStyle && InToc && CharStyle->Name == "Hyperlink";
    for (int Slot = CharFormatSlotCount - 1; Slot >= 0; --Slot) {
        int32_t V = S.Run[Slot];
        if (V == UnsetInt32 && CharStyle && Slot != csCharStyle && CharStyle->CharFormat[Slot] != UnsetInt32 &&
            !(KeepHyperlinkLook && (Slot == csUnderline || Slot == csTextColor))) {
            V = CharStyle->CharFormat[Slot];
            // A toggle taken from the style is written as 1 for any value but 0.
            if (IsToggleCharSlot(Slot) && V != 0) V = 1;
        }
        if (V == UnsetInt32) V = S.Base[Slot];
        // Writes differences only. With bold emitted as 0 and resolved to 1, one item is written;
        // the next run that is also bold writes none. A slot unset at all three levels keeps
        // whatever is in force.
        if (V == UnsetInt32 || V == S.Emitted[Slot]) continue;
        AppendContentItem(R.CurPar->Content, uint8_t(Slot), V);
        S.Emitted[Slot] = V;
    }
}

void TDocxReader::AppendText(TDocxRunState& S, const WideString& Text) {
    // Text past 16,777,216 units is cut, which keeps the length well inside an int.
    const int Length = int(std::min<size_t>(Text.size(), 1 << 24));
    if (Length > 0) {
        std::string Bytes(size_t(Length), '\0');
        std::vector<int32_t> Pages, Ends;
        // Bytes runs parallel to Text, one byte for each UTF-16 unit, so one index serves both.
        // Ends are exclusive: Ends of 3 and 5 give the stretches 0 to 2 and 3 to 4, each with its
        // own entry in Pages.
        WideToCodePageRuns(Text.data(), Bytes.data(), Length, Pages, Ends);
        int32_t Start = 0;
        for (size_t K = 0; K < Pages.size() && K < Ends.size(); ++K) {
            // The clamp turns an end that lies before Start into an empty stretch and one beyond
            // the text into Length.
            const int32_t End = std::clamp<int32_t>(Ends[K], Start, Length);
            // A stretch without a code page is written one unit at a time as Unicode items, so a
            // surrogate pair becomes two items. Control characters other than tab, and without a
            // special code of their own, are dropped.
            if (Pages[K] == UnsetInt32) {
                EmitRunFormat(S);
                for (int32_t I = Start; I < End; ++I) {
                    const char16_t C = Text[size_t(I)];
                    const uint8_t Special = UnicodeToSpecialCode(C);
                    if (C == u'\t') AppendSpecial(tcTab);
                    else if (Special != 255 && IsSpecialItemCode(Special)) AppendSpecial(Special);
                    else if (C >= 32) Append(icUnicodeChar, int32_t(C));
                }
            } else {
                // The run's font in the family member of the run's code page.
                EmitRunFormat(S);
                // The first EmitRunFormat has to come before this, because S.Emitted[csFont] then
                // holds the font really in force, whether it came from the run, the style or the
                // base. The second call writes just the font change. Symbol fonts are left alone,
                // and S.Run keeps the new font for later text of the run.
                if (FontManagerExists() && S.Emitted[csFont] != UnsetInt32) {
                    if (const TRegFont* Font = FontManager().Font(S.Emitted[csFont])) {
                        const int32_t Charset = CodePageToCharset(Pages[K]);
                        if (Font->Charset != SymbolCharset && Font->Charset != Charset) {
                            const int32_t Other = FontManager().GetFontForCharset(Font->FaceId, Charset);
                            if (Other >= 0) {
                                S.Run[csFont] = Other;
                                EmitRunFormat(S);
                            }
                        }
                    }
                }
                std::string Run;
                // Plain bytes are gathered and added to both streams in one go. A tab must flush
                // first, or it would land in front of the text that precedes it.
                auto Flush = [&] {
                    if (Run.empty()) return;
                    R.CurPar->Content.Append(Run.data(), int32_t(Run.size()));
                    R.CurPar->Text.Append(Run.data(), int32_t(Run.size()));
                    Run.clear();
                };
                for (int32_t I = Start; I < End; ++I) {
                    const uint8_t B = uint8_t(Bytes[size_t(I)]);
                    if (Text[size_t(I)] == u'\t') {
                        Flush();
                        AppendSpecial(tcTab);
                    } else if (B >= 32) {
                        Run += char(B);
                    }
                }
                Flush();
            }
            Start = End;
        }
    }
    ClosePendingCustomRef();
}

// ---------------------------------------------------------------------------
// Stories

void TDocxReader::ReadStory(const TXML* Element, bool WithProgress) {
    TDocxRunState S;
    // A content stream is taken to start in DefaultCharFormat, so S.Emitted starts there too and
    // formats equal to it need no items.
    S.Base = S.Emitted = DefaultCharFormat;
    CharFormatClear(S.Run);
    const int32_t Count = Element->Count();
    if (WithProgress && Count > 0) BeginProgress(Count, FormatMessage("Loading document \"%s\" ...", ExtractFileName(R.Options.FileName)));
    for (int32_t I = 0; I < Count; ++I) {
        ReadElement(Element->Items[size_t(I)], S);
        if (WithProgress) SetProgressPosition(I + 1);
    }
}

void TDocxReader::WalkChildren(const TXML* Element, TDocxRunState& S) {
    for (const TXML* Child : Element->Items) ReadElement(Child, S);
}

void TDocxReader::ReadElement(const TXML* E, TDocxRunState& S) {
    switch (DocxElementIndex(E)) {
    case El("p"): ReadParagraph(E, S); return;
    case El("r"): ReadRun(E, S); return;
    case El("t"): AppendText(S, E->Text); return;
    case El("tbl"): ReadTable(E, S); return;
    case El("tr"): ReadRow(E, S); return;
    case El("tc"): ReadCell(E, S); return;
    case El("sectPr"): ReadSectionProps(E); return;
    // The paragraph reads its own properties; walked again, a section break's
    // properties there would be read twice and its headers and footers made twice.
    case El("pPr"): return;
    case El("fldSimple"): {
        TField* Field = StartField(AttrText(E, "w:instr"));
        // Measured after the field's start item is written, so an unchanged size in the same
        // paragraph means that the children gave no result.
        const int32_t Before = R.CurPar->Content.Size;
        TPar* StartPar = R.CurPar;
        WalkChildren(E, S);
        // When StartField makes no field, the children just read stay as ordinary text.
        if (!Field) return;
        // An empty result gets one space, so that the field has a character between its start and
        // end. Hyperlinks and complex fields do the same.
        if (R.CurPar == StartPar && R.CurPar->Content.Size == Before) AppendText(S, u" ");
        AppendFieldEnd(Field);
        return;
    }
    case El("hyperlink"): {
        // Relationship ids are local to a part, so the lookup uses Current: a link in a footnote
        // is resolved through the notes' part, not through the main one.
        const TXML* Rel = Pkg.FindRelationship(Current, AttrText(E, "r:id"));
        const AnsiString Target = DocxNarrow(AttrText(Rel, "Target"));
        TField* Field = Doc.AddField(fkField, ftHyperlink);
        Field->CodeText = BuildHyperlinkFieldCode(Target, DocxNarrow(AttrText(E, "w:anchor")), AttrText(E, "w:tooltip"));
        Field->ReaderStart = R.CurPar->Length();
        // Listed as open so that CloseFields can end the link if the story stops inside it.
        R.OpenFields.push_back(Field);
        AppendFieldStart(Field);
        const int32_t Before = R.CurPar->Content.Size;
        TPar* StartPar = R.CurPar;
        WalkChildren(E, S);
        if (R.CurPar == StartPar && R.CurPar->Content.Size == Before) AppendText(S, u" ");
        AppendFieldEnd(Field);
        return;
    }
    case El("bookmarkStart"): {
        if (InHeader) return;
        const AnsiString Name = DocxNarrow(AttrText(E, "w:name"));
        // The first bookmark of a name wins. A later one with that name is never opened, so its
        // end finds no field with its id and does nothing.
        if (Name.empty() || std::find(BookmarkNames.begin(), BookmarkNames.end(), Name) != BookmarkNames.end()) return;
        TField* Field = Doc.AddField(fkBookmark);
        Field->CodeText = AttrText(E, "w:name");
        Field->FileBookmarkId = AttrIntOr(E, "w:id", -1);
        R.OpenFields.push_back(Field);
        AppendFieldStart(Field);
        BookmarkNames.push_back(Name);
        return;
    }
    case El("bookmarkEnd"): {
        if (InHeader) return;
        const int32_t Id = AttrIntOr(E, "w:id", -1);
        // Searches from the newest field down and stops at the fields of the enclosing story. With
        // five open fields and a StoryOpenBase of 3, only indexes 4 and 3 are looked at. The min
        // keeps the end of the search inside the list if it has become shorter than the base.
        for (auto It = R.OpenFields.rbegin(); It != R.OpenFields.rend() - std::ptrdiff_t(std::min(StoryOpenBase, R.OpenFields.size())); ++It) {
            TField* Field = *It;
            if (Field->Kind != fkBookmark || Field->FileBookmarkId != Id) continue;
            // An end that comes before any text of a paragraph belongs to the paragraph before,
            // unless the bookmark also started here; moving it then would put the end in front of
            // the start.
            TPar* Target = R.CurPar->Text.Size > 0 || FieldStartsCurPar(R, Field) ? R.CurPar : PreviousParagraph(*ParList, R.CurPar);
            AppendFieldEnd(Field, Target);
            // The loop must stop here: AppendFieldEnd has erased the entry, which makes the
            // iterator invalid.
            break;
        }
        return;
    }
    default: WalkChildren(E, S); return;
    }
}

void TDocxReader::ReadParagraph(const TXML* P, TDocxRunState& S) {
    // A paragraph met while another is being read is skipped. Text boxes and notes can still hold
    // paragraphs, because TDocxStoryScope clears InPar for them.
    if (InPar) return;
    InPar = true;
    TPar& Par = *R.CurPar;
    // The current paragraph already has text when the one before was a drop cap, which ends
    // without a new paragraph. This element then goes on in the same TPar: its formats replace the
    // old ones, but the first part's page break setting is kept.
    const bool Continued = Par.Text.Size > 0;
    const int32_t KeptBreak = Continued ? GetParFormatField(Par.ParFormat, paPageBreakBefore) : UnsetInt32;
    Par.ParFormat = ClearParFormat;
    DropCap = TDocxDropCap{};

    const TXML* PPr = P->FindChild("w:pPr");
    R.ParsOutOfStyleList.erase(&Par);
    InBodyParProps = true;
    ReadParProps(PPr, Par.ParFormat, true);
    InBodyParProps = false;
    int32_t StyleIndex = GetParFormatField(Par.ParFormat, paStyle);
    if (StyleIndex == UnsetInt32) StyleIndex = std::max(0, DefaultParStyle);
    // An index outside the style table falls back to style 0.
    if (StyleIndex < 0 || StyleIndex >= int32_t(StylePar.size())) StyleIndex = 0;
    if (!StylePar.empty()) {
        const TParFormat& StyleFormat = StylePar[size_t(StyleIndex)];
        // The paragraph's own properties are already in place, and the merges run from the
        // strongest source to the weakest: style, the list level named by the style, table style,
        // then document defaults. Moving a merge changes which source wins.
        MergeParFormat(Par.ParFormat, StyleFormat);
        const int32_t ListRef = GetParFormatField(StyleFormat, paList);
        const int32_t Level = GetParFormatField(StyleFormat, paListLevel);
        // Levels run from 0 to 8, so a style that names level 12 uses Levels[8].
        if (ListRef != UnsetInt32 && ListRef != 0 && Level != UnsetInt32)
            if (const TAutoList* List = ListOfRef(ListRef)) MergeParFormat(Par.ParFormat, List->Levels[size_t(std::clamp(Level, 0, 8))].ParFormat);
    }
    // MergeCnfStyle changes the flags that select table style parts. They are put back at the end,
    // so that the next paragraph of the cell does not inherit them.
    const std::string SavedCnf = Table.Cnf;
    std::vector<TXML*> Parts;
    if (S.TableDepth == 1) {
        MergeCnfStyle(PPr);
        Parts = MatchTableStyleParts();
        for (auto It = Parts.rbegin(); It != Parts.rend(); ++It) {
            TParFormat Fresh = ClearParFormat;
            ReadParProps((*It)->FindChild("w:pPr"), Fresh, true);
            MergeParFormat(Par.ParFormat, Fresh);
        }
    }
    MergeParFormat(Par.ParFormat, R.DefaultParFormat);
    // Comes after the last merge, because a clear entry has to be present while inherited tabs are
    // merged in order to cancel them.
    RemoveClearTabs(Par.ParFormat);
    if (Continued) SetParFormatField(Par.ParFormat, paPageBreakBefore, KeptBreak);

    S.Base = StyleIndex < int32_t(StyleChar.size()) ? StyleChar[size_t(StyleIndex)] : R.DefaultCharFormat;
    CharFormatFillUnset(S.Base, R.DefaultCharFormat);
    // A new paragraph has a new content stream and so starts from DefaultCharFormat. A continued
    // one still has the earlier items in force, and resetting S.Emitted would leave out items that
    // it needs.
    if (!Continued) S.Emitted = DefaultCharFormat;
    S.Run = S.Base;
    EmitRunFormat(S);

    WalkChildren(P, S);
    TPar& End = *R.CurPar;

    if ((DropCap.Kind == 1 || DropCap.Kind == 2) && End.Text.Size > 0 && S.TableDepth == 0 && !InNote && !InHeader &&
        ParList == &Doc.Pars && !R.Flags.NotMainStory && !R.Flags.InTable && !R.Flags.InNote) {
        if (GetParFormatField(End.ParFormat, paLineRule) == 0) {
            const int32_t Value = GetParFormatField(End.ParFormat, paLineSpacing);
            // A negative spacing under line rule 0 gives the height with its sign turned: -480
            // becomes 480.
            if (Value < 0 && Value != UnsetInt32) DropCap.LineHeight = -Value;
        }
        TField* Field = Doc.AddField(fkDropCap);
        Field->DropCapData = std::make_unique<TMemory>();
        // The order of these appends is the layout of the record: kind, lines, horizontal space,
        // line height. A reader of DropCapData depends on it.
        Field->DropCapData->AppendByte(uint8_t(DropCap.Kind));
        Field->DropCapData->AppendByte(uint8_t(DropCap.Lines));
        Field->DropCapData->AppendWord(uint16_t(DropCap.HSpace));
        Field->DropCapData->AppendInt(DropCap.LineHeight);
        // The field has to enclose all that the paragraph holds, so its start is inserted at
        // offset 0 after the content has been read. No mark and no new paragraph follow, which
        // lets the next w:p continue beside the drop cap.
        InsertContentItem(End.Content, 0, icFieldStart, Field->Ref());
        AppendContentItem(End.Content, icFieldEnd, Field->Ref());
        AppendCharFormatItems(End.Content, DefaultCharFormat);
        S.Emitted = DefaultCharFormat;
    } else {
        // The properties in w:pPr/w:rPr belong to the paragraph mark, so they are emitted after
        // the runs and just before the mark is written.
        CharFormatClear(S.Run);
        if (S.TableDepth == 1)
            for (auto It = Parts.rbegin(); It != Parts.rend(); ++It) ReadRunProps((*It)->FindChild("w:rPr"), S.Run);
        ReadRunProps(PPr->FindChild("w:rPr"), S.Run);
        EmitRunFormat(S);
        const TXML* SectPr = PPr->FindChild("w:sectPr");
        if (SectPr != EmptyXMLNode && Current.Root == Main.Root && ParList == &Doc.Pars && !R.Flags.NotMainStory &&
            !R.Flags.InTable && S.TableDepth == 0) {
            // The properties describe the section that ends here, and headers and footers attach
            // to Doc.Sections.back(). They must therefore be read before AddSection puts the next
            // section at the back.
            ReadSectionProps(SectPr);
            TSection* Ended = Doc.Sections.back().get();
            Append(icSectionBreak, Ended->Ref());
            TSection* Next = Doc.AddSection(int32_t(Doc.Sections.size()));
            Next->SetDefaults();
            // The section break item has ended the paragraph in place of a mark.
            NewParagraph(0);
        } else {
            NewParagraph(tcParMark);
        }
    }
    Table.Cnf = SavedCnf;
    InPar = false;
}

void TDocxReader::ReadRun(const TXML* Run, TDocxRunState& S) {
    const bool InTableStyle = S.TableDepth == 1;
    const std::vector<TXML*> Parts = InTableStyle ? MatchTableStyleParts() : std::vector<TXML*>{};
    // A run may have no w:rPr at all, so the base and the table style parts are emitted before its
    // children are read.
    S.Run = S.Base;
    for (auto It = Parts.rbegin(); It != Parts.rend(); ++It) ReadRunProps((*It)->FindChild("w:rPr"), S.Run);
    EmitRunFormat(S);
    for (const TXML* Child : Run->Items) {
        switch (DocxElementIndex(Child)) {
        case El("rPr"):
            // Cleared rather than reset to S.Base: slots filled from the base would count as set
            // by the run and hide its character style. The run's own properties are read last,
            // over those of the table style.
            CharFormatClear(S.Run);
            for (auto It = Parts.rbegin(); It != Parts.rend(); ++It) ReadRunProps((*It)->FindChild("w:rPr"), S.Run);
            ReadRunProps(Child, S.Run);
            EmitRunFormat(S);
            break;
        case El("t"): AppendText(S, Child->Text); break;
        case El("tab"):
        case El("ptab"): AppendSpecial(tcTab); break;
        case El("noBreakHyphen"): AppendSpecial(tcNoBreakHyphen); break;
        case El("softHyphen"): AppendSpecial(tcSoftHyphen); break;
        case El("footnoteRef"):
        case El("endnoteRef"): AppendSpecial(tcAutoNoteNumber); break;
        case El("br"): {
            const std::string Type = AttrAscii(Child, "w:type");
            uint8_t Code = Type == "page" ? tcPageBreak : Type == "column" ? tcColumnBreak : tcLineBreak;
            // Page and column breaks are kept in the main story outside tables; elsewhere they
            // become line breaks.
            if (Code != tcLineBreak && (Current.Root != Main.Root || ParList != &Doc.Pars || R.Flags.NotMainStory ||
                                        R.Flags.InTable || S.TableDepth > 0))
                Code = tcLineBreak;
            AppendSpecial(Code);
            break;
        }
        case El("sym"): {
            const WideString Font = AttrText(Child, "w:font");
            if (Font.empty()) break;
            const int32_t SymbolFont = FontManagerExists() ? FontOfName(DocxNarrow(Font)) : 0;
            // The font item is written directly and S.Emitted is left untouched, so the old font
            // must be written back after the symbol. A w:char of "F0B7" gives 61623 and is written
            // as one Unicode item; a code below 32 or above 0xFFFF writes no character.
            AppendContentItem(R.CurPar->Content, csFont, SymbolFont);
            const int32_t Code = ParseHex(AttrAscii(Child, "w:char"));
            if (Code != UnsetInt32 && Code >= 32 && Code <= 0xFFFF) Append(icUnicodeChar, Code);
            AppendContentItem(R.CurPar->Content, csFont, S.Emitted[csFont]);
            ClosePendingCustomRef();
            break;
        }
        case El("pgNum"): {
            TField* Field = Doc.AddField(fkField, ftPage);
            Field->CodeText = u"PAGE";
            AppendFieldStart(Field);
            AppendText(S, u"1");
            AppendFieldEnd(Field);
            break;
        }
        case El("footnoteReference"): ReadNoteReference(Child, false); break;
        case El("endnoteReference"): ReadNoteReference(Child, true); break;
        case El("fldChar"): ReadFieldChar(Child); break;
        case El("instrText"):
            // With dropped levels open, code text joins the innermost kept field as long as that
            // field is still collecting code. Code text that no field is collecting is ignored.
            if (DroppedDepth > 0) {
                if (!FieldStack.empty() && InInstr[FieldStack.size() - 1]) Instr[FieldStack.size() - 1] += Child->Text;
            } else if (std::any_of(InInstr.begin(), InInstr.begin() + std::ptrdiff_t(FieldStack.size()), [](bool B) { return B; })) {
                Instr[FieldStack.size() - 1] += Child->Text;
            }
            break;
        case El("drawing"): ReadDrawing(Child); break;
        case El("object"):
        case El("pict"):
            if (TShape* Shape = ReadVmlPicture(Child)) Append(icShape, Shape->Ref());
            break;
        default:
            if (Child->Name == "mc:AlternateContent") {
                // When the fallback holds text boxes, these alone are read and the break skips the
                // other branches, so the text of a box comes in once.
                const TXML* Pict = Child->FindChild("mc:Fallback")->FindChild("w:pict");
                const TXML* Box = Pict->FindChild("v:shape")->FindChild("v:textbox")->FindChild("w:txbxContent");
                if (Box != EmptyXMLNode) {
                    ReadTextBox(Box, S);
                    break;
                }
                // A group of shapes keeps the text of every box it holds: each box
                // becomes paragraphs at the group's place, as a lone box does.
                std::vector<const TXML*> Boxes;
                CollectGroupTextBoxes(Pict->FindChild("v:group"), Boxes);
                if (!Boxes.empty()) {
                    for (const TXML* GroupBox : Boxes) ReadTextBox(GroupBox, S);
                    break;
                }
            }
            ReadElement(Child, S);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Complex fields

void TDocxReader::ReadFieldChar(const TXML* Node) {
    const std::string Type = AttrAscii(Node, "w:fldCharType");
    const size_t Depth = FieldStack.size();
    if (Type == "begin") {
        // Past the levels the reader keeps, a field is only counted: its code joins
        // the innermost kept field's code and its result stays plain text.
        if (Depth >= size_t(MaxFieldDepth) || DroppedDepth > 0) {
            ++DroppedDepth;
            return;
        }
        // A null entry means that the code is still being collected and no TField exists yet.
        // Instr and InInstr are indexed by the same depth as FieldStack and FieldStarts.
        FieldStack.push_back(nullptr);
        FieldStarts.push_back({nullptr, 0});
        Instr[Depth].clear();
        InInstr[Depth] = true;
        return;
    }
    if (Type != "separate" && Type != "end") return;
    if (DroppedDepth > 0) {
        if (Type == "end") --DroppedDepth;
        return;
    }
    // A stray mark in a note or text box must not end a field that belongs to the enclosing story.
    if (Depth <= StoryStackBase) return;
    InInstr[Depth - 1] = false;
    // Looks at the levels outside this one: at depth 3 these are indexes 0 and 1. A field that
    // stands inside another field's code is popped without a TField being made for it.
    const bool OuterInCode = std::any_of(InInstr.begin(), InInstr.begin() + std::ptrdiff_t(Depth - 1), [](bool B) { return B; });
    if (Type == "separate") {
        if (!OuterInCode && !FieldStack.back()) {
            FieldStack.back() = StartField(Instr[Depth - 1]);
            // The size is taken after the start item has been written, so that EndComplexField can
            // recognise an empty result by comparing sizes.
            FieldStarts.back() = {R.CurPar, R.CurPar->Content.Size};
        }
        return;
    }
    if (!OuterInCode) EndComplexField();
    FieldStack.pop_back();
    FieldStarts.pop_back();
}

void TDocxReader::EndComplexField() {
    TField* Field = FieldStack.back();
    // A field with no separate mark is made only now. Its start and end then meet with nothing
    // between, and the space below becomes its result.
    if (!Field) {
        Field = FieldStack.back() = StartField(Instr[FieldStack.size() - 1]);
        FieldStarts.back() = {R.CurPar, R.CurPar->Content.Size};
    }
    if (!Field) return;
    const auto [StartPar, StartSize] = FieldStarts.back();
    if (StartPar == R.CurPar && StartSize == R.CurPar->Content.Size) {
        const uint8_t Space = ' ';
        R.CurPar->Content.Append(&Space, 1);
        R.CurPar->Text.Append(&Space, 1);
    }
    // An end that comes at the start of a paragraph belongs to the one before,
    // unless the field began in this paragraph (a check box with only bookmarks
    // in its result): its end never goes before its start.
    TPar* Target = R.CurPar;
    if (StartPar != R.CurPar && !(R.CurPar->Text.Size > 0 || ParList->size() == 1 || Field->FieldType == ftXE))
        Target = PreviousParagraph(*ParList, R.CurPar);
    AppendFieldEnd(Field, Target);
}

// ---------------------------------------------------------------------------
// Notes, headers and footers, text boxes

namespace {

// What a story read inside another one saves and gives back.
struct TDocxStoryScope {
    TDocxReader& D;
    TPar* CurPar;
    std::vector<std::unique_ptr<TPar>>* ParList;
    TDocxPart Current;
    bool InPar, TablesAsText;
    TDocxDropCap DropCap;
    TDocxTableState Table;
    size_t OpenBase, StackBase;
    int32_t Dropped;
    TField* PendingRef;
    TDocxStoryScope(TDocxReader& Reader, std::vector<std::unique_ptr<TPar>>& Fresh, bool AsText)
        : D(Reader), CurPar(Reader.R.CurPar), ParList(Reader.ParList), Current(Reader.Current), InPar(Reader.InPar),
          TablesAsText(Reader.TablesAsText), DropCap(Reader.DropCap), Table(std::move(Reader.Table)),
          OpenBase(Reader.StoryOpenBase), StackBase(Reader.StoryStackBase), Dropped(Reader.DroppedDepth),
          PendingRef(Reader.PendingCustomRef) {
        // The old table state was moved into the scope, so the reader gets a fresh one. The two
        // bases take the present list sizes, which hides the outer story's fields from the inner
        // one. NewParagraph comes last because it adds to ParList, which must already point at
        // Fresh.
        D.Table = TDocxTableState{};
        D.StoryOpenBase = D.R.OpenFields.size();
        D.StoryStackBase = D.FieldStack.size();
        D.DroppedDepth = 0;
        D.PendingCustomRef = nullptr;
        D.InPar = false;
        D.TablesAsText = AsText;
        D.ParList = &Fresh;
        D.NewParagraph(0);
    }
    // Fields the story left open end with it, in its last paragraph.
    void CloseFields(TPar& Last) {
        if (D.PendingCustomRef) D.AppendFieldEnd(D.PendingCustomRef, &Last);
        D.PendingCustomRef = nullptr;
        // Popping the stack writes nothing. The end items come from the OpenFields loop below,
        // newest first, which keeps nested fields properly nested. Call this while the scope is
        // alive, since the destructor puts the outer bases back.
        while (D.FieldStack.size() > D.StoryStackBase) {
            D.FieldStack.pop_back();
            D.FieldStarts.pop_back();
        }
        while (D.R.OpenFields.size() > D.StoryOpenBase) D.AppendFieldEnd(D.R.OpenFields.back(), &Last);
    }
    // Runs on early returns too. InNote and InHeader are not held here, so the callers restore
    // them, and FieldStack and OpenFields are cut back by CloseFields alone.
    ~TDocxStoryScope() {
        D.StoryOpenBase = OpenBase;
        D.StoryStackBase = StackBase;
        D.DroppedDepth = Dropped;
        D.PendingCustomRef = PendingRef;
        D.R.CurPar = CurPar;
        D.ParList = ParList;
        D.Current = Current;
        D.InPar = InPar;
        D.TablesAsText = TablesAsText;
        D.DropCap = DropCap;
        D.Table = std::move(Table);
    }
};

// The trailing paragraph a story leaves open: its items go after the mark of the
// paragraph before it, and it goes.
void DropTrailingParagraph(std::vector<std::unique_ptr<TPar>>& Pars) {
    if (Pars.empty() || Pars.back()->Text.Size > 0) return;
    // A sole paragraph stays even when empty, so callers can count on Pars.back().
    if (Pars.size() == 1) return;
    TPar& Last = *Pars.back();
    TPar& Before = *Pars[Pars.size() - 2];
    Before.Content.Append(Last.Content.Data, Last.Content.Size);
    // ReadParagraph normally leaves an empty paragraph open, so two w:p elements give three TPar
    // and the third goes here. R.CurPar may still point at it: set it again before appending to
    // the current paragraph.
    Pars.pop_back();
}

} // namespace

void TDocxReader::ReadNoteReference(const TXML* Element, bool Endnote) {
    if (Current.Root != Main.Root || ParList != &Doc.Pars || R.Flags.NotMainStory) return;
    bool Custom = false;
    ReadDocxBoolAttr(Element, "w:customMarkFollows", Custom);
    TField* Ref = Doc.AddField(fkNoteRef);
    if (!Custom) Ref->NoteFlags |= nfAutoNumbered;
    AppendFieldStart(Ref);
    if (!Custom) {
        AppendSpecial(tcAutoNoteNumber);
        AppendFieldEnd(Ref);
    }
    TField* Body = Doc.AddField(fkNoteText);
    Body->LinkedField = Ref;
    Ref->LinkedField = Body;
    Body->IsEndnote = Endnote ? 1 : 0;
    std::vector<std::unique_ptr<TPar>> Pars;
    {
        TDocxStoryScope Scope(*this, Pars, false);
        const bool WasInNote = InNote;
        InNote = true;
        // Written into the note's own first paragraph, since the scope has already switched
        // R.CurPar. The reference's start went into the outer paragraph above.
        AppendFieldStart(Body);
        const TDocxPart& Part = Endnote ? Endnotes : Footnotes;
        Current = Part;
        const TXML* Note = Part.Root->FindChildByAttr(Endnote ? "w:endnote" : "w:footnote", "w:id", AttrText(Element, "w:id"));
        if (Note != EmptyXMLNode) ReadStory(Note, false);
        DropTrailingParagraph(Pars);
        TPar& Last = *Pars.back();
        // A note's text has to end in a paragraph mark. A missing or empty note becomes a single
        // space and a mark.
        if (Last.Text.Size == 0 || !IsParEndTextCode(Last.Text.Data[Last.Text.Size - 1])) {
            if (Last.Text.Size == 0) {
                const uint8_t Space = ' ';
                Last.Content.Append(&Space, 1);
                Last.Text.Append(&Space, 1);
            }
            R.CurPar = &Last;
            AppendSpecial(tcParMark);
        }
        // Fields left open inside the note end before the note's own field does, so the nesting
        // holds.
        Scope.CloseFields(Last);
        AppendFieldEnd(Body, &Last);
        InNote = WasInNote;
    }
    auto& Story = R.StoryPars[size_t(Endnote ? stEndnotes : stFootnotes)];
    for (auto& P : Pars) Story.push_back(std::move(P));
    // Set after the scope has closed, because its destructor writes the outer value back and would
    // wipe this out.
    if (Custom) PendingCustomRef = Ref;
}

void TDocxReader::ReadHeaderFooter(int32_t Slot, const WideString& RelId) {
    if (Current.Root != Main.Root || ParList != &Doc.Pars || R.Flags.NotMainStory || R.Flags.InTable) return;
    const TDocxPart Part = Pkg.OpenByRelId(Current, RelId, true);
    // Held here and not yet in Doc.Fields, so that an empty header can be dropped by simply
    // returning.
    auto Holder = std::make_unique<TField>(fkStory);
    std::vector<std::unique_ptr<TPar>> Pars;
    {
        TDocxStoryScope Scope(*this, Pars, false);
        const bool WasInHeader = InHeader;
        InHeader = true;
        Current = Part;
        AppendContentItem(R.CurPar->Content, icFieldStart, Holder->Ref());
        ReadStory(Part.Root, false);
        DropTrailingParagraph(Pars);
        TPar& Last = *Pars.back();
        Scope.CloseFields(Last);
        // Restored before the early return below, as the scope does not look after this flag.
        InHeader = WasInHeader;
        // A story of nothing but its holder's start is not kept.
        if (Pars.size() == 1 && Last.Content.Size == ContentItemSize) return;
        if (Last.Text.Size == 0 || !IsParEndTextCode(Last.Text.Data[Last.Text.Size - 1])) {
            R.CurPar = &Last;
            AppendSpecial(tcParMark);
        }
    }
    TPar& Last = *Pars.back();
    AppendContentItem(Last.Content, icFieldEnd, Holder->Ref());
    TSection& Section = *Doc.Sections.back();
    // The field must be stored first: Holder is empty after the move, so the section takes its
    // pointer from the back of the list.
    Doc.Fields.push_back(std::move(Holder));
    Doc.SetSwitch(dsFieldIndexStale, true);
    Section.HeaderFooters[size_t(Slot)] = Doc.Fields.back().get();
    auto& Story = R.StoryPars[stHeadersFooters];
    for (auto& P : Pars) Story.push_back(std::move(P));
}

void TDocxReader::ReadTextBox(const TXML* Content, TDocxRunState& S) {
    std::vector<std::unique_ptr<TPar>> Pars;
    TPar* Outer = R.CurPar;
    {
        TDocxStoryScope Scope(*this, Pars, true);
        ReadStory(Content, false);
        DropTrailingParagraph(Pars);
        Scope.CloseFields(*Pars.back());
    }
    // A box without content leaves the outer paragraph as it was.
    if (Pars.size() == 1 && Pars.back()->Content.Size == 0) return;
    // Copied by value because the outer paragraph takes the format of the box's first paragraph
    // below, while the text after the box needs the old one. The table level is carried over so
    // that box text in a cell stays in its table.
    const TParFormat OuterFormat = Outer->ParFormat;
    const int32_t TableLevel = GetParFormatField(OuterFormat, paTableLevel);
    for (auto& P : Pars) SetParFormatField(P->ParFormat, paTableLevel, TableLevel);
    // The box's content was written for a stream that starts in DefaultCharFormat, so that state
    // is restored before it is joined on. With "x" before the box, paragraphs A and B in it and
    // "y" after, the result is "xA", "B" and "y", the last with OuterFormat.
    AppendCharFormatItems(Outer->Content, DefaultCharFormat);
    Outer->Content.Append(Pars.front()->Content.Data, Pars.front()->Content.Size);
    Outer->Text.Append(Pars.front()->Text.Data, Pars.front()->Text.Size);
    Outer->ParFormat = Pars.front()->ParFormat;
    for (size_t I = 1; I < Pars.size(); ++I) ParList->push_back(std::move(Pars[I]));
    // The last box paragraph may be open still (no mark): the outer text goes on there.
    TPar& Last = *ParList->back();
    if (Last.Text.Size > 0 && IsParEndTextCode(Last.Text.Data[Last.Text.Size - 1])) {
        NewParagraph(0);
        R.CurPar->ParFormat = OuterFormat;
    } else {
        R.CurPar = &Last;
        AppendCharFormatItems(Last.Content, DefaultCharFormat);
    }
    // Both branches leave the stream in DefaultCharFormat. Recording that first makes
    // EmitRunFormat write the formats of the interrupted run again for the text that follows.
    S.Emitted = DefaultCharFormat;
    EmitRunFormat(S);
}

} // namespace docx
} // namespace qv
