// The whole vocoder program, for main() to call.
#pragma once

namespace orvane::engine {

// Runs the program on its command line; returns the exit status (see settings.h).
int Main(int argc, char** argv);

}  // namespace orvane::engine
