/*
 * Runs the dialog that inserts, edits or removes a hyperlink field in a document. The constructor
 * finds the link or address at the selection, adjusts the selection to it and fills the boxes; the
 * file and bookmark buttons then only rewrite the target box. On OK, ButtonClick calls Confirm,
 * which checks the target, splits it at the first "#" into address and bookmark, and performs the
 * edit on the document itself. The document's selection is shared state throughout: the
 * constructor sets it, Confirm relies on it and Cancelled may undo it.
 */
#include "tables_fields/HyperlinkForm.h"

#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/Services.h"
#include "files/DocOpen.h"
#include "foundation/CommonDlg.h"
#include "foundation/ControlsW.h"
#include "foundation/Files.h"
#include "foundation/Links.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <memory>

namespace qv {

namespace {

constexpr int32_t HlRelativePathsBit = 0x80;
constexpr uint8_t HlMissingBookmarkMessage = 32;
// Only shown, never stored as link text: each place that reads the text box for the edit tests
// TextLocked first.
const char* const HlLockedText = "<<< Current document selection >>>";

int HlS(int Pixels) { return ScaleToUIFont(Pixels); }

// The extension as the file name rules read it: what follows the last ".", "\"
// or ":", when that is a ".".
AnsiString HlExtension(const AnsiString& Name) {
    // "/" ends the search as well. In "C:\docs.old\readme" the last separator found is a
    // backslash, so the dot in the folder name does not count and the result is empty. A name
    // ending in "." also gives an empty result.
    const size_t At = Name.find_last_of(".\\:/");
    if (At == AnsiString::npos || Name[At] != '.') return {};
    return Name.substr(At + 1);
}

// An extension of one to three characters is accepted without a lookup; a longer one must be in
// the program's list, which is asked in lower case. So "a.txt" passes at once, while "a.html"
// depends on the list.
bool HlLooksLikeFileName(const AnsiString& Target) {
    const AnsiString Ext = HlExtension(Target);
    if (Ext.empty()) return false;
    if (Ext.size() <= 3) return true;
    AnsiString Lower = Ext;
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return IsListedFileExtension(Lower);
}

// The last "%" followed by two hexadecimal digits, or "".
AnsiString HlLastHexEscape(const AnsiString& Address) {
    // The scan starts at the last place where three characters still fit and runs backwards. For
    // "a%20b%41", of length 8, it starts at index 5 and returns "%41" at once. An address shorter
    // than three characters starts at npos and skips the loop.
    for (size_t I = Address.size() >= 3 ? Address.size() - 3 : AnsiString::npos; I != AnsiString::npos; --I) {
        if (Address[I] == '%' && std::isxdigit(static_cast<unsigned char>(Address[I + 1])) &&
            std::isxdigit(static_cast<unsigned char>(Address[I + 2])))
            return Address.substr(I, 3);
        // The index is unsigned, so the loop must stop here before the decrement would wrap below
        // zero.
        if (I == 0) break;
    }
    return {};
}

// The selection holds more than plain, uniformly formatted text: special
// characters (paragraph ends, tabs, breaks, objects) or a character format that
// differs in any slot.
bool HlSelectionIsRich(TDoc& Doc, const TDocRange& R) {
    if (R.Start.Par != R.End.Par) return true;
    TPar* P = Doc.Par(R.Start.Par);
    // A paragraph that cannot be fetched counts as rich, which locks the text box instead of
    // risking a replacement.
    if (!P) return true;
    const TCharFormat First = Doc.GetParCharFormat(R.Start.Par, R.Start.Offset);
    for (int32_t O = R.Start.Offset; O < R.End.Offset; ++O) {
        const uint8_t C = P->CharAt(O);
        // Codes below 32 are special characters, except tcUnicode, which stands for ordinary text.
        // The end offset is exclusive, so an empty range is not rich.
        if (C < 32 && C != tcUnicode) return true;
        if (O > R.Start.Offset && Doc.GetParCharFormat(R.Start.Par, O).Slots != First.Slots) return true;
    }
    return false;
}

// The left edge of 372 and the width of 220 end at 592, the same right edge as the edit boxes (130
// + 462), leaving 8 of the form's width of 600.
QPushButton* HlButton(QWidget* Parent, const char* Caption, int Top) {
    auto* B = new QPushButton(QString::fromUtf8(Caption), Parent);
    B->setGeometry(HlS(372), HlS(Top), HlS(220), HlS(23));
    return B;
}

} // namespace

// The one set of hooks for the whole program, returned by reference so that other code can install
// them. The button handlers test a hook before calling it, so an unset one makes the button do
// nothing.
THyperlinkFormServices& HyperlinkFormServices() {
    static THyperlinkFormServices Services;
    return Services;
}

// Stays empty until a bookmark was once picked from another document; Bookmark2BtnClick then
// starts its file dialog from this path.
std::string& HyperlinkOtherDocument() {
    static std::string File;
    return File;
}

// Building the form already changes the document's selection, so it must not be constructed
// without being shown. The order matters: the link is looked up first, then the selection is
// adjusted, and only then is the display text read from it.
THyperlinkForm::THyperlinkForm(TDoc& Doc, int32_t CommandId, QWidget* Owner)
    : TStdDlgForm(Owner, 600, 190), FDoc(Doc) {
    SetHelpTopic(8150);
    auto* TextLbl = new QLabel(QStringLiteral("&Text to display:"), this);
    TextLbl->setGeometry(HlS(8), HlS(8), HlS(120), HlS(16));
    TextEdt = new TEditW(this);
    TextEdt->setGeometry(HlS(130), HlS(6), HlS(462), HlS(21));
    TextLbl->setBuddy(TextEdt);
    auto* TipLbl = new QLabel(QStringLiteral("&ScreenTip:"), this);
    TipLbl->setGeometry(HlS(8), HlS(36), HlS(120), HlS(16));
    TipEdt = new TEditW(this);
    TipEdt->setGeometry(HlS(130), HlS(34), HlS(462), HlS(21));
    TipLbl->setBuddy(TipEdt);
    auto* TargetLbl = new QLabel(
        QStringLiteral("Enter the name of the &file, bookmark, or Internet address to create a hyperlink to:"), this);
    TargetLbl->setGeometry(HlS(8), HlS(66), HlS(360), HlS(32));
    TargetLbl->setWordWrap(true);
    TargetEdt = new TEditW(this);
    TargetEdt->setGeometry(HlS(8), HlS(100), HlS(356), HlS(21));
    TargetLbl->setBuddy(TargetEdt);
    HintLbl = new QLabel(
        QStringLiteral("Or use the right-hand buttons to choose a file or document bookmark to create a hyperlink to."),
        this);
    HintLbl->setGeometry(HlS(8), HlS(126), HlS(356), HlS(32));
    HintLbl->setWordWrap(true);
    FileBtn = HlButton(this, "&File...", 66);
    BookmarkBtn = HlButton(this, "&Bookmark from the active document...", 94);
    Bookmark2Btn = HlButton(this, "Book&mark from another document...", 122);
    RelPathChkBx = new QCheckBox(QStringLiteral("S&uggest relative file paths"), this);
    RelPathChkBx->setGeometry(HlS(8), HlS(164), HlS(220), HlS(19));
    RmvBtn = new QPushButton(QStringLiteral("&Deactivate"), this);
    RmvBtn->setGeometry(HlS(8), HlS(164), HlS(90), HlS(23));

    connect(FileBtn, &QPushButton::clicked, this, [this] { ChooseFileBtnClick(); });
    connect(BookmarkBtn, &QPushButton::clicked, this, [this] { BookmarkBtnClick(); });
    connect(Bookmark2Btn, &QPushButton::clicked, this, [this] { Bookmark2BtnClick(); });
    // The clicked signal is used because setChecked does not emit it, so setting the initial state
    // below does not write the option back.
    connect(RelPathChkBx, &QCheckBox::clicked, this, [this] { RelPathChkBxClick(); });
    connect(RmvBtn, &QPushButton::clicked, this, [this] { RmvBtnClick(); });

    RelPathChkBx->setChecked(Options.Internal.Flags & HlRelativePathsBit);
    // Recorded before anything below moves the selection; Cancelled uses it to tell the user's own
    // selection from one made here.
    HadSelection = Doc.HasSelection();
    Doc.RebuildFieldIndex();
    // This command takes the first hyperlink in the selection; other commands take the link at the
    // selection, and only when there is at most one range.
    if (CommandId == 4541) {
        Doc.CollectSelectionFields(255);
        if (!Doc.SelHyperlinks.empty()) Link = Doc.SelHyperlinks.front();
    } else if (Doc.Selection->RangeCount() <= 1) {
        Link = Doc.FieldAtSelection(ftHyperlink);
    }

    AnsiString Address, Bookmark;
    if (Link) {
        TDocRange Whole;
        Doc.GetFieldRange(*Link, Whole);
        // The whole link is selected, so the text box below and the edit work on all of it, even
        // if the caret was merely inside.
        Doc.Selection->SetSingleRange(Whole.Start.Par, Whole.Start.Offset, Whole.End.Par, Whole.End.Offset);
        setWindowTitle(QStringLiteral("Edit Hyperlink"));
        WideString Tip;
        ParseHyperlinkFieldCode(Link->CodeText, Address, Bookmark, &Tip);
        TipEdt->SetWideText(Tip);
        // Address and bookmark are joined as the user would type them, "a.htm" and "part" giving
        // "a.htm#part"; Confirm takes them apart again at the "#".
        TargetEdt->SetWideText(AnsiToWide(Address + (Bookmark.empty() ? AnsiString() : "#" + Bookmark)));
        // The two share a place at the bottom: editing shows "&Deactivate".
        RelPathChkBx->move(HlS(110), HlS(166));
    } else {
        setWindowTitle(QStringLiteral("Insert Hyperlink"));
        RmvBtn->hide();
        if (Doc.HasSingleSelection()) {
            // A range that takes in its paragraph end is shortened by that end.
            TDocRange R = *Doc.Selection->GetRange(0);
            bool Shortened = false;
            // The paragraph length counts the paragraph end. With five characters the length is 6,
            // so an end offset of 6 becomes 5.
            if (R.End.Offset >= Doc.ParLength(R.End.Par)) {
                R.End.Offset = Doc.ParLength(R.End.Par) - 1;
                Shortened = true;
            } else if (R.End.Offset == 0 && R.End.Par > R.Start.Par) {
                // An end at offset 0 of a later paragraph takes in the end of the paragraph
                // before, so the range is moved back to just before that end.
                --R.End.Par;
                R.End.Offset = Doc.ParLength(R.End.Par) - 1;
                Shortened = true;
            }
            if (Shortened) {
                // Nothing but the paragraph end was selected, so the selection is dropped and a
                // plain caret remains.
                if (ComparePos(R.End, R.Start) <= 0) {
                    Doc.ClearSelection(0);
                    Doc.MoveCaretTo(R.End.Par, std::max(R.End.Offset, R.Start.Offset), 4, 0x7FFFFFFF);
                } else {
                    Doc.Selection->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
                }
            }
        }
        if (Doc.Selection->RangeCount() <= 1) {
            const bool Selected = Doc.HasSelection();
            const TDocPos At = Selected ? Doc.Selection->GetRange(0)->Start : Doc.Caret;
            // A URL is looked for first, and a file path only when there is none.
            TDocSpan Found = Doc.UrlAt(At);
            if (Found.Count <= 0) Found = Doc.FilePathAt(At);
            if (Found.Count > 0) {
                // With only a caret, the address found is selected so that the new link wraps it.
                // SelectedAddress lets Cancelled take this back.
                if (!Selected) {
                    Doc.Selection->SetSingleRange(Found.Pos.Par, Found.Pos.Offset, Found.Pos.Par,
                                                  Found.Pos.Offset + Found.Count);
                    MakePos(Found.Pos.Par, Found.Pos.Offset + Found.Count, Doc.Caret);
                    SelectedAddress = true;
                    TargetEdt->SetWideText(Doc.GetSpanTextW(Found, 0));
                } else if (SamePos(Doc.Selection->GetRange(0)->Start, Found.Pos)) {
                    TargetEdt->SetWideText(Doc.GetRangeTextW(*Doc.Selection->GetRange(0), 0));
                }
            }
        }
    }
    if (Doc.Selection->RangeCount() <= 1 && Doc.HasSelection()) {
        const TDocRange R = *Doc.Selection->GetRange(0);
        TDocRange Shown = R;
        if (Link) Doc.GetFieldRange(*Link, Shown);
        if (HlSelectionIsRich(Doc, Shown)) {
            TextLocked = true;
            TextEdt->setEnabled(false);
            QPalette Pal = TextEdt->palette();
            Pal.setColor(QPalette::Base, Pal.color(QPalette::Button));
            TextEdt->setPalette(Pal);
            TextEdt->SetWideText(AnsiToWide(HlLockedText));
        } else {
            const WideString Text = Doc.GetMultiParRangeTextW(Shown, 0);
            // For a link that shows its own address the box stays empty. Confirm fills an empty
            // box from the target, so changing the address changes the shown text along with it.
            TextEdt->SetWideText(Link && WideToAnsi(Text) == Address ? WideString() : Text);
        }
    }
    BookmarkBtn->setEnabled(!Doc.Bookmarks.empty());
    TargetEdt->setFocus();
}

// For a document in /docs/a, the file /docs/b/y.txt becomes "../b/y.txt". A document without a
// file name has no folder to start from, so the path is returned unchanged.
std::string THyperlinkForm::TargetPath(const std::string& File) const {
    if (!RelPathChkBx->isChecked() || FDoc.DocFileName.empty()) return File;
    const QString Folder = QFileInfo(QString::fromStdString(FDoc.DocFileName)).absolutePath();
    return QDir(Folder).relativeFilePath(QString::fromStdString(File)).toStdString();
}

void THyperlinkForm::ChooseFileBtnClick() {
    TOpenDialog Dialog;
    Dialog.Title = "Link to File";
    Dialog.Filter = "All Files (*.*)|*.*";
    Dialog.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist;
    if (!Dialog.Execute() || !FileExists(Dialog.FileName)) return;
    TargetEdt->SetWideText(Utf8ToWide(TargetPath(Dialog.FileName)));
}

void THyperlinkForm::BookmarkBtnClick() {
    auto& Choose = HyperlinkFormServices().ChooseBookmark;
    std::string Name;
    if (!Choose || !Choose(FDoc, Name)) return;
    TargetEdt->SetWideText(AnsiToWide("#" + Name));
}

void THyperlinkForm::Bookmark2BtnClick() {
    THyperlinkFormServices& S = HyperlinkFormServices();
    TOpenDialog* Dialog = S.DocumentOpenDialog ? S.DocumentOpenDialog() : nullptr;
    if (!Dialog || !S.ChooseBookmark) return;
    // The dialog belongs to the service and is used elsewhere too, so its folder and options are
    // put back whatever the outcome. The file name is put back only on cancel; after a choice it
    // keeps the chosen file.
    const std::string SavedFolder = Dialog->InitialDir();
    const std::string SavedName = Dialog->FileName;
    const TOpenOptions SavedOptions = Dialog->Options;
    if (!HyperlinkOtherDocument().empty()) {
        Dialog->SetInitialDir(ExtractFilePath(HyperlinkOtherDocument()));
        Dialog->FileName = HyperlinkOtherDocument();
    }
    Dialog->Options &= ~TOpenOptions(ofAllowMultiSelect);
    const bool Chosen = Dialog->Execute();
    const std::string File = Dialog->FileName;
    Dialog->SetInitialDir(SavedFolder);
    Dialog->Options = SavedOptions;
    if (!Chosen) {
        Dialog->FileName = SavedName;
        return;
    }
    // A document that is already open is used directly, matched by its exact file name. Otherwise
    // Owned holds the loaded copy, which must live until the bookmark has been chosen because
    // Source points into it.
    TDoc* Source = nullptr;
    std::unique_ptr<TDoc> Owned;
    if (S.OpenDocuments)
        for (TDoc* D : S.OpenDocuments())
            if (D && D->DocFileName == File) Source = D;
    if (!Source) {
        // Read without a window: the loader asks nothing and loads no linked pictures.
        Owned = std::make_unique<TDoc>(true);
        TDocOpeningOptions Request;
        Request.Format = dfDetect;
        Request.FileName = File;
        TOpenFlags Quiet;
        Quiet.NoPrompts = true;
        Quiet.ReadOnly = true;
        Quiet.CopyLockedWithoutAsking = true;
        if (!OpenDocument(*Owned, Request, Quiet)) return;
        Source = Owned.get();
    }
    // The bookmark list is tested and shown next, so the index is brought up to date first.
    Source->RebuildFieldIndex();
    if (Source->Bookmarks.empty()) {
        ShowInfoBox("This document contains no bookmarks.");
        return;
    }
    std::string Name;
    if (!S.ChooseBookmark(*Source, Name)) return;
    HyperlinkOtherDocument() = File;
    TargetEdt->SetWideText(Utf8ToWide(TargetPath(File) + "#" + Name));
}

// The program-wide option changes at the click, whether the dialog is later confirmed or
// cancelled.
void THyperlinkForm::RelPathChkBxClick() {
    if (RelPathChkBx->isChecked()) Options.Internal.Flags |= HlRelativePathsBit;
    else Options.Internal.Flags &= ~HlRelativePathsBit;
}

void THyperlinkForm::RmvBtnClick() {
    if (!Link) return;
    TField* Target = Link;
    FDoc.PerformEdit(33, {&Target});
    // The field pointer is dropped once the edit has run, so nothing uses it afterwards while the
    // dialog closes.
    Link = nullptr;
    SetModalResult(mrOk);
    CheckModalResult();
}

// Returns false to keep the dialog open. The questions come before the edit, so a refusal at any
// of them leaves the document untouched.
bool THyperlinkForm::Confirm() {
    WideString Target = TargetEdt->GetWideText();
    if (Target.empty()) {
        ShowInfoBox("Please specify the file or Web page name you want to associate your hyperlink with.");
        TargetEdt->setFocus();
        return false;
    }
    if (Target[0] == u'#') {
        const AnsiString Name = WideToAnsi(Target.substr(1));
        if (!FDoc.BookmarkExists(Name)) {
            const int Answer = ShowOptionalMessageBox(
                FormatMessage("The \"%s\" bookmark could not be found in this document.\r\rClick \"Yes\" if you "
                              "still want to create a hyperlink to this non-existent bookmark.\r\rClick \"No\" to "
                              "choose a target from the existing bookmarks.",
                              Name),
                mkConfirmation, HlMissingBookmarkMessage);
            if (Answer != mrYes) {
                TargetEdt->setFocus();
                // "No" opens the bookmark list and still returns false: the new target is only put
                // in the box, and the user has to press OK again.
                if (Answer == mrNo) BookmarkBtnClick();
                return false;
            }
        }
    }
    // An empty text box takes the target as display text, without a leading "#": "#intro" shows as
    // "intro".
    if (!TextLocked && TextEdt->GetWideText().empty())
        TextEdt->SetWideText(Target[0] == u'#' ? Target.substr(1) : Target);

    const AnsiString Whole = WideToAnsi(Target);
    AnsiString Address = Whole, Bookmark;
    const size_t Hash = Whole.find('#');
    if (Hash != AnsiString::npos) {
        // Asks when the "#" may be part of a file name. For "notes#1.txt" the extension is "txt",
        // so the question names a bookmark "1.txt" in a document "notes". A target starting with
        // "#" is plainly a bookmark and is not asked about.
        if (Hash > 0 && !IsUrlLike(Whole) && HlLooksLikeFileName(Whole)) {
            std::string Text =
                "This hyperlink targets what looks like a filename. The target name contains the character \"#\" "
                "which is reserved by hyperlinks to flag bookmarks. Accordingly, any string of text following this "
                "\"#\" will be treated by Quenvale as a bookmark within a document.\r\rIs it your intention to "
                "create a hyperlink to a bookmark named \"%s\" within a document called \"%s\"?";
            Text = FormatMessage(FormatMessage(Text, Whole.substr(Hash + 1)), Whole.substr(0, Hash));
            if (ShowMessageBox(Text, mkConfirmation, mbsYesNo) != mrYes) {
                TargetEdt->setFocus();
                return false;
            }
        }
        Address = Whole.substr(0, Hash);
        Bookmark = Whole.substr(Hash + 1);
    }
    // Escapes such as "%20" are normal in a URL, so the question is asked only for other
    // addresses.
    if (!Address.empty() && !IsUrlLike(Address)) {
        const AnsiString Escape = HlLastHexEscape(Address);
        if (!Escape.empty() &&
            ShowMessageBox(FormatMessage("This hyperlink targets what looks like a filename containing characters "
                                         "encoded in a hexadecimal format (\"%s\"). Hyperlinks to such files might "
                                         "not work correctly.\r\rAre you sure that you want to create this hyperlink?",
                                         Escape),
                           mkConfirmation, mbsYesNo) != mrYes) {
            TargetEdt->setFocus();
            return false;
        }
    }
    const WideString Code = BuildHyperlinkFieldCode(Address, Bookmark, TipEdt->GetWideText());
    if (Link) {
        TField* Edited = Link;
        WideString NewCode = Code;
        // The edit receives pointers to its arguments, hence the local copies. The field code is
        // changed first, and the shown text is then replaced separately unless it is locked.
        FDoc.PerformEdit(32, {&Edited, &NewCode});
        if (!TextLocked) ApplyHyperlinkDisplayText(FDoc, *Edited, TextEdt->GetWideText());
        return true;
    }
    // Display stays empty when the text is locked or several ranges are selected; the empty string
    // then means wrapping the selection.
    WideString Display;
    if (!TextLocked && FDoc.Selection->RangeCount() <= 1) Display = TextEdt->GetWideText();
    // Display text equal to the selected text wraps the selection as it is.
    const bool Wrap = Display.empty() ||
                      (FDoc.HasSelection() && Display == FDoc.GetRangeTextW(*FDoc.Selection->GetRange(0), 0));
    WideString LinkCode = Code;
    // A null second argument marks the wrapping case, which keeps the formatting and objects of
    // the selection; otherwise the typed text is handed over.
    FDoc.PerformEdit(35, {&LinkCode, Wrap ? nullptr : &Display});
    return true;
}

// Button 1 counts as cancelling, as does a result of mrCancel. When Confirm refuses, the result is
// reset to mrNone so that the dialog does not close.
void THyperlinkForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 1) || ModalResult() == mrCancel) {
        Cancelled();
        return;
    }
    if (ModalResult() != mrOk) return;
    if (!Confirm()) SetModalResult(mrNone);
}

