#pragma once

#include <string>
#include <string_view>

namespace kt70 {

/// Replaces the file at path with data so that it is either the old file or the complete new
/// one, whatever happens on the way: the data goes to a temporary file in the same folder, which
/// is synced and then renamed over path. A failure removes the temporary file and leaves any
/// previous file as it was; `reason` (when given) then says why.
///
/// A symbolic link at path is followed: the file it points to is replaced, the link stays; a
/// link that points to nothing is refused. The new file keeps the permissions of the file it
/// replaces and, where the process may give it, its owner; a file that did not exist gets 0666
/// less the umask. The folder is not created.
///
/// Only regular files are replaced: a FIFO, a device, a socket or a folder at path (or at the
/// end of a link) fails at once, and so does a file the process may not write or one without
/// any write permission (read-only on purpose, also for a privileged process). A file it may
/// write in a folder where it cannot create the temporary file is written in place instead:
/// not atomically, but from data complete in memory, with its space reserved first, and synced.
bool ReplaceFileAtomically(const std::string& path, std::string_view data,
                           std::string* reason = nullptr);

/// Whether ReplaceFileAtomically would go ahead with path now, as far as can be told without
/// writing anything: the same refusals with the same reasons. For work that should not start
/// when its result cannot be saved (a disk that fills up meanwhile still fails the save).
bool CanReplaceFile(const std::string& path, std::string* reason = nullptr);

} // namespace kt70
