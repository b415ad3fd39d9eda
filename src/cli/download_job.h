#pragma once
// One download that the command line asks for, and what became of it.

#include "cli/exit_status.h"

#include <optional>
#include <string>

struct DownloadJob {
    std::string link;
    std::optional<std::string> name = std::nullopt; // without extension: -o, or the list's
    int listLine = 0;                               // its line in the list; 0 for a LINK argument
    bool controlCharacters = false;                 // the list's line cannot be used or shown
    std::optional<std::string> checksum = std::nullopt; // the list's "TYPE=HEX", unchecked
};

struct JobOutcome {
    // exitSuccess; exitFailed; exitUsage when the link or name was refused before any request.
    int status = exitFailed;
    std::string reason;   // why it failed, as the messages said it, for a list's summary
    bool stopped = false; // a stop signal ended it
    // Its task had not ended when the wait after a stop ran out: the process must end
    // without tearing down what the task's threads use.
    bool taskStillRunning = false;
    std::string cause; // the reason line's text, else the message: for the JSON lines
    std::string path;  // where the file is, as far as known
};
