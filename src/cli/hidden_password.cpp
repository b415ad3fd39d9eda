#include "cli/hidden_password.h"

std::string withPasswordHidden(std::string_view url) {
    constexpr std::string_view mask = "****";
    const std::size_t separator = url.find("://");
    const std::size_t start = separator == std::string_view::npos ? 0 : separator + 3;
    const std::size_t at = url.rfind('@');
    if (at == std::string_view::npos || at < start)
        return std::string(url);
    const std::size_t colon = url.find(':', start);
    if (colon == std::string_view::npos || colon > at)
        return std::string(url);
    return std::string(url.substr(0, colon + 1)).append(mask).append(url.substr(at));
}
