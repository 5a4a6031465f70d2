/*
 * Translates between the program's clipboard store, which maps numbered formats to byte strings,
 * and Qt's MIME data. Reading goes from ReadSystemClipboard through ReadMimeData, which turns each
 * known MIME type into one or two numbered formats; writing goes from WriteSystemClipboard through
 * MakeMimeData, which does the reverse. Images travel inside the store as packed DIBs, HTML as a
 * block with a header of byte offsets, and file lists as zero-terminated paths. Formats without a
 * fixed number are registered by name in a process-wide list that both directions share. Calls
 * that touch the system clipboard first check that a QGuiApplication exists.
 */
#include "platform/Clipboard.h"

#include "platform/ClipboardMarks.h"
#include "platform/CodePages.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace qv {

namespace {

// A name's place in this list determines its format number. Names are only appended, so a number
// stays valid until the program ends; removing or reordering entries would change the meaning of
// numbers already handed out.
std::vector<std::string>& RegisteredClipboardNames() {
    static std::vector<std::string> Names;
    return Names;
}

constexpr int32_t FirstRegisteredFormat = 0xC000;

// ReadMimeData recognises private formats from this list alone, while MakeMimeData writes out any
// registered name. A new private format must be added here or it will not come back when read.
const char* const PrivateFormatNames[] = {"Column Block", "Non-whole Words", "Table Selection Type", "FileGroupDescriptor",
                                          "FileContents"};
// The locale travels as a private format of its own: 4 bytes, the language id.
const char* const LocaleMimeType = "application/x-quenvale-locale";

// Writes each UTF-16 unit low byte first, whatever the machine's byte order: U+20AC becomes AC 20.
// No terminating zero is added.
std::string ClipWideBytes(const QString& Text) {
    std::string Out(size_t(Text.size()) * 2, '\0');
    for (int I = 0; I < Text.size(); ++I) {
        const char16_t C = char16_t(Text[I].unicode());
        Out[size_t(I) * 2] = char(C & 0xFF);
        Out[size_t(I) * 2 + 1] = char(C >> 8);
    }
    return Out;
}

QString ClipWideString(const std::string& Bytes) {
    QString Out;
    // Stops at the first zero unit, so text with or without a terminator reads the same; an odd
    // last byte is ignored.
    for (size_t I = 0; I + 1 < Bytes.size(); I += 2) {
        const char16_t C = char16_t(uint8_t(Bytes[I]) | (uint8_t(Bytes[I + 1]) << 8));
        if (C == 0) break;
        Out.append(QChar(C));
    }
    return Out;
}

// A 32-bit bottom-up packed DIB of an image.
std::string ImageToPackedDib(const QImage& Source) {
    // Four bytes per pixel make every row a multiple of four long, so the DIB rows need no
    // padding. A null image converts to a null one and leaves through the size check below.
    const QImage Image = Source.convertToFormat(QImage::Format_ARGB32);
    const int W = Image.width(), H = Image.height();
    if (W <= 0 || H <= 0) return {};
    std::string Out(40 + size_t(W) * size_t(H) * 4, '\0');
    auto Put32 = [&Out](size_t At, uint32_t V) {
        for (int K = 0; K < 4; ++K) Out[At + size_t(K)] = char((V >> (8 * K)) & 0xFF);
    };
    // The fields not set here stay zero from the string's construction, among them the compression
    // field at 16, which PackedDibToImage requires to be zero. The positive height marks the rows
    // as bottom-up.
    Put32(0, 40);
    Put32(4, uint32_t(W));
    Put32(8, uint32_t(H));
    Out[12] = 1;
    Out[14] = 32;
    Put32(20, uint32_t(W) * uint32_t(H) * 4);
    // Rows are stored from the bottom: with H = 3, image row 0 goes to DIB row 2.
    for (int Y = 0; Y < H; ++Y)
        std::memcpy(Out.data() + 40 + size_t(H - 1 - Y) * size_t(W) * 4, Image.constScanLine(Y), size_t(W) * 4);
    return Out;
}

// An image of a packed DIB of 24 or 32 bits per pixel, uncompressed (what the
// program itself puts); a null image for anything else.
QImage PackedDibToImage(const std::string& Dib) {
    if (Dib.size() < 40) return QImage();
    auto Get32 = [&Dib](size_t At) {
        uint32_t V = 0;
        // Goes from the highest byte down, because the fields are stored low byte first.
        for (int K = 3; K >= 0; --K) V = (V << 8) | uint8_t(Dib[At + size_t(K)]);
        return V;
    };
    const uint32_t HeaderSize = Get32(0);
    const int32_t W = int32_t(Get32(4)), H = int32_t(Get32(8));
    const uint32_t Bits = uint8_t(Dib[14]) | (uint32_t(uint8_t(Dib[15])) << 8);
    const uint32_t Compression = Get32(16);
    // Sizes are read as signed, so a top-down DIB, whose height is negative, is refused here too.
    // The upper limits also bound the size arithmetic that follows.
    if (HeaderSize != 40 || W <= 0 || H <= 0 || W > 32768 || H > 32768 || Compression != 0 || (Bits != 24 && Bits != 32))
        return QImage();
    // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and a stride of 16.
    const size_t Stride = (size_t(W) * Bits / 8 + 3) & ~size_t(3);
    // This check keeps the row reads below inside the string; the header's own image size field is
    // not consulted.
    if (Dib.size() < 40 + Stride * size_t(H)) return QImage();
    QImage Image(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t* Row = reinterpret_cast<const uint8_t*>(Dib.data()) + 40 + Stride * size_t(H - 1 - Y);
        auto* Out = reinterpret_cast<uint32_t*>(Image.scanLine(Y));
        for (int X = 0; X < W; ++X) {
            const uint8_t* P = Row + size_t(X) * (Bits / 8);
            // Pixels are stored blue, green, red. The fourth byte of a 32-bit pixel is ignored and
            // the result is opaque.
            Out[X] = 0xFF000000u | (uint32_t(P[2]) << 16) | (uint32_t(P[1]) << 8) | P[0];
        }
    }
    return Image;
}

// The fixed width of ten digits lets MakeClipboardHtml know the header's length before it knows
// the numbers that go in it.
std::string HtmlHeaderNumber(size_t V) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%010zu", V);
    return Buffer;
}

