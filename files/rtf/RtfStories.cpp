#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "files/ReaderRoutines.h"
#include "files/rtf/RtfReader.h"
#include "foundation/FontManager.h"

#include <algorithm>

namespace qv {

namespace {
std::string RtfUpperName(const WideString& Name) {
    std::string Out = WideToAnsi(Name);
    for (auto& C : Out) C = char(std::toupper(uint8_t(C)));
    return Out;
}
} // namespace

TPar* TRtfReader::PreviousPar() const {
    for (size_t I = ParList->size(); I-- > 0;)
        if ((*ParList)[I].get() == Cur) return I > 0 ? (*ParList)[I - 1].get() : nullptr;
    return nullptr;
}

void TRtfReader::EndFieldInCurrentOrPrevious(TField* Field) {
    TPar* Previous = PreviousPar();
    if (ParHasText() || !Previous || ParList->size() == 1) AppendFieldMark(icFieldEnd, Field);
    else AppendFieldMark(icFieldEnd, Field, Previous);
}

// ---------------------------------------------------------------------------
// Bookmarks

void TRtfReader::ReadBookmarkStart() {
    SkipDestinationHead();
    const WideString Name = ReadDestTextWide();
    ConsumeClosingBrace();
    if (Ignore || Name.empty()) return;
    const std::string Key = RtfUpperName(Name);
    if (BookmarkNames.count(Key) || (Flags & rfInHeaderFooter)) return;
    TField* Field = Doc.AddField(fkBookmark);
    Field->CodeText = Name;
    R.OpenFields.push_back(Field);
    AppendFieldMark(icFieldStart, Field);
    BookmarkNames.insert(Key);
}

void TRtfReader::ReadBookmarkEnd() {
    SkipDestinationHead();
    const WideString Name = ReadDestTextWide();
    ConsumeClosingBrace();
    if (Ignore) return;
    // A note is a story of its own: it ends only the bookmarks that start in it.
    const size_t Base = (Flags & rfInNote) ? std::min(NoteOpenFieldsBase, R.OpenFields.size()) : 0;
    for (size_t K = R.OpenFields.size(); K-- > Base;) {
        TField* Field = R.OpenFields[K];
        if (Field->Kind != fkBookmark || Field->CodeText != Name) continue;
        R.OpenFields.erase(R.OpenFields.begin() + std::ptrdiff_t(K));
        TPar* Previous = PreviousPar();
        if (ParHasText() || FieldStartsCurPar(R, Field) || !Previous) AppendFieldMark(icFieldEnd, Field);
        else AppendFieldMark(icFieldEnd, Field, Previous);
        return;
    }
}

// ---------------------------------------------------------------------------
// Fields

void TRtfReader::ReadField() {
    if (Ignore || (Flags & rfFieldInst)) {
        SkipGroup();
        return;
    }
    TField* SavedField = CurField;
    CurField = nullptr;
    const bool SavedResultRead = FieldResultRead;
    FieldResultRead = false;
    const uint16_t SavedToc = Flags & rfInToc;
    const size_t ParsBefore = ParList->size();
    const int32_t LengthBefore = Cur->Length();
    TPar* ParBefore = Cur;
    SkipDestinationHead();
    PushGroup();
    ParseGroupBody(false);
    PopGroup();
    TField* Field = CurField;
    if (Field) {
        bool Dropped = false;
        const bool Empty = ParList->size() == ParsBefore && Cur == ParBefore && Cur->Length() == LengthBefore;
        if (Empty) {
            switch (Field->FieldType) {
            case ftXE: break;
            // A SHAPE field is taken apart once the file is read, leaving its result
            // as plain text; a drawing this reader does not keep leaves the result
            // empty, and a "?" standing in for it would stay behind in the text.
            case 95: break;
            case ftSymbol: {
                AnsiString FontName;
                int32_t Code = std::max(32, ParseSymbolFieldCode(WideToAnsi(Field->CodeText), FontName));
                const int32_t Saved = Char[csFont];
                const int32_t Font = FontManagerExists() && !FontName.empty()
                                         ? FontManager().FindOrAddFont(FontName, UnsetInt32, false)
                                         : Saved;
                SetChar(Char, csFont, Font < 0 ? Saved : Font);
                if (Code >= 256) {
                    AppendContentItem(Cur->Content, icUnicodeChar, std::min(Code, 0xFFFF));
                    Cur->Text.AppendByte(tcUnicode);
                } else {
                    const uint8_t B = uint8_t(Code);
                    AppendTextBytes(&B, 1);
                }
                SetChar(Char, csFont, Saved);
                break;
            }
            case 67: AddPlaceholderPicture(); break;
            case 77: Dropped = true; break;
            case ftHyperlink: {
                // A picture right before becomes the link's result.
                Dropped = true;
                if (LastTextCode() == tcObject) {
                    TMemory& C = Cur->Content;
                    int32_t ShapeAt = -1, StartAt = -1;
                    for (int32_t I = 0; I + ContentItemSize <= C.Size;) {
                        if (C.Data[I] != 0) {
                            I += std::max(1, FindZeroByte(C.Data + I, C.Size - I));
                            continue;
                        }
                        if (C.Data[I + 1] == icShape) ShapeAt = I;
                        if (C.Data[I + 1] == icFieldStart && ItemValueAt(C.Data + I) == Field->Ref()) StartAt = I;
                        I += ContentItemSize;
                    }
                    if (ShapeAt >= 0 && StartAt > ShapeAt) {
                        uint8_t Item[ContentItemSize];
                        std::copy(C.Data + ShapeAt, C.Data + ShapeAt + ContentItemSize, Item);
                        C.Delete(ShapeAt, ContentItemSize);
                        C.Append(Item, ContentItemSize);
                        Dropped = false;
                    }
                }
                break;
            }
            default: {
                // A field written with an empty result (a check box or drop-down
                // whose box the field draws, a field another program left empty)
                // keeps it empty: a "?" would become text of the document with
                // every save and open. Only a field without any result gets one.
                if (FieldResultRead) break;
                const uint8_t Q = '?';
                AppendTextBytes(&Q, 1);
                break;
            }
            }
        }
        auto Open = std::find(R.OpenFields.begin(), R.OpenFields.end(), Field);
        if (Open != R.OpenFields.end()) R.OpenFields.erase(Open);
        if (Dropped) {
            // Remove the start mark and the field itself. A stray instruction may have
            // put the start into another story, so every list being read is searched.
            auto RemoveStart = [&](TPar* P) {
                if (!P) return;
                TMemory& C = P->Content;
                for (int32_t I = C.Size - ContentItemSize; I >= 0; --I)
                    if (C.Data[I] == 0 && C.Data[I + 1] == icFieldStart && ItemEndsAt(C.Data, I + ContentItemSize) &&
                        ItemValueAt(C.Data + I) == Field->Ref()) {
                        C.Delete(I, ContentItemSize);
                        return;
                    }
            };
            RemoveStart(Cur);
            RemoveStart(ParBefore);
            for (auto* List : {ParList, &Doc.Pars, &R.StoryPars[1], &R.StoryPars[2], &R.StoryPars[3]})
                for (auto& P : *List) RemoveStart(P.get());
            for (auto* List : OpenStoryLists)
                for (auto& P : *List) RemoveStart(P.get());
            auto It = std::find_if(Doc.Fields.begin(), Doc.Fields.end(), [&](const auto& F) { return F.get() == Field; });
            if (It != Doc.Fields.end()) Doc.Fields.erase(It);
        } else if (ParHasText() || ParList->size() == 1 || Field->FieldType == ftXE || FieldStartsCurPar(R, Field)) {
            // A field kept empty at the start of a paragraph ends where it starts,
            // never in the paragraph before it.
            AppendFieldMark(icFieldEnd, Field);
        } else {
            EndFieldInCurrentOrPrevious(Field);
        }
    }
    Flags = uint16_t((Flags & ~rfInToc) | SavedToc);
    CurField = SavedField;
    FieldResultRead = SavedResultRead;
}

void TRtfReader::ReadFieldInst() {
    if (Flags & rfFieldInst) {
        SkipGroup();
        return;
    }
    SkipDestinationHead();
    Flags |= rfFieldInst;
    const WideString Code = ReadDestTextWide();
    Flags &= uint16_t(~rfFieldInst);
    ConsumeClosingBrace();
    TField* Field = CreateFieldFromCode(R, Code, 255, (Flags & rfInHeaderFooter) != 0);
    if (!Field) return;
    CurField = Field;
    if (Field->FieldType == ftTOC) Flags |= rfInToc;
}

void TRtfReader::ReadIndexEntry() {
    if (Ignore || (Flags & (rfFieldInst | rfInHeaderFooter))) {
        SkipGroup();
        return;
    }
    SkipDestinationHead();
    WideString Main, Reading, Range, CrossRef;
    bool Bold = false, Italic = false, Yomi = false;
    int32_t Levels = 0;
    ++Depth;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (C == '}') {
            ++P;
            if (Levels-- == 0) break;
            continue;
        }
        WideString& Target = Yomi ? Reading : Main;
        if (C == '{') {
            TRtfToken Token;
            bool Ignorable = false;
            const int32_t Dest = FindDestination(Token, Ignorable);
            if (Ignorable) SkipGroup();
            else if (Dest == rwRxe || Dest == rwTxe) {
                SkipDestinationHead();
                const WideString Text = ReadDestTextWide();
                ConsumeClosingBrace();
                (Dest == rwRxe ? Range : CrossRef) = Text;
            } else if (Dest >= 0 || Depth + Levels >= RtfMaxGroupDepth) {
                SkipGroup();
            } else {
                ++P;
                ++Levels;
            }
            continue;
        }
        if (C == '\\') {
            if (End() - P < 2) {
                ++P;
                continue;
            }
            const uint8_t N = P[1];
            if (RtfIsControlWord(P, End())) {
                TRtfToken Token;
                RtfScanWord(P + 1, End(), Token);
                const int32_t Id = RtfLookupWord(Token);
                const int32_t Param = RtfWordParam(Token);
                P = Token.Word + Token.End;
                if (Id == rwBxe) Bold = true;
                else if (Id == rwIxe) Italic = true;
                else if (Id == rwYxe) Yomi = true;
                else if (Id == rwU) {
                    SkipUnicodeFallback();
                    Target.push_back(char16_t(uint16_t(Param)));
                } else if (Id < 0 && RtfTokenIs(Token, "bin")) {
                    SkipBinary(Param);
                }
                continue;
            }
            if (N == '\'') {
                int32_t Consumed = 0;
                const int32_t Count = RtfDecodeHexEscapes(P, int32_t(End() - P), Consumed);
                if (Consumed == 0) {
                    P = End();
                    continue;
                }
                Target += CodePageToWide(std::string(reinterpret_cast<const char*>(P), size_t(Count)), FontCodePage());
                P += Consumed;
                continue;
            }
            P += 2;
            if (N == '\\' || N == '{' || N == '}' || N == ':') Target.push_back(char16_t(N));
            continue;
        }
        if (C < 32) {
            ++P;
            continue;
        }
        int32_t Run = 0;
        while (Run < int32_t(End() - P) && P[Run] >= 32 && P[Run] != '\\' && P[Run] != '{' && P[Run] != '}') ++Run;
        Target += CodePageToWide(std::string(reinterpret_cast<const char*>(P), size_t(Run)), FontCodePage());
        P += Run;
    }
    --Depth;
    if (Main.empty()) return;
    WideString Code = u"XE \"" + EscapeFieldArg(Main) + u"\"";
    if (!Range.empty()) Code += u" \\r \"" + EscapeFieldArg(Range) + u"\"";
    if (!CrossRef.empty()) Code += u" \\t \"" + EscapeFieldArg(CrossRef) + u"\"";
    if (Yomi) Code += u" \\y \"" + EscapeFieldArg(Reading) + u"\"";
    if (Bold) Code += u" \\b";
    if (Italic) Code += u" \\i";
    TField* Field = Doc.AddField(fkField, ftXE);
    Field->CodeText = Code;
    AppendFieldMark(icFieldStart, Field);
    AppendFieldMark(icFieldEnd, Field);
}

