// Between a plate and the 8-bit image the module renders, both ways.
//
// Towards the module: colour is unpremultiplied where alpha is associated,
// converted to the working encoding, and quantised to the bytes the host would
// hand the module. Back: the plate gets the module's change, (result -
// quantised) / 255 per channel in the working encoding, converted back and
// premultiplied again. A colour channel whose result byte equals its quantised
// byte is never written, so it keeps its exact value in every pixel type: a
// render at strength 0 gives the plate back bit for bit. Where associated alpha
// is 0 the colour stays as it was.
//
// A plate that already holds the module's bytes (8-bit, working encoding,
// unassociated alpha) skips all of this: the module sees its bytes and the
// result bytes are the output, exactly as before plates were deep.
//
// Both directions run in bands of rows on OpenImageIO's threads; `threads` 0
// uses every processor, 1 the calling thread only. Each pixel's result depends
// on that pixel alone, so the band split and `loops` (plate_lanes.h) never
// change a bit. The common half plates (RGBA and RGB) go both ways eight
// pixels at a time in registers: module_lanes.h on the way in, result_lanes.h
// on the way back, which takes the new colour mostly from a quadratic per
// result byte (result_curve.h). Every other layout, the pixels past a row's
// last eight and the plain loops take pieces of 256 pixels held as one array
// per channel, where the steps and the colour curves run one value or eight at
// a time (piece_steps.h; the way back's colour of a piece is
// changed_colour.h's). The working values the bytes were quantised from are
// kept in the frame for the way back (12 bytes a pixel): reading them costs
// less than converting the plate to the working encoding a second time, the
// dearest step of the path. A frame filled again for the next plate of the
// same size keeps its buffers, so a sequence does not fault in fresh pages (and
// have the kernel clear them) every frame.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <cstddef>
#include <deque>
#include <new>
#include <vector>

#include "cli/plates/plate.h"
#include "cli/plates/frame/plate_lanes.h"
#include "standin/image.h"

namespace vozezuva::cli::plates {

// Memory on 64-byte lines, so that whole rows of working values can be written
// past the caches (the next read of them is long after, once the module has
// rendered the frame).
template <class T>
struct LineAligned {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};
    LineAligned() = default;
    template <class U>
    LineAligned(const LineAligned<U> &) {}
    T *allocate(std::size_t count) { return static_cast<T *>(::operator new(count * sizeof(T), kAlignment)); }
    void deallocate(T *values, std::size_t) { ::operator delete(values, kAlignment); }
    template <class U>
    bool operator==(const LineAligned<U> &) const { return true; }
    template <class U>
    bool operator!=(const LineAligned<U> &) const { return false; }
};

// Working values of red, green and blue from row `firstRow` on, each row three
// arrays of `width` floats.
struct WorkingRows {
    float *values = nullptr;
    int firstRow = 0;
    int width = 0;
    float *row(int y, int channel) const {
        return values + (static_cast<std::size_t>(y - firstRow) * 3 + static_cast<std::size_t>(channel)) *
                            static_cast<std::size_t>(width);
    }
};

// The working values of one band's own rows from row `first` on, kept from
// the way in to the way back while the module renders the band (plate_render.h);
// `first` -1 when no band holds them.
struct BandWorking {
    int first = -1;
    std::vector<float, LineAligned<float>> values;
};

struct ModuleFrame {
    standin::Image image;  // what the module renders: alpha, red, green, blue bytes
    // The working values of red, green and blue that `image` was quantised from,
    // row by row, each row three arrays of `image.width` floats; empty where the
    // plate holds the module's bytes.
    std::vector<float, LineAligned<float>> working;

    // A render band by band keeps the working values of the bands in flight
    // here instead, a few bands' worth, kept from frame to frame.
    std::deque<BandWorking> bands;

    // Written by the way in, read by the way back; `working` itself keeps its size.
    WorkingRows workingRows() const {
        return {working.empty() ? nullptr : const_cast<float *>(working.data()), 0, image.width};
    }
};

ModuleFrame moduleFrame(const Plate &plate, int threads = 0, Loops loops = Loops::Fastest);
// The same into `frame`, whose buffers are kept where their size is right.
void fillModuleFrame(const Plate &plate, ModuleFrame &frame, int threads = 0, Loops loops = Loops::Fastest);
// The module's bytes alone into `frame`, without the working values, for a
// render whose output is the module's 8-bit result (ResultDepth::EightBit),
// which never reads them.
void fillModuleBytes(const Plate &plate, ModuleFrame &frame, int threads = 0, Loops loops = Loops::Fastest);
// The module's bytes alone, for a frame whose result is not added back (the
// preview shows the module's own result).
standin::Image moduleImage(const Plate &plate, int threads = 0);

enum class ResultDepth {
    Plate,     // the plate plus the module's change, at the plate's precision
    EightBit,  // the module's 8-bit result itself, as in a host's 8-bit project
};

// Adds the module's `result` for `frame` (made from this plate, unchanged since)
// to the plate's first part in place,
// in the plate's pixel type, colour space and alpha meaning; channels other
// than colour and alpha, windows and metadata are untouched. (A plate that
// renders several frames is copied first.) In the plate's own depth only the
// colour channels whose byte the module changed are written; where associated
// alpha is 0 none is.
void addModuleResult(Plate &plate, const ModuleFrame &frame, const standin::Image &result,
                     ResultDepth depth, int threads = 0, Loops loops = Loops::Fastest);

// The two directions over rows [y0, y1) alone, for a caller that runs them band
// by band around the module's render (plate_render.h), on the calling thread,
// for a plate that does not hold the module's bytes. The way in writes the
// module's bytes of those rows into `image` (unless it is null) and their
// working values into `working`; the way back adds `result`'s change over
// `before` in the plate's own depth, from those working values.
void toModuleRows(const Plate &plate, standin::Image *image, const WorkingRows &working, int y0, int y1,
                  Loops loops = Loops::Fastest);
void addResultRows(Plate &plate, const standin::Image &before, const standin::Image &result,
                   const WorkingRows &working, int y0, int y1, Loops loops = Loops::Fastest);

}  // namespace vozezuva::cli::plates
