/*
 * Each test gets a main window already shown and active, over the fixture's own link, controller,
 * model and configuration. Its message boxes become entries in a list with scripted answers, and
 * what a test causes on the line is read back as frames from the port.
 */
#include "ConsoleFixture.h"

#include <QAction>
#include <QApplication>

namespace kt70::test {

ConsoleFixture::ConsoleFixture() : config(folder.Path("BrivonKT70.ini")) {
    ProgramPaths paths;
    paths.programDir = folder.Path();
    paths.iniPath = folder.Path("BrivonKT70.ini");
    paths.languagePath = KT70_SOURCE_DIR "/lang/BrivonKT70.lng";
    exchanges.Attach(link);
    services = std::make_unique<ConsoleServices>(
        ConsoleServices{link, controller, model, document, config, paths, language, &exchanges});
    window = std::make_unique<frmMain>(*services);
    // Set before the window is shown, so a message raised while showing is recorded too.
    RecordMessages(*window);
    window->show();
    // Focus moves (a box losing the focus commits its value) need an active window.
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
}

ConsoleFixture::~ConsoleFixture() {
    // Closing asks and writes the configuration; the tests that close do it themselves.
    window.reset();
}

// The function captures this fixture, so target must not show messages after the fixture is gone.
void ConsoleFixture::RecordMessages(frmMain& target) {
    target.SetMessageFunction([this](const QString& text, int buttons, int icon) {
        messages.push_back({text, buttons, icon});
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // With answers {7}, the first message gets 7 and a following question gets Yes; any button
        // set other than OK alone counts as a question.
        return buttons == msg::kOkOnly ? msg::kOk : msg::kYes;
    });
}

// Reads the paths through fixture.services, which must therefore exist already; no exchange log is
// passed.
ConsoleFixture::RefusingConsole::RefusingConsole(ConsoleFixture& fixture)
    : port(fixture.sim), services{link,
                                  controller,
                                  fixture.model,
                                  fixture.document,
                                  fixture.config,
                                  fixture.services->paths,
                                  fixture.language},
      window(services) {
    fixture.RecordMessages(window);
}

void ConsoleFixture::GoOnline() {
    window->Ui().mnuBkCommOnLine->trigger();
    ASSERT_TRUE(window->IsOnline());
    // Drops the frames sent while going online, so the next TakeFrames starts after them.
    port.ClearFrames();
}

std::vector<std::string> ConsoleFixture::TakeFrames() {
    std::vector<std::string> frames = port.Frames();
    port.ClearFrames();
    return frames;
}

} // namespace kt70::test
