/*
 * Shows one index entry's XE field code as a form and turns the form back into such a code.
 * ShowMarkIndexEntryDialog drives it: LoadCode spreads the code over the controls, the modal loop
 * runs, and BuildCode reads the controls afterwards. The mark buttons go through Press, which lets
 * Validate refuse before it sets Result and ends the loop. Result starts as xeCancel, so a close
 * that did not pass Press leaves the caller's code as it was.
 */
#include "tables_fields/XEForm.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Services.h"
#include "foundation/ControlsW.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace qv {

namespace {

// The constructor's coordinates are design pixels and each goes through this scaling; a control
// placed with raw numbers would not line up with the rest.
int XeS(int Pixels) { return ScaleToUIFont(Pixels); }

// Strips spaces and tabs only; other white space stays. For " a b " A stops at 1 and B at 4,
// giving "a b". For blank text A runs up to B, and substr at the very end gives an empty string.
WideString XeTrim(const WideString& Text) {
    size_t A = 0, B = Text.size();
    while (A < B && (Text[A] == u' ' || Text[A] == u'\t')) ++A;
    while (B > A && (Text[B - 1] == u' ' || Text[B - 1] == u'\t')) --B;
    return Text.substr(A, B - A);
}

// The text is escaped before the outer quotes are added, so the delimiters themselves are not
// escaped.
WideString XeQuoted(const WideString& Text) { return u"\"" + EscapeFieldArg(Text) + u"\""; }

} // namespace

