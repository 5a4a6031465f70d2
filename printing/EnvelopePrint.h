#pragma once
// Envelopes as pages: adding them to a document as envelope sections (one undo
// takes back all of one call), and printing envelope pages on the printer with
// the envelope's own paper and the printer's feed method.
#include "document/Forward.h"
#include "platform/Printing.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Where the envelope goes on the printer's page (device pixels) for a feed
// method 0-5: 0-2 portrait at the left, centre or right; 3-5 landscape at the
// bottom, middle or top when face up (top and bottom swap face down).
TPoint EnvelopeFeedOffset(int32_t Method, bool FaceUp, TSize Physical, TSize Envelope);

// One envelope section a delivery address, each with the return address (empty:
// none). The first is an edit of its own, every later one chained to it.
// FirstEnvelope lets the first envelope take over an empty first section.
void AddEnvelopesToDocument(TDoc& Doc, const std::vector<WideString>& Deliveries, const WideString& Return,
                            bool FirstEnvelope);

// What the envelope print dialog chose.
struct TEnvelopePrintChoices {
    std::string Printer;
    std::string PdfFile;   // "Print to file"
    int32_t Copies = 1;
    bool Collate = false;
    TPrinterSettings Settings;   // set under "Properties..." for the printer
};

// The envelope print dialog; false on Cancel.
bool ShowEnvelopePrintDialog(TEnvelopePrintChoices& Choices);

struct TEnvelopePrintHooks {
    // The print dialog; tests answer it.
    std::function<bool(TEnvelopePrintChoices& Choices)> ShowDialog = ShowEnvelopePrintDialog;
};
TEnvelopePrintHooks& EnvelopePrintHooks();

// Prints the pages (indexes of Doc's pages) as envelopes: each with its paper,
// the copies and collation made here. False when the printer could not be used
// ("Cannot initialize printer." shown).
bool PrintEnvelopePages(TDoc& Doc, const std::vector<int32_t>& Pages, const TEnvelopePrintChoices& Choices);

} // namespace qv
