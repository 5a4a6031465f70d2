#pragma once

namespace qv {

// The X server connection of Qt's X11 platform, for the few questions Qt does not
// ask for us; null on any other platform.
void* X11Display();

// One call of libX11, looked up in the library Qt's X11 platform has loaded already
// (never loaded here); null where it is not loaded or lacks the call.
void* X11Call(const char* Name);

} // namespace qv
