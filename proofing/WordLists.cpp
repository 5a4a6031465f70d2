/*
 * Expands packed word lists into plain lines and moves replacement texts into and out of a
 * hexadecimal form. Unpacking has to run from the first line down, because each piece counts
 * characters of text that was expanded before it.
 */
#include "proofing/WordLists.h"

#include "foundation/Locale.h"
#include "foundation/Resources.h"

#include <cstring>

namespace qv {

std::vector<std::string> LoadTxtList(const std::string& Name) { return LoadTxtResource(Name); }

namespace {

// A packed piece: its first byte (14..31) stands for that many - 13 characters of
// the reference; a reference shorter than that gives what it has.
std::string Unpack(const std::string& Piece, const std::string& Reference) {
    // A first byte outside 14..31 is ordinary text and the piece is returned whole. With the
    // reference "walking", byte 17 followed by "ed" keeps 17 - 13 = 4 characters and gives
    // "walked".
    if (Piece.empty() || uint8_t(Piece[0]) < 14 || uint8_t(Piece[0]) > 31) return Piece;
    const size_t Shared = std::min<size_t>(uint8_t(Piece[0]) - 13, Reference.size());
    return Reference.substr(0, Shared) + Piece.substr(1);
}

} // namespace

void ExpandPackedList(std::vector<std::string>& List) {
    if (List.size() < 2) return;
    // The first line is taken as unpacked and is only split, to give each column its first
    // reference.
    std::string Left = List[0], Right;
    if (size_t Tab = Left.find('\t'); Tab != std::string::npos) {
        Right = Left.substr(Tab + 1);
        Left.resize(Tab);
    }
    for (size_t I = 1; I < List.size(); ++I) {
        std::string& Entry = List[I];
        const size_t Tab = Entry.find('\t');
        std::string L = Unpack(Tab == std::string::npos ? Entry : Entry.substr(0, Tab), Left);
        // A line without a TAB empties the right-hand reference, so the next pair has nothing to
        // share in that column.
        std::string R = Tab == std::string::npos ? std::string() : Unpack(Entry.substr(Tab + 1), Right);
        Entry = Tab == std::string::npos ? L : L + "\t" + R;
        Left = std::move(L);
        Right = std::move(R);
    }
}

void ExpandPackedGroups(std::vector<std::string>& List) {
    // Declared outside the loop so that it carries over from line to line; empty lines leave it
    // unchanged.
    std::string Reference;
    for (std::string& Line : List) {
        if (Line.empty()) continue;
        std::string Out;
        size_t P = 0;
        while (true) {
            size_t Comma = Line.find(',', P);
            std::string Word = Unpack(Line.substr(P, Comma == std::string::npos ? std::string::npos : Comma - P), Reference);
            Reference = Word;
            Out += Word;
            if (Comma == std::string::npos) break;
            Out += ',';
            P = Comma + 1;
        }
        Line = std::move(Out);
    }
}

std::string MarkReplacementText(const std::string& Entry, int32_t CodePage) {
    static const char Hex[] = "0123456789ABCDEF";
    // Each UTF-16 unit takes four digits with the low byte first, so "the" becomes
    // "^_#U740068006500".
    auto Mark = [CodePage](const std::string& Text) {
        std::string Out = "^_#U";
        for (char16_t C : CodePageToWide(Text, CodePage)) {
            const uint8_t Low = uint8_t(C & 0xFF), High = uint8_t(C >> 8);
            Out += Hex[Low >> 4];
            Out += Hex[Low & 15];
            Out += Hex[High >> 4];
            Out += Hex[High & 15];
        }
        return Out;
    };
    const size_t Tab = Entry.find('\t');
    if (Tab != std::string::npos) {
        // An entry already in marked form must not be encoded a second time.
        if (Entry.compare(Tab + 1, 4, "^_#U") == 0) return Entry;
        return Entry.substr(0, Tab + 1) + Mark(Entry.substr(Tab + 1));
    }
    if (Entry.size() > 4 && Entry.compare(0, 4, "^_#U") == 0) return Entry;
    return Mark(Entry);
}

WideString UnmarkReplacementText(const std::string& Marked) {
    auto Digit = [](char C) -> int {
        if (C >= '0' && C <= '9') return C - '0';
        if (C >= 'A' && C <= 'F') return C - 'A' + 10;
        if (C >= 'a' && C <= 'f') return C - 'a' + 10;
        // A character that is no hexadecimal digit counts as 0.
        return 0;
    };
    WideString Out;
    for (size_t P = 4; P + 4 <= Marked.size(); P += 4) {
        const int Low = Digit(Marked[P]) * 16 + Digit(Marked[P + 1]);
        const int High = Digit(Marked[P + 2]) * 16 + Digit(Marked[P + 3]);
        Out.push_back(char16_t(High << 8 | Low));
    }
    return Out;
}

} // namespace qv
