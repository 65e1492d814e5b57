// What goes wrong around a render, each case run as the real command: a disk
// that fills up, a read-only or vanishing output folder, a render killed or
// interrupted part way, damaged and lying input files, and several commands
// writing one output at once. Every case checks the exit status, the message
// and what is on disk afterwards: only complete images, never a temporary file.
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "cli/io/image_file.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/damaged_files.h"

namespace vozezuva::cli::test {
namespace {
namespace fs = std::filesystem;

// The size of the usual test input, and the size that the output checks below demand. A case that
// renders another size cannot use those checks.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// A file system mounted for one test and unmounted at the end, even when the
// test fails. Mounting needs root (CAP_SYS_ADMIN); `why` says why it could not.
class Mount {
public:
    // Returns null and fills `why` when the mount cannot be made. The caller must keep the
    // returned object alive for as long as it needs the mount.
    static std::unique_ptr<Mount> tmpfs(const std::string &where, const std::string &size,
                                        std::string &why) {
        return make(where, [&] {
            return ::mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str());
        }, why);
    }
    // `where` shows `source` read-only.
    static std::unique_ptr<Mount> readOnlyBind(const std::string &source, const std::string &where,
                                               std::string &why) {
        return make(where, [&] {
            // Linux does not apply MS_RDONLY while creating a plain bind mount, so the bind comes
            // first and a remount then makes it read-only.
            if (::mount(source.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) return -1;
            if (::mount(nullptr, where.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                // The bind already exists here but no Mount object owns it, so it has to be
                // detached by hand. That call may change errno, which make() reads for its
                // message, so the remount's error is saved and put back.
                const int error = errno;
                ::umount2(where.c_str(), MNT_DETACH);
                errno = error;
                return -1;
            }
            return 0;
        }, why);
    }
    // A lazy unmount detaches the folder at once even if something still has a file open in it.
    ~Mount() { ::umount2(where_.c_str(), MNT_DETACH); }

private:
    explicit Mount(std::string where) : where_(std::move(where)) {}
    // Shared path of both factories. The callback follows the system call convention, 0 for
    // success or nonzero with errno set. A Mount is constructed only after success, so its
    // destructor never unmounts something that this class did not mount.
    static std::unique_ptr<Mount> make(const std::string &where, const std::function<int()> &mount,
                                       std::string &why) {
        if (::geteuid() != 0) {
            why = "not running as root, so no file system can be mounted";
            return nullptr;
        }
        // The mount point must exist before the mount call, so callers need not create it.
        fs::create_directories(where);
        if (mount() != 0) {
            why = std::string("mount failed: ") + std::strerror(errno);
            return nullptr;
        }
        // The constructor is private, which std::make_unique could not reach.
        return std::unique_ptr<Mount>(new Mount(where));
    }
    std::string where_;
};

// The marker may stand anywhere in the name, so a prefix before it does not hide a temporary file.
bool isTemporary(const std::string &name) { return name.find(".vozezuva-") != std::string::npos; }

// Every file in `folder` is a whole kWidth x kHeight image and none is a
// temporary file; returns how many there are.
int expectOnlyCompleteImages(const std::string &folder) {
    int count = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        EXPECT_FALSE(isTemporary(name)) << "left behind: " << name;
        // A temporary file has already failed the test above, so it is not read or counted.
        // Subfolders are passed over too.
        if (isTemporary(name) || !entry.is_regular_file()) continue;
        // A file that cannot be decoded becomes a failure with its name, and the loop goes on to
        // the other files. It is still counted, so the returned number is of files found, and is
        // meaningful as a count of whole images only when nothing failed.
        try {
            const standin::Image image = readBack(entry.path());
            EXPECT_EQ(image.width, kWidth) << name;
            EXPECT_EQ(image.height, kHeight) << name;
        } catch (const std::exception &error) {
            ADD_FAILURE() << name << " is not a complete image: " << error.what();
        }
        ++count;
    }
    return count;
}

// The complete images in `folder`, where a killed run may also have left
// temporary files.
int expectOnlyCompleteImagesOrStale(const std::string &folder) {
    int count = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (isTemporary(name)) continue;
        const standin::Image image = readBack(entry.path());
        EXPECT_EQ(image.width, kWidth) << name;
        ++count;
    }
    return count;
}

void expectOneErrorLine(const CliResult &result, const std::vector<std::string> &mentions) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(result.err.rfind("vozezuva render: error: ", 0), 0u) << result.err;
    // The first newline must also be the last character, which means one line, properly ended.
    // Empty text would pass this check alone, because npos equals 0 - 1 in std::size_t, but the
    // prefix check above rejects it.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line:\n" << result.err;
    for (const std::string &mention : mentions) {
        EXPECT_NE(result.err.find(mention), std::string::npos)
            << "no \"" << mention << "\" in: " << result.err;
    }
}

