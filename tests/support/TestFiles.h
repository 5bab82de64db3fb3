#pragma once

#include <string>

// A folder of its own for each test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

void writeBytes(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string readBytes(const std::string& path);
// Whether anything (a file, a folder) is at path.
bool pathExists(const std::string& path);
