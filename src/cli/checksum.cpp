/*
 * Parses the expected TYPE=HEX digest, names digest types and computes file digests through
 * OpenSSL's EVP interface. A RunningDigest feeds a written piece into its context only when the
 * piece starts at or before the digested length and reaches past it. finish reads the file from
 * that length on and finalizes. One mutex guards the context and the count, so written, digested
 * and finish may come from different threads. fileDigest is a RunningDigest that got no pieces, so
 * it reads the whole file.
 */
#include "cli/checksum.h"

#include "text/ascii_case.h"

#include <openssl/evp.h>
#include <sys/types.h>

#include <array>
#include <cstdio>
#include <memory>

namespace {

struct KnownType {
    DigestType type;
    std::string_view name;
    std::size_t hexDigits;
};

// parseExpectedDigest tries the types in this order; the names are lower case because the typed
// name is lowered before it is compared.
constexpr std::array<KnownType, 4> knownTypes{
    {
     {DigestType::sha256, "sha-256", 64},
     {DigestType::sha512, "sha-512", 128},
     {DigestType::sha1, "sha-1", 40},
     {DigestType::md5, "md5", 32},
     }
};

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
        // High nibble first: byte 0x3f gives "3f".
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
    // Lowering the name lets SHA-256 match; the hex is lowered too, so it is stored in the same
    // case that hexOf produces.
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

struct RunningDigest::State {
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context{EVP_MD_CTX_new()};
    bool usable = false;
    std::int64_t digested = 0;
};

RunningDigest::RunningDigest(DigestType type) : state_(std::make_unique<State>()) {
    state_->usable = state_->context &&
                     EVP_DigestInit_ex(state_->context.get(), algorithmOf(type), nullptr) == 1;
}

RunningDigest::~RunningDigest() = default;

void RunningDigest::written(std::int64_t position, std::string_view bytes) {
    std::lock_guard guard(lock_);
    const std::int64_t end = position + static_cast<std::int64_t>(bytes.size());
    // A piece starting past the digested end would leave a gap, and one lying wholly inside it
    // adds nothing; both are skipped and read back by finish. Example: with 100 digested, a
    // 50-byte piece at 60 ends at 110, so its first 40 bytes are dropped and 10 are added.
    if (!state_->usable || position > state_->digested || end <= state_->digested)
        return;
    // A piece written again over the start (a split entry) adds only what is new.
    bytes.remove_prefix(static_cast<std::size_t>(state_->digested - position));
    // A failed update turns the digest off for good, and finish then returns none.
    state_->usable = EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) == 1;
    state_->digested = end;
}

std::int64_t RunningDigest::digested() const {
    std::lock_guard guard(lock_);
    return state_->digested;
}

std::optional<std::string> RunningDigest::finish(const std::string& path) {
    std::lock_guard guard(lock_);
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    // Seeking to the digested count skips the bytes already fed through written.
    if (!state_->usable || !file ||
        fseeko(file.get(), static_cast<off_t>(state_->digested), SEEK_SET) != 0)
        return std::nullopt;
    state_->usable = false; // the context is finished below, whatever happens
    std::array<char, 1 << 16> block{};
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        if (got > 0 && EVP_DigestUpdate(state_->context.get(), block.data(), got) != 1)
            return std::nullopt;
        // A short read ends the loop, both at end of file and on an error; ferror then tells the
        // two apart.
        if (got < block.size())
            break;
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1)
        return std::nullopt;
    return hexOf(digest.data(), length);
}

std::optional<std::string> fileDigest(const std::string& path, DigestType type) {
    return RunningDigest(type).finish(path);
}
