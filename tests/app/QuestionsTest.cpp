// Every question of the console, asked through the real message box and closed without a button
// (Escape, or the close button a window manager adds) right after the operator said Yes to
// another question: nothing is written, read, discarded or ended.

#include "ConsoleFixture.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "ModalDriver.h"
#include "PatternPage.h"
#include "SettingsPage.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kt70 {
namespace {

using test::Box;
using test::ModalDriver;

class QuestionsTest : public test::ConsoleFixture {
protected:
    // The current folder belongs to the whole process, so it is remembered before the switch and
    // restored in the destructor, which runs before the base fixture's members, folder among them,
    // are destroyed.
    QuestionsTest() : previousFolder_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(folder.Path()));
        window->SetMessageFunction({}); // the real box
    }
    ~QuestionsTest() override { QDir::setCurrent(previousFolder_); }

    /// The operator answers some question Yes, so Yes is the last answer the box gave.
    void SayYesToSomething() {
        // The step must be queued first: ShowMessage returns only when its box has been answered.
        driver.steps.push_back(Box("btnYes"));
        ASSERT_EQ(window->ShowMessage(QStringLiteral("?"), msg::kYesNo, msg::kWarningIcon),
                  msg::kYes);
    }

    /// An unsaved change: the temperature unit switched over.
    void Edit() {
        // Clears any unsaved change left by an earlier question, so the click below is the only
        // difference. Choosing the opposite unit makes sure that it is one.
        model.SetFileBaseline();
        editedTemp = model.WorkingSet.Temp == 1 ? 0 : 1;
        window->settingsPage()->Ui().optTemp[editedTemp]->click();
        // A failing ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(model.FileChanged());
    }

    int editedTemp = -1;

    ModalDriver driver;

private:
    QString previousFolder_;
};

TEST_F(QuestionsTest, AQuestionClosedWithoutAButtonChangesNothing) {
    SettingsPage& settings = *window->settingsPage();
    PatternPage& patterns = *window->patternPage();
    const std::string existing = folder.Path("kept.bk7");
    std::ofstream(existing) << "not touched\r\n";

    // ask triggers the question; expectNothingDone adds checks for its case and may be empty,
    // since the loop checks for frames in every case.
    const struct {
        const char* name;
        std::function<void()> ask;
        std::function<void()> expectNothingDone;
    } questions[] = {
        {"page write", [&] { settings.Ui().btnWrite[0]->click(); }, {}},
        {"page read", [&] { settings.Ui().btnRead[1]->click(); }, {}},
        {"pattern write", [&] { patterns.Ui().btnPWrite->click(); }, {}},
        {"pattern read", [&] { patterns.Ui().btnPRead->click(); }, {}},
        {"All Write", [&] { window->Ui().mnuBkCommAllWrite->trigger(); }, {}},
        {"All Read", [&] { window->Ui().mnuBkCommAllRead->trigger(); }, {}},
        {"exit",
         [&] {
             // Edits left by earlier questions would otherwise bring up the question about unsaved
             // changes instead of the plain one.
             model.SetFileBaseline(); // nothing unsaved
             window->Ui().mnuFileExit->trigger();
         },
         [&] { EXPECT_TRUE(window->isVisible()); }},
        {"exit with unsaved changes",
         [&] {
             Edit();
             window->close();
         },
         [&] {
             EXPECT_TRUE(window->isVisible());
             EXPECT_TRUE(model.FileChanged());
         }},
        {"close the file with unsaved changes",
         [&] {
             Edit();
             window->Ui().mnuFileClose->trigger();
         },
         [&] {
             EXPECT_TRUE(model.FileChanged());
             EXPECT_EQ(model.WorkingSet.Temp, editedTemp) << "the edit is kept";
         }},
        {"open a file with unsaved changes",
         [&] {
             Edit();
             window->Ui().mnuFileOpen->trigger();
         },
         [&] { EXPECT_EQ(model.WorkingSet.Temp, editedTemp); }},
        {"save values never read", [&] { window->Ui().mnuFileSave->trigger(); },
         [&] {
             EXPECT_TRUE(document.CurrentFile().empty());
             EXPECT_FALSE(std::filesystem::exists(folder.Path("temp.bk7")));
         }},
        {"save over an existing file",
         [&] {
             // The loop has already queued the closing step, so these two go in front, last one
             // first: Yes to saving unread values, then the file dialog, then the overwrite
             // question closed without a button.
             driver.steps.push_front([](QWidget& modal) {
                 auto* dialog = qobject_cast<frmFileSave*>(&modal);
                 ASSERT_NE(dialog, nullptr);
                 dialog->txtFileName->setText(QStringLiteral("kept.bk7"));
                 dialog->OKButton->click();
             });
             // The values were never read: saved all the same.
             driver.steps.push_front(Box("btnYes"));
             window->Ui().mnuFileSaveAs->trigger();
         },
         [&] {
             std::ifstream in(existing);
             std::stringstream text;
             text << in.rdbuf();
             EXPECT_EQ(text.str(), "not touched\r\n");
         }},
    };
    for (const char* how : {"escape", "close"}) {
        for (const auto& q : questions) {
            SCOPED_TRACE(testing::Message() << q.name << ", " << how);
            // Renewed before each question, so a stale Yes is there to be picked up if the box
            // fails to reset its answer.
            SayYesToSomething();
            // Takes out earlier frames, so the check after ask() sees only what this question
            // caused.
            TakeFrames();
            driver.steps.push_back(Box(how));
            q.ask();
            // A step still queued means that its box never appeared. Clearing the queue keeps it
            // from answering the next question.
            EXPECT_TRUE(driver.steps.empty()) << "the question was not asked";
            driver.steps.clear();
            EXPECT_TRUE(TakeFrames().empty()) << "the controller was reached";
            if (q.expectNothingDone) {
                q.expectNothingDone();
            }
        }
    }
}

} // namespace
} // namespace kt70
