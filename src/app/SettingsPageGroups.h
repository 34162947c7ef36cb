#pragma once

// The settings page's transfer groups, each described once: what its Read fetches from the
// controller, what its Write sends, which fields its Cancel and the baseline copy take, which
// captions name it and mark it, and the word its write leaves in the event log. The page's
// Read, Write and Cancel are one body each over this table.

#include <cstdint>
#include <span>

class QLabel;

namespace kt70 {

class Controller;
class ParameterModel;
struct ParameterSet;
struct SettingsControls;

/// The transfer groups, by the index of their Read, Write and Cancel buttons.
enum SettingsPageGroupIndex {
    kTypeGroup = 0,
    kGeneralGroup = 1,
    kAllTimeGroup = 2,
    kWarnSetGroup = 3,
};
inline constexpr int kSettingsPageGroups = 4;

/// A caption of a group, and the model's test whether the fields under it differ from the
/// DeviceBaseline.
struct GroupCaption {
    QLabel* SettingsControls::*label;
    bool (ParameterModel::*changed)() const;
};

struct SettingsPageGroup {
    /// The detail of the "settings-written" event.
    const char* eventWord;
    /// In the order the write question names them, joined by " / ".
    std::span<const GroupCaption> captions;
    /// On the line's thread: the group from the controller into `set`. All or nothing: a failed
    /// read leaves `set` alone. 0 or -1.
    int16_t (*read)(Controller& controller, ParameterSet& set);
    /// On the line's thread: the group's data of `set`, then its apply word, which goes only
    /// after the data was accepted. 0 or -1.
    int16_t (*write)(Controller& controller, const ParameterSet& set);
    /// Copies the group's fields: from the DeviceBaseline into the WorkingSet on Cancel, from
    /// the WorkingSet into the DeviceBaseline after a transfer.
    void (*copyFields)(const ParameterSet& from, ParameterSet& to);
};

/// The group behind the buttons with index `group`, or null for an index outside them.
const SettingsPageGroup* FindSettingsPageGroup(int group);

} // namespace kt70