// Input frames in.0001.png ... of the given count in `folder`.
void writeSequence(const ScratchFolder &folder, int frames) {
    for (int frame = 1; frame <= frames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "in.%04d.png", frame);
        writeTestImage(folder.file(name), testImage(kWidth, kHeight, static_cast<uint32_t>(frame)));
    }
}

// Called while a command is changing the folder, so errors go to an error_code instead of being
// thrown. A folder that cannot be opened counts as 0, and an error part way ends the loop with the
// count so far.
int countFiles(const std::string &folder, const std::string &prefix) {
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

// Waits until `folder` holds at least `count` files starting with `prefix`.
bool waitForFiles(const std::string &folder, const std::string &prefix, int count) {
    // Polls 6000 times with 5 ms sleeps, so it gives up after at least 30 seconds. The render is
    // not paused meanwhile: more than `count` files may exist on return, and callers have to count
    // again once the command has ended.
    for (int i = 0; i < 6000; ++i) {
        if (countFiles(folder, prefix) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// ---- Output folders that cannot take the files --------------------------------

struct OutputFault {
    const char *name;
    // Prepares folder "out" (a mount, usually); returns why it cannot, or "".
    std::function<std::string(ScratchFolder &, std::unique_ptr<Mount> &)> prepare;
    std::vector<std::string> args;  // after "render in.png"
    int status;
    std::vector<std::string> mentions;
    // An exact number suits a single image. For the sequence, how many frames fit depends on the
    // size of the compressed files, so -1 asks for a range instead.
    int imagesLeft;  // complete images in out/ afterwards; -1: some, not all
};

// googletest finds this by argument-dependent lookup and prints the case's name in failure
// messages, rather than the raw bytes of the struct.
void PrintTo(const OutputFault &fault, std::ostream *out) { *out << fault.name; }

// An empty result means that the mount is in place. Otherwise the result is the reason, which the
// test shows when it skips itself.
std::string smallTmpfs(ScratchFolder &folder, std::unique_ptr<Mount> &mount, const std::string &size) {
    std::string why;
    mount = Mount::tmpfs(folder.file("out"), size, why);
    return mount ? "" : why;
}

const std::vector<OutputFault> &outputFaults() {
    static const std::vector<OutputFault> table = {
        // A 64 x 48 frame of noise is about 12 KB as PNG and 4 KB as JPEG.
        {"FullDiskStillPng",
         [](ScratchFolder &folder, std::unique_ptr<Mount> &mount) {
             return smallTmpfs(folder, mount, "8k");
         },
         {"-o", "out/still.png"}, 1, {"out/still.png", "No space left on device"}, 0},
        {"FullDiskStillJpeg",
         [](ScratchFolder &folder, std::unique_ptr<Mount> &mount) {
             return smallTmpfs(folder, mount, "4k");
         },
         {"-o", "out/still.jpg", "--hue", "20"}, 1, {"out/still.jpg", "No space left on device"}, 0},
        {"FullDiskSequence",
         [](ScratchFolder &folder, std::unique_ptr<Mount> &mount) {
             // At about 12 KB a frame, 64k has room for roughly five of the 12 frames. That leaves
             // some images but not all, which is what -1 checks.
             return smallTmpfs(folder, mount, "64k");
         },
         {"-o", "out/o.####.png", "--frames", "1-12", "--threads", "1", "--lightness", "10"}, 1,
         {"No space left on device", "failed;", "of 12 frames written"}, -1},
        {"ReadOnlyFolder",
         [](ScratchFolder &folder, std::unique_ptr<Mount> &mount) {
             // The bind needs an existing source folder. The mount point itself is created by
             // Mount::make.
             fs::create_directories(folder.file("source"));
             std::string why;
             mount = Mount::readOnlyBind(folder.file("source"), folder.file("out"), why);
             return mount ? "" : why;
         },
         {"-o", "out/still.png"}, 2, {"out: ", "Read-only file system"}, 0},
    };
    return table;
}

class OutputFolderFault : public ::testing::TestWithParam<OutputFault> {};

TEST_P(OutputFolderFault, FailsNamingTheFileAndLeavesOnlyWholeImages) {
    const OutputFault &fault = GetParam();
    ScratchFolder folder;
    // Declared after the scratch folder and therefore destroyed before it, so the mount is gone by
    // the time the folder is cleaned up.
    std::unique_ptr<Mount> mount;
    const std::string why = fault.prepare(folder, mount);
    // A machine without the right to mount skips the case instead of failing it. The macro returns
    // from the test, so nothing below runs.
    if (!why.empty()) GTEST_SKIP() << "needs a mount: " << why;
    // The input lies beside "out" and not in it, so the full or read-only file system affects only
    // the output.
    writeTestImage(folder.file("in.png"), testImage(kWidth, kHeight));

    std::vector<std::string> args = {"render", "in.png"};
    args.insert(args.end(), fault.args.begin(), fault.args.end());
    const CliResult result = runCli(args, folder.path());

    EXPECT_EQ(result.status, fault.status) << result.err;
    expectOneErrorLine(result, fault.mentions);
    const int images = expectOnlyCompleteImages(folder.file("out"));
    if (fault.imagesLeft >= 0) {
        EXPECT_EQ(images, fault.imagesLeft);
    } else {
        // Both bounds matter: 0 images would mean that the disk was too small to test a partial
        // sequence, and 12 that it never filled up.
        EXPECT_GT(images, 0);
        EXPECT_LT(images, 12);
        // The line counts what is on disk.
        EXPECT_NE(result.err.find(std::to_string(images) + " of 12 frames written"), std::string::npos)
            << result.err;
    }
}

// The lambda turns each case's name into the test's suffix. googletest requires these names to be
// unique and to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, OutputFolderFault, ::testing::ValuesIn(outputFaults()),
                         [](const ::testing::TestParamInfo<OutputFault> &info) { return info.param.name; });

// ---- Damaged and lying inputs --------------------------------------------------

struct InputFault {
    const char *name;
    // Name of the input within the scratch folder. For the entries built by damaged(), the
    // extension is all that tells the formats apart.
    const char *file;
    std::function<void(const std::string &)> make;
    int status;                         // 0: the reader decodes something, rendered whole
    std::vector<std::string> mentions;  // in the error line
    // The default lets table entries leave this out. It is appended after the common arguments, as
    // the FIFO case needs for its time limit.
    std::vector<std::string> extra = {};
};

void PrintTo(const InputFault &fault, std::ostream *out) { *out << fault.name; }

// Wraps a damaging function so that it first writes a good kWidth x kHeight image to work on.
// Because the size is the usual one, the cases with status 0 can go through
// expectOnlyCompleteImages.
std::function<void(const std::string &)> damaged(void (*damage)(const std::string &)) {
    return [damage](const std::string &path) {
        writeTestImage(path, testImage(kWidth, kHeight));
        damage(path);
    };
}

const std::vector<InputFault> &inputFaults() {
    // Entries with status 2 must be refused with an error line that holds their mentions. The FIFO
    // has no writer, so a plain open for reading blocks, and the short limit keeps that case from
    // waiting long. Where the error text differs between formats or is not worth pinning down,
    // only the file name is required.
    static const std::vector<InputFault> table = {
        {"LyingHeader", "lying.png", [](const std::string &path) { writeLyingPng(path, 100000, 100000); },
         2, {"lying.png", "100000 x 100000", "--memory-limit"}},
        {"DdsVolume", "volume.dds", [](const std::string &path) { writeDdsVolume(path, 4, 4, 8); }, 2,
         {"volume.dds", "depth 8"}},
        {"LibraryThrows", "overflow.gif", writeOverflowingGif, 2, {"overflow.gif", "image library failed"}},
        {"ReaderHangs", "fifo.png", [](const std::string &path) { ::mkfifo(path.c_str(), 0644); }, 2,
         {"fifo.png", "--read-time-limit"}, {"--read-time-limit", "0.5"}},
        {"TruncatedPng", "t.png", damaged(truncateFile), 2, {"t.png", "end of file"}},
        {"CorruptPng", "c.png", damaged(corruptFile), 2, {"c.png", "libpng"}},
        {"TruncatedTiff", "t.tif", damaged(truncateFile), 2, {"t.tif", "Read error"}},
        {"TruncatedExr", "t.exr", damaged(truncateFile), 2, {"t.exr", "Unexpected end of file"}},
        {"CorruptExr", "c.exr", damaged(corruptFile), 2, {"c.exr"}},
        {"TruncatedGif", "t.gif", damaged(truncateFile), 2, {"t.gif"}},
        {"CorruptGif", "c.gif", damaged(corruptFile), 2, {"c.gif"}},
        {"TruncatedTga", "t.tga", damaged(truncateFile), 2, {"t.tga", "end of file"}},
        {"TruncatedBmp", "t.bmp", damaged(truncateFile), 2, {"t.bmp", "end of file"}},
        {"TruncatedDpx", "t.dpx", damaged(truncateFile), 2, {"t.dpx"}},
        // No checksum in these formats (or in this file's uncompressed TIFF strips):
        // their readers decode the damage as pixels.
        {"TruncatedJpeg", "t.jpg", damaged(truncateFile), 0, {}},
        {"CorruptJpeg", "c.jpg", damaged(corruptFile), 0, {}},
        {"CorruptTga", "c.tga", damaged(corruptFile), 0, {}},
        {"CorruptBmp", "c.bmp", damaged(corruptFile), 0, {}},
        {"CorruptTiff", "c.tif", damaged(corruptFile), 0, {}},
    };
    return table;
}

class DamagedInput : public ::testing::TestWithParam<InputFault> {};

TEST_P(DamagedInput, IsOneLineOrAWholeImage) {
    const InputFault &fault = GetParam();
    ScratchFolder folder;
    fault.make(folder.file(fault.file));
    // Created before the run so that a refusal can be told from a missing folder, and so that the
    // check for an empty folder below has something to look at.
    fs::create_directory(folder.file("out"));
    std::vector<std::string> args = {"render", fault.file, "-o", "out/o.png"};
    args.insert(args.end(), fault.extra.begin(), fault.extra.end());
    const CliResult result = runCli(args, folder.path());

    EXPECT_EQ(result.status, fault.status) << result.err;
    if (fault.status == 0) {
        // Damage that decodes as pixels must pass silently, without even a warning, and still give
        // one image of full size.
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(expectOnlyCompleteImages(folder.file("out")), 1);
    } else {
        expectOneErrorLine(result, fault.mentions);
        // Stricter than counting images: a temporary file or an empty output would fail here as
        // well.
        EXPECT_TRUE(fs::is_empty(folder.file("out")));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedInput, ::testing::ValuesIn(inputFaults()),
                         [](const ::testing::TestParamInfo<InputFault> &info) { return info.param.name; });

TEST(DamagedInput, AFrameThatFailsMidSequenceStopsItOrIsListedWithKeepGoing) {
    ScratchFolder folder;
    writeSequence(folder, 5);
    truncateFile(folder.file("in.0003.png"));  // the header is whole: found only at render time
    for (const bool keepGoing : {false, true}) {
        // Each pass writes to its own folder, so the images of the first run are not counted in
        // the second.
        const std::string out = keepGoing ? "k" : "s";
        fs::create_directory(folder.file(out));
        // One thread makes the counts exact. Without --keep-going, frames 1 and 2 are written and
        // frame 3 ends the run, giving 2 of 5. With it, frames 4 and 5 follow, giving 4 of 5.
        std::vector<std::string> args = {"render", "in.####.png", "-o", out + "/o.####.png",
                                         "--threads", "1"};
        if (keepGoing) args.push_back("--keep-going");
        const CliResult result = runCli(args, folder.path());
        EXPECT_EQ(result.status, 1) << result.err;
        if (keepGoing) {
            // With --keep-going there is a message for the frame and another for the total, so the
            // one-line check does not apply and each text is looked up separately.
            EXPECT_NE(result.err.find("error: in.0003.png: "), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("error: 1 of 5 frames failed: 3; 4 of 5 frames written"),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(expectOnlyCompleteImages(folder.file(out)), 4);
        } else {
            expectOneErrorLine(result, {"in.0003.png", "frame 3 failed; 2 of 5 frames written"});
            EXPECT_EQ(expectOnlyCompleteImages(folder.file(out)), 2);
        }
    }
}

// ---- Sequences that are stopped part way ---------------------------------------

constexpr int kLongSequence = 60;
// One still image rendered as 60 frames on one thread, which leaves time to stop the run part way.
// The range must agree with kLongSequence, and a test below replaces the thread count by its
// index, so new arguments belong at the end.
const std::vector<std::string> kLongRender = {
    "render", "in.png", "-o", "out/o.####.png", "--frames", "1-60", "--threads", "1", "--hue", "5"};

TEST(StoppedSequence, KilledThenSkipExistingFinishesWithoutRedoingFrames) {
    ScratchFolder folder;
    writeTestImage(folder.file("in.png"), testImage(kWidth, kHeight));
    fs::create_directory(folder.file("out"));
    {
        // The inner scope destroys the process object before the second command starts on the same
        // folder.
        RunningCli running(kLongRender, folder.path());
        ASSERT_TRUE(waitForFiles(folder.file("out"), "o.", 3));
        // SIGKILL cannot be caught, so whatever is on disk at this moment stays there.
        running.signal(SIGKILL);
        running.wait();
    }
    const int before = expectOnlyCompleteImagesOrStale(folder.file("out"));
    // If all 60 frames were done, the resumed run would have nothing to do and the test would
    // prove nothing.
    ASSERT_LT(before, kLongSequence) << "the render ended before it was killed";
    const auto firstWritten = fs::last_write_time(folder.file("out/o.0001.png"));

    std::vector<std::string> resume = kLongRender;
    resume.push_back("--skip-existing");
    // Index 7 holds the value after "--threads", so the remaining frames are rendered in parallel.
    resume[7] = "4";  // --threads
    const CliResult result = runCli(resume, folder.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The strict check is used this time: any temporary file left by the killed run must be gone
    // after the resumed one.
    EXPECT_EQ(expectOnlyCompleteImages(folder.file("out")), kLongSequence);
    // An unchanged modification time shows that the frame was skipped, not rendered again with the
    // same result.
    EXPECT_EQ(fs::last_write_time(folder.file("out/o.0001.png")), firstWritten);
}

TEST(StoppedSequence, InterruptSaysHowFarItGotAndHowToFinish) {
    ScratchFolder folder;
    writeTestImage(folder.file("in.png"), testImage(kWidth, kHeight));
    fs::create_directory(folder.file("out"));
    RunningCli running(kLongRender, folder.path());
    ASSERT_TRUE(waitForFiles(folder.file("out"), "o.", 3));
    running.signal(SIGINT);
    // Waiting first means that the files counted below can no longer change.
    const CliResult result = running.wait();

    // 128 plus the signal number, which is 2 for SIGINT, as shells report it.
    EXPECT_EQ(result.status, 130) << result.err;
    const int written = expectOnlyCompleteImages(folder.file("out"));
    ASSERT_LT(written, kLongSequence) << "the render ended before it was interrupted";
    // The number comes from the files on disk, so the message has to agree with what was really
    // written.
    expectOneErrorLine(result, {"interrupted by SIGINT: " + std::to_string(written) + " of 60 frames written",
                                "; to finish: "});
    const std::string marker = "; to finish: ";
    const std::size_t at = result.err.find(marker);
    // This must stop the test: npos plus the marker's length would wrap round to a small index,
    // and the wrong text would be run as a command.
    ASSERT_NE(at, std::string::npos);
    std::string finish = result.err.substr(at + marker.size());
    finish.pop_back();  // the newline
    EXPECT_NE(finish.find(" --skip-existing"), std::string::npos) << finish;

    // The suggested command is run just as printed, through a shell and from the same folder, so
    // its quoting and relative paths are tested too.
    const CliResult finished = runShell(finish, folder.path());
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(expectOnlyCompleteImages(folder.file("out")), kLongSequence);
}

TEST(StoppedSequence, VanishingOutputFolderFailsTheFrameAndStops) {
    ScratchFolder folder;
    writeTestImage(folder.file("in.png"), testImage(kWidth, kHeight));
    fs::create_directory(folder.file("out"));
    RunningCli running(kLongRender, folder.path());
    ASSERT_TRUE(waitForFiles(folder.file("out"), "o.", 2));
    // Moved away in one step, as when a share is unmounted or a folder deleted.
    fs::rename(folder.file("out"), folder.file("gone"));
    const CliResult result = running.wait();

    EXPECT_EQ(result.status, 1) << result.err;
    expectOneErrorLine(result, {"out", "No such file or directory", "of 60 frames written"});
    // The command must not make the folder again to get round the error.
    EXPECT_FALSE(fs::exists(folder.file("out")));
}

// ---- Several writers ------------------------------------------------------------

TEST(ConcurrentWriters, FourCommandsOnOneOutputLeaveOneWholeImage) {
    ScratchFolder folder;
    writeTestImage(folder.file("in.png"), testImage(kWidth, kHeight));
    fs::create_directory(folder.file("out"));
    std::vector<standin::Image> candidates;
    std::vector<std::unique_ptr<RunningCli>> writers;
    for (int i = 0; i < 4; ++i) {
        const std::string hue = std::to_string(10 * (i + 1));
        const std::string reference = "ref" + std::to_string(i) + ".png";
        // Each reference is rendered alone with the same hue as its writer, which gives the exact
        // pixels that this writer should produce.
        ASSERT_EQ(runCli({"render", "in.png", "-o", reference, "--hue", hue}, folder.path()).status, 0);
        candidates.push_back(readBack(folder.file(reference)));
        writers.push_back(std::make_unique<RunningCli>(
            std::vector<std::string>{"render", "in.png", "-o", "out/same.png", "--hue", hue},
            folder.path()));
    }
    for (auto &writer : writers) {
        const CliResult result = writer->wait();
        EXPECT_EQ(result.status, 0) << result.err;
    }
    // Anything more would be a stray file beside the output folder. The next check looks inside
    // it.
    EXPECT_EQ(folder.names().size(), 6u);  // in.png, out, ref0..3
    EXPECT_EQ(expectOnlyCompleteImages(folder.file("out")), 1);
    const standin::Image written = readBack(folder.file("out/same.png"));
    int matches = 0;
    for (const standin::Image &candidate : candidates) matches += sameImage(written, candidate) ? 1 : 0;
    // Exactly one match means that the file is one writer's whole image and not a mixture. It also
    // shows that the four hues give different images, since equal candidates would match together.
    EXPECT_EQ(matches, 1);
}

// ---- Memory ----------------------------------------------------------------------

TEST(Memory, ThreadsAreLoweredToWhatFitsWithAWarning) {
    // A 1000 x 1000 frame holds 16 MB in the command; 40 MiB fit two at once.
    ScratchFolder folder;
    // No input image is given, so the scratch folder holds nothing but the outputs.
    const CliResult result = runCli({"render", "-o", "o.####.png", "--size", "1000,1000", "--frames",
                                     "0-3", "--threads", "8", "--memory-limit", "40M"},
                                    folder.path());
    EXPECT_EQ(result.status, 0) << result.err;
    // At 16 bytes a pixel a frame takes 16,000,000 bytes, or 15.26 MiB, printed as 15. Two take
    // 30.5 MiB and three 45.8, so 40 MiB allows 2 threads. Comparing the whole text also rules out
    // further messages.
    EXPECT_EQ(result.err,
              "vozezuva render: warning: --threads 8: lowered to 2: a frame needs 15 MiB and 40 MiB "
              "of memory is available\n");
    // Frames 0 to 3 are four files: lowering the threads must not drop any of them.
    EXPECT_EQ(folder.names().size(), 4u);
}

// ---- Exit statuses ---------------------------------------------------------------

struct ExitCase {
    const char *name;
    // Runs one command to its end and returns its result. The test has already written in.png to
    // the folder, so a case adds only what else it needs.
    std::function<CliResult(ScratchFolder &)> run;
    int status;
};

void PrintTo(const ExitCase &exit, std::ostream *out) { *out << exit.name; }

const std::vector<ExitCase> &exitCases() {
    static const std::vector<ExitCase> table = {
        {"Success", [](ScratchFolder &folder) { return runCli({"render", "in.png", "-o", "o.png"}, folder.path()); }, 0},
        {"ReadFailureWhileRendering",
         [](ScratchFolder &folder) {
             writeSequence(folder, 2);
             // The first frame is good and the second is cut in half, so the failure comes from
             // the sequence's data and not from its arguments.
             truncateFile(folder.file("in.0002.png"));
             return runCli({"render", "in.####.png", "-o", "o.####.png"}, folder.path());
         },
         1},
        {"PluginModuleMissing",
         [](ScratchFolder &folder) {
             return runCli({"render", "in.png", "-o", "o.png", "--module", "none.so"}, folder.path());
         },
         1},
        {"UsageError",
         [](ScratchFolder &folder) {
             return runCli({"render", "in.png", "-o", "o.png", "--hue", "2000"}, folder.path());
         },
         2},
        {"ParamsIsAFolder",
         [](ScratchFolder &folder) {
             // "." names a folder where the option's file is expected.
             return runCli({"render", "in.png", "-o", "o.png", "--params", "."}, folder.path());
         },
         2},
        {"Interrupted",
         [](ScratchFolder &folder) {
             fs::create_directory(folder.file("out"));
             RunningCli running(kLongRender, folder.path());
             // One finished frame shows that rendering has begun, so the signal arrives during the
             // work and not during start-up.
             waitForFiles(folder.file("out"), "o.", 1);
             running.signal(SIGINT);
             return running.wait();
         },
         130},
    };
    return table;
}

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, IsTheDocumentedOne) {
    ScratchFolder folder;
    writeTestImage(folder.file("in.png"), testImage(kWidth, kHeight));
    const CliResult result = GetParam().run(folder);
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    // Success is judged by its status alone. For the other cases the error text must begin with
    // the common prefix, whatever follows it.
    if (GetParam().status != 0) {
        EXPECT_EQ(result.err.rfind("vozezuva render: error: ", 0), 0u) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExitStatus, ::testing::ValuesIn(exitCases()),
                         [](const ::testing::TestParamInfo<ExitCase> &info) { return info.param.name; });

}  // namespace
}  // namespace vozezuva::cli::test
