/*
 * Runs the built command as a child process and collects its exit status and output, and makes,
 * stores and compares small images for the tests. Each run goes through spawnShell, which sends
 * the child's output to two temporary files, and ends in finish, which waits for the child, reads
 * the files and deletes them. RunningCli splits these two halves so that a test can send signals
 * in between. ScratchFolder gives a test its own folder, named after the running test.
 */
#include "tests/cli/cli_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/io/image_file.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace vozezuva::cli::test {
namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, not an error.
std::string slurp(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace

namespace {

// A child and the two files that hold its output. The pid is -1 when nothing was started or the
// child has already been waited for; finish removes the files.
struct Spawned {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

// Starts /bin/sh with `shellArgs` after "sh -c SCRIPT FOLDER", standard output
// and error into files, the environment without VOZEZUVA_MODULE (the module is
// the one built beside the command, whatever the caller's environment says).
Spawned spawnShell(const std::string &script, const std::string &folder,
                   const std::vector<std::string> &args) {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the counter does so for
    // the runs within one program.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    Spawned spawned;
    spawned.outPath = fs::temp_directory_path() / ("vozezuva-cli-out-" + tag);
    spawned.errPath = fs::temp_directory_path() / ("vozezuva-cli-err-" + tag);

    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        // With position 0, rfind tests for a prefix only. The "=" belongs to it, so a variable
        // whose name merely starts the same way is kept.
        if (std::string(*entry).rfind("VOZEZUVA_MODULE=", 0) != 0) environment.push_back(*entry);
    }
    // The pointers refer to the characters inside the strings, so they are gathered only once the
    // vector is complete; a later push_back could move the strings.
    std::vector<char *> envPointers;
    for (std::string &entry : environment) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A command that reads standard input meets its end at once and can't hang the test waiting
    // for a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, spawned.outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, spawned.errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn has no portable "change folder" action in glibc 2.36; the
    // shell does it.
    std::vector<std::string> shell = {"/bin/sh", "-c", script, folder};
    // The shell takes the first word after the script as $0 and the rest as "$@". The folder and
    // arguments thus never become script text, and spaces or quotes in them need no escaping.
    shell.insert(shell.end(), args.begin(), args.end());
    std::vector<char *> pointers;
    for (std::string &arg : shell) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // Failure comes back as the return value, and the pid is then unspecified, hence the reset to
    // -1, which makes finish skip the wait.
    if (posix_spawn(&spawned.pid, "/bin/sh", &actions, nullptr, pointers.data(),
                    envPointers.data()) != 0) {
        spawned.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

CliResult finish(Spawned &spawned) {
    CliResult result;
    if (spawned.pid > 0) {
        int status = 0;
        // A signal that arrives in the test process can interrupt the wait; only that case is
        // tried again.
        while (waitpid(spawned.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // An exit with 2 gives 2, while a child ended by SIGKILL gives -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        spawned.pid = -1;
    }
    // Read after the wait, when the command has written all its output.
    result.out = slurp(spawned.outPath);
    result.err = slurp(spawned.errPath);
    fs::remove(spawned.outPath);
    fs::remove(spawned.errPath);
    return result;
}

}  // namespace

CliResult runCli(const std::vector<std::string> &args, const std::string &folder) {
    std::vector<std::string> argv = {VOZEZUVA_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // The cd comes first, so the command does not run if the folder can't be entered. With exec
    // the command takes the place of the shell and keeps its pid.
    Spawned spawned = spawnShell("cd \"$0\" && exec \"$@\"", folder, argv);
    return finish(spawned);
}

// The line becomes part of the script, so pipes, redirections and variables in it work, and the
// shell stays as its parent.
CliResult runShell(const std::string &line, const std::string &folder) {
    Spawned spawned = spawnShell("cd \"$0\" && " + line, folder, {});
    return finish(spawned);
}

RunningCli::RunningCli(const std::vector<std::string> &args, const std::string &folder) {
    std::vector<std::string> argv = {VOZEZUVA_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // Here exec matters: pid_ is then the command itself, and signal() reaches it and not a shell
    // in front of it.
    Spawned spawned = spawnShell("cd \"$0\" && exec \"$@\"", folder, argv);
    pid_ = spawned.pid;
    outPath_ = spawned.outPath;
    errPath_ = spawned.errPath;
}

RunningCli::~RunningCli() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // SIGKILL can't be caught, so this wait ends; it also reaps the child and deletes the
        // output files.
        wait();
    }
}

void RunningCli::signal(int number) {
    // The test is essential, because kill with a pid of -1 would signal every process the user may
    // signal.
    if (pid_ > 0) ::kill(pid_, number);
}

CliResult RunningCli::wait() {
    Spawned spawned{pid_, outPath_, errPath_};
    // Cleared before the wait, so that neither signal() nor the destructor can hit a reaped pid
    // that the system has given to another process.
    pid_ = -1;
    return finish(spawned);
}

ScratchFolder::ScratchFolder() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : "cli";
    // Parameterized tests have slashes in their names, which would otherwise make nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = std::string(VOZEZUVA_TEST_OUTPUT_DIR) + "/cli/" + name;
    // A failed run leaves its folder behind; its files must not count as results of this run.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    if (!::testing::Test::HasFailure()) fs::remove_all(path_);
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
    // The order of directory_iterator is unspecified, and tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// Byte 0 of a pixel is alpha and bytes 1 to 3 are colour. Alpha runs from 255 at the left to 55 at
// the right: a width of 5 gives 255, 205, 155, 105, 55. A width of 1 divides by 1 and gives 255.
standin::Image testImage(int32_t width, int32_t height, uint32_t seed) {
    standin::Image image(width, height);
    uint32_t state = seed * 2654435761u + 1u;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *pixel = image.pixel(x, y);
            for (int c = 1; c < 4; ++c) {
                // Unsigned arithmetic wraps by definition, so a seed gives the same image
                // everywhere. The top byte is used because the low bits of such a generator repeat
                // after short periods.
                state = state * 1664525u + 1013904223u;
                pixel[c] = static_cast<uint8_t>(state >> 24);
            }
            // Alpha falls across the image and never reaches 0, so every
            // pixel's colour survives a premultiplication round trip only if
            // none happens.
            pixel[0] = static_cast<uint8_t>(255 - (x * 200) / (width > 1 ? width - 1 : 1));
        }
    }
    return image;
}

void writeTestImage(const std::string &path, const standin::Image &image) {
    writeImageFile(path, path, image);
}

standin::Image readBack(const std::string &path) { return readImageFile(path); }

// The rectangle must lie within the image; nothing here checks it.
standin::Image crop(const standin::Image &image, int32_t x, int32_t y, int32_t width, int32_t height) {
    standin::Image part(width, height);
    for (int32_t row = 0; row < height; ++row) {
        std::copy_n(image.pixel(x, y + row), static_cast<std::size_t>(width) * 4, part.pixel(0, row));
    }
    return part;
}

// Rows are scanned from the top and each from the left, so the position reported is the first in
// that order. `why` may be null and is left alone when the images match.
bool sameImage(const standin::Image &a, const standin::Image &b, std::string *why) {
    if (a.width != b.width || a.height != b.height) {
        if (why) {
            *why = "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
                   std::to_string(b.width) + "x" + std::to_string(b.height);
        }
        return false;
    }
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            if (!std::equal(a.pixel(x, y), a.pixel(x, y) + 4, b.pixel(x, y))) {
                if (why) *why = "first difference at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

// Compares only the area both images share: 4 x 4 against 4 x 3 looks at 12 pixels, and the extra
// row is not counted. Use sameImage where size matters.
int64_t differingPixels(const standin::Image &a, const standin::Image &b) {
    int64_t count = 0;
    for (int32_t y = 0; y < std::min(a.height, b.height); ++y) {
        for (int32_t x = 0; x < std::min(a.width, b.width); ++x) {
            if (!std::equal(a.pixel(x, y), a.pixel(x, y) + 4, b.pixel(x, y))) ++count;
        }
    }
    return count;
}

}  // namespace vozezuva::cli::test
