#pragma once
// Operations: every change to a document is recorded as one TOperation, an ordered
// list of undo steps (TSubOperation) with the selection and caret before and after
// and a name for the user interface. The document keeps committed operations in
// its undo list (see the undo members of TDoc); grouping of typed characters
// happens only while undoing and redoing, operations are never merged.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

class TPostActions;

// One undo step: it holds exactly the state it exchanges with the document, so one
// Swap applies the change, the next takes it back. Steps have no error path of
// their own: each finds the document in the state it left it, because undo and
// redo replay steps in exactly reversed and recorded order.
class TSubOperation {
public:
    explicit TSubOperation(TDoc& Owner) : Doc(&Owner) {}
    virtual ~TSubOperation() = default;
    TSubOperation(const TSubOperation&) = delete;
    TSubOperation& operator=(const TSubOperation&) = delete;

    TDoc* Doc;

    virtual void Swap() = 0;
    // The first application; steps that must do more the first time override it.
    virtual void Redo() { Swap(); }
    // Applies the step and hands it to the document's open operation (or frees it
    // when nothing is recorded). Room in the operation is made before the change,
    // so a step that was applied is always recorded.
    static void Perform(std::unique_ptr<TSubOperation> Step);
};

enum TOperationFlag : uint8_t {
    ofCharacter = 1,   // typed or deleted one character other than a space
    ofSpace = 2,       // typed a space, or deleted a space or a no-break space
    ofChained = 4,     // undone together with the operation before it
    ofScrolls = 8,     // made with the view following the caret
};

enum TOperationGroup : uint8_t { ogTyping = 0, ogDeleting = 1 };

// Result texts of the automatic fields of the headers and footers.
using TFieldResultList = std::vector<std::pair<WideString, TField*>>;
// The bytes of the paragraphs holding them: a result put back as text loses the
// character formats within and right after it.
using TResultParList = std::vector<std::pair<int32_t, std::string>>;

class TOperation {
public:
    TOperation(TDoc& Owner, uint8_t Name);
    ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    std::vector<std::unique_ptr<TSubOperation>> Steps;
    std::unique_ptr<TFieldResultList> FieldResultsAtStart;
    std::unique_ptr<TFieldResultList> FieldResultsAtEnd;
    // The results the layout had written after the edit when it was last undone:
    // redo ends with them, as undo found the document.
    std::unique_ptr<TFieldResultList> FieldResultsAtUndo;
    TResultParList ResultParsAtStart;
    TResultParList ResultParsAtEnd;
    TResultParList ResultParsAtUndo;
    uint32_t Serial = 0;
    uint8_t Flags = 0;
    uint8_t Group = ogTyping;
    uint8_t NameIndex = 0;
    TDoc* Doc;
    TPooledFragment SelectionBefore;
    TPooledFragment SelectionAfter;
    TDocPos CaretBefore;
    TDocPos CaretAfter;
    TOperation* LinkedOperation = nullptr;   // in another document
    TDoc* ActivateAfterUndo = nullptr;
    TDoc* ActivateAfterRedo = nullptr;
    // Edits nested in this one that committed operations of their own while it
    // recorded: its step count then, and the undo index of that commit. A failed
    // edit takes back its steps and those operations in the order they happened.
    std::vector<std::pair<int32_t, int32_t>> NestedCommits;

    int32_t StepCount() const { return int32_t(Steps.size()); }
    bool HasFlag(uint8_t Flag) const { return (Flags & Flag) != 0; }
    void Undo();
    void Redo();
    bool ShowsProgress() const { return StepCount() > 49; }
    void SnapshotFieldResults(TFieldResultList& List, TResultParList& Pars);
    void RecordEndFieldResults();
    void RestoreFieldResults(const TFieldResultList* List, const TResultParList& Pars);
    bool IsMarkOnly() const { return NameIndex == 65 || NameIndex == 67; }
    // Links two operations of a drag and drop between documents.
    static void Link(TOperation& Target, TOperation& Source);
};

// Program-wide: all documents share it; the first operation gets 1.
extern uint32_t OperationSerialCounter;

// The names shown in "Undoing %s ...", the Undo and Redo captions and hints.
constexpr int32_t OperationNameCount = 69;
const char* OperationName(int32_t Index);

// Whether a Word field type's result is computed by the system itself.
bool IsAutoUpdatedFieldType(uint8_t Type);

// Begins recording into an operation (or suspends recording for nullptr) and
// ends it on every way out. Ending never allocates, so the destructor cannot throw.
class TOperationGuard {
public:
    TOperationGuard(TDoc& Doc, TOperation* Operation);
    ~TOperationGuard();
    TOperationGuard(const TOperationGuard&) = delete;
    TOperationGuard& operator=(const TOperationGuard&) = delete;
    // Ends recording now; the destructor then does nothing.
    void End();

private:
    TDoc& FDoc;
    bool FOpen = true;
};

} // namespace qv
