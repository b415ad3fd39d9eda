#pragma once
// Progress for programs: one JSON object per line on standard output (--progress json).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

enum class JsonState { receiving, waiting, done, failed };

struct JsonProgressRecord {
    JsonState state = JsonState::receiving;
    std::int64_t bytes = 0;
    std::optional<std::int64_t> total; // none until known
    std::int64_t speed = 0;            // bytes per second
    int connections = 0;               // receiving now
    int retry = 0;                     // the retry waited for or last begun
    std::optional<std::string> reason; // why it waits or failed
    std::string path;                  // where the file is, as far as known
    std::optional<int> index;          // the link's place in a list, from 1
    std::optional<int> exit;           // on the last line: the tool's exit status
};

// {"state": "receiving", "bytes": 5, "total": null, …} without a line end; "index" and
// "exit" only when set.
[[nodiscard]] std::string jsonProgressLine(const JsonProgressRecord& record);

// Writes the lines of one download to standard output, each flushed at once, and keeps the
// last record so that the closing line goes on from it.
class JsonProgress {
public:
    explicit JsonProgress(std::optional<int> index) { last_.index = index; }

    // Writes the record's line.
    void report(JsonProgressRecord record);
    // Keeps the record as the last one without a line: the closing line goes on from it.
    void remember(JsonProgressRecord record);
    // Whether a line is due for a record of this state: none was written yet, or the state
    // changed.
    [[nodiscard]] bool stateChanged(JsonState state) const;
    [[nodiscard]] JsonProgressRecord last() const;

private:
    mutable std::mutex lock_;
    JsonProgressRecord last_;
    bool reported_ = false;
};
