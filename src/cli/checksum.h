#pragma once
// The digest a finished file must have (--checksum TYPE=HEX, or checksum= in a list), and
// the digest a file has.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

enum class DigestType { sha256, sha512, sha1, md5 };

struct ExpectedDigest {
    DigestType type = DigestType::sha256;
    std::string hex; // lower case, as many digits as the type's digest has
};

// "sha-256=9F86…": the type case-insensitive (sha-256, sha-512, sha-1, md5), the digest in
// hexadecimal digits of either case and of the type's exact length. None when malformed.
[[nodiscard]] std::optional<ExpectedDigest> parseExpectedDigest(std::string_view text);

// "sha-256" and so on, as the user writes it.
[[nodiscard]] std::string_view digestTypeName(DigestType type);

// A file's digest, taken while the download writes it: the pieces that continue the file's
// start in order go into the digest as they come; the rest is read back from the file at
// the end. A single connection's file is thus never read again; a continued one is read
// whole.
class RunningDigest {
public:
    explicit RunningDigest(DigestType type);
    ~RunningDigest();
    RunningDigest(const RunningDigest&) = delete;
    RunningDigest& operator=(const RunningDigest&) = delete;

    // From any thread: a piece written at position. Only bytes that continue the digested
    // start count; the others are read back later.
    void written(std::int64_t position, std::string_view bytes);
    // The digest of the whole file at path in lower-case hexadecimal, reading what was not
    // digested yet; none when it cannot be read. Once only.
    [[nodiscard]] std::optional<std::string> finish(const std::string& path);
    // Bytes from the file's start digested so far.
    [[nodiscard]] std::int64_t digested() const;

private:
    struct State;
    mutable std::mutex lock_;
    std::unique_ptr<State> state_;
};

// The digest of the file's bytes in lower-case hexadecimal; none when it cannot be read.
[[nodiscard]] std::optional<std::string> fileDigest(const std::string& path, DigestType type);
