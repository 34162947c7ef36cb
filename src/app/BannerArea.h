#pragma once

#include <QSize>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace kt70 {

/// The main window's central widget: a strip of banners above the client area that holds the
/// designed controls. A banner never covers a designed control: while banners show, the window
/// is taller by their height and the client area keeps its designed size below them.
class BannerArea : public QWidget {
public:
    /// `window` gets this area as its central widget; `designed` is its size without banners.
    BannerArea(QWidget* window, QSize designed);

    /// The area the designed controls lie on, at their designed places.
    QWidget* Client() const { return client_; }
    /// Adds a banner below the ones added before, above the client area.
    void AddBanner(QWidget* banner);
    /// The height the banners shown take.
    int BannersHeight() const;
    /// Fixes the window's size: the designed one at the zoom, taller by the banners shown.
    void Fit();
    /// The designed size is shown at `percent`; the window is fitted again.
    void SetZoom(int percent);
    /// The client area's designed size (at 100 %).
    QSize DesignedSize() const { return designed_; }
    /// The client area's size at the zoom, without banners.
    QSize ClientSize() const;

private:
    QWidget* window_;
    QSize designed_;
    int zoom_ = 100;
    QVBoxLayout* layout_;
    QWidget* client_;
    std::vector<QWidget*> banners_;
};

} // namespace kt70
