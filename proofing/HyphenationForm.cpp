/*
 * Shows three dialogs that set a document's hyphenation options, edit a language's user
 * hyphenations and let the user pick one break in a word. Each Run function builds its form, shows
 * it through HfShowModal and turns the modal result into its own return value. The options and
 * manual dialogs both open the customize dialog, which works on its own copy of the hyphenations
 * and hands them back sorted only on OK. InstallHyphenationDialogs hangs the options and manual
 * dialogs on the program's service hooks. The language data is shared through HyphManager, so a
 * customisation is seen by later lookups at once.
 */
#include "proofing/HyphenationForm.h"

#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/CommonDlg.h"
#include "foundation/Files.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"
#include "proofing/Hyphenation.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {

namespace {

// Positions and sizes are given in unscaled units and each is scaled by itself, so the layouts
// below can be written as plain numbers whatever the UI font.
void HfPlace(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

// The buddy gets the focus when the user presses the caption's "&" letter, so an edit needs its
// caption linked here to be reachable by keyboard.
QLabel* HfCaption(QWidget* Parent, const char* Text, int X, int Y, int Width, QWidget* Buddy) {
    auto* L = new QLabel(QString::fromUtf8(Text), Parent);
    HfPlace(L, X, Y, Width, 16);
    if (Buddy) L->setBuddy(Buddy);
    return L;
}

// One code page 1252 byte becomes one UTF-16 unit, so a letter index means the same place in the
// AnsiString and in the QString. The word box relies on this when it matches break positions to
// drawn letters.
QString HfText(const AnsiString& Text) { return QString::fromStdU16String(Cp1252ToWide(Text)); }
AnsiString HfAnsi(const QString& Text) { return WideToCp1252(Text.toStdU16String()); }

std::string HfCaptionFor(const char* Pattern, int32_t Language) {
    return FormatMessage(Pattern, std::string(LangManager().GetLanguageName(Language)));
}

// The runner of the dialogs' modal loops; tests replace it.
std::function<int(TFormEx&)>& HfRunner() {
    // Empty until someone assigns it. It is a local static, so it exists from the first call on,
    // whatever the order in which other statics are set up.
    static std::function<int(TFormEx&)> Runner;
    return Runner;
}

// An installed runner's return value stands for the modal result, so it must return mrOk, mrYes
// and the like just as ShowModal does.
int HfShowModal(TFormEx& Form) { return HfRunner() ? HfRunner()(Form) : Form.ShowModal(); }

AnsiString HfLettersOf(const AnsiString& Form) {
    AnsiString Letters;
    for (char C : Form)
        if (C != '-') Letters.push_back(C);
    return Letters;
}

bool HfSameNoCase(const AnsiString& A, const AnsiString& B) { return HyphLowerCase(A) == HyphLowerCase(B); }

// Where the Manual Hyphenation dialog stood when it was last closed (this run).
bool HfManualPlaced = false;
// The bottom edge is kept rather than the top because the dialog's height changes with the
// suggestion line. Its buttons then come up at the same height on the screen each time.
int32_t HfManualLeft = 0, HfManualBottom = 0;

} // namespace

std::function<int(TFormEx&)>& HyphenationFormRunner() { return HfRunner(); }

// Lets the limit field accept words for zero. Outer spaces and case are ignored, so " No Limit "
// gives 0; for other text, such as "12", it returns false and leaves Value alone.
bool ParseHyphLimitText(const std::string& Text, int32_t& Value) {
    std::string T = Text;
    while (!T.empty() && T.back() == ' ') T.pop_back();
    while (!T.empty() && T.front() == ' ') T.erase(0, 1);
    if (HyphLowerCase(T) != "no limit") return false;
    Value = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Hyphenation dialog

THyphOptForm::THyphOptForm(THyphOptions& Options, int32_t Language, QWidget* Owner)
    : TStdDlgForm(Owner, 330, 185), FOptions(Options), FLang(HyphManager().GetLangData(Language)), FLanguage(Language) {
    setWindowTitle(QString::fromStdString(HfCaptionFor("Hyphenation: %s", Language)));
    SetHelpTopic(37510);
    AutoBx = new QCheckBox(QStringLiteral("&Automatically hyphenate document"), this);
    HfPlace(AutoBx, 10, 10, 310, 19);
    CapsBx = new QCheckBox(QStringLiteral("Hyphenate words in &CAPS"), this);
    HfPlace(CapsBx, 10, 34, 310, 19);
    HyphZoneEdt = new TUpDownEdit(this);
    HyphZoneEdt->SetSepDigits(2);
    HyphZoneEdt->SetTailString(MeasureUnitSuffix());
    // The bounds are a tenth of an inch and 22 inches (1440 twips to the inch), converted to the
    // user's unit. They must match the clamp that is applied to Options.Zone when the field is
    // filled.
    HyphZoneEdt->Min = TwipsToHundredthsUnit(144);
    HyphZoneEdt->Max = TwipsToHundredthsUnit(31680);
    HfPlace(HyphZoneEdt, 190, 64, 100, 21);
    HfCaption(this, "Hyphenation &zone:", 10, 67, 175, HyphZoneEdt);
    HyphLimitEdt = new TUpDownEdit(this);
    HyphLimitEdt->SetSepDigits(0);
    HyphLimitEdt->Min = 0;
    HyphLimitEdt->Max = 32767;
    HyphLimitEdt->Increment = 1;
    HyphLimitEdt->OnParseText = ParseHyphLimitText;
    HfPlace(HyphLimitEdt, 190, 94, 100, 21);
    HfCaption(this, "&Limit consecutive hyphens to:", 10, 97, 175, HyphLimitEdt);
    // While the user is typing, a 0 is left as it stands, since replacing the text would disturb
    // the editing. The words "No limit" are put in once the field has lost the focus or the
    // editing is finished.
    HyphLimitEdt->OnValChange = [this](TValEdit*) {
        if (HyphLimitEdt->IsValid() && HyphLimitEdt->Value == 0 && !HyphLimitEdt->hasFocus()) ShowLimit();
    };
    connect(HyphLimitEdt, &QLineEdit::editingFinished, this, [this] {
        if (HyphLimitEdt->IsValid() && HyphLimitEdt->Value == 0) ShowLimit();
    });
    ManBtn = new QPushButton(QStringLiteral("&Manual..."), this);
    HfPlace(ManBtn, 10, 150, 90, 24);
    connect(ManBtn, &QPushButton::clicked, this, [this] { ManBtnClick(); });
    CustBtn = new QPushButton(QStringLiteral("C&ustomize..."), this);
    HfPlace(CustBtn, 10, 124, 90, 24);
    connect(CustBtn, &QPushButton::clicked, this, [this] { CustBtnClick(); });

    AutoBx->setChecked(Options.Auto != 0);
    CapsBx->setChecked(Options.Caps != 0);
    // Stored options may lie outside the fields' ranges, so they are brought inside before they
    // are shown; a zone of 0 starts as 144 twips.
    HyphZoneEdt->SetTwips(std::clamp(Options.Zone, 144, 31680));
    HyphLimitEdt->SetValue(std::clamp(Options.Limit, 0, 32767));
    ShowLimit();
    // Customize changes the language's data straight away, before this dialog is accepted. This
    // copy is what Restore puts back on cancel, so it has to be taken before the user can press a
    // button.
    FSavedList = FLang.UserList;
    FSavedForms = FLang.UserForms;
    FSavedChanged = FLang.UserPatternsChanged;
    CenterWindowOnWorkArea(this);
}

// Puts back the changed flag along with the lists, so patterns that were already waiting to be
// saved before the dialog opened are still saved. It can run twice on one cancel, from ButtonClick
// and from RunHyphenationOptions, with the same outcome.
void THyphOptForm::Restore() {
    // Customisations made through this dialog are taken back.
    FLang.UserList = FSavedList;
    FLang.UserForms = FSavedForms;
    FLang.UserPatternsChanged = FSavedChanged;
    Result = 1;
}

// Changes only the text shown. ParseHyphLimitText, set as the field's parser, reads these words
// back as 0.
void THyphOptForm::ShowLimit() {
    if (HyphLimitEdt->Value == 0) HyphLimitEdt->setText(QStringLiteral("No limit"));
}

// The edits are checked before anything is written, so a failed check leaves the caller's options
// as they were.
bool THyphOptForm::Accept() {
    if (!ValidateEdits()) return false;
    FOptions.Auto = AutoBx->isChecked() ? 1 : 0;
    FOptions.Caps = CapsBx->isChecked() ? 1 : 0;
    FOptions.Zone = HyphZoneEdt->GetTwips();
    FOptions.Limit = HyphLimitEdt->Value;
    return true;
}

// The lists are replaced only when the inner dialog ends with OK. The flag then makes
// SaveUserPatterns write this language.
void THyphOptForm::CustBtnClick() {
    if (RunCustomizeHyphenation(FLang.UserList, FLang.UserForms, FLanguage, ""))
        FLang.UserPatternsChanged = true;
}

// Going on to manual hyphenation also accepts the options. Automatic hyphenation has to be off for
// it, so the user is asked first, and any answer but Yes leaves the dialog open with nothing
// changed.
void THyphOptForm::ManBtnClick() {
    if (!ValidateEdits()) return;
    if (AutoBx->isChecked()) {
        if (ShowOptionalMessageBox(OptionalMessages[28].Text, mkConfirmation, 28) != mrYes) return;
        AutoBx->setChecked(false);
    }
    if (!Accept()) return;
    // Result tells the caller to start the manual pass. The modal result must still be mrOk,
    // because RunHyphenationOptions takes anything else as a cancel and restores the patterns.
    Result = 2;
    SetModalResult(mrOk);
    CheckModalResult();
}

// Button 1 takes the customisations back; any other sender counts as acceptance. When the edits
// fail their check, mrNone keeps the dialog open.
void THyphOptForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 1)) {
        Restore();
        return;
    }
    if (!Accept()) {
        SetModalResult(mrNone);
        return;
    }
    Result = 0;
}

