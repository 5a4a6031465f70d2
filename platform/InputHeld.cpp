#include "platform/InputHeld.h"

#include "platform/X11Native.h"

#include <chrono>

namespace qv {

namespace {

// libX11's calls, looked up once from the library Qt's X11 platform has loaded
// already (never loaded here on any other platform).
struct TX11Calls {
    using QueryKeymap = int (*)(void* Display, char Keys[32]);
    using RootWindow = unsigned long (*)(void* Display);
    using QueryPointer = int (*)(void* Display, unsigned long Window, unsigned long* Root, unsigned long* Child,
                                 int* RootX, int* RootY, int* WinX, int* WinY, unsigned* Mask);
    QueryKeymap FKeymap = nullptr;
    RootWindow FRoot = nullptr;
    QueryPointer FPointer = nullptr;
};

// Button1Mask to Button5Mask of the pointer's state.
constexpr unsigned ButtonMasks = 0x1F00;
// Each answer asks the X server (a round trip); slices ask after every page or
// paragraph, so an answer serves for this long.
constexpr auto AnswerLife = std::chrono::microseconds(500);

const TX11Calls* X11Calls() {
    static const TX11Calls Calls = [] {
        TX11Calls C;
        C.FKeymap = reinterpret_cast<TX11Calls::QueryKeymap>(X11Call("XQueryKeymap"));
        C.FRoot = reinterpret_cast<TX11Calls::RootWindow>(X11Call("XDefaultRootWindow"));
        C.FPointer = reinterpret_cast<TX11Calls::QueryPointer>(X11Call("XQueryPointer"));
        return C;
    }();
    return Calls.FKeymap && Calls.FRoot && Calls.FPointer ? &Calls : nullptr;
}

bool AskX11(void* Display, const TX11Calls& Calls) {
    char Keys[32] = {};
    Calls.FKeymap(Display, Keys);
    for (char K : Keys)
        if (K) return true;
    unsigned long Root = 0, Child = 0;
    int RootX = 0, RootY = 0, WinX = 0, WinY = 0;
    unsigned Mask = 0;
    Calls.FPointer(Display, Calls.FRoot(Display), &Root, &Child, &RootX, &RootY, &WinX, &WinY, &Mask);
    return (Mask & ButtonMasks) != 0;
}

} // namespace

bool PlatformInputHeld() {
    void* Display = X11Display();
    const TX11Calls* Calls = Display ? X11Calls() : nullptr;
    if (!Calls) return false;
    using Clock = std::chrono::steady_clock;
    static Clock::time_point Asked;
    static bool Answer = false;
    const Clock::time_point Now = Clock::now();
    if (Now - Asked < AnswerLife) return Answer;
    Answer = AskX11(Display, *Calls);
    Asked = Clock::now();
    return Answer;
}

} // namespace qv
