#pragma once
// The Zuzed Irud page of the word-list editor: the switch of word completion,
// collecting typed words, leaving out password-protected documents and the
// length a suggestion must add, above and below the list of typed words and
// phrases (command 863).
namespace qv {

class TStrLstEditForm;

// Adds the page's controls to the editor and moves the editor's own down.
void SetupZuzedIrudPage(TStrLstEditForm* Editor);
// The number field holds a valid value; otherwise it takes the focus.
bool CheckZuzedIrudPage(TStrLstEditForm* Editor);

// Commands 863 and 864 with the editor (start-up).
void InstallZuzedIrudCommands();

} // namespace qv
