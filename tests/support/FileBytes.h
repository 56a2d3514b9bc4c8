#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tsd::test {

// The bytes of `file`; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace tsd::test
