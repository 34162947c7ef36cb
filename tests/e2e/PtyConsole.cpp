#include "PtyConsole.h"

#include "MonitorCycle.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace kt70::e2e {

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

LateReply ExpectLateCarriageReturn(const std::vector<TraceEntry>& trace, const std::string& cr) {
    using Event = SerialLink::TraceEvent;
    size_t received = 0;
    while (received < trace.size() && trace[received].event != Event::Received) {
        ++received;
    }
    if (received < 3 || received == trace.size()) {
        ADD_FAILURE() << "no reply after an abandoned attempt";
        return {};
    }
    // Sent, abandoned, sent[, abandoned, sent], received.
    for (size_t i = 0; i < received; ++i) {
        const bool sent = i % 2 == 0;
        EXPECT_EQ(trace[i].event, sent ? Event::Sent : Event::Abandoned) << "entry " << i;
        if (sent) {
            EXPECT_EQ(trace[i].bytes, trace[0].bytes) << "the same frame again";
        } else if (i == 1) {
            EXPECT_EQ(trace[i].bytes.rfind("<02$RD", 0), 0u) << trace[i].bytes;
            EXPECT_EQ(trace[i].bytes.find(cr), std::string::npos) << trace[i].bytes;
        } else {
            EXPECT_EQ(trace[i].bytes, "") << "nothing came in between";
        }
    }
    LateReply late{trace[received].bytes, static_cast<int>(received + 1) / 2};
    EXPECT_LE(late.sends, SerialLink::kAttempts);
    EXPECT_EQ(late.text.rfind(cr, 0), 0u) << late.text;
    return late;
}

PtyConsole::PtyConsole(std::vector<std::string> simOptions)
    : sim(folder.Path("tty"), std::move(simOptions)) {
    sim.WaitReady();
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=1\n[Ports]\nCOM1=" + sim.Link() + "\n");
    link.SetResolver(config.PortResolver());
    link.SetTraceHook([this](SerialLink::TraceEvent event, std::string_view bytes) {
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
    window.reset();
    link.CloseLink();
    // A simulator that crashed or hung during the drill shows here.
    EXPECT_EQ(sim.Stop(), 0) << sim.Log();
}

int PtyConsole::ShowMessage(const QString& text, int buttons, int icon) {
    messages.push_back({text, buttons, icon});
    if (window->MonitorTimer().isActive()) {
        // The operator reads the box for a moment; meanwhile the timer fires at least once, and
        // its tick runs inside the box, as it does inside a real modal box. The guard only keeps
        // a broken timer from holding the drill.
        QEventLoop reading;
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
