#include "tables_fields/FieldForm.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/FieldSwitches.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/TemplateStyles.h"
#include "foundation/ControlsW.h"
#include "foundation/DateFormats.h"
#include "foundation/Units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

const TFieldChoice Choices[FieldChoiceCount] = {
    {"Document Title", ftTitle, "", 0, "The document title as found in the \"File | Properties...\" dialog"},
    {"Document Subject", ftSubject, "", 0, "The document subject as found in the \"File | Properties...\" dialog"},
    {"Document Comments", ftComments, "", 0, "The comments found in the \"File | Properties...\" dialog"},
    {"Document Keywords", ftKeywords, "", 0, "The keywords found in the \"File | Properties...\" dialog"},
    {"Document Author", ftAuthor, "", 0, "The author's name as found in the \"File | Properties...\" dialog"},
    {"Last Saved By", ftLastSavedBy, "", 0, "The name of the user who last saved the document"},
    {"Document Filename", ftFileName, "", 0, "The document filename (not including path)"},
    {"Document Filename (including path)", ftFileName, "\\p", 0, "The document filename (including path)"},
    {"Document File Size (in bytes)", ftFileSize, "", foNumber, "The document size in bytes"},
    {"Document File Size (in kilobytes)", ftFileSize, "\\k", foNumber, "The document size in kilobytes"},
    {"Creation Date", ftCreateDate, "", foDate,
     "The date and time when the document was first saved (\"Created\" item in the \"Tools | Word Count...\" dialog)"},
    {"Last Save Date", ftSaveDate, "", foDate,
     "The date and time when the document was last saved (\"Modified\" item in the \"Tools | Word Count...\" dialog)"},
    {"Print Date", ftPrintDate, "", foDate,
     "The date and time when the document was last printed (\"Last printed\" item in the \"Tools | Word Count...\" "
     "dialog)"},
    {"Current Date", ftDate, "", foDate, "The system current date"},
    {"Current Time", ftTime, "", foTime, "The system current time"},
    {"Page Count", ftNumPages, "", foNumber,
     "The document total number of pages (as found in the \"Tools | Word Count...\" dialog)"},
    {"Word Count", ftNumWords, "", foNumber,
     "The document total number of words (as found in the \"Tools | Word Count...\" dialog)"},
    {"Character Count", ftNumChars, "", foNumber,
     "The document total number of characters (as found in the \"Tools | Word Count...\" dialog)"},
    {"Current Page Number", ftPage, "", foNumber, "The number of the corresponding page"},
    {"Number of Current Section", ftSection, "", foNumber, "The number of the corresponding section"},
    {"Section Page Count", ftSectionPages, "", foNumber, "The total number of pages in the current section"},
    {"Page Reference", ftPageRef, "", foNoCase | foNumber | foBookmark,
     "Number of the page containing the bookmark specified below"},
    {"Style Reference (without numbering)", ftStyleRef, "", foStyle | foSearch,
     "Contents of the closest paragraph with style as specified below (without its automatic number, if any)"},
    {"Style Reference (numbering only)", ftStyleRef, "\\n", foStyle | foSearch,
     "Number of the closest paragraph with style as specified below (without its trailing periods, if any)"},
    {"Note Reference", ftNoteRef, "", foNoCase, "Number of a footnote or endnote"},
};

const char* const CaseItems[] = {"Original case", "Uppercase", "Lowercase", "First capital", "Title case"};
const char* const CaseWords[] = {"", "Upper", "Lower", "FirstCap", "Caps"};
const char* const NumberItems[] = {"1, 2, 3, 4, 5, ...", "a, b, c, d, e, ...", "A, B, C, D, E, ...",
                                   "i, ii, iii, iv, v, ...", "I, II, III, IV, V, ..."};
const char* const NumberWords[] = {"Arabic", "alphabetic", "ALPHABETIC", "roman", "ROMAN"};
const char* const DefaultNumberingItem = "Use Default Numbering";

bool DefaultNumbering(uint8_t Type) { return Type == ftPage || Type == ftPageRef; }

