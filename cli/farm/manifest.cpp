/*
 * Names, finds, writes and reads the JSON manifests of a rendered sequence. The writer and the
 * search build file names from the same stem and suffix, so a change to either must reach both or
 * finished chunks are no longer found. The reader accepts only the format name and version that
 * the writer puts in, and takes just the frame list from the document. What it cannot accept ends
 * in refuse, which throws, so the checks need no return after them.
 */
#include "cli/farm/manifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "cli/cli_error.h"

namespace vozezuva::cli {
namespace {

constexpr const char *kFormat = "vozezuva-manifest";
constexpr int kVersion = 1;
constexpr const char *kSuffix = ".manifest.json";

using Json = nlohmann::ordered_json;

// The name's start shared by every manifest of a sequence ("noisy.frames-" for
// noisy.####.png, "frames-" for ####.png).
std::string manifestStem(const FramePattern &output) {
    const std::string name = output.sequenceName();
    return name.empty() ? "frames-" : name + ".frames-";
}

std::string padded(int32_t frame) {
    // 5 becomes "0005"; 12345 is already longer than four digits and stays as it is.
    std::string digits = std::to_string(frame);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

Json optionalText(const std::optional<std::string> &text) {
    return text ? Json(*text) : Json(nullptr);
}

[[noreturn]] void refuse(const std::string &path, const std::string &why) {
    throw UsageError(path + ": " + why + "; allowed a manifest that a render with --chunk wrote");
}

}  // namespace

std::string manifestPath(const FramePattern &output, const FrameRange &frames) {
    // The directory is joined without a separator, so it must be empty or end with one.
    return output.directory() + manifestStem(output) + padded(frames.first) + "-" +
           padded(frames.last) + kSuffix;
}

std::vector<std::string> findManifests(const FramePattern &output) {
    namespace fs = std::filesystem;
    const std::string stem = manifestStem(output);
    const std::string suffix = kSuffix;
    std::vector<std::string> paths;
    std::error_code error;
    const fs::path folder = output.directory().empty() ? fs::path(".") : fs::path(output.directory());
    // The error_code overloads do not throw: a folder that is missing or cannot be opened gives an
    // empty list, and an error while stepping ends the search with the names found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Something must stand between stem and suffix. This also keeps the subtraction in the
        // suffix test from wrapping below zero.
        if (name.size() <= stem.size() + suffix.size()) continue;
        // The stem must match from the first character, so a search for ####.png (stem "frames-")
        // passes over "noisy.frames-0005-0009.manifest.json".
        if (name.compare(0, stem.size(), stem) != 0) continue;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        if (!it->is_regular_file(error)) continue;
        // Built from the directory as given, not from the "." used for the search, so paths in the
        // current folder carry no "./".
        paths.push_back(output.directory() + name);
    }
    // Text order equals frame order only while the numbers have equally many digits: "10000" sorts
    // before "9999".
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string manifestText(const Manifest &manifest) {
    Json frames = Json::array();
    for (const ManifestFrame &frame : manifest.frames) {
        frames.push_back({{"frame", frame.frame}, {"file", frame.file}, {"sha256", frame.sha256}});
    }
    const FrameRange chunkRange = chunkFrames(manifest.range, manifest.chunk);
    // A braced list becomes a JSON object only when each element is a pair that starts with a
    // string; any other element would turn it into an array. Keys are written in the order given
    // here. The look is embedded as JSON rather than as a quoted string, so lookText must parse,
    // or this throws.
    Json document = {
        {"format", kFormat},
        {"version", kVersion},
        {"command", {{"name", "vozezuva"}, {"version", manifest.commandVersion}}},
        {"module",
         {{"file", manifest.modulePath},
          {"version", manifest.moduleVersion},
          {"sha256", manifest.moduleSha256}}},
        {"parameters",
         {{"file", optionalText(manifest.paramsFile)}, {"sha256", optionalText(manifest.paramsSha256)}}},
        {"output", manifest.output},
        {"chunk",
         {{"index", manifest.chunk.index},
          {"count", manifest.chunk.count},
          {"first", chunkRange.first},
          {"last", chunkRange.last},
          {"of", {{"first", manifest.range.first}, {"last", manifest.range.last}}}}},
        {"frames", frames},
        {"look", Json::parse(manifest.lookText)},
    };
    return document.dump(2) + "\n";
}

std::vector<ManifestFrame> readManifestFrames(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) refuse(path, "cannot be read");
    std::ostringstream text;
    text << stream.rdbuf();
    // With exceptions turned off, malformed or empty text yields a discarded value, which the next
    // line refuses with the file's name.
    const Json document = Json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) refuse(path, "not JSON");
    const auto format = document.find("format");
    if (format == document.end() || *format != kFormat) {
        refuse(path, "its format is not " + std::string(kFormat));
    }
    const auto version = document.find("version");
    if (version == document.end() || *version != kVersion) {
        refuse(path, "its version is not " + std::to_string(kVersion));
    }
    const auto found = document.find("frames");
    if (found == document.end() || !found->is_array()) refuse(path, "it has no list of frames");
    std::vector<ManifestFrame> frames;
    for (const Json &entry : *found) {
        // The order matters: operator[] on a const object requires the key to exist, so contains
        // comes before each access.
        const bool shaped = entry.is_object() && entry.contains("frame") &&
                            entry["frame"].is_number_integer() && entry.contains("file") &&
                            entry["file"].is_string() && entry.contains("sha256") &&
                            entry["sha256"].is_string();
        if (!shaped) refuse(path, "a frame entry is not {frame, file, sha256}");
        // Read as 64 bits and checked before narrowing, so that 4294967296 is refused rather than
        // turned into frame 0.
        const int64_t frame = entry["frame"].get<int64_t>();
        if (frame < 0 || frame > std::numeric_limits<int32_t>::max()) {
            refuse(path, "frame " + std::to_string(frame) + " is out of range");
        }
        frames.push_back({static_cast<int32_t>(frame), entry["file"].get<std::string>(),
                          entry["sha256"].get<std::string>()});
    }
    return frames;
}

}  // namespace vozezuva::cli
