#pragma once
// Names for the output file taken from a reply or an address. A name from outside never
// leads out of the folder it is appended to.

#include <optional>
#include <string>
#include <string_view>

namespace http {

// The name used when nothing usable remains of a name from outside.
inline constexpr std::string_view fallbackFileName = "download";

// The last path part of raw (after any '/' or '\\'), without control characters, the
// characters Windows forbids in names, a drive prefix, and trailing dots and blanks; a
// reserved device name gets a leading '_'. Never empty, never "." or "..".
std::string safeFileName(std::string_view raw);

// The file name a Content-Disposition value gives: quoted after "filename=", or the rest
// of the value without one final CR or LF. Nothing when the value holds no "filename=".
std::optional<std::string> dispositionFileName(std::string_view disposition);

// The name a request path gives: decoded, its part after the last '/', query included,
// made safe.
std::string fileNameFromRequestPath(std::string_view requestPath);

} // namespace http
