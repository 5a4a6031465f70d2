#pragma once
// Recording the steps of one operation while a body of edits runs.
#include "document/Doc.h"
#include "document/Operations.h"

namespace qv {

// Runs Body as a critical change whose steps go into Operation. When Body throws,
// the steps recorded so far are taken back, last first, and the exception goes on.
template <typename TBody> void RecordSteps(TDoc& Doc, TOperation& Operation, TBody&& Body) {
    TCriticalChangeGuard Critical(Doc);
    TOperationGuard Recording(Doc, &Operation);
    try {
        Body();
    } catch (...) {
        Recording.End();
        for (auto It = Operation.Steps.rbegin(); It != Operation.Steps.rend(); ++It) (*It)->Swap();
        Operation.Steps.clear();
        Critical.Recovered();
        throw;
    }
}

} // namespace qv
