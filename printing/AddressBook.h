#pragma once
// Address books: plain text files of named postal addresses in one folder tree.
// An entry is a title line followed by its address lines; an empty line ends it.
// A book in memory is kept sorted by title with unique titles (a repeated title
// with another address is numbered, a repeated entry is dropped).
#include "platform/Types.h"

#include <string>
#include <vector>

namespace qv {

struct TEnvAddress {
    WideString Title;     // at most MaxAddressTitle characters
    WideString Address;   // lines separated by CR LF; at most MaxAddressText characters
};
using TAddressList = std::vector<TEnvAddress>;

constexpr size_t MaxAddressTitle = 128;
constexpr size_t MaxAddressText = 512;

// The text cut to at most Max UTF-16 units, never between the halves of a pair.
WideString CutAddressText(const WideString& Text, size_t Max);

// Appends the entries of a book's bytes (the program's ANSI code page) to the
// list, then normalises the whole list.
void ReadAddressBookText(const std::string& Bytes, TAddressList& List);
// The same from a file; a file that does not exist or cannot be read adds nothing.
void ReadAddressBook(const std::string& Path, TAddressList& List);
void NormaliseAddressList(TAddressList& List);
// The name under which an entry with this title is numbered: "Smith (2)" gives
// "Smith", "Smith(2)" stays itself.
WideString AddressBaseTitle(const WideString& Title);
// Equal ignoring the case of the letters a-z alone.
bool SameAddressText(const WideString& A, const WideString& B);

// The bytes a book is written as: entries in list order, one empty line between
// two, every line ending with CR LF.
std::string AddressBookText(const TAddressList& List);
// Replaces the book without ever leaving it half written. On failure tells the
// user "Error writing file" and keeps the previous book: false.
bool WriteAddressBook(const std::string& Path, const TAddressList& List);

// The folder of the books, with a trailing "/".
std::string AddressBookFolder();
// Every "*.txt" file of the folder tree, sub-folders first.
std::vector<std::string> ListAddressBooks();
// The name a book is shown by: the file name without folder and extension.
std::string AddressBookName(const std::string& Path);
// The first "My Address Book %d.txt" (1, 2, ...) that the folder does not hold.
std::string NextFreeBookName(const std::string& Folder);

// True when a book exists. With none, offers to open the Address Books dialog;
// the answer is still false afterwards, and the caller stops.
bool CheckAddressBooksExist();

// Whether any book holds this address (ignoring the case of a-z).
bool AddressInAnyBook(const WideString& Address);

} // namespace qv
