/*
 * Previews documents and pictures inside the file dialogs and in separate modal windows.
 * TFilePreviewPanel receives a path in PreviewFile, loads a document or picture into its members,
 * and lets ShowResult switch the visible parts; the paint box then draws through RenderPreview.
 * The larger view uses TImagePreviewForm for pictures and TDocPreviewForm for a second copy of the
 * document, which is read on first use and kept until the panel loads again. A document must pass
 * through FpLayOut before FpPaintDoc can draw it, and painting changes its view size and scroll
 * origin.
 */
#include "shell/FilePreviewForm.h"

#include "document/Doc.h"
#include "document/Sections.h"
#include "document/ViewState.h"
#include "files/DocOpen.h"
#include "foundation/DateFormats.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "layout/LineLayout.h"
#include "layout/ViewGeometry.h"
#include "platform/GdiQt.h"
#include "platform/Screen.h"
#include "shell/DocDisp.h"
#include "shell/EncPswdForOpeningForm.h"
#include "shell/ExOpenDlg.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace qv {

// When this is set, FpRunModal hands the window to it and returns without running the modal loop.
std::function<void(QWidget& Window)> PreviewWindowScript;

namespace {

// The format id for which the properties preview is reduced to the creation date.
constexpr int32_t FpPlainTextFormat = 6;
// 22 inches at 1440 twips per inch. The readable and properties previews use this height so that
// page breaks seldom interrupt the text.
constexpr int32_t FpTallPageTwips = 31680;
const QColor FpNavy(0, 0, 128), FpSilver(0xC0, 0xC0, 0xC0);

// Points to a window on the stack of ShowPicturePreview and is valid only while that function
// runs; null otherwise.
QWidget* FpCurrentPictureWindow = nullptr;

// A ".desktop" link or a symbolic link that leads to a folder.
bool FpIsFolderShortcut(const std::string& Path) {
    const QFileInfo Info(QString::fromStdString(Path));
    // A symbolic link is decided by its target alone, so a link to a file is no folder shortcut
    // even if its name ends in ".desktop".
    if (Info.isSymLink()) return QFileInfo(Info.symLinkTarget()).isDir();
    if (Info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) != 0) return false;
    // The drop reader resolves the link. Getting the same path back means it led nowhere else, and
    // that does not count as a shortcut.
    const std::vector<std::string> Targets = ReadDroppedFiles({Path}, 0);
    return !Targets.empty() && Targets.front() != Path && FolderExists(Targets.front());
}

// RTF text of one line of the properties preview.
std::string FpRtfEscape(const std::string& Text) {
    // Escapes bytes for RTF. Backslashes and braces get a leading backslash, because they would
    // otherwise start commands or groups; control bytes and those from 0x80 up become hex escapes,
    // so 0xE9 turns into \'e9.
    std::string Out;
    for (unsigned char C : Text) {
        if (C == '\\' || C == '{' || C == '}') {
            Out += '\\';
            Out += char(C);
        } else if (C >= 0x80 || C < 0x20) {
            char Hex[8];
            // The unsigned type of C keeps this at two hex digits. With a signed char, high bytes
            // would be sign-extended and overflow the escape.
            std::snprintf(Hex, sizeof Hex, "\\'%02x", C);
            Out += Hex;
        } else {
            Out += char(C);
        }
    }
    return Out;
}

// Unicode text as RTF: characters outside ASCII as \u escapes.
std::string FpRtfEscape(const WideString& Text) {
    std::string Out;
    for (char16_t C : Text) {
        // ASCII goes through the byte version so that braces and backslashes are still escaped.
        if (C < 0x80) Out += FpRtfEscape(std::string(1, char(C)));
        else Out += "\\u" + std::to_string(int16_t(C)) + "?";
    }
    return Out;
}

// Writes one label and value pair. The overload of FpRtfEscape is picked by the value's type, and
// cf1 and cf2 refer to the navy and silver entries of the colour table in FpPropertiesRtf, so the
// numbers depend on the order there.
template <typename TText> void FpAddPropertyLine(std::string& Rtf, const std::string& Label, const TText& Value) {
    Rtf += "{\\b\\cf1 " + FpRtfEscape(Label) + "}\\tab ";
    if (Value.empty()) Rtf += "{\\cf2 (None)}";
    else Rtf += "{\\cf0 " + FpRtfEscape(Value) + "}";
    Rtf += "\\par\\par\n";
}

