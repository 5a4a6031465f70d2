/*
 * Converts address books between their text form and lists of titled addresses, and finds the book
 * files on disk. Reading goes from bytes to lines, from lines to entries, and ends in a pass that
 * sorts the whole list and makes its titles unique. Writing builds the complete text first and
 * then replaces the file in one step. No list is cached here: a search or a check for existing
 * books goes back to the folder each time.
 */
#include "printing/AddressBook.h"

#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace qv {

// Declared by hand, so it must stay in step with the declaration in printing/AddrBookFrm.h.
void ShowManageAddrBooks();   // the Address Books dialog (window code)

namespace {

// Splits at CR, LF and CR LF; a final line break does not open one more line.
std::vector<std::string> AbSplitLines(const std::string& Bytes) {
    std::vector<std::string> Lines;
    std::string Line;
    bool Open = false;
    for (size_t I = 0; I < Bytes.size(); ++I) {
        const char C = Bytes[I];
        if (C == '\r' || C == '\n') {
            Lines.push_back(Line);
            Line.clear();
            Open = false;
            // CR LF has to count as one break. Taken as two, it would put an empty line after
            // every line, and an empty line ends an entry.
            if (C == '\r' && I + 1 < Bytes.size() && Bytes[I + 1] == '\n') ++I;
        } else {
            Line += C;
            Open = true;
        }
    }
    if (Open) Lines.push_back(Line);
    return Lines;
}

// Titles compare by the user's collation, ignoring case.
struct AbTitleLess {
    // Read once when the comparer is made, so one map keeps a single collation for its whole life.
    uint32_t Lang = GetUserDefaultLangID();
    bool operator()(const WideString& A, const WideString& B) const {
        return CompareStringInLanguage(Lang, A, B, true) < 0;
    }
};

// Folds by code value and not by locale, so "É" and "é" stay different.
char16_t AbFoldAZ(char16_t C) { return (C >= u'A' && C <= u'Z') ? char16_t(C + 32) : C; }

bool AbIsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

WideString AbNumbered(const WideString& Base, int N) {
    const std::string Tail = " (" + std::to_string(N) + ")";
    return Base + WideString(Tail.begin(), Tail.end());
}

} // namespace

WideString CutAddressText(const WideString& Text, size_t Max) {
    if (Text.size() <= Max) return Text;
    size_t Len = Max;
    // A high surrogate at the cut would lose its partner.
    if (Len > 0 && Text[Len - 1] >= 0xD800 && Text[Len - 1] <= 0xDBFF) --Len;
    return Text.substr(0, Len);
}

bool SameAddressText(const WideString& A, const WideString& B) {
    // Folding maps one unit to one unit, so texts of different length cannot match.
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (AbFoldAZ(A[I]) != AbFoldAZ(B[I])) return false;
    return true;
}

// "Smith (12)" loses "2)", then the remaining digits, which leaves "Smith (", and the last step
// cuts " (" to give "Smith". The length tests keep the base from becoming empty: " (2)" and "
// (12)" come back unchanged.
WideString AddressBaseTitle(const WideString& Title) {
    const size_t N = Title.size();
    if (N <= 4 || Title[N - 1] != u')' || !AbIsDigit(Title[N - 2])) return Title;
    WideString Rest = Title.substr(0, N - 2);
    while (!Rest.empty() && AbIsDigit(Rest.back())) Rest.pop_back();
    if (Rest.size() > 2 && Rest.compare(Rest.size() - 2, 2, u" (") == 0) return Rest.substr(0, Rest.size() - 2);
    return Title;
}

void NormaliseAddressList(TAddressList& List) {
    // The index of titles kept so far, in collation order; earlier entries win.
    std::map<WideString, TEnvAddress, AbTitleLess> Index;
    for (TEnvAddress& Entry : List) {
        auto Found = Index.find(Entry.Title);
        if (Found == Index.end()) {
            // The key is copied from Entry.Title before the entry itself is moved, because a pair
            // builds its first member before its second.
            Index.emplace(Entry.Title, std::move(Entry));
            continue;
        }
        if (SameAddressText(Found->second.Address, Entry.Address)) continue;   // a repetition
        const WideString Base = AddressBaseTitle(Entry.Title);
        WideString Title;
        // Numbers are tried on the base title, so a second, different "Smith (2)" becomes "Smith
        // (3)" and not "Smith (2) (2)".
        for (int N = 2;; ++N) {
            Title = AbNumbered(Base, N);
            if (Index.find(Title) == Index.end()) break;
        }
        Entry.Title = Title;
        Index.emplace(Title, std::move(Entry));
    }
    // The entries left in the list are moved-from or dropped ones. It is refilled from the map,
    // whose order is the sorted order.
    List.clear();
    List.reserve(Index.size());
    for (auto& Pair : Index) List.push_back(std::move(Pair.second));
}

