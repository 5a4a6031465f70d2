/*
 * Runs two dialogs, one for a table of contents and one for an index, and carries out the editing
 * commands behind them. Both forms turn their controls into options, generate the result in a
 * throwaway document when a control changes, and show its first page as a picture. The previews
 * use the same numbered edits as the commands: 37 for the table, 80 for the index. Table choices
 * pass through the program-wide options, which the modify command fills from the table and later
 * restores. Index choices travel as field code text instead, and reach the caller only when the
 * dialog ends with mrOk.
 */
#include "tables_fields/TOCForm.h"

#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/TocPages.h"
#include "document/Fields.h"
#include "document/ContentStream.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TemplateStyles.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Pictures.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "platform/GdiQt.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

namespace qv {

namespace {

QRect TfRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

constexpr int32_t TfTwipsPerPixel = 15;   // at the pinned 96 ppi
constexpr int32_t TocHelpTopic = 8200;
constexpr int32_t IndexHelpTopic = 37655;

// Paints the first page of Doc onto an image of Width pixels at (Left, Top) on white.
QImage TfPaintFirstPage(std::unique_ptr<TDoc> Doc, int32_t Width, int32_t Height, int32_t Left, int32_t Top) {
    // The lower bound of 1 keeps the image valid when a label has no size yet or the offsets use
    // it all up.
    QImage Out(std::max(1, Width), std::max(1, Height), QImage::Format_RGB32);
    Out.fill(Qt::white);
    TDocPreviewer Previewer;
    // The previewer takes the document over, so it is gone when this function returns; callers
    // must not use references into it afterwards.
    Previewer.Doc = std::move(Doc);
    Previewer.Loaded = true;
    // The page fitted to the image's width, drawn from its top.
    auto Bitmap = std::make_unique<TServiceBitmap>(std::max(1, Width - Left), std::max(1, Height - Top));
    Bitmap->AllocateBits();
    Previewer.PaintToBitmap(*Bitmap, true);
    // Without a bitmap the caller still gets the plain white image.
    if (Bitmap->DIB) {
        QPainter P(&Out);
        P.drawImage(Left, Top, BitmapImage(*Bitmap->DIB));
    }
    return Out;
}

// A page of that width in twips, without margins (or with Margin on every side).
void TfSetPage(TDoc& Doc, int32_t WidthTwips, int32_t HeightTwips, int32_t Margin) {
    // Every section gets the same page. The width is held to at least 1440 twips, one inch, and a
    // height of 0 leaves the section's own height.
    for (auto& S : Doc.Sections) {
        S->PageParams.PageWidth = std::max(1440, WidthTwips);
        if (HeightTwips > 0) S->PageParams.PageHeight = HeightTwips;
        S->PageParams.LeftMargin = S->PageParams.RightMargin = Margin;
        S->PageParams.TopMargin = S->PageParams.BottomMargin = Margin;
    }
    // Pages laid out at the old size are dropped so that the next layout uses the new one.
    Doc.FreePages();
}

// The row number is stored directly as TabLeader, so the order here must not change: row 0 is no
// leader, row 1 dots, row 2 hyphens, row 3 underline.
const char* const TocLeaders[] = {"(none)", ".......", "-------", "____"};

} // namespace

// ---------------------------------------------------------------------------
// Table Of Contents dialog

TTOCForm::TTOCForm(TDoc& Active, const TGenerateTOC_Options& Given, QWidget* Owner)
    : TStdDlgForm(Owner, 560, 330), Options(Given), FActive(Active) {
    setWindowTitle(QStringLiteral("Table Of Contents"));
    SetHelpTopic(TocHelpTopic);
    // The change handlers return at once while this is set. The signals are also connected only
    // after the controls are filled, so opening the dialog draws one preview and not one per
    // control.
    FLoading = true;
    TitleChkBx = new QCheckBox(QStringLiteral("Show titl&e:"), this);
    TitleChkBx->setGeometry(TfRect(8, 8, 100, 19));
    TitleEdt = new QLineEdit(this);
    TitleEdt->setGeometry(TfRect(110, 7, 150, 21));
    PageNumChkBx = new QCheckBox(QStringLiteral("Show page &numbers"), this);
    PageNumChkBx->setGeometry(TfRect(8, 36, 250, 19));
    RightAlignChkBx = new QCheckBox(QStringLiteral("&Right align page numbers"), this);
    RightAlignChkBx->setGeometry(TfRect(8, 60, 250, 19));
    auto* LeaderLbl = new QLabel(QStringLiteral("&Tab leader:"), this);
    LeaderLbl->setGeometry(TfRect(8, 90, 100, 17));
    LeaderCmbBx = new QComboBox(this);
    LeaderCmbBx->setGeometry(TfRect(110, 87, 150, 22));
    for (const char* L : TocLeaders) LeaderCmbBx->addItem(QString::fromLatin1(L));
    LeaderLbl->setBuddy(LeaderCmbBx);
    auto* LevelsLbl = new QLabel(QStringLiteral("Show &levels:"), this);
    LevelsLbl->setGeometry(TfRect(8, 120, 100, 17));
    LevelsEdt = new QSpinBox(this);
    LevelsEdt->setRange(1, 9);
    LevelsEdt->setGeometry(TfRect(110, 117, 60, 22));
    LevelsLbl->setBuddy(LevelsEdt);
    auto* FormatsLbl = new QLabel(QStringLiteral("Use &formats from:"), this);
    FormatsLbl->setGeometry(TfRect(8, 150, 250, 17));
    FormatsCmbBx = new QComboBox(this);
    FormatsCmbBx->setGeometry(TfRect(8, 168, 252, 22));
    FormatsLbl->setBuddy(FormatsCmbBx);
    PreviewImg = new QLabel(this);
    PreviewImg->setGeometry(TfRect(272, 8, 280, 280));
    PreviewImg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PreviewImg->setFrameShape(QFrame::StyledPanel);

    // The templates that bring a "TOC 1" style, by name.
    std::vector<std::string> Files;
    ListFilesInTree(GetTemplatesFolder(), "*.rtf", Files, false);
    for (const std::string& F : Files) {
        // Every template is opened just to look for the style, which makes this the slow part of
        // opening the dialog. One that can't be opened is left out of the list.
        std::unique_ptr<TDoc> T = OpenDocForPreview(F, dfDetect);
        if (T && IndexOfBuiltInStyle(*T->Styles, 19) >= 0) TemplateNames.push_back(ExtractFileName(F));
    }
    // Must be sorted before the rows are added: row 0 is "This document" and row N is
    // TemplateNames[N - 1], which FormatsCmbBxChange relies on.
    std::sort(TemplateNames.begin(), TemplateNames.end());
    FormatsCmbBx->addItem(QStringLiteral("This document"));
    for (const std::string& N : TemplateNames) FormatsCmbBx->addItem(QString::fromStdString(N));
    const auto Stored = std::find(TemplateNames.begin(), TemplateNames.end(), Options.Template);
    // A stored template that is no longer offered is cleared, so that the options agree with row 0
    // being shown.
    if (Stored == TemplateNames.end()) Options.Template.clear();
    FormatsCmbBx->setCurrentIndex(Stored == TemplateNames.end() ? 0 : int(Stored - TemplateNames.begin()) + 1);

    TitleChkBx->setChecked(Options.ShowTitle != 0);
    TitleEdt->setText(QString::fromStdU16String(Options.TitleW));
    PageNumChkBx->setChecked(Options.PageNum != 0);
    RightAlignChkBx->setChecked(Options.RightAlign != 0);
    // A leader outside 0 to 3, such as the negative "keep" value, shows the dots row, but
    // Options.TabLeader itself is not changed here.
    LeaderCmbBx->setCurrentIndex(Options.TabLeader >= 0 && Options.TabLeader <= 3 ? Options.TabLeader : 1);
    LevelsEdt->setValue(std::clamp(Options.Levels, 1, 9));
    FLoading = false;

    for (QCheckBox* C : {TitleChkBx, PageNumChkBx, RightAlignChkBx})
        connect(C, &QCheckBox::toggled, this, [this] { ControlsChange(); });
    connect(TitleEdt, &QLineEdit::textChanged, this, [this] { ControlsChange(); });
    connect(LeaderCmbBx, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ControlsChange(); });
    connect(LevelsEdt, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ControlsChange(); });
    connect(FormatsCmbBx, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { FormatsCmbBxChange(); });
    // Filling the controls ran no handler, so the enabled states and the first preview are made
    // here.
    UpdateEnabled();
    DrawTocPreview();
}

