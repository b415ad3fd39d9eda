#pragma once
// Whether the test runs as a Windows program under Wine, whose sockets differ from Windows in
// a few places that tests must allow for.

namespace testsupport {

bool runningUnderWine();

} // namespace testsupport
