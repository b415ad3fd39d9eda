// swfdl: the command-line tool. Exit status 0 when the complete file is at its final
// path, 1 when the download failed or is incomplete, 2 for usage errors.

#include "cli/cli_options.h"
#include "cli/tool_run.h"

#include <cstdio>
#include <malloc.h>

namespace {

// Each download of a list takes and frees its buffers (a small file's whole body among
// them) on a worker thread. Handing the freed memory back to the system at once made the
// next download fault every page in again, which cost more than its data; up to this much
// stays for reuse.
void keepFreedMemoryForReuse() {
    constexpr int kept = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, kept);
}

} // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.options) {
        std::fputs(parsed.output.c_str(), parsed.toStandardError ? stderr : stdout);
        return parsed.exitStatus;
    }
    return runTool(*parsed.options);
}
