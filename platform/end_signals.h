// The requests to end the program that come as signals: SIGTERM (a session's end, `kill`), SIGINT
// (Ctrl+C in the terminal it was started from) and SIGHUP (that terminal closed). Each is taken
// on the event loop, where it ends the program the way its windows' close buttons do.
#pragma once

#include <functional>

namespace orvane {

// From now on SIGTERM, SIGINT and SIGHUP call `end` on the event loop (the application object
// must exist) rather than killing the program where it stands. A signal ignored when the program
// started (SIGHUP under nohup, SIGINT in a shell's background job) stays ignored. Called again,
// the new `end` replaces the old.
void EndOnSignals(std::function<void()> end);

}  // namespace orvane
