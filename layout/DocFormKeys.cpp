// Keyboard input of the document window: the key-down rules before the hot
// keys, plain key-down and key-up, typing one character, system keys, and
// characters entered by code (Alt plus the keypad, input methods, characters
// the code page cannot carry).
#include "layout/DocForm.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "layout/Box.h"
#include "layout/Pagination.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "layout/DocFormMouse.h"
#include "layout/DocView.h"
#include "layout/FastNavForm.h"
#include "layout/HoverPreview.h"
#include "layout/LineLayout.h"
#include "layout/TypingPopupForm.h"
#include "layout/ViewGeometry.h"
#include "platform/CodePages.h"
#include "platform/Keys.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"
#include "shell/Sounds.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace qv {

void OpenFastNavigationWindow(TDoc& Doc) { ShowFastNavigation(&Doc); }

namespace {

constexpr uint8_t KeysSwWordCharacter = 74;
constexpr uint8_t KeysSwKeepTypingLanguage = 47;
constexpr uint8_t KeysSwOvertypeStreams = 140;

// The operation name of typing into several places, and the mark of their markers.
constexpr uint8_t KeysOperationMultiPlaceTyping = 15;
constexpr uint8_t KeysTypingPlaceFlag = 0x04;

// Edit option bits.
constexpr uint32_t KeysEditTabChangesLevels = 0x400;
constexpr uint32_t KeysEditFastNavigationOff = 0x100000;
constexpr uint32_t KeysEditEnterSelectsInstances = 0x40000;

// Sound events of typing.
constexpr int32_t KeysEventCapsNumWarning = 12470;
constexpr int32_t KeysEventDefaultKey = 12000;
constexpr int32_t KeysEventOvertyping = 12460;
constexpr int32_t KeysEventEndOfLine = 12500;

// The code page 437 pictures of the codes 1 to 31.
constexpr char16_t KeysOemGraphics[32] = {0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                          0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                          0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                          0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

bool KeysIsNavigation(uint32_t Key) { return Key >= VK_PRIOR && Key <= VK_DOWN; }
bool KeysIsModifier(uint32_t Key) { return Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU; }

bool KeysBusy() {
    const TDocFormHooks& H = DocFormHooks();
    return H.CommandRunning && H.CommandRunning();
}
bool KeysCustomizing() {
    const TDocFormHooks& H = DocFormHooks();
    return H.Customizing && H.Customizing();
}
// Holds event sounds back while it lives (when asked to).
class KeysSoundsHeld {
public:
    explicit KeysSoundsHeld(bool Hold) : FHeld(Hold) {
        if (FHeld) SoundManager()->SuspendSounds();
    }
    ~KeysSoundsHeld() {
        if (FHeld && SoundManager()) SoundManager()->ResumeSounds();
    }
    KeysSoundsHeld(const KeysSoundsHeld&) = delete;
    KeysSoundsHeld& operator=(const KeysSoundsHeld&) = delete;

private:
    bool FHeld;
};

void KeysPlay(int32_t Event) {
    if (DocFormHooks().PlayEvent) DocFormHooks().PlayEvent(Event);
}
bool KeysEventEnabled(int32_t Event) { return DocFormHooks().EventEnabled && DocFormHooks().EventEnabled(Event); }

// Separators and punctuation of typed text: a character that is not part of a word.
bool KeysIsPunctuation(uint8_t C) {
    if (C == ' ' || (C >= '0' && C <= '9') || C == 0x7F) return true;
    if (C < 0x80) return !((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'));
    // The typographic quotes and guillemets of the code page.
    return C == 0x82 || C == 0x84 || C == 0x8B || C == 0x91 || C == 0x92 || C == 0x93 || C == 0x94 || C == 0x9B ||
           C == 0xAB || C == 0xBB;
}

uint32_t KeysTick() { return GetTickCount31(); }

// Whether the caret stands within 400 twips of its line's right limit in a
// paragraph aligned left or justified (the end-of-line warning).
bool KeysNearLineEnd(TDoc& Doc) {
    TPar* P = Doc.Par(Doc.Caret.Par);
    if (!P || P->Lines.empty()) return false;
    const int32_t Align = GetParFormatField(P->ParFormat, paAlignment);
    if (Align != 0 && Align != 3) return false;
    TLine* L = P->Lines[size_t(std::clamp(Doc.Caret.Line, 0, P->LineCount() - 1))];
    if (L) L->EnsureXPos();
    if (!L || !L->XPos) return false;
    const int32_t K = std::clamp(Doc.Caret.Offset - L->StartOffset, 0, L->Length);
    return TwipsToLayout(L->RightLimit, &Doc) - L->X(K) <= TwipsToLayout(400, &Doc);
}

uint32_t& KeysLastTick() {
    static uint32_t Tick = 0;
    return Tick;
}

// Page Up/Down, Home/End and Up/Down move an open popup list's selection (Up and
// Down wrap around). False when the list is empty.
bool KeysMovePopupSelection(QListWidget& List, uint32_t Key) {
    const int32_t Count = List.count();
    if (Count <= 0) return false;
    const int32_t Last = Count - 1;
    const int32_t Index = List.currentRow();
    const int32_t ItemHeight = std::max(1, List.sizeHintForRow(0));
    const int32_t Page = List.height() / ItemHeight;
    int32_t To = Index;
    switch (Key) {
    case VK_PRIOR: To = std::max(0, Index - Page + 1); break;
    case VK_NEXT: To = std::min(Last, Index + Page - 1); break;
    case VK_UP: To = Index <= 0 ? Last : Index - 1; break;
    case VK_DOWN: To = Index < 0 || Index >= Last ? 0 : Index + 1; break;
    case VK_HOME: To = 0; break;
    case VK_END: To = Last; break;
    default: return false;
    }
    List.setCurrentRow(std::clamp(To, 0, Last));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Key-down (translated)

void TDocForm::CNKeyDown(TKeyMessage& Message, bool AutoRepeat) {
    const uint32_t Key = Message.Key;
    if (KeysCustomizing()) {
        if (Key == VK_F1 && HotKeyManager().ExtHintHelpId != 0) Message.Result = HotKeyManager().ProcessKey(0, VK_F1);
        return;
    }
    if (!CanServeInput() || KeysBusy()) return;
    TDoc& D = *Doc;
    // A request to swallow the character of an earlier key ends here: a key taken
    // as a command delivers no character, and the next key's must not be lost.
    HotKeyManager().KeyHandled = false;
    // Prologue.
    if (KeysIsNavigation(Key)) RunDueRepaint(D, GeometryCache(D).RepaintDeadline);
    if (!KeysIsModifier(Key)) ++KeystrokeCounter;
    if (HotKeyHooks().AddEntropy) HotKeyHooks().AddEntropy(uint8_t(Key));
    D.ForgetFindStartPos();
    if (!KeysIsModifier(Key)) D.EndHoverPreview();
    const uint32_t Now = KeysTick();
    if (Now != KeysLastTick()) {
        if (HotKeyHooks().AddEntropy) {
            const uint32_t Diff = (Now - KeysLastTick()) & 0xFFFF;
            HotKeyHooks().AddEntropy(uint8_t(Diff));
            HotKeyHooks().AddEntropy(uint8_t(Diff >> 8));
        }
        KeysLastTick() = Now;
    }
    const uint8_t Shift = Message.ShiftState;
    const uint8_t Plain = Shift & uint8_t(ssShift | ssAlt | ssCtrl);
    if (!(Shift & ssAlt) && (Key == VK_PRIOR || Key == VK_NEXT || (Key >= VK_LEFT && Key <= VK_DOWN)))
        D.ForgetEditLocation(D.Caret);
    LastKey = Key;
    // A hot key's command may close this window's document (opening a file in
    // place of an untouched new one does): nothing of the window or its document
    // is touched after that.
    const QPointer<TDocForm> Alive(this);
    // A key handled as a key ends typing into several places.
    struct TEndTypingPlaces {
        TKeyMessage& Message;
        TDoc& Doc;
        const QPointer<TDocForm>& Alive;
        ~TEndTypingPlaces() {
            if (Message.Result && Alive) Doc.EndOvertypeMultiSelection();
        }
    } EndTypingPlaces{Message, D, Alive};
    const TDocFormHooks& H = DocFormHooks();
    const bool NoSelection = !D.HasSelection();
    const bool NoModOrShift = Plain == 0 || Plain == ssShift;
    // 1. Enter in an open popup list.
    if (Key == VK_RETURN && H.PopupListOpen && H.PopupListOpen(D) && H.PopupListEnter && H.PopupListEnter(D)) {
        Message.Result = 1;
        return;
    }
    // 2. Enter at a row end: a new row after it.
    if (Key == VK_RETURN && NoSelection && D.SelectionInOneTable() && D.IsRowEnd(D.Caret.Par)) {
        if (EditKindAvailable(70)) D.PerformEdit(70, {nullptr});
        InvalidateView();
        Message.Result = 1;
        return;
    }
    // 3. Enter selects the highlighted instances of the selected word.
    if (Key == VK_RETURN && (uint32_t(Options.Edit.Flags) & KeysEditEnterSelectsInstances) && D.Highlights &&
        D.Highlights->SearchCursor == -2 && D.Highlights->Occurrences->RangeCount() > 0) {
        D.SelectWordOccurrences();
        InvalidateView();
        Message.Result = 1;
        return;
    }
    // 4. Tab and 5. arrows on selected floating shapes.
    if (Key == VK_TAB && NoModOrShift && NoSelection && !D.ShapeSelection.empty()) {
        SelectNextShape((Plain & ssShift) != 0);
        Message.Result = 1;
        return;
    }
    if (Key >= VK_LEFT && Key <= VK_DOWN && NoModOrShift && NoSelection && !D.ShapeSelection.empty()) {
        MoveSelectedShapesByKey(uint8_t(Key), (Plain & ssShift) != 0);
        Message.Result = 1;
        return;
    }
    // 6. Tab in a table: the next cell; Shift+Tab the previous one.
    if (Key == VK_TAB && NoModOrShift && D.IsTablePar(D.Caret.Par)) {
        if (Plain == 0) {
            if (EditKindAvailable(62)) D.PerformEdit(62, {nullptr});
        } else {
            D.GoToPrevCell(D.Caret.Par);
        }
        InvalidateView();
        Message.Result = 1;
        return;
    }
    // 7. Tab and Backspace change list levels.
    if ((uint32_t(Options.Edit.Flags) & KeysEditTabChangesLevels) && NoSelection && D.Caret.Offset == 0) {
        if (Key == VK_BACK && CommandManager().IsEnabled(9340)) {
            CommandManager().ExecuteCommand(9340);
            InvalidateView();
            Message.Result = 1;
            return;
        }
        if (Key == VK_TAB && (CommandManager().IsEnabled(9340) || CommandManager().IsEnabled(9341))) {
            CommandManager().ExecuteCommand(9341);
            InvalidateView();
            Message.Result = 1;
            return;
        }
    }
    // 8. Backspace at the start of a list item removes its numbering.
    if (Key == VK_BACK && NoSelection && D.Caret.Offset == 0 && D.Par(D.Caret.Par) && D.Par(D.Caret.Par)->IsNumbered()) {
        if (D.CanFormatListDirectly()) D.PerformEdit(52, {nullptr});
        InvalidateView();
        Message.Result = 1;
        return;
    }
    // 9. The hot keys.
    const bool ByHotKey = HotKeyManager().ProcessKey(Plain, uint8_t(Key));
    if (ByHotKey) {
        Message.Result = 1;
        if (Alive) InvalidateView();
        return;
    }
    // Popup list keys: the clip name list first, else the word-completion list.
    if (Plain == 0 && (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME || Key == VK_UP || Key == VK_DOWN)) {
        const bool Clips = ClipNamePopupShown() && ClipNameForm();
        TTypingPopupForm* Popup = Clips ? static_cast<TTypingPopupForm*>(ClipNameForm())
                                  : WordCompletionPopupShown() ? WordCompletionForm()
                                                               : nullptr;
        if (Popup && Popup->LstBx && KeysMovePopupSelection(*Popup->LstBx, Key)) {
            if (!Clips && Popup->LstBx->currentItem())
                LastChosenCompletion() = Popup->LstBx->currentItem()->text().toStdString();
            Message.Result = 1;
            return;
        }
    }
    if (NavigateByKey(uint8_t(Key), Shift, AutoRepeat)) {
        Message.Result = 1;
        InvalidateView();
    }
}

// ---------------------------------------------------------------------------
// Plain key-down and key-up

void TDocForm::WMKeyDown(TKeyMessage& Message) {
    const uint32_t Key = Message.Key;
    if (Key < 32 && !KeysIsModifier(Key)) ++KeystrokeCounter;
    if (Key != VK_CONTROL) HotKeyManager().CtrlTapTime = 0;
    if (KeysCustomizing() || !CanServeInput() || KeysBusy() || Message.Result) return;
    TDoc& D = *Doc;
    const TDocFormHooks& H = DocFormHooks();
    if (Key == VK_CONTROL) {
        if (HasFlag(dfTextDrag)) {
            if (HasFlag(dfDropCaretShown)) SetFlag(dfDragCopies, true);
        } else if (D.HasSelection() || !D.ShapeSelection.empty()) {
            RefreshCursorUnderMouse();
        }
        return;
    }
    if (Key != VK_ESCAPE) return;
    if (!HasFlag(dfEscapeHandled)) {
        const auto& MouseMode = CommandHooks().MouseMode;
        if (WrapPointEditingShape) {
            CommandManager().ExecuteCommand(15088);
        } else if (ClipNamePopupShown()) {
            // The typed clip name goes with the popup, undone with the typing.
            const int32_t Typed = ClipNameForm() ? ClipNameForm()->ReplaceLength : 0;
            if (Typed > 0 && !D.HasSelection()) {
                TDocPos Start = D.Caret, End = D.Caret;
                Start.Offset = std::max(0, End.Offset - Typed);
                int32_t Flags = 0;
                D.PerformEdit(16, {nullptr, &Start, &End, &Flags});
                if (D.Switch(dsEditCommitted))
                    if (TOperation* Newest = D.NewestOperation()) Newest->Flags |= ofChained;
            }
            HideClipNamePopup();
            InvalidateView();
        } else if (WordCompletionPopupShown()) {
            HideWordCompletionPopup();
        } else if (H.PopupListOpen && H.PopupListOpen(D)) {
            if (H.HideTypingPopups) H.HideTypingPopups(D);
        } else if (D.IsMouseOperationActive() || (WindowFlags & dfMouseDragMask)) {
            CancelMode();
        } else if (MouseMode && MouseMode() != 0) {
            CommandManager().ExecuteCommand(700);
        } else if (H.FullScreen && H.FullScreen()) {
            CommandManager().ExecuteCommand(7000);
        } else if (D.PrintPreview) {
            CommandManager().ExecuteCommand(290);
        }
    }
    RunDueRepaint(D, GeometryCache(D).RepaintDeadline);
    SyncCaretVisibility();
    SetFlag(dfEscapeHandled, false);
    Message.Result = 1;
}

void TDocForm::NoteKeyForCtrlTaps(uint32_t Key, bool AutoRepeat) {
    if (Key == VK_CONTROL) {
        if (!AutoRepeat) CtrlPressedAlone = true;
        return;
    }
    CtrlPressedAlone = false;
    LastCtrlRelease = 0;
    CtrlReleaseCount = 0;
}

void TDocForm::WMKeyUp(TKeyMessage& Message) {
    KeystrokeCounter = 0;
    ShapeKeyMoveStart = 0;
    if (HotKeyManager().AltCodeMode) HotKeyManager().WMSysKeyUp(Message);
    if (Message.Key != VK_CONTROL) HotKeyManager().CtrlTapTime = 0;
    if (Message.Key != VK_CONTROL || KeysCustomizing() || !CanServeInput()) return;
    TDoc& D = *Doc;
    const TDocFormHooks& H = DocFormHooks();
    if (HasFlag(dfTextDrag)) {
        SetFlag(dfDragCopies, false);
        return;
    }
    RefreshCursorUnderMouse();
    // Three quick Ctrl taps open Fast Navigation.
    const bool Tap = CtrlPressedAlone;
    CtrlPressedAlone = false;
    const bool Allowed = Tap && !D.EditedHeaderFooter && Message.ShiftState == 0 &&
                         !(uint32_t(Options.Edit.Flags) & KeysEditFastNavigationOff) && !QWidget::mouseGrabber();
    if (!Allowed) {
        LastCtrlRelease = 0;
        CtrlReleaseCount = 0;
        return;
    }
    const uint32_t Now = KeysTick();
    const uint32_t Interval = uint32_t(QApplication::doubleClickInterval());
    if (LastCtrlRelease != 0 && Now - LastCtrlRelease <= Interval) ++CtrlReleaseCount;
    else CtrlReleaseCount = 1;
    LastCtrlRelease = Now == 0 ? 1 : Now;
    if (CtrlReleaseCount >= 3) {
        LastCtrlRelease = 0;
        CtrlReleaseCount = 0;
        H.OpenFastNavigation(D);
    }
}

void TDocForm::WMSysKeyDown(TKeyMessage& Message) {
    if (!CanServeInput() || KeysBusy()) return;
    HotKeyManager().WMSysKeyDown(Message);
    if (Message.Result) InvalidateView();
}

void TDocForm::WMSysKeyUp(TKeyMessage& Message) {
    if (!CanServeInput()) return;
    HotKeyManager().WMSysKeyUp(Message);
}

void TDocForm::WMSysChar(TKeyMessage& Message) {
    if (!CanServeInput() || KeysBusy()) return;
    HotKeyManager().WMSysChar(Message);
}

// ---------------------------------------------------------------------------
// Typing

void TDocForm::EnterTypedCodePoint(uint32_t CodePoint) {
    if (CodePoint > 0xFFFF) {
        EnterInputMethodText(WideString{char16_t(0xD800 + ((CodePoint - 0x10000) >> 10)),
                                        char16_t(0xDC00 + ((CodePoint - 0x10000) & 0x3FF))});
        return;
    }
    const int Byte = WideCharToSingleByte(GetACP(), char16_t(CodePoint));
    if (Byte >= 32 && Byte <= 255 && !(Byte == '?' && CodePoint != '?')) {
        TKeyMessage Char;
        Char.Key = uint32_t(Byte);
        CNChar(Char);
        return;
    }
    // A character the code page cannot carry is entered by its code.
    EnterCharacterCode("00" + std::to_string(CodePoint));
    LastKey = 0;
}

void TDocForm::CNChar(TKeyMessage& Message) {
    if (KeysCustomizing() || !CanServeInput() || KeysBusy() || Message.Result || Message.Key <= 31) return;
    if (HotKeyManager().KeyHandled) {
        // The hot-key manager swallows the character of a key it took.
        HotKeyManager().KeyHandled = false;
        return;
    }
    if (LastKey < 32) LastKey = Message.Key;
    if (LastKey >= 32 && LastKey <= 255) TypeOneCharacter(uint8_t(Message.Key));
    Message.Result = 1;
    LastKey = 0;
}

bool TDocForm::TypeOneCharacter(uint8_t Char) {
    TDoc& D = *Doc;
    const TDocFormHooks& H = DocFormHooks();
    // Warning sounds, one per character, before it is typed.
    bool Warned = false;
    if (((WindowFlags & dfCapsLockPressed) || ((WindowFlags & dfNumLockPressed) && Char >= '0' && Char <= '9')) &&
        KeysEventEnabled(KeysEventCapsNumWarning)) {
        // The warning replaces a sound that plays, then is heard whole itself.
        if (SoundManager()) SoundManager()->KeepCurrentSound = false;
        KeysPlay(KeysEventCapsNumWarning);
        if (SoundManager()) SoundManager()->KeepCurrentSound = true;
        Warned = true;
    } else if (!D.HasSelection() && KeysEventEnabled(KeysEventEndOfLine) && KeysNearLineEnd(D)) {
        KeysPlay(KeysEventEndOfLine);
        Warned = true;
    }
    // With one sound at a time the key's own sound would cut the warning: sounds
    // rest for the rest of this keystroke.
    KeysSoundsHeld Held(Warned && SoundManager() && SoundStreamingOff());
    const bool Overtyping = TypingMode() == 1 && !D.HasSelection() && D.Caret.Offset < D.ParLength(D.Caret.Par) - 1;
    // A selection of several ranges or of whole cells: every range becomes a
    // typing place, and the character goes into each of them.
    bool Joined = false;
    if (D.HasSelection() && (D.Selection->RangeCount() > 1 || D.FragmentIsWholeCells(*D.Selection))) {
        D.NextOperationName = KeysOperationMultiPlaceTyping;
        D.PerformEdit(83, {nullptr});
        if (D.Switch(dsEditCommitted)) {
            D.SetSwitch(dsOvertypeMultiSelection, true);
            Joined = true;
        } else {
            D.NextOperationName = 255;
        }
    }
    const bool ManyPlaces = D.Switch(dsOvertypeMultiSelection);
    const bool Done = ManyPlaces ? TypeAtTypingPlaces(Char, Joined) : TypeAtCaret(Char, false, Joined);
    // The typing sound of the key.
    int32_t Event = 0;
    const uint32_t K = LastKey;
    if (K == 32) Event = 12300;
    else if (K >= 48 && K <= 57) Event = 12152 + int32_t(K);
    else if (K >= 65 && K <= 90) Event = 12035 + int32_t(K);
    else if (K == 96) Event = 12200;
    else if (K >= 97 && K <= 122) Event = 12003 + int32_t(K);
    if (Overtyping && KeysEventEnabled(KeysEventOvertyping)) Event = KeysEventOvertyping;
    if (Event == KeysEventOvertyping || (H.TypingSoundsOn && H.TypingSoundsOn())) {
        if (Event == 0 || !KeysEventEnabled(Event)) Event = KeysEventDefaultKey;
        if (!(KeystrokeCounter > 1 && K == LastSoundedKey)) KeysPlay(Event);
        LastSoundedKey = K;
    }
    if (H.AfterTypedCharacter) H.AfterTypedCharacter(D, Char, Done);
    if (ManyPlaces) D.ScrollCaretIntoView(0);
    InvalidateView();
    return Done;
}

// One character at the caret through the typing edit. Joined says whether an
// earlier edit of this keystroke took effect: the step then joins it.
bool TDocForm::TypeAtCaret(uint8_t Char, bool IntoPlace, bool& Joined) {
    TDoc& D = *Doc;
    SetFlag(dfCapsLockPressed, false);
    SetFlag(dfNumLockPressed, false);
    const bool Punctuation = KeysIsPunctuation(Char);
    D.SetSwitch(KeysSwWordCharacter, !Punctuation && !IntoPlace);
    AnsiString Text(1, char(Char));
    int32_t Flags = 0;
    if (Punctuation) D.PushStateOn(KeysSwKeepTypingLanguage);
    try {
        D.PerformEdit(13, {&Text, &Flags});
    } catch (...) {
        if (Punctuation) D.PopState();
        D.SetSwitch(KeysSwWordCharacter, false);
        throw;
    }
    if (Punctuation) D.PopState();
    D.SetSwitch(KeysSwWordCharacter, false);
    const bool Done = D.Switch(dsEditCommitted);
    if (Done) {
        if (TOperation* Newest = D.NewestOperation()) {
            Newest->Flags |= LastKey == VK_SPACE ? ofSpace : ofCharacter;
            if (Joined) Newest->Flags |= ofChained;
        }
        Joined = true;
    }
    D.AccumulateEditTime();
    ++D.TypedCharCount;
    return Done;
}

// Typing into every typing place, the last first: each place's marker leaves,
// the character goes where it stood and a new marker follows the character, all
// undone with the keystroke as one.
bool TDocForm::TypeAtTypingPlaces(uint8_t Char, bool Joined) {
    TDoc& D = *Doc;
    D.RebuildFieldIndex();
    std::vector<TField*> Places;
    for (const auto& F : D.Fields)
        if (F->Kind == fkBookmark && (F->NoteFlags & KeysTypingPlaceFlag)) Places.push_back(F.get());
    if (Places.empty()) {
        // Nothing left to type into: the mode ends and the character goes to the caret.
        D.EndOvertypeMultiSelection();
        return TypeAtCaret(Char, false, Joined);
    }
    std::stable_sort(Places.begin(), Places.end(),
                     [](const TField* A, const TField* B) { return ComparePos(A->Range.Start, B->Range.Start) < 0; });
    TStateSwitchGuard NoRepaint(D, dsNoPostEditRepaint, true);
    TStateSwitchGuard KeepView(D, dsKeepView, true);
    auto Chain = [&D, &Joined] {
        if (!D.Switch(dsEditCommitted)) return;
        if (Joined)
            if (TOperation* Newest = D.NewestOperation()) Newest->Flags |= ofChained;
        Joined = true;
    };
    bool Any = false;
    for (auto It = Places.rbegin(); It != Places.rend(); ++It) {
        TField* Place = *It;
        TDocRange At;
        D.GetFieldRange(*Place, At);
        D.Selection->Clear();
        D.Caret = At.Start;
        D.Caret.Line = 0;
        auto Marker = std::make_unique<TField>(fkBookmark);
        Marker->CodeText = Place->CodeText;
        Marker->NoteFlags = Place->NoteFlags;
        std::vector<TField*> Replaced{Place};
        D.PerformEdit(42, {&Replaced});
        Chain();
        Any = TypeAtCaret(Char, true, Joined) || Any;
        D.PerformEdit(39, {&Marker});
        Chain();
    }
    return Any;
}

// ---------------------------------------------------------------------------
// Characters by code

void TDocForm::EnterCharacterCode(const std::string& Text) {
    if (!CanServeInput()) return;
    TDoc& D = *Doc;
    // 1. The kind of code and its value.
    std::string Rest = Text;
    bool Hex = false;
    if (!Rest.empty() && (Rest[0] == 'X' || Rest[0] == 'x')) {
        Hex = true;
        Rest.erase(0, 1);
    }
    enum { ckOem = 0, ckAnsi = 1, ckUnicode = 2 } Kind = ckOem;
    if (Rest.size() >= 2 && Rest[0] == '0' && Rest[1] == '0') Kind = ckUnicode;
    else if (!Rest.empty() && Rest[0] == '0') Kind = ckAnsi;
    if (Rest.empty()) return;
    char* End = nullptr;
    const long long Value = std::strtoll(Rest.c_str(), &End, Hex ? 16 : 10);
    if (!End || *End != 0 || Value < 0) return;
    if (Value >= 256 && Value <= 65533) Kind = ckUnicode;
    // 2. Codes that are refused without a word.
    if (Value < 32 && !(Kind == ckOem && Value > 0)) return;
    if ((Kind == ckOem || Kind == ckAnsi) && Value > 255) return;
    if (Value >= 65534) return;
    // 3. The typing format at the caret, and the character.
    D.UpdateTypingFormats(D.Caret, true);
    int32_t Code = int32_t(Value);
    char16_t Unicode = char16_t(Value);
    bool CurrentFont = Kind == ckAnsi;
    if (Kind == ckOem) {
        if (Value >= 1 && Value <= 31) {
            Unicode = KeysOemGraphics[Value];
        } else {
            std::u16string Out;
            const char Byte = char(uint8_t(Value));
            if (!MultiByteToWide(437, std::string_view(&Byte, 1), Out) || Out.empty()) return;
            Unicode = Out[0];
        }
        Code = Unicode;
        if (Unicode == 0x00AD) Code = 31;   // the optional hyphen
        if (Unicode == 0x00A0 || Code == 16) CurrentFont = true;
    }
    // 4. The font that shows it.
    AnsiString FontName;
    if (CurrentFont || Code == 31) {
        const int32_t Index = D.TypingFormat[csFont];
        if (FontManagerExists() && Index != UnsetInt32 && FontManager().Font(Index)) FontName = FontManager().Font(Index)->GetFaceName();
    } else {
        FontName = D.PickFontForChar(Unicode, D.TypingFormat);
    }
    if (FontName.empty() && !(CurrentFont || Code == 31)) {
        ShowErrorBoxFmt("No font on your system has a character with code %s.", Text);
        return;
    }
    // 5. The symbol goes in with its font.
    int32_t Character = Kind == ckAnsi ? Code : (Code == 31 ? 31 : int32_t(Unicode));
    uint8_t CharIs8Bit = Kind == ckAnsi || Code == 31 ? 1 : 0;
    TStateSwitchGuard Streams(D, KeysSwOvertypeStreams, true);
    D.PerformEdit(46, {&Character, &FontName, &CharIs8Bit});
    InvalidateView();
}

void TDocForm::WMImeChar(TKeyMessage& Message) {
    if (!CanServeInput()) return;
    if (ImeResult.empty()) return;
    const char16_t Unit = ImeResult.front();
    ImeResult.erase(0, 1);
    EnterCharacterCode("00" + std::to_string(uint32_t(Unit)));
    Message.Result = 1;
}

void TDocForm::EnterInputMethodText(const WideString& Text) {
    if (!CanServeInput()) return;
    // Whole code points: a surrogate pair goes in as one character.
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF) {
            const char32_t Point = 0x10000 + ((char32_t(C) - 0xD800) << 10) + (char32_t(Text[I + 1]) - 0xDC00);
            ++I;
            InsertSupplementaryCharacter(Point);
            continue;
        }
        if (C >= 0xD800 && C <= 0xDFFF) continue;   // a lone half of a pair is no character
        if (C < 32) continue;
        EnterCharacterCode("00" + std::to_string(uint32_t(C)));
    }
}

void TDocForm::InsertSupplementaryCharacter(char32_t Point) {
    TDoc& D = *Doc;
    D.UpdateTypingFormats(D.Caret, true);
    const char16_t High = char16_t(0xD800 + ((Point - 0x10000) >> 10));
    const char16_t Low = char16_t(0xDC00 + ((Point - 0x10000) & 0x3FF));
    AnsiString FontName = D.PickFontForChar(High, D.TypingFormat);
    if (FontName.empty()) {
        const int32_t Index = D.TypingFormat[csFont];
        if (FontManagerExists() && Index != UnsetInt32 && FontManager().Font(Index)) FontName = FontManager().Font(Index)->GetFaceName();
    }
    TStateSwitchGuard Streams(D, KeysSwOvertypeStreams, true);
    int32_t Character = High;
    uint8_t CharIs8Bit = 0;
    D.PerformEdit(46, {&Character, &FontName, &CharIs8Bit});
    if (!D.Switch(dsEditCommitted)) return;
    Character = Low;
    D.PerformChainedEdit(46, {&Character, &FontName, &CharIs8Bit});
    InvalidateView();
}

// ---------------------------------------------------------------------------
// Floating shapes by keyboard

void TDocForm::SelectNextShape(bool Backwards) {
    TDoc& D = *Doc;
    if (D.ShapeSelection.empty()) return;
    D.PaginateAll();
    const int32_t Story = D.EditedHeaderFooter ? int32_t(stHeadersFooters) : D.StoryOfPar(D.Caret.Par);
    // The shapes of a page anchored in the current story, in reading order.
    auto ShapesOf = [&](int32_t PageIndex) {
        std::vector<TShape*> List;
        TPage* Page = PageAt(D, PageIndex);
        if (!Page) return List;
        for (TShape* S : Page->Shapes)
            if (S && !S->Deleted && S->AnchorPar && D.StoryOfPar(S->AnchorPar->Index) == Story) List.push_back(S);
        std::stable_sort(List.begin(), List.end(), [](const TShape* A, const TShape* B) {
            if (A->PageRect.Top != B->PageRect.Top) return A->PageRect.Top < B->PageRect.Top;
            if (A->PageRect.Left != B->PageRect.Left) return A->PageRect.Left < B->PageRect.Left;
            if (A->AnchorPar->Index != B->AnchorPar->Index) return A->AnchorPar->Index < B->AnchorPar->Index;
            return A->AnchorOffset < B->AnchorOffset;
        });
        if (Backwards) std::reverse(List.begin(), List.end());
        return List;
    };
    TShape* Selected = D.ShapeSelection.front();
    int32_t Own = -1;
    for (int32_t I = 0; I < D.PageCount() && Own < 0; ++I) {
        const std::vector<TShape*> List = ShapesOf(I);
        if (std::find(List.begin(), List.end(), Selected) != List.end()) Own = I;
    }
    if (Own < 0) return;
    TShape* Found = nullptr;
    const std::vector<TShape*> OwnList = ShapesOf(Own);
    const auto At = std::find(OwnList.begin(), OwnList.end(), Selected);
    if (At != OwnList.end() && At + 1 != OwnList.end()) Found = *(At + 1);
    const int32_t Count = D.PageCount();
    if (!Found && !D.EditedHeaderFooter) {
        for (int32_t K = 1; K < Count && !Found; ++K) {
            const int32_t P = ((Own + (Backwards ? -K : K)) % Count + Count) % Count;
            const std::vector<TShape*> List = ShapesOf(P);
            if (!List.empty()) Found = List.front();
        }
    }
    if (!Found && !OwnList.empty() && OwnList.front() != Selected) Found = OwnList.front();
    if (!Found) return;
    D.ShapeSelection.assign(1, Found);
    D.SetSwitch(dsKeepShapeSelection, true);
    D.SetSwitch(dsKeepView, true);
    if (Found->AnchorPar && Found->AnchorPar->Index != D.Caret.Par)
        SetCaretPos(TDocPos{Found->AnchorPar->Index, Found->AnchorOffset, 0, 0});
    D.SetSwitch(dsKeepShapeSelection, false);
    D.SetSwitch(dsKeepView, false);
    InvalidateView();
}

void TDocForm::MoveSelectedShapesByKey(uint8_t Key, bool Shift) {
    TDoc& D = *Doc;
    const uint32_t Now = KeysTick();
    if (ShapeKeyMoveStart == 0) ShapeKeyMoveStart = Now == 0 ? 1 : Now;
    const int32_t Step = Now - ShapeKeyMoveStart > 2000 ? 160 : 20;
    std::vector<TShape*> List = D.ShapeSelection;
    TFormatShapesData Data;
    const bool Draft = D.ViewMode == 1 || D.ViewMode == 2;
    for (TShape* S : List) {
        TShapeProps P = S->Props;
        TRect R = P.StoredRect;
        if (R.Left == ShapePropUnset || R.Right == ShapePropUnset) R = S->PageRect;
        if (Shift) {
            // About the centre, keeping the ratio: Right and Up grow, Left and Down shrink.
            const int32_t W = R.Right - R.Left, H = std::max(1, R.Bottom - R.Top);
            const int32_t Sign = Key == VK_RIGHT || Key == VK_UP ? 1 : -1;
            const int32_t Dh = Sign * 2 * Step;
            const int32_t Dw = Sign * int32_t((int64_t(2 * Step) * W + H / 2) / H);
            const int32_t Nw = W + Dw, Nh = H + Dh;
            if (Nw >= 360 && Nw <= 31680 && Nh >= 360 && Nh <= 31680) {
                R.Left -= Dw / 2;
                R.Right = R.Left + Nw;
                R.Top -= Dh / 2;
                R.Bottom = R.Top + Nh;
                if (P.GoalWidth > 0) P.ScaleX = MulDiv(Nw, 100, P.GoalWidth);
                if (P.GoalHeight > 0) P.ScaleY = MulDiv(Nh, 100, P.GoalHeight);
                P.StoredRect = R;
            }
        } else if (Draft) {
            if (Key == VK_LEFT || Key == VK_RIGHT) {
                const int32_t PosH = std::clamp(P.GetProp(spPosH, 1), 1, 3);
                P.SetProp(spPosH, Key == VK_LEFT ? std::max(1, PosH - 1) : std::min(3, PosH + 1));
            }
        } else {
            const int32_t Dx = Key == VK_LEFT ? -Step : Key == VK_RIGHT ? Step : 0;
            const int32_t Dy = Key == VK_UP ? -Step : Key == VK_DOWN ? Step : 0;
            R.Left += Dx;
            R.Right += Dx;
            R.Top += Dy;
            R.Bottom += Dy;
            P.StoredRect = R;
            if (Dx) P.SetProp(spPosH, 0);
            if (Dy) P.SetProp(spPosV, 0);
        }
        Data.Props.push_back(P);
    }
    uint8_t Mode = 0;
    D.PerformEdit(85, {&List, &Mode, &Data});
    InvalidateView();
}

} // namespace qv
