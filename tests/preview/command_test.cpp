// The preview command as a user runs it: it prints the URL with its token,
// serves the page there, warns when it listens beyond this machine, refuses
// bad options like render does, and stops cleanly on SIGINT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"

// Declared here for posix_spawn, so that the command inherits the test's environment.
extern char **environ;

namespace vozezuva::cli::test {
namespace {

// The command started in the background, its standard output read line by
// line and standard error kept in a file.
class PreviewProcess {
public:
    // If the pipe or the spawn fails, pid_ stays or becomes -1, and the destructor then has no
    // process to kill.
    PreviewProcess(const std::vector<std::string> &args, const std::string &folder)
        : errPath_(folder + "/stderr.txt") {
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<std::string> argv = {VOZEZUVA_CLI_PATH, "preview"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The pointers refer into the strings of argv, so argv must not change from here until the
        // spawn. The null pointer ends the list, as posix_spawn requires.
        std::vector<char *> pointers;
        for (std::string &arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, VOZEZUVA_CLI_PATH, &actions, nullptr, pointers.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end. Otherwise the read in firstLine would
        // never see end of file when the command exits without printing a line.
        close(out[1]);
        out_ = out[0];
    }

    // A test that ends early at an ASSERT leaves the command running; it is killed and reaped here
    // so that it does not outlive the test.
    ~PreviewProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitFor();
        }
        if (out_ >= 0) close(out_);
    }

    // The first line on standard output (empty when the command exits first).
    std::string firstLine() {
        std::string line;
        char c = 0;
        while (read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Sends the signal and returns the exit status (-1: did not exit normally).
    int stopWith(int signal) {
        kill(pid_, signal);
        return waitFor();
    }

    // Blocks until the command ends, retrying when a signal interrupts the wait. Death by a signal
    // gives -1, so a command that does not handle SIGINT cannot pass for a clean exit 0.
    int waitFor() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads the file afresh on each call, so it also works while the command is still running and
    // then gives what has been written so far.
    std::string err() const {
        std::string text;
        if (FILE *file = std::fopen(errPath_.c_str(), "r")) {
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
            std::fclose(file);
        }
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    // Set once the process is reaped. Its pid may then be reused, so the destructor must not
    // signal it.
    bool exited_ = false;
    std::string errPath_;
};

struct Url {
    std::string host;
    int port = 0;
    std::string path;
};

// Accepts only a complete line: a numeric IPv4 host, a port, and a path of 64 lowercase hex digits
// between slashes. The path keeps its closing slash, so "api/frame" can be appended directly.
std::optional<Url> parseUrl(const std::string &line) {
    static const std::regex pattern(R"(^http://([0-9.]+):([0-9]+)(/[0-9a-f]{64}/)$)");
    std::smatch match;
    if (!std::regex_match(line, match, pattern)) return std::nullopt;
    return Url{match[1], std::stoi(match[2]), match[3]};
}

TEST(PreviewCommand, PrintsItsUrlServesThePageAndStopsOnSigint) {
    ScratchFolder folder;
    // Port 0 asks the system for a free port, so parallel runs do not collide; the real number
    // comes from the printed URL.
    PreviewProcess process({"--port", "0", "--size", "64,36", "--hue", "10"}, folder.path());
    const std::string line = process.firstLine();
    const auto url = parseUrl(line);
    ASSERT_TRUE(url) << "stdout: " << line << "\nstderr: " << process.err();
    EXPECT_EQ(url->host, "127.0.0.1");

    httplib::Client client(url->host, url->port);
    const httplib::Result page = client.Get(url->path.c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const httplib::Result frame = client.Get((url->path + "api/frame?frame=47").c_str());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, 200);  // a still previews frames 0-47
    // Four bytes per pixel without a header: 64 x 36 x 4 = 9216.
    EXPECT_EQ(frame->body.size(), 64U * 36U * 4U);
    // The same server without the token in the path must answer as if nothing were there.
    const httplib::Result guessed = client.Get("/api/session");
    ASSERT_TRUE(guessed);
    EXPECT_EQ(guessed->status, 404);

    // stopWith returns after the process has ended, so the checks below read the finished standard
    // error.
    EXPECT_EQ(process.stopWith(SIGINT), 0) << process.err();
    EXPECT_NE(process.err().find("stopped"), std::string::npos) << process.err();
    EXPECT_EQ(process.err().find("warning"), std::string::npos) << process.err();
    EXPECT_TRUE(folder.names() == std::vector<std::string>{"stderr.txt"});  // Save was not asked for
}

TEST(PreviewCommand, WarnsWhenListeningBeyondThisMachine) {
    ScratchFolder folder;
    PreviewProcess process({"--bind", "0.0.0.0", "--size", "16,16"}, folder.path());
    const auto url = parseUrl(process.firstLine());
    ASSERT_TRUE(url) << process.err();
    EXPECT_EQ(url->host, "127.0.0.1");  // the wildcard is reached through loopback
    // The command is still running here, so the warning has to be written before the URL line that
    // firstLine waited for.
    EXPECT_NE(process.err().find("warning: listening on 0.0.0.0"), std::string::npos) << process.err();
    EXPECT_EQ(process.stopWith(SIGTERM), 0) << process.err();
}

TEST(PreviewCommand, RefusesBadOptionsBeforeServing) {
    ScratchFolder folder;
    struct Case {
        std::vector<std::string> args;
        const char *error;
    };
    // Each row pairs the arguments with text the error must contain. The --bind row uses an
    // address from a block reserved for documentation, which a test machine is not expected to
    // hold.
    const std::vector<Case> cases = {
        {{"--downsample", "3"}, "--downsample 3: not a preview resolution; allowed 1 (full), 2 (half) or 4 (quarter)"},
        {{"--port", "70000"}, "--port 70000"},
        {{"--hue", "2000"}, "--hue 2000: 2000 is outside the valid range"},
        {{"missing.png"}, "missing.png"},
        {{"--noise", "fuzzy"}, "--noise fuzzy: unknown noise type"},
        {{"--bind", "203.0.113.9"}, "--bind 203.0.113.9"},
        {{"--frames", "5-2"}, "--frames 5-2"},
    };
    for (const Case &c : cases) {
        const CliResult result = runCli([&] {
            std::vector<std::string> args = {"preview"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return args;
        }(), folder.path());
        EXPECT_EQ(result.status, 2) << c.args.front() << ": " << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // The URL goes to standard output, so an empty one shows that the command was refused
        // before it announced a server.
        EXPECT_EQ(result.out, "") << c.args.front();
    }
}

TEST(PreviewCommand, HelpShowsExamples) {
    ScratchFolder folder;
    const CliResult help = runCli({"preview", "--help"}, folder.path());
    // Help that was asked for is a success: status 0, with the text on standard output, not
    // standard error.
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Examples:"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("vozezuva preview plate.####.png"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--bind"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace vozezuva::cli::test
