/*
 * Probes a path by opening it and then asking the open descriptor for its type, so the answer
 * concerns the very file that was opened.
 */
#include "cli/io/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_error.h"

namespace vozezuva::cli {

void requireReadableFile(const std::string &what, const std::string &path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw UsageError(what + " " + path + ": cannot open the file: " + std::strerror(errno));
    }
    // Zeroed so that the folder test below is false when fstat fails.
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const bool folder = S_ISDIR(status.st_mode);
    ::close(fd);
    if (!regular) {
        throw UsageError(what + " " + path + ": " + (folder ? "is a folder" : "is not a regular file") +
                         "; allowed a project file");
    }
}

}  // namespace vozezuva::cli