// The lines of the properties preview, as RTF for a page of the given width.
std::string FpPropertiesRtf(const TDocProps& P, int32_t Format, int32_t PageWidthTwips) {
    const int32_t Margin = PixelsToTwips(7);
    std::string Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue128;"
                      "\\red192\\green192\\blue192;}";
    // The indent pair \li1728\fi-1728 makes a hanging indent of 1.2 inches: labels start at the
    // margin, while values and their wrapped lines stand in one column. \fs18 counts half points,
    // which gives 9-point text.
    Rtf += "\\paperw" + std::to_string(PageWidthTwips) + "\\paperh" + std::to_string(FpTallPageTwips) + "\\margl" +
           std::to_string(Margin) + "\\margr" + std::to_string(Margin) + "\\margt" + std::to_string(Margin) +
           "\\margb" + std::to_string(Margin) + "\\pard\\li1728\\fi-1728\\plain\\f0\\fs18\n";
    const bool Text = Format == FpPlainTextFormat;
    if (!Text) {
        // The table holds pointers into P rather than copies, and the loop below prints the lines
        // in this order.
        const std::pair<const char*, const WideString*> Lines[] = {
            {"Title:", &P.Title},       {"Subject:", &P.Subject},   {"Author:", &P.Author},
            {"Manager:", &P.Manager},   {"Company:", &P.Company},   {"Category:", &P.Category},
            {"Keywords:", &P.Keywords}, {"Comment:", &P.Comments}};
        for (const auto& [Label, Value] : Lines) FpAddPropertyLine(Rtf, Label, *Value);
    }
    // A time of 0 stands for no date and is shown as "(None)".
    FpAddPropertyLine(Rtf, "Created on:", P.CreationTime != 0 ? DateTimeToLocaleText(P.CreationTime) : std::string());
    // The modification lines appear only when the date differs from the creation date, and the
    // last author is left out when empty.
    if (!Text && P.RevisionTime != 0 && P.RevisionTime != P.CreationTime) {
        FpAddPropertyLine(Rtf, "Last modified on:", DateTimeToLocaleText(P.RevisionTime));
        if (!P.LastAuthor.empty()) FpAddPropertyLine(Rtf, "Last modified by:", P.LastAuthor);
    }
    if (!Text && P.RevisionNumber > 0) FpAddPropertyLine(Rtf, "Revision number:", std::to_string(P.RevisionNumber));
    return Rtf + "}";
}

// Opens a file quietly for a preview: no question but an encrypted document's
// password, no message, no status text. Null when it cannot be read.
std::unique_ptr<TDoc> FpOpenQuietly(const std::string& Path, int32_t Format, bool PropertiesOnly) {
    // Read receives the format that was really used, which matters when detection was asked for.
    // Format ids outside 0 to 6 are turned into a request for detection.
    int32_t Read = dfDetect;
    auto Doc = OpenDocForPreview(Path, Format >= 0 && Format <= 6 ? Format : dfDetect, PropertiesOnly, &Read);
    if (Doc) Doc->FormatId = Read;
    return Doc;
}

// Lays the document out for a view of the given size at 100 percent (readable
// text and properties) or fitted as whole pages.
void FpLayOut(TDoc& Doc, const QSize& View, bool WholePage) {
    EnsureLayoutGraphics();
    // The order is fixed: the view size and fit mode are set first, pages from an earlier layout
    // are dropped, the text is paginated anew, and the finished pages are then given their
    // positions.
    SetUpPreviewView(Doc, TSize{View.width(), View.height()}, WholePage ? fmWholePage : fmNone);
    Doc.FreePages();
    Doc.PaginateAll();
    Doc.ArrangePages();
}

// Paints the document's view into an image of the size, scrolled by Origin.
QImage FpPaintDoc(TDoc& Doc, const QSize& Size, const TPoint& Origin) {
    // At least one pixel each way, because a QImage without area is null and cannot be painted on.
    QImage Out(std::max(1, Size.width()), std::max(1, Size.height()), QImage::Format_RGB32);
    Out.fill(Qt::white);
    TServiceBitmap Bitmap(Out.width(), Out.height());
    Bitmap.AllocateBits();
    // The document keeps the size and origin set here after painting, so callers sharing a
    // document have to pass their own values for each paint.
    Doc.ViewSize = TSize{Out.width(), Out.height()};
    Doc.ScrollOrigin = Origin;
    Bitmap.DC.SetBkMode(TRANSPARENT);
    Doc.Paint(&Bitmap.DC, nullptr);
    // Flushed before the bitmap is read, so that the drawing is complete when it is copied.
    Bitmap.DC.Flush();
    const QImage& Painted = BitmapImage(*Bitmap.DIB);
    QPainter P(&Out);
    P.drawImage(0, 0, Painted, 0, 0, Out.width(), Out.height());
    return Out;
}

int32_t FpPixels(int32_t X) { return ScaleToUIFont(X); }

// Runs a preview window modally (tests look at it instead).
void FpRunModal(QDialog& Window) {
    if (PreviewWindowScript) {
        PreviewWindowScript(Window);
        return;
    }
    Window.exec();
}

