#pragma once

#include <QObject>
#include <QPointer>

namespace kt70 {

class frmMain;
class frmErrorMsg;

/// The error code list the pages' ERROR No. buttons open.
class StatusDisplay : public QObject {
    Q_OBJECT
public:
    explicit StatusDisplay(frmMain& host);

    /// The error code list, not modal; brought to the front when it is already open.
    void ShowErrorList();

private:
    frmMain& host_;
    QPointer<frmErrorMsg> errorList_;
};

} // namespace kt70
