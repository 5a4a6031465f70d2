#pragma once
// The template dialog: the open dialog pointed at the templates folder, with its
// own preview kind ("TemplateDlgPreview"); only a file under the templates folder
// is taken.
#include <string>

namespace qv {

// RelativePath in: the initial choice (relative to the templates folder); out:
// the chosen template's path relative to the folder. False on Cancel, or when the
// folder cannot be made (after saying so).
bool ChooseTemplateFile(std::string& RelativePath, const std::string& Title);

} // namespace qv
