#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kt70 {

/// Why a file could not be read.
enum class ReadProblem {
    None,
    Missing,    ///< nothing at the path (or a symbolic link to nothing)
    NotRegular, ///< a FIFO, a device, a socket or a folder, or a link to one
    TooLarge,   ///< more bytes than any valid file of its kind holds
    Unreadable, ///< anything else: no permission, an I/O error
};

/// What kind of file a mode describes, for messages: "a FIFO", "a folder", "a character
/// device", ...
const char* FileKindName(mode_t mode);

/// Opens the file at path for reading when it is a regular file (a symbolic link is followed)
/// of at most maxBytes. Nothing waits: the kind is checked before the file is opened, so no
/// device is ever opened, and the file is opened with O_NONBLOCK and checked again on the open
/// descriptor, so a FIFO that takes the place of the file in between is refused instead of
/// waiting for a writer. Returns the descriptor (close-on-exec, in blocking mode again), or -1
/// with the problem and a reason that names path.
int OpenRegularFile(const std::string& path, size_t maxBytes, ReadProblem* problem,
                    std::string* reason);

/// The bytes of the regular file at path, read as OpenRegularFile opens it; nothing when it
/// cannot be read whole. A file that grows past maxBytes while it is read is too large as well.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes,
                                           ReadProblem* problem = nullptr,
                                           std::string* reason = nullptr);

} // namespace kt70
