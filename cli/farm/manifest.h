// The manifest a farm task writes beside its outputs when it is done: which
// frames it delivered, the file of each with its SHA-256, and what made them
// (the command's version, the module's file, version and SHA-256, the project
// file and the look it held). verify compares a delivered sequence with these.
//
// One manifest per chunk, named after the chunk's frames
// ("noisy.frames-0005-0009.manifest.json" for frames 5-9 of noisy.####.png), so
// the tasks of one job never write the same file, and a chunk rendered again
// replaces its own manifest. File names inside are relative to the manifest's
// folder, so a delivery can be moved as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/farm/chunk.h"
#include "cli/options/frame_pattern.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli {

struct ManifestFrame {
    int32_t frame = 0;
    std::string file;  // name in the manifest's folder
    std::string sha256;
};

struct Manifest {
    std::string commandVersion;
    std::string modulePath;
    std::string moduleVersion;  // as global set-up returned it, "0x00080E00"
    std::string moduleSha256;
    std::optional<std::string> paramsFile;  // the --params file, when there was one
    std::optional<std::string> paramsSha256;
    std::string lookText;  // the project file text of the parameters rendered with
    std::string output;    // the output pattern as given
    FrameRange range;      // the range the chunks split
    Chunk chunk;
    std::vector<ManifestFrame> frames;
};

// The manifest's path for the chunk of `output` that holds `frames`.
std::string manifestPath(const FramePattern &output, const FrameRange &frames);

// The manifests of `output` in its folder, sorted by name.
std::vector<std::string> findManifests(const FramePattern &output);

std::string manifestText(const Manifest &manifest);

// Reads the frames of a manifest (the rest is for people). Throws UsageError
// naming the file and what is wrong.
std::vector<ManifestFrame> readManifestFrames(const std::string &path);

}  // namespace vozezuva::cli
