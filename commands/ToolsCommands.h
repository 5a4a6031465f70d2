#pragma once
// The tools commands of the file-and-tools group (ids 600-899 and 1200): the
// settings dialogs, factory settings, file associations, installing a copy, the
// mouse modes of the main window with the Format Brush, and the proofing
// commands. The file group's body hands these ids to this body.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// What the tools commands ask of the dialogs and windows that live elsewhere.
// A command whose service is not installed is disabled ("not available in this
// version yet").
struct TToolsCommandServices {
    std::function<void()> RunQuickPersonalization;                 // 620
    std::function<void(int32_t Page)> RunOptionsDialog;            // 640 (-1: the page shown last), 831 (5)
    std::function<void()> RunHotKeysDialog;                        // 642
    std::function<void()> RunDocFormatsDialog;                     // 643
    std::function<void()> RunCustomizeStatusBar;                   // 644
    std::function<void()> RunCustomizeToolbars;                    // 645, 646
    // 647: the Factory Settings dialog; true when the user chose Yes.
    std::function<bool()> RunFactorySettingsDialog;
    std::function<void()> RunFileAssociations;                     // 650
    std::function<void()> RunInstallDialog;                        // 660
    std::function<void()> RunEnvelopes;                            // 1200
    std::function<void(TDoc&)> AutocorrectSelection;               // 850
    std::function<void(int32_t Language, const std::string& Word)> RunAutocorrectOptions;   // 860
    std::function<void()> ShowOverusedWords;                       // 890
    // 880: the thesaurus for the word at the caret; enabled while ThesaurusReady says so.
    std::function<void(TDoc&)> RunThesaurus;
    std::function<bool()> ThesaurusReady;
    // 870: the hyphenation settings of the document under the caption
    // "Hyphenation: <language>"; 0 OK, 1 Cancel, 2 "&Manual...".
    struct THyphenationSettings {
        int32_t Auto = 0;
        int32_t Caps = 1;
        int32_t Zone = 360;
        int32_t Limit = 0;
        int32_t Language = 0;   // of the selection or the caret
    };
    std::function<int(THyphenationSettings& Settings, const std::string& Caption)> RunHyphenationDialog;
    // The main window closes as the user closes it; false when it stays open.
    std::function<bool()> CloseMainWindow;
    // Lays out and repaints every document window.
    std::function<void()> RelayoutAll;
    // The spelling marks of every document are checked anew.
    std::function<void()> ResetSpellMarks;
    // The spelling commands 800, 813, 814, 816, 817, 819, 822, 840 and 845.
    std::function<void(int32_t Id)> RunSpellingCommand;
    // 863 (the Zuzed Irud list and switches) and 864 (add the selection to it).
    std::function<void(TDoc& Doc, int32_t Id)> RunZuzedIrudCommand;
    // 816: the caret stands on a word the background check marked misspelt (and
    // a selection is exactly that word).
    std::function<bool()> SpellingWordMarked;
    // The mouse mode changed: the pointer over the document window follows it.
    std::function<void(uint8_t Mode)> MouseModeChanged;
    // Whether this copy runs from a removable drive.
    std::function<bool()> IsPortableCopy;
};
TToolsCommandServices& ToolsCommandServices();

// The main window's mouse mode: 0 none, 1 Easy Hand, 2 Format Brush, 3 Magnifying
// Glass, 4 Highlight, 5 Font color, 6 format picker.
uint8_t MainMouseMode();
// Sets the byte without the rest of a mode change (start-up, tests).
void SetMainMouseModeValue(uint8_t Mode);

// Commands 700-706: switches the mouse mode (Mode = id - 700) with the Format
// Brush capture, the immediate colour of Highlight and Font color over a
// selection, and the remembered last mode of the view.
void SetMouseMode(int32_t Id);
// With a selection in the current document: the Format Brush (15550), the
// highlight (12500) or the font colour (12520) of the present mode is applied.
void ApplyMouseModeFormat();

// The arguments of the start that factory settings queue: "-dls", and, when this
// run saves its settings to an INI file, "-ssi", "-sfn" and that file.
std::vector<std::string> FactorySettingsRestartArguments();

// The language items of the spelling menu and the language drop-down: the
// selection takes the language as one edit ("change language"); from the
// document window's spelling menu (FromControl false) a caret inside a word
// gives the word the language. The language joins the recent languages.
void SetLanguageItem(int32_t Language, bool FromControl);

// The "E&nable Zuzed Irud" box of the Zuzed Irud word-list editor was clicked:
// turning it on while spelling as you type is off asks to turn that on too; No
// leaves the box unchecked. The option takes the box's state, which is answered.
bool ZuzedIrudEnableClicked(bool Checked);

// Whether an id of the file-and-tools group belongs to this body.
bool IsToolsCommand(int32_t Id);
bool ToolsCommandEnabled(int32_t Id);
void ExecuteToolsCommand(int32_t Id);

// Makes the mouse mode the command manager's and the toolbar manager's answer.
void InstallToolsCommands();

} // namespace qv
