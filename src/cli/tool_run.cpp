#include "cli/tool_run.h"

#include "cli/checksum.h"
#include "cli/cli_texts.h"
#include "cli/console_posix.h"
#include "cli/download_run.h"
#include "cli/exit_status.h"
#include "cli/final_name_check.h"
#include "cli/json_progress.h"
#include "cli/link_list.h"
#include "cli/list_runner.h"
#include "cli/list_source_posix.h"
#include "cli/posix_files.h"
#include "cli/proxy_setup.h"
#include "cli/request_setup.h"
#include "cli/resume_hint.h"
#include "cli/stop_signals_posix.h"
#include "download/http/login.h"
#include "download/http/shared_tls.h"
#include "download/resume/partial_file_record.h"
#include "links/share_link.h"
#include "links/video_address.h"
#include "platform/tls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The address to fetch, or the message that rejects the link. The window's rule, applied
// character by character to the UTF-8 text the user typed: stepping over GBK pairs would
// lose step inside a three-byte character and miss a ".swf" right after it.
constexpr platform::NameEncoding linkEncoding = platform::NameEncoding::utf8;

struct AddressChoice {
    std::string address;
    std::string_view rejection;
};

AddressChoice chooseAddress(const std::string& link, bool directAddress) {
    if (directAddress && !link.empty())
        return {link, {}};
    const ShareLinkVerdict verdict =
        directAddress ? ShareLinkVerdict::empty : judgeShareLink(link, linkEncoding);
    if (verdict != ShareLinkVerdict::accepted)
        return {{}, shareLinkMessage(verdict).text};
    return {deriveVideoAddress(link, linkEncoding), {}};
}

// The folder without trailing slashes ("/" itself becomes ""), so that joining it with
// '/' gives one separator.
std::string folderForJoining(const std::string& folder) {
    const auto end = folder.find_last_not_of('/');
    return end == std::string::npos ? std::string() : folder.substr(0, end + 1);
}

SameNameChoice sameNameChoice(SameNamePolicy policy, Console& console) {
    switch (policy) {
    case SameNamePolicy::replace:
        return SameNameChoice::replace;
    case SameNamePolicy::keep:
        return SameNameChoice::keepBoth;
    case SameNamePolicy::ask:
        break;
    }
    if (!console.interactive())
        return SameNameChoice::keepBoth;
    const std::optional<bool> answer = console.ask(sameNameQuestion);
    if (!answer) // Ctrl-C means stop; the end of the input means no
        return stopSignalled() ? SameNameChoice::leave : SameNameChoice::keepBoth;
    return *answer ? SameNameChoice::replace : SameNameChoice::keepBoth;
}

// How to go on with a download that left its partial file and record behind.
void printResumeHint(const CliOptions& options, Console& console) {
    const std::string command = rerunCommand(options.commandWords);
    console.printLine(command.empty() ? std::string(resumeHintText)
                                      : std::string(resumeHintText) + "：" + command);
}

// Prints how the download ended; the outcome keeps the same words for a list's summary.
// recordKept: the partial file's record stays for a later -c.
JobOutcome report(const CompletionResult& result, const RunResult& run, bool recordKept,
                  const CliOptions& options, Console& console) {
    const bool quiet = options.quiet;
    const CompletionMessage message = completionMessage(result);
    JobOutcome outcome;
    outcome.taskStillRunning = run.taskStillRunning;
    outcome.path = result.filePath;
    if (message.succeeded) {
        if (!quiet)
            console.printLine(message.text + "：" + result.filePath);
        outcome.status = exitSuccess;
        return outcome;
    }
    outcome.stopped = run.ending == RunEnding::interrupted || stopSignalled();
    if (outcome.stopped) {
        console.printLine(interruptedText);
        outcome.reason = std::string(interruptedText);
    }
    console.printLine(message.text);
    outcome.reason += message.text;
    outcome.cause = outcome.reason;
    if (const std::string why = failureReason(run);
        !why.empty() && result.kind != CompletionKind::notMoved) {
        const std::string cause = std::string(reasonText) + why;
        console.printLine(cause);
        outcome.reason += "；" + cause;
        outcome.cause = why;
    }
    if (result.kind == CompletionKind::incomplete && recordKept)
        printResumeHint(options, console);
    return outcome;
}

