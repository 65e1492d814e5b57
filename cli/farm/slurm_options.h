// The Slurm settings submit passes on: partition, time limit and CPUs per task.
// Each is checked against the syntax Slurm accepts, so a mistake is reported
// here, naming the value, rather than by sbatch after the files are written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vozezuva::cli {

// A partition name, or several separated by commas: letters, digits, '_', '-',
// '.'.
std::string parsePartition(std::string_view option, std::string_view text);

// A time limit: MINUTES, MINUTES:SECONDS, HOURS:MINUTES:SECONDS, DAYS-HOURS,
// DAYS-HOURS:MINUTES or DAYS-HOURS:MINUTES:SECONDS, or UNLIMITED.
std::string parseTimeLimit(std::string_view option, std::string_view text);

}  // namespace vozezuva::cli
