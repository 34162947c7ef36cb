#pragma once

#include <QDialog>

class QComboBox;
class QKeyEvent;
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

protected:
    /// Neither button is the cancel button: Escape does not close the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowDevice();
    void OKButtonClick();

    SerialLink& link_;
    const AppConfig& config_;
};

} // namespace kt70
