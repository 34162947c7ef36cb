// The localization pass over a window, with a small language file.

#include "Localization.h"
#include "TempFolder.h"
#include "UiKit.h"
#include "model/Language.h"

#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

namespace kt70 {
namespace {

// A window with one control for each way a text can carry its key. Captions start as "designed",
// so a test can tell a control that was left alone from one that got its text. The raw pointers
// need no delete: the controls belong to the window through their Qt parents and die with it.
struct Window {
    QMainWindow window;
    QLabel* keyed;
    QLabel* missing;
    QLabel* untagged;
    QLabel* numeric;
    QPushButton* button12;
    QPushButton* negative;
    QPushButton* letters;
    QPushButton* tooltip;
    QGroupBox* frame;
    QTabBar* tabs;
    QAction* item;
    QAction* separator;

    Window() {
        // The key of the window title is the tag of the window itself.
        ui::SetTag(&window, QStringLiteral("0001"));
        window.setWindowTitle(QStringLiteral("designed"));
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        auto label = [&](const char* tag) {
            auto* l = new QLabel(QStringLiteral("designed"), central);
            ui::SetTag(l, QString::fromLatin1(tag));
            return l;
        };
        keyed = label("9000");
        missing = label("9999");
        untagged = label("");
        numeric = label("12");
        auto button = [&](const char* tag) {
            auto* b = new QPushButton(QStringLiteral("designed"), central);
            ui::SetTag(b, QString::fromLatin1(tag));
            return b;
        };
        button12 = button("12");
        negative = button("-5");
        letters = button("abc");
        // An empty tag and a key in the tool tip: the caption must stay while the tip is looked
        // up.
        tooltip = button("");
        tooltip->setToolTip(QStringLiteral("9000"));
        frame = new QGroupBox(QStringLiteral("designed"), central);
        ui::SetTag(frame, QStringLiteral("4000"));
        tabs = new QTabBar(central);
        tabs->addTab(QStringLiteral("designed"));
        // A tab has no tag of its own, so its data holds the caption key and its tool tip text
        // holds the tip key.
        tabs->setTabData(0, QStringLiteral("2000"));
        tabs->setTabToolTip(0, QStringLiteral("9000"));
        // Menus and actions carry the key as their text, so applying a language overwrites the
        // key. A second pass over the same window would no longer find it.
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("1000"));
        item = menu->addAction(QStringLiteral("1002"));
        separator = menu->addSeparator();
    }
};

class LocalizationTest : public ::testing::Test {
protected:
    // Writes the language file with the given code under key 0000 and returns what LanguageFile
    // takes as its path. The file name is fixed, so a later call in the same test replaces the
    // earlier file. Key 9999 is present with an empty value, which is a different case from a key
    // that is absent.
    std::string Language(const std::string& code) {
        return folder.Write("test.lng", "[LNG]\r\n0000=" + code +
                                            "\r\n[CAP]\r\n0001=タイトル\r\n9000=通信異常です。\r\n"
                                            "0012=十二\r\n4000=LED状態\r\n2000=動作設定\r\n"
                                            "1000=ファイル(&F)\r\n1002=開く(&O)\r\n9999=\r\n");
    }
    test::TempFolder folder;
};

// The same tag gives different results by kind of control. A button's tag is read as a number and
// padded to four digits, so 12 finds key 0012, while -5 and abc leave the caption alone. A label's
// tag is taken as it stands, so 12 finds nothing and "designed" remains.
TEST_F(LocalizationTest, TextsByKind) {
    Window w;
    ApplyLanguage(&w.window, LanguageFile(Language("JPN")));
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("タイトル"));
    EXPECT_EQ(w.keyed->text(), QStringLiteral("通信異常です。"));
    EXPECT_EQ(w.missing->text(), QStringLiteral("Error")) << "an empty value shows Error";
    EXPECT_EQ(w.untagged->text(), QStringLiteral("designed"));
    EXPECT_EQ(w.numeric->text(), QStringLiteral("designed")) << "a label's key is 4 characters";
    EXPECT_EQ(w.button12->text(), QStringLiteral("十二")) << "Tag 12 is key 0012";
    EXPECT_EQ(w.negative->text(), QStringLiteral("designed"));
    EXPECT_EQ(w.letters->text(), QStringLiteral("designed"));
    EXPECT_EQ(w.tooltip->toolTip(), QStringLiteral("通信異常です。"));
    EXPECT_EQ(w.frame->title(), QStringLiteral("LED状態"));
    EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("動作設定"));
    EXPECT_EQ(w.tabs->tabToolTip(0), QStringLiteral("通信異常です。"));
    EXPECT_EQ(w.window.menuBar()->actions()[0]->text(), QStringLiteral("ファイル(&F)"));
    EXPECT_EQ(w.item->text(), QStringLiteral("開く(&O)"));
    EXPECT_TRUE(w.separator->isSeparator());
}

