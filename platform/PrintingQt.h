#pragma once
// The Qt side of printing, for platform code and window code only: the
// settings a printer's properties dialog leaves in a QPrinter, and back.
#include "platform/Printing.h"

class QPrinter;

namespace qv {

// What the printer's properties left in Printer, as the settings of its printer.
TPrinterSettings ReadPrinterSettings(QPrinter& Printer);
// Puts the settings into Printer (a printer of the settings' own printer).
void ApplyPrinterSettings(QPrinter& Printer, const TPrinterSettings& Settings);

} // namespace qv
