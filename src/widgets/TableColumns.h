#pragma once

// The columns of the log windows' tables: as wide as their headers and their content, the last
// one taking the rest of the width.

#include <QStringList>

class QTableView;

namespace kt70::ui {

/// Sizes every column but the last of `view` to the wider of its header (whole, in the view's
/// font) and `samples[column]` (the widest text it shows; an empty sample: the header alone). The
/// last column stretches over the rest of the width; texts too long for a cell are cut in the
/// middle, so both ends stay readable (the model gives the whole text as the tool tip). Call
/// after the language file set the headers and the font.
void FitColumns(QTableView* view, const QStringList& samples);

/// The width a column needs for its header to show whole.
int HeaderWidth(const QTableView* view, int column);

} // namespace kt70::ui