// The full-screen page view of a whole document.
class TDocPreviewForm : public QDialog {
public:
    // Keeps a reference to the document, which must outlive the window and already be paginated.
    // The scroll bars are created before the geometry is set because resizeEvent uses them.
    explicit TDocPreviewForm(TDoc& Doc) : QDialog(nullptr, Qt::FramelessWindowHint), FDoc(Doc) {
        setWindowTitle(QStringLiteral("Preview"));
        FVert = new QScrollBar(Qt::Vertical, this);
        FHorz = new QScrollBar(Qt::Horizontal, this);
        connect(FVert, &QScrollBar::valueChanged, this, [this] { update(); });
        connect(FHorz, &QScrollBar::valueChanged, this, [this] { update(); });
        const TScreenInfo Screen = GetScreenInfo();
        setGeometry(Screen.WorkArea.Left, Screen.WorkArea.Top, Screen.WorkArea.Right - Screen.WorkArea.Left,
                    Screen.WorkArea.Bottom - Screen.WorkArea.Top);
        setWindowState(Qt::WindowMaximized);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int Bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        FVert->setGeometry(width() - Bar, 0, Bar, height() - Bar);
        FHorz->setGeometry(0, height() - Bar, width() - Bar, Bar);
        // The view is the window less the strips taken by the two scroll bars, with a minimum of
        // one pixel.
        FDoc.ViewSize = TSize{std::max(1, width() - Bar), std::max(1, height() - Bar)};
        // Positions the pages for the new view without paginating again. It has to come before
        // DocExtent is read for the scroll ranges.
        FDoc.ArrangePages();
        // The range is what does not fit in the view. An extent of 3000 in a view of 1000 gives 0
        // to 2000, with a page step of 900 and a line step of 50; a document that fits gets a
        // range of 0.
        FVert->setRange(0, std::max(0, FDoc.DocExtent.Cy - FDoc.ViewSize.Cy));
        FVert->setPageStep(std::max(1, FDoc.ViewSize.Cy * 9 / 10));
        FVert->setSingleStep(std::max(1, FDoc.ViewSize.Cy / 20));
        FHorz->setRange(0, std::max(0, FDoc.DocExtent.Cx - FDoc.ViewSize.Cx));
        FHorz->setPageStep(std::max(1, FDoc.ViewSize.Cx * 9 / 10));
        FHorz->setSingleStep(std::max(1, FDoc.ViewSize.Cx / 20));
    }
    // Draws the visible part afresh from the scroll bar values, which is why a bar's change needs
    // no more than update().
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        P.drawImage(0, 0,
                    FpPaintDoc(FDoc, QSize(FDoc.ViewSize.Cx, FDoc.ViewSize.Cy), TPoint{FHorz->value(), FVert->value()}));
    }
    // No bounds are checked here because QScrollBar limits setValue to its own range.
    void keyPressEvent(QKeyEvent* E) override {
        switch (E->key()) {
        case Qt::Key_Escape: reject(); return;
        case Qt::Key_PageUp: FVert->setValue(FVert->value() - FVert->pageStep()); return;
        case Qt::Key_PageDown: FVert->setValue(FVert->value() + FVert->pageStep()); return;
        case Qt::Key_Home: FVert->setValue(0); return;
        case Qt::Key_End: FVert->setValue(FVert->maximum()); return;
        case Qt::Key_Up: FVert->setValue(FVert->value() - FVert->singleStep()); return;
        case Qt::Key_Down: FVert->setValue(FVert->value() + FVert->singleStep()); return;
        case Qt::Key_Left: FHorz->setValue(FHorz->value() - FHorz->singleStep()); return;
        case Qt::Key_Right: FHorz->setValue(FHorz->value() + FHorz->singleStep()); return;
        default: QDialog::keyPressEvent(E);
        }
    }
    void mousePressEvent(QMouseEvent*) override { reject(); }

private:
    TDoc& FDoc;
    QScrollBar* FVert;
    QScrollBar* FHorz;
};

// A label that closes its window when clicked.
class TClosingImageLabel : public QLabel {
public:
    using QLabel::QLabel;
    // When set, Picture is scaled to the label's rectangle at paint time, so resizing the label is
    // enough to change the zoom. Otherwise the label draws its pixmap in the usual way.
    bool Stretch = false;
    QImage Picture;

protected:
    void mousePressEvent(QMouseEvent*) override {
        // window() is the enclosing dialog even when the label sits inside a scroll area.
        if (QWidget* W = window()) W->close();
    }
    void paintEvent(QPaintEvent* E) override {
        if (!Stretch) {
            QLabel::paintEvent(E);
            return;
        }
        QPainter P(this);
        P.setRenderHint(QPainter::SmoothPixmapTransform);
        P.drawImage(rect(), Picture);
    }
};

