/*
 * Edits one style through a dialog that writes each change straight into the TStyle it was given.
 * The handlers share one path: take the value from a box or a formatting dialog, store it in the
 * style, then call RefreshControls, which shows the style again and rebuilds its description.
 * Combo rows carry style indexes as item data, so their sorted order is independent of the style
 * list. OK has the style checked and keeps the dialog open on refusal. Cancel restores the
 * document's lists from a snapshot but leaves the style as edited, so the caller has to drop that
 * copy.
 */
#include "panels/EditStyleForm.h"

#include "commands/HotKeyControlsW.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/CommonDlg.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "panels/BorderForm.h"
#include "panels/FontFormatForm.h"
#include "panels/ParFormatForm.h"
#include "panels/StyleEditing.h"
#include "panels/TabsForm.h"
#include "document/TemplateStyles.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace qv {

namespace {

void ESPlace(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

QString ESText(const AnsiString& Text) { return QString::fromStdU16String(AnsiToWide(Text)); }

AnsiString ESAnsi(const QString& Text) { return WideToAnsi(Text.toStdU16String()); }

QLabel* ESLabel(QWidget* Owner, const char* Text, int X, int Y, int Width) {
    auto* Label = new QLabel(QString::fromUtf8(Text), Owner);
    ESPlace(Label, X, Y, Width, 16);
    return Label;
}

} // namespace

// One table serves the whole program and is built on the first call. A replacement dialog has to
// be set before a form is constructed, because the constructor decides there whether the List
// button is enabled.
TEditStyleHooks& EditStyleHooks() {
    static TEditStyleHooks Hooks;
    return Hooks;
}

// Style.Owner must be set, since the style list is reached through it, and the style must outlive
// the form, which keeps a reference. The opening hot key is copied before any edit so that OK can
// pass it to the check beside the new one.
TEditStyleForm::TEditStyleForm(TStyle& Style, int32_t Index, int32_t Flags, QWidget* Owner)
    : TStdDlgForm(Owner, 420, 300), FStyle(Style), FIndex(Index), FList(*Style.Owner), FOpeningHotKey(Style.HotKey) {
    setWindowTitle(Flags & esfNewStyle ? QStringLiteral("New Style") : QStringLiteral("Edit Style"));
    SetHelpTopic(13000);
    // EditListOfStyle works on the document itself, so Cancel needs the state from before the
    // first edit. A style list without a document gets no snapshot, and ListClick then does
    // nothing.
    if (FList.Doc) FLists = std::make_unique<TListSnapshot>(*FList.Doc);

    QLabel* Label = ESLabel(this, "&Name:", 10, 10, 190);
    NameEdt = new QLineEdit(this);
    ESPlace(NameEdt, 10, 27, 190, 21);
    Label->setBuddy(NameEdt);
    // A negative id means the style is not built in, so its name is free to change.
    NameEdt->setEnabled(FStyle.BuiltInId < 0 || (Flags & esfNameEditable));

    Label = ESLabel(this, "&Based on style:", 215, 10, 195);
    BasedOnCmbBx = new QComboBox(this);
    ESPlace(BasedOnCmbBx, 215, 27, 195, 21);
    Label->setBuddy(BasedOnCmbBx);
    BasedOnCmbBx->setEnabled(FIndex != 0);

    Label = ESLabel(this, "Ne&xt paragraph style:", 10, 57, 190);
    NextCmbBx = new QComboBox(this);
    ESPlace(NextCmbBx, 10, 74, 190, 21);
    Label->setBuddy(NextCmbBx);

    Label = ESLabel(this, "&Hot key:", 215, 57, 195);
    HotKeyEdt = new THotKey(this);
    ESPlace(HotKeyEdt, 215, 74, 195, 21);
    Label->setBuddy(HotKeyEdt);

    ESLabel(this, "Description", 10, 106, 400);
    Desc2Lbl = new QLabel(this);
    Desc2Lbl->setWordWrap(true);
    Desc2Lbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Desc2Lbl->setFrameShape(QFrame::StyledPanel);
    ESPlace(Desc2Lbl, 10, 123, 400, 90);

    const char* Captions[5] = {"&Font...", "&Paragraph...", "&Tabs...", "&List...", "B&orders && Shading..."};
    QPushButton** Buttons[5] = {&FontBtn, &ParagraphBtn, &TabsBtn, &ListBtn, &BordersBtn};
    const int Lefts[5] = {10, 84, 168, 232, 296}, Widths[5] = {70, 80, 60, 60, 114};
    // Auto-default is switched off so that Enter does not press a formatting button in place of
    // the dialog's default one.
    for (int I = 0; I < 5; ++I) {
        *Buttons[I] = new QPushButton(QString::fromUtf8(Captions[I]), this);
        ESPlace(*Buttons[I], Lefts[I], 222, Widths[I], 24);
        (*Buttons[I])->setAutoDefault(false);
    }
    BordersBtn->setText(QStringLiteral("B&orders && Shading..."));
    ListBtn->setEnabled(bool(EditStyleHooks().RunListFormatDialog));

    // The base list leaves out the style itself, which cannot be its own base. The next-style list
    // includes it, because a paragraph may be followed by another of the same style.
    FillCombo(BasedOnCmbBx, true, false);
    FillCombo(NextCmbBx, false, true);
    RefreshControls();

    // textEdited and activated report user input only, so RefreshControls can set these boxes
    // without starting their handlers.
    connect(NameEdt, &QLineEdit::textEdited, this, [this] { NameChange(); });
    connect(BasedOnCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this] { BaseChange(); });
    connect(NextCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this] { NextChange(); });
    HotKeyEdt->OnLeave = [this] { HotKeyLeave(); };
    connect(FontBtn, &QPushButton::clicked, this, [this] { FontClick(); });
    connect(ParagraphBtn, &QPushButton::clicked, this, [this] { ParagraphClick(); });
    connect(TabsBtn, &QPushButton::clicked, this, [this] { TabsClick(); });
    connect(ListBtn, &QPushButton::clicked, this, [this] { ListClick(); });
    connect(BordersBtn, &QPushButton::clicked, this, [this] { BordersClick(); });
    CenterWindowOnWorkArea(this);
}

