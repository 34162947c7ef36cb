#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace kt70::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::SetText(const QString& text, const QString& separator, const QString& subject) {
    if (subject.isEmpty()) {
        withSubject_.clear();
        setText(text);
        return;
    }
    subjectBegins_ = text.size() + separator.size();
    withSubject_ = text + separator + subject;
    setText(withSubject_);
}

QString ElidedLabel::ShownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    const QString whole = text();
    // A text set by QLabel::setText has no subject.
    if (whole.isEmpty() || whole != withSubject_ || metrics.horizontalAdvance(whole) <= width) {
        return metrics.elidedText(whole, Qt::ElideRight, width);
    }
    // The subject keeps its end, as long as a few of its characters and the reason fit.
    const QString head = whole.left(subjectBegins_);
    const int room = width - metrics.horizontalAdvance(head);
    if (room >= metrics.horizontalAdvance(QStringLiteral("…/xxxxxx"))) {
        return head + metrics.elidedText(whole.mid(subjectBegins_), Qt::ElideLeft, room);
    }
    return metrics.elidedText(whole, Qt::ElideRight, width);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event); // the frame, if any; the text is drawn here, cut to fit
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

} // namespace kt70::ui
