/*
 * Downloads one https resource to a file, on the user-interface thread or on a worker, and can
 * continue a broken transfer where it stopped. A worker and the user-interface thread share one
 * status record under a mutex: through it the worker is paused or stopped, leaves its questions
 * and receives the answers. As the process has a single record, it serves one worker at a time.
 */
#include "shell/HttpDownload.h"

#include "foundation/MsgBox.h"
#include "platform/Application.h"
#include "platform/HttpFetch.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qv {

namespace {

constexpr int64_t DownloadBlockBytes = 32768;

// The host is pasted into the address, so characters that would end or change the host part, such
// as "/", "@", "?" and "#", are refused. A port (host:8443) and a bracketed IPv6 form pass.
bool DownloadHostIsPlain(const std::string& Host) {
    if (Host.empty()) return false;
    for (char C : Host) {
        const bool Ok = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' ||
                        C == '-' || C == ':' || C == '[' || C == ']';
        if (!Ok) return false;
    }
    return true;
}

std::string DownloadLower(std::string Text) {
    for (char& C : Text)
        if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
    return Text;
}

int32_t DownloadProgressValue(int64_t Value) {
    return int32_t(std::clamp<int64_t>(Value, 0, UnknownDownloadLength));
}

// Shows the question of a worker on this (the user-interface) thread: the
// worker is paused meanwhile, then gets the answer.
void ServeDownloadQuestion() {
    TDownloadThreadStatus& S = DownloadThreadStatus();
    // The call was queued, so the worker may have been stopped before it ran; then no box is
    // shown.
    if (S.State() != dsQuestion) return;
    std::string Text;
    uint8_t Kind = 0;
    uint16_t Buttons = 0;
    S.Question(Text, Kind, Buttons);
    // WaitForAnswer does not wake on dsPaused, so the worker keeps waiting while the box is open.
    S.SetState(dsPaused);
    const int Answer = ShowMessageBox(Text, Kind, Buttons);
    // A stop asked for while the box showed stands.
    if (S.State() == dsPaused) S.SetAnswer(Answer);
}

} // namespace

// ---------------------------------------------------------------------------
// The status record

uint8_t TDownloadThreadStatus::State() {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FState;
}

void TDownloadThreadStatus::SetState(uint8_t Value) {
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        FState = Value;
    }
    FChanged.notify_all();
}

// The text, buttons and state change under one lock, so a thread that sees dsQuestion also reads
// the question that belongs to it. The old answer is cleared at the same time.
void TDownloadThreadStatus::SetQuestion(const std::string& Text, uint8_t Kind, uint16_t Buttons) {
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        FMessage = Text;
        FKind = Kind;
        FButtons = Buttons;
        FAnswer = 0;
        FState = dsQuestion;
    }
    FChanged.notify_all();
}

void TDownloadThreadStatus::Question(std::string& Text, uint8_t& Kind, uint16_t& Buttons) {
    std::lock_guard<std::mutex> Lock(FMutex);
    Text = FMessage;
    Kind = FKind;
    Buttons = FButtons;
}

void TDownloadThreadStatus::SetAnswer(int Value) {
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        FAnswer = Value;
        FState = dsAnswered;
    }
    FChanged.notify_all();
}

int TDownloadThreadStatus::Answer() {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FAnswer;
}

// Returns at once unless the state is dsPaused. The result is read under the same lock as the
// test, so it is the state that ended the wait.
uint8_t TDownloadThreadStatus::WaitWhilePaused() {
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [this] { return FState != dsPaused; });
    return FState;
}

uint8_t TDownloadThreadStatus::WaitForAnswer() {
    std::unique_lock<std::mutex> Lock(FMutex);
    // Besides an answer, a stop must end this wait, or a worker stopped during its question would
    // hang.
    FChanged.wait(Lock, [this] { return FState == dsAnswered || FState == dsFinished || FState == dsFailed; });
    return FState;
}

TDownloadThreadStatus& DownloadThreadStatus() {
    static TDownloadThreadStatus Status;
    return Status;
}

// ---------------------------------------------------------------------------
// Questions

