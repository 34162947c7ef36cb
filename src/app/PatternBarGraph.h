#pragma once

#include <QColor>
#include <QFrame>

#include <array>

namespace kt70 {

/// A rectangle as a form draws its shapes: a one-pixel outline in the border colour. A filled
/// shape shows its background colour (ui::SetBackground) inside the outline; an unfilled one
/// lets its parent show through.
class ShapeRect : public QWidget {
    Q_OBJECT
public:
    ShapeRect(const QColor& border, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor border_;
};

/// The picture box of the pattern page: the frame shpGurahuBack, whose height is 100 % and whose
/// lower edge is the zero line, the bars shpGurahu(0..9) (STEP1 at the left), the power axis
/// "100", "50", "0" with its title "UV.PWR", and the step numbers under the bars with their
/// title "STEP". The page sets the bars' colours and heights; the graph only draws them.
class PatternBarGraph : public QFrame {
    Q_OBJECT
public:
    /// Designed size of the picture box, in twips.
    static constexpr int kWidth = 6315;
    static constexpr int kHeight = 2820;

    explicit PatternBarGraph(QWidget* parent);

    ShapeRect* shpGurahuBack = nullptr;
    std::array<ShapeRect*, 10> shpGurahu{};
};

} // namespace kt70
