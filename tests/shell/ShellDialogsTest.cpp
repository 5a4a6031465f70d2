// The File Conversion and Paste Special dialogs, made but never shown: the
// conversion preview of samples read and written in the twelve encodings, and
// the clipboard's formats offered for Paste Special as the clipboard changes.
#include "foundation/Options.h"
#include "shell/ClipboardManager.h"
#include "shell/PasteSpecialForm.h"
#include "shell/TextConvForm.h"
#include "tests/shell/ShellTestSupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace qv::test {
namespace QV_FILE_NS {

// A sample to be read is raw file bytes, taken as they are. Direction and LineEnds keep their
// defaults, which is what sets this request apart from one made by Saving.
TTextConvRequest Reading(const std::string& Bytes, int32_t Encoding) {
    TTextConvRequest R;
    R.Sample = Bytes;
    R.Encoding = Encoding;
    return R;
}

// Text to be saved travels in the same byte string as its UTF-16 units in memory, hence the length
// times two: the five units of "αβ ok" become ten bytes. The explicit length also keeps the zero
// bytes, which would end a C string after the first Latin letter.
TTextConvRequest Saving(const std::u16string& Text, int32_t Encoding) {
    TTextConvRequest R;
    R.Direction = 1;
    R.Sample.assign(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
    R.Encoding = Encoding;
    return R;
}

TEST(TextConversion, ThePreviewShowsTheSampleAsTheEncodingReadsOrWritesIt) {
    // Length 8 is spelled out because every second byte is zero; without it the string would end
    // after "H". Read low byte first it is H, i, CR, LF. Swapped, 48 00 becomes U+4800 and 0D 00
    // becomes U+0D00, which is no line end and so stays as it is.
    const std::string Utf16 = std::string("H\0i\0\r\0\n\0", 8);
    struct TCase {
        const char* What;
        TTextConvRequest Request;
        std::u16string Expected;
    } Cases[] = {
        {"UTF-16 as little-endian", Reading(Utf16, 2), u"Hi\r\n"},
        {"UTF-16 swapped as big-endian", Reading(Utf16, 3), u"\u4800\u6900\u0d00\u0a00"},
        {"an odd last byte", Reading(std::string("H\0i", 3), 2), u"H\uFFFD"},
        {"a cut UTF-8 sequence", Reading("ab\xC3", 0), u"ab\uFFFD"},
        {"code page 1253", Reading("\xE1\xE2", 7), u"\u03B1\u03B2"},
        {"a final lone CR", Reading("line\r", 0), u"line\r\n"},
        {"LF CR is one line end", Reading("a\n\rb", 1), u"a\r\nb"},
        {"two CRs are two", Reading("a\r\rb", 0), u"a\r\n\r\nb"},
        {"Greek saved as Western European", Saving(u"\u03B1\u03B2 ok", 6), u"?? ok"},
        {"Greek saved as Greek", Saving(u"\u03B1\u03B2 ok", 7), u"\u03B1\u03B2 ok"},
        {"Unicode saved unchanged", Saving(u"\u03B1\nz", 2), u"\u03B1\r\nz"},
    };
    // Each case needs nothing but its request, so the order is free; What names the case that
    // failed.
    for (const TCase& C : Cases) EXPECT_EQ(TextConversionPreview(C.Request), C.Expected) << C.What;
}

TEST(TextConversion, TheDialogChangesTheEncodingAndLineEndsOfItsCopy) {
    TTextConvForm Reader(Reading(std::string("H\0i\0", 4), 3));
    // isHidden and not isVisible: this form is never shown, so isVisible would be false in both
    // directions and prove nothing.
    EXPECT_TRUE(Reader.CRLFCmbBx->isHidden());
    EXPECT_EQ(Reader.PreviewText(), u"\u4800\u6900");
    // Choosing a row updates the request and the preview with no further call. The rows used in
    // this test have the encoding's own number: row 2 gives encoding 2, row 4 encoding 4.
    Reader.LstBx->setCurrentRow(2);
    EXPECT_EQ(Reader.Request.Encoding, 2);
    EXPECT_EQ(Reader.PreviewText(), u"Hi");

    TTextConvRequest Save = Saving(u"text", 0);
    // The script gets the finished form in place of a user, and what it returns counts as the
    // dialog's result.
    TextConvDialogScript = [](TTextConvForm& Form) {
        EXPECT_FALSE(Form.CRLFCmbBx->isHidden());
        Form.LstBx->setCurrentRow(4);
        Form.CRLFCmbBx->setCurrentIndex(2);
        return int(mrOk);
    };
    EXPECT_TRUE(RunTextConversionDialog(Save));
    EXPECT_EQ(Save.Encoding, 4);
    EXPECT_EQ(Save.LineEnds, 2);
    TextConvDialogScript = [](TTextConvForm& Form) {
        Form.LstBx->setCurrentRow(9);
        return int(mrCancel);
    };
    EXPECT_FALSE(RunTextConversionDialog(Save));
    // Still 4 and not the 9 chosen before Cancel: the form edits a copy, which reaches the
    // caller's request on OK.
    EXPECT_EQ(Save.Encoding, 4);
    // The script is global, so one left here would drive the next conversion dialog run in this
    // process.
    TextConvDialogScript = nullptr;
}

class PasteSpecial : public TShellFixture {
protected:
    // Script and clipboard both outlive a test. Left as they are, the next dialog would be driven
    // by this test's lambda and the next list would offer its data.
    void TearDown() override {
        PasteSpecialDialogScript = nullptr;
        ClipboardManager().Close();
        QGuiApplication::clipboard()->clear();
        TShellFixture::TearDown();
    }
    static std::vector<std::string> Items(const TPasteSpecialForm& Form) {
        std::vector<std::string> Out;
        for (int I = 0; I < Form.FmtLstBx->count(); ++I) Out.push_back(Form.FmtLstBx->item(I)->text().toStdString());
        return Out;
    }
};

TEST_F(PasteSpecial, TheListFollowsTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
    // The remembered format is one that plain text does not offer, so the form has to fall back to
    // the first entry, CF_TEXT.
    Options.Internal.PasteSpec_Fmt = ClipboardManager().RtfFormat;
    TPasteSpecialForm Form;
    EXPECT_EQ(Items(Form), (std::vector<std::string>{"Plain Text", "Plain UNICODE Text"}));
    EXPECT_EQ(Form.SelectedFormat(), CF_TEXT);
    EXPECT_TRUE(Form.Buttons->Buttons[0]->isEnabled());

    // Copying something else while the dialog is open refills the list at once.
    auto* Mime = new QMimeData;
    Mime->setHtml(QStringLiteral("<b>bold</b>"));
    Mime->setText(QStringLiteral("bold"));
    // The clipboard takes ownership of Mime here, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(Mime);
    const std::vector<std::string> Now = Items(Form);
    EXPECT_NE(std::find(Now.begin(), Now.end(), "HTML"), Now.end());

    // A double click below the items does not close the dialog.
    Form.ListDoubleClick(QPoint(4, Form.FmtLstBx->height() - 2));
    // mrNone means the dialog is still open. The point clicked lies two pixels above the list's
    // lower edge, beyond its few rows.
    EXPECT_EQ(Form.ModalResult(), mrNone);
}

TEST_F(PasteSpecial, TheChosenFormatIsRememberedAndPreselected) {
    auto* Mime = new QMimeData;
    Mime->setHtml(QStringLiteral("<i>it</i>"));
    Mime->setText(QStringLiteral("it"));
    QGuiApplication::clipboard()->setMimeData(Mime);
    PasteSpecialDialogScript = [](TPasteSpecialForm& Form) {
        const auto Found = Form.FmtLstBx->findItems(QStringLiteral("HTML"), Qt::MatchExactly);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a lambda that returns a value. The
        // test goes on after a failure, so the next line has to guard first() against an empty
        // list.
        EXPECT_EQ(Found.size(), 1);
        if (!Found.isEmpty()) Form.FmtLstBx->setCurrentItem(Found.first());
        return int(mrOk);
    };
    int32_t Format = 0;
    ASSERT_TRUE(RunPasteSpecialDialog(Format));
    EXPECT_EQ(Format, ClipboardManager().HtmlFormat);
    EXPECT_EQ(Options.Internal.PasteSpec_Fmt, Format);
    // A second form, made after the first run stored its choice in the options, must start on that
    // format: here the clipboard does offer it, so there is no fallback.
    TPasteSpecialForm Again;
    EXPECT_EQ(Again.SelectedFormat(), ClipboardManager().HtmlFormat);
}

} // namespace QV_FILE_NS
} // namespace qv::test
