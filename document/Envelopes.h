#pragma once
// What envelope sections need from outside the document model: a way to open RTF
// text as a document without a window (the file layer installs it), for the
// envelope address fonts kept in the options or the built-in template.
#include "document/Forward.h"

#include <memory>
#include <string>

namespace qv {

class TDoc;

// The built-in RTF text whose style sheet holds "envelope address" and "envelope
// return".
constexpr const char* EnvelopeTemplateResource = "rtf/ENVADDRFNT.rtf";

// Opens RTF text as a headless document; nil when it cannot be read.
using TRtfTextOpener = std::unique_ptr<TDoc> (*)(const std::string& Rtf);
// Without an opener envelopes keep the document's own styles.
void SetEnvelopeFontsOpener(TRtfTextOpener Opener);

void RegisterEnvelopeKind();

} // namespace qv
