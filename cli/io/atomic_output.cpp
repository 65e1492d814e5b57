/*
 * Puts finished bytes under a target name through a temporary file and a rename. Text and images
 * both end in writeBytesAtomically: text goes there directly, while an image first passes through
 * writeEncodedAtomically, which collects the encoder's bytes. requireOutputFolder and
 * refuseOverwritingInput are separate checks that the write functions do not call, so a caller
 * runs them beforehand. They throw UsageError, while a failing write throws RuntimeFailure.
 */
#include "cli/io/atomic_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/io/image_file.h"
#include "cli/io/temporary_file.h"

namespace vozezuva::cli {
namespace fs = std::filesystem;
namespace {

// A bare name such as out.png has an empty parent, which cannot be opened as a folder, so "."
// stands in.
fs::path folderOf(const std::string &path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

[[noreturn]] void failWrite(const std::string &path, const std::string &step, int error) {
    throw RuntimeFailure(path + ": " + step + ": " + std::strerror(error));
}

// 0 or the errno of the first failing write.
int writeAll(int fd, const unsigned char *data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked: if it takes 4 of 10, the next round starts at the
        // fifth with 6 left.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal that arrives before anything is written is no failure; the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress and no errno: without this the loop could spin forever.
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// The rename is only durable once the folder's entry is on disk too.
int syncFolder(const fs::path &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The errno is saved here because close may change it.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the data itself is already synced.
    return result == EINVAL || result == ENOTSUP ? 0 : result;
}

std::vector<unsigned char> fileBytes(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(stream)),
                                     std::istreambuf_iterator<char>());
    if (stream.bad()) throw RuntimeFailure(path + ": cannot read back the encoded image");
    return bytes;
}

}  // namespace

void requireOutputFolder(const std::string &path) {
    std::error_code error;
    const fs::path folder = folderOf(path);
    if (!fs::is_directory(folder, error)) {
        throw UsageError(folder.string() + ": the output folder of " + path + " does not exist");
    }
    if (fs::is_directory(path, error)) {
        throw UsageError(path + ": is a folder; allowed an output file name");
    }
    try {
        // Creating a temporary file is the test, since a later write starts the same way. Its
        // failure is rethrown as a UsageError, like the other mistakes in the given path.
        TemporaryFile probe(path);
    } catch (const RuntimeFailure &failure) {
        throw UsageError(failure.what());
    }
}

void refuseOverwritingInput(const std::string &input, const std::string &output) {
    std::error_code error;
    // An existing output is compared by file identity, which sees through hard and symbolic links.
    // One that does not exist yet has no identity, so the resolved paths are compared instead.
    const bool same = fs::exists(output, error) ? fs::equivalent(input, output, error)
                                                : fs::weakly_canonical(input, error) ==
                                                      fs::weakly_canonical(output, error);
    if (same) {
        throw UsageError("output " + output + " is the input " + input +
                         "; allowed only an output that is not an input file");
    }
}

void writeBytesAtomically(const std::string &path, const std::vector<unsigned char> &bytes) {
    TemporaryFile temporary(path);
    if (const int error = writeAll(temporary.fd(), bytes.data(), bytes.size())) {
        failWrite(path, "cannot write", error);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target name on
    // an incomplete file.
    if (::fsync(temporary.fd()) != 0) failWrite(path, "cannot flush to disk", errno);
    // Closing can report a late write error, on network file systems for example, so it is checked
    // before the target is touched.
    if (const int error = temporary.close()) failWrite(path, "cannot close", error);
    if (const int error = temporary.renameOver(path)) failWrite(path, "cannot rename into place", error);
    if (const int error = syncFolder(folderOf(path))) {
        failWrite(path, "cannot flush the folder to disk", error);
    }
}

void writeEncodedAtomically(const std::string &path, const EncodeStep &encode) {
    std::vector<unsigned char> bytes;
    {
        // Writers that insist on a file name get a folder no one else can
        // plant a link in; their file is read back and written like any other.
        const TemporaryFolder scratch(path);
        // Keeps the target's extension: out.0001.png gives image.png.
        const std::string file = scratch.path() + "/image" + fs::path(path).extension().string();
        OIIO::Filesystem::IOVecOutput memory(bytes);
        encode(file, memory);
        std::error_code error;
        // The file counts only if nothing came through memory, and it has to be read while scratch
        // is still in scope.
        if (bytes.empty() && fs::exists(file, error)) bytes = fileBytes(file);
    }
    writeBytesAtomically(path, bytes);
}

void writeImageAtomically(const std::string &path, const standin::Image &image) {
    writeEncodedAtomically(path, [&](const std::string &file, OIIO::Filesystem::IOProxy &memory) {
        encodeImage(path, file, memory, image);
    });
}

// The characters go out as they are, with no newline added at the end.
void writeTextAtomically(const std::string &path, const std::string &text) {
    writeBytesAtomically(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace vozezuva::cli
