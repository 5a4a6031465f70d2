// Pictures and shapes of RTF files. The picture and shape model is being built
// beside this reader; until it lands here the groups are stepped over whole, so
// the text around them reads as it should and nothing half-made enters the
// document. The functions below are the only places the parser calls for them.
#include "document/Doc.h"
#include "files/rtf/RtfReader.h"

namespace qv {

void TRtfReader::ReadPicture() { SkipGroup(); }

void TRtfReader::ReadShape() { SkipGroup(); }

// "shppict" holds the picture in the program's own form, "nonshppict" the
// alternative for readers that do not know it: the first is read, the second
// stepped over.
void TRtfReader::ReadShapePicture(bool Alternative) {
    if (Alternative) {
        SkipGroup();
        return;
    }
    SkipDestinationHead();
    ParseGroupBody(true);
}

// An INCLUDEPICTURE field without a result: the linked picture is fetched after
// loading by the linked-picture fix-up, which needs a placeholder picture to
// replace. Without the picture model nothing is stored and the field keeps an
// empty result.
void TRtfReader::AddPlaceholderPicture() {}

} // namespace qv