// Defined here because the header only declares TListSnapshot, and unique_ptr needs the complete
// type to delete it.
TEditStyleForm::~TEditStyleForm() = default;

void TEditStyleForm::FillCombo(QComboBox* Box, bool WithNone, bool WithSelf) {
    std::vector<std::pair<QString, int32_t>> Items;
    for (int32_t I = 0; I < FList.Count(); ++I) {
        if (I == FIndex && !WithSelf) continue;
        Items.emplace_back(ESText(FList.At(I)->DisplayName), I);
    }
    // Sorting breaks the link between row and style index, which is why the index travels with the
    // text. With "Normal" at 0 and "Body" at 1, "Body" becomes the first row and still carries 1.
    std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) {
        return QString::localeAwareCompare(A.first, B.first) < 0;
    });
    Box->clear();
    if (WithNone) Box->addItem(QStringLiteral("(None)"), -1);
    for (const auto& [Text, Index] : Items) Box->addItem(Text, Index);
}

// An index that has no row gives -1 from findData, which leaves the box with nothing selected.
void TEditStyleForm::SelectIndex(QComboBox* Box, int32_t Index) {
    const int Row = Box->findData(Index);
    Box->setCurrentIndex(Row);
}

void TEditStyleForm::RefreshControls() {
    FUpdating = true;
    // The text is set only when it differs, because setText moves the cursor to the end and would
    // disturb typing in the middle of a name.
    if (NameEdt->text() != ESText(FStyle.DisplayName)) NameEdt->setText(ESText(FStyle.DisplayName));
    // A base index with no style behind it shows as (None); a next style that is missing shows as
    // the style itself.
    SelectIndex(BasedOnCmbBx, FList.At(FStyle.BasedOn) ? FStyle.BasedOn : -1);
    SelectIndex(NextCmbBx, FList.At(FStyle.NextStyle) ? FStyle.NextStyle : FIndex);
    if (HotKeyEdt->HotKeyValue != FStyle.HotKey) HotKeyEdt->SetHotKey(FStyle.HotKey);
    AnsiString Description;
    FStyle.DescriptionText(true, Description);
    Desc2Lbl->setText(ESText(Description));
    FUpdating = false;
}

// Runs on every keystroke and keeps Name and DisplayName equal. The style's own row in the
// next-style box is relabelled in place, without sorting the list again.
void TEditStyleForm::NameChange() {
    if (FUpdating) return;
    FStyle.Name = FStyle.DisplayName = ESAnsi(NameEdt->text());
    const int Row = NextCmbBx->findData(FIndex);
    if (Row >= 0) NextCmbBx->setItemText(Row, NameEdt->text());
    RefreshControls();
}

