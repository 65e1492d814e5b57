// A scratch folder with a small input image, and a way to render it with the
// command and read what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_run.h"

namespace vozezuva::cli::test {

class RenderFixture : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 24;
    static constexpr int32_t kHeight = 16;

    void SetUp() override { writeTestImage(folder.file("in.png"), input); }

    // `render in.png -o NAME args...`; fails the test unless it succeeds.
    standin::Image render(const std::vector<std::string> &args, const std::string &name = "out.png",
                          const std::string &source = "in.png") {
        std::vector<std::string> all = {"render", source, "-o", name};
        all.insert(all.end(), args.begin(), args.end());
        const CliResult result = runCli(all, folder.path());
        EXPECT_EQ(result.status, 0) << result.err;
        // Standard error is no terminal here, so a good render says nothing.
        EXPECT_EQ(result.err, "");
        if (result.status != 0) return standin::Image();
        return readBack(folder.file(name));
    }

    ScratchFolder folder;
    standin::Image input = testImage(kWidth, kHeight);
};

}  // namespace vozezuva::cli::test
