#include "cli/checksum.h"

#include "text/ascii_case.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <memory>

namespace {

struct KnownType {
    DigestType type;
    std::string_view name;
    std::size_t hexDigits;
};

constexpr std::array<KnownType, 4> knownTypes{{
    {DigestType::sha256, "sha-256", 64},
    {DigestType::sha512, "sha-512", 128},
    {DigestType::sha1, "sha-1", 40},
    {DigestType::md5, "md5", 32},
}};

const EVP_MD* algorithmOf(DigestType type) {
    switch (type) {
    case DigestType::sha256:
        return EVP_sha256();
    case DigestType::sha512:
        return EVP_sha512();
    case DigestType::sha1:
        return EVP_sha1();
    case DigestType::md5:
        return EVP_md5();
    }
    return nullptr;
}

bool allHexDigits(std::string_view text) {
    return text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::string hexOf(const unsigned char* bytes, unsigned int length) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0F];
    }
    return hex;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::optional<ExpectedDigest> parseExpectedDigest(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::string typeName = asciiLowerCase(text.substr(0, equals));
    const std::string_view hex = text.substr(equals + 1);
    for (const KnownType& known : knownTypes)
        if (typeName == known.name && hex.size() == known.hexDigits && allHexDigits(hex))
            return ExpectedDigest{known.type, asciiLowerCase(hex)};
    return std::nullopt;
}

std::string_view digestTypeName(DigestType type) {
    for (const KnownType& known : knownTypes)
        if (known.type == type)
            return known.name;
    return {};
}

std::optional<std::string> fileDigest(const std::string& path, DigestType type) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!file || !context || EVP_DigestInit_ex(context.get(), algorithmOf(type), nullptr) != 1)
        return std::nullopt;
    std::array<char, 1 << 16> block{};
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        if (got > 0 && EVP_DigestUpdate(context.get(), block.data(), got) != 1)
            return std::nullopt;
        if (got < block.size())
            break;
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
        return std::nullopt;
    return hexOf(digest.data(), length);
}
