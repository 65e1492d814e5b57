/*
 * Decodes images in a separate worker process and carries the answer back over a pipe, so a crash
 * or a hang in an image library becomes an error for that file. The worker side, serveImageRead,
 * writes records to standard output: a kind byte, an eight-byte length and the payload. The parent
 * side holds a ReaderChild, checks that the kinds come in the expected order and rebuilds headers
 * and pixels from them. The kinds are 'F' format name, 'H' header XML, 'A' binary attribute, 'P'
 * pixels and 'E' error text. A complete answer still needs finish, which checks the exit status.
 */
#include "cli/io/reader_process.h"
#include "cli/io/image_header.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "cli/cli_error.h"
#include "cli/io/library_errors.h"
#include "cli/io/reader_server.h"
#include "cli/limits/memory_budget.h"
#include "cli/session/warnings.h"

namespace vozezuva::cli {
namespace {

using Clock = std::chrono::steady_clock;

// What the libraries may print is kept up to this size; the rest is dropped.
constexpr std::size_t kMaxChatter = 4096;
// Header reads go to one worker in batches of about this much path text, inside
// what one request to the reader server holds.
constexpr std::size_t kBatchArgumentBytes = 128 * 1024;
// How long an ended worker's status may take to arrive from the server.
constexpr int kStatusWaitMs = 10000;

// Returns 0 or an errno value. A pipe may take part of the data, so the loop advances by what was
// written; EIO stands in when a write makes no progress and errno is 0.
int writeAllTo(int fd, const void *data, std::size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return errno != 0 ? errno : EIO;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

void sendRecord(char kind, const void *data, uint64_t size) {
    unsigned char head[9];
    head[0] = static_cast<unsigned char>(kind);
    // Lowest byte first, matching nextRecord: a size of 300 (0x012C) is sent as 2C 01 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i) head[1 + i] = static_cast<unsigned char>(size >> (8 * i));
    if (writeAllTo(STDOUT_FILENO, head, sizeof head) != 0 ||
        writeAllTo(STDOUT_FILENO, data, size) != 0) {
        ::_exit(kExitRuntimeFailure);  // the reading side is gone
    }
}

void sendText(char kind, const std::string &text) { sendRecord(kind, text.data(), text.size()); }

// The XML of a header keeps text and numbers, but not every byte of binary
// metadata (an ICC profile, EXIF blocks): those follow as 'A' records, each
// the name, a NUL, the type, a NUL and the raw bytes.
void sendBinaryAttributes(const cli::ImageHeader &header) {
    for (const OIIO::ParamValue &value : header.extra_attribs) {
        const OIIO::TypeDesc type = value.type();
        // Strings already travel in the XML, and a pointer means nothing in another process.
        // Attributes of several values are left out because the payload below carries type.size()
        // bytes, the size of a single value.
        if (type.basetype == OIIO::TypeDesc::STRING || type.basetype == OIIO::TypeDesc::PTR ||
            value.nvalues() != 1) {
            continue;
        }
        std::string payload = value.name().string() + '\0' + type.c_str() + '\0';
        payload.append(static_cast<const char *>(value.data()), type.size());
        sendText('A', payload);
    }
}

// Sets one attribute of an 'A' record; false when it is malformed.
bool applyBinaryAttribute(const std::string &payload, cli::ImageHeader &header) {
    // Only the first two NULs separate fields; the raw bytes after them may contain more.
    const std::size_t nameEnd = payload.find('\0');
    if (nameEnd == std::string::npos) return false;
    const std::size_t typeEnd = payload.find('\0', nameEnd + 1);
    if (typeEnd == std::string::npos) return false;
    const OIIO::TypeDesc type(payload.substr(nameEnd + 1, typeEnd - nameEnd - 1));
    // The length must match the type exactly, because attribute() reads type.size() bytes from the
    // payload without knowing where it ends.
    if (type.basetype == OIIO::TypeDesc::UNKNOWN || type.basetype == OIIO::TypeDesc::STRING ||
        type.basetype == OIIO::TypeDesc::PTR || payload.size() - typeEnd - 1 != type.size()) {
        return false;
    }
    header.attribute(payload.substr(0, nameEnd), type, payload.data() + typeEnd + 1);
    return true;
}

// One running `vozezuva read-image` and the two pipes of its answer.
class ReaderChild {
public:
    // Starts the worker and takes over its pipes. A failed start is reported as an error of the
    // file, and the time limit begins once the worker has been started.
    ReaderChild(const std::string &path, const ReaderSettings &settings,
                const std::vector<std::string> &paths, bool headersOnly)
        : path_(path), settings_(settings) {
        try {
            const ReaderWorker worker =
                startReaderWorker(paths, headersOnly, settings.limits.memoryBytes);
            pid_ = worker.pid;
            out_ = worker.out;
            err_ = worker.err;
            statusPipe_ = worker.status;
        } catch (const RuntimeFailure &failure) {
            throw UsageError(path_ + ": " + failure.what());
        }
        restartClock();
    }

    // Covers the paths where an exception leaves the worker running. After finish or another reap
    // pid_ is -1, so only the pipes are closed.
    ~ReaderChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        closePipes();
    }

    // Reads the next record's kind and length; false when the child ended its
    // answer there.
    bool nextRecord(char &kind, uint64_t &size) {
        unsigned char head[9];
        // The output may end before the first header byte, which is the normal end of an answer;
        // an end after one to eight bytes is a failure.
        if (!readExact(head, sizeof head, true)) return false;
        kind = static_cast<char>(head[0]);
        size = 0;
        for (int i = 0; i < 8; ++i) size |= static_cast<uint64_t>(head[1 + i]) << (8 * i);
        return true;
    }

    std::string readText(uint64_t size) {
        // The length comes from the worker, so it is bounded at 1 GiB before memory is allocated
        // for it. Pixels go through readInto and are not bound by this.
        if (size > (uint64_t{1} << 30)) fail("the image reader sent a malformed answer");
        std::string text(static_cast<std::size_t>(size), '\0');
        readExact(text.data(), text.size(), false);
        return text;
    }

    // The file the next answers are about (header reads go in batches).
    void setPath(const std::string &path) { path_ = path; }

    // Writes size bytes to data, so the caller must first have compared the size with its buffer.
    void readInto(void *data, uint64_t size) { readExact(data, static_cast<std::size_t>(size), false); }

    // Waits for the child, which must have ended well. What the libraries
    // printed on a read that worked becomes a warning.
    void finish() {
        // The status is checked before the output is judged complete, since a worker that died
        // between two records leaves the same end of output as one that finished.
        const int status = reap();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(howItEnded(status));
        drainChatter();
        if (!chatter_.empty()) warnOnce(path_ + ": " + oneLine(chatter_));
    }

    // The error for the file: `reason`, and what the libraries printed.
    [[noreturn]] void fail(const std::string &reason) {
        drainChatter();
        // Texts from an 'E' record usually begin with the path already; the rfind at position 0 is
        // a starts-with test that avoids naming it twice.
        std::string message = reason.rfind(path_ + ": ", 0) == 0 ? reason : path_ + ": " + reason;
        if (!chatter_.empty()) message += " (" + oneLine(chatter_) + ")";
        throw UsageError(message);
    }

private:
    [[noreturn]] void failSystem(const std::string &what) {
        throw UsageError(path_ + ": " + what + ": " + std::strerror(errno));
    }

    // Called again after each successful read of the answer, so the limit bounds the silence
    // between two pieces of output, not the whole read. With a limit of 10 s, a worker that sends
    // something every 8 s may run for longer than 10 s in total.
    void restartClock() {
        deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(settings_.timeLimitSeconds));
    }

