#pragma once
// The whole-document AutoCorrect run (command 850): every rule over the selection
// or the document, each change made first, shown, and then kept or undone as the
// user answers in the review window. All kept changes form one undo step.
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TDoc;

// The review window's answers.
enum TAutocorrectAnswer : uint8_t {
    raNone = 0, raAccept = 1, raAcceptAll = 2, raAutoCorrectAll = 3, raReject = 4, raRejectAll = 5, raCancel = 6
};

// What the run asks of the review window (installed by the window's unit at
// start-up). Ask: the review text, the word, the language and the check-only flag;
// returns the answer (check-only: 0 when nothing was pressed). Without a window
// every change is accepted, as AutoCorrect All does.
struct TAutocorrectReviewHooks {
    std::function<int(TDoc& Doc, const WideString& Text, const WideString& Word, uint16_t Language, bool CheckOnly)> Ask;
    // The window is taken down at the end of the run (EndReview).
    std::function<void()> Hide;
};
TAutocorrectReviewHooks& AutocorrectReviewHooks();

// The review text of the last change of a kind, from the engine's last-correction values.
WideString ReviewText(int32_t Kind);

// One paragraph of the run; false when the user cancelled.
bool AutocorrectParagraph(TDoc& Doc, int32_t ParIndex);

// The final message's text.
std::string AutocorrectCompleteText(int32_t Changes);

} // namespace qv
