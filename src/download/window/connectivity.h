#pragma once

// Whether the machine can reach the Internet: the system reports a connection and a
// request for a well-known home page can be opened (any reply counts). Runs synchronously.
// The environment variable SWFDL_PROBE_URL replaces the probed address (tests point it at
// a local server).
[[nodiscard]] bool isConnectedToInternet();
