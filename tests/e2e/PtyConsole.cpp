/*
 * Drives the real console window against a simulator and turns the serial link's trace into
 * verdicts a drill can check. The constructor writes the INI, hooks the link and then builds and
 * shows the window; from then on link events collect in `trace` and message boxes in `messages`.
 * The two free functions read such a trace after the fact, without touching the console.
 */
#include "PtyConsole.h"

#include "MonitorCycle.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace kt70::e2e {

// Walks the trace once, counting abandoned attempts since the last verdict. With three attempts
// allowed, Abandoned, Abandoned, Received "$" gives one true, and three Abandoned in a row give
// one false. A run that stops short of the limit adds nothing.
std::vector<bool> JudgeExchanges(const std::vector<TraceEntry>& trace) {
    std::vector<bool> exchanges;
    int abandoned = 0;
    for (const TraceEntry& entry : trace) {
        if (entry.event == SerialLink::TraceEvent::Received) {
            exchanges.push_back(entry.bytes.find('$') != std::string::npos);
            abandoned = 0;
        } else if (entry.event == SerialLink::TraceEvent::Abandoned &&
                   ++abandoned == SerialLink::kAttempts) {
            exchanges.push_back(false);
            abandoned = 0;
        }
    }
    return exchanges;
}

void ExpectLateCarriageReturns(const std::vector<TraceEntry>& trace, const std::string& cr) {
    using Event = SerialLink::TraceEvent;
    int sends = 0;
    int abandoned = 0;
    bool staleCr = false;
    for (const TraceEntry& entry : trace) {
        // Discarded events still count after the last abandoned attempt, so a late carriage return
        // thrown away at that point is not missed.
        if (abandoned == SerialLink::kAttempts && entry.event != Event::Discarded) {
            break; // the first exchange is over; what follows belongs to the next
        }
        switch (entry.event) {
        case Event::Sent:
            ++sends;
            EXPECT_EQ(entry.bytes, trace[0].bytes) << "the same frame again";
            break;
        case Event::Abandoned:
            // Only the first attempt's bytes are checked; later ones may hold other leftovers.
            if (++abandoned == 1) {
                EXPECT_EQ(entry.bytes.rfind("<02$RD", 0), 0u) << entry.bytes;
                EXPECT_EQ(entry.bytes.find(cr), std::string::npos) << entry.bytes;
            }
            break;
        case Event::Discarded:
            staleCr = staleCr || entry.bytes.rfind(cr, 0) == 0;
            break;
        case Event::Received:
            ADD_FAILURE() << "a reply was taken: " << entry.bytes;
            break;
        case Event::Finished:
            break;
        }
    }
    EXPECT_EQ(sends, SerialLink::kAttempts);
    EXPECT_EQ(abandoned, SerialLink::kAttempts);
    EXPECT_TRUE(staleCr) << "a late carriage return was thrown away";
}

// `folder` is declared before `sim`, so its path exists when the simulator starts.
PtyConsole::PtyConsole(std::vector<std::string> simOptions)
    : sim(folder.Path("tty"), std::move(simOptions)) {
    sim.WaitReady();
    // `config` was constructed before this file existed, so the mapping is written before the
    // resolver and the window are set up.
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=1\n[Ports]\nCOM1=" + sim.Link() + "\n");
    link.SetResolver(config.PortResolver());
    link.SetTraceHook([this](SerialLink::TraceEvent event, std::string_view bytes) {
        // The view does not own its bytes, so the entry keeps a copy.
        trace.push_back({event, std::string(bytes)});
    });

    ProgramPaths paths;
    paths.programDir = folder.Path();
    paths.iniPath = config.IniPath();
    paths.languagePath = KT70_SOURCE_DIR "/lang/BrivonKT70.lng";
    services = std::make_unique<ConsoleServices>(
        ConsoleServices{link, controller, model, document, config, paths, language});
    window = std::make_unique<frmMain>(*services);
    window->SetMessageFunction([this](const QString& text, int buttons, int icon) {
        return ShowMessage(text, buttons, icon);
    });
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
}

void PtyConsole::TearDown() {
    // The window goes first, while the link it works on is still open; the simulator stops last,
    // once the port is closed.
    window.reset();
    link.CloseLink();
    // A simulator that crashed or hung during the drill shows here.
    EXPECT_EQ(sim.Stop(), 0) << sim.Log();
}

int PtyConsole::ShowMessage(const QString& text, int buttons, int icon) {
    // Recorded before waiting, so a message raised by a nested tick comes after this one.
    messages.push_back({text, buttons, icon});
    if (window->MonitorTimer().isActive()) {
        // The operator reads the box for a moment; meanwhile the timer fires at least once, and
        // its tick runs inside the box, as it does inside a real modal box. The guard only keeps
        // a broken timer from holding the drill.
        QEventLoop reading;
        // Both connections end with the local loop, so an unspent guard cannot fire after the
        // return.
        QObject::connect(&window->MonitorTimer(), &QTimer::timeout, &reading, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::milliseconds(SimProcess::kPatience), &reading,
                           &QEventLoop::quit);
        reading.exec();
    }
    return buttons == msg::kOkOnly ? msg::kOk : msg::kYes;
}

void PtyConsole::GoOnline() {
    window->Ui().mnuBkCommOnLine->trigger();
    ASSERT_TRUE(window->IsOnline()) << sim.Log();
}

void PtyConsole::Tick() {
    // Runs the cycle directly, so a drill need not wait for the timer.
    window->Cycle().Tick();
    window->Line().Settle();
}

std::vector<ShownMessage> PtyConsole::Errors() const {
    std::vector<ShownMessage> errors;
    for (const ShownMessage& shown : messages) {
        if (shown.buttons == msg::kOkOnly) {
            errors.push_back(shown);
        }
    }
    return errors;
}

} // namespace kt70::e2e
