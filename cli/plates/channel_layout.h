// Which channels of a file are the colour and the alpha the module works on.
// Compositors name them R, G, B and A, or put them in a layer (diffuse.R ...);
// grey files have one colour channel (Y). Every other channel (depth, AOVs,
// further layers) is carried through untouched.
#pragma once

#include <string>
#include <vector>

namespace vozezuva::cli::plates {

struct ChannelLayout {
    // Indices in the file of red, green and blue; a grey file names its one
    // colour channel three times.
    int colour[3] = {0, 1, 2};
    int alpha = -1;             // -1: no alpha channel (the module sees opaque alpha)
    bool grey = false;
    std::vector<int> others;    // every remaining channel, in file order
    std::string layer;          // "diffuse." when the colour is a layer's; else empty
};

// The layout of a file with these channel names; `alphaHint` is the alpha
// channel the reader named (-1 when none). Preference: the plain R, G, B (and
// A); else the one layer that has R, G and B; else a single channel (Y) as
// grey; else the first three channels that are not alpha. Throws UsageError
// (naming `path`) when the file has no channel the module could work on.
ChannelLayout findChannelLayout(const std::vector<std::string> &names, int alphaHint,
                                const std::string &path);

// The channel order of the plate as the command holds it: red, green, blue,
// alpha when there is one, then the others; for a grey file the grey channel
// three times. The names the output gets, the same way: a grey channel
// becomes R, G and B of its layer (hue noise adds colour).
std::vector<int> plateChannelOrder(const ChannelLayout &layout);
std::vector<std::string> plateChannelNames(const ChannelLayout &layout,
                                           const std::vector<std::string> &names);

}  // namespace vozezuva::cli::plates
