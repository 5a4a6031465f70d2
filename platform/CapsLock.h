#pragma once
// The Caps Lock state of the desktop, read and switched off where the desktop lets
// a program do so (X11). Wayland and the offscreen platform keep it from programs:
// there the state is unknown.

namespace qv {

// 1 on, 0 off, -1 unknown.
int PlatformCapsLockState();
// Releases the lock; nothing where the state cannot be set.
void PlatformSwitchCapsLockOff();

} // namespace qv
