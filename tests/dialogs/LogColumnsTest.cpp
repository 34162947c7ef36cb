// The columns of the communication log and the event log: every header whole in both languages,
// the last column taking the rest, long texts cut in the middle with the whole in the tool tip.

#include "CommLogWindow.h"
#include "EventLogWindow.h"
#include "TableColumns.h"
#include "model/Language.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kt70 {
namespace {

const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};
const LanguageFile kJapanese{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};

// Every header shows whole; the last column, which stretches, at the window's opening size too.
void ExpectHeadersWhole(const QTableView* view) {
    const QHeaderView* header = view->horizontalHeader();
    ASSERT_GT(header->count(), 1);
    for (int column = 0; column < header->count(); ++column) {
        EXPECT_GE(view->columnWidth(column), ui::HeaderWidth(view, column))
            << column << ": "
            << header->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    }
    EXPECT_TRUE(header->stretchLastSection());
    EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
}

TEST(LogColumns, HeadersShowWholeAndTheLastColumnTakesTheRestInBothLanguages) {
    for (const LanguageFile* language : {&kJapanese, &kEnglish}) {
        SCOPED_TRACE(language == &kJapanese ? "Japanese" : "English");
        frmCommLog log(nullptr, *language);
        log.show();
        ExpectHeadersWhole(log.grdLog);

        frmEvents events(nullptr, *language);
        events.show();
        ExpectHeadersWhole(events.Table());
        // The longest event name of the language shows whole.
        const QFontMetrics metrics(events.Table()->font());
        EXPECT_GE(events.Table()->columnWidth(2),
                  metrics.horizontalAdvance(QString::fromStdString(language->LookupText("8530"))));
    }
}

TEST(LogColumns, ALongTextIsCutInTheMiddleAndWholeInItsToolTip) {
    ExchangeRecord record;
    record.request = "<02#RDD0010000100";
    record.reply = "<02$RD" + std::string(400, '0') + "7A\r";
    record.attempts = 1;
    record.outcome = ExchangeOutcome::Garbled;
    frmCommLog log(nullptr, kEnglish);
    log.show();
    log.AddRecords({record});
    const QModelIndex reply = log.shown->index(0, CommLogModel::Reply);
    EXPECT_EQ(reply.data(Qt::ToolTipRole).toString(), reply.data().toString());
    EXPECT_TRUE(reply.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("7A\\r")));

    frmEvents events(nullptr, kEnglish);
    events.show();
    const std::string detail =
        "the reply could not be read " + std::string(300, 'x') + " — /dev/pts/3";
    events.Add(WallClock::now(), {0, "comm-failure", detail});
    const QTableWidgetItem* cell = events.Table()->item(0, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->toolTip(), cell->text());
    EXPECT_TRUE(cell->toolTip().endsWith(QStringLiteral("/dev/pts/3")));
}

} // namespace
} // namespace kt70
