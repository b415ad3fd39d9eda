#pragma once
// The record beside a partial file through its whole life: chosen when a download goes on
// (-c), written whenever the engine says while the task runs, and removed once it is of no
// more use. The front end holds one per download and asks it these three things; the text
// of the record is resume_record's, the file calls are the platform's.

#include "download/resume/resume_plan.h"
#include "download/resume/resume_record.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Why a record in the folder was passed over.
enum class RecordProblem {
    unreadable,          // the record file could not be read
    malformed,           // its text breaks the format (the fault says how)
    namesOtherFile,      // it does not name the partial file beside it
    notOwnPlainFile,     // record or partial file: not this user's single-named plain file
    partialFileMismatch, // no partial file, or not of the record's size
};

struct PassedOverRecord {
    std::string recordPath;
    RecordProblem problem = RecordProblem::unreadable;
    RecordFault fault = RecordFault::none; // for malformed
};

// What the folder held for an address: the partial file to continue, if any, and each
// record that had to be passed over, for the user.
struct ResumeChoice {
    std::optional<engine::PartialFile> partial;
    std::vector<PassedOverRecord> passedOver;
};

class PartialFileRecord {
public:
    // Looks at every "*.swfdl" record in folder (without trailing '/'). A record counts when
    // it reads well, names address and its partial file, and sits beside a regular file
    // (not a link) of its size (or smaller, while the record claims nothing); record and
    // file must be this user's with one name each. Of several, the latest written wins.
    [[nodiscard]] static ResumeChoice choose(const std::string& folder, const std::string& address);

    // The record's path for a partial file.
    [[nodiscard]] static std::string pathFor(const std::string& partialPath);

    // The record of one download of address (kept without a login: the record is readable
    // by others); continued: the partial file chosen, if it goes on with one.
    PartialFileRecord(std::string address, std::optional<std::string> continuedPath);

    // What the engine calls to write the record (ResumePlan::keepRecord); it may be called
    // on the engine's threads, also after this object is gone.
    [[nodiscard]] engine::ResumePlan::RecordKeeper keeper() const;

    // After the task: removes the record when it has no more use, and returns the path of
    // the one still kept. complete: the file is whole. fileCreated: the task took up its
    // file; a record written before a new file that was then not created would name a file
    // that is not this download's.
    std::optional<std::string> settle(bool fileCreated, bool complete);

private:
    struct Written;
    std::shared_ptr<Written> written_;
    std::optional<std::string> continuedPath_;
};