// Takes back only the selection the constructor made around an address found at the caret, leaving
// the caret at its end. If the user had selected something beforehand, the selection is left
// alone.
void THyperlinkForm::Cancelled() {
    if (!SelectedAddress || HadSelection || !FDoc.HasSelection()) return;
    const TDocPos End = FDoc.Selection->GetRange(0)->End;
    FDoc.ClearSelection(0);
    FDoc.MoveCaretTo(End.Par, End.Offset, 4, 0x7FFFFFFF);
}

// Does nothing for an empty text or one equal to the present result, so an unchanged box causes no
// further edit.
void ApplyHyperlinkDisplayText(TDoc& Doc, TField& Link, const WideString& Text) {
    TDocRange R;
    Doc.GetFieldRange(Link, R);
    if (Text.empty() || Doc.GetMultiParRangeTextW(R, 0) == Text) return;
    // The new text replaces the result between the link's marks, so that the
    // link stays and the text keeps the result's formatting.
    WideString Typed = Text;
    int32_t Flags = isUnicodeText;
    TStateSwitchGuard KeepLink(Doc, dsKeepHyperlinkOnReplace, true);
    // A result that spans paragraphs is replaced by one edit over the whole range, since the
    // offset shift used below holds only within a single paragraph.
    if (R.Start.Par != R.End.Par) {
        Doc.PerformChainedEdit(17, {&R.Start, &R.End, &Typed, &Flags});
        return;
    }
    // The new text goes in before the old one, then the old one goes.
    TDocPos At = R.Start;
    Doc.PerformChainedEdit(17, {&At, &At, &Typed, &Flags});
    TDocPos From = R.Start, To = R.End;
    // The old text has moved right by the length of the new one. With a result at 10 to 14 and six
    // new characters, the old text now lies at 16 to 20, and that range is deleted.
    From.Offset += int32_t(Typed.size());
    To.Offset += int32_t(Typed.size());
    int32_t None = 0;
    Doc.PerformChainedEdit(16, {nullptr, &From, &To, &None});
}

// The modal result is not needed here, because Confirm and RmvBtnClick have already edited the
// document by the time the dialog closes.
void ShowHyperlinkDialog(TDoc& Doc, int32_t CommandId) {
    THyperlinkForm Form(Doc, CommandId);
    Form.ShowModal();
}

} // namespace qv
