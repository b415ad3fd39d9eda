#pragma once
// The digest a finished file must have (--checksum TYPE=HEX, or checksum= in a list), and
// the digest a file has.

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

// The digest of the file's bytes in lower-case hexadecimal; none when it cannot be read.
[[nodiscard]] std::optional<std::string> fileDigest(const std::string& path, DigestType type);
