/*
 * Creates a set of caption labels that are never laid out for display: one hidden frame goes on
 * the given parent, and the labels go on that frame. Qt's parent chain owns them all, so the
 * returned struct holds plain pointers that dangle once the parent is destroyed.
 */
#include "MessageLabels.h"

#include "UiKit.h"

namespace kt70 {

MessageLabels MessageLabels::Build(QWidget* parent) {
    MessageLabels m;
    m.Frame14 = ui::Place(new QFrame(parent), "Frame14", -1, QString(), QRect());
    m.Frame14->setAccessibleName(QStringLiteral("ﾌﾟﾛｸﾞﾗﾑで使用"));
    // An explicit hide keeps the frame, and the labels in it, hidden when the parent is shown
    // later.
    m.Frame14->hide();
    // Reads m.Frame14 at each call, so the frame must exist before the first label.
    auto label = [&](const char* name, const char* tag, const char* text) {
        return ui::Place(new QLabel(QString::fromUtf8(text), m.Frame14), name, -1,
                         QString::fromLatin1(tag), QRect());
    };
    m.lblCommErr = label("lblCommErr", "9000", "通信異常です。");
    m.lblWriteMsg1 = label("lblWriteMsg1", "9001", "書き込みを開始しますか？");
    m.lblWriteMsg2 = label("lblWriteMsg2", "9002", "書き込み中です");
    m.lblWriteMsg3 = label("lblWriteMsg3", "9003", "書き込みを完了しました");
    m.lblWriteMsg4 = label("lblWriteMsg4", "9004", "書き込みに失敗しました。");
    m.lblWriteMsg5 = label("lblWriteMsg5", "9005", "一括書き込みを開始しますか？");
    m.lblReadMsg1 = label("lblReadMsg1", "9006", "読み出しを開始しますか？");
    m.lblReadMsg2 = label("lblReadMsg2", "9007", "読み出し中です。");
    m.lblReadMsg3 = label("lblReadMsg3", "9008", "読み出しを完了しました");
    m.lblReadMsg4 = label("lblReadMsg4", "9009", "読み出しに失敗しました。");
    m.lblReadMsg5 = label("lblReadMsg5", "9010", "一括読み出しを開始しますか？");
    m.lblEndMsg1 = label("lblEndMsg1", "9011", "変更を破棄しますか？");
    m.lblEndMsg2 = label("lblEndMsg2", "9012", "終了しますか？");
    m.lblSaveMsg1 = label("lblSaveMsg1", "9013", "名前を付けて保存");
    m.lblSaveMsg2 = label("lblSaveMsg2", "9014", "ファイルが存在します。上書きしますか？");
    m.lblSaveMsg3 = label("lblSaveMsg3", "9015", "変更を破棄しますか？");
    m.lblOpenMsg1 = label("lblOpenMsg1", "9016", "開く");
    m.lblMoveMsg = label("lblMoveMsg", "9017", "動作中です。");
    // Starts with a particle, so the subject has to be put in front.
    m.lblPortErrMsg = label("lblPortErrMsg", "9018", "が使えません。");
    m.lblOpenErrMsg = label("lblOpenErrMsg", "9019", "ファイルのオープンに失敗しました。");
    m.lblSaveErr = label("lblSaveErr", "9020", "ファイルの保存に失敗しました。");
    m.Label33 = label("Label33", "9021", "終了しますか？");
    m.Label32 = label("Label32", "9022", "終了しますか？");
    // MonitorPage::ShowSnapshot copies one of these two into its temperature row caption: lblTempF
    // when TemperatureUnit is nonzero, otherwise lblTempC.
    m.lblTempC = label("lblTempC", "4101", "現在温度(C)");
    m.lblTempF = label("lblTempF", "4108", "現在温度(F)");
    return m;
}

} // namespace kt70
