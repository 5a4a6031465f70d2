#pragma once
// Content streams and paragraph formats refer to sections, table rows, shapes,
// fields and lists by a 32-bit value (the stream items and the 40-byte paragraph
// format have no room for a pointer). TReferenced gives each such object a number
// that is never handed out twice while the program runs, and a program-wide table
// turns a number back into the live object of the expected kind. A number whose
// object is gone, or that names an object of another kind, resolves to nothing, so
// a damaged or stale stream can never reach the wrong object.
#include <cstdint>

namespace qv {

enum class TRefKind : uint8_t { Section, TableRow, Shape, Field, List };

class TReferenced {
public:
    TReferenced(const TReferenced&) = delete;
    TReferenced& operator=(const TReferenced&) = delete;
    virtual ~TReferenced();

    // The number stream items and formats store; never 0 (0 stands for none).
    int32_t Ref() const { return FRef; }
    TRefKind RefKind() const { return FKind; }

protected:
    explicit TReferenced(TRefKind Kind);

private:
    int32_t FRef;
    TRefKind FKind;
};

// The live object of that kind with that number, else nullptr.
TReferenced* LookUpRef(int32_t Ref, TRefKind Kind);

// Typed look-up for classes that name their kind as RefKindOf.
template <class T>
T* RefTarget(int32_t Ref) {
    return static_cast<T*>(LookUpRef(Ref, T::RefKindOf));
}

// Number of live referenced objects (tests check that documents free theirs).
int32_t LiveRefCount();

} // namespace qv
