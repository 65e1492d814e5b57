#include "cli/io/temporary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "cli/cli_error.h"

namespace vozezuva::cli {
namespace fs = std::filesystem;
namespace {

constexpr const char *kTag = ".vozezuva-";
constexpr const char *kSuffix = ".tmp";
constexpr std::size_t kRandomLength = 12;
// Names already taken are skipped; this many in a row means something else is
// wrong with the folder.
constexpr int kAttempts = 100;

// The temporary files and folders that exist right now, for the interrupt
// handler. Creation, rename and removal all hold the lock, so the handler never
// removes a finished output and no temporary file appears after it ran.
class LiveTemporaries {
public:
    static LiveTemporaries &instance() {
        static LiveTemporaries live;
        return live;
    }
    std::mutex mutex;
    std::map<std::string, bool> paths;  // path -> is a folder
    bool closing = false;
    std::atomic<int> renamed{0};
};

std::string randomPart() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLength];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw RuntimeFailure("cannot draw a random name: " + std::string(std::strerror(errno)));
        got += static_cast<std::size_t>(n);
    }
    std::string text;
    for (unsigned char byte : bytes) text += alphabet[byte % (sizeof alphabet - 1)];
    return text;
}

std::string folderOf(const std::string &target) {
    const fs::path parent = fs::path(target).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string temporaryName(const std::string &target) {
    const fs::path path(target);
    return (path.parent_path() / ("." + path.filename().string() + kTag +
                                  std::to_string(::getpid()) + "-" + randomPart() + kSuffix))
        .string();
}

// Creates a name with `make` (which returns 0 or an errno), retrying while the
// name is taken, and records it. Throws RuntimeFailure naming the folder.
template <typename Make>
std::string createUnique(const std::string &target, bool folder, Make make) {
    LiveTemporaries &live = LiveTemporaries::instance();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string path = temporaryName(target);
        std::lock_guard<std::mutex> lock(live.mutex);
        if (live.closing) throw RuntimeFailure(target + ": interrupted");
        const int error = make(path);
        if (error == EEXIST) continue;
        if (error != 0) {
            throw RuntimeFailure(folderOf(target) + ": cannot create a file in the output folder: " +
                                 std::strerror(error));
        }
        live.paths[path] = folder;
        return path;
    }
    throw RuntimeFailure(folderOf(target) + ": cannot create a file in the output folder: " +
                         std::strerror(EEXIST));
}

void removePath(const std::string &path, bool folder) {
    if (folder) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string &target) {
    path_ = createUnique(target, false, [&](const std::string &path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd_ < 0 ? errno : 0;
    });
}

TemporaryFile::~TemporaryFile() {
    close();
    if (!renamed_) {
        LiveTemporaries &live = LiveTemporaries::instance();
        std::lock_guard<std::mutex> lock(live.mutex);
        ::unlink(path_.c_str());
        live.paths.erase(path_);
    }
}

int TemporaryFile::close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    // Linux releases the descriptor even when close reports an error; never retry.
    return result == 0 ? 0 : errno;
}

int TemporaryFile::renameOver(const std::string &target) {
    LiveTemporaries &live = LiveTemporaries::instance();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (live.closing) return EINTR;
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    renamed_ = true;
    live.paths.erase(path_);
    live.renamed.fetch_add(1);
    return 0;
}

TemporaryFolder::TemporaryFolder(const std::string &target) {
    path_ = createUnique(target, true, [](const std::string &path) {
        return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
    });
}

TemporaryFolder::~TemporaryFolder() {
    LiveTemporaries &live = LiveTemporaries::instance();
    std::lock_guard<std::mutex> lock(live.mutex);
    removePath(path_, true);
    live.paths.erase(path_);
}

int completedOutputs() { return LiveTemporaries::instance().renamed.load(); }

bool isTemporaryNameFor(const std::string &name, const std::string &outputName, long *pid) {
    const std::string head = "." + outputName + kTag;
    const std::size_t suffixLength = std::strlen(kSuffix);
    if (name.size() <= head.size() + suffixLength || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - suffixLength, suffixLength, kSuffix) != 0) {
        return false;
    }
    const std::string middle = name.substr(head.size(), name.size() - head.size() - suffixLength);
    const std::size_t dash = middle.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 ||
        middle.size() - dash - 1 != kRandomLength ||
        middle.find_first_not_of("0123456789") != dash) {
        return false;
    }
    for (std::size_t i = dash + 1; i < middle.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(middle[i]))) return false;
    }
    if (pid) *pid = std::stol(middle.substr(0, dash));
    return true;
}

int removeStaleTemporaryFiles(const std::vector<std::string> &outputs) {
    std::map<std::string, std::set<std::string>> namesByFolder;
    for (const std::string &output : outputs) {
        namesByFolder[folderOf(output)].insert(fs::path(output).filename().string());
    }
    int removed = 0;
    for (const auto &[folder, names] : namesByFolder) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.size() < 2 || name[0] != '.') continue;
            const std::size_t tag = name.rfind(kTag);
            if (tag == std::string::npos || tag < 1) continue;
            const std::string outputName = name.substr(1, tag - 1);
            long pid = 0;
            if (names.count(outputName) == 0 || !isTemporaryNameFor(name, outputName, &pid)) continue;
            // A process that still exists (ours, or another run's) may finish its
            // file; only a vanished one's files are left over for good.
            if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
            std::error_code ignored;
            const bool folderEntry = it->is_directory(ignored) && !it->is_symlink(ignored);
            removePath(it->path().string(), folderEntry);
            ++removed;
        }
    }
    return removed;
}

namespace {

// The write end of the pipe on which the signal handler passes the signal to
// the clean-up thread; a handler may do little more than write().
int signalPipe = -1;

extern "C" void passSignalOn(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    const int saved = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe, &byte, 1);
    errno = saved;
}

}  // namespace

void installInterruptCleanup(std::function<std::string(int signal)> report) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    signalPipe = ends[1];
    // A handler rather than blocked signals and sigwait: the image libraries
    // start threads of their own, and a signal may go to any thread that does
    // not block it.
    struct sigaction action {};
    action.sa_handler = passSignalOn;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    const int readEnd = ends[0];
    std::thread([readEnd, report] {
        unsigned char byte = 0;
        ssize_t got = 0;
        do {
            got = ::read(readEnd, &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1) return;
        const int received = byte;
        LiveTemporaries &live = LiveTemporaries::instance();
        // The lock is kept to the end: no worker creates or renames a file
        // after this point.
        live.mutex.lock();
        live.closing = true;
        for (const auto &[path, folder] : live.paths) removePath(path, folder);
        live.paths.clear();
        if (report) {
            const std::string line = report(received);
            // On a terminal the progress line may be drawn: clear it first.
            const char *clear = ::isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "";
            if (!line.empty()) std::fprintf(stderr, "%s%s\n", clear, line.c_str());
        }
        std::fflush(stderr);
        ::_exit(128 + received);
    }).detach();
}

}  // namespace vozezuva::cli
