#pragma once
// errno as the Windows Sockets number of the same failure, so the engine keeps one table
// of socket error texts.

namespace platform {

int winsockNumberOfErrno(int error);

} // namespace platform