TTOCForm::~TTOCForm() = default;

// The controls depend on one another in a chain: the leader needs right alignment, which in turn
// needs page numbers. Disabled controls keep their values.
void TTOCForm::UpdateEnabled() {
    TitleEdt->setEnabled(TitleChkBx->isChecked());
    RightAlignChkBx->setEnabled(PageNumChkBx->isChecked());
    LeaderCmbBx->setEnabled(PageNumChkBx->isChecked() && RightAlignChkBx->isChecked());
}

// Copies the controls into Options and redraws. The leader is the exception: while TabLeader is
// negative, a change from another control, such as the title box, leaves it alone, because the row
// shown is then not the user's choice. Only a signal from LeaderCmbBx replaces it.
void TTOCForm::ControlsChange() {
    if (FLoading) return;
    UpdateEnabled();
    Options.ShowTitle = TitleChkBx->isChecked();
    // The title text is kept even while the title is switched off, so ticking the box again brings
    // it back.
    Options.TitleW = TitleEdt->text().toStdU16String();
    Options.PageNum = PageNumChkBx->isChecked();
    Options.RightAlign = RightAlignChkBx->isChecked();
    // "Keep each paragraph's own" (255) stays until the user picks a leader.
    if (LeaderCmbBx->currentIndex() >= 0 && !(Options.TabLeader < 0 && sender() != LeaderCmbBx))
        Options.TabLeader = int8_t(LeaderCmbBx->currentIndex());
    Options.Levels = LevelsEdt->value();
    DrawTocPreview();
}

