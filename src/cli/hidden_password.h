#pragma once
// A URL as the tool may print it: the password of its login replaced, so that a proxy URL
// or an address quoted in a message never shows it on the terminal or in a log.

#include <string>
#include <string_view>

// "http://user:****@host:port" for "http://user:secret@host:port"; the scheme may be left
// out ("user:secret@host"). Everything from the first ':' after the scheme up to the last
// '@' counts as the password, so that a password holding '/', '@' or ':' is hidden whole.
// Text without a password (no '@', or no ':' before it) is returned as it is.
[[nodiscard]] std::string withPasswordHidden(std::string_view url);
