#pragma once
// Whether the user is pressing a key or a mouse button at this moment, where the
// desktop tells a program (X11). Wayland and the offscreen platform keep it from
// programs: there the answer is false.

namespace qv {

bool PlatformInputHeld();

} // namespace qv
