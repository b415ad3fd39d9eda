#pragma once
// Standard error shared by the main thread's progress line, the engine's log lines and
// the questions asked from engine threads. Whatever it prints is made printable first:
// server text (a file name, a reason, a header line) can reach any line.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class Console {
public:
    Console();

    // The same standard error, each line and question headed by prefix: the lines of
    // downloads that run at once stay apart.
    [[nodiscard]] Console withPrefix(std::string prefix) const;

    [[nodiscard]] bool progressOnTerminal() const { return terminal_->errorIsTerminal; }
    [[nodiscard]] bool interactive() const {
        return terminal_->errorIsTerminal && terminal_->inputIsTerminal;
    }

    // Redraws the progress line in place; skipped while a question is open.
    void drawProgress(const std::string& line);
    // Ends a drawn progress line so that later output starts on a line of its own.
    void endProgress();
    // One line of text, after the progress line is cleared.
    void printLine(std::string_view text);

    // Asks a yes/no question on the terminal. None when the input ends or a stop signal
    // arrives before an answer.
    [[nodiscard]] std::optional<bool> ask(std::string_view question);

    // Columns of the terminal; 80 when unknown.
    [[nodiscard]] int columns() const;

private:
    // What every Console of the process shares: one lock, one progress line.
    struct Terminal {
        std::mutex lock;
        bool errorIsTerminal = false;
        bool inputIsTerminal = false;
        bool progressDrawn = false;
    };

    void write(std::string_view text);
    void clearProgressLocked();
    [[nodiscard]] std::string prefixed(std::string_view text) const;

    std::shared_ptr<Terminal> terminal_;
    std::string prefix_;
};