// The value of "Key:" in the header; -1 when missing or not a number.
long long HtmlHeaderValue(const std::string& Block, const std::string& Key) {
    const size_t At = Block.find(Key);
    // A key found further in than this is taken as page content, not as part of the header.
    if (At == std::string::npos || At > 512) return -1;
    long long V = 0;
    size_t I = At + Key.size();
    bool Any = false;
    // Digits must follow the colon directly, so "StartHTML:-1" yields -1 through Any. The bound on
    // V stops a long run of digits before it can overflow.
    while (I < Block.size() && Block[I] >= '0' && Block[I] <= '9' && V < (1LL << 40)) {
        V = V * 10 + (Block[I++] - '0');
        Any = true;
    }
    return Any ? V : -1;
}

} // namespace

// Registering the same name again returns its first number, so callers may use this as a lookup.
// The comparison is exact, case included. The first name gets 0xC000, the second 0xC001.
int32_t RegisterClipboardFormat(const std::string& Name) {
    auto& Names = RegisteredClipboardNames();
    for (size_t I = 0; I < Names.size(); ++I)
        if (Names[I] == Name) return FirstRegisteredFormat + int32_t(I);
    Names.push_back(Name);
    return FirstRegisteredFormat + int32_t(Names.size()) - 1;
}

// An empty result means the number is not a registered one; MakeMimeData relies on that to pass
// over formats it has no rule for.
std::string ClipboardFormatName(int32_t Format) {
    const auto& Names = RegisteredClipboardNames();
    const int32_t I = Format - FirstRegisteredFormat;
    return I >= 0 && I < int32_t(Names.size()) ? Names[size_t(I)] : std::string();
}

bool TClipboardSource::HasFormat(int32_t Format) const { return Data.count(Format) != 0; }

