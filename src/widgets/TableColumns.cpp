/*
 * Sizes a table's columns by measuring: the header's size hint gives one width, a sample text in
 * the view's font the other.
 */
#include "TableColumns.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace kt70::ui {

int HeaderWidth(const QTableView* view, int column) {
    return view->horizontalHeader()->sectionSizeHint(column);
}

void FitColumns(QTableView* view, const QStringList& samples) {
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(true);
    // The style's own minimum would otherwise keep narrow columns wider than their text needs.
    header->setMinimumSectionSize(1);
    view->setTextElideMode(Qt::ElideMiddle);
    // A cell's text has the style's focus margin on either side, and a pixel of grid line.
    const int padding =
        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 1;
    const QFontMetrics metrics(view->font());
    const int last = header->count() - 1;
    for (int column = 0; column < last; ++column) {
        const QString sample = column < samples.size() ? samples[column] : QString();
        // With a focus margin of 2 the padding is 2 * (2 + 1) + 1 = 7, so a 100 pixel sample needs
        // 107.
        const int content = sample.isEmpty() ? 0 : metrics.horizontalAdvance(sample) + padding;
        view->setColumnWidth(column, std::max(HeaderWidth(view, column), content));
    }
}

} // namespace kt70::ui