// Builds the controls but checks no reference type; LoadCode does that and must run before the
// form is shown. The document is held by reference and must outlive the form.
TXEForm::TXEForm(TDoc& Doc, int DialogMode, QWidget* Owner)
    : TStdDlgForm(Owner, 400, 250, ""), Mode(DialogMode), FDoc(Doc) {
    setWindowTitle(Mode == 0 ? QStringLiteral("Mark Index Entry") : QStringLiteral("Modify Index Entry"));
    SetHelpTopic(37650 + Mode);
    auto* EntryLbl = new QLabel(QStringLiteral("Index &entry:"), this);
    EntryLbl->setGeometry(XeS(8), XeS(8), XeS(200), XeS(16));
    EntryEdt = new TEditW(this);
    EntryEdt->setGeometry(XeS(8), XeS(26), XeS(290), XeS(21));
    EntryLbl->setBuddy(EntryEdt);
    auto* Remark = new QLabel(QStringLiteral("Colons (:) separate subentries."), this);
    Remark->setGeometry(XeS(8), XeS(50), XeS(290), XeS(16));
    auto* RefBox = new QGroupBox(QStringLiteral("Reference type:"), this);
    RefBox->setGeometry(XeS(8), XeS(72), XeS(290), XeS(104));
    // The three radio buttons share RefBox as parent, which is what makes Qt uncheck the others
    // when one is checked. BuildCode relies on this to write at most one reference switch.
    PageRBtn = new QRadioButton(QStringLiteral("Current &page"), RefBox);
    PageRBtn->setGeometry(XeS(8), XeS(18), XeS(200), XeS(19));
    XRefRBtn = new QRadioButton(QStringLiteral("&Cross-reference:"), RefBox);
    XRefRBtn->setGeometry(XeS(8), XeS(42), XeS(120), XeS(19));
    XRefEdt = new TEditW(RefBox);
    XRefEdt->setGeometry(XeS(130), XeS(41), XeS(150), XeS(21));
    RangeRBtn = new QRadioButton(QStringLiteral("Page &range"), RefBox);
    RangeRBtn->setGeometry(XeS(8), XeS(68), XeS(120), XeS(19));
    auto* BookmarkLbl = new QLabel(QStringLiteral("Book&mark:"), RefBox);
    BookmarkLbl->setGeometry(XeS(130), XeS(68), XeS(60), XeS(16));
    BookmarkCmbBx = new QComboBox(RefBox);
    // Editable, so that a name missing from the list can still be typed; Validate asks about such
    // a name.
    BookmarkCmbBx->setEditable(true);
    BookmarkCmbBx->setGeometry(XeS(190), XeS(66), XeS(90), XeS(22));
    BookmarkLbl->setBuddy(BookmarkCmbBx);
    auto* FmtBox = new QGroupBox(QStringLiteral("Format page number in"), this);
    FmtBox->setGeometry(XeS(8), XeS(182), XeS(290), XeS(48));
    BoldChkBx = new QCheckBox(QStringLiteral("&bold"), FmtBox);
    BoldChkBx->setGeometry(XeS(8), XeS(20), XeS(100), XeS(19));
    ItalicChkBx = new QCheckBox(QStringLiteral("&italic"), FmtBox);
    ItalicChkBx->setGeometry(XeS(120), XeS(20), XeS(100), XeS(19));
    MarkBtn = new QPushButton(Mode == 0 ? QStringLiteral("Mark") : QStringLiteral("OK"), this);
    MarkAllBtn = new QPushButton(QStringLiteral("Mark &All"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    // With Mode 0 the buttons stand at 26, 54 and 82. Otherwise this one moves down to 54, the
    // place of Mark All, which is hidden below.
    MarkBtn->setGeometry(XeS(310), XeS(Mode == 0 ? 26 : 54), XeS(82), XeS(23));
    MarkAllBtn->setGeometry(XeS(310), XeS(54), XeS(82), XeS(23));
    CancelBtn->setGeometry(XeS(310), XeS(82), XeS(82), XeS(23));
    MarkBtn->setDefault(true);
    if (Mode != 0) MarkAllBtn->hide();

    // The index is rebuilt before the bookmarks are read from the document. The list is filled
    // once, here.
    Doc.RebuildFieldIndex();
    for (TField* B : Doc.Bookmarks) BookmarkCmbBx->addItem(QString::fromStdU16String(B->CodeText));
    // Qt selects the first item added to an empty combo box; this clears it, so that no bookmark
    // is proposed which the user did not pick.
    BookmarkCmbBx->setCurrentIndex(-1);

    // Entering a box chooses its reference type; choosing the type enters its box.
    XRefEdt->installEventFilter(this);
    BookmarkCmbBx->installEventFilter(this);
    // The inner line edit is watched as well as the combo box, so the focus is noticed whichever
    // of the two receives the event.
    if (BookmarkCmbBx->lineEdit()) BookmarkCmbBx->lineEdit()->installEventFilter(this);
    // Connected to clicked, which setChecked does not emit. So LoadCode and eventFilter can check
    // a button without moving the focus.
    connect(XRefRBtn, &QRadioButton::clicked, this, [this] { XRefEdt->setFocus(); });
    connect(RangeRBtn, &QRadioButton::clicked, this, [this] { BookmarkCmbBx->setFocus(); });
    connect(MarkBtn, &QPushButton::clicked, this, [this] { Press(false); });
    connect(MarkAllBtn, &QPushButton::clicked, this, [this] { Press(true); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        Result = xeCancel;
        SetModalResult(mrCancel);
        CheckModalResult();
    });
}

// The else branch stands for the combo box and its line edit; another watched control would need a
// branch of its own. The event is still handed to the base class, so focus handling goes on as
// usual.
bool TXEForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusIn) {
        if (Watched == XRefEdt) XRefRBtn->setChecked(true);
        else RangeRBtn->setChecked(true);
    }
    return TStdDlgForm::eventFilter(Watched, Event);
}

void TXEForm::LoadCode(const WideString& Code) {
    TXEOptions O;
    ParseXeFieldCode(Code, O);
    EntryEdt->SetWideText(O.Text);
    // A cross-reference wins over a range when the parsed code has both.
    if (!O.CrossReference.empty()) {
        XRefRBtn->setChecked(true);
        XRefEdt->SetWideText(O.CrossReference);
    } else {
        // Only a starting text for the user: BuildCode ignores this box unless the cross-reference
        // type is checked.
        XRefEdt->SetWideText(u"See ");
        if (!O.RangeBookmark.empty()) {
            RangeRBtn->setChecked(true);
            // Sets the text rather than an index, so a bookmark that is not in the list is shown
            // too.
            BookmarkCmbBx->setEditText(QString::fromStdU16String(AnsiToWide(O.RangeBookmark)));
        } else {
            PageRBtn->setChecked(true);
        }
    }
    BoldChkBx->setChecked(O.Bold != 0);
    ItalicChkBx->setChecked(O.Italic != 0);
}

