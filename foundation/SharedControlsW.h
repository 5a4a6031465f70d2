#pragma once
// Small services of the program's controls: a hint that shows an edit's whole
// text when it does not fit, the font of a custom-drawn control and its
// children, and the language list entry drawn with its dictionary mark.
#include "platform/Gdi.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <string>

class QLineEdit;
class QPainter;
class QWidget;

namespace qv {

class TLangManager;

// The edit's hint becomes its text when the text is wider than the control,
// else it is emptied.
void SetHintIfTruncated(QLineEdit* Edit);
// A custom-drawn control takes the font name; of its children, the program's own
// scroll bars are left alone, custom-drawn ones are handled the same way and the
// others take "Arial".
void SetControlFontName(QWidget* Control, const std::string& Name);
// Whether a control draws itself (the program's own painted controls).
bool IsCustomDrawnControl(const QWidget* Control);

// Whether the spelling manager has a dictionary for a language; the spelling
// manager installs the answer (none: no language has one).
std::function<bool(int32_t LangId)>& LanguageHasDictionary();
// One entry of a language list: the rectangle filled, the dictionary picture
// (3 pixels from the left, centred) when the language has a dictionary, the name
// centred vertically, and with Separator two 1-pixel lines in the text colour at
// the third and the first pixel rows from the bottom.
void DrawLangItem(const TLangManager& Manager, int32_t LangId, QPainter& Canvas, bool Separator, const QRect& Rect);

} // namespace qv
