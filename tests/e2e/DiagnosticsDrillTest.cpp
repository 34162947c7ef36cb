// What the console tells about a failure outside its designed messages: the program as its entry
// builds it, with standard error captured where the operator's terminal or journal would get it.

#include "ConsoleProgram.h"
#include "MonitorCycle.h"
#include "ShownMessage.h"
#include "SimProcess.h"
#include "TempFolder.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kt70::e2e {
namespace {

/// Sends what the process writes to standard error into a file while it lives.
class StderrCapture {
public:
    explicit StderrCapture(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (std::FILE* file = std::freopen(path_.c_str(), "w", stderr); file == nullptr) {
            ADD_FAILURE() << "standard error could not be captured";
        }
    }
    ~StderrCapture() { Restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    /// Ends the capture and returns what was written.
    std::string Text() {
        Restore();
        std::ifstream in(path_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Restore() {
        if (saved_ < 0) {
            return;
        }
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::string path_;
    int saved_ = -1;
};

/// A program folder whose INI maps COM1 to `device`, with the Japanese language file.
void PrepareFolder(const test::TempFolder& folder, const std::string& device) {
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=1\n[Ports]\nCOM1=" + device + "\n");
    std::ifstream in(KT70_SOURCE_DIR "/lang/BrivonKT70.lng", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    folder.Write("BrivonKT70.lng", bytes.str());
}

TEST(DiagnosticsDrill, GoingOnlineAgainstAMissingDeviceNamesItAndWhy) {
    test::TempFolder folder;
    const std::string device = folder.Path("ttyUSB-unplugged");
    PrepareFolder(folder, device);
    ConsoleProgram console(folder.Path());
    std::vector<test::ShownMessage> messages;
    console.window->SetMessageFunction([&messages](const QString& text, int buttons, int icon) {
        messages.push_back({text, buttons, icon});
        return 1;
    });

    StderrCapture capture(folder.Path("stderr.txt"));
    console.window->Ui().mnuBkCommOnLine->trigger();
    const std::string logged = capture.Text();

    EXPECT_FALSE(console.window->IsOnline());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("COM1が使えません。")) << "the designed message";
    EXPECT_NE(logged.find("COM1 (" + device + "): no such file or directory"), std::string::npos)
        << logged;
    EXPECT_EQ(console.window->Ui().lblReason->text(),
              QStringLiteral("デバイスがありません — ") + QString::fromStdString(device));
}

TEST(DiagnosticsDrill, TraceShowsEveryFrameAndReplyOnStandardError) {
    test::TempFolder folder;
    SimProcess sim(folder.Path("tty"));
    ASSERT_TRUE(sim.WaitReady());
    PrepareFolder(folder, sim.Link());
    ConsoleProgram console(folder.Path(), /*trace=*/true);
    console.window->SetMessageFunction([](const QString&, int, int) { return 1; });

    StderrCapture capture(folder.Path("stderr.txt"));
    console.window->Ui().mnuBkCommOnLine->trigger();
    console.window->Cycle().Tick();
    console.window->Line().Settle();
    console.window->GoOffline();
    const std::string traced = capture.Text();

    // Going online releases the controller (three writes), then a tick reads it twice; each
    // frame goes out once and is answered, in that order. Replies are cut to their kind.
    std::vector<std::string> lines;
    std::istringstream in(traced);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("-> ", 0) == 0) {
            lines.push_back(line);
        } else if (line.rfind("<- ", 0) == 0) {
            lines.push_back(line.substr(0, 9));
        }
    }
    const std::vector<std::string> expected = {
        "-> <02#WDD087260872600004A\\r", "<- <02$WD", "-> <02#WDD070040700400004A\\r", "<- <02$WD",
        "-> <02#WDD070020700200004A\\r", "<- <02$WD", "-> <02#RDD05000051034D\\r",     "<- <02$RD",
        "-> <02#RDD065000656049\\r",     "<- <02$RD"};
    EXPECT_EQ(lines, expected) << traced;
}

} // namespace
} // namespace kt70::e2e
