#pragma once

#include <QLabel>

namespace kt70::ui {

/// A one-line label that shows as much of its text as its width allows, cut with "…" at the
/// end; text() stays the whole text. It asks the layout for the whole text's width but takes
/// any width down to none, so a layout (or a maximum width) decides how much of it is seen.
///
/// A text may end in a subject, such as the device a reason concerns (SetText): the subject
/// gives way first and keeps its end ("…/usb-FTDI_FT232R-if00-port0"), since the end of a
/// path tells most; only what the reason itself cannot show is cut from the reason.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    /// Shows `text`, then `separator` and `subject` when the subject is not empty.
    void SetText(const QString& text, const QString& separator, const QString& subject);

    /// The text as drawn at the label's present width.
    QString ShownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString withSubject_;          ///< the text SetText made with a subject
    qsizetype subjectBegins_ = -1; ///< where the subject begins in it
};

} // namespace kt70::ui
