/*
 * Two hooks, one for reading plain text and one for saving it, turn their caller's data into a
 * TTextConvRequest and run a modal form on a copy of it. The form rebuilds its preview from the
 * same sample bytes each time another encoding is picked, so a wrong guess costs nothing. The
 * choice travels back through the request only on OK, and from there into the reader's question or
 * the document. InstallTextConversionDialog must have run before either hook can be called.
 */
#include "shell/TextConvForm.h"

#include "document/Doc.h"
#include "files/DocFormats.h"
#include "files/SaveCommands.h"
#include "files/TextReader.h"
#include "foundation/CommonDlg.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Units.h"
#include "platform/CodePages.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

namespace qv {

std::function<int(TTextConvForm&)> TextConvDialogScript;

namespace {

// The row in the list is the encoding number itself, so the order is fixed: 0 and 1 are UTF-8, 2
// and 3 UTF-16, 4 to 11 code pages. A new entry also needs the clamps to 11 and TcCodePage
// changed.
const char* const TcEncodings[12] = {"UTF-8 (without BOM)",
                                     "UTF-8 (with BOM)",
                                     "Unicode",
                                     "Unicode (Big-Endian)",
                                     "Windows-1250 (Central European)",
                                     "Windows-1251 (Cyrillic)",
                                     "Windows-1252 (Western European)",
                                     "Windows-1253 (Greek)",
                                     "Windows-1254 (Turkish)",
                                     "Windows-1255 (Hebrew)",
                                     "Windows-1256 (Arabic)",
                                     "Windows-1257 (Baltic)"};

// Holds for encodings 4 to 11 only, which run without a gap: 4 gives 1250, 11 gives 1257.
int TcCodePage(int32_t Encoding) { return int(Encoding) + 1246; }

// Two bytes a character, low first unless swapped; an odd last byte is one
// replacement character.
WideString TcUtf16(const std::string& Bytes, bool BigEndian) {
    WideString Out;
    Out.reserve(Bytes.size() / 2 + 1);
    size_t I = 0;
    for (; I + 1 < Bytes.size(); I += 2) {
        // The casts keep bytes from 0x80 up from being sign-extended where char is signed. The
        // bytes 41 00 give U+0041, or U+4100 when swapped.
        const uint8_t A = uint8_t(Bytes[I]), B = uint8_t(Bytes[I + 1]);
        Out += BigEndian ? char16_t((A << 8) | B) : char16_t((B << 8) | A);
    }
    if (I < Bytes.size()) Out += u'\xFFFD';
    return Out;
}

QRect TcRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

} // namespace

WideString TextConversionPreview(const TTextConvRequest& R) {
    const int32_t Encoding = std::clamp(R.Encoding, 0, 11);
    WideString Text;
    if (R.Direction == 1) {
        // When saving, the sample is UTF-16 with the low byte first whatever encoding is chosen;
        // the encoding matters only for the code pages below.
        Text = TcUtf16(R.Sample, false);
        if (Encoding >= 4) {
            // What the code page can hold, read back.
            std::string Bytes;
            WideString Back;
            // Text is replaced only when both conversions succeed; otherwise the preview shows it
            // unconverted.
            if (WideToMultiByte(TcCodePage(Encoding), Text, Bytes) && MultiByteToWide(TcCodePage(Encoding), Bytes, Back))
                Text = Back;
        }
    } else if (Encoding <= 1) {
        Text = Utf8ToWide(R.Sample);
    } else if (Encoding <= 3) {
        Text = TcUtf16(R.Sample, Encoding == 3);
    } else {
        WideString Decoded;
        // A failed conversion leaves the preview empty.
        if (MultiByteToWide(TcCodePage(Encoding), R.Sample, Decoded)) Text = Decoded;
    }
    // Every line end as CR LF: a CR LF or LF CR pair is one, two equal ones are two.
    WideString Out;
    Out.reserve(Text.size() + Text.size() / 8);
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        if (C != u'\r' && C != u'\n') {
            Out += C;
            continue;
        }
        Out += u"\r\n";
        // Skips the second half of a mixed pair. CR LF LF gives two line ends: the LF after the CR
        // is swallowed, the next one counts by itself.
        if (I + 1 < Text.size() && (Text[I + 1] == u'\r' || Text[I + 1] == u'\n') && Text[I + 1] != C) ++I;
    }
    return Out;
}

