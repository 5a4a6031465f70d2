/*
 * Works out which context menu sections fit the selection or caret and lays them out as one list.
 * CollectContextSections and ListAndTableSections each return a mask of section bits, and
 * ContextMenuSlots turns such a mask into names with empty strings as separators.
 * CollectContextSections and ContextFields share the same overlap and field tests, so the FIELD
 * section and the fields it acts on follow one rule. The clicked field type is kept for the whole
 * program and holds the value of the latest CollectContextSections call.
 */
#include "layout/ContextMenu.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"

#include <array>

namespace qv {

namespace {

// Indexed by bit number, so the order must match the bits of TContextSection.
constexpr std::array<const char*, 16> CmSectionNames{"CLIPBRD", "TXTFMT", "PIC",   "HR",    "FIELD", "HLINK",
                                                      "TOC",     "FOOTNOTE", "ENDNOTE", "FOOTENDNOTE", "BLIST", "NLIST",
                                                      "TABLE",   "INDEX", "HEADING", "DROPCAP"};

// The extent of the selection, or the caret as an empty range.
TDocRange CmScope(TDoc& Doc) {
    TDocRange R;
    if (Doc.HasSelection()) Doc.Selection->GetExtent(R);
    else R.Start = R.End = Doc.Caret;
    return R;
}

// An empty scope asks whether the field contains the caret. Otherwise the two must share some
// text: a field that ends exactly where the selection starts does not count.
bool CmOverlaps(const TDocRange& Field, const TDocRange& Scope) {
    if (IsRangeEmpty(Scope)) return RangeContainsPos(Scope.Start, Field);
    return ComparePos(Field.Start, Scope.End) < 0 && ComparePos(Scope.Start, Field.End) < 0;
}

// A computed field the "FIELD" section stands for.
bool CmFieldSectionField(const TField& F, uint8_t ClickedFieldType) {
    if (F.Kind != fkField) return false;
    // Hyperlinks and tables of contents are left out only when no field was clicked; a clicked
    // hyperlink matches other hyperlinks.
    return ClickedFieldType == 255 ? F.FieldType != ftHyperlink && F.FieldType != ftTOC : F.FieldType == ClickedFieldType;
}

uint8_t CmLastClickedFieldType = 255;

} // namespace

const char* ContextSectionName(int32_t Bit) { return Bit >= 0 && Bit < 16 ? CmSectionNames[size_t(Bit)] : ""; }

// Sections come out in bit order. Clipboard, field, hyperlink and table of contents together give
// CLIPBRD, an empty slot, FIELD, HLINK, TOC.
std::vector<std::string> ContextMenuSlots(uint32_t Sections) {
    std::vector<std::string> Slots;
    for (int32_t Bit = 0; Bit < 16; ++Bit) {
        if (!(Sections & (1u << Bit))) continue;
        const bool FieldGroup = (Bit == 5 && (Sections & csField)) || (Bit == 6 && (Sections & (csField | csHyperlink)));
        if (!Slots.empty() && !FieldGroup) Slots.emplace_back();
        Slots.emplace_back(CmSectionNames[size_t(Bit)]);
    }
    while (!Slots.empty() && Slots.back().empty()) Slots.pop_back();
    return Slots;
}

uint8_t LastContextFieldType() { return CmLastClickedFieldType; }

std::vector<TField*> ContextFields(TDoc& Doc, uint8_t ClickedFieldType) {
    std::vector<TField*> List;
    // The index is rebuilt first because the loop walks FieldOrder, which sets the order of the
    // result.
    Doc.RebuildFieldIndex();
    const TDocRange Scope = CmScope(Doc);
    for (TField* F : Doc.FieldOrder) {
        if (!F || !CmFieldSectionField(*F, ClickedFieldType)) continue;
        TDocRange R;
        Doc.GetFieldRange(*F, R);
        if (CmOverlaps(R, Scope)) List.push_back(F);
    }
    return List;
}

uint32_t CollectContextSections(TDoc& Doc, uint8_t ClickedFieldType) {
    CmLastClickedFieldType = ClickedFieldType;
    uint32_t Sections = csClipboard;
    Doc.RebuildFieldIndex();
    const TDocRange Scope = CmScope(Doc);
    bool Footnotes = false, Endnotes = false;
    for (const auto& F : Doc.Fields) {
        if (!F) continue;
        TDocRange R;
        Doc.GetFieldRange(*F, R);
        if (!CmOverlaps(R, Scope)) continue;
        if (F->Kind == fkField) {
            if (F->FieldType == ftHyperlink) Sections |= csHyperlink;
            else if (F->FieldType == ftTOC) Sections |= csToc;
            else if (F->FieldType == ftXE || F->FieldType == ftIndex) Sections |= csIndex;
            // Tested apart from the chain above, so one field can switch on two sections, as a
            // clicked hyperlink does with HLINK and FIELD.
            if (CmFieldSectionField(*F, ClickedFieldType)) Sections |= csField;
        } else if (F->Kind == fkNoteRef || F->Kind == fkNoteText) {
            // A reference is of the class of the note it points to.
            const TField* Body = F->Kind == fkNoteRef ? F->LinkedField : F.get();
            if (Body) (Body->IsEndnote ? Endnotes : Footnotes) = true;
        } else if (F->Kind == fkDropCap) {
            Sections |= csDropCap;
        }
    }
    // When both kinds of note are touched, the combined section replaces the two single ones.
    if (Footnotes && Endnotes) Sections |= csFootEndnote;
    else if (Endnotes) Sections |= csEndnote;
    else if (Footnotes) Sections |= csFootnote;
    TPooledFragment Pars = Doc.SelectionOrCaretPar();
    if (Doc.FragmentHasHeadings(*Pars)) Sections |= csHeading;
    return Sections;
}

uint32_t ListAndTableSections(TDoc& Doc) {
    uint32_t Sections = 0;
    const TPar* P = Doc.Par(Doc.HasSelection() ? Doc.FirstSelectedPar() : Doc.Caret.Par);
    if (P) {
        if (const TAutoList* List = P->List()) {
            const int32_t Level = GetParFormatField(P->ParFormat, paListLevel);
            // A list paragraph with no level set is treated as level 0. The level matters because
            // bullet or number is decided per level.
            Sections |= List->IsBulletLevel(Level == UnsetInt32 ? 0 : Level) ? csBulletList : csNumberedList;
        }
    }
    // A selection must lie inside one table, while a bare caret only needs to be in a table
    // paragraph.
    if (Doc.HasSelection() ? Doc.SelectionInOneTable() : Doc.IsTablePar(Doc.Caret.Par)) Sections |= csTable;
    return Sections;
}

} // namespace qv
