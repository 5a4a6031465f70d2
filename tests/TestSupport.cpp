/*
 * Locates fixtures under two folders fixed at compile time, reads and writes whole files, and
 * holds two guards whose destructors undo what they did to the disk or the environment.
 */
#include "tests/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::test {

std::string DataPath(const std::string& Name) { return std::string(QV_TEST_DATA) + "/" + Name; }
std::string CorpusPath(const std::string& Name) { return std::string(QV_SHARED_CORPUS) + "/" + Name; }

TScratchFolder::TScratchFolder() {
    std::string Template = (std::filesystem::temp_directory_path() / "qvtest.XXXXXX").string();
    // mkdtemp writes the real name over the X's, so it needs the string's own writable buffer.
    if (!mkdtemp(Template.data())) throw std::runtime_error("cannot make a scratch folder");
    FPath = Template + "/";
}

TScratchFolder::~TScratchFolder() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
}

TEnvOverride::TEnvOverride(const char* Name, const char* Value) : FName(Name) {
    // Copied before Set, since changing the variable may invalidate getenv's pointer.
    if (const char* Old = getenv(Name)) {
        FOld = Old;
        FHadOld = true;
    }
    Set(Value);
}

TEnvOverride::~TEnvOverride() { Set(FHadOld ? FOld.c_str() : nullptr); }

void TEnvOverride::Set(const char* Value) {
    if (Value) setenv(FName.c_str(), Value, 1);
    else unsetenv(FName.c_str());
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::ofstream Out(Path, std::ios::binary);
    Out << Bytes;
}

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

} // namespace qv::test
