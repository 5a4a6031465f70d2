/*
 * Treats the numeric boxes as the line edits they derive from and reads their twips; a null box
 * reads 0.
 */
#include "panels/NumBoxAccess.h"

#include "foundation/NumEditControlsW.h"

namespace qv {

QLineEdit* LineEditOf(TValEdit* Edit) { return Edit; }
QLineEdit* LineEditOf(TUpDownEdit* Edit) { return Edit; }
int32_t TwipsOf(const TValEdit* Edit) { return Edit ? Edit->GetTwips() : 0; }
int32_t TwipsOf(const TUpDownEdit* Edit) { return Edit ? Edit->GetTwips() : 0; }

} // namespace qv
