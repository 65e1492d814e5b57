// The batch script of a Slurm array job that renders a frame range in chunks:
// task K of the array 1-N runs
//
//   vozezuva render ... --chunk $SLURM_ARRAY_TASK_ID/N --skip-existing --threads $SLURM_CPUS_PER_TASK
//
// so a task that runs again (requeued after a node failure, or by hand) renders
// only the frames its chunk still lacks. Slurm does the queueing, the
// placement, the retries and the accounting; each task appends to a log of its
// own. Every value is quoted (see script_quoting.h) and must be printable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vozezuva::cli {

struct SbatchJob {
    std::string jobName;
    int32_t chunks = 1;
    int32_t cpusPerTask = 1;
    std::optional<std::string> partition;
    std::optional<std::string> timeLimit;
    // With Slurm's %A (the job) and %a (the task); its folder holds no '%'.
    std::string logPattern;
    // The render command without the chunk, --skip-existing and --threads:
    // the program's path first, then "render" and its arguments.
    std::vector<std::string> renderCommand;
    std::string description;  // one line for the script's head comment
};

std::string sbatchScript(const SbatchJob &job);

}  // namespace vozezuva::cli
