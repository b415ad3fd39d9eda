#pragma once
// The whole run of the tool over parsed options: link, address, download, final name.

#include "cli/cli_options.h"

// Returns the exit status.
[[nodiscard]] int runTool(const CliOptions& options);
