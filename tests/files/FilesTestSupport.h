#pragma once
// Reading documents from memory or files into headless documents and looking at the result.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Opens Bytes from memory as Format in a new headless document.
inline std::unique_ptr<TDoc> ReadBytesAs(int32_t Format, const std::string& Bytes, const TOpenFlags& Flags = {},
                                         bool* Ok = nullptr) {
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Format = Format;
    Options.Data = reinterpret_cast<const uint8_t*>(Bytes.data());
    Options.Size = int32_t(Bytes.size());
    const bool Read = OpenDocument(*Doc, Options, Flags);
    if (Ok) *Ok = Read;
    return Doc;
}

// Opens the file at Path as Format (dfDetect: the format found) read-only and
// without prompts, in a new headless document.
inline std::unique_ptr<TDoc> OpenFileAs(int32_t Format, const std::string& Path, bool* Ok = nullptr,
                                        TOpenResult* Result = nullptr) {
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.Format = Format;
    Options.FileName = Path;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.ReadOnly = true;
    Flags.NoCopyQuestion = true;   // a copy when another test process holds the shared file
    const bool Read = OpenDocument(*Doc, Options, Flags, Result);
    if (Ok) *Ok = Read;
    return Doc;
}

// What opening a file in a process of its own gave (OpenFileInOwnProcess).
enum TOwnProcessOpen { opOpened = 10, opRefusedWithMessage = 11, opRefusedSilently = 12, opBrokenParagraph = 13 };

// Opens the file at Path as OpenFileAs does, in a child process that has Seconds
// to finish, so that a crash or a hang shows as such and harms no other file:
// one of TOwnProcessOpen, or anything else for a child that died (a sanitizer's
// report, a signal, the time running out).
int OpenFileInOwnProcess(const std::string& Path, unsigned Seconds = 120);

// Opens Rtf from memory as format 0 in a new headless document.
inline std::unique_ptr<TDoc> ReadRtfText(const std::string& Rtf, const TOpenFlags& Flags = {}, bool* Ok = nullptr) {
    return ReadBytesAs(dfRtf, Rtf, Flags, Ok);
}

// The first paragraph whose content is neither a valid piece nor a whole
// paragraph, as "paragraph N: error"; empty when every paragraph is sound.
inline std::string FirstBrokenParagraph(const TDoc& Doc) {
    for (const auto& P : Doc.Pars) {
        std::string Error;
        if (!ValidateContent(P->Content.Data, P->Content.Size, TContentShape::Piece, &Error) && !P->CheckInvariants(&Error))
            return "paragraph " + std::to_string(P->Index) + ": " + Error;
    }
    return {};
}

// The variable that names the file for the opening test in the child process.
inline constexpr const char* OwnProcessFileVariable = "QV_OPEN_IN_OWN_PROCESS";

// The child is this test program started afresh (not a fork of a process whose
// threads may hold locks) and runs only OwnProcessOpen.FileNamedByTheParent,
// which opens the file and exits with its TOwnProcessOpen code.
inline int OpenFileInOwnProcess(const std::string& Path, unsigned Seconds) {
    std::vector<std::string> Env;
    // The child runs its one test whole: the parent's shard and filter settings
    // (ctest runs the programs in shards) would leave it nothing to run.
    for (char** E = environ; *E; ++E) {
        const std::string Entry(*E);
        if (Entry.rfind(std::string(OwnProcessFileVariable) + "=", 0) != 0 && Entry.rfind("GTEST_", 0) != 0)
            Env.push_back(Entry);
    }
    Env.push_back(std::string(OwnProcessFileVariable) + "=" + Path);
    std::vector<char*> Envp;
    for (std::string& E : Env) Envp.push_back(E.data());
    Envp.push_back(nullptr);
    std::string Program = "test_files", Filter = "--gtest_filter=OwnProcessOpen.FileNamedByTheParent";
    char* Argv[] = {Program.data(), Filter.data(), nullptr};
    std::fflush(nullptr);
    const pid_t Child = fork();
    if (Child == 0) {
        alarm(Seconds);   // kept across the exec
        execve("/proc/self/exe", Argv, Envp.data());
        _exit(127);
    }
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child) return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