// Returns 0 when the options were accepted, 1 when cancelled and 2 when manual hyphenation should
// follow. Any way of closing other than mrOk restores the user patterns and leaves Options
// unchanged.
int RunHyphenationOptions(THyphOptions& Options, int32_t Language) {
    THyphOptForm Form(Options, Language);
    const int Modal = HfShowModal(Form);
    if (Modal != mrOk) {
        Form.Restore();
        return 1;
    }
    return Form.Result;
}

// ---------------------------------------------------------------------------
// Customize Hyphenation dialog

TCustomizeHyphForm::TCustomizeHyphForm(int32_t Language, QWidget* Owner) : TStdDlgForm(Owner, 330, 270) {
    setWindowTitle(QString::fromStdString(HfCaptionFor("Customize Hyphenation: %s", Language)));
    SetHelpTopic(37500);
    QFont Arial(QStringLiteral("Arial"));
    PatternEdt = new QLineEdit(this);
    PatternEdt->setFont(Arial);
    HfPlace(PatternEdt, 10, 28, 200, 22);
    HfCaption(this, "Hyphenation &pattern:", 10, 8, 200, PatternEdt);
    AddBtn = new QPushButton(QStringLiteral("&Add"), this);
    HfPlace(AddBtn, 220, 27, 100, 24);
    PatternLstBx = new QListWidget(this);
    PatternLstBx->setFont(Arial);
    HfPlace(PatternLstBx, 10, 56, 200, 170);
    DelBtn = new QPushButton(QStringLiteral("&Delete"), this);
    HfPlace(DelBtn, 220, 56, 100, 24);
    LoadBtn = new QPushButton(QStringLiteral("&Load from File..."), this);
    HfPlace(LoadBtn, 220, 90, 100, 24);
    SaveBtn = new QPushButton(QStringLiteral("&Save to File..."), this);
    HfPlace(SaveBtn, 220, 118, 100, 24);
    // This signal also comes when the program sets the text, so FFromList tells EditChanged
    // whether the text was taken from the list or typed.
    connect(PatternEdt, &QLineEdit::textChanged, this, [this] { EditChanged(FFromList); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(PatternLstBx, &QListWidget::itemClicked, this, [this] { ListClick(); });
    EditChanged(false);
    CenterWindowOnWorkArea(this);
}

// A temporary language object does the sorting, so the list has the same order as the stored
// patterns. From here on Letters[I] holds the letters of list row I; each insertion, replacement
// and deletion must change both together.
void TCustomizeHyphForm::SetPatterns(const std::vector<AnsiString>& FormsIn) {
    TLangHyphData Sorter;
    Sorter.SetUserForms(FormsIn);
    Letters = Sorter.UserList;
    PatternLstBx->clear();
    for (const AnsiString& F : Sorter.UserForms) PatternLstBx->addItem(HfText(F));
    EditChanged(false);
}

std::vector<AnsiString> TCustomizeHyphForm::Forms() const {
    std::vector<AnsiString> Out;
    for (int I = 0; I < PatternLstBx->count(); ++I) Out.push_back(HfAnsi(PatternLstBx->item(I)->text()));
    return Out;
}

// Brings the buttons and the list in line with the edit field. Typed text only scrolls a matching
// row into view, while text taken from the list also selects it, so typing does not move the
// user's selection.
void TCustomizeHyphForm::EditChanged(bool FromList) {
    const AnsiString Normal = NormalizeHyphPattern(HfAnsi(PatternEdt->text()));
    const AnsiString NormalLetters = HfLettersOf(Normal);
    int Found = -1;
    for (size_t I = 0; I < Letters.size(); ++I)
        if (HfSameNoCase(Letters[I], NormalLetters)) Found = int(I);
    if (Found >= 0) {
        if (FromList) PatternLstBx->setCurrentRow(Found);
        PatternLstBx->scrollToItem(PatternLstBx->item(Found));
    }
    // The normalised forms are compared, case included. With "com-bi-na-tion" in the list, typing
    // "com--bi-na-tion-" offers nothing to add, as both are the same pattern once tidied.
    bool Exact = false;
    for (int I = 0; I < PatternLstBx->count(); ++I)
        if (HfAnsi(PatternLstBx->item(I)->text()) == Normal) Exact = true;
    // "||" separates the stored patterns: such a pattern could not be kept.
    AddBtn->setEnabled(!PatternEdt->text().isEmpty() && !Normal.empty() && !Exact &&
                       Normal.find("||") == std::string::npos);
    const int Row = PatternLstBx->currentRow();
    // Replace is offered when the selected row has the same letters and only its hyphens or case
    // differ: with "com-bi-na-tion" selected, "comb-ination" would replace it.
    const bool Replace = Row >= 0 && size_t(Row) < Letters.size() && HfSameNoCase(Letters[size_t(Row)], NormalLetters);
    AddBtn->setText(Replace ? QStringLiteral("&Replace") : QStringLiteral("&Add"));
    DelBtn->setEnabled(Row >= 0);
}

void TCustomizeHyphForm::AddBtnClick() {
    if (!AddBtn->isEnabled()) return;
    const AnsiString Normal = NormalizeHyphPattern(HfAnsi(PatternEdt->text()));
    const AnsiString L = HfLettersOf(Normal);
    if (L.empty()) return;
    const int Row = PatternLstBx->currentRow();
    // The same test as the one behind the Replace caption, so the button does what it says. The
    // letters are equal apart from case, so the row can keep its place in the order.
    if (Row >= 0 && size_t(Row) < Letters.size() && HfSameNoCase(Letters[size_t(Row)], L)) {
        PatternLstBx->item(Row)->setText(HfText(Normal));
        Letters[size_t(Row)] = L;
    } else {
        // Finds the first row that does not sort before the new letters, ignoring case. With
        // "apple" and "pear" in the list, "or-ange" goes in at 1, both in Letters and in the list
        // widget.
        size_t At = 0;
        while (At < Letters.size() && HyphLowerCase(Letters[At]) < HyphLowerCase(L)) ++At;
        Letters.insert(Letters.begin() + std::ptrdiff_t(At), L);
        PatternLstBx->insertItem(int(At), HfText(Normal));
        PatternLstBx->setCurrentRow(int(At));
    }
    EditChanged(false);
}

void TCustomizeHyphForm::ListClick() {
    const int Row = PatternLstBx->currentRow();
    if (Row < 0) return;
    FFromList = true;
    PatternEdt->setText(PatternLstBx->item(Row)->text());
    FFromList = false;
    // Needed besides the signal: when the field already held this text, setText reports no change
    // and the buttons would not be refreshed.
    EditChanged(true);
}

void TCustomizeHyphForm::DelBtnClick() {
    const int Row = PatternLstBx->currentRow();
    if (Row < 0 || size_t(Row) >= Letters.size()) return;
    Letters.erase(Letters.begin() + Row);
    // takeItem removes the row but hands the item to the caller, who has to delete it.
    delete PatternLstBx->takeItem(Row);
    // Selects the row that moved up into the gap, or the new last one: after deleting row 2 of
    // three, two are left and Next is 1. When the list becomes empty Next is -1, which clears the
    // selection and the edit field.
    const int Next = std::min(Row, PatternLstBx->count() - 1);
    PatternLstBx->setCurrentRow(Next);
    FFromList = true;
    PatternEdt->setText(Next >= 0 ? PatternLstBx->item(Next)->text() : QString());
    FFromList = false;
    EditChanged(true);
}

void TCustomizeHyphForm::LoadBtnClick() {
    TOpenDialog Dlg(this);
    Dlg.Title = "Load Hyphenation Patterns";
    Dlg.Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    Dlg.DefaultExt = "txt";
    Dlg.SetInitialDir(GetDefaultFilesFolder());
    // The current folder is saved around the file dialog, so browsing elsewhere does not change it
    // for the rest of the program.
    PushCurrentFolder();
    const bool Ok = Dlg.Execute();
    PopCurrentFolder();
    if (!Ok) return;
    std::ifstream In(Dlg.FileName, std::ios::binary);
    if (!In) {
        ShowErrorBoxFmt("Cannot open file \"%s\".", Dlg.FileName);
        return;
    }
    std::ostringstream Text;
    Text << In.rdbuf();
    // A pattern file is a small text: anything huge is not one.
    const std::string Bytes = Text.str().substr(0, size_t(4) << 20);
    // The loaded patterns take the place of the whole list and are not merged into it. Only the
    // first 4 MiB (4194304 bytes) are used, and the user's stored patterns stay as they are until
    // the dialog ends with OK.
    SetPatterns(ReadHyphPatternText(Bytes));
    PatternEdt->clear();
    EditChanged(false);
}

// Counts up from 1 to the first name not yet taken: with numbers 1 and 2 present it proposes 3. If
// the file system reports an error, exists gives false, so the loop ends with that name.
std::string TCustomizeHyphForm::ProposedSaveName(const std::string& Folder) {
    std::string Base = Folder;
    if (!Base.empty() && Base.back() != '/') Base += '/';
    for (int N = 1;; ++N) {
        const std::string Name = Base + "Hyphenation Patterns " + std::to_string(N) + ".txt";
        std::error_code Ec;
        if (!std::filesystem::exists(Name, Ec)) return Name;
    }
}

void TCustomizeHyphForm::SaveBtnClick() {
    TSaveDialog Dlg(this);
    Dlg.Title = "Save Hyphenation Patterns";
    Dlg.Filter = "Text Files (*.txt)|*.txt";
    Dlg.DefaultExt = "txt";
    Dlg.Options = TOpenOptions(Dlg.Options | ofOverwritePrompt);
    // The program's folder is not writable here: the name is proposed among the documents.
    const std::string Proposed = ProposedSaveName(GetDefaultFilesFolder());
    Dlg.SetInitialDir(ExtractFilePath(Proposed));
    Dlg.FileName = Proposed;
    PushCurrentFolder();
    const bool Ok = Dlg.Execute();
    PopCurrentFolder();
    if (!Ok) return;
    std::string Text;
    // Writes the list as it stands in the dialog, including changes not yet confirmed with OK, one
    // hyphenated form a line.
    for (const AnsiString& F : Forms()) Text += F + "\r\n";
    try {
        WriteFileAtomic(Dlg.FileName, Text.data(), Text.size());
    } catch (const std::exception& E) {
        ShowErrorBox(E.what());
    }
}

void TCustomizeHyphForm::ButtonClick(QObject* Sender) {
    // An enabled Add button means the field holds a pattern that is not in the list yet, so only
    // then does closing with OK need a question.
    if (!IsDlgButton(Sender, 0) || !AddBtn->isEnabled()) return;
    const std::string Normal = NormalizeHyphPattern(HfAnsi(PatternEdt->text()));
    // Must be set before the message is shown. With No as the default, a quick Enter does not
    // throw the typed pattern away.
    MessageDlgInfo.DefaultButton = mbNo;
    if (ShowMessageBox(FormatMessage("Are you sure that you want to close this dialog without adding the \"%s\" "
                                     "pattern?",
                                     Normal),
                       mkConfirmation, mbsYesNo) != mrYes) {
        SetModalResult(mrNone);
        PatternEdt->setFocus();   // the pattern still to add
    }
}

// The hyphenated forms alone are the input; UserList is rebuilt from them, which keeps the two
// lists in step. On cancel both are left untouched and the result is false.
bool RunCustomizeHyphenation(std::vector<AnsiString>& UserList, std::vector<AnsiString>& UserForms, int32_t Language,
                             const AnsiString& InitialPattern) {
    TCustomizeHyphForm Form(Language);
    Form.SetPatterns(UserForms);
    (void)UserList;
    Form.PatternEdt->setText(HfText(InitialPattern));
    // An empty initial pattern causes no text change, so the buttons are brought up to date here
    // in any case.
    Form.EditChanged(false);
    if (HfShowModal(Form) != mrOk) return false;
    TLangHyphData Sorted;
    Sorted.SetUserForms(Form.Forms());
    UserList = Sorted.UserList;
    UserForms = Sorted.UserForms;
    return true;
}

// ---------------------------------------------------------------------------
// Manual Hyphenation dialog

THyphenationBox::THyphenationBox(QWidget* Parent) : QWidget(Parent) {
    QFont F(QStringLiteral("Arial"));
    F.setPointSize(12);
    F.setBold(true);
    setFont(F);
}

// Boundaries[P] is the x position of a break after the first P letters, without the 4 pixel
// margin, so it has one entry more than the word has letters. Each letter gets an extra pixel as
// room for the line: advances of 7 and 5 give 0, 8, 14 and a box 22 wide.
void THyphenationBox::SetWord(const AnsiString& AWord) {
    Word = AWord;
    const QFontMetrics M(font());
    Boundaries.assign(1, 0);
    int32_t X = 0;
    const QString Text = HfText(Word);
    for (int K = 0; K < Text.size(); ++K) {
        X += M.horizontalAdvance(Text.at(K)) + 1;
        Boundaries.push_back(X);
    }
    setFixedSize(X + 8, M.height() + 8);
}

// Finds the boundary nearest to the mouse and then moves it into the allowed range. With
// boundaries 0, 8, 14 and X = 20, At is 12 and the nearest is index 2. On a tie the left one wins.
int32_t THyphenationBox::PositionAt(int32_t X) const {
    if (Boundaries.empty()) return -1;
    const int32_t At = X - 4 - 4;   // the box's margin, then 4 pixels to the left of the mouse
    int32_t Best = 0;
    for (int32_t K = 1; K < int32_t(Boundaries.size()); ++K)
        if (std::abs(Boundaries[size_t(K)] - At) < std::abs(Boundaries[size_t(Best)] - At)) Best = K;
    // Must come before the clamp, which is undefined when the lower bound exceeds the upper. A
    // word too short for any break gives -1.
    if (FirstAllowed > LastAllowed()) return -1;
    return std::clamp(Best, FirstAllowed, LastAllowed());
}

// Picks the last suggestion in list order that may be used, the rightmost one as positions run
// left to right. With 3, 5, 7 and a range of 2 to 6 it gives 5; with none in range, -1.
int32_t THyphenationBox::LastAllowedSuggestion() const {
    int32_t Choice = -1;
    for (int32_t S : Suggestions)
        if (S >= FirstAllowed && S <= LastAllowed()) Choice = S;
    return Choice;
}

void THyphenationBox::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QRect R = rect();
    P.fillRect(R, QColor(192, 192, 192));
    P.setPen(QColor(128, 128, 128));
    P.drawLine(R.topLeft(), R.topRight());
    P.drawLine(R.topLeft(), R.bottomLeft());
    P.setPen(QColor(64, 64, 64));
    P.drawLine(R.left() + 1, R.top() + 1, R.right() - 1, R.top() + 1);
    P.drawLine(R.left() + 1, R.top() + 1, R.left() + 1, R.bottom() - 1);
    P.setPen(Qt::white);
    P.drawLine(R.bottomLeft(), R.bottomRight());
    P.drawLine(R.topRight(), R.bottomRight());
    const int Top = 3, Bottom = R.height() - 3;
    // The white field shows where a click can place the hyphen. The second test keeps the index
    // inside Boundaries.
    if (FirstAllowed <= LastAllowed() && LastAllowed() < int32_t(Boundaries.size()))
        P.fillRect(QRect(QPoint(4 + Boundaries[size_t(FirstAllowed)], Top),
                         QPoint(4 + Boundaries[size_t(LastAllowed())], Bottom)),
                   Qt::white);
    P.setPen(Qt::red);
    for (int32_t S : Suggestions)
        if (S > 0 && S < int32_t(Boundaries.size())) P.drawLine(4 + Boundaries[size_t(S)], Top, 4 + Boundaries[size_t(S)], Bottom);
    P.setPen(Qt::black);
    const QString Text = HfText(Word);
    // Each letter is centred in its own cell, not drawn as part of a string, so the break lines
    // fall exactly between the letters as SetWord measured them.
    for (int K = 0; K < Text.size() && K + 1 < int(Boundaries.size()); ++K)
        P.drawText(QRect(4 + Boundaries[size_t(K)], 4, Boundaries[size_t(K + 1)] - Boundaries[size_t(K)], R.height() - 8),
                   Qt::AlignCenter, Text.mid(K, 1));
    if (Chosen >= 0 && Chosen < int32_t(Boundaries.size())) {
        const int X = 4 + Boundaries[size_t(Chosen)];
        const bool Suggested = std::find(Suggestions.begin(), Suggestions.end(), Chosen) != Suggestions.end();
        P.setPen(Qt::blue);
        P.drawLine(X - 3, Top, X + 3, Top);
        P.drawLine(X - 3, Bottom, X + 3, Bottom);
        P.setBrush(Qt::blue);
        const QPoint Up[3] = {QPoint(X - 3, Top), QPoint(X + 3, Top), QPoint(X, Top + 4)};
        const QPoint Down[3] = {QPoint(X - 3, Bottom), QPoint(X + 3, Bottom), QPoint(X, Bottom - 4)};
        P.drawPolygon(Up, 3);
        P.drawPolygon(Down, 3);
        // The marker's line stays red where it covers a suggestion and is blue at a position of
        // the user's own choosing.
        P.setPen(Suggested ? Qt::red : Qt::blue);
        P.drawLine(X, Top, X, Bottom);
    }
}

void THyphenationBox::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    // This can be -1 when no break is allowed; OnChoose then lets the dialog disable its Hyphenate
    // button.
    Chosen = PositionAt(int32_t(Event->position().x()));
    update();
    if (OnChoose) OnChoose();
}

