#pragma once
// Helpers for tests: fixture paths and a private scratch folder per test.
#include <string>

namespace qv::test {

std::string DataPath(const std::string& Name);      // tests/data/<Name>
std::string CorpusPath(const std::string& Name);    // the shared corpus of real documents

// A fresh empty folder, removed with everything in it when the object goes.
class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    const std::string& Path() const { return FPath; }   // with trailing "/"
    std::string File(const std::string& Name) const { return FPath + Name; }

private:
    std::string FPath;
};

// Gives an environment variable a value (or removes it, for null) while the
// object lives, then puts back what was there: tests share one process.
class TEnvOverride {
public:
    TEnvOverride(const char* Name, const char* Value);
    ~TEnvOverride();
    TEnvOverride(const TEnvOverride&) = delete;
    TEnvOverride& operator=(const TEnvOverride&) = delete;
    void Set(const char* Value);

private:
    std::string FName;
    std::string FOld;
    bool FHadOld = false;
};

inline bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

void WriteFile(const std::string& Path, const std::string& Bytes);
std::string ReadFile(const std::string& Path);

} // namespace qv::test