QRect DlgRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

QListWidget* MakeList(QWidget* Parent, const QRect& Geometry) {
    auto* L = new QListWidget(Parent);
    L->setGeometry(Geometry);
    return L;
}

// The case list's item for a code: the first of its case words that follows a
// "\*" switch, as the result is formatted; 0 (original case) without one.
int CaseItemOf(const WideString& Code) {
    const std::vector<WideString> Words = FieldFormatWords(Code);
    for (int I = 1; I < 5; ++I)
        if (std::find(Words.begin(), Words.end(), AnsiToWide(CaseWords[I])) != Words.end()) return I;
    return 0;
}

// A switch such as "\p" standing on its own in a code, outside quoted arguments.
bool HasSwitch(const WideString& Code, char16_t Letter) {
    bool Quoted = false;
    for (size_t I = 0; I < Code.size(); ++I) {
        const char16_t C = Code[I];
        if (C == u'"') Quoted = !Quoted;
        if (Quoted || C != u'\\' || I + 1 >= Code.size()) continue;
        const char16_t Next = Code[I + 1];
        if ((Next | 0x20) == (Letter | 0x20) && (I + 2 >= Code.size() || Code[I + 2] == u' ')) return true;
        ++I;
    }
    return false;
}

WideString Quoted(const WideString& Text) { return u"\"" + Text + u"\""; }

void AddPart(WideString& Out, const WideString& Part) {
    if (Part.empty()) return;
    if (!Out.empty()) Out += u' ';
    Out += Part;
}

// The page number of a position when its paragraph is laid out; 0 otherwise.
int32_t LaidOutPageNumber(TDoc& Doc, const TDocPos& Pos) {
    TPar* P = Doc.Par(Pos.Par);
    if (!P || P->Lines.empty()) return 0;
    const int32_t Line = P->FindLine(std::clamp(Pos.Offset, 0, std::max(0, P->Length() - 1)), 0, false);
    const int32_t Page = Doc.PageOfLine(P->Lines[size_t(std::clamp(Line, 0, P->LineCount() - 1))]);
    return Page < 0 ? 0 : Page + 1;
}

WideString Trimmed(const WideString& Text) {
    size_t A = 0, B = Text.size();
    while (A < B && Text[A] <= u' ') ++A;
    while (B > A && Text[B - 1] <= u' ') --B;
    return Text.substr(A, B - A);
}

} // namespace

const TFieldChoice& FieldChoice(int Row) { return Choices[std::clamp(Row, 0, FieldChoiceCount - 1)]; }

int& FieldFormLastRow() {
    static int Row = 0;
    return Row;
}