// Works in two modes. A sizeable window scales the picture with its size and shows the zoom in its
// caption; a frameless one covers the work area and shows the picture at its own size in a scroll
// area. FScroll stays null in the first mode, which the event handlers use to tell the modes
// apart.
class TImagePreviewForm : public QDialog {
public:
    TImagePreviewForm(const QImage& Picture, const std::string& Path, bool Sizeable)
        : QDialog(nullptr, Sizeable ? Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                                          Qt::WindowCloseButtonHint
                                    : Qt::Window | Qt::FramelessWindowHint),
          FPictureSize(Picture.size()), FSizeable(Sizeable) {
        const QMimeType Type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(Path));
        // Looks for the exact file type's icon in the desktop theme and falls back to the generic
        // icon for that type.
        setWindowIcon(QIcon::fromTheme(Type.iconName(), QIcon::fromTheme(Type.genericIconName())));
        const TScreenInfo Screen = GetScreenInfo();
        const QSize Work(Screen.WorkArea.Right - Screen.WorkArea.Left, Screen.WorkArea.Bottom - Screen.WorkArea.Top);
        Label = new TClosingImageLabel(this);
        if (Sizeable) {
            Label->Stretch = true;
            Label->Picture = Picture;
            const TPicturePreviewSize First = PicturePreviewFirstSize(Picture.size(), Work, QSize(16, 40));
            resize(First.Client);
            move(Screen.WorkArea.Left + (Work.width() - width()) / 2, Screen.WorkArea.Top + (Work.height() - height()) / 2);
            if (First.Maximized) setWindowState(Qt::WindowMaximized);
            FMaximizedAtStart = First.Maximized;
            UpdateCaption();
        } else {
            Label->setPixmap(QPixmap::fromImage(Picture));
            Label->resize(Picture.size());
            auto* Scroll = new QScrollArea(this);
            Scroll->setWidget(Label);
            Scroll->setAlignment(Qt::AlignCenter);
            Scroll->verticalScrollBar()->setSingleStep(Scroll->verticalScrollBar()->singleStep() * 2);
            Scroll->setGeometry(0, 0, Work.width(), Work.height());
            FScroll = Scroll;
            setGeometry(Screen.WorkArea.Left, Screen.WorkArea.Top, Work.width(), Work.height());
            setWindowState(Qt::WindowMaximized);
        }
    }
    TClosingImageLabel* Label;
    // Makes the zoom come from the work area instead of the label, since the label does not yet
    // have its maximized size when the caption is first written.
    bool FMaximizedAtStart = false;

    // The zoom shown in the caption: the image's width against the picture's.
    int32_t ZoomPercent() const {
        const int32_t Width = FMaximizedAtStart ? MaximizedImageWidth() : ImageWidth();
        // The 64-bit product avoids overflow on very wide pictures. An image 480 pixels wide for a
        // 640-pixel picture gives 75.
        return FPictureSize.width() > 0 ? int32_t(int64_t(Width) * 100 / FPictureSize.width()) : 100;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (FSizeable) {
            // The picture keeps its proportions inside the window's margins.
            const QRect Inner = rect().adjusted(6, 6, -6, -6);
            QSize Fit = FPictureSize.scaled(Inner.size(), Qt::KeepAspectRatio);
            // Centres the fitted picture, because keeping its proportions leaves room over in one
            // direction.
            Label->setGeometry(QRect(QPoint(Inner.left() + (Inner.width() - Fit.width()) / 2,
                                            Inner.top() + (Inner.height() - Fit.height()) / 2),
                                     Fit));
            UpdateCaption();
        } else if (FScroll) {
            FScroll->setGeometry(rect());
        }
    }
    void keyPressEvent(QKeyEvent* E) override {
        if (E->key() == Qt::Key_Escape) {
            close();
            return;
        }
        // Scrolling keys apply to the unscaled mode. Page Up and Home both go to the top, Page
        // Down and End to the bottom.
        if (FScroll) {
            QScrollBar* V = FScroll->verticalScrollBar();
            switch (E->key()) {
            case Qt::Key_PageUp: case Qt::Key_Home: V->setValue(0); return;
            case Qt::Key_PageDown: case Qt::Key_End: V->setValue(V->maximum()); return;
            case Qt::Key_Up: V->setValue(V->value() - V->singleStep()); return;
            case Qt::Key_Down: V->setValue(V->value() + V->singleStep()); return;
            case Qt::Key_Left: FScroll->horizontalScrollBar()->setValue(FScroll->horizontalScrollBar()->value() - 20); return;
            case Qt::Key_Right: FScroll->horizontalScrollBar()->setValue(FScroll->horizontalScrollBar()->value() + 20); return;
            default: break;
            }
        }
        QDialog::keyPressEvent(E);
    }

private:
    int32_t ImageWidth() const { return Label->width(); }
    // Predicts the image width in a maximized window from the work area, using the same
    // proportional fit as resizeEvent.
    int32_t MaximizedImageWidth() const {
        const TScreenInfo Screen = GetScreenInfo();
        const QSize Work(Screen.WorkArea.Right - Screen.WorkArea.Left - 12, Screen.WorkArea.Bottom - Screen.WorkArea.Top - 12);
        return FPictureSize.scaled(Work, Qt::KeepAspectRatio).width();
    }
    void UpdateCaption() {
        // Clears the flag once the window is no longer maximized, and from then on the label's
        // real width gives the zoom.
        if (!isMaximized()) FMaximizedAtStart = windowState() & Qt::WindowMaximized;
        setWindowTitle(QString::asprintf("Preview (zoom: %d%%)", ZoomPercent()));
    }
    QSize FPictureSize;
    bool FSizeable;
    QScrollArea* FScroll = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------

