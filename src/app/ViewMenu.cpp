// The main window's view: the zoom of its designed layout, the windows that open beside it, and
// the recent-files list of the file menu.

#include "BannerArea.h"
#include "DesignZoom.h"
#include "FileMenu.h"
#include "Localization.h"
#include "MainWindow.h"
#include "UiKit.h"
#include "WindowPlacement.h"
#include "model/AppConfig.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <iterator>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kNoRecentFilesKey = "1039";

// Remembers the place of a window beside the main one whenever it is hidden (closed, or the
// program ends with it open).
class PlaceKeeper : public QObject {
public:
    // The keeper is a child of the window it watches and is deleted with it. The key is kept as a
    // bare pointer, so it must outlive the window, as a string literal does.
    PlaceKeeper(QWidget* window, const AppConfig& config, const char* key)
        : QObject(window), config_(config), key_(key) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            auto* window = static_cast<QWidget*>(watched);
            // A minimised window has no useful place to keep, so the last one written stays.
            if (!window->isMinimized()) {
                const QRect frame = window->frameGeometry();
                // The position is that of the outer frame but the size is that of the inside,
                // because move() takes the former and resize() the latter when ShowBeside restores
                // them.
                config_.WriteWindowPlace(key_,
                                         {frame.x(), frame.y(), window->width(), window->height()});
            }
        }
        // The event is only observed; returning true would keep it from the window.
        return false;
    }

private:
    AppConfig config_;
    const char* key_;
};

QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.push_back(screen->availableGeometry());
    }
    return areas;
}

} // namespace

