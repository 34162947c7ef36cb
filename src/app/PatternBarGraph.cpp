#include "PatternBarGraph.h"

#include "UiKit.h"

#include <QLabel>
#include <QPainter>

namespace kt70 {
namespace {

// Designed geometry inside the picture box, in twips.
constexpr int kFrameLeft = 600;
constexpr int kFrameTop = 360;
constexpr int kFrameHeight = 2100; // 140 pixels: an even height, so 50 % is exactly half
constexpr int kSlotWidth = 555;    // one step's share of the frame's width
constexpr int kFrameWidth = kSlotWidth * 10;
constexpr int kBarWidth = 315;
constexpr int kBarOffset = (kSlotWidth - kBarWidth) / 2;
constexpr int kAxisWidth = 480; // the power texts, right-aligned left of the frame
constexpr int kTextHeight = 240;
constexpr int kStepNumberTop = kFrameTop + kFrameHeight + 45;

QLabel* AxisText(QWidget* parent, const char* text, Qt::Alignment align, const QRect& twips) {
    auto* label =
        ui::Place(new QLabel(QString::fromLatin1(text), parent), "lblGurahu", -1, QString(), twips);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

} // namespace

ShapeRect::ShapeRect(const QColor& border, QWidget* parent) : QWidget(parent), border_(border) {}

void ShapeRect::paintEvent(QPaintEvent*) {
    // The fill, if any, is the auto-filled background; only the outline is drawn here. A bar of
    // height 0 has no pixels and shows nothing.
    if (width() <= 0 || height() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setPen(border_);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

PatternBarGraph::PatternBarGraph(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A white ground keeps the grey of the inactive bars apart from the background.
    ui::SetBackground(this, ui::WindowBackground());

    const int axisLeft = kFrameLeft - kAxisWidth - 60;
    AxisText(this, "UV.PWR", Qt::AlignLeft, QRect(60, 45, 1200, kTextHeight));
    AxisText(this, "100", Qt::AlignRight,
             QRect(axisLeft, kFrameTop - kTextHeight / 2, kAxisWidth, kTextHeight));
    AxisText(
        this, "50", Qt::AlignRight,
        QRect(axisLeft, kFrameTop + kFrameHeight / 2 - kTextHeight / 2, kAxisWidth, kTextHeight));
    AxisText(this, "0", Qt::AlignRight,
             QRect(axisLeft, kFrameTop + kFrameHeight - kTextHeight / 2, kAxisWidth, kTextHeight));
    AxisText(this, "STEP", Qt::AlignLeft, QRect(60, kStepNumberTop, kFrameLeft - 60, kTextHeight));

    shpGurahuBack = ui::Place(new ShapeRect(ui::WindowText(), this), "shpGurahuBack", -1, QString(),
                              QRect(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight));
    for (int i = 0; i < 10; ++i) {
        const int slotLeft = kFrameLeft + i * kSlotWidth;
        // Height 0 on the frame's foot until the page shows a pattern.
        shpGurahu[i] =
            ui::Place(new ShapeRect(ui::kBarBorder, this), "shpGurahu", i, QString(),
                      QRect(slotLeft + kBarOffset, kFrameTop + kFrameHeight, kBarWidth, 0));
        ui::SetBackground(shpGurahu[i], ui::kOrange);
        ui::Place(new QLabel(QString::number(i + 1), this), "lblGurahuStep", i, QString(),
                  QRect(slotLeft, kStepNumberTop, kSlotWidth, kTextHeight))
            ->setAlignment(Qt::AlignCenter);
    }
}

} // namespace kt70
