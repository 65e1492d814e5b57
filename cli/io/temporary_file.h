// Temporary files beside an output, while it is written. Each is named
//
//   .<output name>.vozezuva-<process id>-<12 random letters and digits>.tmp
//
// in the output's own folder (so the final rename never crosses file systems),
// created with O_CREAT | O_EXCL | O_NOFOLLOW: a name planted in advance, a
// symlink included, makes the creation fail and another name is drawn; nothing
// is ever written through a link. The random part comes from the kernel, so the
// name cannot be guessed before it exists. The process id lets a later run tell
// the files of a run that was killed (and can never finish them) from those of
// a run still going.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vozezuva::cli {

class TemporaryFile {
public:
    // Creates the file beside `target`. Throws RuntimeFailure naming the folder
    // and the system's reason.
    explicit TemporaryFile(const std::string &target);
    // Removes the file unless it was renamed.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const std::string &path() const { return path_; }
    int fd() const { return fd_; }
    // Closes the descriptor; returns 0 or the errno of close.
    int close();
    // Renames the file over the target; returns 0 or the errno of rename. On
    // success the file is no longer removed at destruction.
    int renameOver(const std::string &target);

private:
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

// A private folder (mode 0700) with the same kind of name, for writers that
// insist on a file name of their own; removed with what it holds.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string &target);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// How many temporary files have been renamed into place so far. The interrupt
// handler's report may read it: no rename happens after the handler started.
int completedOutputs();

// True when `name` (a file name without folder) is a temporary name for the
// output named `outputName`; `pid` is then its process id.
bool isTemporaryNameFor(const std::string &name, const std::string &outputName, long *pid);

// Removes the temporary files and folders that earlier runs left for these
// outputs once the process that made them is gone. Returns how many it removed.
int removeStaleTemporaryFiles(const std::vector<std::string> &outputs);

// From here on SIGINT, SIGTERM and SIGHUP remove the temporary files being
// written, print what `report` returns (when it is set and returns a line), and
// end the process with status 128 + the signal. Call once; the work is done on
// a thread of its own, whichever thread the signal arrives on.
void installInterruptCleanup(std::function<std::string(int signal)> report = {});

}  // namespace vozezuva::cli
