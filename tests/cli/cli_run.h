// Running the built vozezuva command from a test, and the small images the
// tests feed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/image.h"

namespace vozezuva::cli::test {

struct CliResult {
    int status = -1;  // exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs the command with `args` in `folder` (its working directory).
CliResult runCli(const std::vector<std::string> &args, const std::string &folder);

// The command started and still running, for tests that interrupt it.
class RunningCli {
public:
    RunningCli(const std::vector<std::string> &args, const std::string &folder);
    ~RunningCli();  // kills and waits for the command if it still runs
    RunningCli(const RunningCli &) = delete;
    RunningCli &operator=(const RunningCli &) = delete;

    void signal(int number);
    CliResult wait();

private:
    int pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

// Runs `line` with /bin/sh in `folder`, the module beside the command as above.
CliResult runShell(const std::string &line, const std::string &folder);

// A fresh empty folder under the tests' output folder, removed at destruction
// unless the test failed (so the files can be looked at).
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Every file name in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

// A deterministic image with varied colour and a soft alpha ramp (unassociated:
// colour is full even where alpha is low).
standin::Image testImage(int32_t width, int32_t height, uint32_t seed = 1);

// Writes an image as RGBA (unassociated alpha) in the file's format.
void writeTestImage(const std::string &path, const standin::Image &image);
standin::Image readBack(const std::string &path);

// The sub-image of `image` at (x, y) of the given size.
standin::Image crop(const standin::Image &image, int32_t x, int32_t y, int32_t width, int32_t height);

// True when the images have the same size and bytes; the printable summary
// says where they first differ.
bool sameImage(const standin::Image &a, const standin::Image &b, std::string *why = nullptr);

// The number of pixels whose alpha, red, green and blue bytes differ.
int64_t differingPixels(const standin::Image &a, const standin::Image &b);

}  // namespace vozezuva::cli::test
