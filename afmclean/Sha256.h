#pragma once

#include <cstddef>
#include <string>

namespace afmclean {

// SHA-256 digests as 64 lower-case hexadecimal digits (OpenSSL's libcrypto).
std::string sha256Hex(const void* bytes, std::size_t n);
// Of a whole file; empty when it cannot be read.
std::string sha256OfFile(const std::string& path);

}  // namespace afmclean
