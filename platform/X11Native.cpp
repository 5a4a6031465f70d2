/*
 * Gives access to Qt's X11 connection and to libX11 functions, with null when either cannot be
 * had.
 */
#include "platform/X11Native.h"

#include <QGuiApplication>

#include <dlfcn.h>

namespace qv {

void* X11Display() {
#if QT_CONFIG(xcb)
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    if (auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return X11->display();
#endif
    return nullptr;
}

void* X11Call(const char* Name) {
    // Looked up once; a null result is kept too.
    static void* const Lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return Lib ? dlsym(Lib, Name) : nullptr;
}

} // namespace qv
