// Hands a batch script to Slurm: runs `sbatch --parsable SCRIPT` directly
// (found on PATH, its arguments an argument vector, never through a shell) and
// reads the job id it prints.
#pragma once

#include <string>

namespace vozezuva::cli {

// The job id. Throws RuntimeFailure with sbatch's own message when it cannot be
// run, fails, or prints no job id.
std::string runSbatch(const std::string &scriptPath);

}  // namespace vozezuva::cli
