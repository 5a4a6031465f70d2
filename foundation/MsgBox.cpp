/*
 * Carries a message from its caller to a modal result, by running the dialog, asking an installed
 * hook or reusing a stored answer. ShowMessageBox fills the shared MessageDlgInfo and calls
 * ShowMessageDialog, which looks for a remembered answer first and only then turns to the hook or
 * the dialog form. Caption, default button and optional id travel in that same global, so they
 * must be set before the call. Remembered answers live in Options.Internal.OptMsgs, one byte per
 * id. Queued messages wait in a deque until ShowNextQueuedMessage sends them down the same path.
 */
#include "foundation/MsgBox.h"

#include "foundation/DialogSupport.h"
#include "foundation/Options.h"

#include <utility>

namespace qv {

// Indexed by TMessageButton, so the order must stay in step with that enum and with
// MessageButtonResults.
std::array<std::string, MessageButtonCount> MessageButtonCaptions = {
    "&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help"};

// Translates a button index to its modal result; the two number ranges differ, for example mbYes
// is index 0 but mrYes is 6, and mbCancel is index 3 but mrCancel is 2. Remembered state bytes
// store the index, so reordering this table would change the meaning of answers already saved.
const std::array<int, MessageButtonCount> MessageButtonResults = {
    mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};

// Covers kinds 0 to 3 only. mkPlain is 4 and lies past the end, so a kind must be checked against
// the size before it is used as an index here.
const std::array<const char*, 4> MessageKindCaptions = {"Warning", "Error", "Information", "Confirm"};

// Shared by the whole message path: a box opened while another is still being answered writes to
// this same object. Code that needs a value after the dialog or hook has run must copy it first.
TMessageDlgInfo MessageDlgInfo;
bool MessageBoxesSuppressed = false;
bool WideMessageButtons = false;

// clang-format off
const std::array<TOptionalMessage, OptionalMessageCount> OptionalMessages = {{
    /* 0 */ {"File \"%s\" is used by another program. Make a copy?", mbsYesNo},
    /* 1 */ {"You are trying to open \"%s\". This document is already being edited in Quenvale.\rDo you want to ignore all possible changes made to the currently open document and revert to the version of \"%s\" that was last saved on your hard drive?", mbsYesNo},
    /* 2 */ {"\"%s\" contains formatting which will be lost as a result of converting to format \"%s\".%s\r\rPress \"Yes\" to save in format \"%s\".\rPress \"No\" to select another format.", mbsYesNo},
    /* 3 */ {"Document \"%s\" has been edited by another application. Saving will discard all changes made to that document by the other application. Save document?", mbsYesNoCancel},
    /* 4 */ {"Quenvale has found Safe Copies (%d). Restore documents?", mbsYesNo},
    /* 5 */ {"Your backup folder has reached its size limit. You can either delete some of the older backups, or increase the size of the current backup folder.\r\rClick \"Yes\" if you want Quenvale to automatically remove part of the older backups.\r\rClick \"No\" if you want to extend the backup folder size limit.\r\rClick \"Cancel\" if you want to review the Backup options, or remove backup files manually.", mbsYesNoCancel},
    /* 6 */ {"Document \"%s\" has been modified. Save changes?", mbsYesNoCancel},
    /* 7 */ {"", 0},
    /* 8 */ {"Quenvale has detected potential problems regarding the page size specified for this document. In order to print documents properly in two-sided mode, Quenvale needs to know the size of the paper sheets actually loaded in your printer tray.\r\rIf the format of the paper sheets in your printer tray and the document page size match, please click \"Ignore\".\r\rIf the format of the paper sheets in your printer tray and the document page size do not match, please click \"No\" to specify the size of the paper sheets actually loaded in your printer tray.", mbsNoIgnore},
    /* 9 */ {"Style with name \"%s\" is absent from the document style list.\rAdd as new style to the document style list using the formatting of the selected text?", mbsYesNo},
    /* 10 */ {"The \"%s\" font is unavailable on this system. Use this font anyway?", mbsYesNo},
    /* 11 */ {"", 0},
    /* 12 */ {"The clipboard contains uncoded data copied from an encrypted document. Do you want to leave that data available to other applications?", mbsYesNoCancel},
    /* 13 */ {"You have just created an envelope with the following delivery address:\r\r%s\r\rThis address is absent from your Quenvale Address Book(s).\rWould you like to add it to one of your Address Books?", mbsYesNo},
    /* 14 */ {"Quenvale has finished checking the current selection. Would you like to spellcheck the remainder of this document?", mbsYesNo},
    /* 15 */ {"Opening %s\r\rSome files can contain viruses or otherwise be harmful to your computer.\rIt is important to be certain that this file is from a trustworthy source.\r\rWould you like to open this file?", mbsYesNo},
    /* 16 */ {"Quenvale is removing a Table of Contents.\r\rWould you like the corresponding bookmarks to be removed too?", mbsYesNo},
    /* 17 */ {"", 0},
    /* 18 */ {"The active document has envelope(s) attached. Would you like to print the attached envelope(s) too?", mbsYesNo},
    /* 19 */ {"Quenvale has reached one end of the document.\rWould you like to relaunch searching from the other end of this document?", mbsYesNo},
    /* 20 */ {"Do you want to remove this header/footer and use that of the previous section instead?", mbsYesNo},
    /* 21 */ {"Are you sure that you want to delete the selected address(es)?", mbsYesNo},
    /* 22 */ {"Are you sure that you want to delete the \"%s\" clip?", mbsYesNo},
    /* 23 */ {"One or more margins are set outside the printable area of the default printer.\r\rIf you click \"Yes\", Quenvale will set minimal values for these margins, and return you to the \"Page Settings\" dialog.\r\rIf you click \"No\", the current margin values will be kept, and the \"Page Settings\" dialog will be closed.\r\rIf you click \"Cancel\", no change will be made to the current margin values and you will be returned to the \"Page Settings\" dialog.", mbsYesNoCancel},
    /* 24 */ {"The margins of section %d are set outside the printable area of your printer. Fragments of your document might not print correctly if you print it as is.\r\rClick \"Yes\" if you want Quenvale to print your document with additional scaling so that none of it gets cut off. Note that the page text and graphics will print with a slightly smaller size.\r\rClick \"No\" if you still want to print your document as is. Please bear in mind that some portions of your document might not print correctly.\r\rClick \"Cancel\" if you want to abort printing, and adjust your document margins manually.", mbsYesNoCancel},
    /* 25 */ {"One or more of your document page margins are too small for the current printing options. Fragments of your document might not print if you print it as is with the current printing options.\r\rClick \"Yes\" if you want Quenvale to print your document with additional scaling so that none of it gets cut off. Note that the page text and graphics will print with a slightly smaller size.\r\rClick \"No\" if you still want to print your document as is. Please bear in mind that some portions of your document might not print correctly.\r\rClick \"Cancel\" if you want to abort printing, and adjust your document margins manually.", mbsYesNoCancel},
    /* 26 */ {"The hyphenation patterns are not installed. Please install the hyphenation package of your distribution for the language (for example hyphen-en-us), then start Quenvale again.", mbsOK},
    /* 27 */ {"Sorry but the hyphenation module currently doesn't support the \"%s\" language.", mbsOK},
    /* 28 */ {"Manual and Automatic hyphenation cannot be run concurrently. Automatic hyphenation will be switched off for this document if you choose to proceed with manual hyphenation.\r\rClick \"Yes\" if you still want to launch manual hyphenation.\r\rClick \"No\" to return to the hyphenation dialog.", mbsYesNo},
    /* 29 */ {"Quenvale has finished checking the current selection. Would you like to spellcheck the remainder of this header/footer?", mbsYesNo},
    /* 30 */ {"Quenvale has finished checking the body of this document. Would you like to spellcheck its headers and footers now?", mbsYesNo},
    /* 31 */ {"Quenvale has finished checking the active header/footer. Would you like to spellcheck the other headers/footers of this document now?", mbsYesNo},
    /* 32 */ {"The \"%s\" bookmark could not be found in this document.\r\rClick \"Yes\" if you still want to create a hyperlink to this non-existent bookmark.\r\rClick \"No\" to choose a target from the existing bookmarks.", mbsYesNoCancel},
    /* 33 */ {"Quenvale is about to paste clipboard data into the Varodu Vizo.\r\rPress \"Yes\" if you want the clipboard data to be appended to the current Varodu Vizo contents.\r\rPress \"No\" if you want the clipboard data to be inserted into the Varodu Vizo at its current insertion point.", mbsYesNoCancel},
    /* 34 */ {"No calculable expression is currently selected in this document.\rWould you like Quenvale to try to detect, then select such an expression in the document?", mbsYesNo},
    /* 35 */ {"A word of caution. You have associated the \"%s\" style with the highlighted list format. From now on, the list-formatting properties of the target style will automatically be used in combination with those of any other style(s) already associated with the chosen list format.\r\rOf course, you can use the top panel in this dialog to make changes to any level belonging to this list format. But be aware that such changes might affect other styles already associated with this list format.\r\rIf you want to adjust the list formatting options of the target style without affecting other related styles, you must first dissociate the target style from the highlighted list format. Use the dedicated buttons on the right (bottom half of this dialog).", mbsOK},
    /* 36 */ {"", 0},
    /* 37 */ {"Quenvale has finished searching the selection.\rWould you like to search the remainder of this document?", mbsYesNo},
    /* 38 */ {"One or several hyperlinks in this document are referring to bookmarks that no longer exist. Would you like Quenvale to select these hyperlinks?\r\rWhen they are selected, you can deactivate, or delete them all at one go.\r\rIf you want to deal with these hyperlinks one by one, do no forget to format the multiple selection in any suitable way first so that you do not lose track of the hyperlinks.", mbsYesNo},
    /* 39 */ {"The Quenvale Zuzed Irud feature needs Spellcheck-As-You-Type (Tools | Options > Spellcheck) to be active.\r\rDo you want to enable Spellcheck-As-You-Type?", mbsYesNo},
    /* 40 */ {"Spellcheck-As-You-Type is required by the Quenvale Zuzed Irud feature (Tools | Zuzed Irud). Disabling Spellcheck-As-You-Type will also disable Zuzed Irud.\r\rDo you still want to disable Spellcheck-As-You-Type?", mbsYesNo},
    /* 41 */ {"Spellcheck-As-You-Type is now enabled. Would you like to also enable the Quenvale Zuzed Irud feature (Tools | Zuzed Irud)?", mbsYesNo},
    /* 42 */ {"Are you sure that you want close this dialog without adding \"%s\" to the list?", mbsYesNo},
    /* 43 */ {"The current selection includes several paragraphs with identical text. Would you like Quenvale to select all the duplicate items?", mbsYesNo},
    /* 44 */ {"Currently, none of the document pages use this %s. Accordingly, it cannot be viewed or edited in the document window.\r\rTo view or edit this %s in the document window, please create the appropriate pages for Section %d, and try again. You might also need to adjust the settings at the bottom of the \"Section properties\" box.\r\rWould you like to preview the contents of this %s in a separate window?", mbsYesNo},
    /* 45 */ {"The bookmark that you just renamed was the target of one or several hypertext links present in this document. As a consequence, these hyperlinks are now inoperative.\r\rWould you like Quenvale to update these hypertext links so that in the future they use the renamed bookmark as a target?", mbsYesNo},
    /* 46 */ {"", 0},
    /* 47 */ {"", 0},
    /* 48 */ {"Spellchecking complete.\r%d change(s) made.%s", mbsOK},
    /* 49 */ {"No spellchecker is installed for language %s.\r\rPlease install the dictionary package of your distribution for this language (for example hunspell-fr), then start Quenvale again.", mbsOK},
    /* 50 */ {"This document contains text that is potentially marked as belonging to a wrong language or dialect. As a result, the Quenvale AutoCorrect, spellchecker, and various tools might work incorrectly regarding this document.\r\rDoes this document contain text belonging exclusively to the following language/dialect:\r\r%s", mbsYesNo},
    /* 51 */ {"Opening multiple hyperlinks at once may take a long time and cause your computer to respond slowly.\r\rDo you want to proceed?", mbsYesNo},
    /* 52 */ {"The \"%s\" command is currently unavailable because %s.", mbsOK},
    /* 53 */ {"By default, Quenvale creates eBooks in the EPUB format alone. To save your source documents to both the EPUB and the MOBI format, Quenvale needs an e-book converter program installed on this computer and named in the eBook options.\r\rQuenvale never downloads or installs programs by itself.", mbsOK},
}};
// clang-format on

namespace {

// Empty means the real dialog runs; ShowMessageDialog tests this on each call that has no
// remembered answer.
TMessageBoxHook MsgBoxActiveHook;
// Set while ShowNextQueuedMessage has a box open, so that a call arriving from the box's modal
// loop does not open the same front message again.
bool MsgBoxShowingQueuedMessage = false;

const char* const MsgBoxReenableNotice =
    "You have just disabled an optional message.\r\rTo re-enable it, choose the \"Tools | Options...\" menu "
    "command, and click the \"Optional Messages...\" button on the \"General\" tab.";

// Escapes the text for the dialog, where a single ampersand would mark a shortcut letter: "A & B"
// becomes "A && B".
std::string MsgBoxDoubleAmpersands(const std::string& Text) {
    std::string Result;
    Result.reserve(Text.size());
    for (char C : Text) {
        Result += C;
        if (C == '&') Result += '&';
    }
    return Result;
}

// Reverses MsgBoxDoubleAmpersands so that a hook sees the caller's text. Each pair collapses to
// one, so "&&&&" gives "&&"; a lone ampersand, which text set by ShowMessageBox does not contain,
// is kept as it is.
std::string MsgBoxUndoubleAmpersands(const std::string& Text) {
    std::string Result;
    for (size_t I = 0; I < Text.size(); ++I) {
        Result += Text[I];
        if (Text[I] == '&' && I + 1 < Text.size() && Text[I + 1] == '&') ++I;
    }
    return Result;
}

// The remembered answer's modal result; false when the message is still asked or
// its stored button index names no button (a damaged setting asks again).
bool MsgBoxRememberedResult(uint8_t Id, int& Result) {
    // 255 means no optional message, so it is turned away before the lookup, even if the stored
    // option were long enough to hold a byte for it.
    if (Id == 255) return false;
    uint8_t State = GetOptionalMessageState(Id);
    if (!(State & OptionalMessageRemembered)) return false;
    // Dropping bit 7 leaves the button index: 0x81 gives 1, which is mbNo and so mrNo. 0x8B gives
    // 11, equal to MessageButtonCount, and is rejected before it can index past the results table.
    uint8_t Button = State & 0x7F;
    if (Button >= MessageButtonCount) return false;
    Result = MessageButtonResults[Button];
    return true;
}

// Finds which of the offered buttons gives this result. A result whose button is not in the set
// yields -1, for example mrCancel with mbsYesNo, and callers use that to avoid remembering an
// answer the user had no button for.
int MsgBoxButtonIndexOfResult(uint16_t Buttons, int Result) {
    for (int I = 0; I < MessageButtonCount; ++I)
        if ((Buttons & ButtonBit(uint8_t(I))) && MessageButtonResults[I] == Result) return I;
    return -1;
}

// Stands in for the dialog form: it builds the question from MessageDlgInfo, uses up the one-shot
// fields, asks the hook and stores a ticked answer. The raw result goes back to ShowMessageDialog,
// which still turns a Cancel that was not offered into No or OK.
int MsgBoxAskHook() {
    TMessageDlgInfo& Info = MessageDlgInfo;
    TMessageBoxQuestion Question;
    Question.Text = MsgBoxUndoubleAmpersands(Info.Text);
    Question.Kind = Info.Kind;
    Question.Buttons = Info.Buttons;
    Question.OptionalId = Info.OptionalId;
    // A caption set by the caller wins over the kind's own. mkPlain has no entry in the table, so
    // without a caller's caption it gets an empty one.
    Question.Caption = !Info.Caption.empty() ? Info.Caption
                       : Info.Kind < MessageKindCaptions.size() ? MessageKindCaptions[Info.Kind]
                                                                : "";
    Question.DefaultButton = Info.DefaultButton;
    // The dialog takes these for itself only, the scripted one as well.
    Info.Caption.clear();
    // Reset before the hook runs, not after, so that a message box opened from inside the hook
    // does not inherit these settings. The values needed later have already been copied to
    // Question.
    Info.DefaultButton = 255;
    Info.LastButton = 255;
    TMessageBoxHook Hook = MsgBoxActiveHook;   // a hook may replace itself
    TMessageBoxAnswer Answer = Hook(Question);
    // Works from Question instead of Info, because the hook may have shown other boxes that
    // overwrote the global in the meantime.
    int Index = MsgBoxButtonIndexOfResult(Question.Buttons, Answer.Result);
    // Index is a button index, so it is compared with mbCancel (3) and not with mrCancel (2). With
    // mbsYesNoCancel, a ticked mrNo has index 1 and is stored as 0x81, while a ticked mrCancel is
    // dropped and the message is asked again next time.
    if (Answer.DoNotAskAgain && Question.OptionalId != 255 && Index >= 0 && Index != mbCancel)
        RememberOptionalAnswer(Question.OptionalId, uint8_t(Index), Question.Buttons);
    return Answer.Result;
}

} // namespace

// An id beyond the stored bytes gives 0, which has bit 7 clear, so a message the setting knows
// nothing about is still asked.
uint8_t GetOptionalMessageState(uint8_t Id) {
    const std::vector<uint8_t>& States = Options.Internal.OptMsgs;
    return Id < States.size() ? States[Id] : 0;
}

// Writes straight into the option vector and grows it when needed: setting id 5 in a vector of 2
// bytes makes it 6 long, with ids 2 to 4 at 0. The state is stored as given, so the caller must
// include bit 7 for a remembered answer.
void SetOptionalMessageState(uint8_t Id, uint8_t State) {
    std::vector<uint8_t>& States = Options.Internal.OptMsgs;
    // Missing bytes of a short setting read as 0; writing one fills the gap.
    if (Id >= States.size()) States.resize(size_t(Id) + 1, 0);
    States[Id] = State;
}

// Stores the answer first and then, for an OK-only message, shows the notice through the ordinary
// path. OK has index 2, so the byte becomes 0x82. When a hook is active the notice reaches it too:
// a scripted test that ticks the box on such a message records a second question and spends a
// second answer.
void RememberOptionalAnswer(uint8_t Id, uint8_t ButtonIndex, uint16_t Buttons) {
    SetOptionalMessageState(Id, uint8_t(ButtonIndex | OptionalMessageRemembered));
    if (Buttons != mbsOK) return;
    // The notice is no optional message itself: it must show although the id it
    // interrupts has just been switched off, and the dialog in progress keeps its data.
    TMessageDlgInfo Saved = MessageDlgInfo;
    // Without this the notice would run under the id just remembered, and ShowMessageDialog would
    // answer it at once without showing it.
    MessageDlgInfo.OptionalId = 255;
    MessageDlgInfo.Caption.clear();
    MessageDlgInfo.DefaultButton = 255;
    MessageDlgInfo.LastButton = 255;
    ShowInfoBox(MsgBoxReenableNotice);
    // Showing the notice overwrote Text, Kind and Buttons, so the whole structure is put back for
    // the message still being answered.
    MessageDlgInfo = Saved;
}

// Created on first use, so it can be filled in during start-up whatever the initialization order.
// Its members start as empty functions, and calling an empty std::function throws, which is why
// each is tested before it is called.
TMessageBoxServices& MessageBoxServices() {
    static TMessageBoxServices Services;
    return Services;
}

// Callers must be ready for mrCancel even when no Cancel button was offered. Suppression, a
// terminating application and a failed dialog all give it directly, without the translation to No
// or OK that ShowMessageDialog makes.
int ShowMessageBox(const std::string& Text, uint8_t Kind, uint16_t Buttons) {
    if (MessageBoxesSuppressed) return mrCancel;
    TMessageBoxServices& Services = MessageBoxServices();
    // Background spelling would run on in the box's modal loop: it rests meanwhile.
    const uint16_t SpellAsYouType = 0x80;
    // Read before the bit is cleared below; afterwards it would always be false, and neither the
    // paused mark nor the final restore would know the earlier setting. A nested box finds the bit
    // already off and leaves it to the outer box to restore.
    bool SpellWasOn = (Options.SpellcheckFlags2 & SpellAsYouType) != 0;
    if (Services.SetSpellcheckPaused) Services.SetSpellcheckPaused(SpellWasOn);
    // The mask is 0xFF7F, so only bit 7 is cleared and the other fifteen flags are kept.
    Options.SpellcheckFlags2 &= uint16_t(~SpellAsYouType);
    int Ignored = 0;
    // Only decides whether to raise the window and play a sound, so that a remembered message
    // stays silent. The answer itself is looked up again in ShowMessageDialog.
    bool Live = !MsgBoxRememberedResult(MessageDlgInfo.OptionalId, Ignored);
    if (Live) BringApplicationToFront();
    // Kinds 0 to 3 map to sound events 1000 to 1003; mkPlain has none.
    if (Live && Kind < mkPlain) PlayEventSound(MessageSoundEvent(Kind));
    int Result = mrCancel;
    // During shutdown neither the dialog nor a hook is used, and the result stays mrCancel. The
    // plain box takes the text without doubled ampersands.
    if (IsApplicationTerminating()) {
        ShowPlainMessageBox(Text);
    } else {
        // Only these three fields are written here. Caption, default button, last button and
        // optional id keep what the caller has put in them.
        MessageDlgInfo.Text = MsgBoxDoubleAmpersands(Text);
        MessageDlgInfo.Kind = Kind;
        MessageDlgInfo.Buttons = Buttons;
        // Exceptions thrown by a hook end here as well, so code under test gets mrCancel and does
        // not see the exception. Catching them also lets the spelling flag below be restored.
        try {
            Result = ShowMessageDialog();
        } catch (...) {
            // A message that cannot be shown properly is still shown plainly.
            Result = mrCancel;
            ShowPlainMessageBox(Text);
        }
    }
    if (SpellWasOn) Options.SpellcheckFlags2 |= SpellAsYouType;
    if (Services.SetSpellcheckPaused) Services.SetSpellcheckPaused(false);
    // Reached for a remembered answer too, because only suppression returns early.
    if (Services.End) Services.End();
    return Result;
}

// Tries the remembered answer, then the hook or the form. The closing translation applies to a
// fresh answer only and comes after the hook's answer has been considered for storing, so a No
// made from a closed box is not remembered on that path.
int ShowMessageDialog() {
    int Result = mrCancel;
    if (MsgBoxRememberedResult(MessageDlgInfo.OptionalId, Result)) return Result;
    // Copied now because a box opened during the dialog replaces the global's buttons.
    uint16_t Buttons = MessageDlgInfo.Buttons;
    Result = MsgBoxActiveHook ? MsgBoxAskHook() : RunMessageDlgForm();
    // With mbsYesNo (3) the Cancel bit (8) is absent and the No bit (2) present, so mrCancel
    // becomes mrNo; with mbsOK (4) it becomes mrOk. With mbsCancelRetry (40) Cancel was really
    // offered and stays.
    if (Result == mrCancel && !(Buttons & ButtonBit(mbCancel)))
        Result = (Buttons & ButtonBit(mbNo)) ? mrNo : mrOk;
    return Result;
}

int ShowOptionalMessageBox(const std::string& Text, uint8_t Kind, uint8_t Id) {
    // Id 134 becomes 6, the "Save changes?" question. Id 255 becomes 127, which is outside the 54
    // entries and so ends up as a plain OK notice.
    uint8_t Index = Id % 128;
    // An id outside the table, or one of its empty entries, has no buttons and no
    // answer to remember: it is shown as a plain notice.
    if (Index >= OptionalMessageCount || OptionalMessages[Index].Buttons == 0)
        return ShowMessageBox(Text, Kind, mbsOK);
    // Marks the coming dialog as optional. It has to return to 255 on both ways out, or the next
    // ordinary box would be answered from, or remembered under, this id.
    MessageDlgInfo.OptionalId = Index;
    int Result = mrCancel;
    try {
        Result = ShowMessageBox(Text, Kind, OptionalMessages[Index].Buttons);
    } catch (...) {
        MessageDlgInfo.OptionalId = 255;
        throw;
    }
    MessageDlgInfo.OptionalId = 255;
    return Result;
}

void ShowInfoBox(const std::string& Text) { ShowMessageBox(Text, mkInformation, mbsOK); }
void ShowWarningBox(const std::string& Text) { ShowMessageBox(Text, mkWarning, mbsOK); }
void ShowErrorBox(const std::string& Text) { ShowMessageBox(Text, mkError, mbsOK); }

// Scans the pattern once and copies Argument in unscanned, so a percent sign in a file name is
// harmless. "50%% of %s" with "a.rtf" gives "50% of a.rtf". Only the first placeholder is filled:
// "%s and %s" with "a" gives "a and %s". A percent sign at the very end, or before another
// character, is copied as it stands.
std::string FormatMessage(const std::string& Pattern, const std::string& Argument) {
    std::string Result;
    bool Filled = false;
    for (size_t I = 0; I < Pattern.size(); ++I) {
        if (Pattern[I] == '%' && I + 1 < Pattern.size()) {
            char Next = Pattern[I + 1];
            if (Next == '%') {
                Result += '%';
                // Steps over the second percent sign, so that "%%s" comes out as a literal "%s"
                // and is not taken for a placeholder.
                ++I;
                continue;
            }
            if (!Filled && (Next == 's' || Next == 'd')) {
                Result += Argument;
                Filled = true;
                ++I;
                continue;
            }
        }
        Result += Pattern[I];
    }
    return Result;
}

void ShowInfoBoxFmt(const std::string& Pattern, const std::string& Argument) {
    ShowInfoBox(FormatMessage(Pattern, Argument));
}

void ShowErrorBoxFmt(const std::string& Pattern, const std::string& Argument) {
    ShowErrorBox(FormatMessage(Pattern, Argument));
}

// Walks the table once, and the order of its rows matters: Question must come before Exclamation,
// because the fallback changes the type searched for and carries on forward. An icon type that is
// not in the table gives an empty string without asking HasSound.
std::string SystemSoundForIcon(uint32_t IconType, const std::function<bool(const std::string& NamePart)>& HasSound) {
    static const struct {
        uint32_t Type;
        const char* NamePart;
    } Sounds[] = {{0x20, "Question"}, {0x40, "Asterisk"}, {0x10, "Hand"}, {0x30, "Exclamation"}};
    for (const auto& Entry : Sounds) {
        if (Entry.Type != IconType) continue;
        if (HasSound(Entry.NamePart)) return Entry.NamePart;
        if (IconType != 0x20) return {};
        // Reached only for a question without its own sound. The loop passes Asterisk and Hand and
        // tries Exclamation; if that is missing too, the check above returns empty, since the type
        // is now 0x30.
        IconType = 0x30;
    }
    return {};
}

std::deque<TQueuedMessage>& MainMessageQueue() {
    static std::deque<TQueuedMessage> Queue;
    return Queue;
}

// Suppression is checked when the message is queued, and again by ShowMessageBox when it is shown.
// For an OptionalId other than 255 the Buttons value is not used, because the buttons come from
// the optional message's table entry.
void QueueMessageBox(const std::string& Text, uint8_t Kind, uint16_t Buttons, uint8_t OptionalId) {
    if (MessageBoxesSuppressed) return;
    MainMessageQueue().push_back(TQueuedMessage{Text, Kind, Buttons, OptionalId});
}

// The message stays at the front while its box is open, so those queued meanwhile line up behind
// it. Nothing else may remove the front entry during that time, since the pop afterwards assumes
// it is still there. A remembered or suppressed message also leaves the queue and returns true.
bool ShowNextQueuedMessage() {
    std::deque<TQueuedMessage>& Queue = MainMessageQueue();
    if (MsgBoxShowingQueuedMessage || Queue.empty()) return false;
    TQueuedMessage Message = Queue.front();
    MsgBoxShowingQueuedMessage = true;
    try {
        if (Message.OptionalId != 255)
            ShowOptionalMessageBox(Message.Text, Message.Kind, Message.OptionalId);
        else
            ShowMessageBox(Message.Text, Message.Kind, Message.Buttons);
    } catch (...) {
        // A message that throws is dropped as well and the flag is cleared; otherwise the queue
        // would stay blocked, or the same message would fail again on the next call.
        MsgBoxShowingQueuedMessage = false;
        Queue.pop_front();
        throw;
    }
    MsgBoxShowingQueuedMessage = false;
    Queue.pop_front();
    return true;
}

void SetMessageBoxHook(TMessageBoxHook Hook) { MsgBoxActiveHook = std::move(Hook); }
bool MessageBoxHookActive() { return bool(MsgBoxActiveHook); }

// Installs a hook that records the question and then hands out the answers in order. The lambda
// holds a pointer to this object, which is why the class cannot be copied and its destructor must
// remove the hook.
TMessageBoxScript::TMessageBoxScript(std::initializer_list<TMessageBoxAnswer> Answers) : FAnswers(Answers) {
    SetMessageBoxHook([this](const TMessageBoxQuestion& Question) {
        Questions.push_back(Question);
        // Spelled out as TMessageBoxAnswer because both returns of the lambda must have the same
        // type. The caller may still receive something else: for a Yes/No question
        // ShowMessageDialog turns this mrCancel into mrNo.
        if (FAnswers.empty()) return TMessageBoxAnswer(mrCancel);
        TMessageBoxAnswer Answer = FAnswers.front();
        FAnswers.pop_front();
        return Answer;
    });
}

// Leaves no hook at all and does not bring back an earlier one, so scripts must not overlap.
TMessageBoxScript::~TMessageBoxScript() { SetMessageBoxHook(nullptr); }

} // namespace qv
