/*
 * Builds the version dialog entirely in its constructor: the controls are placed with built-in
 * texts and tags first, the language file is applied to the finished set, and only then are the
 * title font and the version text adjusted.
 */
#include "AboutBox.h"

#include "Localization.h"
#include "UiKit.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#ifndef KT70_VERSION
// Used when the build defines no KT70_VERSION; the version label then ends in " 0".
#define KT70_VERSION "0"
#endif

namespace kt70 {

frmAbout::frmAbout(QWidget* owner, const LanguageFile& language) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAbout"));
    ui::SetTag(this, QStringLiteral("1015"));
    setWindowTitle(QStringLiteral("Version"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ui::Px(5730), ui::Px(3300));

    auto* icon = new QLabel(this);
    icon->setGeometry(ui::TwipsRect(240, 240, 540, 540));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(ui::Px(540)));

    auto label = [this](const char* name, const char* tag, const char* text, QRect twips) {
        auto* l = ui::Place(new QLabel(QString::fromUtf8(text), this), name, -1,
                            QString::fromLatin1(tag), twips);
        l->setWordWrap(true);
        return l;
    };
    lblTitle = label("lblTitle", "1020", "ｱﾌﾟﾘｹｰｼｮﾝ ﾀｲﾄﾙ", QRect(1050, 240, 4440, 480));
    lblVersion = label("lblVersion", "1019", "ﾊﾞｰｼﾞｮﾝ", QRect(1050, 780, 4440, 300));
    lblDescription =
        label("lblDescription", "1021", "ｱﾌﾟﾘｹｰｼｮﾝの説明", QRect(1050, 1140, 4440, 780));
    lblDisclaimer = label("lblDisclaimer", "1018", "警告: ...", QRect(240, 2040, 3900, 1020));
    cmdOK = ui::Place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", -1,
                      QStringLiteral("1017"), QRect(4260, 2580, 1260, 375));

    // Comes after all controls exist and before the version is added: the number is appended to
    // whatever text lblVersion holds at that point, so a text set later would wipe it out.
    ApplyLanguage(this, language);
    QFont title = lblTitle->font();
    title.setPointSize(title.pointSize() + 3);
    title.setBold(true);
    lblTitle->setFont(title);
    lblVersion->setText(lblVersion->text() + QStringLiteral(" ") + QStringLiteral(KT70_VERSION));

    // Accepting hides the dialog and ends a modal exec(); the object itself stays until its owner
    // deletes it.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kt70
