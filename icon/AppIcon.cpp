#include "icon/AppIcon.h"

#include "icon/KnobIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>

QImage KnobIconImage(int pixels) {
    if (pixels <= 0) return {};
    const std::vector<std::uint32_t> argb = RenderKnobIcon(pixels);
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    for (int y = 0; y < pixels; ++y)
        std::copy_n(argb.data() + static_cast<std::size_t>(y) * pixels, pixels,
                    reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    return image;
}

namespace {

// Draws each requested size from the knob's own drawing, exactly at that
// size (a bitmap magnified or shrunk by the painter would blur its lines).
class TKnobIconEngine final : public QIconEngine {
public:
    QIconEngine* clone() const override { return new TKnobIconEngine(*this); }

    // The sizes a window system is offered. It may draw every one of them
    // when the window first shows; the large ones are left to be asked for
    // (a 256-pixel knob takes some milliseconds, a start-up's worth).
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const std::int32_t n : kKnobIconSizes)
            if (n <= 64) sizes.append(QSize(n, n));
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int n = std::min(size.width(), size.height());
        return {n, n};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int n = std::min(size.width(), size.height());
        if (n <= 0) return {};
        auto cached = fCache.find(n);
        if (cached == fCache.end()) cached = fCache.emplace(n, QPixmap::fromImage(KnobIconImage(n))).first;
        return cached->second;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int n = std::min(rect.width(), rect.height());
        QPixmap picture = pixmap(QSize(n, n) * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.x() + (rect.width() - n) / 2, rect.y() + (rect.height() - n) / 2, picture);
    }

    QString key() const override { return QStringLiteral("fgen-knob"); }

private:
    std::map<int, QPixmap> fCache;
};

} // namespace

QIcon KnobAppIcon() { return QIcon(new TKnobIconEngine); }
