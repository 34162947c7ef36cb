#pragma once

#include <QObject>
#include <QPointer>

namespace kt70 {

class frmMain;
class frmErrorMsg;

/// Shows the MonitorSnapshot on the monitor page, the UV check page, the run mode label and the
/// interlock lamp, and opens the error code list.
class StatusDisplay : public QObject {
    Q_OBJECT
public:
    explicit StatusDisplay(frmMain& host);

    void PlcStatToCtl1();
    void LedStatToCtl();
    void ModeStatToCtl();
    void ErrStatToCtl();

    bool IsUvChkMode() const;
    bool IsCalibMode() const;
    bool IsReady() const;

    /// The error code list, not modal; brought to the front when it is already open.
    void ShowErrorList();

private:
    frmMain& host_;
    QPointer<frmErrorMsg> errorList_;
};

} // namespace kt70
