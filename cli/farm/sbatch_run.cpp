/*
 * Hands a script to Slurm's sbatch in a child process and returns the job id it prints. The child
 * writes to two pipes; the parent gives up its own write ends, drains both pipes, and only then
 * waits for the exit status, since waiting first could block for ever on a child with a full pipe.
 * Error text serves only to explain a refused submission, and output text only to find the id.
 */
#include "cli/farm/sbatch_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/cli_error.h"

extern char **environ;

namespace vozezuva::cli {
namespace {

// Both ends of a pipe, closed when it goes.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() {
        // Close-on-exec keeps these descriptors out of the child; the copies that dup2 makes there
        // as its standard output and error lose the flag and stay open.
        if (::pipe2(ends, O_CLOEXEC) != 0) throw RuntimeFailure(std::string("cannot run sbatch: ") + std::strerror(errno));
    }
    ~Pipe() {
        for (int end : ends) {
            if (end >= 0) ::close(end);
        }
    }
    void closeEnd(int which) {
        ::close(ends[which]);
        // -1 stops the destructor from closing a number that may since belong to another file.
        ends[which] = -1;
    }
};

// Reads both pipes to their ends at once, so that neither can fill and stall
// the child.
void readBoth(int out, int err, std::string &outText, std::string &errText) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string *texts[2] = {&outText, &errText};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // poll ignores negative descriptors, which is how a finished pipe drops out. A hang-up
            // without data also passes this test, and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

std::string firstLine(const std::string &text) {
    const std::size_t start = text.find_first_not_of(" \n");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

std::string runSbatch(const std::string &scriptPath) {
    Pipe out;
    Pipe err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.ends[1], STDERR_FILENO);

    std::vector<std::string> args = {"sbatch", "--parsable", scriptPath};
    std::vector<char *> argv;
    // argv points into the strings of args, so args must not change until the spawn is done.
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp returns the error number instead of setting errno.
    const int spawned = ::posix_spawnp(&child, "sbatch", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw RuntimeFailure(std::string("cannot run sbatch: ") + std::strerror(spawned) +
                             "; allowed on a machine with Slurm's sbatch on PATH");
    }
    // While the parent still held a write end, its reads would never reach the end of the pipe.
    out.closeEnd(1);
    err.closeEnd(1);
    std::string outText;
    std::string errText;
    readBoth(out.ends[0], err.ends[0], outText, errText);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string why = firstLine(errText);
        throw RuntimeFailure("sbatch refused " + scriptPath +
                             (why.empty() ? std::string(" (no message)") : ": " + why));
    }
    // --parsable prints "JOBID" or "JOBID;CLUSTER".
    const std::string line = firstLine(outText);
    // "123;alpha" gives "123"; without a semicolon find returns npos and the whole line is kept.
    const std::string id = line.substr(0, line.find(';'));
    // all_of is true for an empty string, so that case needs its own test.
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw RuntimeFailure("sbatch printed no job id for " + scriptPath + " (it printed \"" + line + "\")");
    }
    return id;
}

}  // namespace vozezuva::cli
