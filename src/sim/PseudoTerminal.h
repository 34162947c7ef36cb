#pragma once

#include <string>

namespace kt70 {

/// The master side of a pseudo-terminal whose slave stands in for the controller's serial
/// device. The slave's line is raw, so carriage returns pass both ways untranslated and
/// nothing is echoed.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    /// Opens a new pseudo-terminal (closing the one held before). Empty on success, else why
    /// it failed.
    std::string Open();
    /// Closes the master: a program holding the slave sees its device hang up.
    void Close();

    bool IsOpen() const { return master_ >= 0; }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    /// Throws away what waits unread on the slave side, so that replies nobody took are not
    /// read by the next program that opens the device.
    void DiscardUnread();

private:
    int master_ = -1;
    std::string slavePath_;
};

/// Points the symbolic link `link` at `target`, replacing an earlier link in one step (a new
/// link beside it, renamed over it). Refuses to replace anything that is not a symbolic link.
/// Empty on success, else why it failed.
std::string PublishLink(const std::string& link, const std::string& target);

/// Removes `link` if it is a symbolic link.
void RemoveLink(const std::string& link);

} // namespace kt70
