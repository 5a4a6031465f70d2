#pragma once
// The program's built-in resources: every file under resources/ is embedded at
// build time and found by its path below that folder ("txt/HOMOPHONES_9.txt").
#include <cstddef>
#include <string>
#include <vector>

namespace qv {

struct TEmbeddedResource {
    const char* Name;
    const unsigned char* Data;
    size_t Size;
};

// The resource at that path; nullptr when there is none.
const TEmbeddedResource* FindEmbeddedResource(const std::string& Path);
// The lines of the TXT resource of that name (resources/txt/<Name>.txt), without
// their line breaks; empty when there is none.
std::vector<std::string> LoadTxtResource(const std::string& Name);

} // namespace qv