// ---------------------------------------------------------------------------
// Notes, headers and footers

void TRtfReader::SaveRowState(TRtfRowState& Saved) {
    Saved.Row = std::move(Row);
    Saved.PendingCell = PendingCell;
    Saved.CellCount = CellCount;
    Saved.Targets = Targets;
    Saved.CellJoinsLeft = std::move(CellJoinsLeft);
    Saved.PendingJoinsLeft = PendingJoinsLeft;
    Saved.JoinedMarks = JoinedMarks;
    Row = NewRow(nullptr);
    ResetPendingCell();
    CellCount = 0;
    Targets = nullptr;
    CellJoinsLeft.clear();
    PendingJoinsLeft = 0;
    JoinedMarks = 0;
}

void TRtfReader::RestoreRowState(TRtfRowState& Saved) {
    Row = std::move(Saved.Row);
    PendingCell = Saved.PendingCell;
    CellCount = Saved.CellCount;
    Targets = Saved.Targets;
    CellJoinsLeft = std::move(Saved.CellJoinsLeft);
    PendingJoinsLeft = Saved.PendingJoinsLeft;
    JoinedMarks = Saved.JoinedMarks;
}

int32_t TRtfReader::StartStory(std::vector<std::unique_ptr<TPar>>& List) {
    ParList = &List;
    OpenStoryLists.push_back(&List);
    auto First = std::make_unique<TPar>(&Doc);
    First->ParFormat = DefaultParFormat;
    SetParFormatField(First->ParFormat, paWidowControl, Doc.FileState.WidowControlDefault);
    Cur = First.get();
    R.CurPar = Cur;
    List.push_back(std::move(First));
    // A story's text starts from the character format in force where it is met,
    // as every new paragraph does: later control words only record changes
    // against it, so a note's "plain" followed by the body's own font would
    // otherwise leave the note in the default face.
    for (int Slot = icLastCharFormat; Slot >= 0; --Slot)
        if (Char[Slot] != DefaultCharFormat[Slot]) AppendFormatItem(Slot, Char[Slot]);
    return Cur->Content.Size;
}

