/*
 * Builds the whole script as one string from a filled SbatchJob; nothing is written or submitted
 * here. The #SBATCH lines have to stay ahead of the first command, since sbatch stops reading them
 * there.
 */
#include "cli/farm/sbatch_script.h"

#include <sstream>

#include "cli/farm/script_quoting.h"

namespace vozezuva::cli {

std::string sbatchScript(const SbatchJob &job) {
    std::ostringstream script;
    script << "#!/bin/sh\n";
    script << "# " << job.description << "\n";
    script << "#SBATCH --job-name=" << sbatchQuote(job.jobName) << "\n";
    script << "#SBATCH --array=1-" << job.chunks << "\n";
    script << "#SBATCH --ntasks=1\n";
    script << "#SBATCH --cpus-per-task=" << job.cpusPerTask << "\n";
    if (job.partition) script << "#SBATCH --partition=" << sbatchQuote(*job.partition) << "\n";
    if (job.timeLimit) script << "#SBATCH --time=" << sbatchQuote(*job.timeLimit) << "\n";
    // A task on a node that fails goes back to the queue; its log keeps the
    // first attempt's lines.
    script << "#SBATCH --requeue\n";
    script << "#SBATCH --open-mode=append\n";
    script << "#SBATCH --output=" << sbatchQuote(job.logPattern) << "\n";
    script << "set -eu\n";
    // exec replaces the shell, so signals reach the renderer directly and its exit status is the
    // task's.
    script << "exec";
    for (const std::string &word : job.renderCommand) script << " " << shellQuote(word);
    // Double quotes let each task's shell fill in its own number: with 8 chunks, task 3 gets
    // --chunk 3/8.
    script << " \\\n    --chunk \"$SLURM_ARRAY_TASK_ID/" << job.chunks
           << "\" --skip-existing --threads \"$SLURM_CPUS_PER_TASK\"\n";
    return script.str();
}

}  // namespace vozezuva::cli
