#pragma once
// Names for the output file taken from a reply or an address. A name from outside never
// leads out of the folder it is appended to.

#include "platform/file_system.h"

#include <optional>
#include <string>
#include <string_view>

namespace http {

// The name used when nothing usable remains of a name from outside.
inline constexpr std::string_view fallbackFileName = "download";

// The last path part of raw (after any '/' or '\\'), without control characters, the
// characters Windows forbids in names, a drive prefix, and trailing dots and blanks; a
// reserved device name or a name that would be hidden (a leading '.') gets a leading '_'.
// Characters of the encoding are kept whole: a GBK second byte '\\' or '|' is no separator. Never
// empty, never "." or "..". Without an encoding, the system's.
std::string safeFileName(std::string_view raw);
std::string safeFileName(std::string_view raw, platform::NameEncoding encoding);

// As safeFileName, but nothing when nothing usable remains of raw.
std::optional<std::string> usableFileName(std::string_view raw, platform::NameEncoding encoding);

// name cut to at most limit bytes: whole characters of its stem go, its extension (from
// its last '.', when short) stays. Unchanged when it fits.
std::string shortenedFileName(std::string_view name, std::size_t limit,
                              platform::NameEncoding encoding);

// The file name a Content-Disposition value gives: quoted after "filename=", or the rest
// of the value without one final CR or LF. Nothing when the value holds no "filename=".
std::optional<std::string> dispositionFileName(std::string_view disposition);

// The name a request path gives: decoded, its part after the last '/', query included,
// made safe.
std::string fileNameFromRequestPath(std::string_view requestPath);

// The request path up to its query or fragment: a signed address's name without its
// token.
std::string_view withoutQuery(std::string_view requestPath);

// The output file's name: the Content-Disposition name when one was given and something
// usable remains of it, else the request path's name; shortened to at most limit bytes so
// that a long signed query or server name still gives a file.
std::string outputFileName(const std::optional<std::string>& dispositionName,
                           std::string_view requestPath, std::size_t limit);

} // namespace http
