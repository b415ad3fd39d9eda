#pragma once
// The file in which the program notes each run of its exit routine (SWFDL_TEST_EXIT_LOG),
// named in the environment of the programs started while this object lives.

#include <string>

namespace ui::driver {

class ExitLog {
public:
    ExitLog();  // an empty file in the temporary folder
    ~ExitLog(); // takes the name out of the environment and removes the file
    ExitLog(const ExitLog&) = delete;
    ExitLog& operator=(const ExitLog&) = delete;

    // One line "onProgramExit" per run of the exit routine.
    std::string text() const;
    void clear() const;

private:
    std::string path_;
};

} // namespace ui::driver
