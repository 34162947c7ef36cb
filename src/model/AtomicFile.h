#pragma once

#include <string>
#include <string_view>

namespace kt70 {

/// Replaces the file at path with data so that it is either the old file or the complete new
/// one, whatever happens on the way: the data goes to a temporary file in the same folder, which
/// is synced and then renamed over path. A failure removes the temporary file and leaves any
/// previous file as it was; `reason` (when given) then says why.
///
/// A symbolic link at path is followed: the file it points to is replaced, the link stays. The
/// new file keeps the permissions of the file it replaces and, where the process may give it,
/// its owner; a file that did not exist gets 0666 less the umask. The folder is not created.
bool ReplaceFileAtomically(const std::string& path, std::string_view data,
                           std::string* reason = nullptr);

} // namespace kt70
