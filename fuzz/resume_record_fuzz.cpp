// The record beside a partial file, read back by -c: whatever a file of that name holds
// (damaged, cut short, planted), the reader either refuses it with a fault or gives a
// record that claims nothing beyond its size, and what it gives is written and read back
// the same. Input: the record's text.
//
// Properties: a record comes exactly when there is no fault; its ranges are non-empty,
// sorted, disjoint and within the size, so their sum never passes it; a record that names
// its file names one plain name; written again (with a file name where it had none) and
// read back, every field is the same; a record that reads well is whole: cut anywhere
// before its end, it reads no more.

#include "download/resume/resume_record.h"
#include "fuzz_support.h"

namespace {

using fuzzing::require;

void checkClaims(const ResumeRecord& record, std::string_view account) {
    require(record.totalSize >= 0 && record.totalSize <= resumeRecordLargestSize,
            "the size is never negative nor past the limit", account);
    std::int64_t previousEnd = 0;
    for (const engine::ByteRange& range : record.present) {
        require(range.first < range.end, "every range holds bytes", account);
        require(range.first >= previousEnd, "ranges are sorted and disjoint", account);
        require(range.end <= record.totalSize, "no range claims beyond the size", account);
        previousEnd = range.end;
    }
    require(engine::coveredBytes(record.present) <= record.totalSize,
            "a record never claims more bytes than the file has", account);
    require(record.fileName.find('/') == std::string::npos && record.fileName != "." &&
                record.fileName != "..",
            "a record's file name is one plain name in its folder", account);
}

void checkRoundTrip(ResumeRecord record, std::string_view account) {
    if (record.fileName.empty())
        record.fileName = "clip.mp4"; // a record of the first version
    std::optional<std::string> text = composeResumeRecord(record);
    require(text.has_value(), "a record that was read can be written", account);
    if (!text)
        return;
    ParsedRecord again = parseResumeRecord(*text);
    require(again.record.has_value(), "a written record reads back", *text);
    if (!again.record)
        return;
    const ResumeRecord& back = *again.record;
    require(back.address == record.address && back.totalSize == record.totalSize &&
                back.entityTag == record.entityTag && back.lastModified == record.lastModified &&
                back.present == record.present && back.fileName == record.fileName,
            "a written record reads back the same", *text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParsedRecord parsed = parseResumeRecord(text);
    require(parsed.record.has_value() == (parsed.fault == RecordFault::none),
            "a record comes exactly when there is no fault", text);
    if (!parsed.record)
        return 0;
    checkClaims(*parsed.record, text);
    checkRoundTrip(*parsed.record, text);
    // The last line is what shows a record whole: any shorter prefix is refused.
    if (!text.empty()) {
        const std::size_t cut = data[0] % text.size();
        require(!parseResumeRecord(text.substr(0, cut)).record, "a record cut short never reads",
                text.substr(0, cut));
    }
    return 0;
}
