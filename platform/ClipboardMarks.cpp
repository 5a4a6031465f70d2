/*
 * Puts text and a private marker on the clipboard as two entries of one data object, so a paste
 * finds them together.
 */
#include "platform/ClipboardMarks.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qv {

std::string PrivateClipboardMimeType(const std::string& FormatName) {
    std::string Out = "application/x-quenvale-";
    // A run of other characters gives one dash, so "A (b)" ends in "a-b-".
    for (char C : FormatName) {
        if (C >= 'A' && C <= 'Z') Out += char(C - 'A' + 'a');
        else if ((C >= 'a' && C <= 'z') || (C >= '0' && C <= '9')) Out += C;
        else if (Out.back() != '-') Out += '-';
    }
    return Out;
}

bool SetClipboardTextWithMarker(const std::string& Utf8Text, const std::string& MarkerFormat) {
    if (!qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return false;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (!Clipboard) return false;
    auto* Data = new QMimeData;
    Data->setText(QString::fromStdString(Utf8Text));
    Data->setData(QString::fromStdString(PrivateClipboardMimeType(MarkerFormat)), QByteArray(1, '\0'));
    // The clipboard takes ownership of Data, so it is not deleted here.
    Clipboard->setMimeData(Data);
    return true;
}

} // namespace qv
