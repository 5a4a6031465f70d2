#include "panels/InsertSymbolForm.h"

namespace qv {

// The window itself is not built yet: choosing ends as a Cancel, which every
// caller already handles by leaving its value alone.
uint32_t PickSymbol(std::string& FontName, uint32_t Char, const std::vector<uint32_t>* RestrictTo, int Mode)
{
    (void)FontName;
    (void)Char;
    (void)RestrictTo;
    (void)Mode;
    return 0;
}

} // namespace qv