void TTOCForm::FormatsCmbBxChange() {
    if (FLoading) return;
    const int Row = FormatsCmbBx->currentIndex();
    // Row 3, for example, takes TemplateNames[2]. Row 0 clears the name and leaves the alignment
    // and leader as they were.
    Options.Template = Row > 0 ? TemplateNames[size_t(Row - 1)] : std::string();
    if (Row > 0) {
        // The template's TOC styles decide the alignment and the leader.
        std::unique_ptr<TDoc> T = OpenDocForPreview(GetTemplatesFolder() + Options.Template, dfDetect);
        if (T) {
            bool AllTabs = true, AnyTabs = false;
            // Here -2 means no leader seen yet and -1 means the styles differ. Leaders 1, 1, 1 end
            // as 1; leaders 1, 3, 1 go from 1 to -1 and stay there, since no leader of 0 or more
            // equals -1.
            int32_t Leader = -2;
            for (int32_t Id = 19; Id <= 27; ++Id) {
                const TStyle* S = T->Styles->At(IndexOfBuiltInStyle(*T->Styles, Id));
                // A style that isn't found is skipped and so doesn't count against AllTabs.
                if (!S) continue;
                // The field holds an index into the tab manager's shared tables, not the stops
                // themselves. Unset, 0, an index past the end and an empty table all count as
                // having no tabs.
                const int32_t Tabs = GetParFormatField(S->ParFormat, paTabs);
                const bool Has = Tabs != UnsetInt32 && Tabs > 0 && Tabs < int32_t(TabManager().Tables.size()) &&
                                 TabManager().Tables[size_t(Tabs)].Count() > 0;
                AllTabs = AllTabs && Has;
                if (!Has) continue;
                AnyTabs = true;
                // The last stop in the table speaks for the style; the leaders of earlier stops
                // are ignored.
                const int32_t L = UnpackTabStop(TabManager().Tables[size_t(Tabs)].Stops.back()).Leader;
                Leader = Leader == -2 ? L : Leader == L ? L : -1;
            }
            // Setting the controls would otherwise run ControlsChange and draw extra previews. As
            // the handler is held off, the options are written by hand next to the controls.
            FLoading = true;
            // AllTabs starts out true and stays so when no style was found at all, so AnyTabs is
            // needed as well.
            RightAlignChkBx->setChecked(AllTabs && AnyTabs);
            Options.RightAlign = AllTabs && AnyTabs;
            if (AnyTabs) {
                // Differing leaders store -1 here, which makes ControlsChange keep them until the
                // user picks one. The combo box then goes on showing its previous row.
                Options.TabLeader = int8_t(Leader);
                if (Leader >= 0) LeaderCmbBx->setCurrentIndex(Leader);
            }
            FLoading = false;
        }
    }
    UpdateEnabled();
    DrawTocPreview();
}

