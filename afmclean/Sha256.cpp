#include "afmclean/Sha256.h"

#include <cstdio>
#include <memory>

#include <openssl/evp.h>

namespace afmclean {

namespace {

std::string hex(const unsigned char* digest, unsigned length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::string sha256Hex(const void* bytes, std::size_t n)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(bytes, n, digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string();
    return hex(digest, length);
}

std::string sha256OfFile(const std::string& path)
{
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return std::string();
    bool ok = context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    unsigned char buffer[1 << 16];
    std::size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        ok = EVP_DigestUpdate(context.get(), buffer, n) == 1;
    ok = ok && !std::ferror(f);
    std::fclose(f);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::string();
    return hex(digest, length);
}

}  // namespace afmclean
