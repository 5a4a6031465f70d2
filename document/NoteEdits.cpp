// Inserting footnotes and endnotes, and turning footnotes into endnotes and back.
// A note is three fields: the reference in the text, the note text in its story
// (kept in the order of the references), and the number mark at the note's start.
#include "document/NoteEdits.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/FontManager.h"

#include <algorithm>

namespace qv {

namespace {

int32_t NoteStoryOf(bool Endnote) { return Endnote ? stEndnotes : stFootnotes; }

// The first paragraph before which the body of a note referenced at At goes, so
// that the bodies of a story stay in the order of their references.
int32_t NoteBodyInsertPar(TDoc& Doc, const TDocPos& At, bool Endnote, const TField* Self) {
    const int32_t Story = NoteStoryOf(Endnote);
    Doc.RebuildFieldIndex();
    int32_t Before = Doc.LastParOfStory(Story) + 1;
    for (const auto& F : Doc.Fields) {
        // By story, not by kind: bodies being converted keep their old kind until all have moved.
        if (F.get() == Self || F->Kind != fkNoteText || !F->LinkedField) continue;
        if (Doc.StoryOfPar(F->Range.Start.Par) != Story) continue;
        if (ComparePos(F->LinkedField->Range.Start, At) > 0) Before = std::min(Before, F->Range.Start.Par);
    }
    return Before;
}

// The character format of the note text style (the document's format under it).
TCharFormat NoteStyleCharFormat(TDoc& Doc, int32_t BuiltInId) {
    const TStyle* S = Doc.Styles->At(Doc.EnsureBuiltInStyle(BuiltInId));
    TCharFormat Out = Doc.DocCharFormat;
    if (S)
        for (int I = 0; I < CharFormatSlotCount; ++I)
            if (S->CharFormat[I] != UnsetInt32) Out[I] = S->CharFormat[I];
    return Out;
}

// The mark of a note: the automatic number, or the custom mark (in a SYMBOL field
// when it has a font of its own).
void AppendNoteMark(TMemory& Stream, const TInsertNote_Options& O, TDoc& Doc) {
    if (O.CustomMark.empty()) {
        AppendContentItem(Stream, icSpecialChar, tcAutoNoteNumber);
        return;
    }
    TField* Symbol = nullptr;
    if (!O.MarkFontName.empty()) {
        int32_t Font = FontManagerExists() ? FontManager().FindOrAddFont(O.MarkFontName, UnsetInt32, false) : -1;
        if (Font >= 0 && !IsSymbolFont(Font)) Font = FontManager().FindOrAddFont(O.MarkFontName, O.MarkCharset, false);
        if (Font >= 0) AppendContentItem(Stream, csFont, Font);
        Symbol = Doc.AddField(fkField, ftSymbol);
        Symbol->CodeText = AnsiToWide(BuildSymbolFieldCode(int32_t(O.CustomMark[0]), O.MarkFontName));
        AppendContentItem(Stream, icFieldStart, Symbol->Ref());
    }
    for (char16_t C : O.CustomMark) {
        if (C < 128) Stream.AppendByte(uint8_t(C));
        else AppendContentItem(Stream, icUnicodeChar, int32_t(C));
    }
    if (Symbol) AppendContentItem(Stream, icFieldEnd, Symbol->Ref());
}

void AppendFormatSlots(TMemory& Stream, const TCharFormat& Format, bool SetOnly) {
    for (int I = 0; I < CharFormatSlotCount; ++I)
        if (!SetOnly || Format[I] != UnsetInt32) AppendContentItem(Stream, uint8_t(I), Format[I]);
}

// Paragraph format and style of note paragraphs; the note text style is added
// when the document lacks it. A new note's paragraphs leave any table the caret
// was in; a converted note's own table keeps its cells (its paragraphs without
// their table level are cell ends outside a table).
void FormatNoteParagraphs(TDoc& Doc, const TDocRange& Range, int32_t BuiltInId, bool KeepTables = false) {
    TParFormat Default = DefaultParFormat;
    if (KeepTables) SetParFormatField(Default, paTableLevel, UnsetInt32);
    TDocRange R = Range;
    RunEditKindInOperation(Doc, 1, {nullptr, &R, &Default});
    const int32_t Style = Doc.EnsureBuiltInStyle(BuiltInId);
    if (Style >= 0) Doc.ApplyStyle(nullptr, &R, nullptr, nullptr, true, Style);
}

} // namespace

void TDoc::InsertNote(const TInsertNote_Options& O) {
    const bool Endnote = O.NoteKind == nkEndnote;
    TDocPos At = Caret;
    if (HasSelection()) {
        // The selection goes as a deletion takes it: a field reaching out of it keeps
        // its marks, and a note whose reference goes loses its text too.
        At = Selection->GetRange(0)->Start;
        DeleteFragment(Selection.get(), At, At, 0);
        // A selection of row ends leaves them: the reference goes where a page
        // shows it, as at a caret.
        SkipRowEndAtCaret();
        At = Caret;
    }
    const TCharFormat Here = GetCharFormatAt(At);

    TField* Reference = AddField(fkNoteRef);
    TField* Body = AddField(fkNoteText);
    TField* Number = AddField(fkNoteNumber);
    if (O.CustomMark.empty()) Reference->NoteFlags |= nfAutoNumbered;
    Body->IsEndnote = Endnote ? 1 : 0;
    Reference->LinkedField = Body;
    Body->LinkedField = Reference;

    TMemory RefStream;
    AppendContentItem(RefStream, icFieldStart, Reference->Ref());
    AppendFormatSlots(RefStream, Here, false);
    AppendFormatSlots(RefStream, Endnote ? EndnoteRefFormat : FootnoteRefFormat, true);
    AppendNoteMark(RefStream, O, *this);
    AppendContentItem(RefStream, icFieldEnd, Reference->Ref());
    AppendFormatSlots(RefStream, Here, false);
    {
        TStateSwitchGuard Inserting(*this, dsNoNoteReordering, true);
        TSubOperation::Perform(TInsDelOperation::Insertion(*this, At, RefStream.Data, RefStream.Size, 0));
    }

    const int32_t StyleId = Endnote ? EndnoteTextStyleId : FootnoteTextStyleId;
    const TCharFormat StyleFormat = NoteStyleCharFormat(*this, StyleId);
    TMemory NoteStream;
    AppendContentItem(NoteStream, icFieldStart, Body->Ref());
    AppendContentItem(NoteStream, icFieldStart, Number->Ref());
    AppendFormatSlots(NoteStream, StyleFormat, false);
    AppendNoteMark(NoteStream, O, *this);
    AppendContentItem(NoteStream, icFieldEnd, Number->Ref());
    AppendFormatSlots(NoteStream, StyleFormat, false);
    NoteStream.AppendByte(' ');
    AppendContentItem(NoteStream, icSpecialChar, tcParMark);
    AppendContentItem(NoteStream, icFieldEnd, Body->Ref());
    NoteStream.AppendByte(StreamParEnd);
    const int32_t Story = NoteStoryOf(Endnote);
    InsertWholeParagraphs(NoteStream, 1, Story, NoteBodyInsertPar(*this, At, Endnote, Body));

    TDocRange NoteRange;
    GetFieldRange(*Body, NoteRange);
    FormatNoteParagraphs(*this, NoteRange, StyleId);
    GetFieldRange(*Body, NoteRange);
    const int32_t MarkLength = O.CustomMark.empty() ? 1 : int32_t(O.CustomMark.size());
    TDocPos MarkStart = NoteRange.Start, MarkEnd = NoteRange.Start;
    MarkEnd.Offset += MarkLength;
    TSubOperation::Perform(
        std::make_unique<TFormatFontOperation>(*this, MarkStart, MarkEnd, Endnote ? EndnoteRefFormat : FootnoteRefFormat));

    TPostActions& R = CurrentPostActions();
    MakePos(NoteRange.Start.Par, std::max(1, MarkLength) + 1, R.CaretAfter);
    R.SelectionAfter->Clear();
}

void TDoc::ConvertNotes(const std::vector<TField*>& Notes) {
    if (Notes.empty()) return;
    for (auto It = Notes.rbegin(); It != Notes.rend(); ++It) {
        TField* Body = *It;
        if (!Body || Body->Kind != fkNoteText || !Body->LinkedField) continue;
        const bool ToEndnote = Body->IsEndnote == 0;
        TDocRange Range;
        GetFieldRange(*Body, Range);
        FormatNoteParagraphs(*this, Range, ToEndnote ? EndnoteTextStyleId : FootnoteTextStyleId, true);
        GetFieldRange(*Body, Range);
        TDocRange Reference;
        GetFieldRange(*Body->LinkedField, Reference);
        const int32_t Count = Range.End.Par - Range.Start.Par + 1;
        const int32_t Target = NoteBodyInsertPar(*this, Reference.Start, ToEndnote, Body);
        const uint8_t From = uint8_t(NoteStoryOf(!ToEndnote)), To = uint8_t(NoteStoryOf(ToEndnote));
        TSubOperation::Perform(std::make_unique<TMoveParsOperation>(*this, Range.Start.Par, Count, Target, true, true,
                                                                    From, To));
    }
    TSubOperation::Perform(std::make_unique<TConvertNotesOperation>(*this, Notes));
    TDocRange First;
    GetFieldRange(*Notes.front(), First);
    TPostActions& R = CurrentPostActions();
    R.CaretAfter = First.Start;
    R.SelectionAfter->Clear();
}

namespace {

void InsertNoteKind(TEditCall& Call) { Call.Doc.InsertNote(Call.Arg<TInsertNote_Options>(0)); }
void ConvertNotesKind(TEditCall& Call) { Call.Doc.ConvertNotes(Call.Arg<std::vector<TField*>>(0)); }

} // namespace

void RegisterNoteEditKinds() {
    RegisterEditKind(59, InsertNoteKind);
    RegisterEditKind(60, ConvertNotesKind);
}

} // namespace qv
