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

// The digest's implementation, fetched once for the process. EVP_sha256()
// leaves the fetch to each digest, which takes a lock of the library's
// method store every time: the workers of a run, hashing every input and
// output, then wait on one another there.
const EVP_MD* sha256Method()
{
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return method != nullptr ? method : EVP_sha256();
}

}  // namespace

std::string sha256Hex(const void* bytes, std::size_t n)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(bytes, n, digest, &length, sha256Method(), nullptr) != 1)
        return std::string();
    return hex(digest, length);
}

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, ContextFree> digest{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context(std::make_unique<Context>())
{
    ok = context->digest != nullptr && EVP_DigestInit_ex(context->digest.get(), sha256Method(), nullptr) == 1;
}

Sha256::~Sha256() = default;

void Sha256::add(const void* bytes, std::size_t n)
{
    // One failure sticks, and an empty part is skipped, so its pointer may be null.
    ok = ok && (n == 0 || EVP_DigestUpdate(context->digest.get(), bytes, n) == 1);
}

std::string Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!ok || EVP_DigestFinal_ex(context->digest.get(), digest, &length) != 1)
        return std::string();
    // A finalised context takes no more bytes, so later add() calls do nothing and a second hex()
    // returns empty.
    ok = false;
    return afmclean::hex(digest, length);
}

std::string sha256OfFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return std::string();
    Sha256 digest;
    unsigned char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        digest.add(buffer, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok ? digest.hex() : std::string();
}

}  // namespace afmclean
