#include "document/Styles.h"


namespace qv {

namespace {
// Style names from files differ in case ("heading 1", "Heading 1") and still name one style.
bool SameStyleName(const AnsiString& A, const AnsiString& B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
        if (X >= 'A' && X <= 'Z') X = static_cast<unsigned char>(X + 32);
        if (Y >= 'A' && Y <= 'Z') Y = static_cast<unsigned char>(Y + 32);
        if (X != Y) return false;
    }
    return true;
}
} // namespace

TStyle::TStyle(TStyleList* List) : Owner(List) {
    CharFormatClear(CharFormat);
    ParFormat = ClearParFormat;
}

TStyle* TStyleList::At(int32_t Index) const {
    return Index >= 0 && Index < Count() ? Items[size_t(Index)].get() : nullptr;
}

TStyle* TStyleList::Add(const AnsiString& Name) {
    auto Style = std::make_unique<TStyle>(this);
    Style->Name = Name;
    Style->DisplayName = Name;
    Items.push_back(std::move(Style));
    return Items.back().get();
}

int32_t TStyleList::IndexOfName(const AnsiString& Name) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (SameStyleName(Items[size_t(I)]->Name, Name)) return I;
    return -1;
}

int32_t TStyleList::IndexOfDisplayName(const AnsiString& Name) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (SameStyleName(Items[size_t(I)]->DisplayName, Name)) return I;
    return -1;
}

} // namespace qv