TManualHyphForm::TManualHyphForm(const AnsiString& Word, int32_t Language, const std::vector<int32_t>& Suggestions,
                                 int32_t AfterCount, int32_t BeforeCount, QWidget* Owner)
    : TFormEx(Owner), FLanguage(Language) {
    setWindowTitle(QString::fromStdString(HfCaptionFor("Manual Hyphenation: %s", Language)));
    SetHelpTopic(37520);
    Lbl1 = new QLabel(QStringLiteral("Click where you want to insert a hyphen:"), this);
    Box = new THyphenationBox(this);
    // BeforeCount is one less than the letters that stay in front: 1 makes 2 the first allowed
    // position.
    Box->FirstAllowed = BeforeCount + 1;
    Box->AfterCount = AfterCount;
    Box->Suggestions = Suggestions;
    Box->SetWord(Word);
    // The word, the range and the suggestions must all be set by now, since the preselected break
    // is chosen from them.
    Box->Chosen = Box->LastAllowedSuggestion();
    Box->OnChoose = [this] { Choose(); };
    Lbl2 = new QLabel(QStringLiteral("The red lines show hyphenation suggested by Quenvale."), this);
    YesBtn = new QPushButton(QStringLiteral("&Hyphenate"), this);
    NoBtn = new QPushButton(QStringLiteral("Do&n't Hyphenate"), this);
    CustomizeBtn = new QPushButton(QStringLiteral("C&ustomize..."), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    connect(YesBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrYes); CheckModalResult(); });
    connect(NoBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrNo); CheckModalResult(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); CheckModalResult(); });
    connect(CustomizeBtn, &QPushButton::clicked, this, [this] { CustomizeBtnClick(); });
    Arrange();
    Choose();
}

