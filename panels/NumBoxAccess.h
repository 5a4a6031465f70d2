#pragma once
// The dialogs' numeric boxes seen as the line edits they are, and their length
// in twips, for code that cannot include the numeric edits' header (its number
// styles share their names with the list styles of the document model).
#include <cstdint>

class QLineEdit;

namespace qv {

class TValEdit;
class TUpDownEdit;

QLineEdit* LineEditOf(TValEdit* Edit);
QLineEdit* LineEditOf(TUpDownEdit* Edit);
int32_t TwipsOf(const TValEdit* Edit);
int32_t TwipsOf(const TUpDownEdit* Edit);

} // namespace qv