// Builds a small document of nine headings, generates the table in it with the current options and
// shows the picture. The edit runs on this document, not on FActive.
void TTOCForm::DrawTocPreview() {
    const int32_t Width = PreviewImg->width();
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);
    TDoc& D = *Doc;
    // Nine headings named after their styles.
    StyleManager().AddStandardStyles(*D.Styles);
    for (int32_t N = 1; N <= 9; ++N) {
        // Paragraphs the new document already has are used first, and more are added only when
        // they run out.
        TPar* P = D.ParCount() >= N ? D.Pars[size_t(N - 1)].get() : D.AddPar(stMain);
        TMemory Content;
        Content.AppendText("Heading " + std::to_string(N));
        AppendContentItem(Content, icSpecialChar, tcParMark);
        P->SetContent(Content.Data, Content.Size);
    }
    for (int32_t N = 1; N <= 9; ++N) {
        const int32_t Style = D.EnsureBuiltInStyle(N);
        // Built-in style N belongs to heading N. A negative result leaves the paragraph as it is
        // rather than storing a bad style index.
        if (Style >= 0) SetParFormatField(D.Pars[size_t(N - 1)]->ParFormat, paStyle, Style);
    }
    // The page is the label's width less 7 pixels on either side, in twips: a label 280 pixels
    // wide gives 266 * 15 = 3990. The height of 0 keeps the document's own.
    TfSetPage(D, (Width - 14) * TfTwipsPerPixel, 0, 0);
    // The paragraphs were filled directly and not through an edit, so the field index is marked as
    // out of date before the edit runs.
    D.SetSwitch(dsFieldIndexStale, true);
    D.ClearSelection(0);
    D.Caret = TDocPos{0, 0, 0, 0};
    // The edit takes a pointer, so it is given a copy and can't write into the dialog's own
    // options.
    TGenerateTOC_Options O = Options;
    uint8_t Regenerate = 0;
    TDoc* Source = &FActive;
    // If the generation throws, the dialog stays usable and the preview shows the document as far
    // as it got.
    try {
        TMessageBoxScript Quiet;   // a preview asks nothing
        D.PerformEdit(37, {&O, &Regenerate, &Source});
    } catch (const std::exception&) {
    }
    D.FreePages();
    // D refers to the document moved away here and must not be used below. The image is twice the
    // label's height, and as the label aligns to the top, its upper part is seen.
    Preview = TfPaintFirstPage(std::move(Doc), Width, PreviewImg->height() * 2, 7, 7);
    PreviewImg->setPixmap(QPixmap::fromImage(Preview));
    ++PreviewCount;
}

void TTOCForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0) && (LevelsEdt->value() < 1 || LevelsEdt->value() > 9)) {
        LevelsEdt->setFocus();
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Options here is the program-wide store, while inside TTOCForm the same name means the form's own
// copy. The store is therefore untouched on cancel.
bool ShowTocDialog(TDoc& Doc) {
    TTOCForm Form(Doc, Options.Internal.TOC);
    if (Form.ShowModal() != mrOk) return false;
    Options.Internal.TOC = Form.Options;
    return true;
}

// ---------------------------------------------------------------------------
// Index dialog

namespace {

const char* const IndexLeaders[] = {"(none)", "_____", "..........", "----------"};
// Unlike the table dialog, the rows are not in the order of the leader numbers: row 1 (underline)
// gives 3, row 2 (dots) gives 1 and row 3 (hyphens) gives 2.
constexpr int32_t IndexLeaderOfRow[] = {0, 3, 1, 2};

} // namespace

// Starts from the settings parsed out of Code. Without ColumnsAllowed the column box is disabled
// at "Auto", whatever count the code had.
TIndexForm::TIndexForm(TDoc& Active, const WideString& Code, bool ColumnsAllowed, QWidget* Owner)
    : TStdDlgForm(Owner, 560, 300), FActive(Active), FColumnsAllowed(ColumnsAllowed) {
    setWindowTitle(QStringLiteral("Index"));
    SetHelpTopic(IndexHelpTopic);
    FLoading = true;
    auto* TypeLbl = new QLabel(QStringLiteral("Type:"), this);
    TypeLbl->setGeometry(TfRect(8, 8, 60, 17));
    IndentedRBtn = new QRadioButton(QStringLiteral("&indented"), this);
    IndentedRBtn->setGeometry(TfRect(70, 7, 90, 19));
    RunInRBtn = new QRadioButton(QStringLiteral("&run-in"), this);
    RunInRBtn->setGeometry(TfRect(165, 7, 90, 19));
    RightAlignChkBx = new QCheckBox(QStringLiteral("Right-&align page numbers"), this);
    RightAlignChkBx->setGeometry(TfRect(8, 36, 250, 19));
    auto* LeaderLbl = new QLabel(QStringLiteral("&Tab leader:"), this);
    LeaderLbl->setGeometry(TfRect(8, 66, 90, 17));
    LeaderCmbBx = new QComboBox(this);
    LeaderCmbBx->setGeometry(TfRect(100, 63, 150, 22));
    for (const char* L : IndexLeaders) LeaderCmbBx->addItem(QString::fromLatin1(L));
    LeaderLbl->setBuddy(LeaderCmbBx);
    auto* ColumnsLbl = new QLabel(QStringLiteral("&Columns:"), this);
    ColumnsLbl->setGeometry(TfRect(8, 96, 90, 17));
    ColumnsCmbBx = new QComboBox(this);
    ColumnsCmbBx->setEditable(true);
    ColumnsCmbBx->setGeometry(TfRect(100, 93, 80, 22));
    ColumnsCmbBx->addItem(QStringLiteral("Auto"));
    for (int N = 1; N <= 4; ++N) ColumnsCmbBx->addItem(QString::number(N));
    ColumnsLbl->setBuddy(ColumnsCmbBx);
    auto* LanguageLbl = new QLabel(QStringLiteral("&Language:"), this);
    LanguageLbl->setGeometry(TfRect(8, 126, 90, 17));
    LanguageCmbBx = new QComboBox(this);
    LanguageCmbBx->setGeometry(TfRect(100, 123, 160, 22));
    LanguageLbl->setBuddy(LanguageCmbBx);
    HeadingsChkBx = new QCheckBox(QStringLiteral("Index &headings"), this);
    HeadingsChkBx->setGeometry(TfRect(8, 156, 250, 19));
    PreviewImg = new QLabel(this);
    PreviewImg->setGeometry(TfRect(272, 8, 280, 250));
    PreviewImg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PreviewImg->setFrameShape(QFrame::StyledPanel);

    TIndexFieldOptions O;
    ParseIndexFieldCode(Code, O);
    // A code without a language starts from the user's default one.
    const int32_t Language = O.Language ? O.Language : GetUserDefaultLangID();
    for (const auto& C : CultureNames)
        if (IsKnownLanguage(uint32_t(C.Code)) &&
            std::find(FLanguages.begin(), FLanguages.end(), C.Code) == FLanguages.end())
            FLanguages.push_back(C.Code);
    // The current language is added even when the filter above left it out. The search that
    // selects the row below therefore finds it, and a row number is also an index into FLanguages.
    if (std::find(FLanguages.begin(), FLanguages.end(), Language) == FLanguages.end()) FLanguages.push_back(Language);
    for (int32_t L : FLanguages) {
        const AnsiString Name = GetLanguageDisplayName(uint32_t(L));
        LanguageCmbBx->addItem(QString::fromStdString(Name.empty() ? std::to_string(L) : Name));
    }
    LanguageCmbBx->setCurrentIndex(int(std::find(FLanguages.begin(), FLanguages.end(), Language) - FLanguages.begin()));
    (O.RunIn ? RunInRBtn : IndentedRBtn)->setChecked(true);
    RightAlignChkBx->setChecked(O.TabSeparator != 0);
    // Looks the leader up in the opposite direction: a DigitOption of 1 selects row 2. With no
    // match the first row stays selected.
    for (int Row = 0; Row < 4; ++Row)
        if (IndexLeaderOfRow[Row] == O.DigitOption) LeaderCmbBx->setCurrentIndex(Row);
    // "Auto" is row 0, so the row equals the column count and counts above 4 show as 4.
    ColumnsCmbBx->setCurrentIndex(ColumnsAllowed ? std::clamp(O.Columns, 0, 4) : 0);
    ColumnsCmbBx->setEnabled(ColumnsAllowed);
    HeadingsChkBx->setChecked(O.HeadingLetters != 0);
    FLoading = false;

    for (QAbstractButton* B : std::initializer_list<QAbstractButton*>{IndentedRBtn, RunInRBtn, RightAlignChkBx,
                                                                      HeadingsChkBx})
        connect(B, &QAbstractButton::toggled, this, [this] { ControlsChange(); });
    for (QComboBox* C : {LeaderCmbBx, LanguageCmbBx})
        connect(C, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ControlsChange(); });
    connect(ColumnsCmbBx, &QComboBox::currentTextChanged, this, [this] { ControlsChange(); });
    // Sets the enabled states and draws the first preview. FLoading must be off by now, or this
    // call would do nothing.
    ControlsChange();
}

