/*
 * Keeps one forked server process that forks a worker for each image read and reports on it
 * through pipes. The command's threads call startReaderWorker, which packs a request, makes three
 * pipes and hands their write ends to ReaderServer::send; that passes both over a socket to
 * runServer, which forks and lets the copy go on into runWorker. On the status pipe the process id
 * comes first and the wait status later, so the caller has to read them in that order. The socket
 * is shared by the command's threads under a mutex, while the map of status pipes belongs to the
 * single-threaded server.
 */
#include "cli/io/reader_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "cli/cli_error.h"
#include "cli/io/reader_process.h"

namespace vozezuva::cli {
namespace {

// A request: 'H' (headers) or 'P' (pixels), the 8-byte memory limit, then the
// paths, each ending in a NUL byte. Big header batches are split by the caller.
constexpr std::size_t kMaxRequest = 192 * 1024;

// Fails with -1 when the stream ends early as well as on an error, so a server that dies before
// answering shows up here as a failed read.
int readFull(int fd, void *data, std::size_t size) {
    auto *bytes = static_cast<unsigned char *>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

void writeFull(int fd, const void *data, std::size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] void runWorker(const std::vector<unsigned char> &request, int out, int err) {
    // The signal mask survives a fork, so without this the worker would keep the server's blocked
    // signals.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
    const bool headers = request[0] == 'H';
    uint64_t limit = 0;
    // Lowest byte first, as startReaderWorker packs it: the bytes 02 01 followed by six zeros give
    // 0x02 | 0x0100 = 258.
    for (int i = 0; i < 8; ++i) limit |= static_cast<uint64_t>(request[1 + i]) << (8 * i);
    std::vector<std::string> paths;
    std::string current;
    // The paths begin after the kind byte and the 8 limit bytes. A path is added only at its NUL,
    // so bytes after the last NUL are dropped.
    for (std::size_t i = 9; i < request.size(); ++i) {
        if (request[i] == 0) {
            paths.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(request[i]);
        }
    }
    // _exit: the worker is a copy of the command; its exit handlers are not its own.
    ::_exit(serveImageRead(paths, headers, ReadLimits{limit}));
}

[[noreturn]] void runServer(int socket) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Interrupts are the command's to handle; the server and its workers end
    // with it. A group of their own keeps the terminal's Ctrl-C from reaching
    // a worker before the command has written what it must, and the command's
    // signal handlers are not theirs.
    ::setpgid(0, 0);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
    sigset_t blocked;
    sigemptyset(&blocked);
    // SIGCHLD has to be blocked for the signalfd below to receive it.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&blocked, signal);
    ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    // Non-blocking, because the loop that drains it stops only when a read finds nothing left.
    const int childSignals = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    // Worker process id to the write end of its status pipe, held open here until the worker has
    // been reaped.
    std::map<pid_t, int> statusPipes;
    std::vector<unsigned char> request(kMaxRequest);
    for (;;) {
        pollfd fds[2] = {{socket, POLLIN, 0}, {childSignals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) ::_exit(1);
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(childSignals, &info, sizeof info) > 0) {
            }
        }
        // Reap on every wake-up: several ended workers may share one signal.
        for (;;) {
            int status = 0;
            const pid_t ended = ::waitpid(-1, &status, WNOHANG);
            if (ended <= 0) break;
            const auto found = statusPipes.find(ended);
            if (found == statusPipes.end()) continue;
            // The raw value from waitpid, not an exit code: the receiver has to decode it with
            // WIFEXITED and the like.
            const int32_t value = status;
            writeFull(found->second, &value, sizeof value);
            ::close(found->second);
            statusPipes.erase(found);
        }
        // A hang-up counts as readable too, so that the closed socket reaches recvmsg, whose 0
        // ends the server.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;

        char control[CMSG_SPACE(3 * sizeof(int))];
        iovec part = {request.data(), request.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) ::_exit(0);  // the command has gone
        int pipes[3] = {-1, -1, -1};
        const cmsghdr *header = CMSG_FIRSTHDR(&message);
        // runWorker reads the kind and the limit unchecked, so a request needs at least 1 + 8 = 9
        // bytes besides its three descriptors.
        if (header == nullptr || header->cmsg_type != SCM_RIGHTS ||
            header->cmsg_len != CMSG_LEN(3 * sizeof(int)) || size < 9) {
            continue;
        }
        std::memcpy(pipes, CMSG_DATA(header), sizeof pipes);
        // Cut to the size received: the buffer is reused, and what a longer earlier request left
        // in it must not be taken for paths.
        const std::vector<unsigned char> body(request.begin(), request.begin() + size);
        const pid_t worker = ::fork();
        if (worker == 0) {
            ::close(socket);
            ::close(childSignals);
            ::close(pipes[2]);
            // The fork also copied the status pipes of the other workers. A copy left open here
            // would hold back the end of file that their readers wait for.
            for (const auto &[pid, fd] : statusPipes) ::close(fd);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            runWorker(body, pipes[0], pipes[1]);
        }
        ::close(pipes[0]);
        ::close(pipes[1]);
        // Written before the loop can reap again, so the id precedes the wait status even if the
        // worker has already ended. A failed fork sends -1, which startReaderWorker turns into an
        // exception.
        const int32_t value = worker;
        writeFull(pipes[2], &value, sizeof value);
        if (worker < 0) {
            ::close(pipes[2]);
        } else {
            statusPipes[worker] = pipes[2];
        }
    }
}

// The command's end of the socket. One mutex covers both starting and sending, so two threads
// reading for the first time cannot start two servers.
class ReaderServer {
public:
    static ReaderServer &instance() {
        static ReaderServer server;
        return server;
    }