// Why a record in the folder is not used, for the user.
std::string passedOverNote(const PassedOverRecord& passed) {
    std::string_view reason;
    switch (passed.problem) {
    case RecordProblem::unreadable:
        reason = recordUnreadableText;
        break;
    case RecordProblem::malformed:
        reason = recordFaultText(passed.fault);
        break;
    case RecordProblem::namesOtherFile:
        reason = recordNamesOtherFileText;
        break;
    case RecordProblem::notOwnPlainFile:
        reason = notOwnPlainFileText;
        break;
    case RecordProblem::partialFileMismatch:
        reason = partialFileMismatchText;
        break;
    }
    return std::string(recordUnusableText) + "（" + std::string(reason) + "）：" +
           passed.recordPath;
}

// With -c: the partial file of an earlier run of the same address, if the folder holds one
// with its record; the download then goes on into it.
void choosePartialFile(RunSettings& settings, const std::string& folder, bool quiet,
                       Console& console) {
    ResumeChoice choice = PartialFileRecord::choose(folder, http::withoutLogin(settings.address));
    if (!quiet)
        for (const PassedOverRecord& passed : choice.passedOver)
            console.printLine(passedOverNote(passed));
    if (!choice.partial) {
        if (!quiet)
            console.printLine(nothingToContinueText);
        return;
    }
    settings.localTarget = choice.partial->path;
    settings.partial = std::move(choice.partial);
}

// A complete file whose digest is not the expected one fails, and stays where the engine
// wrote it; none when the digest matches.
std::optional<JobOutcome> checksumFailure(const ExpectedDigest& expected, RunningDigest& digest,
                                          const std::string& path, bool quiet, Console& console) {
    const std::optional<std::string> actual = digest.finish(path);
    const std::string typeName(digestTypeName(expected.type));
    JobOutcome failed;
    failed.path = path;
    if (!actual) {
        failed.reason = std::string(checksumUnreadableText) + path;
    } else if (*actual != expected.hex) {
        failed.reason = std::string(checksumMismatchText) + path + "；" +
                        std::string(checksumExpectedText) + typeName + " " + expected.hex + "，" +
                        std::string(checksumActualText) + typeName + " " + *actual;
    } else {
        if (!quiet)
            console.printLine(std::string(checksumMatchesText) + "（" + typeName + "）");
        return std::nullopt;
    }
    console.printLine(failed.reason);
    failed.cause = failed.reason;
    return failed;
}

int usageError(Console& console, std::string_view text) {
    console.printLine(text);
    return exitUsage;
}

JobOutcome refusal(Console& console, const std::string& text) {
    console.printLine(text);
    JobOutcome refused;
    refused.status = exitUsage;
    refused.reason = text;
    refused.cause = text;
    return refused;
}

// The digest the job's file must have: the list line's, else --checksum's. False when the
// list line's cannot be used.
bool expectedDigestOf(const DownloadJob& job, const CliOptions& options,
                      std::optional<ExpectedDigest>& expected) {
    expected = options.checksum;
    if (!job.checksum)
        return true;
    expected = parseExpectedDigest(*job.checksum);
    return expected.has_value();
}

// The message that refuses -o NAME for the folder, or empty.
std::string finalNameRefusal(const std::string& folder, const std::string& name) {
    switch (finalNameFault(folder, name)) {
    case FinalNameFault::separator:
        return std::string(nameWithSlashText) + name;
    case FinalNameFault::tooLong:
        return std::string(nameTooLongText) + name;
    case FinalNameFault::none:
        break;
    }
    return {};
}

// The message that refuses --ca-certificate FILE, or empty: the file must hold CA
// certificates the TLS library can load. Only the file is read here; the system's store
// waits for the first https connection, which a run of http:// addresses never makes.
std::string caFileRefusal(const CliOptions& options) {
    if (!options.caCertificate)
        return {};
    const std::string& file = *options.caCertificate;
    std::string problem;
    if (std::FILE* opened = file.empty() ? nullptr : std::fopen(file.c_str(), "rb"))
        std::fclose(opened);
    else
        problem = file.empty() ? "" : std::strerror(errno);
    if (problem.empty() && !file.empty() && platform::caCertificatesLoadable(file, problem))
        return {};
    return std::string(caFileRefusedText) + file + (problem.empty() ? "" : " (" + problem + ")");
}

// What every run of the command line shares besides its options.
struct RunShared {
    http::ProxySettings proxies;
    http::RequestExtras requestExtras;
    std::shared_ptr<http::SharedTlsContext> tls;   // one for all downloads of the run
    std::shared_ptr<http::IdleConnections> idle;   // connections between its downloads
    std::shared_ptr<platform::WorkerPool> workers; // threads between its downloads
    bool progressLine = true;                      // off while several downloads share the terminal
};