void ReadAddressBookText(const std::string& Bytes, TAddressList& List) {
    const std::vector<std::string> Lines = AbSplitLines(Bytes);
    size_t I = 0;
    while (true) {
        while (I < Lines.size() && Lines[I].empty()) ++I;
        if (I >= Lines.size()) break;
        const WideString Title = CutAddressText(CodePageToWide(Lines[I], DefaultCodePage), MaxAddressTitle);
        ++I;
        WideString Address;
        bool First = true;
        while (I < Lines.size() && !Lines[I].empty()) {
            if (!First) Address += u"\r\n";
            Address += CodePageToWide(Lines[I], DefaultCodePage);
            First = false;
            ++I;
        }
        Address = CutAddressText(Address, MaxAddressText);
        // A title with no address line below it is dropped.
        if (!Title.empty() && !Address.empty()) List.push_back({Title, Address});
    }
    // Covers the entries that were in the list before the call too. They come first, so on a clash
    // they keep their titles and the newly read ones are numbered.
    NormaliseAddressList(List);
}

void ReadAddressBook(const std::string& Path, TAddressList& List) {
    std::ifstream In(Path, std::ios::binary);
    std::string Bytes;
    if (In) Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    ReadAddressBookText(Bytes, List);
}

std::string AddressBookText(const TAddressList& List) {
    std::string Out;
    bool First = true;
    for (const TEnvAddress& Entry : List) {
        // Each entry already ends with CR LF, so this extra break is what forms the empty line
        // between two entries.
        if (!First) Out += "\r\n";
        First = false;
        Out += WideToCodePage(Entry.Title, DefaultCodePage) + "\r\n";
        // The address's own lines, whatever breaks them.
        std::string Bytes = WideToCodePage(Entry.Address, DefaultCodePage);
        // An empty line would end the entry there: it is kept as one space.
        for (const std::string& Line : AbSplitLines(Bytes)) Out += (Line.empty() ? " " : Line) + "\r\n";
    }
    return Out;
}

bool WriteAddressBook(const std::string& Path, const TAddressList& List) {
    // The text is complete before the file is touched.
    const std::string Text = AddressBookText(List);
    try {
        WriteFileAtomic(Path, Text.data(), Text.size());
        return true;
    } catch (const std::exception&) {
        ShowErrorBoxFmt("Error writing file \"%s\".", Path);
        return false;
    }
}

std::string AddressBookFolder() {
    std::string Folder = Options.Internal.Envelopes.AddrBookFolder;
    // A folder set in the options wins over the default one under the data folder.
    if (Folder.empty()) Folder = GetDataFolder(4) + "Address Books";
    return AddTrailingBackslash(Folder);
}

std::vector<std::string> ListAddressBooks() {
    std::vector<std::string> Books;
    const std::string Folder = AddressBookFolder();
    if (FolderExists(Folder)) ListFilesInTree(Folder, "*.txt", Books, false);
    return Books;
}

std::string AddressBookName(const std::string& Path) { return RemoveFileExt(ExtractFileName(Path)); }

std::string NextFreeBookName(const std::string& Folder) {
    const std::string Dir = AddTrailingBackslash(Folder);
    // Fills the first gap: with books 1 and 3 present the result is number 2. The name is not
    // reserved, so it holds only until someone creates that file.
    for (int N = 1;; ++N) {
        const std::string Name = FormatMessage("My Address Book %d.txt", std::to_string(N));
        if (!FileExists(Dir + Name)) return Name;
    }
}

bool CheckAddressBooksExist() {
    if (!ListAddressBooks().empty()) return true;
    if (ShowMessageBox("No address books are currently available.\rCreating Address Books is easy with the Address "
                       "Book Editor.\rWould you like to launch the Address Book Editor right now?",
                       mkConfirmation, mbsYesNo) == mrYes)
        ShowManageAddrBooks();
    return false;
}

// Reads book after book from disk and stops at the first match. Addresses read from a book have CR
// LF between lines and none at the end, so Address must have the same form to match.
bool AddressInAnyBook(const WideString& Address) {
    for (const std::string& Book : ListAddressBooks()) {
        TAddressList Entries;
        ReadAddressBook(Book, Entries);
        for (const TEnvAddress& Entry : Entries)
            if (SameAddressText(Entry.Address, Address)) return true;
    }
    return false;
}

} // namespace qv