// A missing format and one held with no bytes both give an empty string; HasFormat tells them
// apart.
std::string TClipboardSource::GetData(int32_t Format) const {
    const auto It = Data.find(Format);
    return It == Data.end() ? std::string() : It->second;
}

void TClipboardSource::SetData(int32_t Format, std::string Bytes) {
    // Formats keeps the order of first setting and holds no duplicates, so replacing data leaves a
    // format in its place. MakeMimeData walks that order.
    if (!HasFormat(Format)) Formats.push_back(Format);
    Data[Format] = std::move(Bytes);
}

// The block is a plain run of paths, each ended by a zero byte, as ReadMimeData builds it: "/a",
// zero, "/b", zero gives two entries. Empty pieces are skipped and a last path without its zero is
// still taken.
std::vector<std::string> TClipboardSource::Files() const {
    std::vector<std::string> Out;
    const std::string Block = GetData(CF_HDROP);
    size_t Start = 0;
    for (size_t I = 0; I < Block.size(); ++I)
        if (Block[I] == '\0') {
            if (I > Start) Out.push_back(Block.substr(Start, I - Start));
            Start = I + 1;
        }
    if (Start < Block.size()) Out.push_back(Block.substr(Start));
    return Out;
}

namespace {

// Where a tag starts in HTML (its name compared without case, followed by a space,
// "/" or ">"), from From on; npos when there is none.
size_t FindHtmlTag(const std::string& Html, const char* Name, size_t From = 0) {
    // Name must be given in lower case, since only the HTML side is lowered. The check of the
    // following character keeps "/head" from matching "</header>".
    const size_t Length = std::strlen(Name);
    for (size_t At = Html.find('<', From); At != std::string::npos; At = Html.find('<', At + 1)) {
        // If the name no longer fits after this "<", it can't fit after a later one either.
        if (At + 1 + Length > Html.size()) return std::string::npos;
        bool Same = true;
        for (size_t I = 0; I < Length && Same; ++I)
            Same = std::tolower(static_cast<unsigned char>(Html[At + 1 + I])) == Name[I];
        if (!Same) continue;
        const char After = At + 1 + Length < Html.size() ? Html[At + 1 + Length] : '>';
        if (After == '>' || After == '/' || std::isspace(static_cast<unsigned char>(After))) return At;
    }
    return std::string::npos;
}

// The end of the tag that starts at At (past its ">"); npos when it never ends.
size_t HtmlTagEnd(const std::string& Html, size_t At) {
    // Passes npos through, so the result of FindHtmlTag can be handed in without a check.
    const size_t Close = At == std::string::npos ? At : Html.find('>', At);
    return Close == std::string::npos ? Close : Close + 1;
}

} // namespace

