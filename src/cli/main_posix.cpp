// swfdl: the command-line tool. Exit status 0 when the complete file is at its final
// path, 1 when the download failed or is incomplete, 2 for usage errors.

#include "cli/cli_options.h"
#include "cli/tool_run.h"

#include <cstdio>

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.options) {
        std::fputs(parsed.output.c_str(), parsed.toStandardError ? stderr : stdout);
        return parsed.exitStatus;
    }
    return runTool(*parsed.options);
}
