#include "cli/console_posix.h"

#include "cli/printable_line.h"
#include "cli/stop_signals_posix.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int answerPollMs = 100;

enum class ReadLine { line, ended };

// Reads one line from standard input, giving up when a stop signal has arrived.
ReadLine readAnswerLine(std::string& line) {
    line.clear();
    for (;;) {
        if (stopSignalled())
            return ReadLine::ended;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, answerPollMs) <= 0)
            continue;
        char byte;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return ReadLine::ended;
        if (byte == '\n')
            return ReadLine::line;
        line += byte;
    }
}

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

Console::Console()
    : errorIsTerminal_(::isatty(STDERR_FILENO) == 1),
      inputIsTerminal_(::isatty(STDIN_FILENO) == 1) {}

void Console::drawProgress(const std::string& line) {
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    if (errorIsTerminal_) {
        write("\r" + printableLine(line) + "\x1b[K");
        progressDrawn_ = true;
    } else {
        write(printableLine(line) + "\n");
    }
}

void Console::endProgress() {
    std::lock_guard guard(lock_);
    if (progressDrawn_)
        write("\n");
    progressDrawn_ = false;
}

void Console::printLine(std::string_view text) {
    std::lock_guard guard(lock_);
    clearProgressLocked();
    write(printableLines(text) + "\n");
}

std::optional<bool> Console::ask(std::string_view question) {
    std::lock_guard guard(lock_);
    clearProgressLocked();
    std::string line;
    for (;;) {
        write(std::string(question) + " [y/n] ");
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
    return 80;
}

void Console::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void Console::clearProgressLocked() {
    if (progressDrawn_)
        write("\r\x1b[K");
    progressDrawn_ = false;
}
