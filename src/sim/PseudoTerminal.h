#pragma once

#include <string>
#include <sys/types.h>

namespace kt70 {

/// The master side of a pseudo-terminal whose slave stands in for the controller's serial
/// device. The slave's line is raw, so carriage returns pass both ways untranslated and
/// nothing is echoed.
///
/// The simulator holds a descriptor of the slave itself for as long as the device exists: a
/// program that takes the device for exclusive use (TIOCEXCL) and is killed before it can hand
/// it back leaves the flag on the pseudo-terminal, which outlives the program, and only a
/// descriptor opened before that can clear it. Since the master then never sees a hang-up,
/// the programs that open and close the device are followed through inotify instead.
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

    /// Readable when a program has opened or closed the device; then call TakeUseChanges.
    int UseEvents() const { return watch_; }

    struct UseChanges {
        bool allLeft = false; ///< at some moment no program had the device open any more
        bool inUse = false;   ///< a program has it open now
    };
    /// Takes the open and close events that have come since the last call.
    UseChanges TakeUseChanges();

    /// Makes the device ready for the next program after the last one has left: throws away
    /// what either side left unread, so that replies nobody took are not read by the next
    /// program and requests of the program that left are not answered, and clears the
    /// exclusive-use flag that a killed program could not clear.
    void ResetForNextUser();

private:
    int master_ = -1;
    int slave_ = -1; ///< the simulator's own descriptor of the slave
    int watch_ = -1; ///< inotify descriptor watching the slave's opens and closes
    int users_ = 0;  ///< descriptors of the slave that programs hold
    std::string slavePath_;
};

/// A symbolic link the simulator made, and removes only while it is still the one it made.
class OwnLink {
public:
    OwnLink() = default;
    ~OwnLink() { Remove(); }
    OwnLink(const OwnLink&) = delete;
    OwnLink& operator=(const OwnLink&) = delete;

    /// Points the symbolic link `link` at `target`, replacing an earlier symbolic link in one
    /// step (a new link beside it, renamed over it). Refuses to replace anything that is not a
    /// symbolic link. Empty on success, else why it failed.
    std::string Publish(const std::string& link, const std::string& target);

    /// Removes the link if it is still the one Publish made: not a file that was there before,
    /// nor a link someone else has put there since.
    void Remove();

private:
    std::string path_; ///< empty: no link made
    std::string target_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace kt70