    // Sends the request; starts the server first when there is none (or it has
    // gone). Returns 0 or the errno.
    int send(const std::vector<unsigned char> &request, const int pipes[3]) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The second attempt is for a server that has gone: the failed send closes the socket, and
        // the next round starts a new server and repeats the request. Other errors return at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (socket_ < 0) {
                if (const int error = start()) return error;
            }
            char control[CMSG_SPACE(3 * sizeof(int))] = {};
            iovec part = {const_cast<unsigned char *>(request.data()), request.size()};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr *header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(3 * sizeof(int));
            std::memcpy(CMSG_DATA(header), pipes, 3 * sizeof(int));
            ssize_t sent = 0;
            do {
                // MSG_NOSIGNAL makes a vanished server an EPIPE to handle here instead of a
                // SIGPIPE. Success means only that the request is queued; the process id on the
                // status pipe tells that a worker runs.
                sent = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
            } while (sent < 0 && errno == EINTR);
            if (sent >= 0) return 0;
            const int error = errno;
            ::close(socket_);
            socket_ = -1;
            if (error != EPIPE && error != ECONNRESET) return error;
        }
        return EPIPE;
    }

private:
    int start() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return errno;
        // A request travels as one packet and cannot be split, so the buffers are asked to hold
        // the largest one: 196608 + 4096 = 200704 bytes.
        int size = static_cast<int>(kMaxRequest + 4096);
        ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        const pid_t server = ::fork();
        if (server < 0) {
            const int error = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            return error;
        }
        if (server == 0) {
            // Keep only the socket (as descriptor 3) and the standard streams:
            // a pipe that another thread has just made for its own worker must
            // not stay open here, or its reader would never see the end.
            int socket = ends[1];
            // With ends {3, 4}, dup2 replaces the copy of the command's end with the server's, and
            // close_range then closes 4. A copy of the command's end left open here would keep the
            // server from noticing that the command has gone.
            if (socket != 3) {
                ::dup2(socket, 3);
                socket = 3;
            }
            ::close_range(4, ~0u, 0);
            runServer(socket);
        }
        ::close(ends[1]);
        socket_ = ends[0];
        return 0;
    }

    std::mutex mutex_;
    int socket_ = -1;
};

}  // namespace

// Blocks until the server has answered with the process id. The caller owns the three returned
// read ends and must close them; the worker is the server's child, so its end is learnt from the
// status pipe and not from waitpid.
ReaderWorker startReaderWorker(const std::vector<std::string> &paths, bool headersOnly,
                               uint64_t memoryLimit) {
    std::vector<unsigned char> request = {static_cast<unsigned char>(headersOnly ? 'H' : 'P')};
    for (int i = 0; i < 8; ++i) request.push_back(static_cast<unsigned char>(memoryLimit >> (8 * i)));
    for (const std::string &path : paths) {
        request.insert(request.end(), path.begin(), path.end());
        request.push_back(0);
    }
    // The server receives into a buffer of exactly kMaxRequest bytes; a longer packet would be cut
    // short there.
    if (request.size() > kMaxRequest) {
        throw RuntimeFailure("cannot start the image reader: " + std::string(std::strerror(E2BIG)));
    }
    int out[2], err[2], status[2];
    const auto closeAll = [&](int count) {
        int *all[3] = {out, err, status};
        for (int i = 0; i < count; ++i) {
            ::close(all[i][0]);
            ::close(all[i][1]);
        }
    };
    // Counts the complete pipes, so that a failure closes just those: if the third pipe2 fails,
    // made is 2 and out and err are closed.
    int made = 0;
    for (int *pipe : {out, err, status}) {
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            // Saved first, since the closes may overwrite errno.
            const int error = errno;
            closeAll(made);
            throw RuntimeFailure("cannot start the image reader: " + std::string(std::strerror(error)));
        }
        ++made;
    }
    // The server gets duplicates of these write ends. Ours are closed after the send, or reading
    // the worker's output would never reach its end.
    const int theirs[3] = {out[1], err[1], status[1]};
    const int error = ReaderServer::instance().send(request, theirs);
    ::close(out[1]);
    ::close(err[1]);
    ::close(status[1]);
    int32_t pid = -1;
    // Covers a failed send, a status pipe that ended without an id, and a failed fork (-1). Only
    // the first has an errno of its own; the others are reported as EAGAIN.
    if (error != 0 || readFull(status[0], &pid, sizeof pid) != 0 || pid <= 0) {
        ::close(out[0]);
        ::close(err[0]);
        ::close(status[0]);
        throw RuntimeFailure("cannot start the image reader: " +
                             std::string(std::strerror(error != 0 ? error : EAGAIN)));
    }
    return {static_cast<pid_t>(pid), out[0], err[0], status[0]};
}

}  // namespace vozezuva::cli
