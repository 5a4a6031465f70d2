#pragma once
// Downloads from the project's servers: HttpDownloadFile fetches an https
// resource into a local file, on the user-interface thread or on a worker, and
// resumes a broken transfer where it stopped when the resource is still the same.
// A worker never shows a window: it shares the download status record with the
// user-interface thread, which shows the worker's questions and hands back the
// answers (AskFromAnyThread).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace qv {

// States of the download status record.
enum TDownloadState : uint8_t {
    dsIdle = 0,
    dsDownloading = 1,
    dsPaused = 2,
    dsFinished = 3,   // finished, or a stop was asked for
    dsFailed = 4,
    dsQuestion = 5,
    dsAnswered = 6,
};

// The record a downloading worker shares with the user-interface thread. Every
// field is read and written under the mutex; a thread that waits for a state
// sleeps on the condition variable until another one changes it.
class TDownloadThreadStatus {
public:
    uint8_t State();
    void SetState(uint8_t Value);
    // The question of a worker: set under the lock with the state 5.
    void SetQuestion(const std::string& Text, uint8_t Kind, uint16_t Buttons);
    // The question as it stands (for the thread that shows it).
    void Question(std::string& Text, uint8_t& Kind, uint16_t& Buttons);
    // Stores the answer and sets the state 6.
    void SetAnswer(int Value);
    int Answer();
    // Waits while the state is 2; answers the state that ended the wait.
    uint8_t WaitWhilePaused();
    // Waits until the state is 6 (answered), 3 or 4 (stopped); answers it.
    uint8_t WaitForAnswer();

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    uint8_t FState = dsIdle;
    uint8_t FKind = 0;
    uint16_t FButtons = 0;
    std::string FMessage;
    int FAnswer = 0;
};

// The one record of the program.
TDownloadThreadStatus& DownloadThreadStatus();

// Download flags.
constexpr uint32_t dfSilent = 1;           // no questions: give up at the first problem
constexpr uint32_t dfProgressBar = 4;      // progress on the given progress control
constexpr uint32_t dfStatusBarProgress = 8; // progress in the main window's status bar

// Where a download shows its progress. Callable from any thread: an
// implementation for a window hands the values to that window's thread.
class TDownloadProgress {
public:
    virtual ~TDownloadProgress() = default;
    virtual void SetProgressRange(int32_t Minimum, int32_t Maximum) = 0;
    virtual void SetProgressPosition(int32_t Position) = 0;
};
// The main window's status bar as a progress control (flag 8).
TDownloadProgress& StatusBarDownloadProgress();

// The length used for a resource whose server does not give one.
constexpr int32_t UnknownDownloadLength = 2147483647;

// Fetches Scheme://Host/Path into Destination; true when the whole resource was
// written. Only https is fetched (an empty scheme means https); any other
// scheme is refused. A destination that does not end complete is deleted, and so
// is one that would hold more than SizeLimit bytes (a negative limit: no limit).
bool HttpDownloadFile(const std::string& Scheme, const std::string& Host, const std::string& Path, uint32_t Flags,
                      TDownloadProgress* Progress, const std::string& Destination, int64_t SizeLimit = -1);

// A question to the user from any thread: shown at once on the user-interface
// thread; from a worker handed over through the status record, and the worker
// waits for the answer (Abort when the download is stopped meanwhile).
int AskFromAnyThread(const std::string& Message, uint8_t Kind, uint16_t Buttons);

} // namespace qv