// The code is compared with its case: JPN selects the Japanese font, while jpn, an empty code and
// ENG fall to the other one.
TEST_F(LocalizationTest, FontByLanguageCode) {
    struct Case {
        const char* code;
        const char* family;
    };
    for (const Case& c : {Case{"JPN", "ＭＳ Ｐゴシック"}, Case{"jpn", "MS Sans Serif"},
                          Case{"", "MS Sans Serif"}, Case{"ENG", "MS Sans Serif"}}) {
        // A new window for each code, because the pass before has replaced the keys in the menu
        // texts.
        Window w;
        ApplyLanguage(&w.window, LanguageFile(Language(c.code)));
        for (QWidget* control :
             {static_cast<QWidget*>(&w.window), static_cast<QWidget*>(w.keyed),
              static_cast<QWidget*>(w.button12), static_cast<QWidget*>(w.tabs)}) {
            EXPECT_EQ(control->font().family(), QString::fromUtf8(c.family)) << c.code;
            EXPECT_EQ(control->font().pointSize(), 9) << c.code;
            EXPECT_FALSE(control->font().bold());
        }
    }
}

// Without a file a keyed control shows Error instead of keeping its designed text, and the font is
// the one used for a code other than JPN. Controls without a key are not touched.
TEST_F(LocalizationTest, AMissingFileShowsErrorOnEveryKeyedControl) {
    Window w;
    ApplyLanguage(&w.window, LanguageFile(folder.Path("missing.lng")));
    EXPECT_EQ(w.keyed->text(), QStringLiteral("Error"));
    EXPECT_EQ(w.button12->text(), QStringLiteral("Error"));
    EXPECT_EQ(w.item->text(), QStringLiteral("Error"));
    EXPECT_EQ(w.untagged->text(), QStringLiteral("designed"));
    EXPECT_EQ(w.window.font().family(), QStringLiteral("MS Sans Serif"));
}

TEST_F(LocalizationTest, MarkupInTextsIsShownLiterally) {
    const std::string path =
        folder.Write("markup.lng", "[LNG]\r\n0000=JPN\r\n[CAP]\r\n9000=<b>bold</b>\r\n"
                                   "2000=<img src=\"no-such.png\" width=\"1\">\r\n");
    QWidget window;
    auto* label = ui::Place(new QLabel(&window), "lblTest", -1, QStringLiteral("9000"), QRect());
    auto* picture =
        ui::Place(new QLabel(&window), "lblPicture", -1, QStringLiteral("2000"), QRect());
    auto* button = ui::Place(new QPushButton(&window), "btnTest", -1, QString(), QRect());
    // The tip is looked up by key 2000, the same image markup the second label gets.
    button->setToolTip(QStringLiteral("2000"));
    ApplyLanguage(&window, LanguageFile(path));

    for (QLabel* shown : {label, picture}) {
        SCOPED_TRACE(shown->text().toStdString());
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
        // Laid out as characters, not as a bold word or a one-pixel picture.
        EXPECT_GE(shown->sizeHint().width(), shown->fontMetrics().horizontalAdvance(shown->text()));
    }
    EXPECT_EQ(label->text(), QStringLiteral("<b>bold</b>"));
    // A tool tip is always shown as markup when it looks like markup: escaped, it reads as
    // written.
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("&lt;img")));
    // A text without markup comes back unchanged, with no escapes or wrapping added.
    EXPECT_EQ(ui::PlainToolTip(QStringLiteral("通信異常です。")), QStringLiteral("通信異常です。"));
}

} // namespace
} // namespace kt70