// The box is editable, so free text arrives here. "auto" in any case and "0" both give 0, and "3"
// gives 3; "5", "x" and an empty box return false. Count is written even then, so callers must
// test the result first.
bool TIndexForm::ColumnsValid(int32_t& Count) const {
    const QString T = ColumnsCmbBx->currentText().trimmed();
    if (T.compare(QStringLiteral("Auto"), Qt::CaseInsensitive) == 0) {
        Count = 0;
        return true;
    }
    bool Ok = false;
    Count = T.toInt(&Ok);
    return Ok && Count >= 0 && Count <= 4;
}

TIndexOptions TIndexForm::ReadOptions() const {
    TIndexOptions O;
    O.RunIn = RunInRBtn->isChecked();
    // Run-in wins over right alignment, whose box may still be ticked while disabled.
    O.RightAlign = !O.RunIn && RightAlignChkBx->isChecked();
    O.Leader = IndexLeaderOfRow[std::clamp(LeaderCmbBx->currentIndex(), 0, 3)];
    int32_t Columns = 0;
    // A half-typed or invalid count reads as 0, so the preview can still be drawn; ButtonClick is
    // what stops such a value from being accepted.
    O.Columns = FColumnsAllowed && ColumnsValid(Columns) ? Columns : 0;
    O.Headings = HeadingsChkBx->isChecked();
    const int Row = LanguageCmbBx->currentIndex();
    O.Language = Row >= 0 && size_t(Row) < FLanguages.size() ? FLanguages[size_t(Row)] : 0;
    return O;
}

// Two columns, headings, right alignment with leader 1 and language 1033 give INDEX \c "2" \h "A"
// \e "<tab>" \y2 \z "1033", with a real tab character between the quotes. The leader is written
// one higher than it is held. Zero columns leave out \c, and run-in writes \r in place of \e and
// \y.
WideString TIndexForm::BuildFieldCode(const TIndexOptions& O) {
    std::string Code = "INDEX";
    if (O.Columns > 0) Code += " \\c \"" + std::to_string(O.Columns) + "\"";
    if (O.Headings) Code += " \\h \"A\"";
    if (O.RunIn) Code += " \\r";
    else if (O.RightAlign) Code += " \\e \"\t\" \\y" + std::to_string(O.Leader + 1);
    Code += " \\z \"" + std::to_string(O.Language) + "\"";
    return AnsiToWide(Code);
}

WideString TIndexForm::BuildFieldCode() const { return BuildFieldCode(ReadOptions()); }

void TIndexForm::ControlsChange() {
    if (FLoading) return;
    RightAlignChkBx->setEnabled(IndentedRBtn->isChecked());
    LeaderCmbBx->setEnabled(IndentedRBtn->isChecked() && RightAlignChkBx->isChecked());
    DrawIndexPreview();
}

