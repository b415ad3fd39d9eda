#include "download/http/http_texts.h"

namespace http {

std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string result;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        bool marker = pattern[i] == '%' && i + 1 < pattern.size() &&
                      (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
        if (marker && next != arguments.end()) {
            result.append(*next++);
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

} // namespace http