// What the child does with the file its parent names.
[[noreturn]] inline void OpenTheFileNamedByTheParent(const std::string& Path) {
    bool Ok = false;
    TOpenResult Result;
    TMessageBoxScript Answers({mrOk, mrOk, mrOk, mrOk});   // the error and warning boxes
    auto Doc = OpenFileAs(dfDetect, Path, &Ok, &Result);
    std::fflush(nullptr);
    if (!Ok) _exit(Result.ErrorMessage.empty() ? opRefusedSilently : opRefusedWithMessage);
    _exit(FirstBrokenParagraph(*Doc).empty() ? opOpened : opBrokenParagraph);
}

// The text stream of a paragraph, codes below 32 as "<n>".
inline std::string ParText(const TDoc& Doc, int32_t Index) {
    const TPar* P = Doc.Par(Index);
    std::string Out;
    if (!P) return "<none>";
    for (int32_t I = 0; I < P->Length(); ++I) {
        const uint8_t C = P->TextBytes().Data[I];
        if (C < 32) Out += "<" + std::to_string(C) + ">";
        else Out += char(C);
    }
    return Out;
}

// The main text, paragraphs joined with "|".
inline std::string MainText(const TDoc& Doc) {
    std::string Out;
    for (int32_t I = 0; I < Doc.StoryParCounts[stMain]; ++I) Out += (I ? "|" : "") + ParText(Doc, I);
    return Out;
}

inline std::string StoryText(const TDoc& Doc, int32_t Story) {
    std::string Out;
    const int32_t First = Doc.FirstParOfStory(Story);
    for (int32_t I = 0; I < Doc.StoryParCounts[size_t(Story)]; ++I) Out += (I ? "|" : "") + ParText(Doc, First + I);
    return Out;
}

// The character format of the character at Offset: the stream's items applied
// over the default format.
inline TCharFormat CharFormatOf(const TDoc& Doc, int32_t Index, int32_t Offset) {
    TCharFormat F = DefaultCharFormat;
    const TPar* P = Doc.Par(Index);
    if (!P) return F;
    const TMemory& C = P->Content;
    int32_t Position = 0;
    for (int32_t I = 0; I < C.Size;) {
        if (C.Data[I] != 0) {
            const int32_t Run = FindZeroByte(C.Data + I, C.Size - I);
            if (Offset < Position + Run) return F;
            Position += Run;
            I += Run;
            continue;
        }
        const uint8_t Code = C.Data[I + 1];
        if (IsCharFormatCode(Code)) F[Code] = ItemValueAt(C.Data + I);
        if (IsPositionCode(Code)) {
            if (Position == Offset) return F;
            ++Position;
        }
        I += ContentItemSize;
    }
    return F;
}

// Codes and values of the items of a paragraph, as "code:value" joined with " ",
// text runs as "'text'".
inline std::string ItemsOf(const TDoc& Doc, int32_t Index) {
    const TPar* P = Doc.Par(Index);
    std::string Out;
    if (!P) return Out;
    const TMemory& C = P->Content;
    for (int32_t I = 0; I < C.Size;) {
        if (!Out.empty()) Out += " ";
        if (C.Data[I] != 0) {
            const int32_t Run = FindZeroByte(C.Data + I, C.Size - I);
            Out += "'" + std::string(reinterpret_cast<const char*>(C.Data + I), size_t(Run)) + "'";
            I += Run;
            continue;
        }
        Out += std::to_string(C.Data[I + 1]) + ":" + std::to_string(ItemValueAt(C.Data + I));
        I += ContentItemSize;
    }
    return Out;
}

} // namespace qv::test
