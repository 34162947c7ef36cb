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
    /// Fixes the window's size: the designed one, taller by the banners shown.
    void Fit();

private:
    QWidget* window_;
    QSize designed_;
    QVBoxLayout* layout_;
    QWidget* client_;
    std::vector<QWidget*> banners_;
};

} // namespace kt70
