/*
 * Decides from channel names and the reader's alpha hint which channels are the colour and the
 * alpha, then lists the plate's channels in a fixed order. findChannelLayout tries named R, G and
 * B first and falls back to grey or to file position; what is left over goes to others.
 * plateChannelOrder and plateChannelNames walk that layout in the same sequence, so entry k of one
 * describes entry k of the other.
 */
#include "cli/plates/channel_layout.h"

#include <algorithm>
#include <map>

#include "cli/cli_error.h"

namespace vozezuva::cli::plates {
namespace {

int indexOf(const std::vector<std::string> &names, const std::string &name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// Judges the part after the last dot, case-sensitively, so "diffuse.A" counts as alpha and "ALPHA"
// does not.
bool isAlphaName(const std::string &name) {
    const std::size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(dot + 1);
    return base == "A" || base == "Alpha" || base == "a";
}

// Layouts with named colour in `layer` ("" or "diffuse."), or none.
bool namedColour(const std::vector<std::string> &names, const std::string &layer,
                 ChannelLayout &layout) {
    // The layout is written after all three are found, so a failed try leaves it as it was for the
    // next one; alpha becomes -1 when the layer has no A.
    const int red = indexOf(names, layer + "R");
    const int green = indexOf(names, layer + "G");
    const int blue = indexOf(names, layer + "B");
    if (red < 0 || green < 0 || blue < 0) return false;
    layout.colour[0] = red;
    layout.colour[1] = green;
    layout.colour[2] = blue;
    layout.alpha = indexOf(names, layer + "A");
    layout.layer = layer;
    return true;
}

}  // namespace

ChannelLayout findChannelLayout(const std::vector<std::string> &names, int alphaHint,
                                const std::string &path) {
    ChannelLayout layout;
    const int count = static_cast<int>(names.size());
    if (count == 0) throw UsageError("cannot read image " + path + ": it has no channels");

    bool found = namedColour(names, "", layout);
    if (!found) {
        // Layers that hold R, G and B, by prefix; use one only when it is the only one.
        std::map<std::string, int> layers;
        for (const std::string &name : names) {
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos && name.substr(dot + 1) == "R") {
                // The key keeps its dot, so "diffuse.R" counts under "diffuse." and namedColour
                // can append R, G and B to it. Layers enter by their R alone; two such layers
                // leave the choice to the fallback below.
                ++layers[name.substr(0, dot + 1)];
            }
        }
        if (layers.size() == 1) found = namedColour(names, layers.begin()->first, layout);
    }
    // The reader's hint stands in for a missing A unless it is out of range or points at a colour
    // channel.
    if (found && layout.alpha < 0 && alphaHint >= 0 && alphaHint < count &&
        alphaHint != layout.colour[0] && alphaHint != layout.colour[1] &&
        alphaHint != layout.colour[2]) {
        layout.alpha = alphaHint;
    }
    if (!found) {
        if (alphaHint < 0 || alphaHint >= count) {
            alphaHint = -1;
            for (int c = 0; c < count; ++c) {
                if (isAlphaName(names[c])) alphaHint = c;
            }
        }
        std::vector<int> candidates;
        for (int c = 0; c < count; ++c) {
            if (c != alphaHint) candidates.push_back(c);
        }
        const int grey = indexOf(names, "Y");
        // "Y" wins even among many channels. With names Y, A and no hint, alphaHint becomes 1 and
        // channel 0 serves as grey.
        if (grey >= 0 || candidates.size() == 1) {
            const int channel = grey >= 0 ? grey : candidates.front();
            layout.colour[0] = layout.colour[1] = layout.colour[2] = channel;
            layout.grey = true;
        } else if (candidates.size() >= 3) {
            // With four channels and alpha at 0, the colour is 1, 2, 3.
            std::copy(candidates.begin(), candidates.begin() + 3, layout.colour);
        } else {
            // Reached with no candidate, such as a lone A, or with two and no Y.
            throw UsageError("cannot read image " + path + ": " + std::to_string(count) +
                             " channels, none of them colour; allowed grey, RGB or RGBA "
                             "images, with any further channels");
        }
        layout.alpha = alphaHint;
    }
    for (int c = 0; c < count; ++c) {
        const bool used = c == layout.alpha || c == layout.colour[0] || c == layout.colour[1] ||
                          c == layout.colour[2];
        if (!used) layout.others.push_back(c);
    }
    return layout;
}

std::vector<int> plateChannelOrder(const ChannelLayout &layout) {
    // A grey file with channels Y, A, Z gives 0, 0, 0, 1, 2: the grey index repeats to fill three
    // colour entries.
    std::vector<int> order(layout.colour, layout.colour + 3);
    if (layout.alpha >= 0) order.push_back(layout.alpha);
    order.insert(order.end(), layout.others.begin(), layout.others.end());
    return order;
}

std::vector<std::string> plateChannelNames(const ChannelLayout &layout,
                                           const std::vector<std::string> &names) {
    std::vector<std::string> result;
    if (layout.grey) {
        // "Y" becomes R, G, B; a grey channel of a layer ("mask.Y") becomes that layer's.
        const std::string &grey = names[layout.colour[0]];
        const std::size_t dot = grey.rfind('.');
        const std::string layer = dot == std::string::npos ? "" : grey.substr(0, dot + 1);
        result = {layer + "R", layer + "G", layer + "B"};
    } else {
        for (int c : layout.colour) result.push_back(names[c]);
    }
    if (layout.alpha >= 0) result.push_back(names[layout.alpha]);
    for (int c : layout.others) result.push_back(names[c]);
    return result;
}

}  // namespace vozezuva::cli::plates
