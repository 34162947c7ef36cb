#include "FileDialogs.h"

#include "FileLists.h"
#include "Localization.h"
#include "UiKit.h"

#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

namespace kt70 {
namespace {

constexpr int kWidth = 5790;
constexpr int kOpenHeight = 4440;
constexpr int kSaveHeight = 4875;
const QString kSuffix = QStringLiteral(".bk7");

// Selects its whole text whenever it takes the focus. When a click gives it the focus, the press
// that follows would put the cursor where the click was, so the press selects everything again.
class FileNameBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (!text().isEmpty()) {
            selectAll();
        }
        selectOnPress_ = event->reason() == Qt::MouseFocusReason;
    }
    void mousePressEvent(QMouseEvent* event) override {
        QLineEdit::mousePressEvent(event);
        if (selectOnPress_ && !text().isEmpty()) {
            selectAll();
        }
        selectOnPress_ = false;
    }

private:
    bool selectOnPress_ = false;
};

struct CommonControls {
    QComboBox* drives;
    QListWidget* folders;
    QListWidget* files;
    QPushButton* ok;
    QPushButton* cancel;
};

// The frame, title and size both windows share: fixed, with a close box and nothing else.
void SetUpWindow(QDialog* dialog, const char* name, const char* tag, const char* title,
                 int height) {
    dialog->setObjectName(QString::fromLatin1(name));
    ui::SetTag(dialog, QString::fromLatin1(tag));
    dialog->setWindowTitle(QString::fromUtf8(title));
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(ui::Px(kWidth), ui::Px(height));
    dialog->setModal(true);
}

CommonControls MakeListsAndButtons(QDialog* dialog, const char* drive, const char* folder,
                                   const char* file, const char* okTag, const char* cancelTag) {
    CommonControls c{};
    c.drives = ui::Place(new QComboBox(dialog), drive, -1, QString(), QRect(120, 120, 4155, 300));
    c.folders =
        ui::Place(new QListWidget(dialog), folder, -1, QString(), QRect(120, 480, 4155, 1770));
    c.files = ui::Place(new QListWidget(dialog), file, -1, QString(), QRect(120, 2280, 4155, 1350));
    c.ok = ui::Place(new QPushButton(QStringLiteral("OK"), dialog), "OKButton", -1,
                     QString::fromLatin1(okTag), QRect(4440, 120, 1215, 375));
    c.cancel = ui::Place(new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), dialog), "CancelButton", -1,
                         QString::fromLatin1(cancelTag), QRect(4440, 660, 1215, 375));
    // Neither button answers to Enter: a click confirms or cancels, and Enter or a double-click
    // on a file of the list confirms it.
    for (QPushButton* button : {c.ok, c.cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    return c;
}

// A label as wide as its text, at its designed top left corner.
QLabel* TextLabel(QDialog* dialog, const char* name, const char* tag, const char* text, int left,
                  int top) {
    auto* label = ui::Place(new QLabel(QString::fromUtf8(text), dialog), name, -1,
                            QString::fromLatin1(tag), QRect());
    label->move(ui::Px(left), ui::Px(top));
    return label;
}

QLabel* FileKindLabel(QDialog* dialog, int top) {
    auto* label =
        ui::Place(new QLabel(dialog), "lblFileKind", -1, QString(), QRect(1680, top, 2595, 315));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

// Once the language file has set the texts: labels as wide as their new texts, and the kind
// of file the lists show.
void FinishTexts(std::initializer_list<QLabel*> textLabels, QLabel* fileKind) {
    for (QLabel* label : textLabels) {
        label->adjustSize();
    }
    fileKind->setText(QStringLiteral("BrivonKT70") + QStringLiteral(" File (*.bk7)"));
}

// Where the current file lies: its folder (up to and including the last "/") and its name.
// Only an absolute path moves the lists; any other text leaves them in the current folder.
struct StartPoint {
    bool absolute = false;
    QString folder;
    QString name;
};

StartPoint SplitCurrentFile(const std::string& currentFile) {
    const size_t first = currentFile.find_first_not_of(' ');
    const size_t last = currentFile.find_last_not_of(' ');
    const std::string cur =
        first == std::string::npos ? std::string() : currentFile.substr(first, last - first + 1);
    StartPoint start;
    start.absolute = !currentFile.empty() && currentFile.front() == '/';
    const size_t slash = cur.rfind('/');
    if (slash == std::string::npos) {
        start.name = QFile::decodeName(QByteArray::fromStdString(cur));
    } else {
        start.folder = QFile::decodeName(QByteArray::fromStdString(cur.substr(0, slash + 1)));
        start.name = QFile::decodeName(QByteArray::fromStdString(cur.substr(slash + 1)));
    }
    return start;
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Enter and Escape would answer a dialog through its default and cancel buttons; these
// windows have neither, so the keys are swallowed before the dialog acts on them (Enter on a
// selected file of the list is taken before).
bool IsAnswerKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return event->matches(QKeySequence::Cancel);
    }
}

// Enter on the file list with a file selected: the file is chosen, as OK chooses it.
bool IsEnterOnFile(QKeyEvent* event, const QListWidget* files) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && files->hasFocus() &&
           !files->selectedItems().isEmpty();
}

} // namespace

