#pragma once
// Dialogs are built in pixels designed for one interface font. Before a form is
// shown, FitFormToText makes room for the font really in use: every label, check
// box, radio button, push button and group box title that would show less than
// its whole text gets wider (a wrapped label taller), and whatever lies to the
// right of it (below it) moves by as much. The move is a monotone stretch of the
// container's x (or y) axis at one edge, so controls that did not overlap before
// never overlap after. Containers grow with their contents, page controls with
// their pages, and the form with all of it; a form is then kept inside the
// screen's work area.
#include <QRect>

class QWidget;

namespace qv {

// The width a text control needs to show its whole text in its font (its frame
// and margins included); 0 for a widget without a text of its own.
int NeededTextWidth(const QWidget* Control);
// The height a word-wrapped label needs at its width; 0 for anything else.
int NeededTextHeight(const QWidget* Control);

// Makes room for every shown control's text, grows the form to match and keeps
// it on the screen (see the top of this header). Idempotent: a form whose texts
// all fit is left as it is. True when the form grew.
bool FitFormToText(QWidget* Form);

// Moves a window so that it lies inside the work area of its screen, as far as
// its size allows.
void KeepWindowInWorkArea(QWidget* Window);
// The work area windows are placed in: the program's measure of its screen
// (ScreenLeft ... ScreenHeight), else that of the screen holding the window's centre.
QRect WorkAreaOf(const QWidget* Window);

} // namespace qv
