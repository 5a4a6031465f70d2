// The word-completion and clip name popups.
#include "layout/TypingPopupForm.h"

#include "document/Doc.h"
#include "files/DocFormats.h"
#include "foundation/DialogSupport.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Utils.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "layout/Caret.h"
#include "layout/DocForm.h"
#include "foundation/MsgBox.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "shell/Sounds.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Both popups are created on first use and kept here after hiding, so a non-null pointer doesn't
// mean a popup is on screen. The matching Shown flags carry that, and they must change together
// with show and hide.
TZuzedIrudForm* CompletionForm = nullptr;
bool CompletionShown = false;
// Passed to ArrangeCompletionList each time the list is rebuilt, so a choice can outlast new
// keystrokes; hiding the popup clears it.
std::string CompletionChosen;
TReplaceClipFileNameForm* ClipForm = nullptr;
bool ClipShown = false;
// True only while PreviewClick runs. It makes HideClipNamePopup do nothing, so the popup survives
// whatever the preview triggers.
bool ClipPreviewing = false;
TPicturePreviewHook PicturePreview;

constexpr int32_t ZuzedIrudSuggestionSound = 2190;

// Entries must be lower case and include the dot, because IsPictureClip lowers the path before
// comparing endings.
const char* const PictureExtensions[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".wmf", ".emf"};

// Looks only at the end of the name, never at the file's content: "a/Logo.PNG" becomes
// "a/logo.png" and matches ".png". The cast to unsigned char matters because tolower is undefined
// for negative char values, which non-ASCII bytes can be.
bool IsPictureClip(const std::string& Path) {
    std::string Lower = Path;
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    for (const char* Ext : PictureExtensions) {
        const std::string E(Ext);
        // The size test comes first, since a path shorter than the extension would make the
        // subtraction wrap around.
        if (Lower.size() >= E.size() && Lower.compare(Lower.size() - E.size(), E.size(), E) == 0) return true;
    }
    return false;
}

// The attribute has to be set before show(), otherwise opening the popup could take activation
// from the window being typed in.
void ShowWithoutActivating(QWidget& Form) {
    Form.setAttribute(Qt::WA_ShowWithoutActivating);
    Form.show();
}

} // namespace

// The window refuses focus, so typing continues in the document while the popup floats above it.
// User actions on the list go back through ForwardKey rather than being handled here.
TTypingPopupForm::TTypingPopupForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    QPalette P = palette();
    P.setColor(QPalette::Window, P.color(QPalette::ToolTipBase));
    setPalette(P);
    setAutoFillBackground(true);
    // The frame is created before the list, which puts it lower in the stacking order; it later
    // covers the whole form and would hide the list otherwise.
    A = new QFrame(this);
    A->setFrameShape(QFrame::Box);
    LstBx = new QListWidget(this);
    LstBx->setFocusPolicy(Qt::NoFocus);
    LstBx->setUniformItemSizes(true);
    LstBx->installEventFilter(this);
    connect(LstBx, &QListWidget::itemDoubleClicked, this, [this] { LstBxDblClick(); });
}

// A double click counts as Enter on the current row: key code 13 goes to the handler, if one is
// set.
void TTypingPopupForm::LstBxDblClick() {
    if (ForwardKey) ForwardKey(13);
}

// Translates Return and Enter to 13 and Escape to 27. Returning true stops the list from also
// acting on them, even when no handler is set; other keys take the normal route.
bool TTypingPopupForm::eventFilter(QObject* Object, QEvent* Event) {
    if (Object == LstBx && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            if (ForwardKey) ForwardKey(13);
            return true;
        }
        if (Key == Qt::Key_Escape) {
            if (ForwardKey) ForwardKey(27);
            return true;
        }
    }
    return QWidget::eventFilter(Object, Event);
}

// ---------------------------------------------------------------------------
// Word completion

TZuzedIrudForm* WordCompletionForm() { return CompletionForm; }
bool WordCompletionPopupShown() { return CompletionShown; }
std::string& LastChosenCompletion() { return CompletionChosen; }

