// Running a child process and waiting for it (Linux).
#pragma once

#include <string>

#include "platform/platform.h"

namespace kestrale {

// Runs the program with stdin and stderr on /dev/null and waits for its end. Its
// standard output goes to `output` when given, else to /dev/null. The exit code, or the
// start's error ("<program>: <system text>"), or "signal: <name>" for a killed program.
Result<int> runProgram(const Command& command, std::string* output);

}  // namespace kestrale