    // Fills `data` from the child's standard output while collecting its
    // standard error. Returns false at the end of the output when `endAllowed`
    // and nothing was read yet.
    bool readExact(void *data, std::size_t size, bool endAllowed) {
        auto *target = static_cast<unsigned char *>(data);
        std::size_t got = 0;
        while (got < size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) stopForTime();
            // Standard error is watched too, because a worker blocked on a full error pipe would
            // stop sending its answer. Once that pipe is closed, err_ is -1 and only the first
            // entry is passed to poll.
            pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            const nfds_t count = err_ >= 0 ? 2 : 1;
            // Waiting at most a minute at a time keeps the value inside an int for long limits;
            // the loop then looks at the deadline again.
            const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000 * 60)));
            if (ready < 0) {
                if (errno == EINTR) continue;
                failSystem("cannot read the image reader's answer");
            }
            if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) readChatter();
            // A hang-up counts as readable: data may still be in the pipe, and after it read
            // returns 0, which is handled as the end.
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::read(out_, target + got, size - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                failSystem("cannot read the image reader's answer");
            }
            if (n == 0) {
                if (got == 0 && endAllowed) return false;
                // The output stopped inside a record or where one was required, so the worker's
                // exit status supplies the reason.
                fail(howItEnded(reap()));
            }
            got += static_cast<std::size_t>(n);
            restartClock();
        }
        return true;
    }

    // Goes on reading once the kept text is full and drops the excess, so that the worker does not
    // stall on its error pipe. End of file or a read error closes the descriptor, which also ends
    // the loop in drainChatter.
    void readChatter() {
        char buffer[4096];
        const ssize_t n = ::read(err_, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(err_);
            err_ = -1;
            return;
        }
        if (chatter_.size() < kMaxChatter) {
            chatter_.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), kMaxChatter - chatter_.size()));
        }
    }

    // Reads what the libraries printed up to the end of the child's standard
    // error (the child ends right after an answer), within the time limit.
    void drainChatter() {
        while (err_ >= 0) {
            // When stopForTime leads here the deadline has already passed, so the message holds
            // just the text collected so far.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return;
            pollfd fd = {err_, POLLIN, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000 * 60)));
            if (ready < 0 && errno != EINTR) return;
            if (ready > 0) readChatter();
        }
    }

    [[noreturn]] void stopForTime() {
        ::kill(pid_, SIGKILL);
        // The kill must come first, since the server sends the status after the worker has ended.
        reap();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", settings_.timeLimitSeconds);
        fail("reading took longer than " + std::string(seconds) +
             " s, so the reader was stopped (--read-time-limit)");
    }

    // The worker's wait status, which the server sends once it has ended.
    int reap() {
        // Asks for the status once; later calls return the stored status_, so finish, fail and the
        // destructor can follow one another in any order.
        if (pid_ > 0) {
            int32_t status = 0;
            std::size_t got = 0;
            auto *bytes = reinterpret_cast<unsigned char *>(&status);
            // The four status bytes may arrive in pieces, and each wait for more has its own time
            // limit.
            while (got < sizeof status) {
                pollfd fd = {statusPipe_, POLLIN, 0};
                if (::poll(&fd, 1, kStatusWaitMs) <= 0) break;
                const ssize_t n = ::read(statusPipe_, bytes + got, sizeof status - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            // Cleared even when no status arrived, so the destructor does not signal or wait for
            // this worker again.
            pid_ = -1;
            // A server that went away leaves the worker's end unknown.
            status_ = got == sizeof status ? status : (SIGKILL & 0x7f);
        }
        return status_;
    }

    // Decodes a wait status. The value reap stores for a lost status has just a signal number in
    // its low seven bits, so it takes the first branch and reads as killed.
    static std::string howItEnded(int status) {
        if (WIFSIGNALED(status)) {
            return std::string("the image reader crashed (") + strsignal(WTERMSIG(status)) + ")";
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            return "the image reader failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        }
        return "the image reader ended without an answer";
    }

    void closePipes() {
        for (int *fd : {&out_, &err_, &statusPipe_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    // Prefix of the error messages; setPath changes it as a batch moves from file to file.
    std::string path_;
    // A reference, so the caller's settings must outlive this object.
    const ReaderSettings &settings_;
    // -1 when there is no worker left to stop or wait for.
    pid_t pid_ = -1;
    int status_ = 0;
    int out_ = -1;
    int err_ = -1;
    int statusPipe_ = -1;
    std::string chatter_;
    // The moment at which silence from the worker becomes a timeout; restartClock moves it
    // forward.
    Clock::time_point deadline_;
};

// Takes one 'H' record for one path. No 'A' records follow in a headers-only answer, so binary
// attributes are absent from the result.
cli::ImageHeader receiveHeader(ReaderChild &child, const std::string &path,
                              const ReaderSettings &settings) {
    char kind = 0;
    uint64_t size = 0;
    if (!child.nextRecord(kind, size)) {
        // finish throws if the worker ended badly; the fail after it covers a worker that ended
        // well but sent nothing for this path.
        child.finish();
        child.fail("the image reader ended without an answer");
    }
    const std::string text = child.readText(size);
    if (kind == 'E') child.fail(text);
    if (kind != 'H') child.fail("the image reader sent a malformed answer");
    cli::ImageHeader header;
    containLibraryErrors(path, "cannot read the header", [&] { header.from_xml(text.c_str()); });
    // The limits are applied again on this side, to the header as it was received.
    checkImageHeader(path, header, settings.limits);
    return header;
}

}  // namespace

// Expects 'F' once, then for each part an 'H', zero or more 'A' and a 'P'. An 'E' in place of a
// record becomes the error, and the end of output before an 'H' ends the loop.
IsolatedImage readImagePartsIsolated(const std::string &path, const ReaderSettings &settings) {
    ReaderChild child(path, settings, {path}, false);
    IsolatedImage read;
    char kind = 0;
    uint64_t size = 0;
    if (!child.nextRecord(kind, size)) {
        child.finish();
        child.fail("the image reader ended without an answer");
    }
    std::string text = child.readText(size);
    if (kind == 'E') child.fail(text);
    if (kind != 'F') child.fail("the image reader sent a malformed answer");
    read.formatName = text;
    uint64_t held = 0;
    while (child.nextRecord(kind, size)) {
        text = child.readText(size);
        if (kind == 'E') child.fail(text);
        if (kind != 'H') child.fail("the image reader sent a malformed answer");
        cli::ImageHeader header;
        containLibraryErrors(path, "cannot read the header", [&] { header.from_xml(text.c_str()); });
        checkImageHeader(path, header, settings.limits);
        header.channelformats.clear();
        // checkImageHeader judges a part alone, so the running sum is needed for files of many
        // parts: under a limit of 1000 MB, three parts of 400 MB each pass singly, but the sum of
        // 1200 MB is refused at the third.
        held += frameBytes(header);
        if (settings.limits.memoryBytes != 0 && held > settings.limits.memoryBytes) {
            child.fail("its parts need more than " + byteText(settings.limits.memoryBytes) +
                       " (--memory-limit)");
        }
        // At the end of output kind keeps its old value. finish throws for a failed worker, and
        // after a clean exit the leftover 'H' is refused below because it is not 'P'.
        if (!child.nextRecord(kind, size)) child.finish();
        while (kind == 'A') {
            if (!applyBinaryAttribute(child.readText(size), header)) {
                child.fail("the image reader sent a malformed answer");
            }
            if (!child.nextRecord(kind, size)) child.finish();
        }
        OIIO::ImageBuf image;
        // Allocates from the header with its attributes already applied, so the pixels can be read
        // straight into the buffer.
        containLibraryErrors(path, "cannot hold the image", [&] { image.reset(header); });
        if (kind == 'E') child.fail(child.readText(size));
        // The size must equal the buffer's exactly before readInto writes to it; a null pointer
        // means there are no local pixels to fill.
        if (kind != 'P' || size != headerOf(image).image_bytes() || image.localpixels() == nullptr) {
            child.fail("the image reader sent a malformed answer");
        }
        child.readInto(image.localpixels(), size);
        read.parts.push_back(std::move(image));
    }
    child.finish();
    if (read.parts.empty()) child.fail("the image reader sent no image");
    return read;
}

// Reads the whole file and keeps the first part, so the memory limit applies to the sum of the
// parts. front() is valid because an empty list has already been refused.
OIIO::ImageBuf readImageIsolated(const std::string &path, const ReaderSettings &settings) {
    return std::move(readImagePartsIsolated(path, settings).parts.front());
}

std::vector<cli::ImageHeader> readHeadersIsolated(const std::vector<std::string> &paths,
                                                 const ReaderSettings &settings) {
    std::vector<cli::ImageHeader> headers;
    std::size_t next = 0;
    while (next < paths.size()) {
        std::vector<std::string> batch;
        std::size_t bytes = 0;
        const std::size_t first = next;
        // The first path is taken whatever its length, so the loop advances. With paths of 100
        // bytes, counted as 101 each, a batch takes 1297 of them, as one more would bring the test
        // to 131097, above 131072.
        while (next < paths.size() && (next == first || bytes + paths[next].size() < kBatchArgumentBytes)) {
            bytes += paths[next].size() + 1;
            batch.push_back(paths[next++]);
        }
        ReaderChild child(paths[first], settings, batch, true);
        for (std::size_t i = first; i < next; ++i) {
            // The worker answers in the order of the paths, so the index pairs each answer with
            // its file. The path is set first so that an error names the right one; that error
            // ends the whole call.
            child.setPath(paths[i]);
            headers.push_back(receiveHeader(child, paths[i], settings));
        }
        child.finish();
    }
    return headers;
}

// Runs in the worker, where standard output carries the records. A read failure is sent as an 'E'
// record and still returns the success code, because the failure has been reported in the answer.
int serveImageRead(const std::vector<std::string> &paths, bool headersOnly,
                   const ReadLimits &limits) {
    try {
        if (headersOnly) {
            for (const std::string &path : paths) sendText('H', readImageHeader(path, limits).to_xml());
        } else if (paths.size() == 1) {
            std::string formatName;
            // The whole file is decoded before the first record goes out. A decoding error is
            // therefore the first record, and the parent's time limit has to cover the decoding of
            // all parts.
            const std::vector<OIIO::ImageBuf> parts = readImageParts(paths.front(), limits, &formatName);
            sendText('F', formatName);
            for (const OIIO::ImageBuf &image : parts) {
                sendText('H', headerOf(image).to_xml());
                sendBinaryAttributes(headerOf(image));
                sendRecord('P', image.localpixels(), headerOf(image).image_bytes());
            }
        } else {
            sendText('E', "read-image: one file at a time without --headers");
            return kExitUsageError;
        }
    } catch (const std::exception &error) {
        sendText('E', error.what());
    }
    return kExitSuccess;
}

}  // namespace vozezuva::cli
