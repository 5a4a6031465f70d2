#pragma once
// Following links from the document window: a clicked hyperlink field and a
// Ctrl+clicked address. Web and e-mail addresses go to the desktop's browser and
// mail program, documents open here, other local files open only after the user
// confirmed, and programs are never started (foundation/Links.h).
#include "document/Forward.h"

namespace qv {

// Follows a hyperlink field of Doc: its address (when it has one) as a link, else
// the bookmark it names in Doc itself (selected and scrolled into view).
void FollowHyperlinkField(TDoc& Doc, TField& Field);

// Installs the link services (questions, errors, open documents found and opened
// through the document dispatcher) and the document window's link hooks; the
// program's start-up calls it. DisconnectLinksFromShell takes them back.
void ConnectLinksToShell();
void DisconnectLinksFromShell();

} // namespace qv