QImage FitPreviewBitmap(const QImage& Picture, const QSize& Area) {
    // A null result covers two cases: nothing to scale, and a picture that already fits. Callers
    // have to fall back to the original picture, as PaintPictureFitted and RenderPreview do.
    if (Picture.isNull() || Area.width() <= 0 || Area.height() <= 0) return QImage();
    if (Picture.width() <= Area.width() && Picture.height() <= Area.height()) return QImage();
    // The larger ratio decides, so both sides fit: 800x600 in an area of 200x200 gives the ratios
    // 4 and 3, and the result is 200x150.
    const double Scale = std::max(double(Picture.width()) / Area.width(), double(Picture.height()) / Area.height());
    // At least 2 pixels each way keep a very thin picture visible; 1000x1 in 100x100 becomes
    // 100x2.
    const int W = std::max(2, int(Picture.width() / Scale)), H = std::max(2, int(Picture.height() / Scale));
    return Picture.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Fills the target, then draws the picture centred and reduced if it is too large. Smaller
// pictures are not enlarged, and a null picture is shown as "(None)".
void PaintPictureFitted(const QImage& Picture, QImage& Target, const QColor& Back) {
    Target.fill(Back);
    QPainter P(&Target);
    if (Picture.isNull()) {
        P.drawText(Target.rect(), Qt::AlignCenter, QStringLiteral("(None)"));
        return;
    }
    QImage Shown = Picture;
    if (Picture.width() > Target.width() || Picture.height() > Target.height()) {
        QImage Fitted = FitPreviewBitmap(Picture, Target.size());
        if (!Fitted.isNull()) Shown = Fitted;
    }
    P.drawImage((Target.width() - Shown.width()) / 2, (Target.height() - Shown.height()) / 2, Shown);
}

// Chooses the first window size. Scale is picture pixels per shown pixel, so values above 1
// shrink. A 2428x900 picture on a 1280x1024 work area with a 16x40 frame may use 1214x934: Scale
// is 2, the client area 1226x462, the zoom 50, and the window opens maximized.
TPicturePreviewSize PicturePreviewFirstSize(const QSize& Picture, const QSize& WorkArea, const QSize& Frame) {
    TPicturePreviewSize R;
    constexpr int Margins = 12;
    const int MaxW = WorkArea.width() - Frame.width() - 50, MaxH = WorkArea.height() - Frame.height() - 50;
    double Scale = 1;
    if (Picture.width() > MaxW || Picture.height() > MaxH)
        Scale = std::max(double(Picture.width()) / std::max(1, MaxW), double(Picture.height()) / std::max(1, MaxH));
    int Width = std::max(120, int(Picture.width() / Scale) + Margins);
    // A narrow picture is enlarged to fill the minimum width of 120. A 54x30 picture gets Scale 54
    // / 108 = 0.5, a height of 30 / 0.5 + 12 = 72 and a zoom of 200.
    if (Width == 120 && Picture.width() / Scale + Margins < 120)
        Scale = Picture.width() > 0 ? double(Picture.width()) / (Width - Margins) : 1;
    const int Height = int(Picture.height() / Scale) + Margins;
    R.Client = QSize(Width, Height);
    // Maximizes when the picture had to be reduced. Rounding lets a reduction of less than half a
    // percent stay in a normal window.
    R.Maximized = int(Scale * 100 + 0.5) > 100;
    R.ZoomPercent = int(100 / Scale);
    return R;
}

QWidget* CurrentPicturePreview() { return FpCurrentPictureWindow; }

// The document must have been laid out already, since the window arranges and paints its pages but
// does not paginate.
void ShowDocPreview(TDoc& Doc) {
    TDocPreviewForm Form(Doc);
    FpRunModal(Form);
}

void ShowPicturePreview(const QImage& Picture, const std::string& Path, bool Sizeable) {
    if (Picture.isNull()) return;
    TImagePreviewForm Form(Picture, Path, Sizeable);
    FpCurrentPictureWindow = &Form;
    // Resets the global pointer on leaving the function, also by an exception. Being declared
    // after Form, it is destroyed first, so the pointer does not refer to a destroyed window.
    struct TClear {
        ~TClear() { FpCurrentPictureWindow = nullptr; }
    } Clear;
    FpRunModal(Form);
}

// ---------------------------------------------------------------------------
// TFilePreviewPanel

TFilePreviewPanel::TFilePreviewPanel(TExOpenDialog* Dialog, QWidget* Parent) : QWidget(Parent), OwnerDialog(Dialog) {
    SizeLbl = new QLabel(this);
    KindBox = new QComboBox(this);
    // The order of the items is the kind number stored in the settings, because KindChange saves
    // the chosen index as it is.
    for (const char* Item : {"No preview", "Readable preview", "Page layout preview", "Document properties"})
        KindBox->addItem(QString::fromUtf8(Item));
    PreviewBtn = new QToolButton(this);
    PreviewBtn->setToolTip(QStringLiteral("Preview"));
    PreviewBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    PreviewBtn->setAutoRaise(true);
    Frame = new QFrame(this);
    Frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Frame->setLineWidth(2);
    Frame->setAutoFillBackground(true);
    PaintBox = new QWidget(Frame);
    // The paint box is a plain widget; the panel paints it and handles its mouse and wheel events
    // in eventFilter.
    PaintBox->installEventFilter(this);
    ScrollBar = new QScrollBar(Qt::Vertical, Frame);
    NoneLbl = new QLabel(QStringLiteral("(None)"), Frame);
    NoneLbl->setAlignment(Qt::AlignCenter);
    connect(KindBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { KindChange(); });
    connect(PreviewBtn, &QToolButton::clicked, this, [this] { ShowFullPreview(); });
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this] { PaintBox->update(); });
    // Signals are blocked so that showing the saved kind is not taken for a choice by the user.
    KindBox->blockSignals(true);
    KindBox->setCurrentIndex(Kind());
    KindBox->blockSignals(false);
    ShowResult();
}

