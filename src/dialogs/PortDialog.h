#pragma once

#include "comm/SerialDevices.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kt70 {

class AppConfig;
class LanguageFile;

/// Chooses the serial port "COM1".."COM10". It opens on the console's port number and OK makes
/// the chosen one its answer (PortNumber); the console opens that port the next time it opens.
/// Beside the list, the device the chosen name stands for on this machine and whether it can be
/// used now; below, the serial devices found, any of which can be made the chosen name's device in
/// the INI file's [Ports] section.
class frmSetting : public QDialog {
    Q_OBJECT
public:
    /// Opens on `portNumber`. Devices are looked for under `roots`; `who` is the user whose
    /// access to them is judged.
    frmSetting(QWidget* owner, int16_t portNumber, const AppConfig& config,
               const LanguageFile& language, SerialRoots roots = {},
               Credentials who = CurrentCredentials());

    QLabel* Label1 = nullptr;
    QComboBox* cmbComPort = nullptr;
    QLineEdit* txtDevice = nullptr;    ///< read-only: the device of the selected port
    QLabel* lblState = nullptr;        ///< caption of lblVerdict
    QLabel* lblVerdict = nullptr;      ///< whether that device can be used, and if not why
    QLabel* lblDevices = nullptr;      ///< caption of lstDevices
    QListWidget* lstDevices = nullptr; ///< the devices found; an item's data is its path
    QPushButton* cmdAssign = nullptr;  ///< makes the selected device the port's device
    QPushButton* cmdRefresh = nullptr; ///< looks for devices again
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    /// The port number chosen with OK; until then (and after Cancel) the one it opened on.
    int16_t PortNumber() const { return portNumber_; }

protected:
    /// Neither button is the cancel button: Escape does not close the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int ChosenPort() const;
    void ShowDevice();
    void FillDevices();
    /// Assign is there for a device selected in the list, not for an entry passed over.
    void EnableAssign();
    void AssignDevice();
    void OKButtonClick();

    int16_t portNumber_;
    const AppConfig& config_;
    const LanguageFile& language_;
    SerialRoots roots_;
    Credentials who_;
};

} // namespace kt70