// For the entry Lions, the range zoo and bold, the result is XE "Lions" \r "zoo" \b. The bookmark
// name is trimmed, while the entry and the cross-reference keep their outer blanks.
WideString TXEForm::BuildCode() const {
    WideString Code = u"XE " + XeQuoted(EntryEdt->GetWideText());
    if (XRefRBtn->isChecked()) Code += u" \\t " + XeQuoted(XRefEdt->GetWideText());
    if (RangeRBtn->isChecked()) Code += u" \\r " + XeQuoted(XeTrim(BookmarkCmbBx->currentText().toStdU16String()));
    if (BoldChkBx->isChecked()) Code += u" \\b";
    if (ItalicChkBx->isChecked()) Code += u" \\i";
    return Code;
}

bool TXEForm::Validate(bool MarkAll) {
    if (MarkAll && !PageRBtn->isChecked()) {
        ShowInfoBox("This command is available only when the reference type is \"Current page\".");
        PageRBtn->setFocus();
        return false;
    }
    const WideString Entry = EntryEdt->GetWideText();
    if (XeTrim(Entry).empty()) {
        ShowInfoBox("The entry is empty.");
        EntryEdt->setFocus();
        return false;
    }
    // Blanks are dropped first so that "a : : b" becomes "a::b" and is caught as an empty
    // subentry, while "a: b" passes. The check above guarantees at least one other character,
    // which front() and back() need.
    WideString Packed;
    for (char16_t C : Entry)
        if (C != u' ' && C != u'\t') Packed += C;
    if (Packed.find(u"::") != WideString::npos || Packed.front() == u':' || Packed.back() == u':') {
        ShowInfoBox("Invalid entry text.");
        EntryEdt->setFocus();
        return false;
    }
    if (XRefRBtn->isChecked() && XRefEdt->GetWideText().empty()) {
        ShowInfoBox("The cross-reference is empty.");
        XRefEdt->setFocus();
        return false;
    }
    if (RangeRBtn->isChecked()) {
        // Trimmed just as in BuildCode, so the name checked is the name written.
        const WideString Name = XeTrim(BookmarkCmbBx->currentText().toStdU16String());
        if (Name.empty()) {
            ShowInfoBox("No bookmark name.");
            BookmarkCmbBx->setFocus();
            return false;
        }
        // An unknown name is a question, not an error: Yes lets it through, and the other answers
        // keep the form open.
        if (!FDoc.BookmarkExists(WideToAnsi(Name)) &&
            ShowMessageBox(FormatMessage("There is no bookmark with name \"%s\" in the active document. Are you sure "
                                         "that you want the index entry to refer to this bookmark name?",
                                         WideToUtf8(Name)),
                           mkConfirmation, mbsYesNo) != mrYes) {
            BookmarkCmbBx->setFocus();
            return false;
        }
    }
    return true;
}

void TXEForm::Press(bool MarkAll) {
    if (!Validate(MarkAll)) return;
    // Both buttons close with mrOk, so Result is what tells them apart; it is set before the modal
    // result can end the loop.
    Result = MarkAll ? xeMarkAll : xeMark;
    SetModalResult(mrOk);
    CheckModalResult();
}

int ShowMarkIndexEntryDialog(TDoc& Doc, WideString& Code, int Mode) {
    TXEForm Form(Doc, Mode);
    Form.LoadCode(Code);
    Form.ShowModal();
    if (Form.Result != xeCancel) Code = Form.BuildCode();
    return Form.Result;
}

} // namespace qv
