#pragma once
// The cursors of dragging a command over the bars or a document button over the
// Document Bar: "DragText" while the drop would be taken, "DragRmv" where a
// release removes what is dragged. Our own pictures, loaded once.
#include <QCursor>

namespace qv {

QCursor DragTextCursor();
QCursor DragRemoveCursor();

} // namespace qv
