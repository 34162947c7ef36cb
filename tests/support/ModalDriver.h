#pragma once

// Works the modal windows a reaction opens, one step per window, as the operator would: while a
// reaction runs its nested event loops, a timer looks for the active modal window and hands the
// next step the window it finds.

#include "MessageBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace kt70::test {

class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget& modal)>;

    ModalDriver() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible() && !steps.empty()) {
                const Step step = steps.front();
                steps.pop_front();
                step(*modal);
            }
        });
        timer_.start();
    }

    std::deque<Step> steps;

private:
    QTimer timer_;
};

/// A step that closes the real message box: "escape", "close" (the window manager's close
/// button) or the objectName of one of its buttons ("btnYes").
inline ModalDriver::Step Box(const char* how) {
    return [how](QWidget& modal) {
        ASSERT_NE(qobject_cast<frmMsgBox*>(&modal), nullptr) << modal.objectName().toStdString();
        const QString way = QString::fromLatin1(how);
        if (way == QLatin1String("escape")) {
            QTest::keyClick(&modal, Qt::Key_Escape);
        } else if (way == QLatin1String("close")) {
            modal.close();
        } else {
            modal.findChild<QPushButton*>(way)->click();
        }
    };
}

} // namespace kt70::test
