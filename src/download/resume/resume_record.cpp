/*
 * Turns a ResumeRecord into the line text kept beside a partial file, and reads such text back. A
 * refused text comes back with the RecordFault that names the first problem found.
 * parseResumeRecord checks the size, the version word, the line ends and the closing end line,
 * then hands each middle line to FieldReader. FieldReader's finish checks the required fields and
 * the ranges only after every line is in. composeResumeRecord applies the same field and range
 * rules before it writes.
 */
#include "download/resume/resume_record.h"

#include "text/ascii_classes.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view magicLine = "swfdl-record 2";
constexpr std::string_view firstVersionLine = "swfdl-record 1"; // before the file's name
constexpr std::string_view magicWord = "swfdl-record ";
constexpr std::string_view endLine = "end";
constexpr std::size_t digitLimit = 19; // enough for resumeRecordLargestSize

// One name in a folder: not empty, no separator, not "." or "..".
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && !breaksLine(name);
}

// Only ASCII digits count: no sign, no space, and at most 19 of them. The result never passes
// resumeRecordLargestSize.
std::optional<std::int64_t> plainNumber(std::string_view text) {
    if (text.empty() || text.size() > digitLimit)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        const int digit = c - '0';
        // Checked before the step, which could otherwise pass the largest 64-bit number.
        if (value > (resumeRecordLargestSize - digit) / 10)
            return std::nullopt;
        // With the largest at 4611686018427387904, a value of 461168601842738790 followed by 4
        // passes the check and lands exactly on the largest. Followed by 5, the bound (largest -
        // 5) / 10 is 461168601842738789, which the value exceeds, so it is refused.
        value = value * 10 + digit;
    }
    return value;
}

// The lines of text, each without its LF; nothing when the text does not end in one.
std::optional<std::vector<std::string_view>> linesOf(std::string_view text) {
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // The text ends in an LF, so find always succeeds here and end + 1 stays inside the text.
        // An empty line becomes an empty view, which read refuses because it has no space.
        std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Reads the lines between the first and the last into record.
class FieldReader {
public:
    // namesFile_ is true for version 2 only; the file line is then both allowed and required.
    FieldReader(ResumeRecord& record, bool namesFile) : record_(record), namesFile_(namesFile) {}

    RecordFault read(std::string_view line) {
        // Nothing the writer would refuse is taken: a NUL or CR in a value is damage.
        if (breaksLine(line))
            return RecordFault::badLine;
        std::size_t space = line.find(' ');
        // The split is at the first space, so a value may itself hold spaces, as a date does. A
        // line of "size" alone, or "size " with nothing after it, is a bad line.
        if (space == std::string_view::npos || space + 1 == line.size())
            return RecordFault::badLine;
        std::string_view key = line.substr(0, space);
        std::string_view value = line.substr(space + 1);
        if (key == "range")
            return readRange(value);
        // The order here fixes the seen_ slots that finish reads: 0 for address, 1 for size, 4 for
        // file. A second line with any of these keys is refused, and so is a file line in version
        // 1. Range lines may repeat.
        static constexpr std::array<std::string_view, 5> keys{"address", "size", "etag",
                                                              "last-modified", "file"};
        auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end() || seen_[static_cast<std::size_t>(found - keys.begin())] ||
            (key == "file" && !namesFile_))
            return RecordFault::badLine;
        seen_[static_cast<std::size_t>(found - keys.begin())] = true;
        if (key == "size") {
            std::optional<std::int64_t> size = plainNumber(value);
            if (!size)
                return RecordFault::badNumber;
            record_.totalSize = *size;
        } else if (key == "address") {
            record_.address = std::string(value);
        } else if (key == "file") {
            if (!isPlainName(value))
                return RecordFault::badLine;
            record_.fileName = std::string(value);
        } else if (key == "etag") {
            record_.entityTag = std::string(value);
        } else {
            record_.lastModified = std::string(value);
        }
        return RecordFault::none;
    }

    // Ranges are checked against the size once every line is read: the size may follow them.
    RecordFault finish() const {
        if (!seen_[0] || !seen_[1] || (namesFile_ && !seen_[4]))
            return RecordFault::missingField;
        std::int64_t previousEnd = 0;
        for (const engine::ByteRange& range : record_.present) {
            // Ranges may touch but not overlap: [0, 10) then [10, 20) pass, while [0, 10) then [5,
            // 20) fails. Any range that ends past totalSize also fails.
            if (range.first >= range.end || range.first < previousEnd ||
                range.end > record_.totalSize)
                return RecordFault::badRange;
            previousEnd = range.end;
        }
        return RecordFault::none;
    }

private:
    RecordFault readRange(std::string_view value) {
        // The range line after the 4096th is refused before it is parsed.
        if (record_.present.size() == resumeRecordRangeLimit)
            return RecordFault::tooLarge;
        std::size_t space = value.find(' ');
        if (space == std::string_view::npos)
            return RecordFault::badLine;
        // For "5  6" the end text is " 6", which holds a space, so it is a bad number. For "5"
        // alone there is no space, so it is a bad line.
        std::optional<std::int64_t> first = plainNumber(value.substr(0, space));
        std::optional<std::int64_t> end = plainNumber(value.substr(space + 1));
        if (!first || !end)
            return RecordFault::badNumber;
        record_.present.push_back({*first, *end});
        return RecordFault::none;
    }

    ResumeRecord& record_;
    bool namesFile_;
    std::array<bool, 5> seen_{};
};

} // namespace

