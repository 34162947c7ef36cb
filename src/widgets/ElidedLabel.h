#pragma once

#include <QLabel>

namespace kt70::ui {

/// A one-line label that shows as much of its text as its width allows, cut with "…" at the
/// end; text() stays the whole text. It asks the layout for the whole text's width but takes
/// any width down to none, so a layout (or a maximum width) decides how much of it is seen.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    /// The text as drawn at the label's present width.
    QString ShownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kt70::ui
