#include "platform/CapsLock.h"

#include "platform/X11Native.h"

#include <cstring>

namespace qv {

namespace {

// libX11's keyboard-extension calls, looked up once from the library Qt's X11
// platform has loaded already (never loaded here on any other platform).
struct TXkbCalls {
    using GetState = int (*)(void* Display, unsigned Device, void* State);
    using LockModifiers = int (*)(void* Display, unsigned Device, unsigned Affect, unsigned Values);
    using Flush = int (*)(void* Display);
    GetState FGetState = nullptr;
    LockModifiers FLock = nullptr;
    Flush FFlush = nullptr;
};

constexpr unsigned XkbUseCoreKbd = 0x0100;
constexpr unsigned LockMask = 1u << 1;
constexpr size_t LockedModsOffset = 9;   // XkbStateRec: group, locked_group, base_group, latched_group, mods, base, latched, locked

const TXkbCalls* XkbCalls() {
    static const TXkbCalls Calls = [] {
        TXkbCalls C;
        C.FGetState = reinterpret_cast<TXkbCalls::GetState>(X11Call("XkbGetState"));
        C.FLock = reinterpret_cast<TXkbCalls::LockModifiers>(X11Call("XkbLockModifiers"));
        C.FFlush = reinterpret_cast<TXkbCalls::Flush>(X11Call("XFlush"));
        return C;
    }();
    return Calls.FGetState && Calls.FLock && Calls.FFlush ? &Calls : nullptr;
}

} // namespace

int PlatformCapsLockState() {
    void* Display = X11Display();
    const TXkbCalls* Calls = Display ? XkbCalls() : nullptr;
    if (!Calls) return -1;
    unsigned char State[64];
    std::memset(State, 0, sizeof State);
    if (Calls->FGetState(Display, XkbUseCoreKbd, State) != 0) return -1;
    return (State[LockedModsOffset] & LockMask) ? 1 : 0;
}

void PlatformSwitchCapsLockOff() {
    void* Display = X11Display();
    const TXkbCalls* Calls = Display ? XkbCalls() : nullptr;
    if (!Calls) return;
    Calls->FLock(Display, XkbUseCoreKbd, LockMask, 0);
    Calls->FFlush(Display);
}

} // namespace qv
