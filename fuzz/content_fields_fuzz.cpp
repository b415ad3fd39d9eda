// Content-Length and Content-Range as a server may send them. Input: a choice byte, three
// number bytes, then the field value.
//
// Properties: a length is the value's leading digits (after blanks), saturated, or -1; the
// field name is read in any case; a range that is read has first <= last and a total that
// is -1 ("*") or a size, and reading its plain form again gives the same range; every plain
// "bytes first-last/total" with first <= last is read as written.

#include "download/http/reply.h"
#include "fuzz_support.h"

#include <limits>

namespace {

using fuzzing::require;

std::string trimmed(std::string_view value) {
    std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(value.substr(first, value.find_last_not_of(" \t") + 1 - first));
}

std::int64_t expectedLength(std::string_view value) {
    std::size_t i = value.find_first_not_of(" \t");
    if (i == std::string_view::npos || value[i] < '0' || value[i] > '9')
        return -1;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    std::int64_t length = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        int digit = value[i] - '0';
        length = length > (most - digit) / 10 ? most : length * 10 + digit;
    }
    return length;
}

// name in the spelling the choice picks: as usual, all lower, all upper, or mixed.
std::string spelled(std::string_view name, std::uint8_t choice) {
    std::string result(name);
    for (std::size_t i = 0; i < result.size(); ++i) {
        char& c = result[i];
        bool upper = choice % 4 == 2 || (choice % 4 == 3 && i % 2 == 0);
        if (choice % 4 == 0 || c < 'A' || (c > 'Z' && c < 'a') || c > 'z')
            continue;
        c = upper ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
    }
    return result;
}

std::string rangeText(const http::ContentRange& range) {
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
           (range.total < 0 ? std::string("*") : std::to_string(range.total));
}

bool sameRange(const http::ContentRange& a, const http::ContentRange& b) {
    return a.first == b.first && a.last == b.last && a.total == b.total;
}

std::string headerWith(std::string_view statusLine, std::string_view name,
                       const std::string& value) {
    return std::string(statusLine) + "\r\n" + std::string(name) + ": " + value +
           "\r\nConnection: close\r\n\r\n";
}

void checkLength(const std::string& value, std::uint8_t choice) {
    std::string header = headerWith("HTTP/1.1 200 OK", "Content-Length", value);
    std::int64_t length = http::parseReply(header).contentLength;
    require(length == expectedLength(value), "the length is the leading digits of the value",
            header);
    std::string cased = headerWith("HTTP/1.1 200 OK", spelled("Content-Length", choice), value);
    require(http::parseReply(cased).contentLength == length, "field names are read in any case",
            cased);
}

void checkRange(const std::string& value, std::uint8_t choice) {
    std::string header = headerWith("HTTP/1.1 206 Partial Content", "Content-Range", value);
    std::string read = http::parseReply(header).contentRange;
    require(read == value || read == trimmed(value), "the range field is read whole", header);
    std::string cased =
        headerWith("HTTP/1.1 206 Partial Content", spelled("Content-Range", choice), value);
    require(http::parseReply(cased).contentRange == read, "field names are read in any case",
            cased);
    std::optional<http::ContentRange> range = http::parseContentRange(value);
    if (!range)
        return;
    require(range->first >= 0 && range->first <= range->last, "first <= last", value);
    require(range->total >= -1, "the total is a size or unknown", value);
    std::optional<http::ContentRange> again = http::parseContentRange(rangeText(*range));
    require(again && sameRange(*again, *range), "a range read once reads the same again", value);
}

void checkPlainRange(fuzzing::InputBytes& input) {
    http::ContentRange range;
    range.first = input.byte() * 977;
    range.last = range.first + input.byte() * 131;
    std::uint8_t total = input.byte();
    range.total = total == 0 ? -1 : range.last + total;
    std::optional<http::ContentRange> read = http::parseContentRange(rangeText(range));
    require(read && sameRange(*read, range), "a plain range is read as written", rangeText(range));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    std::uint8_t choice = input.byte();
    checkPlainRange(input);
    std::string value = fuzzing::withoutLineEnds(input.rest());
    if (choice & 0x80)
        checkRange(value, choice);
    else
        checkLength(value, choice);
    return 0;
}
