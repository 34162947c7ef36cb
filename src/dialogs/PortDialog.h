#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kt70 {

class AppConfig;
class SerialLink;

/// Chooses the serial port "COM1".."COM10". OK sets the link's port number; the link opens the
/// new port the next time it opens. Beside the list, the device the chosen name stands for on
/// this machine.
class frmSetting : public QDialog {
    Q_OBJECT
public:
    frmSetting(QWidget* owner, SerialLink& link, const AppConfig& config);

    QLabel* Label1 = nullptr;
    QComboBox* cmbComPort = nullptr;
    QLineEdit* txtDevice = nullptr; ///< read-only: the device of the selected port
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

} // namespace kt70
