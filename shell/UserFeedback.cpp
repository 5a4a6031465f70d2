/*
 * Swaps message-box handlers into the feedback and options error hooks and keeps the earlier ones
 * in one static slot until removal puts them back. Whether that slot is filled also tells if the
 * handlers are installed, so repeated calls of either function do nothing.
 */
#include "shell/UserFeedback.h"

#include "foundation/Feedback.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace qv {

namespace {

struct TSavedFeedback {
    TFeedbackHandlers Feedback;
    std::function<void(const std::string&)> OptionsError;
};
std::optional<TSavedFeedback>& SavedFeedback() {
    static std::optional<TSavedFeedback> Saved;
    return Saved;
}

} // namespace

void InstallUserFeedback() {
    // A second pass would save our own handlers as the earlier ones and lose the real ones.
    if (SavedFeedback()) return;
    TFeedbackHandlers Handlers;
    Handlers.Error = [](const std::string& Text) { ShowErrorBox(Text); };
    TSavedFeedback Saved;
    Saved.Feedback = SetFeedbackHandlers(std::move(Handlers));
    Saved.OptionsError = std::exchange(OptionsHolder().Hooks.ShowError, [](const std::string& Text) { ShowErrorBox(Text); });
    SavedFeedback() = std::move(Saved);
}

void RemoveUserFeedback() {
    if (!SavedFeedback()) return;
    SetFeedbackHandlers(std::move(SavedFeedback()->Feedback));
    OptionsHolder().Hooks.ShowError = std::move(SavedFeedback()->OptionsError);
    SavedFeedback().reset();
}

} // namespace qv
