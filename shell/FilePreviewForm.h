#pragma once
// The preview at the right of the program's file dialogs: the document under the
// cursor as readable text, as laid-out pages or as its properties, or the picture
// scaled to fit with its size. The Preview button (or a double click) opens the
// whole document in a full-screen page view, or the picture in a window of its
// own. Files are read quietly: one that cannot be read shows "(None)"; the only
// question a preview may ask is the password of an encrypted document.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QPainter;
class QScrollBar;
class QToolButton;

namespace qv {

class TDoc;
class TExOpenDialog;

// Preview kinds, as the kind box offers them.
enum TPreviewKind : uint8_t { prvNone = 0, prvReadable = 1, prvPageLayout = 2, prvProperties = 3 };

// The picture scaled down to fit the area (by the larger of the two ratios, at
// least 2 x 2 pixels, smoothly); a null image when it fits as it is.
QImage FitPreviewBitmap(const QImage& Picture, const QSize& Area);
// Fills the image with Back and draws the picture centred, scaled down when it is
// larger; "(None)" centred when there is no picture.
void PaintPictureFitted(const QImage& Picture, QImage& Target, const QColor& Back);

class TFilePreviewPanel : public QWidget {
    Q_OBJECT
public:
    TFilePreviewPanel(TExOpenDialog* Dialog, QWidget* Parent);
    ~TFilePreviewPanel() override;

    TExOpenDialog* OwnerDialog;
    bool PictureMode = false;
    bool Placed = false;
    bool Previewed = false;
    std::string LastPath;
    int32_t FormatId = 7;

    QLabel* SizeLbl;
    QComboBox* KindBox;
    QToolButton* PreviewBtn;
    QFrame* Frame;
    QWidget* PaintBox;
    QScrollBar* ScrollBar;
    QLabel* NoneLbl;   // the frame's caption "(None)"

    // The setting in effect ("OpenDlgPreview" unless the dialog points elsewhere).
    uint8_t Kind() const;
    void Place(const QRect& Area);
    void PreviewFile(const std::string& Path);
    void KindChange();
    void ShowFullPreview();
    // Forgets the last path so that the next preview reads the file again.
    void ForgetLastPath() { LastPath.clear(); }

    // What is previewed (null when nothing): the document, the picture.
    TDoc* PreviewDoc() const { return FDoc.get(); }
    const QImage& Picture() const { return FPicture; }
    const QImage& ScaledPicture() const { return FScaled; }
    // The frame's caption: "(None)" when nothing is previewed, else empty.
    std::string FrameCaption() const;
    // Paints the preview as the paint box shows it.
    QImage RenderPreview();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QRect PreviewArea() const;
    void LayOutParts();
    bool LoadDocument(const std::string& Path, uint8_t Kind);
    void ShowResult();
    std::unique_ptr<TDoc> FDoc;
    std::unique_ptr<TDoc> FFullDoc;
    QImage FPicture, FScaled;
    QRect FPictureArea;
    bool FBusy = false;
};

// The whole document in a borderless maximised page view (modal).
void ShowDocPreview(TDoc& Doc);
// The picture in a window of its own (modal): Sizeable from the Preview button
// (zoom in the caption), else borderless and maximised with scroll bars.
void ShowPicturePreview(const QImage& Picture, const std::string& Path, bool Sizeable);

// The first size of the sizeable picture window: the client size and whether it
// starts maximised, for a picture and the screen's work area (pixels); the frame
// is what the window's border and caption take.
struct TPicturePreviewSize {
    QSize Client;
    bool Maximized = false;
    int32_t ZoomPercent = 100;
};
TPicturePreviewSize PicturePreviewFirstSize(const QSize& Picture, const QSize& WorkArea, const QSize& Frame);

// The window a picture preview runs in, for tests (null when none).
QWidget* CurrentPicturePreview();
// Tests: runs instead of the modal loop of the preview windows.
extern std::function<void(QWidget& Window)> PreviewWindowScript;

} // namespace qv