// Runs again after customising, because the suggestion line comes and goes with the suggestions
// and the dialog's height follows it.
void TManualHyphForm::Arrange() {
    const int Margin = ScaleToUIFont(10);
    const int Gap = ScaleToUIFont(6);
    Lbl1->adjustSize();
    Lbl2->adjustSize();
    const int ButtonW = ScaleToUIFont(100), ButtonH = ScaleToUIFont(24);
    const int ButtonsWidth = 4 * ButtonW + 3 * Gap;
    const int Width = std::max({Lbl1->width(), Lbl2->width(), Box->width(), ButtonsWidth}) + 2 * Margin;
    int Y = Margin;
    Lbl1->move(Margin, Y);
    Y += Lbl1->height() + Gap;
    // Centres the box under the first label when it is narrow enough, else in the whole dialog.
    // With a margin of 10 and a label of 240, a box of 100 starts at 80; a box of 300 would start
    // at -20, so the dialog's width is used.
    Box->move(Margin + (Lbl1->width() - Box->width()) / 2 > Margin ? Margin + (Lbl1->width() - Box->width()) / 2
                                                                 : (Width - Box->width()) / 2,
              Y);
    Y += Box->height() + Gap;
    Lbl2->setVisible(!Box->Suggestions.empty());
    Lbl2->move(Margin, Y);
    if (!Box->Suggestions.empty()) Y += Lbl2->height() + Gap;
    int X = (Width - ButtonsWidth) / 2;
    for (QPushButton* B : {YesBtn, NoBtn, CustomizeBtn, CancelBtn}) {
        B->setGeometry(X, Y, ButtonW, ButtonH);
        X += ButtonW + Gap;
    }
    setFixedSize(Width, Y + ButtonH + Margin);
}

