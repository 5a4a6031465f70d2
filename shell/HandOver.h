#pragma once
// The single-instance hand-over. A second start of the program that names
// documents finds a copy that runs already, hands it the documents one by one
// and ends without a window; the running copy opens (or opens and prints) them
// and comes to the front. Running copies find each other through their local
// sockets (platform/InstanceChannel.h); this unit holds the requests, the
// sender and the receiver.
#include "platform/InstanceChannel.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// Request codes.
enum TInstanceRequestCode : uint8_t {
    irComeToFront = 0,     // text: the desktop's activation token, when it gave one
    irCanTakeDocument = 1,
    irOpenDocument = 2,
    irOpenAndPrint = 3,
    irIsMinimized = 4,
    irMinimize = 5,
    irIsTestCopy = 6,
};

// Whether the program is ending: no main window, the application ends, or the
// main window is closing.
bool ProgramEnding();

// What the receiver needs of the main window; the main window installs them
// (InstallInstanceHandOver), tests may put their own.
struct TInstanceReceiverHooks {
    std::function<bool()> Terminating = ProgramEnding;
    std::function<bool()> FrameEnabled;        // no modal dialog
    std::function<bool()> IsMinimized;
    std::function<void()> Restore;
    std::function<void(const std::string& ActivationToken)> BringToFront;
    std::function<void()> Minimize;
};
TInstanceReceiverHooks& InstanceReceiverHooks();

// The receiver: answers one request (the main window's request handler). 0 at
// once while the program ends, while the emergency procedure runs, and when
// this copy was started to print; codes above 6 answer 0 and do nothing.
int32_t WMInstanceRequest(uint8_t Code, const std::string& Text);

// The first running copy that accepts the kind: 0 any, 1 and 2 one that can
// take a document, 3 a test copy. The socket's path, or "" when none.
std::string FindRunningInstance(int32_t Kind);
// One request to the copy FindRunningInstance found; -1 when it cannot be reached.
int32_t SendInstanceRequest(const std::string& Target, uint8_t Code);
int32_t SendInstanceFile(const std::string& Target, uint8_t Code, const std::string& Path);

// Start-up: hands the command line's documents to a running copy; true when
// they went (the program then ends).
bool HandOverToRunningInstance();

// The listening socket of the running program: made after the main window,
// gone before it.
void StartInstanceListener();
void StopInstanceListener();
bool InstanceListenerRunning();

// The main window's hooks of the receiver.
void InstallInstanceHandOver();

} // namespace qv
