/*
 * Puts the texts and the font of a language file onto widgets. ApplyLanguage drives the pass: it
 * sets the window's title and font, then walks all child widgets and hands each to the branch for
 * its class. The keys come from the widgets themselves, and an empty lookup result leaves the
 * widget's text alone. A menu caption or a tooltip is both the key and the place the text goes, so
 * the pass has to meet widgets that still carry their keys.
 */
#include "Localization.h"

#include "UiKit.h"
#include "model/Language.h"
#include "model/NumberText.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QWidget>

namespace kt70 {
namespace {

QString Lookup(const LanguageFile& language, const QString& key) {
    return QString::fromStdString(language.LookupText(key.toStdString()));
}

} // namespace

QString LanguageText(const LanguageFile& language, const char* key) {
    return QString::fromStdString(language.LookupText(key));
}

namespace {

// The key of a control whose Tag or tooltip holds a number: that number with at least four
// digits ("12" is "0012"), or empty when the text does not start with a positive number.
QString NumericKey(const QString& text) {
    // A text without a usable number ends here with an empty key, so the callers make no lookup
    // that could put an error text on a control that was never keyed.
    std::optional<int16_t> n = ToInt16(LeadingNumber(text.toStdString()));
    if (!n || *n <= 0) {
        return QString();
    }
    // Four is the least width, not a limit: 7 becomes "0007", while 12345 keeps its five digits.
    return QStringLiteral("%1").arg(*n, 4, 10, QLatin1Char('0'));
}

// The caption is looked up whole, without NumericKey. An action that opens a submenu gets its own
// caption first, then the recursion does the submenu's entries, to any depth.
void TranslateMenu(const QList<QAction*>& actions, const LanguageFile& language) {
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            continue;
        }
        const QString text = Lookup(language, action->text());
        if (!text.isEmpty()) {
            action->setText(text);
        }
        if (QMenu* menu = action->menu()) {
            TranslateMenu(menu->actions(), language);
        }
    }
}

void TranslateTabs(QTabBar* tabs, const LanguageFile& language) {
    for (int i = 0; i < tabs->count(); ++i) {
        // The tab's data is the key of its caption and stays in place; the tooltip is a key of its
        // own and is replaced by its text.
        QString text = Lookup(language, tabs->tabData(i).toString());
        if (!text.isEmpty()) {
            tabs->setTabText(i, text);
        }
        text = Lookup(language, tabs->tabToolTip(i));
        if (!text.isEmpty()) {
            tabs->setTabToolTip(i, ui::PlainToolTip(text));
        }
    }
}

// The Tag and the tooltip are handled independently, so a control may have either, both or
// neither. The Tag's text reaches buttons and group boxes; on other classes it is looked up but
// set nowhere.
void TranslateOther(QWidget* control, const LanguageFile& language) {
    QString key = NumericKey(ui::Tag(control));
    if (!key.isEmpty()) {
        const QString text = Lookup(language, key);
        if (!text.isEmpty()) {
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                button->setText(text);
            } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
                group->setTitle(text);
            }
        }
    }
    key = NumericKey(control->toolTip());
    if (!key.isEmpty()) {
        const QString text = Lookup(language, key);
        if (!text.isEmpty()) {
            control->setToolTip(ui::PlainToolTip(text));
        }
    }
}

} // namespace

void InstallFontSubstitutions() {
    // Qt tries the substitutes in list order when the named family is not installed, so the
    // preferred font stands first.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("IPAPGothic")});
}

void InstallLanguageFont(const LanguageFile& language) {
    QApplication::setFont(FontForLanguageCode(QString::fromStdString(language.ReadLanguageCode())));
}

QFont FontForLanguageCode(const QString& code) {
    const FontChoice choice = FontForLanguage(code.toStdString());
    QFont font(QString::fromStdString(choice.name), choice.pointSize);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

void ApplyLanguage(QWidget* window, const LanguageFile& language) {
    const QString title = Lookup(language, ui::Tag(window));
    if (!title.isEmpty()) {
        window->setWindowTitle(ui::PlainWindowTitle(title));
    }

    const QString code = QString::fromStdString(language.ReadLanguageCode());
    const QFont font = FontForLanguageCode(code);
    window->setFont(font);
    // A QFont has no charset, so the charset chosen with it is kept beside it as a dynamic
    // property of the window.
    window->setProperty("FontCharset", FontForLanguage(code.toStdString()).charset);

    for (QWidget* control : window->findChildren<QWidget*>()) {
        // Set on each control as well, because a control that was given a font of its own does not
        // take over the window's.
        control->setFont(font);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            const QString text = Lookup(language, ui::Tag(label));
            if (!text.isEmpty()) {
                label->setText(text);
            }
        } else if (auto* menuBar = qobject_cast<QMenuBar*>(control)) {
            TranslateMenu(menuBar->actions(), language);
        } else if (auto* tabs = qobject_cast<QTabBar*>(control)) {
            // A QMenu is left out of the last branch; its entries are reached from the menu bar
            // through TranslateMenu.
            TranslateTabs(tabs, language);
        } else if (qobject_cast<QMenu*>(control) == nullptr) {
            TranslateOther(control, language);
        }
    }
}

} // namespace kt70