// Enter hyphenates when a position is chosen and otherwise means not to hyphenate.
void TManualHyphForm::Choose() {
    const bool Has = Box->Chosen >= 0;
    YesBtn->setEnabled(Has);
    YesBtn->setDefault(Has);
    NoBtn->setDefault(!Has);
}

void TManualHyphForm::CustomizeBtnClick() {
    TLangHyphData& D = HyphManager().GetLangData(FLanguage);
    AnsiString Initial;
    const AnsiString Lower = HyphLowerCase(Box->Word);
    // Builds the starting pattern from the lower-case word and the suggestions: "Combination" with
    // 3, 5, 7 becomes "com-bi-na-tion".
    for (size_t K = 0; K < Lower.size(); ++K) {
        if (K > 0 && std::find(Box->Suggestions.begin(), Box->Suggestions.end(), int32_t(K)) != Box->Suggestions.end())
            Initial.push_back('-');
        Initial.push_back(Lower[K]);
    }
    if (!RunCustomizeHyphenation(D.UserList, D.UserForms, FLanguage, Initial)) return;
    D.UserPatternsChanged = true;
    // The suggestions are worked out anew so that the user's fresh pattern counts at once. The
    // position chosen before may no longer fit them, so the preselection is made again too.
    D.Hyphenate(Box->Word, Box->Suggestions);
    Box->Chosen = Box->LastAllowedSuggestion();
    Arrange();
    Choose();
    Box->update();
}

