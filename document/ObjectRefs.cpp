#include "document/ObjectRefs.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace qv {

namespace {

struct TRefTable {
    std::unordered_map<int32_t, TReferenced*> Objects;
    int32_t Next = 1;
};

// Function-local so objects made during static initialisation find it ready.
TRefTable& RefTable() {
    static TRefTable Table;
    return Table;
}

int32_t AllocateRef(TReferenced* Object) {
    TRefTable& T = RefTable();
    // Numbers only wrap after two thousand million objects; a number still in use
    // is skipped so two live objects never share one.
    for (;;) {
        int32_t Ref = T.Next;
        T.Next = T.Next == INT32_MAX ? 1 : T.Next + 1;
        if (T.Objects.emplace(Ref, Object).second) return Ref;
    }
}

} // namespace

TReferenced::TReferenced(TRefKind Kind) : FRef(AllocateRef(this)), FKind(Kind) {}

TReferenced::~TReferenced() {
    [[maybe_unused]] size_t Erased = RefTable().Objects.erase(FRef);
    assert(Erased == 1 && "referenced object missing from the table");
}

TReferenced* LookUpRef(int32_t Ref, TRefKind Kind) {
    if (Ref <= 0) return nullptr;
    const auto& Objects = RefTable().Objects;
    auto It = Objects.find(Ref);
    if (It == Objects.end() || It->second->RefKind() != Kind) return nullptr;
    return It->second;
}

int32_t LiveRefCount() { return int32_t(RefTable().Objects.size()); }

} // namespace qv