TFilePreviewPanel::~TFilePreviewPanel() = default;

// Reads the kind from the dialog's own setting if it has one, otherwise from the general option.
// Values above 3 read as 3, which keeps them within the kind box.
uint8_t TFilePreviewPanel::Kind() const {
    const uint8_t* Setting = OwnerDialog && OwnerDialog->PreviewKindSetting ? OwnerDialog->PreviewKindSetting
                                                                            : &Options.Internal.OpenDlgPreview;
    return std::min<uint8_t>(*Setting, 3);
}

void TFilePreviewPanel::Place(const QRect& Area) {
    setGeometry(Area);
    KindBox->setVisible(!PictureMode);
    SizeLbl->setVisible(PictureMode);
    LayOutParts();
    KindBox->blockSignals(true);
    KindBox->setCurrentIndex(Kind());
    KindBox->blockSignals(false);
    // From here on KindChange reacts to the box; before this it ignores changes.
    Placed = true;
}

// The kind box (or the size line) and the Preview button on top, the frame with
// the paint box and its scroll bar below, for the panel's size.
void TFilePreviewPanel::LayOutParts() {
    const int W = width(), H = height();
    KindBox->setGeometry(0, 2, std::min(W, FpPixels(130)), KindBox->sizeHint().height());
    SizeLbl->setGeometry(FpPixels(6), FpPixels(6), FpPixels(145), FpPixels(23));
    const int Button = FpPixels(26);
    PreviewBtn->setGeometry(W - Button, 2, Button, Button);
    // The frame starts 6 pixels below the tallest part of the top row, so a larger interface font
    // moves it down.
    const int Top = std::max({KindBox->sizeHint().height(), Button, FpPixels(29)}) + 6;
    Frame->setGeometry(0, Top, W, std::max(20, H - Top));
    const QRect Inner = Frame->contentsRect();
    const int Bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    PaintBox->setGeometry(Inner.left(), Inner.top(), std::max(1, Inner.width() - Bar), std::max(1, Inner.height()));
    // QRect::right() is the last column inside the rectangle, hence the + 1 to place the bar flush
    // with the edge.
    ScrollBar->setGeometry(Inner.right() - Bar + 1, Inner.top(), Bar, std::max(1, Inner.height()));
    NoneLbl->setGeometry(Inner);
}

void TFilePreviewPanel::resizeEvent(QResizeEvent*) {
    if (Frame) LayOutParts();
}

QRect TFilePreviewPanel::PreviewArea() const { return Frame->contentsRect().adjusted(2, 2, -2, -2); }

// Opens and lays out Path for the given kind. The new document stays in a local pointer until
// everything has succeeded, so a failure returns false without half-finished work reaching FDoc.
bool TFilePreviewPanel::LoadDocument(const std::string& Path, uint8_t PreviewKind) {
    // Without a dialog the value 7 lies outside the known ids and makes FpOpenQuietly detect the
    // format.
    FormatId = OwnerDialog ? OwnerDialog->PreviewFormat() : 7;
    const QRect Area = PreviewArea();
    const int Bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    std::unique_ptr<TDoc> Doc;
    {
        // A preview may come in the middle of another open: the status text and
        // the open routine's own buffers are left as they were.
        if (MainForm()) MainForm()->PushStatusMessage();
        struct TPop {
            ~TPop() {
                if (MainForm()) MainForm()->PopStatusMessage();
            }
        } Pop;
        Doc = FpOpenQuietly(Path, FormatId, PreviewKind == prvProperties);
    }
    if (!Doc) return false;
    // The preview can stay up for long, so the file is not kept open behind it.
    Doc->CloseFileHandle();
    // Opening the same encrypted file right after does not ask again.
    if (!Doc->FileState.Password.empty()) RememberPreviewPassword(Path, Doc->FileState.Password);
    try {
        if (PreviewKind == prvReadable) {
            // The column is the panel width less the scroll bar and 20 pixels, but at least 40. An
            // area of 300 with a bar of 16 leaves 264.
            const int32_t Usable = std::max(40, Area.width() - Bar - 20);
            Doc->ViewMode = 1;
            // Gives every section the same tall page without margins, so that the text wraps to
            // the panel's width instead of the document's own page size. These changed sizes are
            // one reason why the full preview reads the file again.
            for (auto& Section : Doc->Sections) {
                TPageParams& P = Section->PageParams;
                P.PageWidth = PixelsToTwips(Usable);
                P.PageHeight = FpTallPageTwips;
                P.LeftMargin = P.RightMargin = P.TopMargin = P.BottomMargin = 0;
                P.TextWidth = P.PageWidth;
            }
            FpLayOut(*Doc, QSize(Area.width() - Bar, Area.height()), false);
        } else if (PreviewKind == prvPageLayout) {
            FpLayOut(*Doc, Area.size(), true);
        } else {
            // The properties and the format are copied first, because replacing Doc below destroys
            // the document they came from.
            const TDocProps Props = Doc->DocProps;
            const int32_t Format = Doc->FormatId;
            Doc = std::make_unique<TDoc>(true);
            const int32_t PageTwips = PixelsToTwips(std::max(40, Area.width() - Bar - 6));
            if (!OpenRtfText(*Doc, FpPropertiesRtf(Props, Format, PageTwips))) return false;
            Doc->DocProps = Props;
            Doc->FormatId = Format;
            Doc->ViewMode = 1;
            FpLayOut(*Doc, QSize(Area.width() - Bar, Area.height()), false);
        }
    } catch (const std::exception&) {
        // A layout error is treated as a file without a preview; the local pointer frees the
        // document.
        return false;
    }
    FDoc = std::move(Doc);
    ScrollBar->setValue(0);
    // Scrolls over the part of the document that is taller than the paint box; 0 when it fits.
    ScrollBar->setRange(0, std::max(0, FDoc->DocExtent.Cy - PaintBox->height()));
    return true;
}

