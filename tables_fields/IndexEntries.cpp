#include "tables_fields/IndexEntries.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "platform/Locale.h"

#include <algorithm>

namespace qv {

int CompareIndexEntryFields(TDoc& Doc, const TField& A, const TField& B) {
    const uint32_t Language = GetUserDefaultLangID();
    int C = CompareStringInLanguage(Language, A.CodeText, B.CodeText, true);
    if (C == 0) C = CompareStringInLanguage(Language, A.CodeText, B.CodeText, false);
    if (C == 0) C = ComparePos(A.Range.Start, B.Range.Start);
    return C < 0 ? -1 : C > 0 ? 1 : 0;
}

const std::vector<TField*>& UpdateIndexEntryList(TDoc& Doc, bool Sorted) {
    Doc.RebuildFieldIndex();
    if (Doc.IndexEntryListValid && Doc.IndexEntryListSorted == Sorted) return Doc.IndexEntryList;
    std::vector<TField*>& List = Doc.IndexEntryList;
    List.clear();
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftXE) List.push_back(F);
    if (Sorted)
        std::stable_sort(List.begin(), List.end(),
                         [&Doc](const TField* A, const TField* B) { return CompareIndexEntryFields(Doc, *A, *B) < 0; });
    Doc.IndexEntryListSorted = Sorted;
    Doc.IndexEntryListValid = true;
    return List;
}

void InvalidateIndexEntryList(TDoc& Doc) { Doc.IndexEntryListValid = false; }

} // namespace qv
