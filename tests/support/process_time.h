#pragma once
// CPU time used by this process so far, all threads, user and system together.

#include <chrono>

namespace testsupport {

std::chrono::microseconds processCpuTime();

} // namespace testsupport
