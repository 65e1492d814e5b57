/*
 * Condenses library messages to one line and maps exceptions thrown during a library call to the
 * command's error types, using the same condensing for the exception's text.
 */
#include "cli/io/library_errors.h"

#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli/cli_error.h"

namespace vozezuva::cli {

std::string oneLine(const std::string &text) {
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> kept;
    std::set<std::string> seen;
    while (std::getline(lines, line)) {
        // getline removes only the newline, so a carriage return from a CRLF message is still at
        // the end here.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
            line.pop_back();
        }
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line = line.substr(start);
        // The set detects repeats while the vector keeps the order of first appearance: "a", "b",
        // "a" becomes "a; b".
        if (seen.insert(line).second) kept.push_back(line);
    }
    std::string joined;
    for (const std::string &part : kept) joined += (joined.empty() ? "" : "; ") + part;
    return joined.empty() ? "unknown error" : joined;
}

void containLibraryErrors(const std::string &path, const std::string &doing,
                          const std::function<void()> &call) {
    try {
        call();
    } catch (const UsageError &) {
        // These two handlers must come before the general ones, which would wrap a finished
        // message in a second path and reason.
        throw;
    } catch (const RuntimeFailure &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw UsageError(path + ": " + doing + ": not enough memory");
    } catch (const std::exception &error) {
        throw UsageError(path + ": " + doing + ": the image library failed (" +
                         oneLine(error.what()) + ")");
    } catch (...) {
        throw UsageError(path + ": " + doing + ": the image library failed");
    }
}

}  // namespace vozezuva::cli
