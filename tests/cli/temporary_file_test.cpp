// Temporary files: never through a link, names no one can guess, and the files
// of runs that were killed cleaned up only once their process is gone.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/io/atomic_output.h"
#include "cli/io/temporary_file.h"
#include "tests/cli/cli_run.h"

namespace vozezuva::cli {
namespace {
namespace fs = std::filesystem;

// The id of a process that has ended and been reaped.
long goneProcessId() {
    // A process id that is known to be free cannot be picked by hand, so a real child is started
    // and allowed to end, and its id is used afterwards.
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the flushing of stdio buffers that the child copied from
    // the test process, which could otherwise print test output twice.
    if (child == 0) ::_exit(0);
    // Waiting also reaps the child. Unreaped it would remain a zombie, whose id still counts as an
    // existing process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(TemporaryFile, NamesAreRecognisableAndNotRepeated) {
    // Both objects stay alive for the same output, as two runs writing one file would, so the
    // names have to differ while both files exist.
    test::ScratchFolder folder;
    const TemporaryFile first(folder.file("out.png"));
    const TemporaryFile second(folder.file("out.png"));
    EXPECT_NE(first.path(), second.path());
    for (const TemporaryFile *file : {&first, &second}) {
        long pid = 0;
        EXPECT_TRUE(isTemporaryNameFor(fs::path(file->path()).filename(), "out.png", &pid))
            << file->path();
        // The name carries the id of the process that made it, which is what the cleanup of stale
        // files later relies on.
        EXPECT_EQ(pid, ::getpid());
    }
}

TEST(TemporaryFile, NameRecognition) {
    long pid = 0;
    EXPECT_TRUE(isTemporaryNameFor(".o.png.vozezuva-42-abcdefABCDEF.tmp", "o.png", &pid));
    EXPECT_EQ(pid, 42);
    // Apart from the fault noted beside it, each name follows the accepted pattern above, so a
    // refusal can be put down to that one fault.
    for (const char *name : {".o.png.vozezuva-42-abcdefABCDE.tmp",   // random part too short
                             ".o.png.vozezuva--abcdefABCDEF.tmp",    // no process id
                             ".o.png.vozezuva-4x-abcdefABCDEF.tmp",  // process id not a number
                             ".p.png.vozezuva-42-abcdefABCDEF.tmp",  // another output
                             "o.png.vozezuva-42-abcdefABCDEF.tmp",   // not hidden
                             ".o.png.vozezuva-42-abcdef/BCDEF.tmp"}) {
        EXPECT_FALSE(isTemporaryNameFor(name, "o.png", &pid)) << name;
    }
}

TEST(TemporaryFile, RemovedUnlessRenamed) {
    test::ScratchFolder folder;
    std::string path;
    {
        // The scope ends without a rename, so the destructor has to delete the file.
        const TemporaryFile file(folder.file("out.png"));
        path = file.path();
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
    {
        TemporaryFile file(folder.file("out.png"));
        // Both calls report success as 0. After the rename the temporary name is gone, and the
        // destructor must leave the finished out.png alone.
        EXPECT_EQ(file.close(), 0);
        EXPECT_EQ(file.renameOver(folder.file("out.png")), 0);
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.png"});
}

TEST(AtomicOutput, ALinkAtTheOutputNameIsReplacedNotFollowed) {
    test::ScratchFolder folder;
    std::ofstream(folder.file("precious.txt")) << "keep";
    // A relative link target is resolved from the folder holding the link, so out.txt points at
    // the precious.txt beside it.
    fs::create_symlink("precious.txt", folder.file("out.txt"));
    writeTextAtomically(folder.file("out.txt"), "new");
    EXPECT_FALSE(fs::is_symlink(folder.file("out.txt")));
    std::string precious;
    std::ifstream(folder.file("precious.txt")) >> precious;
    EXPECT_EQ(precious, "keep");
    // Exactly two names also shows that no temporary file was left behind.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out.txt", "precious.txt"}));
}

TEST(AtomicOutput, OutputsGetTheUsualPermissions) {
    // Unlike mkstemp's 0600: the umask decides, as for any file the user writes.
    test::ScratchFolder folder;
    // The umask belongs to the whole process, so it is fixed for a known result and restored
    // before the first assertion that could leave the test. With 022, the usual 0666 becomes 0644.
    const mode_t old = ::umask(022);
    writeTextAtomically(folder.file("out.txt"), "text");
    ::umask(old);
    struct stat status {};
    ASSERT_EQ(::stat(folder.file("out.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(StaleTemporaries, OnlyThoseOfGoneProcessesForTheseOutputsAreRemoved) {
    test::ScratchFolder folder;
    const std::string gone = std::to_string(goneProcessId());
    // The parent is a live process other than the test itself, so sparing its file takes more than
    // a comparison with the own id.
    const std::string alive = std::to_string(::getppid());
    const std::vector<std::string> stale = {".out.0001.png.vozezuva-" + gone + "-AAAAAAAAAAAA.tmp",
                                            ".out.0002.png.vozezuva-" + gone + "-BBBBBBBBBBBB.tmp"};
    const std::vector<std::string> kept = {
        ".out.0001.png.vozezuva-" + alive + "-CCCCCCCCCCCC.tmp",  // its process still runs
        ".other.png.vozezuva-" + gone + "-DDDDDDDDDDDD.tmp",      // not an output of this run
        "out.0003.png.vozezuva-" + gone + "-EEEEEEEEEEEE.tmp"};   // not one of these names
    for (const std::string &name : stale) std::ofstream(folder.file(name)) << "partial";
    for (const std::string &name : kept) std::ofstream(folder.file(name)) << "partial";
    // A directory under a stale name of the third output is cleaned up as well: two stale files
    // and this directory make the 3 expected below, and it is missing from the final listing.
    fs::create_directory(folder.file(".out.0003.png.vozezuva-" + gone + "-FFFFFFFFFFFF.tmp"));

    EXPECT_EQ(removeStaleTemporaryFiles({folder.file("out.0001.png"), folder.file("out.0002.png"),
                                         folder.file("out.0003.png")}),
              3);
    std::vector<std::string> expected = kept;
    // The kept names are listed above by reason, with .out before .other, while the folder listing
    // is compared in sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.names(), expected);
}

}  // namespace
}  // namespace vozezuva::cli
