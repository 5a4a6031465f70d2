/*
 * Holds the window-free logic behind the shared dialogs: ordering, cleaning and searching string
 * lists, naming their files, and listing or choosing keyboard layouts. The list order and the
 * prefix search share one case folding, and the cleaning relies on that order to bring repeated
 * lines together. Layout requests go through a replaceable function in a single service table.
 */
#include "foundation/SharedDialogs.h"

#include "foundation/Files.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Options.h"

#include <algorithm>

namespace qv {

int32_t StringDialogMaxLength = 0;
std::string StringListInitialText;
uint16_t StringListLanguage = 0;

namespace {

// Folds ASCII letters only; the bytes of multi-byte UTF-8 characters are 128 or above and pass
// unchanged.
std::string SharedFoldCase(const std::string& Text) {
    std::string Folded = Text;
    for (char& C : Folded)
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
    return Folded;
}

} // namespace

bool StringListLess(const std::string& A, const std::string& B) {
    std::string FoldedA = SharedFoldCase(A);
    std::string FoldedB = SharedFoldCase(B);
    if (FoldedA != FoldedB) return FoldedA < FoldedB;
    // Texts that differ only in case fall back to byte order, so only identical texts count as
    // equal.
    return A < B;
}

std::vector<std::string> CleanLoadedStringList(std::vector<std::string> Lines, const TStringCheck& ItemCheck) {
    for (std::string& Line : Lines)
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    std::sort(Lines.begin(), Lines.end(), StringListLess);
    // From the end to the start, as the list shrinks under the walk.
    for (size_t I = Lines.size(); I-- > 0;) {
        // Sorting has put identical lines side by side, so a look at the line before finds each
        // repeat: a, a, b loses the second a. An empty ItemCheck refuses nothing.
        bool Drop = Lines[I].empty() || (ItemCheck && !ItemCheck(Lines[I])) || (I > 0 && Lines[I] == Lines[I - 1]);
        if (Drop) Lines.erase(Lines.begin() + std::ptrdiff_t(I));
    }
    return Lines;
}

int FirstItemStartingWith(const std::vector<std::string>& Items, const std::string& Prefix) {
    if (Prefix.empty()) return -1;
    std::string Folded = SharedFoldCase(Prefix);
    for (size_t I = 0; I < Items.size(); ++I)
        if (SharedFoldCase(Items[I]).compare(0, Folded.size(), Folded) == 0) return int(I);
    return -1;
}

std::string StringListFileName(const std::string& Caption) { return RemoveFileNameChars(Caption) + ".txt"; }

intptr_t OtherLayout(const std::vector<TKeyboardLayoutChoice>& Layouts, intptr_t Layout) {
    for (const TKeyboardLayoutChoice& Choice : Layouts)
        if (Choice.Layout != Layout) return Choice.Layout;
    return 0;
}

TSharedDialogServices& SharedDialogServices() {
    static TSharedDialogServices Services;
    return Services;
}

std::vector<TKeyboardLayoutChoice> InstalledKeyboardLayouts() { return SharedDialogServices().InstalledKeyboardLayouts(); }

std::vector<TKeyboardLayoutChoice> LayoutManagerLayouts() {
    std::vector<TKeyboardLayoutChoice> Layouts;
    if (!LayoutManagerInstance.Exists()) return Layouts;
    for (const auto& Layout : LayoutManager().Items)
        Layouts.push_back({Layout->Name, reinterpret_cast<intptr_t>(Layout.get())});
    return Layouts;
}

std::string StringListFolder() { return GetDefaultFilesFolder(); }

} // namespace qv
