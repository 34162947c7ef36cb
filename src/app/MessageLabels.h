#pragma once

#include <QFrame>
#include <QLabel>

namespace kt70 {

/// The hidden frame "Frame14" of the main window: every text the console shows in a message box
/// or in the status bar is the caption of one of these labels, so the language file translates
/// it like any other caption. Code reads the caption at the moment of use.
struct MessageLabels {
    QFrame* Frame14 = nullptr;
    QLabel* lblCommErr = nullptr;   ///< 9000 "通信異常です。"
    QLabel* lblWriteMsg1 = nullptr; ///< 9001 "書き込みを開始しますか？"
    QLabel* lblWriteMsg2 = nullptr; ///< 9002 "書き込み中です"
    QLabel* lblWriteMsg3 = nullptr; ///< 9003 "書き込みを完了しました"
    QLabel* lblWriteMsg4 = nullptr; ///< 9004 "書き込みに失敗しました。"
    QLabel* lblWriteMsg5 = nullptr; ///< 9005 "一括書き込みを開始しますか？"
    QLabel* lblReadMsg1 = nullptr;  ///< 9006 "読み出しを開始しますか？"
    QLabel* lblReadMsg2 = nullptr;  ///< 9007 "読み出し中です。"
    QLabel* lblReadMsg3 = nullptr;  ///< 9008 "読み出しを完了しました"
    QLabel* lblReadMsg4 = nullptr;  ///< 9009 "読み出しに失敗しました。"
    QLabel* lblReadMsg5 = nullptr;  ///< 9010 "一括読み出しを開始しますか？"
    QLabel* lblEndMsg1 = nullptr;   ///< 9011 "変更を破棄しますか？"
    QLabel* lblEndMsg2 = nullptr;   ///< 9012 "終了しますか？"
    QLabel* lblSaveMsg1 = nullptr;  ///< 9013
    QLabel* lblSaveMsg2 = nullptr; ///< 9014 "ファイルが存在します。上書きしますか？"
    QLabel* lblSaveMsg3 = nullptr;   ///< 9015 "変更を破棄しますか？"
    QLabel* lblOpenMsg1 = nullptr;   ///< 9016
    QLabel* lblMoveMsg = nullptr;    ///< 9017 "動作中です。"
    QLabel* lblPortErrMsg = nullptr; ///< 9018 "が使えません。"
    QLabel* lblOpenErrMsg = nullptr; ///< 9019 "ファイルのオープンに失敗しました。"
    QLabel* lblSaveErr = nullptr;    ///< 9020 "ファイルの保存に失敗しました。"
    QLabel* Label33 = nullptr;       ///< 9021
    QLabel* Label32 = nullptr;       ///< 9022
    QLabel* lblTempC = nullptr;      ///< 4101 "現在温度(C)"
    QLabel* lblTempF = nullptr;      ///< 4108 "現在温度(F)"

    /// Builds the hidden frame with every label on parent.
    static MessageLabels Build(QWidget* parent);
};

} // namespace kt70
