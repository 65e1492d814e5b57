// The batch script: every outside value reaches the shell and sbatch exactly as
// given, whatever it holds, and values that could break out of their line are
// refused. The shell side is checked by running the script's command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "cli/cli_error.h"
#include "cli/farm/sbatch_script.h"
#include "cli/farm/script_quoting.h"
#include "cli/farm/slurm_options.h"
#include "tests/cli/cli_run.h"

namespace vozezuva::cli {
namespace {

// Words that mean something to a shell or to sbatch's own line reader.
const std::vector<std::string> &trickyWords() {
    // Static, so that the returned reference stays valid after the call. The word with a tab is
    // left out by both tests that run a shell.
    static const std::vector<std::string> words = {
        "",           "plain",          "two words",        "it's",      "'",
        "''",         "\"quoted\"",     "back\\slash",      "$HOME",     "${PATH}",
        "`id`",       "$(id)",          "a;b&&c||d|e",      "*.png",     "~user",
        "#SBATCH",    "x # comment",    "%A_%a",            "!event",    "tab\there",
        "caf\xc3\xa9", "--chunk 1/2",   "a\\'b\"c\\\"d",
    };
    return words;
}

// What the shell makes of `script`, standard output only.
std::string shellOutput(const std::string &script) {
    // popen hands the text to the system shell and captures its standard output. The deleter
    // closes the pipe on every way out and is not called when popen returned null, in which case
    // the result is empty.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(script.c_str(), "r"), &pclose);
    std::string out;
    char buffer[512];
    std::size_t got = 0;
    while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, got);
    return out;
}

TEST(ShellQuote, TheShellReadsBackEveryWordExactly) {
    for (const std::string &word : trickyWords()) {
        if (word.find('\t') != std::string::npos) continue;  // refused before quoting
        // The word is an argument and not part of the format, so a '%' or a backslash in it is
        // printed as it stands. The brackets make an empty word visible as "[]" and show any space
        // lost at either end.
        EXPECT_EQ(shellOutput("printf '[%s]' " + shellQuote(word)), "[" + word + "]") << word;
    }
}

TEST(ShellQuote, SingleQuotesWithEscapedQuotes) {
    EXPECT_EQ(shellQuote(""), "''");
    EXPECT_EQ(shellQuote("a b"), "'a b'");
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is added
    // and a new quote is opened: 'it' then \' then 's'.
    EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
}

TEST(SbatchQuote, DoubleQuotesWithBackslashEscapes) {
    // sbatch reads a #SBATCH value as one word, taking quotes and backslashes
    // away; a '#' inside the quotes is no comment.
    EXPECT_EQ(sbatchQuote("plain"), "\"plain\"");
    // The %A and %a have to survive, since sbatch puts the job and task numbers there.
    EXPECT_EQ(sbatchQuote("/shot 010/logs/n.%A_%a.log"), "\"/shot 010/logs/n.%A_%a.log\"");
    EXPECT_EQ(sbatchQuote("say \"hi\""), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(sbatchQuote("a\\b"), "\"a\\\\b\"");
    EXPECT_EQ(sbatchQuote("it's #1"), "\"it's #1\"");
}

TEST(RequirePrintable, RefusesControlCharactersOnly) {
    // A line break would end a directive or comment line and let the rest stand as a line of its
    // own. 0x7f is refused too, although it lies above the printable ASCII characters.
    for (const char *text : {"line\nbreak", "carriage\rreturn", "tab\t", "bell\a", "delete\x7f",
                             "escape\x1b[2J"}) {
        try {
            requirePrintable("-o", text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find("control character"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find("-o"), std::string::npos);
        }
    }
    // The two bytes of the accented letter are above 0x7f and must pass; where char is signed they
    // are negative, so a plain "less than space" test would refuse them.
    for (const char *text : {"", "plain", "it's \"fine\" $HOME", "caf\xc3\xa9", "~!@#%^&*()"}) {
        EXPECT_NO_THROW(requirePrintable("-o", text)) << text;
    }
}

TEST(SbatchScript, TaskCommandReachesTheProgramWordForWord) {
    test::ScratchFolder folder;
    // A stand-in for the command that prints the arguments it got, one a line.
    const std::string program = folder.file("it's a \"program\"");
    std::ofstream(program) << "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done\n";
    // The script runs the program directly, so the file needs its execute bits.
    chmod(program.c_str(), 0755);

    SbatchJob job;
    job.jobName = "vozezuva-shot";
    job.chunks = 8;
    job.logPattern = "/farm/logs/shot.%A_%a.log";
    job.description = "test job";
    job.renderCommand = {program, "render"};
    std::vector<std::string> expected;
    for (const std::string &word : trickyWords()) {
        if (word.find('\t') != std::string::npos) continue;
        job.renderCommand.push_back(word);
        expected.push_back(word);
    }
    std::ofstream(folder.file("job.sbatch")) << sbatchScript(job);

    // The two variables stand for what Slurm sets for each task, here task 3 with 4 CPUs. The
    // script has to expand them when it runs, joining the first with the chunk count 8 to give
    // "3/8".
    const std::string out = shellOutput("SLURM_ARRAY_TASK_ID=3 SLURM_CPUS_PER_TASK=4 sh " +
                                        shellQuote(folder.file("job.sbatch")));
    for (const char *tail : {"--chunk", "3/8", "--skip-existing", "--threads", "4"}) expected.push_back(tail);
    // "$@" leaves out the program's own name, so "render" is the first word printed.
    expected.insert(expected.begin(), "render");
    std::string wanted;
    // One word a line, so the empty word appears as a blank line and cannot vanish unnoticed.
    for (const std::string &word : expected) wanted += word + "\n";
    EXPECT_EQ(out, wanted);
}

TEST(SbatchScript, DirectivesForTheArrayTheResourcesRequeueAndLogs) {
    SbatchJob job;
    job.jobName = "vozezuva-shot";
    job.chunks = 12;
    job.cpusPerTask = 6;
    job.partition = "render,spare";
    job.timeLimit = "2:00:00";
    job.logPattern = "/farm/shot \"A\"/logs/shot.%A_%a.log";
    job.description = "frames 0-99";
    job.renderCommand = {"/opt/vozezuva/bin/vozezuva", "render"};
    const std::string script = sbatchScript(job);
    std::istringstream lines(script);
    std::vector<std::string> directives;
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match only there, which makes this a test for
        // the start of the line.
        if (line.rfind("#SBATCH", 0) == 0) directives.push_back(line);
    }
    // The whole list is compared, so an extra, missing or reordered directive fails. The array
    // starts at 1 because a task's number is used directly as K, giving 1 to 12 for 12 chunks.
    // With append mode, a task that is requeued adds to its log and does not wipe what the first
    // run wrote.
    EXPECT_EQ(directives, (std::vector<std::string>{
                              "#SBATCH --job-name=\"vozezuva-shot\"",
                              "#SBATCH --array=1-12",
                              "#SBATCH --ntasks=1",
                              "#SBATCH --cpus-per-task=6",
                              "#SBATCH --partition=\"render,spare\"",
                              "#SBATCH --time=\"2:00:00\"",
                              "#SBATCH --requeue",
                              "#SBATCH --open-mode=append",
                              "#SBATCH --output=\"/farm/shot \\\"A\\\"/logs/shot.%A_%a.log\"",
                          }));
    // The "#!" has to be the very first bytes of the file, and the description follows as a
    // comment.
    EXPECT_EQ(script.rfind("#!/bin/sh\n# frames 0-99\n", 0), 0u) << script;
}

TEST(SlurmOptions, TimeLimitsAndPartitionsAsSlurmWritesThem) {
    for (const char *time : {"90", "30:00", "1:30:00", "2-0", "2-12:00", "2-12:00:00", "UNLIMITED"}) {
        // An accepted limit comes back as typed, without conversion to another unit.
        EXPECT_EQ(parseTimeLimit("--time", time), time);
    }
    // Besides wrong units and incomplete forms such as "2-", this covers text a shell would act on
    // and a number with too many digits.
    for (const char *time : {"", "1h", "1:2:3:4", "-5", "2-", ":30", "1 hour", "1;id", "99999999999"}) {
        EXPECT_THROW(parseTimeLimit("--time", time), UsageError) << time;
    }
    for (const char *partition : {"render", "gpu_a100", "night-shift", "a.b", "render,spare"}) {
        EXPECT_EQ(parsePartition("--partition", partition), partition);
    }
    // A comma may join names but not end the list, so "render," is refused while "render,spare"
    // passes.
    for (const char *partition : {"", "a b", "render,", "$(id)", "a\"b", "r\nq"}) {
        EXPECT_THROW(parsePartition("--partition", partition), UsageError) << partition;
    }
}

}  // namespace
}  // namespace vozezuva::cli