RunSettings runSettings(const CliOptions& options, const RunShared& shared,
                        const std::string& address, const std::optional<std::string>& name) {
    RunSettings settings;
    settings.address = address;
    settings.localTarget = folderForJoining(options.folder) + "/";
    if (name)
        settings.shownName = *name + ".mp4";
    settings.connections = options.connections;
    settings.retries = options.retries;
    settings.quiet = options.quiet;
    settings.verbose = options.verbose;
    settings.caCertificateFile = options.caCertificate.value_or("");
    settings.insecure = options.insecure;
    settings.sharedTls = shared.tls;
    settings.idleConnections = shared.idle;
    settings.workers = shared.workers;
    settings.progressLine = shared.progressLine;
    settings.proxies = shared.proxies;
    settings.requestExtras = shared.requestExtras;
    settings.rateLimit = options.rateLimit;
    return settings;
}

// One download from its link to its final name: the link and the name are checked before
// the first request.
JobOutcome runJob(const DownloadJob& job, const CliOptions& options, const RunShared& shared,
                  Console& console, StopSignals& signals, JsonProgress* json) {
    const http::ProxySettings& proxies = shared.proxies;
    if (job.controlCharacters)
        return refusal(console,
                       std::string(controlCharactersText)); // its place heads the list's line
    const AddressChoice address = chooseAddress(job.link, options.directAddress);
    if (!address.rejection.empty())
        return refusal(console, std::string(address.rejection));
    if (job.name) {
        if (const std::string refused = finalNameRefusal(options.folder, *job.name);
            !refused.empty())
            return refusal(console, refused);
    }
    if (const std::string refused = unusableProxyRefusal(proxies, address.address);
        !refused.empty())
        return refusal(console, refused);
    std::optional<ExpectedDigest> expected;
    if (!expectedDigestOf(job, options, expected))
        return refusal(console, std::string(checksumMalformedText) + *job.checksum);
    RunSettings settings = runSettings(options, shared, address.address, job.name);
    settings.json = json;
    if (expected)
        settings.digest = std::make_shared<RunningDigest>(expected->type);
    if (options.continueDownload)
        choosePartialFile(settings, folderForJoining(options.folder), options.quiet, console);
    // The record is readable by others: a login in the address stays out of it.
    PartialFileRecord record(http::withoutLogin(address.address),
                             settings.partial ? std::optional(settings.partial->path)
                                              : std::nullopt);
    RunResult run = runDownload(settings, record, console, signals);
    if (run.ending == RunEnding::refused)
        return refusal(console,
                       std::string(addressRefusedText) + http::withLoginMasked(address.address));

    FinishedTask task = run.task;
    if (run.ending == RunEnding::interrupted)
        task.outcome = TaskOutcome::incomplete; // a stopped download is never moved
    // A continued download that failed before the engine took up its file still has it.
    if (settings.partial && !task.filePath)
        task.filePath = settings.partial->path;
    const bool recordKept =
        record.settle(task.filePath.has_value(), task.outcome == TaskOutcome::complete).has_value();
    // A file that is not the one expected keeps its download name: the final name is for
    // the right file only.
    if (task.outcome == TaskOutcome::complete && expected && task.filePath)
        if (std::optional<JobOutcome> failed = checksumFailure(
                *expected, *settings.digest, *task.filePath, options.quiet, console)) {
            failed->taskStillRunning = run.taskStillRunning;
            return *failed;
        }
    std::optional<FinalName> finalName;
    if (job.name)
        finalName = FinalName{folderForJoining(options.folder), *job.name, '/'};
    PosixFiles files;
    CompletionChoices choices;
    choices.askSameName = [&] { return sameNameChoice(options.sameName, console); };
    return report(completeDownload(task, finalName, files, choices), run, recordKept, options,
                  console);
}

// The downloads the command line asks for: the LINK arguments, then the list's lines.
// Empty when there are some, else the message that refuses the command line.
std::string collectJobs(const CliOptions& options, std::vector<DownloadJob>& jobs) {
    for (const std::string& link : options.links)
        jobs.push_back(DownloadJob{.link = link});
    if (!options.inputFile)
        return {};
    const ListText list = readListText(*options.inputFile);
    if (!list.text)
        return std::string(listUnreadableText) + *options.inputFile + "（" + list.error + "）";
    for (ListedLink& entry : parseLinkList(*list.text))
        jobs.push_back(DownloadJob{.link = std::move(entry.link),
                                   .name = std::move(entry.name),
                                   .listLine = entry.line,
                                   .controlCharacters = entry.controlCharacters,
                                   .checksum = std::move(entry.checksum)});
    if (jobs.empty())
        return std::string(listEmptyText) + *options.inputFile;
    return {};
}