// Loads a preview if one is needed and then refreshes the display. FBusy turns away a nested call,
// which can arrive while the password question of an encrypted document is being answered.
void TFilePreviewPanel::PreviewFile(const std::string& Path) {
    if (FBusy) return;
    FBusy = true;
    // Clears the busy flag on every way out, exceptions included; otherwise the panel would refuse
    // later files.
    struct TDone {
        bool& Busy;
        ~TDone() { Busy = false; }
    } Done{FBusy};
    const uint8_t K = Kind();
    // Clearing the selection drops the result but keeps LastPath, so choosing the same file again
    // loads it anew.
    if (Path.empty() && !LastPath.empty()) Previewed = false;
    // A file already shown is not read again. The existence check makes a file deleted meanwhile
    // go through loading, which ends in "(None)".
    const bool Same = Path == LastPath && Previewed && FileExists(Path);
    if (!((!PictureMode && K == prvNone) || Path.empty() || Same)) {
        if (PictureMode) {
            FPicture = QImage();
            FScaled = QImage();
            Previewed = false;
            if (FileExists(Path)) {
                QImageReader Reader(QString::fromStdString(Path));
                // Applies the orientation stored in the file, so that a rotated photo is shown
                // upright.
                Reader.setAutoTransform(true);
                if (Reader.read(&FPicture) && !FPicture.isNull()) {
                    FPictureArea = PreviewArea();
                    FScaled = FitPreviewBitmap(FPicture, FPictureArea.size());
                    Previewed = true;
                }
            }
        } else {
            // Both copies go together, because the full-size one belongs to the file or kind being
            // replaced.
            FDoc.reset();
            FFullDoc.reset();
            Previewed = false;
            // Folder shortcuts and names with a wildcard are not opened as documents.
            if (FileExists(Path) && !FpIsFolderShortcut(Path) && Path.find('*') == std::string::npos)
                Previewed = LoadDocument(Path, K);
        }
        // Recorded even after a failure, so that KindChange can try the same file with another
        // kind.
        LastPath = Path;
    }
    ShowResult();
}

void TFilePreviewPanel::ShowResult() {
    // The panel may have changed size since the picture was scaled. The new copy is made from the
    // full picture, not from the earlier reduction, so no sharpness is lost.
    if (PictureMode && Previewed && PreviewArea() != FPictureArea) {
        FPictureArea = PreviewArea();
        FScaled = FitPreviewBitmap(FPicture, FPictureArea.size());
    }
    const uint8_t K = Kind();
    const bool Shown = Previewed && (PictureMode || K != prvNone);
    if (Shown) {
        // The properties kind has no larger view, so its button is hidden; ShowFullPreview applies
        // the same rule to a double click.
        PreviewBtn->setVisible(PictureMode || K == prvReadable || K == prvPageLayout);
        if (PictureMode)
            SizeLbl->setText(QString::fromStdString(" (" + std::to_string(FPicture.width()) + "x" +
                                                    std::to_string(FPicture.height()) + "), " + FileSizeText(LastPath)));
        QPalette Pal = Frame->palette();
        Pal.setColor(QPalette::Window, PictureMode ? palette().color(QPalette::Button) : QColor(Qt::white));
        Frame->setPalette(Pal);
        ScrollBar->setSingleStep(std::max(1, Frame->height() / 20));
        ScrollBar->setPageStep(std::max(1, Frame->height() * 9 / 10));
        ScrollBar->setVisible(!PictureMode);
        PaintBox->setVisible(true);
        NoneLbl->setVisible(false);
        PaintBox->update();
    } else {
        SizeLbl->clear();
        PreviewBtn->setVisible(false);
        QPalette Pal = Frame->palette();
        Pal.setColor(QPalette::Window, palette().color(QPalette::Button));
        Frame->setPalette(Pal);
        PaintBox->setVisible(false);
        ScrollBar->setVisible(false);
        NoneLbl->setVisible(true);
    }
}

