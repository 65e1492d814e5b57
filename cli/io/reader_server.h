// The process that starts image readers. Starting the command afresh for every
// read costs about a quarter of a second (the image library brings hundreds of
// shared libraries), so the command forks one small server process the first
// time it reads, while it runs no render threads yet, and the server forks a
// worker for each read: a copy of a single-threaded process, in which the image
// library runs as safely as in a new one, ready within a millisecond.
//
// Each request carries the pipes of the worker's standard output and error and
// a status pipe. The server writes the worker's process id on the status pipe
// when it starts and its wait status when it ends. The server ends with the
// command (its end of the socket closes, and the kernel kills it when the
// command dies); workers end with the server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vozezuva::cli {

struct ReaderWorker {
    pid_t pid = -1;
    int out = -1;     // the worker's standard output (records)
    int err = -1;     // its standard error (what the libraries print)
    int status = -1;  // the wait status, 4 bytes, once it has ended
};

// Starts a worker that runs serveImageRead(paths, headersOnly, memoryLimit).
// Throws RuntimeFailure with the system's reason when it cannot.
ReaderWorker startReaderWorker(const std::vector<std::string> &paths, bool headersOnly,
                               uint64_t memoryLimit);

}  // namespace vozezuva::cli
