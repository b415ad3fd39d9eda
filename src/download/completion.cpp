/*
 * Decides where a finished task's file ends up, then turns that outcome into the closing message.
 * completeDownload tests in a fixed order: no reported file, incomplete, no final name, already at
 * the final name, free name, and last the user's same-name answer. All file work goes through the
 * CompletionFiles it is given, and keep-both redraws numbered names through CompletionChoices. Any
 * failed move leaves the file at the engine's path and reports it as notMoved.
 */
#include "download/completion.h"

#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr std::string_view videoExtension = ".mp4";

// A numbered name that is taken gets another draw; a few draws make a clash with a
// folder full of earlier downloads unlikely without looping for long.
constexpr int numberedNameAttempts = 20;

constexpr std::string_view completeText = "下载完成";
constexpr std::string_view notMovedText = "下载完成，但无法保存为指定的文件名，文件保存在：";
constexpr std::string_view incompleteText = "下载未完成，已下载的部分保存在：";
constexpr std::string_view noFileText = "下载失败，没有写入任何文件";
constexpr std::string_view failedCaption = "下载失败";

CompletionResult moveTo(const std::string& from, const std::string& to, CompletionKind kind,
                        CompletionFiles& files) {
    // A failed move leaves the file where it was, so the path falls back to from and the kind to
    // notMoved, whatever kind the caller asked for.
    if (files.moveFile(from, to))
        return {kind, to};
    return {CompletionKind::notMoved, from};
}

CompletionResult keepBoth(const std::string& download, const FinalName& finalName,
                          CompletionFiles& files, const CompletionChoices& choices) {
    // Draws are independent, so a number already tried can come up again; it then fails once more
    // and uses up one of the 20 attempts.
    for (int attempt = 0; attempt < numberedNameAttempts; ++attempt) {
        const std::string numbered = numberedFinalPath(finalName, choices.drawNumber());
        if (files.moveFile(download, numbered))
            return {CompletionKind::atNumberedPath, numbered};
        if (!files.exists(numbered))
            break; // the move failed for another reason than a taken name
    }
    // Reached after 20 taken names, or at the first failure where the name was free; the download
    // keeps the engine's name.
    return {CompletionKind::notMoved, download};
}

} // namespace

std::string finalPath(const FinalName& finalName) {
    // Folder "C:\v", separator '\\' and name "clip" give "C:\v\clip.mp4"; a folder that already
    // ends in a separator gets a second one.
    return finalName.folder + finalName.separator + finalName.name + std::string(videoExtension);
}

std::string numberedFinalPath(const FinalName& finalName, int number) {
    // With the same parts and number 7 the result is "C:\v\clip_7.mp4".
    return finalName.folder + finalName.separator + finalName.name + "_" + std::to_string(number) +
           std::string(videoExtension);
}

int drawNameNumber() {
    // Each call seeds a new generator from random_device, so one draw does not depend on the one
    // before.
    std::mt19937 generator(std::random_device{}());
    return std::uniform_int_distribution<int>(1, 1000)(generator);
}

std::function<int()> seededNameDraw(unsigned seed) {
    // The flag is held through a shared pointer, so every copy of the returned function shares it,
    // and srand runs only at the first call of any copy.
    auto seeded = std::make_shared<bool>(false);
    return [seed, seeded] {
        if (!*seeded) {
            std::srand(seed);
            *seeded = true;
        }
        // rand() % 1000 lies between 0 and 999, so adding one gives 1 to 1000.
        return std::rand() % 1000 + 1;
    };
}

CompletionResult completeDownload(const FinishedTask& task,
                                  const std::optional<FinalName>& finalName, CompletionFiles& files,
                                  const CompletionChoices& choices) {
    if (!task.filePath)
        return {CompletionKind::noFile, {}};
    const std::string& download = *task.filePath;
    // A partial file is never moved, even when a final name was given.
    if (task.outcome != TaskOutcome::complete)
        return {CompletionKind::incomplete, download};
    if (!finalName)
        return {CompletionKind::atFinalPath, download};

    const std::string target = finalPath(*finalName);
    // The engine's own name can be the final one; the file found there is then the
    // download itself, which must be neither deleted nor renamed away.
    if (files.sameFile(download, target))
        return {CompletionKind::atFinalPath, target};
    if (!files.exists(target))
        return moveTo(download, target, CompletionKind::atFinalPath, files);
    const SameNameChoice choice = choices.askSameName();
    if (choice == SameNameChoice::leave)
        return {CompletionKind::notMoved, download};
    if (choice == SameNameChoice::keepBoth)
        return keepBoth(download, *finalName, files, choices);
    // The existing file is removed first because moveFile never overwrites; if the removal fails,
    // the move fails too and the result is notMoved.
    files.removeFile(target);
    return moveTo(download, target, CompletionKind::atFinalPath, files);
}

CompletionMessage completionMessage(const CompletionResult& result) {
    // Both successful kinds give the same text; notMoved counts as not succeeded, yet its caption
    // is still the completion one.
    switch (result.kind) {
    case CompletionKind::atFinalPath:
    case CompletionKind::atNumberedPath:
        return {std::string(completeText), std::string(completeText), true};
    case CompletionKind::notMoved:
        return {std::string(notMovedText) + result.filePath, std::string(completeText), false};
    case CompletionKind::incomplete:
        return {std::string(incompleteText) + result.filePath, std::string(failedCaption), false};
    case CompletionKind::noFile:
        break;
    }
    // noFile, and any value outside the enum, end at this message.
    return {std::string(noFileText), std::string(failedCaption), false};
}

CompletionMessage completionMessage(const CompletionResult& result, std::string_view finalReason) {
    CompletionMessage message = completionMessage(result);
    // Only the two failing kinds get the reason appended; after a completed download a non-empty
    // reason is not shown.
    bool failed =
        result.kind == CompletionKind::incomplete || result.kind == CompletionKind::noFile;
    if (failed && !finalReason.empty())
        message.text += "\n" + std::string(finalReason);
    return message;
}