std::string MakeClipboardHtml(const std::string& Utf8Html, const std::string& SourceUrl) {
    const std::string StartMark = "<!--StartFragment-->", EndMark = "<!--EndFragment-->";
    // HTML that marks its own fragment (as the program and other programs put it)
    // keeps its marks. A whole page keeps its head (its style sheet among it) and
    // gets the marks round its body's content; other HTML is wrapped whole.
    const size_t OwnStart = Utf8Html.find(StartMark);
    // The end mark counts only after the start mark; HTML with just one of them is treated as
    // unmarked.
    const size_t OwnEnd = OwnStart == std::string::npos ? std::string::npos : Utf8Html.find(EndMark, OwnStart);
    std::string Body;
    const size_t BodyOpen = HtmlTagEnd(Utf8Html, FindHtmlTag(Utf8Html, "body"));
    const size_t HeadClose = HtmlTagEnd(Utf8Html, FindHtmlTag(Utf8Html, "/head"));
    const size_t HtmlOpen = HtmlTagEnd(Utf8Html, FindHtmlTag(Utf8Html, "html"));
    // The content begins after the body tag, failing that after the closed head, failing that
    // after the html tag. If none of these is found, the HTML is a fragment and gets wrapped
    // below.
    const size_t ContentStart = BodyOpen != std::string::npos   ? BodyOpen
                                : HeadClose != std::string::npos ? HeadClose
                                                                 : HtmlOpen;
    if (OwnEnd != std::string::npos) {
        Body = Utf8Html;
    } else if (ContentStart != std::string::npos) {
        // The content ends at the closing body tag, else at the closing html tag, else at the end
        // of the text, so pages that leave out closing tags still get both marks.
        size_t ContentEnd = FindHtmlTag(Utf8Html, "/body", ContentStart);
        if (ContentEnd == std::string::npos) ContentEnd = FindHtmlTag(Utf8Html, "/html", ContentStart);
        if (ContentEnd == std::string::npos) ContentEnd = Utf8Html.size();
        Body = Utf8Html.substr(0, ContentStart) + StartMark + Utf8Html.substr(ContentStart, ContentEnd - ContentStart) +
               EndMark + Utf8Html.substr(ContentEnd);
    } else {
        Body = "<html><body>\r\n" + StartMark + Utf8Html + EndMark + "\r\n</body></html>";
    }
    // The page's address goes into the header, where the clipboard manager finds
    // the base of the content's relative links and pictures.
    std::string Url;
    // Dropping spaces and control characters keeps a line break in the address from starting a new
    // header line.
    for (const char C : SourceUrl)
        if (static_cast<unsigned char>(C) > 32 && C != 127) Url += C;
    const std::string UrlLine = Url.empty() ? std::string() : "SourceURL:" + Url + "\r\n";
    // The template has the same length as the final header because each number takes ten digits.
    // Without an address that is 105 bytes, so "StartHTML:" gets 0000000105.
    const std::string Template = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
                                 "StartFragment:0000000000\r\nEndFragment:0000000000\r\n" + UrlLine;
    const size_t Header = Template.size();
    // Each branch above leaves both marks in Body. For the input "abc" without an address, 105 +
    // 14 bytes of wrapping + 20 of start mark gives 139, and the fragment ends at 142.
    const size_t FragmentStart = Header + Body.find(StartMark) + StartMark.size();
    const size_t FragmentEnd = Header + Body.find(EndMark, Body.find(StartMark));
    return "Version:0.9\r\nStartHTML:" + HtmlHeaderNumber(Header) + "\r\nEndHTML:" +
           HtmlHeaderNumber(Header + Body.size()) + "\r\nStartFragment:" + HtmlHeaderNumber(FragmentStart) +
           "\r\nEndFragment:" + HtmlHeaderNumber(FragmentEnd) + "\r\n" + UrlLine + Body;
}

// Undoes MakeClipboardHtml by cutting out the range the header names; the fragment marks stay in.
// Text without a header, or with an unusable start, comes back whole.
std::string ClipboardHtmlBody(const std::string& Block) {
    if (Block.compare(0, 8, "Version:") != 0) return Block;
    const long long Start = HtmlHeaderValue(Block, "StartHTML:");
    long long End = HtmlHeaderValue(Block, "EndHTML:");
    if (Start < 0 || size_t(Start) > Block.size()) return Block;
    // A missing or impossible end falls back to the end of the block, so the content is kept.
    if (End < Start || size_t(End) > Block.size()) End = (long long)Block.size();
    return Block.substr(size_t(Start), size_t(End - Start));
}

std::string BmpFileToPackedDib(const std::string& File) {
    // 14 bytes of file header and the 12 of the smallest DIB header must be present. The DIB
    // itself is not examined here.
    if (File.size() < 14 + 12 || File[0] != 'B' || File[1] != 'M') return {};
    return File.substr(14);
}

