// Reading input files in a child process. The image libraries are the part of
// the command that parses outside data, and some of their readers can hang,
// crash or print on the process's standard error whatever the file holds. Each
// read therefore runs in a worker process of its own (reader_server.h): a
// reader that takes longer than the time limit is killed and the read fails, a
// reader that crashes fails the read instead of the run, and what the
// libraries print goes into the one-line error (or a warning when the read
// worked) instead of the terminal. The worker sends back the header and the
// pixels in the file's type; the header is checked again here before the buffer
// for the pixels is made.
//
// The worker's answer on its standard output is a list of records, each a kind
// byte, a 64-bit little-endian length and that many bytes:
//   'F' the reader's format name, 'H' a header (as XML), 'A' a binary
//   attribute of that header (the XML does not keep every byte of those),
//   'P' the pixels of the header before it, 'E' the one-line error of a read.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>
#include <vector>

#include "cli/io/image_file.h"
#include "cli/io/image_header.h"

namespace vozezuva::cli {

struct ReaderSettings {
    ReadLimits limits;
    double timeLimitSeconds = 120.0;
};

// readImageParts, readImage, and readImageHeader of each path, in a worker.
// Throw UsageError "<path>: <reason>".
struct IsolatedImage {
    std::vector<OIIO::ImageBuf> parts;
    std::string formatName;
};
IsolatedImage readImagePartsIsolated(const std::string &path, const ReaderSettings &settings);
OIIO::ImageBuf readImageIsolated(const std::string &path, const ReaderSettings &settings);
std::vector<cli::ImageHeader> readHeadersIsolated(const std::vector<std::string> &paths,
                                                 const ReaderSettings &settings);

// The worker's side (also `vozezuva read-image`, to try a file by hand): reads
// the files and writes the records on standard output.
// With `headersOnly`, one 'H' per path up to the first error; otherwise 'F',
// then 'H' and 'P' for each part of the one path. Returns the exit status.
int serveImageRead(const std::vector<std::string> &paths, bool headersOnly,
                   const ReadLimits &limits);

}  // namespace vozezuva::cli