// Serves both to open the popup and to refresh it while it is visible. The order is fixed: measure
// the text, size the form, place it, then arrange the proposals, because arranging needs to know
// whether the popup ended up above the caret.
void ShowWordCompletionPopup(TWordCompletionRequest& R) {
    if (R.Proposals.empty()) {
        HideWordCompletionPopup();
        return;
    }
    if (!CompletionForm) CompletionForm = new TZuzedIrudForm;
    TZuzedIrudForm& F = *CompletionForm;
    QFont Font(QString::fromStdString(R.FontFace));
    // The helper's result is negated to get a pixel height, and the floor of 1 is there because Qt
    // rejects sizes of zero or less.
    Font.setPixelSize(std::max(1, HalfPointsToFontHeight(CompletionFontHalfPoints(R.FontHalfPoints)) * -1));
    Font.setBold(R.Bold);
    Font.setItalic(R.Italic);
    F.LstBx->setFont(Font);
    const QFontMetrics Metrics(Font);
    int32_t Widest = 0;
    for (const std::string& P : R.Proposals) Widest = std::max<int32_t>(Widest, Metrics.horizontalAdvance(QString::fromStdString(P)));
    const int32_t ItemHeight = std::max(1, Metrics.height());
    const int32_t Screen = ScreenHeight > 0 ? ScreenHeight : 1080;
    const int32_t ScrollWidth = F.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    TCompletionListSize Size = MeasureCompletionList(Widest, ItemHeight, int32_t(R.Proposals.size()), Screen, ScrollWidth);
    // The list box's own frame and item margins come on top of the text: the
    // list grows to hold its widest item and its rows, so that no proposal is cut
    // and no horizontal scroll bar takes the place of a row.
    F.LstBx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This first fill is only for measuring: the size hints below need real items in the final
    // font.
    F.LstBx->clear();
    for (const std::string& P : R.Proposals) F.LstBx->addItem(QString::fromStdString(P));
    const int32_t Frame = 2 * F.LstBx->frameWidth();
    const int32_t NeededWidth = F.LstBx->sizeHintForColumn(0) + Frame + (Size.ScrollBar ? ScrollWidth : 0);
    const int32_t NeededHeight = Size.VisibleItems * std::max(ItemHeight, F.LstBx->sizeHintForRow(0)) + Frame;
    // Form and list grow by the same amount, which keeps the margin between them. With a list of
    // 120, a form of 124 and 130 needed, they become 130 and 134.
    if (NeededWidth > Size.ListWidth) {
        Size.FormWidth += NeededWidth - Size.ListWidth;
        Size.ListWidth = NeededWidth;
    }
    if (NeededHeight > Size.ListHeight) {
        Size.FormHeight += NeededHeight - Size.ListHeight;
        Size.ListHeight = NeededHeight;
    }

    TPopupPlaceRequest Place;
    Place.WorkArea = R.Caret.WorkArea;
    Place.CaretTop = R.Caret.Top;
    Place.CaretBottom = R.Caret.Top + R.Caret.Height;
    // Moves left from the caret to the start of the typed word, then 5 pixels more: a caret at 300
    // with an offset of 40 gives 255.
    Place.X = R.Caret.X - R.WordStartOffset - 5;
    Place.Width = Size.FormWidth;
    Place.Height = Size.FormHeight;
    Place.Visible = F.isVisible();
    Place.CurrentLeft = F.x();
    Place.CurrentTop = F.y();
    const TPopupPlace At = PlaceTypingPopup(Place);
    const int32_t Selected = ArrangeCompletionList(R.Proposals, At.Above, CompletionChosen);

    // Filled again from the proposals as they stand after arranging, so that Selected points to
    // the right row.
    F.LstBx->clear();
    for (const std::string& P : R.Proposals) F.LstBx->addItem(QString::fromStdString(P));
    F.LstBx->setCurrentRow(Selected);
    F.LstBx->setVerticalScrollBarPolicy(Size.ScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    F.setFixedSize(Size.FormWidth, Size.FormHeight);
    F.A->setGeometry(0, 0, Size.FormWidth, Size.FormHeight);
    F.LstBx->setGeometry(2, 2, Size.ListWidth, Size.ListHeight);
    F.move(At.Left, At.Top);
    // Tested before showing, so the sound marks the opening and isn't repeated at each refresh.
    if (!F.isVisible()) {
        PlayEventSound(ZuzedIrudSuggestionSound);
        if (SoundManager()) SoundManager()->KeepCurrentSound = true;   // heard whole
    }
    ShowWithoutActivating(F);
    CompletionShown = true;
}

// Can be called at any time, even before the form exists. The remembered choice is dropped, so the
// next popup starts without one.
void HideWordCompletionPopup() {
    if (CompletionForm && CompletionShown) CompletionForm->hide();
    CompletionShown = false;
    CompletionChosen.clear();
}

// Builds the request from the document's caret and hands it to ShowWordCompletionPopup. Proposals
// arrive in the default code page and are converted to UTF-8; PrefixOffset is a byte position in
// the caret's paragraph.
void ShowWordCompletionAtCaret(TDoc& Doc, const std::vector<std::string>& Proposals, int32_t PrefixOffset,
                               std::function<void(int32_t Key)> Forward) {
    TDocForm* Window = Doc.Window;
    if (!Window || Proposals.empty()) {
        HideWordCompletionPopup();
        return;
    }
    TCaretGeometry& G = CaretGeometryOf(Doc);
    // Must come before position, size or format is read from G, which may be out of date until
    // then.
    if (!G.Valid) Doc.ComputeCaretRect();
    TWordCompletionRequest R;
    for (const std::string& P : Proposals) R.Proposals.push_back(WideToUtf8(CodePageToWide(P, DefaultCodePage)));
    const int32_t Face = G.Format[csFont];
    const TFontManager& Fonts = FontManager();
    // The format holds an index into the font table; a negative index, one past the end or an
    // empty slot falls back to Arial.
    R.FontFace = Face >= 0 && size_t(Face) < Fonts.Fonts.size() && Fonts.Fonts[size_t(Face)] ? Fonts.Fonts[size_t(Face)]->FaceName
                                                                                             : std::string("Arial");
    // Sizes are in half points, so the fallback 24 means 12 points. Zoom is then applied with a
    // minimum of 10: 24 at 150 gives 36, and at 5 gives 2.
    const int32_t Size = G.Format[csSize] > 0 ? G.Format[csSize] : 24;
    R.FontHalfPoints = std::max(1, Size * std::max(10, Doc.EffectiveZoom) / 100);
    R.Bold = G.Format[csBold] > 0;
    R.Italic = G.Format[csItalic] > 0;
    // Turns document coordinates into window coordinates by adding the view's corner and
    // subtracting the scroll position, then into screen coordinates, which a top-level popup
    // needs.
    const QPoint At = Window->mapToGlobal(QPoint(Window->ViewRect.Left + G.X - Doc.ScrollOrigin.X,
                                                 Window->ViewRect.Top + G.Y - Doc.ScrollOrigin.Y));
    R.Caret.X = At.x();
    R.Caret.Top = At.y();
    R.Caret.Height = std::max(1, G.Size.Height);
    GetWorkArea(R.Caret.WorkArea);
    // The popup's left edge stands under the start of the typed prefix.
    if (const TPar* P = Doc.Par(Doc.Caret.Par); P && PrefixOffset >= 0 && PrefixOffset < Doc.Caret.Offset) {
        // Measures the typed prefix at the document's zoomed size, not the list's own font size,
        // because the distance is one in the document. With the caret at 12 and the prefix at 8,
        // four bytes are measured.
        QFont Font(QString::fromStdString(R.FontFace));
        Font.setPixelSize(std::max(1, HalfPointsToFontHeight(R.FontHalfPoints) * -1));
        const std::string Typed(reinterpret_cast<const char*>(P->TextBytes().Data) + PrefixOffset, size_t(Doc.Caret.Offset - PrefixOffset));
        R.WordStartOffset = QFontMetrics(Font).horizontalAdvance(QString::fromStdU16String(CodePageToWide(Typed, DefaultCodePage)));
    }
    ShowWordCompletionPopup(R);
    // Set after showing because the form may only have been created by that call. Each call
    // replaces the previous handler.
    if (CompletionForm) CompletionForm->ForwardKey = std::move(Forward);
}

// Returns the choice in the default code page, the reverse of the conversion made for display.
// Without a current row the first one counts; a hidden popup gives an empty string.
std::string WordCompletionChoice() {
    if (!CompletionShown || !CompletionForm) return {};
    const QListWidgetItem* Item = CompletionForm->LstBx->currentItem();
    if (!Item && CompletionForm->LstBx->count() > 0) Item = CompletionForm->LstBx->item(0);
    return Item ? WideToCodePage(Item->text().toStdU16String(), DefaultCodePage) : std::string();
}

// The clip popup stays open if a preview is running.
void HideTypingPopupLists() {
    HideWordCompletionPopup();
    HideClipNamePopup();
}

// ---------------------------------------------------------------------------
// Clip names

TReplaceClipFileNameForm::TReplaceClipFileNameForm() {
    MainLbl = new QLabel(this);
    MainLbl->setFont(QFont("Arial"));
    LstBx->setFont(QFont("Arial"));
    PreviewBtn = new QToolButton(this);
    PreviewBtn->setToolTip("Preview");
    PreviewBtn->setText("...");
    const int32_t Side = ScaleToUIFont(26);
    PreviewBtn->setFixedSize(Side, Side);
    connect(PreviewBtn, &QToolButton::clicked, this, [this] { PreviewClick(); });
}

TReplaceClipFileNameForm* ClipNameForm() { return ClipForm; }
bool ClipNamePopupShown() { return ClipShown; }
void SetPicturePreviewHook(TPicturePreviewHook Hook) { PicturePreview = std::move(Hook); }

namespace {

// Shared by typed lookups and folder listings. Items is taken by value because it is sorted here.
// Returns true only if the popup is shown, and an empty list hides it.
bool ShowClipItems(std::vector<std::string> Items, const TTypingPopupCaret& Caret, int32_t ReplaceLength) {
    if (Items.empty()) {
        HideClipNamePopup();
        return false;
    }
    if (!ClipForm) ClipForm = new TReplaceClipFileNameForm;
    TReplaceClipFileNameForm& F = *ClipForm;
    std::sort(Items.begin(), Items.end());
    // The first item after sorting decides for the whole list whether it is treated as folders,
    // which have no preview button, or as clips.
    const bool Folder = IsClipFolderItem(Items.front());
    F.MainLbl->setText(ClipPopupLabel(Folder));
    F.MainLbl->adjustSize();
    F.MainLbl->move(ScaleToUIFont(5), ScaleToUIFont(4));
    F.PreviewBtn->setVisible(!Folder);
    int32_t Width;
    if (Folder) {
        Width = F.MainLbl->x() + F.MainLbl->width() + ScaleToUIFont(10);
    } else {
        F.PreviewBtn->move(F.MainLbl->x() + F.MainLbl->width() + ScaleToUIFont(10), ScaleToUIFont(2));
        Width = F.PreviewBtn->x() + F.PreviewBtn->width() + ScaleToUIFont(5);
    }
    F.PictureItems = false;
    if (!Folder)
        for (const std::string& Item : Items)
            if (Item.find("/Images/") != std::string::npos || Item.find("/Symbols/") != std::string::npos) F.PictureItems = true;
    // Read before the list is cleared, so the same caption can be selected again after a refresh.
    const QString Previous = F.LstBx->currentItem() ? F.LstBx->currentItem()->text() : QString();
    // Kept in the same order as the rows, because PreviewClick uses the row number as an index
    // into Items.
    F.Items = Items;
    F.LstBx->clear();
    for (const std::string& Item : Items) F.LstBx->addItem(QString::fromStdString(ClipItemCaption(Item)));
    const int32_t ItemHeight = ScaleToUIFont(16);
    const int32_t Screen = ScreenHeight > 0 ? ScreenHeight : 1080;
    // At most two fifths of the screen height is used for rows: 1080 * 2 / 5 is 432, which at a
    // row height of 16 allows 27 rows.
    const int32_t Visible = std::min<int32_t>(Screen * 2 / 5 / ItemHeight, int32_t(Items.size()));
    const int32_t ListTop = std::max(F.MainLbl->y() + F.MainLbl->height(), Folder ? 0 : F.PreviewBtn->y() + F.PreviewBtn->height()) + ScaleToUIFont(2);
    const int32_t ListHeight = Visible * ItemHeight + 4;
    const auto Found = F.LstBx->findItems(Previous, Qt::MatchExactly);
    // If the earlier caption is gone, the first row is selected; if several rows share it, the
    // first match wins.
    F.LstBx->setCurrentRow(Found.isEmpty() ? 0 : F.LstBx->row(Found.front()));
    const int32_t Height = ScaleToUIFont(4) + ListTop + ListHeight;
    F.setFixedSize(Width, Height);
    F.A->setGeometry(0, 0, Width, Height);
    F.LstBx->setGeometry(ScaleToUIFont(4), ListTop, Width - ScaleToUIFont(8), ListHeight);
    TPopupPlaceRequest Place;
    Place.WorkArea = Caret.WorkArea;
    Place.CaretTop = Caret.Top;
    Place.CaretBottom = Caret.Top + Caret.Height;
    Place.X = Caret.X;
    Place.Width = Width;
    Place.Height = Height;
    Place.Visible = F.isVisible();
    Place.CurrentLeft = F.x();
    Place.CurrentTop = F.y();
    // The left is set only when the popup opens.
    if (Place.Visible) Place.X = F.x();
    const TPopupPlace At = PlaceTypingPopup(Place);
    F.move(At.Left, At.Top);
    // A negative length means no new one was given, so the form keeps the value from the last
    // typed lookup.
    if (ReplaceLength >= 0) F.ReplaceLength = ReplaceLength;
    ShowWithoutActivating(F);
    ClipShown = true;
    return true;
}

} // namespace

bool ShowClipNamePopup(const std::string& TextBeforeCaret, const TTypingPopupCaret& Caret) {
    // Only the last 260 bytes are parsed: a text of 300 bytes is cut to start at 40.
    const std::string Tail = TextBeforeCaret.size() > 260 ? TextBeforeCaret.substr(TextBeforeCaret.size() - 260) : TextBeforeCaret;
    const TClipTyping Typing = ParseClipTyping(Tail);
    if (!Typing.Show) {
        HideClipNamePopup();
        return false;
    }
    return ShowClipItems(FindClipItems(Typing), Caret, Typing.ReplaceLength);
}

bool ShowClipNamePopupAtCaret(TDoc& Doc) {
    TDocForm* Window = Doc.Window;
    const TPar* P = Doc.Par(Doc.Caret.Par);
    if (!Window || !P || Doc.HasSelection()) {
        HideClipNamePopup();
        return false;
    }
    // The offset is clamped to the paragraph before its bytes are copied, so the range stays
    // inside the text. An offset of 500 in a long enough paragraph copies bytes 240 to 499.
    const int32_t End = std::clamp(Doc.Caret.Offset, 0, P->Length());
    const int32_t Start = std::max(0, End - 260);
    const std::string Typed(reinterpret_cast<const char*>(P->TextBytes().Data) + Start, size_t(End - Start));
    TCaretGeometry& G = CaretGeometryOf(Doc);
    if (!G.Valid) Doc.ComputeCaretRect();
    const QPoint At = Window->mapToGlobal(QPoint(Window->ViewRect.Left + G.X - Doc.ScrollOrigin.X,
                                                 Window->ViewRect.Top + G.Y - Doc.ScrollOrigin.Y));
    TTypingPopupCaret Caret;
    Caret.X = At.x();
    Caret.Top = At.y();
    Caret.Height = std::max(1, G.Size.Height);
    GetWorkArea(Caret.WorkArea);
    return ShowClipNamePopup(Typed, Caret);
}

bool ShowClipFolderPopup(const std::vector<std::string>& Clips, const TTypingPopupCaret& Caret) {
    if (Clips.empty()) {
        // The popup is hidden before the message box appears, so it doesn't stay on top of it.
        HideClipNamePopup();
        ShowInfoBox("This folder is empty.");
        return false;
    }
    // Passes -1 because nothing new was typed: the stored replace length must still describe the
    // text before the caret.
    return ShowClipItems(Clips, Caret, -1);
}

void HideClipNamePopup() {
    // Nothing is remembered about a call ignored here; the popup stays until a later call hides
    // it.
    if (ClipPreviewing) return;
    if (ClipForm && ClipShown) ClipForm->hide();
    ClipShown = false;
}

// Does nothing without a valid row or on a folder. Pictures are passed to the hook by path with a
// null bitmap; other clips are loaded as documents and painted first.
void TReplaceClipFileNameForm::PreviewClick() {
    const int32_t Row = LstBx->currentRow();
    if (Row < 0 || size_t(Row) >= Items.size() || IsClipFolderItem(Items[size_t(Row)])) return;
    // A copy, so the path stays valid if Items is refilled while the preview runs.
    const std::string Path = Items[size_t(Row)];
    ClipPreviewing = true;
    // The destructor resets the flag on every way out, including a failed load; if it stayed set,
    // the popup could no longer be hidden.
    struct TDone {
        ~TDone() { ClipPreviewing = false; }
    } Done;
    if (!IsPictureClip(Path)) {
        TDocPreviewer Previewer;
        if (!Previewer.LoadDocument(Path, dfDetect)) return;
        auto Bitmap = std::make_unique<TServiceBitmap>(1, 1);
        Previewer.PaintToBitmap(*Bitmap, false);
        // The bitmap is freed when this block ends, so the hook must not keep the pointer after
        // returning.
        if (PicturePreview) PicturePreview(Bitmap.get(), Path);
    } else if (PicturePreview) {
        PicturePreview(nullptr, Path);
    }
}

} // namespace qv