void TEditStyleForm::BaseChange() {
    if (FUpdating) return;
    const int32_t Chosen = BasedOnCmbBx->currentData().toInt();
    // Refuses a base that would close a loop: if B is based on A, choosing B as the base of A
    // would make the chain endless. RefreshControls then puts the box back to the stored base.
    if (Chosen >= 0 && IsStyleDerivedFrom(FList, Chosen, FIndex)) {
        std::string Text = FormatMessage(
            "Style \"%s\" is derived from style \"%s\" and cannot be specified as base style for style \"%s\".",
            FList.At(Chosen)->DisplayName);
        Text = FormatMessage(Text, FStyle.DisplayName);
        Text = FormatMessage(Text, FStyle.DisplayName);
        ShowInfoBox(Text);
        RefreshControls();
        return;
    }
    FStyle.BasedOn = Chosen;
    RefreshControls();
}

void TEditStyleForm::NextChange() {
    if (FUpdating) return;
    FStyle.NextStyle = NextCmbBx->currentData().toInt();
    RefreshControls();
}

void TEditStyleForm::HotKeyLeave() {
    if (FUpdating) return;
    FStyle.HotKey = HotKeyEdt->HotKeyValue;
    RefreshControls();
}

void TEditStyleForm::FontClick() {
    TCharFormat F = FStyle.CharFormat;
    if (!RunFontFormatDialog(F, fdoAllowUndefined, 14000)) return;
    // The language is cleared on every OK of the font dialog, so the style takes none from there.
    F[csLanguage] = UnsetInt32;
    FStyle.CharFormat = F;
    RefreshControls();
}

void TEditStyleForm::ParagraphClick() {
    TParFormat F = FStyle.ParFormat;
    // The dialog sees the style's built-in id where the style index stands.
    SetParFormatField(F, paStyle, BuiltInIdOfStyle(FStyle));
    const uint32_t Options = HeadingStyleLevel(&FStyle) > 0 ? pdoAllowUndefined | pdoFixedOutline : pdoAllowUndefined;
    if (!RunParagraphFormatDialog(F, Options, 15000)) return;
    // The built-in id was only lent to the dialog, so the real style index is put back before the
    // copy replaces the style's format.
    SetParFormatField(F, paStyle, GetParFormatField(FStyle.ParFormat, paStyle));
    FStyle.ParFormat = F;
    RefreshControls();
}

void TEditStyleForm::TabsClick() {
    TTabsRequest Request;
    Request.DefaultTab = FList.Doc ? FList.Doc->DefaultTab : 720;
    const int32_t Table = GetParFormatField(FStyle.ParFormat, paTabs);
    Request.Table = Table == UnsetInt32 ? 0 : Table;
    if (!RunTabsDialog(Request, UnsetInt32, true)) return;
    // Table 0 stands for no tabs in the request and is stored as an unset field, the reverse of
    // the conversion above.
    if (Request.Table == 0) UnsetParFormatField(FStyle.ParFormat, paTabs);
    else SetParFormatField(FStyle.ParFormat, paTabs, Request.Table);
    RefreshControls();
}

void TEditStyleForm::ListClick() {
    if (!FList.Doc) return;
    if (EditListOfStyle(FStyle, *FList.Doc, EditStyleHooks().RunListFormatDialog)) RefreshControls();
}

void TEditStyleForm::BordersClick() {
    int32_t Borders = GetParFormatField(FStyle.ParFormat, paBorders);
    int32_t Shading = GetParFormatField(FStyle.ParFormat, paShading);
    if (!RunBordersDialog(Borders, Shading, true)) return;
    SetParFormatField(FStyle.ParFormat, paBorders, Borders);
    SetParFormatField(FStyle.ParFormat, paShading, Shading);
    RefreshControls();
}

void TEditStyleForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        // Read again here because OK can be triggered while the hot key box still has the focus
        // and HotKeyLeave has not run.
        FStyle.HotKey = HotKeyEdt->HotKeyValue;
        const TStyleCheck Check = CheckEditedStyle(FStyle, FIndex, FList, FOpeningHotKey);
        if (Check != TStyleCheck::Accepted) {
            RefreshControls();
            (Check == TStyleCheck::NameRefused ? static_cast<QWidget*>(NameEdt) : HotKeyEdt)->setFocus();
            // Clearing the result and returning before the inherited handler keeps the dialog
            // open, with the focus on the box that was refused.
            SetModalResult(mrNone);
            return;
        }
    } else if (IsDlgButton(Sender, 1) && FLists) {
        FLists->Restore();
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool RunEditStyleDialog(TStyle& Style, int32_t Index, int32_t Flags) {
    TEditStyleForm Form(Style, Index, Flags);
    return Form.ShowModal() == mrOk;
}

} // namespace qv
