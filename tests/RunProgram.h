#pragma once
// Runs an outside program from a test with an argument list (never a shell
// string) and gives its exit status, or -1 when it could not be started. Its
// output goes to Output when given, else to the test's own output.
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv::test {

inline bool ProgramInstalled(const std::string& Name) {
    std::string Path = ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin";
    size_t Start = 0;
    while (Start <= Path.size()) {
        size_t End = Path.find(':', Start);
        if (End == std::string::npos) End = Path.size();
        std::string Candidate = Path.substr(Start, End - Start) + "/" + Name;
        if (::access(Candidate.c_str(), X_OK) == 0) return true;
        Start = End + 1;
    }
    return false;
}

inline int RunProgram(const std::vector<std::string>& Arguments, std::string* Output = nullptr) {
    std::vector<char*> Argv;
    for (const auto& A : Arguments) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    int Pipe[2] = {-1, -1};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (Output) {
        if (::pipe(Pipe) != 0) return -1;
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
        posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    }
    pid_t Pid = 0;
    int Error = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Output) {
        ::close(Pipe[1]);
        char Buffer[4096];
        ssize_t N;
        while (Error == 0 && (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0) Output->append(Buffer, size_t(N));
        ::close(Pipe[0]);
    }
    if (Error != 0) return -1;
    int Status = 0;
    if (::waitpid(Pid, &Status, 0) < 0) return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

} // namespace qv::test