// The last JSON line of a download: its outcome and its exit status.
void reportJsonOutcome(JsonProgress& json, const JobOutcome& outcome) {
    JsonProgressRecord record = json.last();
    const bool done = outcome.status == exitSuccess;
    record.state = done ? JsonState::done : JsonState::failed;
    if (done && record.total)
        record.bytes = *record.total; // the engine's counters are gone by the end
    record.speed = 0;
    record.connections = 0;
    record.reason = done ? std::nullopt : std::optional<std::string>(outcome.cause);
    if (!outcome.path.empty())
        record.path = outcome.path;
    record.exit = outcome.status;
    json.report(std::move(record));
}

// After a list: one line without an index that gives the list's exit status.
void reportJsonListEnd(int status) {
    JsonProgress json(std::nullopt);
    JsonProgressRecord record;
    record.state = status == exitSuccess ? JsonState::done : JsonState::failed;
    record.exit = status;
    json.report(std::move(record));
}

} // namespace

int runTool(const CliOptions& options) {
    Console console;
    if (options.links.empty() && !options.inputFile)
        return usageError(console, std::string(shareLinkMessage(ShareLinkVerdict::empty).text) +
                                       "\n" + std::string(usageHintText));
    if (options.name && options.name->empty())
        return usageError(console, fileNameMissingText);
    const ProxySetup proxies = setUpProxies(options.proxy, options.noProxy, processEnvironment);
    if (!proxies.refusal.empty())
        return usageError(console, proxies.refusal);
    if (!isFolder(options.folder))
        return usageError(console, std::string(folderMissingText) + options.folder);
    if (const std::string refused = caFileRefusal(options); !refused.empty())
        return usageError(console, refused);
    const RequestSetup requests = setUpRequests(options.requests);
    if (!requests.refusal.empty())
        return usageError(console, requests.refusal);
    if (!options.quiet)
        for (const std::string& note : requests.notes)
            console.printLine(note);
    std::vector<DownloadJob> jobs;
    if (const std::string refused = collectJobs(options, jobs); !refused.empty())
        return usageError(console, refused);
    if (options.name && jobs.size() > 1)
        return usageError(console, nameWithSeveralLinksText);
    if (options.name)
        jobs.front().name = options.name; // the command line's name over the list's

    if (options.insecure && !options.quiet)
        console.printLine(insecureWarningText);

    // The list is read before the handlers are in place: Ctrl-C while it is typed ends
    // the tool at once.
    StopSignals signals;
    const bool listed = jobs.size() > 1 || options.inputFile;
    const bool severalAtOnce = listed && options.jobs > 1 && jobs.size() > 1;
    const RunShared shared{proxies.settings,
                           requests.extras,
                           std::make_shared<http::SharedTlsContext>(platform::TlsOptions{
                               options.caCertificate.value_or(""), options.insecure}),
                           std::make_shared<http::IdleConnections>(),
                           std::make_shared<platform::WorkerPool>(),
                           !severalAtOnce};
    const JobRunner runJobHere =
        [&](const DownloadJob& job, std::size_t number, Console& jobConsole) {
        if (!options.jsonProgress)
            return runJob(job, options, shared, jobConsole, signals, nullptr);
        JsonProgress json(listed ? std::optional<int>(static_cast<int>(number)) : std::nullopt);
        const JobOutcome outcome = runJob(job, options, shared, jobConsole, signals, &json);
        reportJsonOutcome(json, outcome);
        return outcome;
    };
    ListOutcome outcome;
    if (!listed) {
        const JobOutcome single = runJobHere(jobs.front(), 1, console);
        outcome = {single.status, single.taskStillRunning};
    } else {
        outcome = runList(jobs, options.quiet, options.jobs, console, runJobHere);
        if (options.jsonProgress)
            reportJsonListEnd(outcome.status);
    }
    // A task that outlived the wait after a stop still has threads running: end here,
    // before the process's teardown could pull anything from under them.
    if (outcome.taskStillRunning)
        std::_Exit(outcome.status);
    return outcome.status;
}
