#pragma once
// Documents with fields written in a compact text form, and the same form read
// back: paragraphs separated by "|", "<N" the start mark and "N>" the end mark
// of field N (a digit, declared with its kind, type and code), e.g.
// "ab<1cd1>ef|g<2h2>". Fields an edit creates are shown with letters: "<a",
// "a>" for the first one met, and so on.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/document/EditTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace qv::test {

struct TFieldSpec {
    char Id;
    uint8_t Kind;
    uint8_t Type = 0;
    WideString Code{};
};

class TFieldDoc {
public:
    std::unique_ptr<TDoc> Doc = MakeEditableDoc();
    std::map<char, TField*> Named;

    TFieldDoc(const std::string& Text, const std::vector<TFieldSpec>& Specs) {
        for (const TFieldSpec& S : Specs) {
            TField* F = Doc->AddField(S.Kind, S.Type);
            F->CodeText = S.Code;
            Named[S.Id] = F;
        }
        int32_t P = 0;
        auto B = std::make_unique<TStreamBuilder>();
        for (size_t I = 0; I < Text.size(); ++I) {
            const char C = Text[I];
            if (C == '|') {
                B->Mark();
                SetParContent(*Doc, P++, *B);
                B = std::make_unique<TStreamBuilder>();
            } else if (C == '<' && I + 1 < Text.size() && Named.count(Text[I + 1])) {
                B->Item(icFieldStart, Named[Text[++I]]->Ref());
            } else if (Named.count(C) && I + 1 < Text.size() && Text[I + 1] == '>') {
                B->Item(icFieldEnd, Named[C]->Ref());
                ++I;
            } else if (C == '\t') {
                B->Item(icSpecialChar, tcTab);
            } else {
                B->Run(std::string(1, C));
            }
        }
        B->Mark();
        SetParContent(*Doc, P, *B);
        Doc->SetSwitch(dsFieldIndexStale, true);
        Doc->RebuildFieldIndex();
    }
    TField* operator[](char Id) { return Named.at(Id); }
    TDocPos Pos(int32_t Par, int32_t Offset) const {
        TDocPos P;
        MakePos(Par, Offset, P);
        return P;
    }
};

// The document's text with its field marks in the compact form (paragraph marks
// left out, paragraphs separated by "|").
inline std::string FieldText(TDoc& Doc, const std::map<char, TField*>& Named) {
    std::map<const TField*, char> Names;
    for (const auto& [Id, F] : Named) Names[F] = Id;
    char Next = 'a';
    std::string Out;
    for (int32_t P = 0; P < Doc.ParCount(); ++P) {
        if (P) Out += "|";
        TPar& Par = *Doc.Pars[size_t(P)];
        Par.Normalize();
        const uint8_t* D = Par.Content.Data;
        for (int32_t I = 0; I < Par.Content.Size;) {
            if (D[I] != 0) {
                Out += char(D[I]);
                ++I;
                continue;
            }
            const uint8_t Code = D[I + 1];
            if (IsFieldMarkCode(Code)) {
                const TField* F = FieldOfRef(ItemValueAt(D + I));
                if (!Names.count(F)) Names[F] = Next++;
                Out += Code == icFieldStart ? std::string("<") + Names[F] : std::string(1, Names[F]) + ">";
            } else if (Code == icSpecialChar && D[I + 2] == tcTab) {
                Out += "\\t";
            } else if (Code == icSpecialChar && D[I + 2] == tcParMark) {
            } else if (Code == icSpecialChar) {
                Out += "<" + std::to_string(D[I + 2]) + ">";
            } else if (Code == icUnicodeChar) {
                Out += "U+" + std::to_string(ItemValueAt(D + I));
            }
            I += ContentItemSize;
        }
    }
    return Out;
}

// What a fresh scan of the marks gives, against what the index holds.
inline std::string FieldIndexError(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    std::vector<TField*> Order = Doc.FieldOrder;
    std::vector<TDocRange> Ranges;
    for (TField* F : Order) Ranges.push_back(F->Range);
    Doc.SetSwitch(dsFieldIndexStale, true);
    Doc.RebuildFieldIndex();
    if (Order != Doc.FieldOrder) return "the field order differs from a fresh scan";
    for (size_t I = 0; I < Order.size(); ++I) {
        if (!RangesEqual(Ranges[I], Order[I]->Range)) return "a field's range differs from a fresh scan";
        if (ComparePos(Order[I]->Range.Start, Order[I]->Range.End) > 0) return "a field ends before it starts";
        if (I > 0 && ComparePos(Order[I - 1]->Range.Start, Order[I]->Range.Start) > 0) return "the field list is out of order";
    }
    if (Order.size() != Doc.Fields.size()) return "a field in the list has no marks";
    return "";
}

// A document whose field starts on a row end, as a "table cells" edit leaves it
// when it makes a table around the field's first lines: "before", a one-cell
// row around "cell" whose end paragraph holds the field's start, the field's
// old result `Old`, and its end in front of `After`.
inline std::unique_ptr<TDoc> MakeFieldStartingOnARowEnd(uint8_t Type, const WideString& Code, const std::string& Old,
                                                        const std::string& After) {
    auto Doc = MakeEditableDoc();
    TField* Field = Doc->AddField(fkField, Type);
    Field->CodeText = Code;
    TTableRow* Row = Doc->AddTableRow();
    Row->Cells.push_back(TTableCell{1440});
    SetParContent(*Doc, 0, TextPar("before"));
    SetParFormatField(SetParContent(*Doc, 1, TStreamBuilder().Run("cell").Item(icCellEnd, 0)).ParFormat, paTableLevel, 1);
    SetParFormatField(
        SetParContent(*Doc, 2, TStreamBuilder().Item(icFieldStart, Field->Ref()).Item(icRowEnd, Row->Ref())).ParFormat,
        paTableLevel, 1);
    SetParContent(*Doc, 3, TextPar(Old));
    SetParContent(*Doc, 4, TStreamBuilder().Item(icFieldEnd, Field->Ref()).Run(After).Mark());
    Doc->SetSwitch(dsFieldIndexStale, true);
    Doc->RebuildFieldIndex();
    return Doc;
}

} // namespace qv::test
