/*
 * Hands errors and progress to whichever handlers are installed, each of them optional, and
 * remembers the last position so that a caller can advance it step by step.
 */
#include "foundation/Feedback.h"

#include <cstdio>
#include <utility>

namespace qv {

namespace {
// Made on first use, so it is ready even for calls during static initialisation.
TFeedbackHandlers& InstalledFeedback() {
    static TFeedbackHandlers Handlers;
    return Handlers;
}
int64_t FeedbackPosition = 0;
bool ProgressHidden = false;
} // namespace

TFeedbackHandlers SetFeedbackHandlers(TFeedbackHandlers Handlers) {
    return std::exchange(InstalledFeedback(), std::move(Handlers));
}

void ShowErrorFeedback(const std::string& Text) {
    if (InstalledFeedback().Error) InstalledFeedback().Error(Text);
    else std::fprintf(stderr, "%s\n", Text.c_str());
}

void BeginProgressFeedback(int64_t Maximum, const std::string& Message) {
    // Reset even without a handler, so the first step reports 1.
    FeedbackPosition = 0;
    if (InstalledFeedback().BeginProgress) InstalledFeedback().BeginProgress(Maximum, Message);
}

void SetProgressFeedback(int64_t Position) {
    FeedbackPosition = Position;
    if (InstalledFeedback().ProgressPosition) InstalledFeedback().ProgressPosition(Position);
}

void StepProgressFeedback() { SetProgressFeedback(FeedbackPosition + 1); }

void EndProgressFeedback(bool Fill) {
    if (InstalledFeedback().EndProgress) InstalledFeedback().EndProgress(Fill);
}

void SetProgressSuppressed(bool On) { ProgressHidden = On; }

// The other calls do not look at the flag; callers have to ask here.
bool ProgressFeedbackSuppressed() { return ProgressHidden || !InstalledFeedback().BeginProgress; }

std::string FormatFeedback(const char* Pattern, const std::string& Argument) {
    std::string Text(Pattern);
    auto At = Text.find("%s");
    // The argument is not searched again, so a "%s" in a file name stays.
    if (At != std::string::npos) Text.replace(At, 2, Argument);
    return Text;
}

} // namespace qv
