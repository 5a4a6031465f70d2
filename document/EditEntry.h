#pragma once
// The edit kinds of TDoc::PerformEdit. Each kind 0..86 has an operation name, a
// routine name and a body; the units that implement a kind register its body
// (RegisterEditKind) from their own files, so the entry never names them. A kind
// without a body raises "not available" before anything changes.
#include "document/Formats.h"
#include "document/Forward.h"
#include "platform/Exception.h"
#include "platform/Types.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv {

constexpr uint8_t EditKindCount = 87;

// One index entry as the index generation sees it: its text and the page it is on.
struct TIndexEntryInfo {
    WideString Text;
    int32_t Page = 0;
    bool operator==(const TIndexEntryInfo& Other) const { return Text == Other.Text && Page == Other.Page; }
};

// What one call of PerformEdit carries to the kind's body and back.
struct TEditCall {
    TDoc& Doc;
    void* const* Params;
    int32_t HighIndex;
    TOperation& Operation;
    // Results some kinds keep for their follow-ups.
    bool NoScroll = false;
    bool PageCountShrunk = false;
    bool ParagraphsSorted = false;
    int32_t EntryCount = 0;
    TField* CreatedField = nullptr;
    TCharFormat SavedSelectionFormat{};
    std::vector<TField*> TocBookmarks;     // kind 38: offered for removal afterwards
    std::vector<TIndexEntryInfo> IndexEntriesBefore;   // kind 80

    // Parameter I as the type the kind's table gives; a missing one is a caller's bug.
    template <class T>
    T& Arg(int32_t I) const {
        if (I < 0 || I > HighIndex || !Params[I])
            throw Exception("Edit parameter " + std::to_string(I) + " is missing.");
        return *static_cast<T*>(Params[I]);
    }
    void* RawArg(int32_t I) const { return I >= 0 && I <= HighIndex ? Params[I] : nullptr; }
};

using TEditKindBody = void (*)(TEditCall& Call);

// Installs the body of a kind; returns the one it replaces (nullptr for none).
TEditKindBody RegisterEditKind(uint8_t Kind, TEditKindBody Body);
bool EditKindAvailable(uint8_t Kind);

struct TEditKindInfo {
    uint8_t Name;             // operation name index; 255: none (0 or NextOperationName)
    bool RecordsPosition;     // the change moves the remembered edit position
    const char* Routine;      // what runs, for messages
};
const TEditKindInfo& EditKindInfo(uint8_t Kind);

// Installs a body for a kind for the lifetime of the object (tests and previews).
class TEditKindOverride {
public:
    TEditKindOverride(uint8_t Kind, TEditKindBody Body) : FKind(Kind), FPrevious(RegisterEditKind(Kind, Body)) {}
    ~TEditKindOverride() { RegisterEditKind(FKind, FPrevious); }
    TEditKindOverride(const TEditKindOverride&) = delete;
    TEditKindOverride& operator=(const TEditKindOverride&) = delete;

private:
    uint8_t FKind;
    TEditKindBody FPrevious;
};

// Runs the body of Kind inside the operation being recorded, as one part of a larger
// edit (no operation of its own, no post-edit update). False when the kind has no
// body or no operation is recording.
bool RunEditKindInOperation(TDoc& Doc, uint8_t Kind, std::initializer_list<void*> Params);

// "Until nothing changes" repetitions of a kind (the index whose page numbers
// move as it grows) stop after this many runs; the last run's result stands.
constexpr int32_t MaxEditRepetitions = 5;

} // namespace qv
