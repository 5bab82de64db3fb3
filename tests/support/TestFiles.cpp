/*
 * Gives tests a temporary folder and whole-file reads and writes, in binary mode so that no byte
 * is translated.
 */
#include "tests/support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

ScratchDir::ScratchDir()
{
    char pattern[] = "/tmp/afm-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made != nullptr ? made : "/tmp";
}

ScratchDir::~ScratchDir()
{
    // The constructor falls back to /tmp itself when mkdtemp fails, and that shared folder must
    // not be emptied.
    if (path == "/tmp")
        return;
    // With an error_code, remove_all reports file system failures there instead of throwing from a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool pathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