// Opens a built-in sample document, generates an index at its end and removes the sample text, so
// that only the index is painted. If the sample can't be opened, the document is painted as it
// stands.
void TIndexForm::DrawIndexPreview() {
    const int32_t Width = PreviewImg->width();
    auto Doc = std::make_unique<TDoc>(true);
    const TResourceData Data = GetResourceData("INDEXPREVIEW", "DOCTEMPLATE");
    TDocOpeningOptions Request;
    Request.FromMemory = 1;
    Request.Format = dfRtf;
    Request.FileName = "INDEXPREVIEW";
    Request.Data = Data.Data;
    Request.Size = int32_t(Data.Size);
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    if (Data.Data && OpenDocument(*Doc, Request, Flags)) {
        TDoc& D = *Doc;
        D.SetSwitch(dsHeadless, false);
        // Taking over the active document's styles makes the sample index look as it would there.
        D.Styles->AssignStyles(*FActive.Styles);
        // A label 280 pixels wide gives a page of 260 * 15 = 3900 twips. The height of 31680
        // twips, 22 inches, leaves plenty of room on the first page, the only one painted.
        TfSetPage(D, (Width - 20) * TfTwipsPerPixel, 31680, 144);
        TIndexOptions O = ReadOptions();
        // "Auto" follows the section holding the active document's caret: three columns there put
        // \c "3" into the preview's code. A single column, found or chosen, becomes 0 and writes
        // no \c. This touches only the preview, as the dialog's result comes from ReadOptions
        // again.
        if (O.Columns == 0)
            if (TSection* S = FActive.SectionOfPar(FActive.Caret.Par)) O.Columns = std::clamp(S->SectFormat.ColumnCount, 0, 4);
        if (O.Columns == 1) O.Columns = 0;
        WideString Code = BuildFieldCode(O);
        const int32_t Last = D.ParCount() - 1;
        D.ClearSelection(0);
        // The index goes into the last paragraph, behind the sample text.
        D.Caret = TDocPos{Last, 0, 0, 0};
        try {
            TMessageBoxScript Quiet;
            D.PerformEdit(80, {&Code});
            // The sample text before the index goes.
            D.RebuildFieldIndex();
            // FieldOrder has to be rebuilt after the edit before the new index can be looked up in
            // it. An index in paragraph 0 has no paragraphs before it to remove.
            for (TField* F : D.FieldOrder)
                if (F->Kind == fkField && F->FieldType == ftIndex && F->Range.Start.Par > 0) {
                    TPooledFragment Sample = AcquirePooledFragment();
                    Sample->SetSingleRange(0, 0, F->Range.Start.Par, 0);
                    TDocPos None{};
                    int32_t DeleteFlags = 0;
                    D.PerformEdit(16, {Sample.get(), &None, &None, &DeleteFlags});
                    // Leaves the loop at once, since the deletion may change the list being
                    // walked.
                    break;
                }
        } catch (const std::exception&) {
        }
        D.FreePages();
    }
    Preview = TfPaintFirstPage(std::move(Doc), Width, PreviewImg->height(), 0, 0);
    PreviewImg->setPixmap(QPixmap::fromImage(Preview));
    ++PreviewCount;
}

