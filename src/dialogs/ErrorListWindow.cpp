#include "ErrorListWindow.h"

#include "Localization.h"
#include "UiKit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace kt70 {
namespace {

constexpr int kWidth = 8400; // twips; the height follows from the lines
constexpr int kMargin = 120;
constexpr int kExplanationIndent = 360;

struct Line {
    int code;        ///< lblStat index of the code line
    const char* tag; ///< its key
    const char* text;
    int explanation; ///< lblStat index of the explanation below it
    const char* explanationTag;
};

// Top to bottom. The codes with a longer description end in a line break, so each of them
// takes two text lines even where the explanation is missing.
constexpr Line kLines[] = {
    {3, "6000", " -  : ｴﾗｰ無し", 19, "6100"},
    {0, "6010", "E00 : ｲﾝﾀｰﾛｯｸ緊急停止（照射時ｲﾝﾀｰﾛｯｸ接点が開放された）", 10, "6110"},
    {1, "6011", "E01 : 照射未完了ｴﾗｰ（照射途中停止され照射未完了）\n", 11, "6111"},
    {2, "6012", "E02 : 接続ｴﾗｰ（照射時接続がなくなった）\n", 12, "6112"},
    {4, "6013", "E03 : LED断線ｴﾗｰ（照射時LEDの開放を検出した）\n", 13, "6113"},
    {5, "6014", "E04 : LED短絡ｴﾗｰ（照射時LEDの短絡を検出した）\n", 14, "6114"},
    {6, "6015", "E05 : LED温度ｴﾗｰ（LEDの温度が異常温度に達した）\n", 15, "6115"},
    {7, "6016", "E06 : LED時間ｴﾗｰ（LED累積時間が交換時間に到達した）\n", 16, "6116"},
    {8, "6020", "E07 : ﾁｭｰﾆﾝｸﾞｴﾗｰ（設定強度に到達しなかった）\n", 17, "6120"},
    {9, "6021", "E99 : 通信ｴﾗｰ（通信時間ﾀｲﾑｵｰﾊﾞｰ）", 18, "6121"},
};

QLabel* MakeLabel(QWidget* parent, int index, const char* tag, const QString& text) {
    auto* label =
        ui::Place(new QLabel(text, parent), "lblStat", index, QString::fromLatin1(tag), QRect());
    label->setWordWrap(true);
    return label;
}

} // namespace

frmErrorMsg::frmErrorMsg(QWidget* owner, const LanguageFile& language)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmErrorMsg"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin));
    for (const Line& line : kLines) {
        lblStat[line.code] = MakeLabel(this, line.code, line.tag, QString::fromUtf8(line.text));
        QLabel* explanation =
            MakeLabel(this, line.explanation, line.explanationTag, QStringLiteral("EEE"));
        explanation->setIndent(ui::Px(kExplanationIndent));
        lblStat[line.explanation] = explanation;
        layout->addWidget(lblStat[line.code]);
        layout->addWidget(explanation);
    }
    layout->addStretch(1);

    setWindowTitle(QStringLiteral("BrivonKT70"));
    ApplyLanguage(this, language);

    // Tall enough for every line at the designed width, in the middle of the screen.
    const int width = ui::Px(kWidth);
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    resize(width, height);
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width / 2, height / 2));
    }
}

} // namespace kt70