void TRtfReader::DropOverriddenCarriedFormats(TPar& First, int32_t CarriedBytes) {
    // A story that begins with "pard\plain" sets most slots again before its first
    // character. The carried values then show nowhere, and left in place they would
    // put the surrounding run's format (a note reference's style and superscript)
    // in front of the story's own items.
    const uint8_t* D = First.Content.Data;
    const int32_t Size = First.Content.Size;
    CarriedBytes = std::min(CarriedBytes, Size);
    bool SetAgain[icLastCharFormat + 1] = {};
    for (int32_t I = CarriedBytes; I + ContentItemSize <= Size && D[I] == 0; I += ContentItemSize) {
        const uint8_t Code = D[I + 1];
        if (IsCharFormatCode(Code)) SetAgain[Code] = true;
        else if (!IsFieldMarkCode(Code)) break;
    }
    // From the back, so that the earlier items keep their places.
    for (int32_t I = CarriedBytes - ContentItemSize; I >= 0; I -= ContentItemSize) {
        const uint8_t* Item = First.Content.Data + I;
        if (Item[0] == 0 && IsCharFormatCode(Item[1]) && SetAgain[Item[1]]) First.Content.Delete(I, ContentItemSize);
    }
}

bool TRtfReader::DropEmptyLastStoryPar(std::vector<std::unique_ptr<TPar>>& List) {
    if (List.size() < 2 || List.back()->Length() != 0) return false;
    TPar* Last = List.back().get();
    TPar* Before = List[List.size() - 2].get();
    // Only after a paragraph mark: a cell end outside a table keeps its paragraph.
    if (GetParFormatField(Before->ParFormat, paTableLevel) > 0 || Before->Length() == 0 ||
        Before->Text.Data[Before->Length() - 1] != tcParMark)
        return false;
    // Its items (format changes, field ends) move in front of the paragraph mark before it.
    const int32_t Mark = Before->ContentIndexOf(Before->Length() - 1);
    Before->Content.Insert(Last->Content.Data, Mark, Last->Content.Size);
    List.pop_back();
    return true;
}

