/*
 * Compares the frames on disk with what the manifests say about them. verifySequence first gathers
 * the entries of the manifests into one map by frame, then walks the range and runs checkFrame on
 * each frame with its entries. Unreadable manifests and failed frames are collected in the report,
 * so one of them does not hide the others.
 */
#include "cli/farm/verify.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "cli/farm/manifest.h"
#include "cli/farm/sha256.h"
#include "cli/io/image_file.h"

namespace vozezuva::cli {
namespace {

namespace fs = std::filesystem;

struct Listing {
    std::string manifest;  // the manifest's file name
    std::string sha256;
};

// Every manifest entry for a file of the sequence, by frame. An entry for
// another file name (another padding, another sequence) does not count.
std::map<int32_t, std::vector<Listing>> readListings(const FramePattern &pattern,
                                                     VerifyReport &report) {
    std::map<int32_t, std::vector<Listing>> listings;
    for (const std::string &path : findManifests(pattern)) {
        try {
            const std::string name = fs::path(path).filename().string();
            for (const ManifestFrame &entry : readManifestFrames(path)) {
                // Only the last path component is compared, so entry.file has to be a bare file
                // name.
                if (fs::path(pattern.pathFor(entry.frame)).filename() != entry.file) continue;
                // Several manifests may list one frame; all their entries are kept for checkFrame
                // to compare. A frame in the map therefore has at least one.
                listings[entry.frame].push_back({name, entry.sha256});
            }
        } catch (const std::exception &error) {
            report.manifestProblems.push_back(error.what());
        }
    }
    return listings;
}

// What is wrong with one frame, or empty when nothing is.
std::string checkFrame(const std::string &path, const std::vector<Listing> *listed) {
    std::error_code error;
    // With the error argument a failed lookup gives false instead of throwing, so it also reads as
    // missing.
    if (!fs::is_regular_file(path, error)) return "missing";
    try {
        // The decoded image is dropped; only whether decoding throws counts.
        readImageFile(path);
    } catch (const std::exception &decode) {
        return "does not decode (" + std::string(decode.what()) + ")";
    }
    if (listed == nullptr) return "listed in no manifest";
    // Repeated entries with the same digest are accepted. If three entries list aa, aa and bb, the
    // first and third are named; past this loop the front entry speaks for them all.
    for (const Listing &other : *listed) {
        if (other.sha256 != listed->front().sha256) {
            return "listed with different SHA-256s by " + listed->front().manifest + " and " +
                   other.manifest + " (remove the stale one)";
        }
    }
    const std::optional<std::string> digest = sha256OfFile(path);
    if (!digest) return "cannot be read";
    // Compared as text, so a manifest has to list lowercase digits, as hexOf writes them.
    if (*digest != listed->front().sha256) {
        return "wrong: SHA-256 " + *digest + ", but " + listed->front().manifest + " lists " +
               listed->front().sha256;
    }
    return "";
}

}  // namespace

VerifyReport verifySequence(const FramePattern &pattern, const FrameRange &range) {
    VerifyReport report;
    report.frames = range.count();
    const auto listings = readListings(pattern, report);
    // The 64-bit counter can step past last even when last is the largest int32_t.
    for (int64_t frame = range.first; frame <= range.last; ++frame) {
        const auto number = static_cast<int32_t>(frame);
        const std::string path = pattern.pathFor(number);
        const auto listed = listings.find(number);
        std::string what = checkFrame(path, listed == listings.end() ? nullptr : &listed->second);
        if (!what.empty()) report.problems.push_back({number, path, std::move(what)});
    }
    return report;
}

}  // namespace vozezuva::cli
