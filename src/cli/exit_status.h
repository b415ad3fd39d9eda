#pragma once

// The tool's exit statuses.
inline constexpr int exitSuccess = 0; // the complete file is at its final path
inline constexpr int exitFailed = 1;  // the download failed, is incomplete or was stopped
inline constexpr int exitUsage = 2;   // bad command line, rejected link or address
