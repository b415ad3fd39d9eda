#include "cli/json_progress.h"

#include "cli/json_text.h"

#include <cstdio>

namespace {

std::string_view stateName(JsonState state) {
    switch (state) {
    case JsonState::receiving:
        return "receiving";
    case JsonState::waiting:
        return "waiting";
    case JsonState::done:
        return "done";
    case JsonState::failed:
        return "failed";
    }
    return "failed";
}

std::string numberOrNull(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : "null";
}

} // namespace

std::string jsonProgressLine(const JsonProgressRecord& record) {
    std::string line = "{\"state\": \"" + std::string(stateName(record.state)) + "\"";
    line += ", \"bytes\": " + std::to_string(record.bytes);
    line += ", \"total\": " + numberOrNull(record.total);
    line += ", \"speed\": " + std::to_string(record.speed);
    line += ", \"connections\": " + std::to_string(record.connections);
    line += ", \"retry\": " + std::to_string(record.retry);
    line += ", \"reason\": " + (record.reason ? jsonString(*record.reason) : std::string("null"));
    line += ", \"path\": " + jsonString(record.path);
    if (record.index)
        line += ", \"index\": " + std::to_string(*record.index);
    if (record.exit)
        line += ", \"exit\": " + std::to_string(*record.exit);
    return line + "}";
}

void JsonProgress::report(JsonProgressRecord record) {
    std::lock_guard guard(lock_);
    record.index = last_.index;
    last_ = record;
    reported_ = true;
    const std::string line = jsonProgressLine(record) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void JsonProgress::remember(JsonProgressRecord record) {
    std::lock_guard guard(lock_);
    record.index = last_.index;
    last_ = std::move(record);
}

bool JsonProgress::stateChanged(JsonState state) const {
    std::lock_guard guard(lock_);
    return !reported_ || last_.state != state;
}

JsonProgressRecord JsonProgress::last() const {
    std::lock_guard guard(lock_);
    return last_;
}