// An invalid column count moves the focus to its box and leaves the dialog open. The base class
// doesn't see that click; other clicks go on to it.
void TIndexForm::ButtonClick(QObject* Sender) {
    int32_t Count = 0;
    if (IsDlgButton(Sender, 0) && FColumnsAllowed && !ColumnsValid(Count)) {
        ColumnsCmbBx->setFocus();
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool ShowIndexDialog(TDoc& Doc, WideString& Code, bool ColumnsAllowed) {
    TIndexForm Form(Doc, Code, ColumnsAllowed);
    if (Form.ShowModal() != mrOk) return false;
    Code = Form.BuildFieldCode();
    return true;
}

// ---------------------------------------------------------------------------
// Command bodies

void RunTocCommand(TDoc& Doc, int32_t Id) {
    // Fills SelTocs from the selection, and the first table found is the one worked on. Only
    // command 4600 goes ahead without one.
    Doc.CollectSelectionFields(255);
    TField* Toc = Doc.SelTocs.empty() ? nullptr : Doc.SelTocs.front();
    uint8_t Regenerate = 0;
    switch (Id) {
    case 4600:
        if (!ShowTocDialog(Doc)) return;
        Doc.PerformEdit(37, {&Options.Internal.TOC, &Regenerate, nullptr});
        break;
    case 4601: {
        if (!Toc) return;
        // ShowTocDialog starts from the program-wide options, so they are saved, overwritten with
        // the table's own settings for the dialog and put back afterwards, on cancel too.
        const TGenerateTOC_Options Saved = Options.Internal.TOC;
        ParseTocFieldCode(Toc->CodeText, Options.Internal.TOC);
        Doc.Caret = Toc->Range.Start;
        Doc.ClearSelection(0);
        // The caret goes just inside the table, one position past its start, before the edit runs.
        // Toc is not used again after the dialog.
        Doc.MoveCaretTo(Toc->Range.Start.Par, Toc->Range.Start.Offset + 1, 0, 0x7FFFFFFF);
        if (ShowTocDialog(Doc)) Doc.PerformEdit(37, {&Options.Internal.TOC, &Regenerate, nullptr});
        // The stored options come back, all but the format template chosen now.
        const std::string Template = Options.Internal.TOC.Template;
        Options.Internal.TOC = Saved;
        Options.Internal.TOC.Template = Template;
        break;
    }
    case 4620: {
        if (!Toc) return;
        Regenerate = 1;
        TGenerateTOC_Options O = Options.Internal.TOC;
        Doc.ClearSelection(0);
        // Offset 1 lies just inside the table, but a first paragraph of length 1 has no such
        // position and gives min(1, 0) = 0.
        Doc.MoveCaretTo(Toc->Range.Start.Par, std::min(1, Doc.ParLength(Toc->Range.Start.Par) - 1), 0, 0x7FFFFFFF);
        Doc.PerformEdit(37, {&O, &Regenerate, nullptr});
        break;
    }
    case 4630: {
        if (!Toc) return;
        // The order matters: the document is paginated, the target pages are read from that
        // layout, edit 41 updates the page reference fields inside the table, and the pages read
        // earlier go to SettleTocPageNumbers.
        Doc.PaginateAll();
        std::vector<int32_t> Read = TocTargetPages(Doc, *Toc);
        TDocRange Range = Toc->Range;
        TTypeSet Types{ftPageRef};
        Doc.PerformEdit(41, {nullptr, &Range, Types.Bits});
        SettleTocPageNumbers(Doc, Toc, std::move(Read));
        break;
    }
    case 4650:
        if (Toc) Doc.PerformEdit(38, {nullptr});
        break;
    case 4655: {
        if (!Toc) return;
        // The range is copied first because the field may no longer exist after edit 38.
        const TDocRange Range = Toc->Range;
        Doc.PerformEdit(38, {nullptr});
        // The table's text goes too, in the same undo step.
        TPooledFragment Ranges = AcquirePooledFragment();
        Ranges->SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
        TDocPos None{};
        int32_t Flags = 0;
        Doc.PerformChainedEdit(16, {Ranges.get(), &None, &None, &Flags});
        break;
    }
    default: break;
    }
}

// There are three ways in. Modify with a selected index rebuilds that one at its start; a selected
// index without Modify only lends its code, and the caret stays; with none selected, the document
// is searched and the user is asked.
void RunIndexCommand(TDoc& Doc, bool Modify, bool SkipDialog) {
    WideString Code = Options.Internal.INDEX_Instr;
    Doc.CollectSelectionFields(255);
    // Kept because showing the existing index changes the selection; answering "No" puts the caret
    // back here for the new index.
    const TDocPos Caret = Doc.Caret;
    TField* Selected = Doc.SelIndexes.empty() ? nullptr : Doc.SelIndexes.front();
    bool NewIndex = true;
    TField* Modified = nullptr;
    if (Modify && Selected) {
        Code = Selected->CodeText;
        NewIndex = false;
        Modified = Selected;
    } else if (!Selected) {
        Doc.RebuildFieldIndex();
        TField* Existing = nullptr;
        // The loop doesn't stop at a match, so with several indexes the last one in FieldOrder is
        // offered.
        for (TField* F : Doc.FieldOrder)
            if (F->Kind == fkField && F->FieldType == ftIndex) Existing = F;
        if (Existing) {
            Doc.SelectRange(Existing->Range.Start.Par, Existing->Range.Start.Offset, Existing->Range.End.Par,
                            Existing->Range.End.Offset, 0);
            const int Answer =
                ShowMessageBox("This document already contains an index.\r\rClick \"Yes\" to modify the selected "
                              "index.\r\rClick \"No\" to create a new index.",
                              mkConfirmation, mbsYesNoCancel);
            if (Answer == mrCancel) return;
            if (Answer == mrYes) {
                Code = Existing->CodeText;
                NewIndex = false;
                Doc.ClearSelection(0);
                // Modified stays null on this path, so the caret has to stand at the index for the
                // table check and the edit below.
                Doc.Caret = Existing->Range.Start;
            } else {
                Doc.ClearSelection(0);
                Doc.Caret = Caret;
            }
        }
    } else {
        Code = Selected->CodeText;
        NewIndex = false;
    }
    // Columns can't be chosen when the index stands in a table paragraph. The paragraph tested is
    // where the index will be built, which is Modified's start or else the caret. SkipDialog keeps
    // the code as it is.
    if (!SkipDialog && !ShowIndexDialog(Doc, Code, !Doc.IsTablePar(Modified ? Modified->Range.Start.Par : Doc.Caret.Par)))
        return;
    if (Modified) {
        // The index is built again where it stands, whatever part of it is selected.
        Doc.ClearSelection(0);
        Doc.Caret = Modified->Range.Start;
    }
    Doc.PerformEdit(80, {&Code});
    // Only a new index's code becomes the starting point for the next one; changing an existing
    // index leaves the stored code alone.
    if (NewIndex) Options.Internal.INDEX_Instr = Code;
}

} // namespace qv