std::optional<std::string> composeResumeRecord(const ResumeRecord& record) {
    // An empty fileName fails isPlainName, so a record read from version 1 cannot be written back
    // until a name is set.
    if (record.address.empty() || breaksLine(record.address) || !isPlainName(record.fileName) ||
        breaksLine(record.entityTag) || breaksLine(record.lastModified) || record.totalSize < 0 ||
        record.totalSize > resumeRecordLargestSize ||
        record.present.size() > resumeRecordRangeLimit)
        return std::nullopt;
    std::string text(magicLine);
    text += "\naddress " + record.address + "\nfile " + record.fileName + "\nsize " +
            std::to_string(record.totalSize) + "\n";
    if (!record.entityTag.empty())
        text += "etag " + record.entityTag + "\n";
    if (!record.lastModified.empty())
        text += "last-modified " + record.lastModified + "\n";
    std::int64_t previousEnd = 0;
    for (const engine::ByteRange& range : record.present) {
        // These are the same range rules that finish checks, so a range fault refuses the whole
        // text instead of writing a record that parse would reject.
        if (range.first >= range.end || range.first < previousEnd || range.end > record.totalSize)
            return std::nullopt;
        previousEnd = range.end;
        text += "range " + std::to_string(range.first) + " " + std::to_string(range.end) + "\n";
    }
    text += std::string(endLine) + "\n";
    return text;
}

ParsedRecord parseResumeRecord(std::string_view text) {
    if (text.size() > resumeRecordSizeLimit)
        return {std::nullopt, RecordFault::tooLarge};
    // The version word is checked before the line ends, so foreign text is wrongVersion even when
    // it is cut short.
    if (!text.starts_with(magicWord))
        return {std::nullopt, RecordFault::wrongVersion};
    std::optional<std::vector<std::string_view>> lines = linesOf(text);
    // "swfdl-record 2\naddress x\n" ends in a line that is not end, so it is truncated.
    // "swfdl-record 2\n" alone has too few lines and is truncated too.
    if (!lines || lines->size() < 2 || lines->back() != endLine)
        return {std::nullopt, RecordFault::truncated};
    if (lines->front() != magicLine && lines->front() != firstVersionLine)
        return {std::nullopt, RecordFault::wrongVersion};
    ResumeRecord record;
    FieldReader reader(record, lines->front() == magicLine);
    for (std::size_t i = 1; i + 1 < lines->size(); ++i)
        if (RecordFault fault = reader.read((*lines)[i]); fault != RecordFault::none)
            return {std::nullopt, fault};
    if (RecordFault fault = reader.finish(); fault != RecordFault::none)
        return {std::nullopt, fault};
    return {std::move(record), RecordFault::none};
}

std::string_view recordFaultText(RecordFault fault) {
    switch (fault) {
    case RecordFault::none:
        return "";
    case RecordFault::tooLarge:
        return "记录过大";
    case RecordFault::truncated:
        return "记录不完整";
    case RecordFault::wrongVersion:
        return "记录格式或版本不符";
    case RecordFault::badLine:
        return "记录中有无法识别的行";
    case RecordFault::missingField:
        return "记录缺少地址、文件名或大小";
    case RecordFault::badNumber:
        return "记录中的数字无效";
    case RecordFault::badRange:
        return "记录中的字节范围无效";
    }
    // A fault value outside the enumerators, such as one made by a cast, falls through the switch
    // to this text.
    return "记录无法识别";
}
