#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace afmclean {

// SHA-256 digests as 64 lower-case hexadecimal digits (OpenSSL's libcrypto).
std::string sha256Hex(const void* bytes, std::size_t n);
// Of a whole file; empty when it cannot be read.
std::string sha256OfFile(const std::string& path);

// A digest taken in parts, in the order of the bytes.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* bytes, std::size_t n);
    // The digest of every part added; empty when the library failed.
    std::string hex();

private:
    struct Context;
    std::unique_ptr<Context> context;
    bool ok = true;
};

}  // namespace afmclean