TTextConvForm::TTextConvForm(const TTextConvRequest& Given, QWidget* Owner) : TStdDlgForm(Owner, 500, 370), Request(Given) {
    setWindowTitle(QStringLiteral("File Conversion"));
    const bool Saving = Request.Direction == 1;
    MainLbl = new QLabel(Saving ? QStringLiteral("Choose the &encoding to save the document in:")
                                : QStringLiteral("Choose the &encoding of the text document:"),
                         this);
    MainLbl->setGeometry(TcRect(12, 10, 476, 18));
    LstBx = new QListWidget(this);
    LstBx->setGeometry(TcRect(12, 30, 230, 170));
    for (const char* Name : TcEncodings) LstBx->addItem(QString::fromUtf8(Name));
    MainLbl->setBuddy(LstBx);
    CRLFLbl = new QLabel(QStringLiteral("&End lines with:"), this);
    CRLFLbl->setGeometry(TcRect(258, 30, 230, 18));
    CRLFCmbBx = new QComboBox(this);
    CRLFCmbBx->setGeometry(TcRect(258, 50, 150, 22));
    CRLFCmbBx->addItems({QStringLiteral("CR / LF"), QStringLiteral("CR only"), QStringLiteral("LF only"),
                         QStringLiteral("LF / CR")});
    CRLFLbl->setBuddy(CRLFCmbBx);
    CRLFLbl->setVisible(Saving);
    CRLFCmbBx->setVisible(Saving);
    auto* PreviewLbl = new QLabel(QStringLiteral("Pre&view:"), this);
    PreviewLbl->setGeometry(TcRect(12, 206, 476, 18));
    PreviewMemo = new QPlainTextEdit(this);
    PreviewMemo->setGeometry(TcRect(12, 226, 476, 100));
    PreviewMemo->setReadOnly(true);
    PreviewMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // An index outside the font table leaves the memo its default font.
    if (FontManagerExists() && Request.PreviewFont >= 0 && size_t(Request.PreviewFont) < FontManager().Fonts.size()) {
        QFont Font = PreviewMemo->font();
        Font.setFamily(QString::fromStdString(FontManager().Fonts[size_t(Request.PreviewFont)]->GetFaceName()));
        PreviewMemo->setFont(Font);
    }
    PreviewLbl->setBuddy(PreviewMemo);
    // The starting values are set before the signals are connected, so ControlChange does not run
    // while the form is being built; the first preview is therefore filled in by hand.
    LstBx->setCurrentRow(std::clamp(Request.Encoding, 0, 11));
    CRLFCmbBx->setCurrentIndex(std::min<int>(Request.LineEnds, 3));
    PreviewMemo->setPlainText(QString::fromStdU16String(TextConversionPreview(Request)));
    QObject::connect(LstBx, &QListWidget::currentRowChanged, this, [this] { ControlChange(); });
    QObject::connect(CRLFCmbBx, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ControlChange(); });
    QObject::connect(LstBx, &QListWidget::itemDoubleClicked, this, [this] { ButtonClick(nullptr); });
    CenterWindowOnWorkArea(this);
}

void TTextConvForm::ControlChange() {
    // With nothing selected the index is -1, which becomes CR / LF. When reading, the box is
    // hidden and the request keeps the line ends it came with.
    if (Request.Direction == 1) Request.LineEnds = uint8_t(std::max(0, CRLFCmbBx->currentIndex()));
    const int32_t Encoding = std::clamp(LstBx->currentRow(), 0, 11);
    // A change of line ends stops here, since the preview shows every line end the same way.
    if (Encoding == Request.Encoding) return;
    Request.Encoding = Encoding;
    PreviewMemo->setPlainText(QString::fromStdU16String(TextConversionPreview(Request)));
}

// Qt hands the text back with a single LF for each line end, not the CR LF that was put in.
WideString TTextConvForm::PreviewText() const { return PreviewMemo->toPlainText().toStdU16String(); }

bool RunTextConversionDialog(TTextConvRequest& Request) {
    TTextConvForm Form(Request);
    // A script's return value stands in for the modal result, so it must be mrOk for the choice to
    // be taken over.
    const int Result = TextConvDialogScript ? TextConvDialogScript(Form) : Form.ShowModal();
    if (Result != mrOk) return false;
    Request.Encoding = Form.Request.Encoding;
    Request.LineEnds = Form.Request.LineEnds;
    return true;
}

void InstallTextConversionDialog() {
    TextReaderServices().RunConversionDialogForLoading = [](TTextConversionRequest& Ask) {
        TTextConvRequest R;
        R.Direction = 0;
        R.Encoding = Ask.Encoding;
        R.LineEnds = Ask.LineBreaks;
        R.Sample = Ask.PreviewBytes;
        R.PreviewFont = Ask.PreviewFont;
        if (!RunTextConversionDialog(R)) return false;
        // The line ends are not handed back, as the dialog offers no choice of them when reading.
        Ask.Encoding = R.Encoding;
        return true;
    };
    SaveServices().RunConversionDialog = [](TDoc& Doc, const WideString& Preview) {
        TTextConvRequest R;
        R.Direction = 1;
        R.Encoding = std::clamp(Doc.TextEncoding, 0, 11);
        R.LineEnds = Doc.LineBreakStyle;
        // Copies the characters as raw memory, two bytes each, so 100 characters make 200 bytes.
        // The length is given because the bytes may include zeros. The preview reads them low byte
        // first, which matches a little-endian machine.
        R.Sample.assign(reinterpret_cast<const char*>(Preview.data()), Preview.size() * 2);
        if (!RunTextConversionDialog(R)) return false;
        Doc.TextEncoding = R.Encoding;
        Doc.LineBreakStyle = R.LineEnds;
        return true;
    };
}

} // namespace qv
