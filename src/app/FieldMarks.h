#pragma once

// Fields whose value differs from what the controller is believed to hold (the DeviceBaseline):
// edited since the last read, load or write, and not yet written or cancelled. The pages mark
// them besides the blue caption of their group.

#include <QColor>

class QWidget;

namespace kt70::marks {

/// The background of an edited field: a pale yellow that black text stays readable on, apart
/// from the blue of the group captions.
inline constexpr QColor kEdited{255, 226, 110};

/// Marks or unmarks a field: the background of a text box's or list's text area, the whole
/// background of an option or check box, and its property "edited".
void MarkEdited(QWidget* field, bool edited);

/// The property MarkEdited sets.
bool IsMarkedEdited(const QWidget* field);

} // namespace kt70::marks
