/*
 * Collects a document's XE fields into a list that the document keeps, and adds new XE fields at
 * chosen places or wherever given texts occur. The list is taken from FieldOrder, so the field
 * index is rebuilt before it is read, and the kept list is handed out again while it is valid and
 * in the order asked for. Both ways of adding end in one helper that wraps an empty range in a
 * field. They are registered as edit kinds 30 and 31, whose handlers unpack the call's arguments
 * by position.
 */
#include "tables_fields/IndexEntries.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/EditEntry.h"
#include "platform/Locale.h"
#include "platform/UnicodeClass.h"

#include <algorithm>
#include <memory>

namespace qv {

// Compares the whole field codes, switches included, not just the entry texts. The start position
// comes last, so that fields with equal codes still have a fixed order.
int CompareIndexEntryFields(TDoc& Doc, const TField& A, const TField& B) {
    const uint32_t Language = GetUserDefaultLangID();
    int C = CompareStringInLanguage(Language, A.CodeText, B.CodeText, true);
    if (C == 0) C = CompareStringInLanguage(Language, A.CodeText, B.CodeText, false);
    if (C == 0) C = ComparePos(A.Range.Start, B.Range.Start);
    return C < 0 ? -1 : C > 0 ? 1 : 0;
}

const std::vector<TField*>& UpdateIndexEntryList(TDoc& Doc, bool Sorted) {
    Doc.RebuildFieldIndex();
    // This test has to follow the rebuild above, which may have made the kept list out of date.
    if (Doc.IndexEntryListValid && Doc.IndexEntryListSorted == Sorted) return Doc.IndexEntryList;
    // The caller gets a reference to this same list, so a later call that makes it again changes
    // what an earlier caller still holds.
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

namespace {

// An empty entry: its start mark before every mark at the place, its end mark
// after all of them.
void IeInsertEntryAt(TDoc& Doc, const TDocPos& At, const WideString& Code) {
    auto Entry = std::make_unique<TField>(fkField, uint8_t(ftXE));
    Entry->CodeText = Code;
    Doc.WrapRangeInField(std::move(Entry), At.Par, At.Offset, At.Par, At.Offset);
}

bool IeWordChar(char16_t C) { return IsCharAlphaNumericW(C); }

// The first whole-word occurrence of Text that ends before the paragraph's last
// character; -1 none.
int32_t IeFindWhole(const WideString& Par, const WideString& Text) {
    if (Text.empty() || Par.size() < 1) return -1;
    const size_t Limit = Par.size() - 1;   // the paragraph end is not searched
    // A side is checked for a word boundary only if the text has a letter or digit there, so "C++"
    // is found in "C++11" but "C" is not found in "Cat".
    const bool WordFirst = IeWordChar(Text.front()), WordLast = IeWordChar(Text.back());
    // After a rejected hit the search goes on one character later: "an" in "banana an" is refused
    // at 1 and 3 and found at 7.
    for (size_t At = Par.find(Text); At != WideString::npos && At + Text.size() <= Limit; At = Par.find(Text, At + 1)) {
        if (WordFirst && At > 0 && IeWordChar(Par[At - 1])) continue;
        if (WordLast && At + Text.size() < Par.size() && IeWordChar(Par[At + Text.size()])) continue;
        return int32_t(At);
    }
    return -1;
}

// Both the code and the start have to match exactly, so a different entry at the same place does
// not count. Reads FieldOrder, which has to be current.
bool IeEntryStandsAt(TDoc& Doc, const TDocPos& At, const WideString& Code) {
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftXE && F->CodeText == Code && SamePos(F->Range.Start, At))
            return true;
    return false;
}

} // namespace

void InsertIndexEntry(TDoc& Doc, const WideString& Code) {
    Doc.RebuildFieldIndex();
    // All places are noted before the first insertion.
    std::vector<TDocPos> Places;
    if (Doc.HasSelection())
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) Places.push_back(Doc.Selection->GetRange(I)->Start);
    else
        Places.push_back(Doc.Caret);
    // From the last place back, so that the earlier places stay where they are.
    for (auto It = Places.rbegin(); It != Places.rend(); ++It) {
        TDocPos At = *It;
        if (!Doc.Par(At.Par)) continue;
        At.Offset = std::clamp(At.Offset, 0, Doc.ParLength(At.Par) - 1);
        IeInsertEntryAt(Doc, At, Code);
    }
    Doc.RebuildFieldIndex();
}

int32_t MarkAllIndexEntries(TDoc& Doc, const std::vector<WideString>& Texts, const std::vector<WideString>& Codes) {
    int32_t Added = 0;
    const TDocRange Stories = Doc.GetTextStoriesRange();
    // Texts and codes go in pairs; the shorter list sets the end.
    for (size_t K = 0; K < Texts.size() && K < Codes.size(); ++K) {
        const WideString& Text = Texts[K];
        for (int32_t P = Stories.Start.Par; P <= Stories.End.Par; ++P) {
            TPar* Paragraph = Doc.Par(P);
            // The length includes the paragraph end, so a text of equal length cannot fit.
            if (!Paragraph || int32_t(Text.size()) >= Paragraph->Length()) continue;
            const int32_t Offset = IeFindWhole(Paragraph->EnsureUnicodeText(), Text);
            if (Offset < 0) continue;
            // An entry added in an earlier round has changed the fields, and both checks below
            // need them up to date.
            Doc.RebuildFieldIndex();
            TDocPos At;
            MakePos(P, Offset, At);
            if (IeEntryStandsAt(Doc, At, Codes[K])) continue;
            if (Doc.FindFieldAt(At, nullptr, ftIndex, fkField) || Doc.FindFieldAt(At, nullptr, ftTOC, fkField)) continue;
            IeInsertEntryAt(Doc, At, Codes[K]);
            ++Added;
        }
    }
    Doc.RebuildFieldIndex();
    return Added;
}

namespace {

void IeInsertIndexEntryKind(TEditCall& Call) { InsertIndexEntry(Call.Doc, Call.Arg<WideString>(0)); }

// The search texts and their codes (two lists of equal length).
void IeMarkAllKind(TEditCall& Call) {
    // The number of entries added goes back to the caller in the call itself.
    Call.EntryCount = MarkAllIndexEntries(Call.Doc, Call.Arg<std::vector<WideString>>(0),
                                          Call.Arg<std::vector<WideString>>(1));
}

} // namespace

void RegisterIndexEntryKinds() {
    RegisterEditKind(30, IeInsertIndexEntryKind);
    RegisterEditKind(31, IeMarkAllKind);
}

} // namespace qv