void frmMain::BuildViewMenu() {
    mnuView = menuBar()->addMenu(QStringLiteral("1030"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuView->menuAction()->setObjectName(QStringLiteral("mnuView"));
    // The action's text is the key itself; no caption is looked up here.
    auto item = [this](const char* name, const char* key) {
        QAction* action = mnuView->addAction(QString::fromLatin1(key));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    mnuViewZoomIn = item("mnuViewZoomIn", "1031");
    // Ctrl and the plus key, whether plus is shifted on the keyboard or not.
    mnuViewZoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    mnuViewZoomOut = item("mnuViewZoomOut", "1032");
    mnuViewZoomOut->setShortcuts(QKeySequence::ZoomOut);
    mnuView->addSeparator();
    // The group is exclusive, so checking one step unchecks the one before.
    auto* steps = new QActionGroup(mnuView);
    for (size_t k = 0; k < mnuViewZoom.size(); ++k) {
        // The steps take the keys from 1033 up, and 1037 belongs to mnuViewFit, so there is room
        // for four steps before the keys collide.
        const QByteArray key = QByteArray::number(1033 + static_cast<int>(k));
        mnuViewZoom[k] = item("mnuViewZoom", key.constData());
        // Replaces the name shared by all steps with one that carries the index.
        mnuViewZoom[k]->setObjectName(ui::ControlName("mnuViewZoom", static_cast<int>(k)));
        mnuViewZoom[k]->setCheckable(true);
        mnuViewZoom[k]->setData(kZoomSteps[k]);
        steps->addAction(mnuViewZoom[k]);
        const int percent = kZoomSteps[k];
        connect(mnuViewZoom[k], &QAction::triggered, this,
                [this, percent] { SetZoom(percent, true); });
    }
    mnuViewZoom[0]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    mnuView->addSeparator();
    mnuViewFit = item("mnuViewFit", "1037");

    connect(mnuViewZoomIn, &QAction::triggered, this, [this] {
        // The first step strictly above the current zoom, which need not be a step itself. With
        // steps of 100 and 125, a fitted zoom of 110 would go up to 125. Both searches need
        // kZoomSteps in ascending order.
        const int* next = std::upper_bound(std::begin(kZoomSteps), std::end(kZoomSteps), Zoom());
        if (next != std::end(kZoomSteps)) {
            SetZoom(*next, true);
        }
    });
    connect(mnuViewZoomOut, &QAction::triggered, this, [this] {
        // The first step not below the current zoom; the one before it is therefore strictly
        // smaller. At the lowest step or under it there is none, and nothing happens.
        const int* here = std::lower_bound(std::begin(kZoomSteps), std::end(kZoomSteps), Zoom());
        if (here != std::begin(kZoomSteps)) {
            SetZoom(*std::prev(here), true);
        }
    });
    connect(mnuViewFit, &QAction::triggered, this, [this] { SetZoom(FitZoom(), true); });
}

QRect frmMain::ScreenArea() const {
    // A function set here replaces the real screen in every calculation that uses ScreenArea().
    if (screenArea_) {
        return screenArea_();
    }
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return shown != nullptr ? shown->availableGeometry() : QRect();
}

QSize frmMain::Decoration() const {
    // The window's frame, once the window system has given it one, and the banners shown.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    // What the window's height holds besides the client area is added to the frame. A window 640
    // high with a client area of 600 and a frame of 16 x 39 gives 16 x 79.
    return frame + QSize(0, height() - banners_->ClientSize().height());
}

int frmMain::Zoom() const {
    return ui::LayoutZoom(this);
}

int frmMain::FitZoom() const {
    const QSize designed = banners_->DesignedSize();
    // Asks for the last, largest step and lets the fitting decide what the screen can take.
    return ui::FittingZoom(kZoomSteps[std::size(kZoomSteps) - 1], designed, Decoration(),
                           ScreenArea().size());
}

// Applies the zoom that fits the screen, which may differ from the percent asked for, and returns
// it.
int frmMain::SetZoom(int percent, bool remember) {
    const QRect area = ScreenArea();
    const QSize designed = banners_->DesignedSize();
    const int zoom = ui::FittingZoom(percent, designed, Decoration(), area.size());
    if (zoom != Zoom()) {
        ui::ZoomDesignedLayout(this, zoom);
        banners_->SetZoom(zoom);
    }
    // Clicking a step has already checked it, so the marks are set again from the zoom in effect.
    // If that is not one of the steps, none stays checked.
    for (QAction* step : mnuViewZoom) {
        step->setChecked(step->data().toInt() == zoom);
    }
    if (isVisible() && area.isValid()) {
        // Grown, the window may reach beyond the screen: moved back onto it as a whole.
        const QRect frame(frameGeometry().topLeft(),
                          size() + (frameGeometry().size() - geometry().size()));
        const QRect kept = ui::KeepWithin(frame, area);
        if (kept.topLeft() != frame.topLeft()) {
            move(kept.topLeft());
        }
    }
    // The fitted zoom is kept, not the one asked for. Without remember the stored value stays as
    // it was.
    if (remember) {
        services_.config.WriteZoom(zoom);
    }
    return zoom;
}

void frmMain::ShowBeside(QWidget* window, const char* key) {
    // Only the first call places the window and installs the keeper; later calls leave it where
    // the user put it.
    if (window->property("kt70Placed").toBool()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    window->setProperty("kt70Placed", true);
    window->installEventFilter(new PlaceKeeper(window, services_.config, key));
    std::optional<WindowPlace> remembered = services_.config.ReadWindowPlace(key);
    // The frame the window system adds around a window, as the main window has it.
    const QSize frameExtra = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    if (remembered) {
        window->resize(remembered->width, remembered->height);
        // The remembered size is without the frame, so it is added for the screen test: 800 x 600
        // with a frame of 16 x 39 is tested as 816 x 639.
        const QRect frame(remembered->x, remembered->y, remembered->width + frameExtra.width(),
                          remembered->height + frameExtra.height());
        if (ui::ShowsOnAScreen(frame, ScreenAreas())) {
            window->move(frame.topLeft());
        } else {
            remembered.reset(); // left on a screen that is gone: beside this window instead
        }
    }
    // Not an else, since a remembered place may have been dropped just above. The window then
    // already has its remembered size, which becomes the size wished for here.
    if (!remembered) {
        // Beside this window, as large as the room there lets it be.
        const QSize size = window->size().expandedTo(window->minimumSizeHint());
        const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
        const QRect frame =
            ui::PlaceBeside(frameGeometry(), size + frameExtra, minimum + frameExtra, ScreenArea());
        // PlaceBeside works with outer frames, while resize() takes the size without one.
        window->resize(frame.size() - frameExtra);
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

std::vector<std::string> frmMain::RecentFiles() const {
    return services_.config.ReadRecentFiles();
}

void frmMain::AddRecentFile(const std::string& path) {
    // The list is read from the configuration each time, so no second copy in the window can go
    // stale.
    services_.config.WriteRecentFiles(WithRecentFile(RecentFiles(), path));
    FillRecentMenu();
}

void frmMain::FillRecentMenu() {
    mnuFileRecent->clear();
    const std::vector<std::string> files = RecentFiles();
    if (files.empty()) {
        // A disabled entry tells the user that the list is empty.
        QAction* none =
            mnuFileRecent->addAction(LanguageText(services_.language, kNoRecentFilesKey));
        none->setEnabled(false);
        return;
    }
    int number = 1;
    for (const std::string& file : files) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(file));
        QString caption = path;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&")); // shown as it is, no mnemonic
        // Only 1 to 9 get a digit mnemonic. The third file "A&B.txt" is shown from "&3 A&&B.txt".
        // The number is filled in first, so a "%1" inside a path is not taken for a place marker.
        if (number < 10) {
            caption = QStringLiteral("&%1 %2").arg(number).arg(caption);
        }
        QAction* action = mnuFileRecent->addAction(caption);
        action->setObjectName(ui::ControlName("mnuFileRecentFile", number - 1));
        // The data holds the plain path, without the number and the doubled ampersands of the
        // caption.
        action->setData(path);
        // A file that is gone since stays in the list, greyed.
        action->setEnabled(QFileInfo(path).isFile());
        connect(action, &QAction::triggered, this, [this, path] { FileOpenPath(*this, path); });
        ++number;
    }
}

} // namespace kt70
