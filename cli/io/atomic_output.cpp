#include "cli/io/atomic_output.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "cli/cli_error.h"
#include "cli/io/image_file.h"

namespace vozezuva::cli {
namespace fs = std::filesystem;
namespace {

// The temporary files being written right now, for the interrupt handler.
class TemporaryFiles {
public:
    static TemporaryFiles &instance() {
        static TemporaryFiles files;
        return files;
    }
    std::string reserve(const fs::path &target) {
        const std::string name = "." + target.stem().string() + ".tmp-" +
                                 std::to_string(::getpid()) + "-" +
                                 std::to_string(counter_.fetch_add(1)) +
                                 target.extension().string();
        const std::string path = (target.parent_path() / name).string();
        std::lock_guard<std::mutex> lock(mutex_);
        live_.insert(path);
        return path;
    }
    void release(const std::string &path) {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(path);
    }
    void removeAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string &path : live_) std::remove(path.c_str());
        live_.clear();
    }

private:
    std::mutex mutex_;
    std::set<std::string> live_;
    std::atomic<unsigned> counter_{0};
};

fs::path folderOf(const std::string &path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

void requireOutputFolder(const std::string &path) {
    std::error_code error;
    const fs::path folder = folderOf(path);
    if (!fs::is_directory(folder, error)) {
        throw UsageError("cannot write " + path + ": the folder " + folder.string() +
                         " does not exist");
    }
}

void refuseOverwritingInput(const std::string &input, const std::string &output) {
    std::error_code error;
    const bool same = fs::exists(output, error) ? fs::equivalent(input, output, error)
                                                : fs::weakly_canonical(input, error) ==
                                                      fs::weakly_canonical(output, error);
    if (same) {
        throw UsageError("output " + output + " is the input " + input +
                         "; allowed only an output that is not an input file");
    }
}

void writeAtomically(const std::string &path,
                     const std::function<void(const std::string &)> &write) {
    TemporaryFiles &files = TemporaryFiles::instance();
    const std::string temporary = files.reserve(fs::path(path));
    const auto discard = [&] {
        std::remove(temporary.c_str());
        files.release(temporary);
    };
    try {
        write(temporary);
    } catch (...) {
        discard();
        throw;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        discard();
        throw RuntimeFailure("cannot write " + path + ": " + error.message());
    }
    files.release(temporary);
}

void writeImageAtomically(const std::string &path, const standin::Image &image) {
    writeAtomically(path, [&](const std::string &temporary) {
        writeImageFile(path, temporary, image);
    });
}

void writeTextAtomically(const std::string &path, const std::string &text) {
    writeAtomically(path, [&](const std::string &temporary) {
        std::FILE *file = std::fopen(temporary.c_str(), "wb");
        const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        const bool closed = file && std::fclose(file) == 0;
        if (!written || !closed) throw RuntimeFailure("cannot write " + path);
    });
}

void installInterruptCleanup() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        if (sigwait(&signals, &received) != 0) return;
        TemporaryFiles::instance().removeAll();
        ::_exit(128 + received);
    }).detach();
}

}  // namespace vozezuva::cli
