#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace kt70 {

class LanguageFile;

/// The version box: the program's title, version, description and a notice, all from the
/// language file; closed by its OK button.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(QWidget* owner, const LanguageFile& language);

    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
};

} // namespace kt70
