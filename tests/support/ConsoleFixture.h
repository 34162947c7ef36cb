#pragma once

// The real main window on the offscreen platform, wired to an in-process simulated controller
// through a loopback port. Message boxes are answered from a script and recorded; the monitor
// tick is called directly instead of waiting for the timer.

#include "MainWindow.h"
#include "TempFolder.h"
#include "sim/LoopbackPort.h"
#include "sim/SimController.h"

#include <QString>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kt70::test {

struct ShownMessage {
    QString text;
    int buttons = 0;
    int icon = 0;
};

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

    /// Goes online through the menu, as the operator does.
    void GoOnline();

    /// Every frame the controller received since the last call, and forgets them.
    std::vector<std::string> TakeFrames();

    TempFolder folder;
    SimController sim{SimOptions{.noisePercent = 0}};
    LoopbackPort port{sim, LoopbackPort::Options{.anyDevice = true}};
    SerialLink link{port};
    Controller controller{link};
    ParameterModel model;
    SettingsDocument document{model};
    AppConfig config;
    std::unique_ptr<ConsoleServices> services;
    std::unique_ptr<frmMain> window;
};

} // namespace kt70::test