void TRtfReader::ReadFootnote() {
    if (TargetNotMain() || Ignore || (Flags & (rfInNote | rfInHeaderFooter))) {
        // A note that cannot stand here goes, and so does the number mark written
        // for it just before: alone it would show as a stray number.
        if (!Ignore && LastTextCode() == tcAutoNoteNumber) {
            Cur->Content.Delete(Cur->ContentIndexOf(Cur->Length() - 1), ContentItemSize);
            Cur->Text.SetSize(Cur->Text.Size - 1);
        }
        SkipGroup();
        return;
    }
    SkipDestinationHead();
    TStateSwitchGuard StoriesBeingRead(Doc, 59, false);
    Flags |= rfInNote;
    PushGroup();
    TRtfRowState RowState;
    SaveRowState(RowState);

    TField* Note = Doc.AddField(fkNoteRef);
    if (!ParHasText()) AppendSpecial(tcAutoNoteNumber);
    if (LastTextCode() == tcAutoNoteNumber) Note->NoteFlags |= nfAutoNumbered;
    // The note field encloses the reference character.
    InsertContentItem(Cur->Content, Cur->ContentIndexOf(Cur->Length() - 1), icFieldStart, Note->Ref());
    AppendFieldMark(icFieldEnd, Note);

    auto* SavedList = ParList;
    TPar* SavedCur = Cur;
    std::vector<std::unique_ptr<TPar>> NotePars;
    const int32_t Carried = StartStory(NotePars);
    TField* Holder = Doc.AddField(fkNoteText);
    Holder->LinkedField = Note;
    Note->LinkedField = Holder;
    AppendFieldMark(icFieldStart, Holder);
    const size_t SavedOpenBase = NoteOpenFieldsBase;
    NoteOpenFieldsBase = R.OpenFields.size();

    ParseGroupBody(false);
    DropOverriddenCarriedFormats(*NotePars.front(), Carried);

    // A note whose text ends with "par" leaves an empty paragraph behind; like a
    // header's, it goes, so that each reading does not add an empty paragraph.
    if (Cur == NotePars.back().get() && DropEmptyLastStoryPar(NotePars)) {
        Cur = NotePars.back().get();
        R.CurPar = Cur;
    }
    SetParFormatField(Cur->ParFormat, paTableLevel, 0);
    if (LastTextCode() != tcParMark) AppendSpecial(tcParMark);
    // A bookmark begun in the note and not ended there ends with the note: its end
    // further on would fall into the main text, before the note's text.
    for (size_t K = R.OpenFields.size(); K-- > NoteOpenFieldsBase;)
        if (R.OpenFields[K]->Kind == fkBookmark) {
            AppendFieldMark(icFieldEnd, R.OpenFields[K]);
            R.OpenFields.erase(R.OpenFields.begin() + std::ptrdiff_t(K));
        }
    NoteOpenFieldsBase = SavedOpenBase;
    AppendFieldMark(icFieldEnd, Holder);
    const bool Endnote = (Flags & rfEndnote) != 0;
    if (Endnote) Holder->IsEndnote = 1;
    OpenStoryLists.pop_back();
    auto& Story = R.StoryPars[Endnote ? stEndnotes : stFootnotes];
    for (auto& P : NotePars) Story.push_back(std::move(P));
    ParList = SavedList;
    Cur = SavedCur;
    R.CurPar = Cur;

    RestoreRowState(RowState);
    PopGroup();
    Flags &= uint16_t(~(rfEndnote | rfInNote));
}

