/*
 * Console on POSIX: every copy shares one Terminal, whose mutex orders all writes to standard
 * error and whose flag tells whether a progress line is on screen without a newline. Lines and
 * questions first erase that progress line, so they never land mid-line. ask keeps the lock while
 * it reads the answer, so drawProgress, which only tries the lock, skips frames during a question
 * instead of blocking. Answers are read byte by byte under poll, so a stop signal ends the wait.
 */
#include "cli/console_posix.h"

#include "cli/printable_line.h"
#include "cli/stop_signals_posix.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Bounds how long a pending stop signal goes unseen while a question waits.
constexpr int answerPollMs = 100;

enum class ReadLine { line, ended };

// Reads one line from standard input, giving up when a stop signal has arrived.
ReadLine readAnswerLine(std::string& line) {
    line.clear();
    for (;;) {
        if (stopSignalled())
            return ReadLine::ended;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // A timeout or a poll failure loops back to check for a stop again.
        if (::poll(&input, 1, answerPollMs) <= 0)
            continue;
        char byte;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // End of input or a read error ends the question; text read before it without a newline is
        // dropped.
        if (got <= 0)
            return ReadLine::ended;
        if (byte == '\n')
            return ReadLine::line;
        line += byte;
    }
}

// Only the first non-blank character or word counts: "  yes" gives true, "no" false, and "maybe"
// or a blank line none, which makes ask repeat the question.
std::optional<bool> yesOrNo(std::string_view answer) {
    const auto first = answer.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::string_view word = answer.substr(first);
    if (word[0] == 'y' || word[0] == 'Y' || word.starts_with("是"))
        return true;
    if (word[0] == 'n' || word[0] == 'N' || word.starts_with("否"))
        return false;
    return std::nullopt;
}

} // namespace

Console::Console() : terminal_(std::make_shared<Terminal>()) {
    terminal_->errorIsTerminal = ::isatty(STDERR_FILENO) == 1;
    terminal_->inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
}

Console Console::withPrefix(std::string prefix) const {
    Console tagged = *this;
    // The new prefix is added after the old one, and the copied shared pointer keeps the same
    // Terminal and lock.
    tagged.prefix_ = prefix_ + std::move(prefix);
    return tagged;
}

void Console::drawProgress(const std::string& line) {
    std::unique_lock guard(terminal_->lock, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    if (terminal_->errorIsTerminal) {
        // "\r" goes back to column 0 and "\x1b[K" erases what is left of an earlier, longer line.
        write("\r" + prefix_ + printableLine(line) + "\x1b[K");
        terminal_->progressDrawn = true;
    } else {
        write(prefix_ + printableLine(line) + "\n");
    }
}

void Console::endProgress() {
    std::lock_guard guard(terminal_->lock);
    if (terminal_->progressDrawn)
        write("\n");
    terminal_->progressDrawn = false;
}

void Console::printLine(std::string_view text) {
    const std::string lines = prefixed(printableLines(text));
    std::lock_guard guard(terminal_->lock);
    clearProgressLocked();
    write(lines + "\n");
}

std::optional<bool> Console::ask(std::string_view question) {
    const std::string asked = prefixed(question);
    std::lock_guard guard(terminal_->lock);
    clearProgressLocked();
    std::string line;
    for (;;) {
        write(asked + " [y/n] ");
        if (readAnswerLine(line) == ReadLine::ended) {
            write("\n");
            return std::nullopt;
        }
        if (const std::optional<bool> answer = yesOrNo(line))
            return answer;
    }
}

int Console::columns() const {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // Used when standard error is no terminal or reports a width of 0.
    return 80;
}

void Console::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes or an error other than EINTR drops the rest of the text.
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void Console::clearProgressLocked() {
    if (terminal_->progressDrawn)
        write("\r\x1b[K");
    terminal_->progressDrawn = false;
}

// Puts the prefix after each newline too: prefix "[2] " and text "a\nb" give "[2] a\n[2] b".
std::string Console::prefixed(std::string_view text) const {
    if (prefix_.empty())
        return std::string(text);
    std::string result = prefix_;
    for (const char c : text) {
        result += c;
        if (c == '\n')
            result += prefix_;
    }
    return result;
}
