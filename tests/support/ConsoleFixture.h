#pragma once

// The real main window on the offscreen platform, wired to an in-process simulated controller
// through a loopback port. Message boxes are answered from a script and recorded; the monitor
// tick is called directly instead of waiting for the timer.

#include "MainWindow.h"
#include "ShownMessage.h"
#include "TempFolder.h"
#include "sim/LoopbackPort.h"
#include "sim/SimController.h"

#include <QAction>
#include <QApplication>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kt70::test {

class ConsoleFixture : public ::testing::Test {
protected:
    ConsoleFixture();
    ~ConsoleFixture() override;

    /// The next answers ShowMessage gives, in order; when none is left it answers Yes (6) to a
    /// question and OK (1) to a message.
    std::deque<int> answers;
    /// Every message shown, in order.
    std::vector<ShownMessage> messages;

    /// A named control of the window (objectName, e.g. "btnStart(2)"), failing the test when it
    /// does not exist.
    template <typename W> W* Find(const QString& name) const {
        W* widget = window->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    /// Triggers a menu item that must open the modal dialog D, and lets `script` work it.
    template <typename D> void WithDialog(QAction* item, const std::function<void(D&)>& script) {
        bool shown = false;
        QTimer::singleShot(0, qApp, [&shown, &script] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            shown = true;
            script(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        item->trigger();
        // Without a dialog the timer has not run yet: it must not outlive this call.
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown) << D::staticMetaObject.className() << " did not open";
    }

    /// Goes online through the menu, as the operator does.
    void GoOnline();

    /// Every frame the controller received since the last call, and forgets them.
    std::vector<std::string> TakeFrames();

    /// Makes `target` record its messages in `messages` and answer them from `answers`.
    void RecordMessages(frmMain& target);

    /// A second main window over the same model, document and configuration whose port accepts
    /// only its own device name, so that opening the configured port fails. Its messages are
    /// recorded like the main window's.
    struct RefusingConsole {
        explicit RefusingConsole(ConsoleFixture& fixture);

        LoopbackPort port;
        SerialLink link{port};
        Controller controller{link};
        ConsoleServices services;
        frmMain window;
    };

    TempFolder folder;
    SimController sim{SimOptions{.noisePercent = 0}};
    LoopbackPort port{sim, LoopbackPort::Options{.anyDevice = true}};
    SerialLink link{port};
    Controller controller{link};
    ExchangeLog exchanges; ///< what the link exchanged, for the communication log
    ParameterModel model;
    SettingsDocument document{model};
    AppConfig config;
    LanguageFile language{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};
    std::unique_ptr<ConsoleServices> services;
    std::unique_ptr<frmMain> window;
};

} // namespace kt70::test
