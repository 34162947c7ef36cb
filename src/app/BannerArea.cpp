#include "BannerArea.h"

#include "DesignZoom.h"

#include <QVBoxLayout>

namespace kt70 {
namespace {

// A layout keeps what it measured until it is laid out again, which happens only once the event
// loop runs: a banner whose text has just changed is measured afresh, nested layouts included.
void Remeasure(QLayout* layout) {
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* inner = layout->itemAt(i)->layout()) {
            Remeasure(inner);
        }
    }
}

} // namespace

BannerArea::BannerArea(QWidget* window, QSize designed)
    : QWidget(window), window_(window), designed_(designed), layout_(new QVBoxLayout(this)),
      client_(new QWidget(this)) {
    setObjectName(QStringLiteral("fraBanners"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(client_, 1);
}

void BannerArea::AddBanner(QWidget* banner) {
    banner->setParent(this);
    // Each banner takes the height its text needs; the client area takes the rest.
    layout_->insertWidget(static_cast<int>(banners_.size()), banner);
    banners_.push_back(banner);
}

int BannerArea::BannersHeight() const {
    int height = 0;
    for (const QWidget* banner : banners_) {
        if (!banner->isHidden()) {
            // Word-wrapped texts take the lines they need at the window's width.
            height += banner->hasHeightForWidth() ? banner->heightForWidth(ClientSize().width())
                                                  : banner->sizeHint().height();
        }
    }
    return height;
}

void BannerArea::Fit() {
    for (QWidget* banner : banners_) {
        if (banner->layout() != nullptr) {
            Remeasure(banner->layout());
        }
        banner->updateGeometry(); // what the area's own layout measured of it goes as well
    }
    const QSize client = ClientSize();
    window_->setFixedSize(client.width(), client.height() + BannersHeight());
    layout_->activate();
}

void BannerArea::SetZoom(int percent) {
    zoom_ = percent;
    Fit();
}

QSize BannerArea::ClientSize() const {
    return ui::ZoomSize(designed_, zoom_);
}

} // namespace kt70