// Visibility is asked relative to the frame, so the answer is right even while the panel itself is
// not on screen.
std::string TFilePreviewPanel::FrameCaption() const { return NoneLbl->isVisibleTo(Frame) ? "(None)" : ""; }

QImage TFilePreviewPanel::RenderPreview() {
    const QSize Size(std::max(1, PaintBox->width()), std::max(1, PaintBox->height()));
    if (PictureMode) {
        QImage Out(Size, QImage::Format_RGB32);
        // A null FScaled means that the picture already fits, and the original is drawn instead.
        PaintPictureFitted(FScaled.isNull() ? FPicture : FScaled, Out, palette().color(QPalette::Button));
        return Out;
    }
    if (!FDoc || Kind() == prvNone) return QImage();
    const int32_t Scroll = std::clamp(ScrollBar->value(), 0, std::max(0, ScrollBar->maximum()));
    // The readable kinds show their text column with equal room on both sides,
    // wherever the view puts it: the draft view starts the text a margin inside
    // its first page, and scrolling to the page's edge alone pushed the column's
    // end under the scroll bar.
    int32_t Left = 0;
    if (Kind() != prvPageLayout) {
        TRect Page{};
        FDoc->GetPageRect(0, Page);
        TDraftSizes Draft;
        GetDraftSizes(*FDoc, Draft);
        const int32_t TextLeft = Page.Left + FDoc->TwipsToPixelsX(Draft.Margin);
        const int32_t TextWidth = FDoc->TwipsToPixelsX(Draft.TextWidth);
        // Shifts the view so that the spare width is halved. With a box of 280 and text of 260
        // pixels the text starts 10 pixels in; when there is little or no spare width, a small
        // scaled margin is kept on the left.
        Left = TextLeft - std::max(FpPixels(4), (Size.width() - TextWidth) / 2);
    }
    return FpPaintDoc(*FDoc, Size, TPoint{Left, Scroll});
}

bool TFilePreviewPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PaintBox) {
        switch (Event->type()) {
        case QEvent::Paint: {
            const QImage Image = RenderPreview();
            QPainter P(PaintBox);
            if (!Image.isNull()) P.drawImage(0, 0, Image);
            // Returning true stops the paint box from handling the event itself after the image
            // has been drawn.
            return true;
        }
        case QEvent::MouseButtonDblClick: ShowFullPreview(); return true;
        // Gives the scroll bar the focus, so that the keyboard scrolls the preview after a click.
        case QEvent::MouseButtonPress: ScrollBar->setFocus(); return true;
        case QEvent::Wheel: QApplication::sendEvent(ScrollBar, Event); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFilePreviewPanel::KindChange() {
    if (!Placed) return;
    const uint8_t NewKind = uint8_t(std::clamp(KindBox->currentIndex(), 0, 3));
    uint8_t* Setting = OwnerDialog && OwnerDialog->PreviewKindSetting ? OwnerDialog->PreviewKindSetting
                                                                      : &Options.Internal.OpenDlgPreview;
    // A new kind makes the present result invalid. Without this, PreviewFile would take the path
    // for one already shown and keep the old layout.
    if (NewKind != *Setting) Previewed = false;
    *Setting = NewKind;
    PreviewFile(LastPath);
    if (NewKind == prvReadable || NewKind == prvPageLayout) ScrollBar->setFocus();
}

void TFilePreviewPanel::ShowFullPreview() {
    if (!Previewed || (!PictureMode && Kind() == prvProperties)) return;
    if (PictureMode) {
        ShowPicturePreview(FPicture, LastPath, true);
        return;
    }
    // The panel's document is laid out for the small frame, so a separate copy is read on first
    // use. It is kept for repeated openings until PreviewFile discards it.
    if (!FFullDoc) {
        if (MainForm()) MainForm()->PushStatusMessage();
        struct TPop {
            ~TPop() {
                if (MainForm()) MainForm()->PopStatusMessage();
            }
        } Pop;
        std::unique_ptr<TDoc> Doc = FpOpenQuietly(LastPath, FormatId, false);
        if (!Doc) return;
        Doc->CloseFileHandle();
        try {
            const TScreenInfo Screen = GetScreenInfo();
            // Laid out for the whole work area without fitting pages to it, which leaves the
            // scrolling to the window.
            FpLayOut(*Doc, QSize(Screen.WorkArea.Right - Screen.WorkArea.Left, Screen.WorkArea.Bottom - Screen.WorkArea.Top),
                     false);
        } catch (const std::exception&) {
            // FFullDoc stays empty after a failure, so the next request tries again.
            return;
        }
        FFullDoc = std::move(Doc);
    }
    ShowDocPreview(*FFullDoc);
}

} // namespace qv
