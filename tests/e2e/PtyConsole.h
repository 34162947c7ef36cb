#pragma once

// The real console on the offscreen platform (or the X display of the drills on what the screen
// shows), on the real serial port, talking to a freshly started brivonkt70-sim through its
// pseudo-terminal: COM1 is mapped to the simulator's link in the INI of a temporary program
// folder. Message boxes are recorded and answered like the operator would, and the link's trace
// is kept so a drill can see every attempt.

#include "MainWindow.h"
#include "ShownMessage.h"
#include "SimProcess.h"
#include "TempFolder.h"
#include "comm/PosixSerialPort.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kt70::e2e {

using test::ShownMessage;

struct TraceEntry {
    SerialLink::TraceEvent event;
    std::string bytes;
};

/// The exchanges of a trace as the link's rules decide them, in order: an exchange ends with
/// the reply it returned, or with its third abandoned attempt; it succeeded when its reply holds
/// a "$".
std::vector<bool> JudgeExchanges(const std::vector<TraceEntry>& trace);

/// Checks that the trace begins with an exchange whose carriage returns all came late: its first
/// attempt collected the reply but its carriage return and gave up, the frame went out three
/// times, no reply was taken, and a late carriage return was thrown away as stale instead of
/// answering an attempt. `cr` is the carriage return as the trace writes it.
void ExpectLateCarriageReturns(const std::vector<TraceEntry>& trace, const std::string& cr);

inline const QString kCommError = QStringLiteral("通信異常です。");
inline const QString kWriteFailed = QStringLiteral("書き込みに失敗しました。");
inline const QString kSaveFailed = QStringLiteral("ファイルの保存に失敗しました。");

/// What the link allows one exchange when nothing answers: three attempts of five reads that
/// each wait out 100 ms.
inline constexpr std::chrono::milliseconds kSilentExchange{3 * 5 * 100};
/// Room for a loaded machine on top of what the link allows; a hang shows as far more.
inline constexpr std::chrono::seconds kGenerousMargin{5};

class PtyConsole : public ::testing::Test {
protected:
    /// `simOptions` go to the simulator after the ones it always gets (a slower `--baud`, faults).
    explicit PtyConsole(std::vector<std::string> simOptions = {});
    void TearDown() override;

    /// Goes online through the menu, as the operator does.
    void GoOnline();
    /// One monitor tick, as the timer would run it.
    void Tick();

    /// The messages shown that are not questions (OK only).
    std::vector<ShownMessage> Errors() const;

    /// Every message shown, in order. Questions are answered Yes, messages OK. While the
    /// monitor runs, a message stays up for one interval of its timer, as a real box would
    /// while the operator reads it: the timer keeps firing in the box's own event loop.
    std::vector<ShownMessage> messages;
    /// Every event of the link's trace, in order.
    std::vector<TraceEntry> trace;

    test::TempFolder folder;
    SimProcess sim;
    PosixSerialPort port;
    SerialLink link{port};
    Controller controller{link};
    ParameterModel model;
    SettingsDocument document{model};
    AppConfig config{folder.Path("BrivonKT70.ini")};
    LanguageFile language{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};
    std::unique_ptr<ConsoleServices> services;
    std::unique_ptr<frmMain> window;

private:
    int ShowMessage(const QString& text, int buttons, int icon);
};

} // namespace kt70::e2e