frmFileOpen::frmFileOpen(QWidget* owner, const LanguageFile& language,
                         const std::string& currentFile)
    : QDialog(owner) {
    SetUpWindow(this, "frmFileOpen", "8100", "ファイル開く", kOpenHeight);
    const CommonControls c =
        MakeListsAndButtons(this, "drvOpen", "dirOpen", "filOpen", "8101", "8102");
    drvOpen = c.drives;
    dirOpen = c.folders;
    filOpen = c.files;
    OKButton = c.ok;
    CancelButton = c.cancel;
    lblFileKindName = TextLabel(this, "lblFileKindName", "8104", "ファイルの種類：", 180, 4140);
    lblFileKind = FileKindLabel(this, 4080);

    ApplyLanguage(this, language);
    FinishTexts({lblFileKindName}, lblFileKind);
    OpenDialogResult.clear();

    lists = new FileLists(drvOpen, dirOpen, filOpen, this);
    const StartPoint start = SplitCurrentFile(currentFile);
    if (start.absolute) {
        lists->ShowFolderOf(start.folder);
    }

    connect(dirOpen, &QListWidget::itemClicked, lists, &FileLists::RefreshFiles);
    connect(filOpen, &QListWidget::itemDoubleClicked, this, &frmFileOpen::Confirm);
    connect(OKButton, &QPushButton::clicked, this, &frmFileOpen::Confirm);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        OpenDialogResult.clear();
        reject();
    });
}

void frmFileOpen::keyPressEvent(QKeyEvent* event) {
    if (IsEnterOnFile(event, filOpen)) {
        event->accept();
        Confirm();
        return;
    }
    if (IsAnswerKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// No file needs to be selected: the folder alone ends in "/", and opening that fails later
// with the settings file's own message.
void frmFileOpen::Confirm() {
    OpenDialogResult = WithSlash(lists->Path()) + lists->SelectedFile();
    accept();
}

frmFileSave::frmFileSave(QWidget* owner, const LanguageFile& language,
                         const std::string& currentFile)
    : QDialog(owner) {
    SetUpWindow(this, "frmFileSave", "8200", "ファイル保存", kSaveHeight);
    const CommonControls c =
        MakeListsAndButtons(this, "drvSave", "dirSave", "filSave", "8201", "8202");
    drvSave = c.drives;
    dirSave = c.folders;
    filSave = c.files;
    OKButton = c.ok;
    CancelButton = c.cancel;
    lblFileName = TextLabel(this, "lblFileName", "8103", "ファイル名：", 180, 4140);
    txtFileName = ui::Place(new FileNameBox(this), "txtFileName", -1, QString(),
                            QRect(1680, 4080, 2595, 315));
    lblFileKindName = TextLabel(this, "lblFileKindName", "8104", "ファイルの種類：", 180, 4500);
    lblFileKind = FileKindLabel(this, 4440);

    ApplyLanguage(this, language);
    FinishTexts({lblFileName, lblFileKindName}, lblFileKind);
    SaveDialogResult.clear();

    lists = new FileLists(drvSave, dirSave, filSave, this);
    const StartPoint start = SplitCurrentFile(currentFile);
    if (start.absolute && lists->ShowFolderOf(start.folder)) {
        txtFileName->setText(start.name);
    }

    connect(filSave, &QListWidget::itemClicked, this, &frmFileSave::FileClicked);
    connect(filSave, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        FileClicked(item);
        Confirm();
    });
    connect(OKButton, &QPushButton::clicked, this, &frmFileSave::Confirm);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        SaveDialogResult.clear();
        reject();
    });
}

void frmFileSave::keyPressEvent(QKeyEvent* event) {
    if (IsEnterOnFile(event, filSave)) {
        event->accept();
        FileClicked(filSave->selectedItems().front());
        Confirm();
        return;
    }
    if (IsAnswerKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A click on an existing file proposes its name, ready to be kept or typed over.
void frmFileSave::FileClicked(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    txtFileName->setText(item->text());
    txtFileName->setFocus(Qt::OtherFocusReason);
}

void frmFileSave::Confirm() {
    QString name = txtFileName->text();
    if (name.isEmpty()) {
        return; // the window stays open for a name
    }
    // Only the exact ending counts: "a.BK7" becomes "a.BK7.bk7", as the file list would not
    // show it otherwise.
    if (!name.endsWith(kSuffix, Qt::CaseSensitive)) {
        name += kSuffix;
    }
    SaveDialogResult = WithSlash(lists->Path()) + name;
    accept();
}

} // namespace kt70