void TRtfReader::ReadHeaderFooter(int32_t Slot) {
    if (TargetNotMain() || (Flags & (rfInNote | rfInHeaderFooter))) {
        SkipGroup();
        return;
    }
    SkipDestinationHead();
    TStateSwitchGuard StoriesBeingRead(Doc, 59, false);
    Flags |= rfInHeaderFooter;
    PushGroup();
    TRtfRowState RowState;
    SaveRowState(RowState);

    auto* SavedList = ParList;
    TPar* SavedCur = Cur;
    std::vector<std::unique_ptr<TPar>> StoryList;
    const int32_t Carried = StartStory(StoryList);
    auto Holder = std::make_unique<TField>(fkStory);
    AppendFieldMark(icFieldStart, Holder.get());

    ParseGroupBody(false);
    DropOverriddenCarriedFormats(*StoryList.front(), Carried);

    OpenStoryLists.pop_back();
    if (DropEmptyLastStoryPar(StoryList)) Cur = StoryList.back().get();
    const bool Empty = StoryList.size() == 1 && StoryList[0]->Length() == 0;
    if (!Empty) {
        Cur = StoryList.back().get();
        SetParFormatField(Cur->ParFormat, paTableLevel, 0);
        if (LastTextCode() != tcParMark) AppendSpecial(tcParMark);
        AppendFieldMark(icFieldEnd, Holder.get());
        Section->HeaderFooters[size_t(Slot)] = Holder.get();
        Doc.Fields.push_back(std::move(Holder));
        for (auto& P : StoryList) R.StoryPars[stHeadersFooters].push_back(std::move(P));
    }
    ParList = SavedList;
    Cur = SavedCur;
    R.CurPar = Cur;
    RestoreRowState(RowState);
    PopGroup();
    Flags &= uint16_t(~rfInHeaderFooter);
}