// Gives true with a position to hyphenate at, or true with Chosen -1 to leave the word whole.
// False means the user cancelled, and Chosen is then not touched.
bool RunManualHyphenation(const AnsiString& Word, int32_t Language, const std::vector<int32_t>& Suggestions,
                          int32_t& Chosen, int32_t AfterCount, int32_t BeforeCount) {
    TManualHyphForm Form(Word, Language, Suggestions, AfterCount, BeforeCount);
    if (!HfManualPlaced) {
        CenterWindowOnWorkArea(&Form);
        if (QWidget* Main = QApplication::activeWindow()) {
            const QRect G = Main->geometry();
            // Centred on the active window and raised by 15 percent of its height, 120 pixels for
            // a window 800 high. With no active window the dialog stays in the middle of the work
            // area.
            Form.move(G.center().x() - Form.width() / 2,
                      G.center().y() - Form.height() / 2 - G.height() * 15 / 100);
        }
    } else {
        Form.move(HfManualLeft, HfManualBottom - Form.height());
    }
    const int Result = HfShowModal(Form);
    // Remembered whatever the answer was, so the dialog for the next word opens where the user
    // left this one.
    HfManualPlaced = true;
    HfManualLeft = Form.x();
    HfManualBottom = Form.y() + Form.height();
    if (Result == mrYes && Form.Box->Chosen >= 0) {
        Chosen = Form.Box->Chosen;
        return true;
    }
    if (Result == mrNo || Result == mrYes) {
        Chosen = -1;
        return true;
    }
    return false;
}