int AskFromAnyThread(const std::string& Message, uint8_t Kind, uint16_t Buttons) {
    // On the user-interface thread the box is shown directly: waiting there for a queued call
    // would block the very thread that has to run it.
    if (OnUserInterfaceThread()) return ShowMessageBox(Message, Kind, Buttons);
    TDownloadThreadStatus& S = DownloadThreadStatus();
    S.SetQuestion(Message, Kind, Buttons);
    QueueCall(ServeDownloadQuestion);
    // A stop during the question reads as mrAbort, so callers need only compare with mrRetry.
    return S.WaitForAnswer() == dsAnswered ? S.Answer() : int(mrAbort);
}

// ---------------------------------------------------------------------------
// Downloading

bool HttpDownloadFile(const std::string& Scheme, const std::string& Host, const std::string& Path, uint32_t Flags,
                      TDownloadProgress* Progress, const std::string& Destination, int64_t SizeLimit) {
    // Only a worker reports through the status record; on the user-interface thread the return
    // value alone tells the outcome.
    const bool Worker = !OnUserInterfaceThread();
    TDownloadThreadStatus& Status = DownloadThreadStatus();
    const std::string Kind = Scheme.empty() ? std::string("https") : DownloadLower(Scheme);
    // Only encrypted, checked connections: an update or a dictionary must come
    // from the server it names.
    if (Kind != "https" || !DownloadHostIsPlain(Host)) {
        if (Worker) Status.SetState(dsFailed);
        return false;
    }
    const bool Silent = Flags & dfSilent;
    TDownloadProgress* Shown = nullptr;
    // dfProgressBar takes precedence and shows nothing when Progress is null; only
    // dfStatusBarProgress falls back to the status bar.
    if (Flags & dfProgressBar) Shown = Progress;
    else if (Flags & dfStatusBarProgress) Shown = Progress ? Progress : &StatusBarDownloadProgress();
    // The slash is added here, so Path comes without a leading one.
    const std::string Url = Kind + "://" + Host + "/" + Path;
    // A worker's wait for the network ends when the download is stopped.
    auto Stopped = [Worker, &Status] {
        if (!Worker) return false;
        const uint8_t State = Status.State();
        return State == dsFinished || State == dsFailed;
    };
    auto ConnectQuestion = [&Host] {
        return AskFromAnyThread(FormatMessage("Cannot connect to the remote host %s.\rIf you aren't connected to the "
                                              "Internet, please connect and click Retry.",
                                              Host),
                                mkError, ButtonBit(mbRetry) | ButtonBit(mbAbort));
    };

    // ResumeAt counts the bytes already in the file, and thus where the next connection starts.
    // LastLength and Validator describe the version those bytes came from.
    int64_t ResumeAt = 0, LastLength = -1;
    std::string Validator;
    bool Success = false;
    std::vector<char> Block(static_cast<size_t>(DownloadBlockBytes));
    // Each pass is one connection: "continue" connects again from ResumeAt, "break" ends the
    // download.
    for (;;) {
        THttpFetch Fetch(Stopped);
        bool Again = false;
        if (!Fetch.Open(Url, ResumeAt, Validator)) {
            if (!Silent && !Stopped() && ConnectQuestion() == mrRetry) continue;
            if (Worker && !Stopped()) Status.SetState(dsFailed);
            break;
        }
        const int64_t Length = Fetch.TotalLength() < 0 ? int64_t(UnknownDownloadLength) : Fetch.TotalLength();
        // Tests the length as reported, so an unknown one (negative) passes here and is caught by
        // the running count below. A negative SizeLimit means no limit, and a length equal to the
        // limit is accepted.
        if (SizeLimit >= 0 && Fetch.TotalLength() > SizeLimit) {
            if (Worker) Status.SetState(dsFailed);
            break;
        }
        // Say 65536 bytes are kept. A reply that starts at 65536 with the same total is appended;
        // one that starts at 0 is the whole resource, and is written from the beginning; one that
        // starts at 65536 with another total is dropped and asked for again from 0.
        if (ResumeAt > 0 && (Fetch.StartOffset() != ResumeAt || Length != LastLength)) {
            if (Fetch.StartOffset() != 0) {
                // The rest of another version: never spliced onto what we have.
                ResumeAt = 0;
                Validator.clear();
                continue;
            }
            ResumeAt = 0;
        }
        LastLength = Length;
        Validator = Fetch.Validator();
        if (Shown) {
            Shown->SetProgressRange(0, DownloadProgressValue(Length));
            Shown->SetProgressPosition(DownloadProgressValue(ResumeAt));
        }
        // "wb" empties the file for a fresh start, while "r+b" keeps the bytes already there. A
        // file that cannot be opened is dealt with at the first write, where the user may retry.
        std::FILE* File = std::fopen(Destination.c_str(), ResumeAt == 0 ? "wb" : "r+b");
        if (File && ResumeAt > 0 && std::fseek(File, long(ResumeAt), SEEK_SET) != 0) {
            std::fclose(File);
            File = nullptr;
        }
        int64_t Done = ResumeAt;
        bool Failed = false;
        for (;;) {
            const int64_t N = Fetch.Read(Block.data(), DownloadBlockBytes);
            if (N < 0) {
                // The connection is closed before the question, so it is not held open while the
                // box waits.
                Fetch.Close();
                if (Stopped()) {
                    Failed = true;
                    break;
                }
                if (!Silent) {
                    // Asking leaves the record at dsAnswered, so the earlier state is noted here
                    // and put back after a retry.
                    const uint8_t Saved = Status.State();
                    if (ConnectQuestion() == mrRetry) {
                        if (Worker) Status.SetState(Saved);
                        Again = true;
                        break;
                    }
                }
                if (Worker && !Stopped()) Status.SetState(dsFailed);
                Failed = true;
                break;
            }
            if (N == 0) {
                Success = true;
                if (Worker) Status.SetState(dsFinished);
                break;
            }
            for (;;) {
                bool Written = File && std::fwrite(Block.data(), 1, size_t(N), File) == size_t(N);
                // Flushing each block brings a full disk to light here, while the block is still
                // in memory and can be written again.
                if (Written && std::fflush(File) != 0) Written = false;
                if (Written) break;
                if (!Silent && AskFromAnyThread(FormatMessage("Error writing file \"%s\".", Destination), mkError,
                                                ButtonBit(mbRetry) | ButtonBit(mbAbort)) == mrRetry) {
                    // The block goes again where it began, over whatever part of
                    // it was written.
                    if (!File) File = std::fopen(Destination.c_str(), Done == 0 ? "wb" : "r+b");
                    if (File) {
                        // The failed write left its error mark on the stream. If 10000 bytes of
                        // the second block got through, the seek returns to 32768 and the whole
                        // block is repeated.
                        std::clearerr(File);
                        if (std::fseek(File, long(Done), SEEK_SET) != 0) {
                            std::fclose(File);
                            File = nullptr;
                        }
                    }
                    continue;
                }
                if (Worker && !Stopped()) Status.SetState(dsFailed);
                Failed = true;
                break;
            }
            if (Failed) break;
            Done += N;
            // With a limit of 100000 and full blocks, three blocks (98304) pass and the fourth
            // (131072) ends the download. That block is already written, and the removal at the
            // end clears it away.
            if (SizeLimit >= 0 && Done > SizeLimit) {
                // A resource larger than the caller takes is not kept, whatever its header said.
                if (Worker) Status.SetState(dsFailed);
                Success = false;
                break;
            }
            ResumeAt += N;
            if (Shown) Shown->SetProgressPosition(DownloadProgressValue(Done));
            if (Worker) {
                // A pause takes effect here, between blocks, so the file then holds complete
                // blocks only.
                const uint8_t State = Status.WaitWhilePaused();
                if (State == dsFinished || State == dsFailed) {
                    Failed = true;
                    break;
                }
            }
        }
        if (File && std::fclose(File) != 0 && Success) Success = false;
        // The file is closed by now; the next pass opens it again and goes on at ResumeAt.
        if (Again) continue;
        break;
    }
    // Each way out of the loop without success passes here, even when no connection was made, so a
    // file that stood at Destination before is removed too.
    if (!Success) std::remove(Destination.c_str());
    return Success;
}

} // namespace qv
