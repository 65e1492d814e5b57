// Outputs appear whole or not at all. Every file is first made complete in
// memory (image writers encode to memory, so no library writes to disk or can
// end the process on a write error), then written to a temporary file in its
// target folder (temporary_file.h) with every step checked: each write to its
// last byte, fsync, close, the rename over the target, and the fsync of the
// folder that makes the rename last. A failure at any step removes the
// temporary file and leaves whatever was under the target name before; the
// error names the target and the system's reason. An input file is never the
// target of a write.
#pragma once

#include <OpenImageIO/filesystem.h>

#include <functional>
#include <string>
#include <vector>

#include "standin/image.h"

namespace vozezuva::cli {

// Throws UsageError naming the folder and the system's reason when the folder
// that would hold `path` does not exist or a file cannot be created in it (it
// is tried), or when `path` is itself a folder.
void requireOutputFolder(const std::string &path);

// Throws UsageError when `output` names the same file as `input` (by any
// spelling of the path, links included).
void refuseOverwritingInput(const std::string &input, const std::string &output);

// Throws RuntimeFailure "<path>: <reason>".
void writeBytesAtomically(const std::string &path, const std::vector<unsigned char> &bytes);

// The step that encodes a file: it writes into `memory` (an ImageOutput's
// set_ioproxy), or, for a writer that cannot, into the file `filePath`, which
// lies in a private folder (mode 0700) beside the output. Either way the bytes
// then go through writeBytesAtomically.
using EncodeStep = std::function<void(const std::string &filePath, OIIO::Filesystem::IOProxy &memory)>;
void writeEncodedAtomically(const std::string &path, const EncodeStep &encode);

void writeImageAtomically(const std::string &path, const standin::Image &image);
void writeTextAtomically(const std::string &path, const std::string &text);

}  // namespace vozezuva::cli
