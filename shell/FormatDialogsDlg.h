#pragma once
// Connects the formatting dialogs (font, paragraph, tabs, borders and font
// scaling) to the commands that open them; the start-up of the formatting
// commands calls it.
namespace qv {

void ConnectFormatDialogs();
void DisconnectFormatDialogs();

} // namespace qv
