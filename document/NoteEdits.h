#pragma once
// What the footnote dialog hands to inserting a note: the two reference formats it
// shows, an optional custom mark with its font, and the kind of note.
#include "document/Formats.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

enum TNoteKind : uint8_t { nkFootnote = 1, nkEndnote = 2 };

struct TInsertNote_Options {
    TCharFormat FootnoteRefFormat{};
    TCharFormat EndnoteRefFormat{};
    WideString CustomMark;      // empty: numbered automatically
    AnsiString MarkFontName;    // empty: the reference's own font
    int32_t MarkCharset = 0;
    uint8_t NoteKind = nkFootnote;
};

// Built-in ids of the note text styles.
constexpr int32_t FootnoteTextStyleId = 29;
constexpr int32_t EndnoteTextStyleId = 43;

} // namespace qv
