#pragma once

#include "record/ParameterDiff.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kt70 {

class LanguageFile;

/// What a bulk write is about to change on the controller, before anything is written: what is
/// being written (a file, the pages, a backup), the number of changes and each change under its
/// settings group or TYPE (CH, setting, STEP, the controller's value now and after the write),
/// or that nothing changes. Write accepts; Cancel, Escape and closing the window reject.
class frmWritePreview : public QDialog {
    Q_OBJECT
public:
    /// `source` names what is written ("line3.bk7"). The language file must outlive the window.
    frmWritePreview(QWidget* owner, const LanguageFile& language, const QString& source,
                    const std::vector<ParameterChange>& changes);

    QLabel* lblSource = nullptr;
    QLabel* lblCount = nullptr;
    QTreeWidget* tvwChanges = nullptr; ///< a row per group or TYPE, its changes below it
    QPushButton* btnWrite = nullptr;
    QPushButton* btnCancel = nullptr;
};

/// The columns of a change row of frmWritePreview.
enum PreviewColumn {
    kPreviewChannel,
    kPreviewSetting,
    kPreviewStep,
    kPreviewBefore,
    kPreviewAfter
};

} // namespace kt70
