// The two ways a command can fail, and the exit status each one gives. A usage
// error is found before anything is rendered or written (a bad value, a missing
// input); a runtime error happens while the module loads, renders or writes.
#pragma once

#include <stdexcept>
#include <string>

namespace vozezuva::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitRuntimeFailure = 1,
    kExitUsageError = 2,
};

// Its message is the whole one-line error the user sees (without the program
// name), e.g. "--hue 1200: allowed 0 to 1000 (percent)".
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RuntimeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vozezuva::cli
