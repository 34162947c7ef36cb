// Every text of a label, button, option button, check box and tab, in the font its language file
// selects, fits the control's designed size: a translation that is too long is cut off on screen.

#include "AboutBox.h"
#include "CommLogWindow.h"
#include "ErrorListWindow.h"
#include "FileDialogs.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "PortDialog.h"
#include "TempFolder.h"
#include "comm/PosixSerialPort.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kt70::test {
namespace {

// The widest line of a text as drawn in the control's font.
int TextWidth(const QWidget* control, const QString& text) {
    const QFontMetrics metrics(control->font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// A button shows its text without the mnemonic marks.
QString ShownButtonText(const QAbstractButton* button) {
    QString text = button->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The room a label's text has: inside its frame, less its margins and the indent it takes
// beside a frame when its text is not centred.
int LabelRoom(const QLabel* label) {
    int room = label->contentsRect().width() - 2 * label->margin();
    if (label->indent() < 0 && label->frameWidth() > 0 &&
        (label->alignment() & Qt::AlignHCenter) == 0) {
        room -= QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('x')) / 2;
    }
    return room;
}

// The room a button's text has beside its indicator or inside its bevel, as the style draws it.
int ButtonRoom(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button) != nullptr) {
        contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton*>(button) != nullptr) {
        contents = QStyle::SE_RadioButtonContents;
    }
    return button->style()->subElementRect(contents, &option, button).width();
}

bool IsUnder(const QWidget* control, const QWidget* window, const char* name) {
    for (const QWidget* w = control; w != nullptr && w != window; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String(name)) {
            return true;
        }
    }
    return false;
}

// "name: "text" needs N px, has M px" for every text of the window that does not fit.
std::set<std::string> Overflows(QWidget* window) {
    std::set<std::string> found;
    auto note = [&](const QWidget* control, const QString& text, int needs, int has) {
        if (needs > has) {
            found.insert(control->objectName().toStdString() + ": \"" + text.toStdString() +
                         "\" needs " + std::to_string(needs) + " px, has " + std::to_string(has) +
                         " px");
        }
    };
    for (QWidget* control : window->findChildren<QWidget*>()) {
        control->ensurePolished();
        // The message texts are captions of labels that are never shown (Frame14).
        if (IsUnder(control, window, "Frame14")) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(control)) {
            if (!label->wordWrap() && !label->text().isEmpty()) {
                note(label, label->text(), TextWidth(label, label->text()), LabelRoom(label));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            const QString text = ShownButtonText(button);
            if (!text.isEmpty() && button->objectName().size() > 0) {
                note(button, text, TextWidth(button, text), ButtonRoom(button));
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(control)) {
            // Tabs take the width of their texts; the strip must hold them all.
            const int last = tabs->count() - 1;
            if (last >= 0) {
                note(tabs, tabs->tabText(last), tabs->tabRect(last).right() + 1, tabs->width());
            }
        }
    }
    return found;
}

// The main window and every window that takes its texts from the language file.
class Console {
public:
    explicit Console(const std::string& languageFile) : language(languageFile) {
        paths.programDir = folder.Path();
        paths.iniPath = folder.Path("BrivonKT70.ini");
        paths.languagePath = languageFile;
        services = std::make_unique<ConsoleServices>(
            ConsoleServices{link, controller, model, document, config, paths, language});
        window = std::make_unique<frmMain>(*services);
    }

    std::vector<QWidget*> Windows() {
        const std::string none;
        return {window.get(),
                new frmErrorMsg(window.get(), language),
                new frmAbout(window.get(), language),
                new frmMsgBox(window.get(), language),
                new frmFileOpen(window.get(), language, none),
                new frmFileSave(window.get(), language, none),
                new frmSetting(window.get(), window->PortNumber(), config, language),
                new frmCommLog(window.get(), language)};
    }

private:
    TempFolder folder;
    PosixSerialPort port;
    SerialLink link{port};
    Controller controller{link};
    ParameterModel model;
    SettingsDocument document{model};
    AppConfig config{folder.Path("BrivonKT70.ini")};
    ProgramPaths paths;
    LanguageFile language;
    std::unique_ptr<ConsoleServices> services;

public:
    std::unique_ptr<frmMain> window;
};

TEST(TextFitTest, EveryTextFitsItsControlInEachLanguage) {
    for (const char* file :
         {KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng", KT70_SOURCE_DIR "/lang/BrivonKT70.lng"}) {
        SCOPED_TRACE(file);
        Console console(file);
        std::set<std::string> overflows;
        for (QWidget* window : console.Windows()) {
            overflows.merge(Overflows(window));
        }
        std::string listed;
        for (const std::string& overflow : overflows) {
            listed += "\n  " + overflow;
        }
        EXPECT_TRUE(overflows.empty()) << listed;
    }
}

} // namespace
} // namespace kt70::test
