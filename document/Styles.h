#pragma once
// A document's style sheet: styles referred to by index from paragraph formats
// (attribute paStyle) and character formats (slot csCharStyle). This holds what
// the model reads of a style; inheritance, the standard sheet and importing build
// on it.
#include "document/Forward.h"
#include "document/Formats.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TStyle {
public:
    // Ids, source number, based-on and next style -1; formats all unset.
    explicit TStyle(TStyleList* Owner);
    TStyle(const TStyle&) = delete;
    TStyle& operator=(const TStyle&) = delete;

    TStyleList* Owner;
    int32_t SourceNumber = -1;
    int32_t BuiltInId = -1;      // 0..91 for a built-in style
    AnsiString Name;             // the name styles are matched by
    AnsiString DisplayName;      // the name shown to the user
    int32_t BasedOn = -1;
    int32_t NextStyle = -1;
    uint32_t HotKey = 0;
    TCharFormat CharFormat;
    TParFormat ParFormat;
};

class TStyleList {
public:
    explicit TStyleList(TDoc* Owner) : Doc(Owner) {}
    TStyleList(const TStyleList&) = delete;
    TStyleList& operator=(const TStyleList&) = delete;

    TDoc* Doc;
    std::vector<std::unique_ptr<TStyle>> Items;

    int32_t Count() const { return int32_t(Items.size()); }
    // nullptr outside the list (indexes come from formats read from files).
    TStyle* At(int32_t Index) const;
    TStyle* Add(const AnsiString& Name);
    // Style names compare without regard to case; -1 when none.
    int32_t IndexOfName(const AnsiString& Name) const;
    int32_t IndexOfDisplayName(const AnsiString& Name) const;
};

} // namespace qv