std::unique_ptr<TClipboardSource> ReadSystemClipboard() {
    if (!qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return nullptr;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (!Clipboard) return nullptr;
    const QMimeData* Mime = Clipboard->mimeData();
    // An empty source stands for a clipboard that holds nothing, while nullptr means there is no
    // clipboard to ask.
    if (!Mime) return std::make_unique<TClipboardSource>();
    return ReadMimeData(*Mime);
}

namespace {

// The address of the page a browser copied from: Firefox gives it as UTF-16 in
// "text/x-moz-url-priv", Chromium as UTF-8 in "chromium/x-source-url".
std::string MimeSourceUrl(const QMimeData& Mime) {
    QString Url;
    if (Mime.hasFormat(QStringLiteral("text/x-moz-url-priv"))) {
        const QByteArray B = Mime.data(QStringLiteral("text/x-moz-url-priv"));
        // The length is halved because the bytes are counted but fromUtf16 takes 16-bit units.
        Url = QString::fromUtf16(reinterpret_cast<const char16_t*>(B.constData()), B.size() / 2);
    } else if (Mime.hasFormat(QStringLiteral("chromium/x-source-url"))) {
        Url = QString::fromUtf8(Mime.data(QStringLiteral("chromium/x-source-url")));
    }
    // Only the first line is kept, as a title or other text may follow the address.
    Url = Url.section(QLatin1Char('\n'), 0, 0).trimmed();
    const QUrl Parsed(Url, QUrl::StrictMode);
    const QString Scheme = Parsed.scheme().toLower();
    // Other schemes, such as file, give an empty address, and MakeClipboardHtml then leaves out
    // the SourceURL line.
    if (!Parsed.isValid() || (Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))) return {};
    return Parsed.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace

std::unique_ptr<TClipboardSource> ReadMimeData(const QMimeData& MimeData) {
    const QMimeData* Mime = &MimeData;
    auto Out = std::make_unique<TClipboardSource>();
    const std::string SourceUrl = MimeSourceUrl(MimeData);
    // The order in which the MIME data lists its types becomes the order of the formats in the
    // result. Where several types lead to the same text, RTF or image format, the first one
    // decides and the others are skipped.
    for (const QString& Type : Mime->formats()) {
        const std::string T = Type.toStdString();
        if (T == "text/rtf" || T == "application/rtf" || T == "text/richtext") {
            if (!Out->HasFormat(RegisterClipboardFormat("Rich Text Format"))) {
                const QByteArray B = Mime->data(Type);
                Out->SetData(RegisterClipboardFormat("Rich Text Format"), std::string(B.constData(), size_t(B.size())));
            }
        } else if (T == "text/html") {
            const QByteArray B = Mime->data(Type);
            Out->SetData(RegisterClipboardFormat("HTML Format"),
                         MakeClipboardHtml(std::string(B.constData(), size_t(B.size())), SourceUrl));
        } else if (T == "text/plain" || T.rfind("text/plain;", 0) == 0) {
            if (Out->HasFormat(CF_UNICODETEXT)) continue;
            const QString Text = Mime->text();
            Out->SetData(CF_UNICODETEXT, ClipWideBytes(Text));
            std::string Bytes;
            const std::u16string Units(reinterpret_cast<const char16_t*>(Text.utf16()), size_t(Text.size()));
            // The 1252 text is an addition for readers of CF_TEXT and is left out when the
            // conversion reports failure; the Unicode text is there in either case.
            if (WideToMultiByte(1252, Units, Bytes)) Out->SetData(CF_TEXT, Bytes);
        } else if (T == "text/uri-list") {
            std::string Files;
            for (const QUrl& Url : Mime->urls())
                if (Url.isLocalFile()) Files += Url.toLocalFile().toStdString() + '\0';
            if (!Files.empty()) Out->SetData(CF_HDROP, Files);
        } else if (T == LocaleMimeType) {
            const QByteArray B = Mime->data(Type);
            // A language id of another length is dropped; MakeMimeData applies the same rule when
            // writing.
            if (B.size() == 4) Out->SetData(CF_LOCALE, std::string(B.constData(), 4));
        } else if (T.rfind("image/", 0) == 0 || T == "application/x-qt-image") {
            if (Out->HasFormat(CF_BITMAP)) continue;
            // Qt supplies the decoded image here whichever image type was listed, so one pass is
            // enough. Both bitmap formats then hold the same packed DIB bytes.
            const QImage Image = qvariant_cast<QImage>(Mime->imageData());
            const std::string Dib = ImageToPackedDib(Image);
            if (!Dib.empty()) {
                Out->SetData(CF_BITMAP, Dib);
                Out->SetData(CF_DIB, Dib);
            }
        } else if (T == "x-kde-passwordManagerHint") {
            // Password managers mark what they copy; the history and the Varodu Vizo keep it out.
            const QByteArray B = Mime->data(Type).left(64);
            Out->SetData(RegisterClipboardFormat(T), std::string(B.constData(), size_t(B.size())));
        } else {
            // Comparing through PrivateClipboardMimeType, which MakeMimeData also uses, keeps the
            // names of both directions in step.
            for (const char* Name : PrivateFormatNames)
                if (T == PrivateClipboardMimeType(Name)) {
                    const QByteArray B = Mime->data(Type);
                    Out->SetData(RegisterClipboardFormat(Name), std::string(B.constData(), size_t(B.size())));
                }
        }
    }
    return Out;
}

bool WriteSystemClipboard(const TClipboardSource& Source) {
    if (!qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return false;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (!Clipboard) return false;
    // The clipboard takes ownership of the new object, so it must not be deleted here.
    Clipboard->setMimeData(MakeMimeData(Source));
    return true;
}

// The caller owns the returned object until it hands it on, as WriteSystemClipboard does.
QMimeData* MakeMimeData(const TClipboardSource& Source) {
    auto* Mime = new QMimeData;
    for (int32_t Format : Source.Formats) {
        const std::string Bytes = Source.GetData(Format);
        const std::string Name = ClipboardFormatName(Format);
        if (Format == CF_UNICODETEXT) {
            Mime->setText(ClipWideString(Bytes));
        } else if (Format == CF_TEXT && !Source.HasFormat(CF_UNICODETEXT)) {
            std::u16string Units;
            if (MultiByteToWide(1252, Bytes, Units))
                Mime->setText(QString::fromUtf16(Units.data(), qsizetype(Units.size())));
        } else if (Name == "Rich Text Format") {
            Mime->setData("text/rtf", QByteArray(Bytes.data(), qsizetype(Bytes.size())));
        } else if (Name == "HTML Format") {
            // The offset header is meant for the numbered format; the MIME type carries bare HTML.
            const std::string Html = ClipboardHtmlBody(Bytes);
            Mime->setData("text/html", QByteArray(Html.data(), qsizetype(Html.size())));
        } else if (Format == CF_LOCALE) {
            if (Bytes.size() == 4) Mime->setData(LocaleMimeType, QByteArray(Bytes.data(), 4));
        } else if (Format == CF_BITMAP || Format == CF_DIB) {
            // CF_BITMAP and CF_DIB usually describe the same picture, so the first that decodes is
            // used. If it fails to decode, the other still gets its turn.
            if (Mime->hasImage()) continue;
            const QImage Image = PackedDibToImage(Bytes);
            if (!Image.isNull()) Mime->setImageData(Image);
        } else if (Format == CF_HDROP) {
            QList<QUrl> Urls;
            for (const std::string& F : Source.Files()) Urls.append(QUrl::fromLocalFile(QString::fromStdString(F)));
            Mime->setUrls(Urls);
        } else if (!Name.empty()) {
            Mime->setData(QString::fromStdString(PrivateClipboardMimeType(Name)), QByteArray(Bytes.data(), qsizetype(Bytes.size())));
        }
    }
    return Mime;
}

bool ClipboardOwnedByProgram() {
    if (!qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return false;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    return Clipboard && Clipboard->ownsClipboard();
}

// Qt is connected once, to a lambda that reads Current at each change, so a later call replaces
// the handler without adding a second connection. An empty handler turns notices off. A handler
// set before the application exists is stored, but it takes another call to connect it.
void SetClipboardChangedHandler(std::function<void()> Handler) {
    static std::function<void()> Current;
    static bool Connected = false;
    Current = std::move(Handler);
    if (Connected || !qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (!Clipboard) return;
    QObject::connect(Clipboard, &QClipboard::dataChanged, [] {
        if (Current) Current();
    });
    Connected = true;
}

// The process id differs between instances running at the same time.
int64_t ProgramInstanceNumber() { return int64_t(::getpid()); }

bool EmptySystemClipboard() {
    if (!qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return false;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (!Clipboard) return false;
    Clipboard->clear();
    return true;
}

} // namespace qv
