/*
 * Shows the modal About box and sets the application's window icon, both from the same embedded
 * PNG. RunAboutBox plays a sound, then runs a form whose constructor lays out a text label and one
 * button and loads the picture into FPicture. The paint handler draws that picture in the space
 * left of the label. Clicking the button and rejecting the dialog both end it with mrOk.
 */
#include "shell/AboutForm.h"

#include "foundation/CommonDlg.h"
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "foundation/ProgramVersion.h"
#include "foundation/Pictures.h"
#include "foundation/Units.h"
#include "shell/ProgramSounds.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace qv {

namespace {
constexpr int32_t AboutCipherBits = 256;
constexpr int32_t AboutSoundEvent = 9000;
} // namespace

std::string ProgramVersionText() { return ProgramVersion; }

std::string AboutText() {
    std::string Text = "Quenvale Word Processor (version " + ProgramVersionText() + ")\rCipher strength: " +
                       std::to_string(AboutCipherBits) + "-bit";
    Text += "\r\r"
            "Encrypted documents use the PC1 stream cipher by Alexander Pukall.\r"
            "JPEG pictures are read and written with libjpeg-turbo, based on the work of the "
            "Independent JPEG Group.\r"
            "Compression uses zlib by Jean-loup Gailly and Mark Adler.\r"
            "The interface is built with the Qt toolkit (The Qt Company, LGPL).\r"
            "Toolbar pictures come from free desktop icon themes, under their own licences.";
    return Text;
}

TAboutForm::TAboutForm(QWidget* Owner) : TFormEx(Owner) {
    setWindowTitle(QStringLiteral("About Quenvale Word Processor"));
    setFixedSize(ScaleToUIFont(424), ScaleToUIFont(319));
    setAutoFillBackground(true);
    QPalette P = palette();
    // The automatic background fill uses the Window colour, so giving it the Base colour paints
    // the whole box like a text field's background.
    P.setColor(QPalette::Window, P.color(QPalette::Base));
    setPalette(P);
    Lbl = new QLabel(this);
    Lbl->setGeometry(ScaleToUIFont(151), ScaleToUIFont(10), ScaleToUIFont(263), ScaleToUIFont(230));
    Lbl->setFont(QFont(QStringLiteral("Arial"), font().pointSize()));
    Lbl->setWordWrap(true);
    Lbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // AboutText separates its lines with carriage returns, which the label needs as line feeds to
    // break the text.
    Lbl->setText(QString::fromStdString(AboutText()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    // Positions are worked out in unscaled units and scaled afterwards: left 424 - 8 - 75 = 341
    // and top 319 - 8 - 23 = 288, which leaves an 8 unit margin at the right and bottom.
    OkBtn->setGeometry(ScaleToUIFont(424 - 8 - 75), ScaleToUIFont(319 - 8 - 23), ScaleToUIFont(75), ScaleToUIFont(23));
    OkBtn->setDefault(true);
    OkBtn->setProperty("CancelRole", true);
    QObject::connect(OkBtn, &QPushButton::clicked, this, [this] {
        SetModalResult(mrOk);
        CheckModalResult();
    });
    try {
        const TResourceData Data = GetResourceData("ABOUT", "PNG");
        FPicture.loadFromData(Data.Data, int(Data.Size), "PNG");
    } catch (const std::exception&) {
        // Without its picture the box still says what it must.
    }
    CenterWindowOnWorkArea(this);
}

void TAboutForm::reject() {
    // Escape and the close box answer like the one button: OK.
    SetModalResult(mrOk);
    CheckModalResult();
}

void TAboutForm::paintEvent(QPaintEvent* Event) {
    TFormEx::paintEvent(Event);
    // FPicture stays null when the resource could not be fetched or decoded, and then only the
    // text and button appear.
    if (FPicture.isNull()) return;
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect Target(ScaleToUIFont(10), ScaleToUIFont(10), ScaleToUIFont(FPicture.width()), ScaleToUIFont(FPicture.height()));
    Painter.drawImage(Target, FPicture);
}

void InstallProgramIcon() {
    // The cast gives null when there is no application object or it is not a QApplication; the
    // pixmap below needs a running GUI application.
    auto* App = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!App) return;
    try {
        const TResourceData Data = GetResourceData("ABOUT", "PNG");
        QPixmap Picture;
        if (Picture.loadFromData(Data.Data, uint(Data.Size), "PNG")) App->setWindowIcon(QIcon(Picture));
    } catch (const std::exception&) {
    }
}

void RunAboutBox() {
    PlayEventSound(AboutSoundEvent);
    TAboutForm Form(nullptr);
    Form.ShowModal();
}

} // namespace qv
