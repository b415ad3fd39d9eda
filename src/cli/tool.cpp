#include "cli/tool.h"

#include "cli/cli_texts.h"
#include "cli/console_posix.h"
#include "cli/download_run.h"
#include "cli/exit_status.h"
#include "cli/final_name_check.h"
#include "cli/posix_files.h"
#include "cli/resume_files_posix.h"
#include "cli/resume_hint.h"
#include "cli/stop_signals_posix.h"
#include "links/share_link.h"
#include "links/video_address.h"

#include <cstdlib>

namespace {

// The address to fetch, or the message that rejects the link. The window's rule, applied
// character by character to the UTF-8 text the user typed: stepping over GBK pairs would
// lose step inside a three-byte character and miss a ".swf" right after it.
constexpr platform::NameEncoding linkEncoding = platform::NameEncoding::utf8;

struct AddressChoice {
    std::string address;
    std::string_view rejection;
};

AddressChoice chooseAddress(const CliOptions& options) {
    if (options.directAddress && !options.link.empty())
        return {options.link, {}};
    const ShareLinkVerdict verdict = options.directAddress
                                         ? ShareLinkVerdict::empty
                                         : judgeShareLink(options.link, linkEncoding);
    if (verdict != ShareLinkVerdict::accepted)
        return {{}, shareLinkMessage(verdict).text};
    return {deriveVideoAddress(options.link, linkEncoding), {}};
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

int report(const CompletionResult& result, const RunResult& run, const CliOptions& options,
           Console& console) {
    const CompletionMessage message = completionMessage(result);
    if (message.succeeded) {
        if (!options.quiet)
            console.printLine(message.text + "：" + result.filePath);
        return exitSuccess;
    }
    if (run.ending == RunEnding::interrupted || stopSignalled())
        console.printLine(interruptedText);
    console.printLine(message.text);
    if (!run.lastError.empty() && result.kind != CompletionKind::notMoved)
        console.printLine(std::string(reasonText) + run.lastError);
    if (result.kind == CompletionKind::incomplete && run.recordPath)
        printResumeHint(options, console);
    return exitFailed;
}

// With -c: the partial file of an earlier run of the same address, if the folder holds one
// with its record; the download then goes on into it.
void choosePartialFile(RunSettings& settings, const std::string& folder, bool quiet,
                       Console& console) {
    ResumeChoice choice = findPartialFile(folder, settings.address);
    if (!quiet)
        for (const std::string& note : choice.notes)
            console.printLine(note);
    if (!choice.partial) {
        if (!quiet)
            console.printLine(nothingToContinueText);
        return;
    }
    settings.localTarget = choice.partial->path;
    settings.partial = std::move(choice.partial);
}

int usageError(Console& console, std::string_view text) {
    console.printLine(text);
    return exitUsage;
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

} // namespace

int runTool(const CliOptions& options) {
    Console console;
    if (!options.linkGiven)
        return usageError(console, std::string(shareLinkMessage(ShareLinkVerdict::empty).text) +
                                       "\n" + std::string(usageHintText));
    const AddressChoice address = chooseAddress(options);
    if (!address.rejection.empty())
        return usageError(console, address.rejection);
    if (options.name && options.name->empty())
        return usageError(console, fileNameMissingText);
    if (!isFolder(options.folder))
        return usageError(console, std::string(folderMissingText) + options.folder);
    if (options.name) {
        if (const std::string refusal = finalNameRefusal(options.folder, *options.name); !refusal.empty())
            return usageError(console, refusal);
    }

    StopSignals signals;
    const std::string folder = folderForJoining(options.folder);
    RunSettings settings;
    settings.address = address.address;
    settings.localTarget = folder + "/";
    if (options.name)
        settings.shownName = *options.name + ".mp4";
    settings.connections = options.connections;
    settings.retries = options.retries;
    settings.quiet = options.quiet;
    settings.verbose = options.verbose;
    if (options.continueDownload)
        choosePartialFile(settings, folder, options.quiet, console);
    RunResult run = runDownload(settings, console, signals);
    if (run.ending == RunEnding::refused)
        return usageError(console, std::string(addressRefusedText) + address.address);

    FinishedTask task = run.task;
    if (run.ending == RunEnding::interrupted)
        task.outcome = TaskOutcome::incomplete; // a stopped download is never moved
    if (settings.partial) {
        // A continued download that failed before the engine took up its file still has it.
        if (!task.filePath)
            task.filePath = settings.partial->path;
        if (!run.recordPath)
            run.recordPath = recordPathOf(settings.partial->path);
    } else if (!task.filePath && run.recordPath) {
        // The record came before the new file, which was then not created: it would name
        // a file that is not this download's.
        removeRecordFile(*run.recordPath);
        run.recordPath.reset();
    }
    // The record goes first: a complete file without it is only a file, while a record
    // without its file would be passed over with a note.
    if (task.outcome == TaskOutcome::complete && run.recordPath)
        removeRecordFile(*run.recordPath);
    std::optional<FinalName> finalName;
    if (options.name)
        finalName = FinalName{folder, *options.name, '/'};
    PosixFiles files;
    CompletionChoices choices;
    choices.askSameName = [&] { return sameNameChoice(options.sameName, console); };
    const int status =
        report(completeDownload(task, finalName, files, choices), run, options, console);
    // A task that outlived the wait after a stop still has threads running: end here,
    // before the process's teardown could pull anything from under them.
    if (run.taskStillRunning)
        std::_Exit(status);
    return status;
}
