// The console on a pseudo-terminal with [Comm] Reconnect=1: the device hangs up while two
// channels irradiate; the console goes offline with its one message and the fault banner, tries
// by itself every few seconds without another message while the device is gone, and is online
// and reading again once the simulator brings the device back.

#include "PtyConsole.h"

#include "FaultBanner.h"
#include "MonitorPage.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>

namespace kt70::e2e {
namespace {

class ReconnectDrill : public PtyConsole {
protected:
    ReconnectDrill() {
        folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=1\n[Ports]\nCOM1=" + sim.Link() +
                                           "\n[Comm]\nReconnect=1\n");
    }

    static constexpr int kPatienceMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(SimProcess::kPatience).count();
};

TEST_F(ReconnectDrill, AfterAHangUpTheConsoleComesBackByItselfOnceTheDeviceReturns) {
    GoOnline();
    for (size_t ch : {1u, 3u}) {
        window->monitorPage()->Ui().btnStart[ch]->click();
        Tick();
    }
    FaultBanner& fault = *window->faultBanner();
    ASSERT_TRUE(sim.Expect("hangup"));
    Tick();
    ASSERT_FALSE(window->IsOnline());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kCommError);
    ASSERT_TRUE(fault.isVisible());
    EXPECT_TRUE(fault.lblLastState->text().startsWith(QStringLiteral("CH1, CH3 は ")))
        << fault.lblLastState->text().toStdString();
    EXPECT_TRUE(fault.RetryTimer().isActive());

    // While the device is gone every try fails, and says so on the banner only.
    const QString retrying = fault.lblRetry->text();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fault.lblRetry->text() != retrying; }, kPatienceMs))
        << "a failed try is reported";
    EXPECT_FALSE(window->IsOnline());
    EXPECT_EQ(messages.size(), 1u) << "a failed try shows no message";

    ASSERT_TRUE(sim.Reconnect());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->IsOnline(); }, kPatienceMs)) << sim.Log();
    EXPECT_TRUE(fault.isHidden());
    EXPECT_FALSE(fault.RetryTimer().isActive());
    EXPECT_EQ(messages.size(), 1u);
    const int before = sim.Requests();
    Tick();
    EXPECT_TRUE(window->IsOnline());
    EXPECT_GE(sim.Requests() - before, 2) << "it reads the controller again";
    EXPECT_EQ(link.LastError(), LinkError::None);
    window->Ui().mnuBkCommOffLine->trigger();
}

} // namespace
} // namespace kt70::e2e
