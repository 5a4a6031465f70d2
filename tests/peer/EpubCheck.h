#pragma once
// epubcheck for the peer tests. A check costs about half a second, but the Java
// machine's start and its schemas take half a minute of processor time, so the
// books of a test are checked in one run (tests/peer/EpubCheckAll.java).
#include "tests/RunProgram.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

// Debian installs epubcheck as a jar; empty when it or java is missing.
inline std::string EpubCheckJar() {
    if (!ProgramInstalled("java")) return {};
    for (const char* Path : {"/usr/share/java/epubcheck.jar", "/usr/bin/epubcheck"})
        if (std::filesystem::exists(Path)) return Path;
    return {};
}

// Checks the books as "epubcheck -e" would each; gives each book that has an
// error with epubcheck's messages about it. A run that could not start names
// every book with the run's output.
inline std::map<std::string, std::string> EpubCheckErrors(const std::vector<std::string>& Books) {
    std::map<std::string, std::string> Errors;
    if (Books.empty()) return Errors;
    std::vector<std::string> Command = {"java", "-cp", EpubCheckJar(), QV_TEST_DATA "/../peer/EpubCheckAll.java"};
    Command.insert(Command.end(), Books.begin(), Books.end());
    std::string Output;
    const int Status = RunProgram(Command, &Output);
    // The output: "BOOK name", the messages, and "FAILED name" for a book with errors.
    std::map<std::string, std::string> Messages;
    std::string Current;
    size_t At = 0;
    while (At < Output.size()) {
        size_t End = Output.find('\n', At);
        if (End == std::string::npos) End = Output.size();
        const std::string Line = Output.substr(At, End - At);
        At = End + 1;
        if (Line.rfind("BOOK ", 0) == 0) Current = Line.substr(5);
        else if (Line.rfind("FAILED ", 0) == 0) Errors[Line.substr(7)] = Messages[Line.substr(7)];
        else if (!Current.empty()) Messages[Current] += Line + "\n";
    }
    if (Status != 0 && Errors.empty())
        for (const std::string& Book : Books) Errors[Book] = "epubcheck did not run (status " + std::to_string(Status) + "):\n" + Output;
    return Errors;
}

} // namespace qv::test