bool ShowManualHyphenation(const WideString& Word, uint16_t Language, const std::vector<int32_t>& Points,
                           int32_t& Chosen) {
    // Two letters stay before a break and three after it, as the patterns were made for.
    return RunManualHyphenation(WideToCp1252(Word), Language, Points, Chosen, 3, 1);
}

// Must run before the hyphenation command or a manual pass is used, since both reach these dialogs
// only through the hooks set here.
void InstallHyphenationDialogs() {
    ToolsCommandServices().RunHyphenationDialog = [](TToolsCommandServices::THyphenationSettings& S,
                                                     const std::string&) {
        THyphOptions O{S.Auto, S.Caps, S.Zone, S.Limit};
        const int Result = RunHyphenationOptions(O, S.Language);
        // Copying back needs no test of the result: on a cancel O still holds the values it was
        // given.
        S.Auto = O.Auto;
        S.Caps = O.Caps;
        S.Zone = O.Zone;
        S.Limit = O.Limit;
        return Result;
    };
    HyphenationQueries().AskHyphenPosition = [](TDoc& Doc, const THyphenationCandidate& W, int32_t& Position) {
        // The language comes from the caret's place in the document, not from the candidate word
        // itself.
        const uint16_t Language = Doc.LanguageAt(Doc.Caret.Par, Doc.Caret.Offset);
        return ShowManualHyphenation(W.Text, Language, W.Points, Position);
    };
}

} // namespace qv
