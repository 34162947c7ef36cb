#pragma once

#include <QWidget>

#include <array>
#include <string>

class QLabel;

namespace kt70 {

class LanguageFile;

/// The error code list: one line per code the controller reports, each with an explanation
/// line below it that the language file fills. A tool window beside the main window, not
/// modal; it is deleted when closed, so opening it again reads the language file again.
class frmErrorMsg : public QWidget {
    Q_OBJECT
public:
    frmErrorMsg(QWidget* owner, const LanguageFile& language);

    /// lblStat(0..9) the code lines, lblStat(10..19) their explanations (design caption "EEE").
    std::array<QLabel*, 20> lblStat{};
};

} // namespace kt70