TFieldForm::TFieldForm(TDoc& Doc, int CodeCount, QWidget* Owner)
    : TStdDlgForm(Owner, 520, 330), FDoc(Doc), FCodeCount(CodeCount) {
    setWindowTitle(QStringLiteral("Field"));
    SetHelpTopic(8050);
    auto* FieldLbl = new QLabel(QStringLiteral("&Fields:"), this);
    FieldLbl->setGeometry(DlgRect(8, 8, 200, 15));
    FieldLstBx = MakeList(this, DlgRect(8, 24, 220, 260));
    FieldLbl->setBuddy(FieldLstBx);
    for (const TFieldChoice& C : Choices) FieldLstBx->addItem(QString::fromLatin1(C.Caption));
    DescrLbl = new QLabel(this);
    DescrLbl->setGeometry(DlgRect(240, 8, 272, 44));
    DescrLbl->setWordWrap(true);

    FmtLbl = new QLabel(QStringLiteral("Formatting"), this);
    FmtLbl->setGeometry(DlgRect(240, 56, 80, 15));
    FmtBevel = new QFrame(this);
    FmtBevel->setFrameShape(QFrame::HLine);
    FmtBevel->setGeometry(DlgRect(320, 63, 192, 2));
    CaseLstBx = MakeList(this, DlgRect(240, 74, 130, 90));
    for (const char* Item : CaseItems) CaseLstBx->addItem(QString::fromLatin1(Item));
    NumFmtLstBx = MakeList(this, DlgRect(380, 74, 132, 100));
    for (const char* Item : NumberItems) NumFmtLstBx->addItem(QString::fromLatin1(Item));
    DateLstBx = MakeList(this, DlgRect(380, 74, 132, 210));
    TimeLstBx = MakeList(this, DlgRect(380, 74, 132, 210));

    StyleLbl = new QLabel(QStringLiteral("&Style:"), this);
    StyleLbl->setGeometry(DlgRect(240, 170, 120, 15));
    StyleLstBx = MakeList(this, DlgRect(240, 186, 272, 70));
    StyleLbl->setBuddy(StyleLstBx);
    SearchPnl = new QWidget(this);
    SearchPnl->setGeometry(DlgRect(240, 260, 272, 22));
    auto* SearchLbl = new QLabel(QStringLiteral("Search the page from"), SearchPnl);
    SearchLbl->setGeometry(DlgRect(0, 3, 120, 15));
    TopRBtn = new QRadioButton(QStringLiteral("top"), SearchPnl);
    TopRBtn->setGeometry(DlgRect(124, 2, 60, 17));
    BottomRBtn = new QRadioButton(QStringLiteral("bottom"), SearchPnl);
    BottomRBtn->setGeometry(DlgRect(190, 2, 70, 17));
    TopRBtn->setChecked(true);

    BookmarkLbl = new QLabel(QStringLiteral("&Bookmark:"), this);
    BookmarkLbl->setGeometry(DlgRect(240, 180, 120, 15));
    BookmarkLstBx = MakeList(this, DlgRect(240, 196, 272, 60));
    BookmarkLbl->setBuddy(BookmarkLstBx);
    HyperlinkChkBx = new QCheckBox(QStringLiteral("Insert as &hyperlink"), this);
    HyperlinkChkBx->setGeometry(DlgRect(240, 260, 140, 17));
    RelPosChkBx = new QCheckBox(QStringLiteral("Display &relative position"), this);
    RelPosChkBx->setGeometry(DlgRect(370, 260, 150, 17));
    RelPosChkBx->setEnabled(!Doc.EditedHeaderFooter);

    NotePnl = new QWidget(this);
    NotePnl->setGeometry(DlgRect(240, 56, 272, 230));
    auto* KindLbl = new QLabel(QStringLiteral("Note &kind:"), NotePnl);
    KindLbl->setGeometry(DlgRect(0, 3, 70, 15));
    NoteKindCmbBx = new QComboBox(NotePnl);
    NoteKindCmbBx->setGeometry(DlgRect(74, 0, 120, 22));
    NoteKindCmbBx->addItems({QStringLiteral("footnote"), QStringLiteral("endnote")});
    KindLbl->setBuddy(NoteKindCmbBx);
    NoteLbl = new QLabel(NotePnl);
    NoteLbl->setGeometry(DlgRect(0, 28, 200, 15));
    FootnoteLstBx = MakeList(NotePnl, DlgRect(0, 44, 272, 140));
    EndnoteLstBx = MakeList(NotePnl, DlgRect(0, 44, 272, 140));
    FormattedChkBx = new QCheckBox(QStringLiteral("Insert for&matted"), NotePnl);
    FormattedChkBx->setGeometry(DlgRect(0, 190, 130, 17));
    NoteHyperlinkChkBx = new QCheckBox(QStringLiteral("Insert as &hyperlink"), NotePnl);
    NoteHyperlinkChkBx->setGeometry(DlgRect(136, 190, 136, 17));

    // The presets of the language at the caret.
    FLanguage = Doc.LanguageAtCaret();
    TLangDateTimeFormatInfo* Entry = DateTimeFormatInfo().LangInfo(FLanguage);
    const TDateTime Now = NowDateTime();
    int DateSel = 0, TimeSel = 0;
    for (const TDateTimeFormatItem& Item : ListDateTimeFormats(*Entry, 1, true, Now)) {
        if (Item.Index == Entry->DefDateFmt) DateSel = int(FDateFormats.size());
        FDateFormats.push_back(Item.Format);
        DateLstBx->addItem(QString());
    }
    for (const TDateTimeFormatItem& Item : ListDateTimeFormats(*Entry, 2, true, Now)) {
        if (Item.Index == Entry->DefTimeFmt) TimeSel = int(FTimeFormats.size());
        FTimeFormats.push_back(Item.Format);
        TimeLstBx->addItem(WideToQString(FormatDateTimeLocaleW(AnsiToWide(Item.Format), FLanguage, Now)));
    }
    if (DateLstBx->count()) DateLstBx->setCurrentRow(DateSel);
    if (TimeLstBx->count()) TimeLstBx->setCurrentRow(TimeSel);
    CaseLstBx->setCurrentRow(0);
    NumFmtLstBx->setCurrentRow(0);

    // Styles by display name, the first heading style chosen.
    if (Doc.Styles) {
        std::vector<std::pair<AnsiString, int32_t>> Names;
        Doc.Styles->FillDisplayNames(Names);
        std::sort(Names.begin(), Names.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
        for (const auto& [Name, Index] : Names) {
            StyleLstBx->addItem(WideToQString(AnsiToWide(Name)));
            const TStyle* S = Doc.Styles->At(Index);
            if (S && BuiltInIdOfStyle(*S) == 1) StyleLstBx->setCurrentRow(StyleLstBx->count() - 1);
        }
    }
    Doc.RebuildFieldIndex();
    for (TField* B : Doc.Bookmarks) BookmarkLstBx->addItem(WideToQString(B->CodeText));
    if (BookmarkLstBx->count()) BookmarkLstBx->setCurrentRow(0);

    FillNoteLists();

    QObject::connect(FieldLstBx, &QListWidget::currentRowChanged, this, [this] { FieldLstBxClick(); });
    QObject::connect(NoteKindCmbBx, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { FieldLstBxClick(); });
    QObject::connect(FootnoteLstBx, &QListWidget::currentRowChanged, this, [this] { FieldLstBxClick(); });
    QObject::connect(EndnoteLstBx, &QListWidget::currentRowChanged, this, [this] { FieldLstBxClick(); });
    QObject::connect(NumFmtLstBx, &QListWidget::itemClicked, this, [this] { NumFmtLstBxClick(); });
    // A double click in an option list acts as OK.
    for (QListWidget* L : {CaseLstBx, NumFmtLstBx, DateLstBx, TimeLstBx, StyleLstBx, BookmarkLstBx, FootnoteLstBx,
                           EndnoteLstBx})
        QObject::connect(L, &QListWidget::itemDoubleClicked, this, [this, L] {
            ButtonClick(L);
            CheckModalResult();
        });

    FieldLstBx->blockSignals(true);
    FieldLstBx->setCurrentRow(std::clamp(FieldFormLastRow(), 0, FieldChoiceCount - 1));
    FieldLstBx->blockSignals(false);
    FieldLstBxClick();
}

int TFieldForm::Row() const { return std::clamp(FieldLstBx->currentRow(), 0, FieldChoiceCount - 1); }

uint8_t TFieldForm::ChosenType() const { return Choices[Row()].Type; }

TField* TFieldForm::NoteAt(bool Endnote, int Index) const {
    const auto& List = Endnote ? FEndnotes : FFootnotes;
    return Index >= 0 && size_t(Index) < List.size() ? List[size_t(Index)] : nullptr;
}

void TFieldForm::FillNoteLists() {
    // The print layout view shows each note's page: the pages are made first.
    if (FDoc.ViewMode == 0) FDoc.PaginateAll();
    FDoc.RebuildFieldIndex();
    for (TField* Ref : FDoc.FieldOrder) {
        if (Ref->Kind != fkNoteRef || !Ref->LinkedField) continue;
        TField* Body = Ref->LinkedField;
        TDocRange R = Body->Range;
        R.End = R.Start;
        R.End.Offset = FDoc.ParLength(R.Start.Par);
        WideString Text = FDoc.GetRangeTextW(R, 0);
        // The note's own number mark comes first in its text.
        while (!Text.empty() && Text.front() < u' ') Text.erase(0, 1);
        if (!Text.empty() && FDoc.FindFieldAt(Ref->Range.Start, nullptr, ftSymbol, fkField)) Text.erase(0, 1);
        else if (Ref->NoteFlags & nfAutoNumbered) {
            WideString Number(1, u'[');
            Number += AnsiToWide(Ref->NoteNumberText);
            Number += u"] ";
            Text.insert(0, Number);
        }
        Text = Trimmed(Text);
        if (Text.size() > 24) Text = Text.substr(0, 24) + u"...";
        if (FDoc.ViewMode == 0) {
            if (const int32_t Page = LaidOutPageNumber(FDoc, Ref->Range.Start)) {
                char Buf[32];
                std::snprintf(Buf, sizeof Buf, " (page %d)", int(Page));
                Text += AnsiToWide(Buf);
            }
        }
        const bool Endnote = Body->IsEndnote != 0;
        (Endnote ? FEndnotes : FFootnotes).push_back(Ref);
        (Endnote ? EndnoteLstBx : FootnoteLstBx)->addItem(WideToQString(Text));
    }
}

void TFieldForm::RefreshDateTexts() {
    const TDocProps& Props = FDoc.DocProps;
    TDateTime When = 0;
    switch (ChosenType()) {
    case ftCreateDate: When = Props.CreationTime; break;
    case ftSaveDate: When = Props.RevisionTime; break;
    case ftPrintDate: When = Props.PrintTime; break;
    default: break;
    }
    if (When == 0) When = NowDateTime();
    for (int I = 0; I < DateLstBx->count() && size_t(I) < FDateFormats.size(); ++I)
        DateLstBx->item(I)->setText(
            WideToQString(FormatDateTimeLocaleW(AnsiToWide(FDateFormats[size_t(I)]), FLanguage, When)));
}

void TFieldForm::FieldLstBxClick() {
    const TFieldChoice& C = Choices[Row()];
    DescrLbl->setText(QString::fromLatin1(C.Description) + QLatin1Char('.'));
    const bool Case = !(C.Options & foNoCase);
    FmtLbl->setVisible(Case);
    FmtBevel->setVisible(Case);
    CaseLstBx->setVisible(Case);
    NumFmtLstBx->setVisible(C.Options & foNumber);
    DateLstBx->setVisible(C.Options & foDate);
    TimeLstBx->setVisible(C.Options & foTime);
    StyleLbl->setVisible(C.Options & foStyle);
    StyleLstBx->setVisible(C.Options & foStyle);
    SearchPnl->setVisible(C.Options & foSearch);
    BookmarkLbl->setVisible(C.Options & foBookmark);
    BookmarkLstBx->setVisible(C.Options & foBookmark);
    HyperlinkChkBx->setVisible(C.Type == ftPageRef);
    RelPosChkBx->setVisible(C.Type == ftPageRef);
    NotePnl->setVisible(C.Type == ftNoteRef);

    const bool HasDefault = NumFmtLstBx->count() > 5;
    if (DefaultNumbering(C.Type)) {
        if (!HasDefault) NumFmtLstBx->addItem(QString::fromLatin1(DefaultNumberingItem));
        if (!FNumberClicked) NumFmtLstBx->setCurrentRow(5);
    } else if (HasDefault) {
        const bool WasDefault = NumFmtLstBx->currentRow() == 5;
        delete NumFmtLstBx->takeItem(5);
        if (WasDefault) NumFmtLstBx->setCurrentRow(-1);
    }
    if (NumFmtLstBx->currentRow() < 0) NumFmtLstBx->setCurrentRow(0);

    const bool Endnote = NoteKindCmbBx->currentIndex() == 1;
    NoteLbl->setText(Endnote ? QStringLiteral("Select end&note:") : QStringLiteral("Select foot&note:"));
    FootnoteLstBx->setVisible(!Endnote);
    EndnoteLstBx->setVisible(Endnote);

    Buttons->Buttons[0]->setEnabled(OkEnabled());
    if (C.Options & foDate) RefreshDateTexts();
}

bool TFieldForm::OkEnabled() const {
    const TFieldChoice& C = Choices[Row()];
    if ((C.Options & foBookmark) && BookmarkLstBx->count() == 0) return false;
    if (C.Type == ftNoteRef && FCodeCount == 1) {
        const QListWidget* L = NoteKindCmbBx->currentIndex() == 1 ? EndnoteLstBx : FootnoteLstBx;
        if (L->currentRow() < 0) return false;
    }
    return true;
}

void TFieldForm::NumFmtLstBxClick() { FNumberClicked = true; }

void TFieldForm::LoadCodes(uint8_t Type, const std::vector<WideString>& Codes) {
    if (Codes.empty()) return;
    const WideString& First = Codes.front();
    int Found = -1;
    for (int I = 0; I < FieldChoiceCount && Found < 0; ++I) {
        if (Choices[I].Type != Type) continue;
        FieldLstBx->setCurrentRow(I);
        const bool Switched = Choices[I].Switch[0] != 0;
        bool Matches = true;
        if (Type == ftFileName) Matches = Switched == HasSwitch(First, u'p');
        else if (Type == ftFileSize) Matches = Switched == HasSwitch(First, u'k');
        else if (Type == ftStyleRef && FDoc.Styles) {
            int32_t Style = -1;
            bool Number = false;
            AnsiString Name;
            ParseStyleRefFieldCode(*FDoc.Styles, First, Style, Number, Name);
            Matches = Switched == Number;
        }
        if (Matches) Found = I;
    }
    if (Found < 0) return;
    // The row's own set-up first; what the codes hold is chosen after it.
    FieldLstBxClick();
    auto SelectByText = [](QListWidget* L, const WideString& Text, bool NoCase) {
        L->setCurrentRow(-1);
        const QString Wanted = WideToQString(Text);
        for (int I = 0; I < L->count(); ++I)
            if (L->item(I)->text().compare(Wanted, NoCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0) {
                L->setCurrentRow(I);
                return;
            }
    };
    if (Type == ftStyleRef && FDoc.Styles) {
        AnsiString Common;
        bool Same = true, FromBottom = false;
        for (size_t I = 0; I < Codes.size(); ++I) {
            int32_t Style = -1;
            bool Number = false;
            AnsiString Name;
            const bool Bottom = ParseStyleRefFieldCode(*FDoc.Styles, Codes[I], Style, Number, Name);
            if (I == 0) FromBottom = Bottom;
            const TStyle* S = FDoc.Styles->At(Style);
            const AnsiString Shown = S ? S->DisplayName : Name;
            if (I == 0) Common = Shown;
            else if (Shown != Common) Same = false;
        }
        if (Same) SelectByText(StyleLstBx, AnsiToWide(Common), false);
        else StyleLstBx->setCurrentRow(-1);
        (FromBottom ? BottomRBtn : TopRBtn)->setChecked(true);
    }
    if (Type == ftPageRef) {
        bool Hyperlink = false, Position = false;
        AnsiString Name, Common;
        bool Same = true;
        for (size_t I = 0; I < Codes.size(); ++I) {
            bool H = false, P = false;
            ParsePageRefFieldCode(Codes[I], &H, &P, Name);
            if (I == 0) {
                Hyperlink = H;
                Position = P;
                Common = Name;
            } else if (Name != Common) Same = false;
        }
        HyperlinkChkBx->setChecked(Hyperlink);
        RelPosChkBx->setChecked(Position);
        if (Same) SelectByText(BookmarkLstBx, AnsiToWide(Common), false);
        else BookmarkLstBx->setCurrentRow(-1);
    }
    if (Type == ftNoteRef) {
        bool Hyperlink = false, Formatted = false;
        AnsiString Name, Common;
        bool Same = true;
        for (size_t I = 0; I < Codes.size(); ++I) {
            bool H = false, F = false;
            ParseRefFieldCode(WideToAnsi(Codes[I]), &H, &F, Name);
            if (I == 0) {
                Hyperlink = H;
                Formatted = F;
                Common = Name;
            } else if (Name != Common) Same = false;
        }
        FormattedChkBx->setChecked(Formatted);
        NoteHyperlinkChkBx->setChecked(Hyperlink);
        FootnoteLstBx->setCurrentRow(-1);
        EndnoteLstBx->setCurrentRow(-1);
        if (Same && !Common.empty()) {
            const QString Wanted = WideToQString(AnsiToWide(Common));
            for (int Kind = 0; Kind < 2; ++Kind) {
                const auto& List = Kind ? FEndnotes : FFootnotes;
                for (size_t I = 0; I < List.size(); ++I) {
                    TDocPos At = List[I]->Range.Start;
                    TField* B = FDoc.FindFieldAt(At, nullptr, 255, fkBookmark);
                    if (!B || WideToQString(B->CodeText).compare(Wanted, Qt::CaseInsensitive) != 0) continue;
                    NoteKindCmbBx->setCurrentIndex(Kind);
                    (Kind ? EndnoteLstBx : FootnoteLstBx)->setCurrentRow(int(I));
                    Kind = 2;
                    break;
                }
            }
        }
    }
    const uint8_t Options = Choices[Found].Options;
    if (Options & (foDate | foTime)) {
        const AnsiString Picture = DateTimePictureOf(First);
        const auto& Formats = (Options & foDate) ? FDateFormats : FTimeFormats;
        QListWidget* L = (Options & foDate) ? DateLstBx : TimeLstBx;
        for (size_t I = 0; I < Formats.size(); ++I)
            if (!Picture.empty() && (Formats[I] == Picture || ExpandLocaleDateFormat(Formats[I]) == Picture)) {
                L->setCurrentRow(int(I));
                break;
            }
    }
    if (Options & foNumber) {
        // The format switch's word, in the order of the list (1 alphabetic ... 4 ROMAN).
        const int32_t Kind = NumberFormatKindOf(First, 255);
        const int Item = Kind >= 1 && Kind <= 4 ? int(Kind) : DefaultNumbering(Type) ? 5 : 0;
        NumFmtLstBx->setCurrentRow(Item);
    }
    if (!(Options & foNoCase)) {
        CaseLstBx->setCurrentRow(CaseItemOf(First));
    }
    Buttons->Buttons[0]->setEnabled(OkEnabled());
}

void TFieldForm::BuildCodes(std::vector<WideString>& Codes) {
    const TFieldChoice& C = Choices[Row()];
    for (WideString& Code : Codes) {
        const WideString Old = Code;
        WideString Out;
        AddPart(Out, AnsiToWide(C.Switch));
        if (C.Options & foStyle) {
            if (QListWidgetItem* Item = StyleLstBx->currentItem())
                AddPart(Out, Quoted(QStringToWide(Item->text())));
            else if (FDoc.Styles && !Old.empty()) {
                int32_t Style = -1;
                bool Number = false;
                AnsiString Name;
                ParseStyleRefFieldCode(*FDoc.Styles, Old, Style, Number, Name);
                const TStyle* S = FDoc.Styles->At(Style);
                const AnsiString Shown = S ? S->DisplayName : Name;
                if (!Shown.empty()) AddPart(Out, Quoted(AnsiToWide(Shown)));
            }
        }
        if ((C.Options & foSearch) && BottomRBtn->isChecked()) AddPart(Out, u"\\l");
        if (C.Options & foBookmark) {
            if (QListWidgetItem* Item = BookmarkLstBx->currentItem())
                AddPart(Out, Quoted(QStringToWide(Item->text())));
            else if (!Old.empty()) {
                AnsiString Name;
                ParsePageRefFieldCode(Old, nullptr, nullptr, Name);
                if (!Name.empty()) AddPart(Out, Quoted(AnsiToWide(Name)));
            }
        }
        if (C.Type == ftPageRef) {
            if (HyperlinkChkBx->isChecked()) AddPart(Out, u"\\h");
            if (RelPosChkBx->isChecked()) AddPart(Out, u"\\p");
        }
        if (C.Options & (foDate | foTime)) {
            const bool Date = C.Options & foDate;
            const QListWidget* L = Date ? DateLstBx : TimeLstBx;
            const auto& Formats = Date ? FDateFormats : FTimeFormats;
            const int I = L->currentRow();
            if (I >= 0 && size_t(I) < Formats.size())
                AddPart(Out, u"\\@ " + Quoted(EscapeFieldArg(AnsiToWide(ExpandLocaleDateFormat(Formats[size_t(I)])))));
        }
        if (!(C.Options & foNoCase) && CaseLstBx->currentRow() > 0)
            AddPart(Out, u"\\* " + AnsiToWide(CaseWords[CaseLstBx->currentRow()]));
        if ((C.Options & foNumber) && NumFmtLstBx->currentRow() >= 0 && NumFmtLstBx->currentRow() < 5)
            AddPart(Out, u"\\* " + AnsiToWide(NumberWords[NumFmtLstBx->currentRow()]));
        if (C.Type == ftNoteRef) {
            const bool Endnote = NoteKindCmbBx->currentIndex() == 1;
            AnsiString Name;
            if (TField* Ref = NoteAt(Endnote, (Endnote ? EndnoteLstBx : FootnoteLstBx)->currentRow()))
                Name = RefNoteBookmark(FDoc, *Ref);
            if (Name.empty() && !Old.empty()) ParseRefFieldCode(WideToAnsi(Old), nullptr, nullptr, Name);
            WideString Part = Quoted(AnsiToWide(Name));
            if (FormattedChkBx->isChecked()) Part += u" \\f";
            if (NoteHyperlinkChkBx->isChecked()) Part += u" \\h";
            AddPart(Out, Part);
        }
        AddPart(Out, u"\\* MERGEFORMAT");
        Code = Out;
    }
    FieldFormLastRow() = Row();
}

void TFieldForm::ButtonClick(QObject* Sender) {
    // A double click in a list counts as OK only while OK may be pressed.
    if (!IsDlgButton(Sender, 0) && !IsDlgButton(Sender, 1) && !OkEnabled()) {
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool ChooseFieldCode(TDoc& Doc, uint8_t& Type, std::vector<WideString>& Codes) {
    if (Codes.empty()) Codes.emplace_back();
    TFieldForm Form(Doc, int(Codes.size()));
    if (Type != 255) Form.LoadCodes(Type, Codes);
    if (Form.ShowModal() != mrOk) return false;
    Type = Form.ChosenType();
    Form.BuildCodes(Codes);
    return true;
}

AnsiString RefNoteBookmark(TDoc& Doc, TField& Reference) {
    Doc.RebuildFieldIndex();
    if (TField* B = Doc.FindFieldAt(Reference.Range.Start, nullptr, 255, fkBookmark)) return WideToAnsi(B->CodeText);
    // A reference without a bookmark gets one of its own, named by the first
    // free number, so that the field has something to point at.
    AnsiString Name;
    for (int32_t N = 1;; ++N) {
        Name = "_Ref" + std::to_string(N);
        if (!Doc.FindBookmark(Name)) break;
    }
    TDocRange Range;
    Doc.GetFieldRange(Reference, Range);
    const TDocPos Caret = Doc.Caret;
    TPooledFragment Saved = AcquirePooledFragment();
    Saved->AssignMemory(*Doc.Selection);
    Doc.Selection->SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
    Doc.PerformEdit(28, {&Name});
    Doc.Selection->AssignMemory(*Saved);
    Doc.Caret = Caret;
    Doc.RebuildFieldIndex();
    return Doc.FindBookmark(Name) ? Name : AnsiString();
}

} // namespace qv
