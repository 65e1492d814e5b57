// vozezuva submit slurm through the built command, without a cluster: the
// script a dry run prints, and the refusals, each before anything is written.
// The real submission runs in scripts/test-farm.sh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/cli_run.h"

namespace vozezuva::cli::test {
namespace {

namespace fs = std::filesystem;

// Runs the built command's submit slurm and checks its exit status, its output and the folders it
// was pointed at. The first test asks for a dry run and looks for the expected pieces in the
// printed batch script. The second feeds one bad argument list after another and expects exit
// status 2 and a single line of error naming the value. Both run in a scratch folder with relative
// paths, and both end by checking that the output folders are still empty.
TEST(Submit, DryRunPrintsTheScriptAndWritesNothing) {
    ScratchFolder folder;
    writeTestImage(folder.file("plate.png"), testImage(24, 16));
    fs::create_directory(folder.file("out"));
    const CliResult result =
        runCli({"submit", "slurm", "plate.png", "-o", "out/n.####.png", "--frames", "0-39", "--chunks",
                "8", "--hue", "10", "--origin=-4,2", "--cpus-per-task", "3", "--dry-run"},
               folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The arguments were relative, but the script has to name full paths, since a task may start
    // in another folder.
    const std::string out = folder.path() + "/out/";
    for (const std::string &line : {
             // The directives carry a line break on both sides, so only a complete line matches:
             // "--array=1-8" would not be satisfied by "--array=1-80". The module's path is left
             // open: one piece stops at its opening quote and the next begins at its closing
             // quote. The variables stand in double quotes so that the shell still expands them,
             // while the given words are in single quotes.
             std::string("#!/bin/sh\n"),
             std::string("\n#SBATCH --array=1-8\n"),
             std::string("\n#SBATCH --cpus-per-task=3\n"),
             std::string("\n#SBATCH --requeue\n"),
             "\n#SBATCH --output=\"" + out + "logs/n.%A_%a.log\"\n",
             "'render' '" + folder.path() + "/plate.png' '-o' '" + out + "n.####.png' '--frames' '0-39' "
             "'--params' '" + out + "n.project.json' '--module' '",
             std::string("' '--origin=-4,2' \\\n"
                         "    --chunk \"$SLURM_ARRAY_TASK_ID/8\" --skip-existing --threads "
                         "\"$SLURM_CPUS_PER_TASK\"\n"),
         }) {
        EXPECT_NE(result.out.find(line), std::string::npos) << "no\n" << line << "\nin\n" << result.out;
    }
    // The script names a project file and a logs folder in here, and neither may be created by a
    // dry run.
    EXPECT_TRUE(fs::is_empty(folder.file("out")));
}

TEST(Submit, RefusesNamingTheValueAndWritesNothing) {
    struct Case {
        std::vector<std::string> args;  // after "submit"
        std::vector<std::string> mentions;
    };
    ScratchFolder folder;
    fs::create_directory(folder.file("out"));
    // The name is a valid folder, but sbatch reads '%' in a log path as the start of a
    // replacement, so it has to be refused.
    fs::create_directory(folder.file("100%"));
    const std::vector<std::string> base = {"-o", "out/n.####.png", "--frames", "0-39"};
    // Puts the extra options after a valid base, so that each such case differs from a good call
    // only in what it adds. An empty list leaves out the required --chunks.
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"slurm"};
        args.insert(args.end(), base.begin(), base.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    for (const Case &c : {
             // The base range of 0 to 39 has 40 frames, which makes 41 the first chunk count
             // refused. Look options such as --hue are checked here as well, before a job could
             // carry the bad value to its tasks. The line break in the output path has to be shown
             // as \x0A, or the error would itself spread over two lines.
             Case{{"pbs", "-o", "out/n.####.png", "--frames", "0-9", "--chunks", "2"},
                  {"vozezuva submit: error: farm manager pbs", "allowed slurm"}},
             Case{with({}), {"--chunks N is required"}},
             Case{with({"--chunks", "0"}), {"--chunks 0", "1 to 40"}},
             Case{with({"--chunks", "41"}), {"--chunks 41", "1 to 40"}},
             Case{{"slurm", "-o", "out/n.####.png", "--chunks", "4"}, {"--frames A-B is required"}},
             Case{{"slurm", "-o", "out/n.png", "--frames", "0-9", "--chunks", "4"},
                  {"-o out/n.png", "frame-number pattern"}},
             Case{{"slurm", "-o", "nowhere/n.####.png", "--frames", "0-9", "--chunks", "4"},
                  {"nowhere", "does not exist"}},
             Case{with({"--chunks", "4", "--partition", "a b"}), {"--partition a b", "partition name"}},
             Case{with({"--chunks", "4", "--time", "1h"}), {"--time 1h", "HH:MM:SS"}},
             Case{with({"--chunks", "4", "--cpus-per-task", "0"}), {"--cpus-per-task 0", "1 to 1024"}},
             Case{with({"--chunks", "4", "--hue", "2000"}), {"--hue 2000", "0 to 1000"}},
             Case{{"slurm", "-o", "out/a\nb.####.png", "--frames", "0-9", "--chunks", "4"},
                  {"-o out/a\\x0Ab.####.png", "control character 0x0A"}},
             Case{{"slurm", "-o", "100%/n.####.png", "--frames", "0-9", "--chunks", "4"},
                  {"-o 100%/n.####.png", "'%'"}},
             Case{{"slurm", "missing.png", "-o", "out/n.####.png", "--frames", "0-9", "--chunks", "4"},
                  {"missing.png"}},
         }) {
        std::vector<std::string> args = {"submit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = runCli(args, folder.path());
        EXPECT_EQ(result.status, 2) << result.err;
        // The first line break is also the last character, so the error is exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        for (const std::string &mention : c.mentions) {
            EXPECT_NE(result.err.find(mention), std::string::npos)
                << "no \"" << mention << "\" in: " << result.err;
        }
        // Checked after each case, so a refusal that comes too late is reported with the case that
        // caused it.
        EXPECT_TRUE(fs::is_empty(folder.file("out")));
        EXPECT_TRUE(fs::is_empty(folder.file("100%")));
    }
}

}  // namespace
}  // namespace vozezuva::cli::test