void TRtfReader::ReadShapeText() {
    // Text boxes are read with their shapes (RtfPictures.cpp); without a text-box
    // shape being read, the text is skipped.
    SkipGroup();
}

void TRtfReader::ReadUpr() {
    SkipDestinationHead();
    // The first group is the text for readers without Unicode; the destination after
    // it holds the same text with Unicode. Words between the groups mean nothing.
    bool FirstSkipped = false;
    ReadGroupItems(
        [&](int32_t Dest, bool) {
            if (!FirstSkipped) {
                FirstSkipped = true;
                SkipGroup();
            } else if (Dest >= 0) {
                Destination(Dest);
            } else {
                SkipGroup();
            }
        },
        [](const TRtfToken&, int32_t) {});
}

void TRtfReader::ReadUd() {
    SkipDestinationHead();
    PushGroup();
    ReadGroupItems([&](int32_t Dest, bool) {
        if (Dest >= 0) Destination(Dest);
        else SkipGroup();
    });
    PopGroup();
}

void TRtfReader::ReadNoteSeparator(bool Endnote) {
    SkipDestinationHead();
    bool HasMark = false;
    int32_t Levels = 0;
    while (!AtDataEnd()) {
        uint8_t*& P = Pos();
        const uint8_t C = *P;
        if (C == '}') {
            ++P;
            if (Levels-- == 0) break;
            continue;
        }
        if (C == '{') {
            ++Levels;
            ++P;
            continue;
        }
        if (C == '\\' && RtfIsControlWord(P, End())) {
            TRtfToken Token;
            RtfScanWord(P + 1, End(), Token);
            const int32_t Id = RtfLookupWord(Token);
            if (Id == rwChftnsep || Id == rwChftnsepc) HasMark = true;
            P = Token.Word + Token.End;
            continue;
        }
        P += (C == '\\') ? std::min<ptrdiff_t>(2, End() - P) : 1;
    }
    if (!HasMark) Doc.FileState.NoteSeparators &= uint8_t(~(Endnote ? 2 : 1));
}

void TRtfReader::ReadObject() {
    if (Ignore || (Flags & rfFieldInst)) {
        SkipGroup();
        return;
    }
    SkipDestinationHead();
    PushGroup();
    ParseGroupBody(false);
    PopGroup();
}

} // namespace qv
