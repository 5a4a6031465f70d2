#pragma once
// Error messages and progress of long file operations (zipping, encryption, data
// plugins). The main window installs handlers that show them as error message
// boxes and as the status bar's progress bar; until it does, and in headless runs,
// errors go to standard error and progress is not shown.
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

struct TFeedbackHandlers {
    std::function<void(const std::string& Text)> Error;
    std::function<void(int64_t Maximum, const std::string& Message)> BeginProgress;
    std::function<void(int64_t Position)> ProgressPosition;
    std::function<void(bool Fill)> EndProgress;
};

// Installs the handlers; returns the ones in place before, so a caller can put
// them back.
TFeedbackHandlers SetFeedbackHandlers(TFeedbackHandlers Handlers);

void ShowErrorFeedback(const std::string& Text);
void BeginProgressFeedback(int64_t Maximum, const std::string& Message);
void SetProgressFeedback(int64_t Position);
// Advances the progress by one from where the last call put it.
void StepProgressFeedback();
void EndProgressFeedback(bool Fill);
// The main window hides progress while a modal step runs. Progress counts as
// suppressed too while no progress handler is installed, so callers skip the work
// of reporting it.
void SetProgressSuppressed(bool On);
bool ProgressFeedbackSuppressed();

// The text with the first "%s" replaced by Argument ("Cannot open file "%s".").
std::string FormatFeedback(const char* Pattern, const std::string& Argument);

} // namespace qv
