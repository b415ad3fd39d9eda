#pragma once
// The record kept beside a partial file ("clip.mp4.swfdl"), from which a later run goes on
// with the download. A small text of "key value" lines:
//
//   swfdl-record 2
//   address http://host/v/clip.mp4
//   file clip.mp4                   (the partial file's name in its folder)
//   size 3145728
//   etag "5f1c-300000"              (optional)
//   last-modified Tue, 01 Dec ...   (optional)
//   range 0 1048576                 (bytes [first, end) in the file; any number, in order)
//   end
//
// The last line shows that the record is whole. Anything else read from a record file is
// refused with the fault that names why. A record of version 1 (without its file's name)
// still reads; its name is then empty, and the caller decides what that is worth.

#include "download/resume/resume_plan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view resumeRecordSuffix = ".swfdl";
// Larger record files are not read at all.
inline constexpr std::size_t resumeRecordSizeLimit = 256 * 1024;
inline constexpr std::size_t resumeRecordRangeLimit = 4096;
// Larger sizes and positions are refused, so that no sum of two overflows.
inline constexpr std::int64_t resumeRecordLargestSize = std::int64_t{1} << 62;

struct ResumeRecord {
    std::string address;
    std::int64_t totalSize = 0;
    std::string entityTag;
    std::string lastModified;
    std::vector<engine::ByteRange> present;
    std::string fileName; // the partial file's name in its folder, without any '/'
};

// The record's text; nothing when a text field holds a byte that would break its line
// (CR, LF, NUL), or the record would break its own rules.
[[nodiscard]] std::optional<std::string> composeResumeRecord(const ResumeRecord& record);

enum class RecordFault {
    none,
    tooLarge,     // more bytes or ranges than a record ever holds
    truncated,    // the last line is missing
    wrongVersion, // another format or version
    badLine,      // an unknown, repeated, empty or malformed line
    missingField, // no address, no size, or (version 2) no file name
    badNumber,    // not a plain decimal number, or too large
    badRange,     // empty, out of order, overlapping, or beyond the size
};

struct ParsedRecord {
    std::optional<ResumeRecord> record;
    RecordFault fault = RecordFault::none;
};

[[nodiscard]] ParsedRecord parseResumeRecord(std::string_view text);

// The fault in words, for the message that drops the record.
[[nodiscard]] std::string_view recordFaultText(RecordFault fault);
