// Field edits: single mark steps, wrapping a range in a new field, removing a
// field's marks, changing its code and inserting a field of a type at the caret
// (edit kinds 32, 40 and 42; kind 39 and 42 bodies live with typing).
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/UndoSteps.h"

#include <algorithm>

namespace qv {

void TDoc::MoveFieldMark(TField* Field, int32_t ParIndex, int32_t Offset, int32_t Ordinal, bool Insert,
                         bool StartMark) {
    if (!Field) return;
    auto Step = std::make_unique<TInsDelFieldOperation>(*this);
    Step->Options = TInsDelFieldOperation::foNotOwner;
    Step->Field = Field;
    Step->Marks = StartMark ? TInsDelFieldOperation::fmStart : TInsDelFieldOperation::fmEnd;
    Step->State = Insert ? TInsDelFieldOperation::MarksOut : TInsDelFieldOperation::MarksIn;
    if (StartMark) {
        Step->StartPar = ParIndex;
        Step->StartOffset = Offset;
        Step->StartRank = Ordinal;
    } else {
        Step->EndPar = ParIndex;
        Step->EndOffset = Offset;
        Step->EndRank = Ordinal;
    }
    TSubOperation::Perform(std::move(Step));
}

TField* TDoc::WrapRangeInField(std::unique_ptr<TField> Field, int32_t StartPar, int32_t StartOffset, int32_t EndPar,
                               int32_t EndOffset) {
    if (!Field) return nullptr;
    TField* Added = Field.get();
    TDocPos Start, End;
    MakePos(StartPar, StartOffset, Start);
    MakePos(EndPar, EndOffset, End);
    auto Step = TInsDelFieldOperation::Insertion(*this, std::move(Field), Start, End);
    Step->StartRank = 0;
    Step->EndRank = TInsDelFieldOperation::AfterAllMarks;
    TSubOperation::Perform(std::move(Step));
    return Added;
}

void TDoc::RemoveField(TField* Field) {
    if (!FieldInDocument(Field)) return;
    uint8_t Options = 0;
    if (Field->Kind == fkAnchored && Field->FieldObject) {
        RemoveShapeFromZOrder(*Field->FieldObject);
        Options = TInsDelFieldOperation::foAnchoredObject;
    }
    TSubOperation::Perform(TInsDelFieldOperation::Removal(*this, Field, TInsDelFieldOperation::fmBoth, Options));
}

void TDoc::SetFieldCode(TField* Field, const WideString& Code) {
    if (!FieldInDocument(Field) || Field->CodeText == Code) return;
    TSubOperation::Perform(std::make_unique<TEditFieldOperation>(*this, Field, Code));
}

TField* TDoc::InsertFieldOfType(uint8_t Type, const WideString* Argument) {
    // The placeholder goes in through typing, so that it takes the typing format
    // and replaces a selection.
    const WideString Placeholder = Type == ftNumWords ? u"a" : u"?";
    TypeText(Placeholder, isUnicodeText);
    const TDocPos After = CurrentPostActions().CaretAfter;
    Selection->Clear();
    CurrentPostActions().SelectionAfter->Clear();
    if (After.Offset < 1) return nullptr;
    auto Field = std::make_unique<TField>(fkField, Type);
    WideString Code = AnsiToWide(FieldTypeKeyword(Type));
    if (Argument && !Argument->empty()) Code += u" " + *Argument;
    Field->CodeText = Code;
    TDocPos Start = After, End = After;
    --Start.Offset;
    // Start after the marks already at the placeholder, end before those after it:
    // the new field is the innermost one there.
    auto Step = TInsDelFieldOperation::Insertion(*this, std::move(Field), Start, End);
    TField* Added = Step->Field;
    Step->StartRank = TInsDelFieldOperation::AfterAllMarks;
    Step->EndRank = 0;
    TSubOperation::Perform(std::move(Step));
    RebuildFieldIndex();
    CurrentPostActions().CaretAfter = Added->Range.End;
    return Added;
}

namespace {

void SetFieldCodeKind(TEditCall& Call) {
    Call.Doc.SetFieldCode(Call.Arg<TField*>(0), Call.Arg<WideString>(1));
}

// Parameters: the type (uint8_t), the argument text (WideString, may be missing).
void InsertFieldOfTypeKind(TEditCall& Call) {
    const auto* Argument = static_cast<const WideString*>(Call.RawArg(1));
    Call.CreatedField = Call.Doc.InsertFieldOfType(Call.Arg<uint8_t>(0), Argument);
}

} // namespace

void RegisterFieldEditKinds() {
    RegisterEditKind(32, SetFieldCodeKind);
    RegisterEditKind(40, InsertFieldOfTypeKind);
}

} // namespace qv
