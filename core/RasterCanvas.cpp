#include "core/RasterCanvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kEps = 1e-9;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A double brought into the 64-bit range; coordinates this large lie far
// outside any buffer and only need to stay ordered.
std::int64_t ToI64(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lim = 4.0e18;
    if (v > lim) return static_cast<std::int64_t>(lim);
    if (v < -lim) return -static_cast<std::int64_t>(lim);
    return static_cast<std::int64_t>(v);
}

// The minor offsets of a line's steps: floor((2 j run + steps) / (2 steps))
// for j = first, first + 1, ..., with 0 <= first, run <= steps < 2^63. Every
// value stays below 2^64: no 128-bit integer, which 32-bit systems lack.
struct TStepper {
    TStepper(std::uint64_t first, std::uint64_t run, std::uint64_t steps)
        : fTwoRun(2 * run), fTwoSteps(2 * steps) {
        // first * run = q * steps + r by long division, one bit of run at a time.
        std::uint64_t q = 0, r = 0;
        for (int bit = 63; bit >= 0; --bit) {
            q *= 2;
            r *= 2; // r < steps < 2^63
            if (r >= steps) r -= steps, ++q;
            if ((run >> bit) & 1) {
                r += first; // first <= steps
                if (r >= steps) r -= steps, ++q;
            }
        }
        // Then (2 first run + steps) = 2 q steps + (2 r + steps).
        if (2 * r >= steps) FirstOffset = q + 1, FirstRemainder = 2 * r - steps;
        else FirstOffset = q, FirstRemainder = 2 * r + steps;
    }
    // From step j's offset and remainder (of 2 steps) to step j + 1's.
    void Next(std::uint64_t& offset, std::uint64_t& remainder) const {
        if (remainder >= fTwoSteps - fTwoRun) remainder -= fTwoSteps - fTwoRun, ++offset;
        else remainder += fTwoRun;
    }
    std::uint64_t FirstOffset = 0, FirstRemainder = 0;

private:
    std::uint64_t fTwoRun, fTwoSteps;
};

// A run of pixels l..r of one row; empty when l > r.
struct Span {
    std::int64_t l = 1;
    std::int64_t r = 0;
    bool Empty() const { return l > r; }
};

// The pixels of row y whose centres lie inside the ellipse with centre
// (cx, cy) and semi-axes (a, b), all in buffer pixel indices. `strict`
// leaves out the centres that lie exactly on the ellipse.
Span Row(double cx, double cy, double a, double b, std::int64_t y, bool strict) {
    if (a < 0 || b < 0) return {};
    if (strict && (a == 0 || b == 0)) return {};
    const double dy = static_cast<double>(y) - cy;
    double t;
    if (b == 0) {
        t = std::abs(dy) <= kEps ? 1.0 : -1.0;
    } else {
        const double q = dy / b;
        t = 1.0 - q * q;
    }
    if (strict ? t <= kEps : t < -kEps) return {};
    const double half = a * std::sqrt(std::max(t, 0.0));
    if (strict) return {ToI64(std::floor(cx - half + kEps)) + 1, ToI64(std::ceil(cx + half - kEps)) - 1};
    return {ToI64(std::ceil(cx - half - kEps)), ToI64(std::floor(cx + half + kEps))};
}

} // namespace

// The figure of Ellipse(x1, y1, x2, y2) in buffer pixels: the region the
// brush fills, and the curve the pen follows, which passes through the
// centres of the outermost logical pixels of the box.
struct TRasterCanvas::Outline {
    double cx = 0, cy = 0; // centre
    double fa = 0, fb = 0; // semi-axes of the filled region (centres strictly inside)
    double ca = 0, cb = 0; // semi-axes of the pen's curve
    std::int32_t pw = 1;   // pen width in buffer pixels

    Outline(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, double s, std::int32_t penWidth)
        : pw(penWidth) {
        const double l = std::min(x1, x2), r = std::max(x1, x2);
        const double t = std::min(y1, y2), b = std::max(y1, y2);
        cx = s * (l + r) / 2 - 0.5;
        cy = s * (t + b) / 2 - 0.5;
        fa = s * (r - l) / 2;
        fb = s * (b - t) / 2;
        ca = fa - s / 2;
        cb = fb - s / 2;
    }

    Span Fill(std::int64_t y) const { return Row(cx, cy, fa, fb, y, true); }

    // The pen's pixels in row y: at most two runs, left and right.
    int Pen(std::int64_t y, Span out[2]) const {
        Span outer, inner;
        if (pw == 1) {
            // A 1-pixel pen is the rim of the filled region: its pixels that
            // have a neighbour outside it, so the line stays thin and unbroken.
            outer = Fill(y);
            if (outer.Empty()) return 0;
            const Span up = Fill(y - 1), down = Fill(y + 1);
            if (!up.Empty() && !down.Empty())
                inner = {std::max({outer.l + 1, up.l, down.l}), std::min({outer.r - 1, up.r, down.r})};
        } else {
            // A wider pen is centred on the curve: the pixels whose centres
            // lie from h inside the curve up to, not including, h outside
            // it. Half open, so that a band whose edges fall on pixel
            // centres (at the axes of a circle about a pixel centre) is
            // exactly as thick there as anywhere else.
            const double h = pw / 2.0;
            outer = Row(cx, cy, ca + h, cb + h, y, true);
            if (outer.Empty()) return 0;
            inner = Row(cx, cy, ca - h, cb - h, y, true);
        }
        if (inner.Empty()) {
            out[0] = outer;
            return 1;
        }
        int n = 0;
        const Span left{outer.l, std::min(inner.l - 1, outer.r)};
        const Span right{std::max(inner.r + 1, outer.l), outer.r};
        if (!left.Empty()) out[n++] = left;
        if (!right.Empty()) out[n++] = right;
        return n;
    }

    double Reach() const { return std::max({fa, fb, ca + pw, cb + pw}) + 2; }
};

TRasterCanvas::TRasterCanvas(std::int32_t deviceWidth, std::int32_t deviceHeight, double scale)
    : fWidth(std::max(deviceWidth, 0)), fHeight(std::max(deviceHeight, 0)),
      fScale(std::isfinite(scale) && scale > 0 ? scale : 1.0),
      fPixels(static_cast<std::size_t>(fWidth) * static_cast<std::size_t>(fHeight), 0xFFFFFFFFu) {}

TColor TRasterCanvas::Pixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0xFFFFFFFFu;
    const std::uint32_t p = fPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(fWidth) +
                                    static_cast<std::size_t>(x)];
    return RGBColor(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                    static_cast<std::uint8_t>(p));
}

void TRasterCanvas::Fill(TColor color) {
    std::fill(fPixels.begin(), fPixels.end(), ToPixel(color));
    if (fWidth > 0 && fHeight > 0) fChanged = {0, 0, fWidth, fHeight};
}

TColor TRasterCanvas::DefaultSystemColor(std::uint8_t index) {
    // The stock colours of a classic desktop.
    static constexpr TColor table[] = {
        RGBColor(0xC8, 0xC8, 0xC8), // 0 scroll bar
        RGBColor(0x00, 0x00, 0x00), // 1 background
        RGBColor(0x99, 0xB4, 0xD1), // 2 active caption
        RGBColor(0xBF, 0xCD, 0xDB), // 3 inactive caption
        RGBColor(0xF0, 0xF0, 0xF0), // 4 menu
        RGBColor(0xFF, 0xFF, 0xFF), // 5 window
        RGBColor(0x64, 0x64, 0x64), // 6 window frame
        RGBColor(0x00, 0x00, 0x00), // 7 menu text
        RGBColor(0x00, 0x00, 0x00), // 8 window text
        RGBColor(0x00, 0x00, 0x00), // 9 caption text
        RGBColor(0xB4, 0xB4, 0xB4), // 10 active border
        RGBColor(0xF4, 0xF7, 0xFC), // 11 inactive border
        RGBColor(0xAB, 0xAB, 0xAB), // 12 application workspace
        RGBColor(0x00, 0x78, 0xD7), // 13 highlight
        RGBColor(0xFF, 0xFF, 0xFF), // 14 highlight text
        RGBColor(0xF0, 0xF0, 0xF0), // 15 button face
        RGBColor(0xA0, 0xA0, 0xA0), // 16 button shadow
        RGBColor(0x6D, 0x6D, 0x6D), // 17 grey text
        RGBColor(0x00, 0x00, 0x00), // 18 button text
        RGBColor(0x00, 0x00, 0x00), // 19 inactive caption text
        RGBColor(0xFF, 0xFF, 0xFF), // 20 button highlight
        RGBColor(0x69, 0x69, 0x69), // 21 3-D dark shadow
        RGBColor(0xE3, 0xE3, 0xE3), // 22 3-D light
        RGBColor(0x00, 0x00, 0x00), // 23 tooltip text
        RGBColor(0xFF, 0xFF, 0xE1), // 24 tooltip background
    };
    return index < std::size(table) ? table[index] : clBlack;
}

TColor TRasterCanvas::Resolve(TColor color) const {
    if (!IsSystemColor(color)) return color & 0x00FFFFFFu;
    const auto index = static_cast<std::uint8_t>(color & 0xFF);
    return (fPalette ? fPalette(index) : DefaultSystemColor(index)) & 0x00FFFFFFu;
}

std::uint32_t TRasterCanvas::ToPixel(TColor color) const {
    const TColor c = Resolve(color);
    return 0xFF000000u | (std::uint32_t(RedOf(c)) << 16) | (std::uint32_t(GreenOf(c)) << 8) | BlueOf(c);
}

std::int32_t TRasterCanvas::PenDeviceWidth() const {
    // A width below 1 draws as 1, as on the classic GDI.
    const double w = std::min(std::max(PenWidth(), 1) * fScale, 65536.0);
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(w)));
}

TRect TRasterCanvas::TakeChangedRect() {
    const TRect r = fChanged;
    fChanged = {};
    return r;
}

void TRasterCanvas::FillSpan(std::int64_t y, std::int64_t x0, std::int64_t x1, std::uint32_t pixel) {
    if (y < 0 || y >= fHeight) return;
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, fWidth - 1);
    if (x0 > x1) return;
    auto row = fPixels.begin() + static_cast<std::ptrdiff_t>(y) * fWidth;
    std::fill(row + x0, row + x1 + 1, pixel);
    const auto l = static_cast<std::int32_t>(x0), r = static_cast<std::int32_t>(x1 + 1);
    const auto t = static_cast<std::int32_t>(y), b = static_cast<std::int32_t>(y + 1);
    if (fChanged.Left >= fChanged.Right) {
        fChanged = {l, t, r, b};
    } else {
        fChanged = {std::min(fChanged.Left, l), std::min(fChanged.Top, t), std::max(fChanged.Right, r),
                    std::max(fChanged.Bottom, b)};
    }
}

void TRasterCanvas::DrawOutline(const Outline& o, std::uint32_t pixel, bool fill, std::uint32_t fillPixel, bool arc,
                                double startAngle, double sweep) {
    const double reach = o.Reach();
    const std::int64_t top = std::max<std::int64_t>(0, ToI64(std::floor(o.cy - reach)));
    const std::int64_t bottom = std::min<std::int64_t>(fHeight - 1, ToI64(std::ceil(o.cy + reach)));
    for (std::int64_t y = top; y <= bottom; ++y) {
        if (fill) {
            const Span f = o.Fill(y);
            if (!f.Empty()) FillSpan(y, f.l, f.r, fillPixel);
        }
        Span pieces[2];
        const int n = o.Pen(y, pieces);
        for (int i = 0; i < n; ++i) {
            if (!arc) {
                FillSpan(y, pieces[i].l, pieces[i].r, pixel);
                continue;
            }
            // Keep the pixels whose direction from the centre lies within
            // the sweep, counted counter-clockwise on screen (y up).
            const std::int64_t x0 = std::max<std::int64_t>(pieces[i].l, 0);
            const std::int64_t x1 = std::min<std::int64_t>(pieces[i].r, fWidth - 1);
            for (std::int64_t x = x0; x <= x1; ++x) {
                const double angle = std::atan2(o.cy - static_cast<double>(y), static_cast<double>(x) - o.cx);
                const double rel = std::fmod(angle - startAngle + 2 * kTwoPi, kTwoPi);
                if (rel <= sweep) FillSpan(y, x, x, pixel);
            }
        }
    }
}

void TRasterCanvas::DoEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (x1 == x2 || y1 == y2) return;
    const Outline o(x1, y1, x2, y2, fScale, PenDeviceWidth());
    const bool fill = BrushStyle() == TBrushStyle::bsSolid;
    DrawOutline(o, ToPixel(PenColor()), fill, fill ? ToPixel(BrushColor()) : 0, false, 0, 0);
}

void TRasterCanvas::DoArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                          std::int32_t y3, std::int32_t x4, std::int32_t y4) {
    if (x1 == x2 || y1 == y2) return;
    const Outline o(x1, y1, x2, y2, fScale, PenDeviceWidth());
    // The rays start at the centre of the box, in logical coordinates.
    const double mx = (double(x1) + double(x2)) / 2, my = (double(y1) + double(y2)) / 2;
    const double start = std::atan2(my - y3, x3 - mx);
    const double end = std::atan2(my - y4, x4 - mx);
    double sweep = std::fmod(end - start + 2 * kTwoPi, kTwoPi);
    if (sweep == 0) sweep = kTwoPi; // both rays alike: the whole outline
    DrawOutline(o, ToPixel(PenColor()), false, 0, true, start, sweep);
}

void TRasterCanvas::DoLine(TPoint from, TPoint to, bool) {
    const std::int32_t pw = PenDeviceWidth();
    const std::uint32_t pixel = ToPixel(PenColor());
    // Where the pen's square stands for a logical pixel: centred on it.
    const auto origin = [&](std::int32_t p) {
        return ToI64(std::floor(fScale * (double(p) + 0.5) - pw / 2.0 + 0.5));
    };
    const std::int64_t x0 = origin(from.X), y0 = origin(from.Y);
    const std::int64_t x1 = origin(to.X), y1 = origin(to.Y);
    const std::int64_t adx = x1 >= x0 ? x1 - x0 : x0 - x1;
    const std::int64_t ady = y1 >= y0 ? y1 - y0 : y0 - y1;
    const std::int64_t steps = std::max(adx, ady);
    // The last logical pixel is left out: that is the last `scale` steps.
    const std::int64_t last = steps - std::max<std::int64_t>(1, std::llround(fScale));
    if (last < 0) return;

    const bool xMajor = adx >= ady;
    const std::int64_t major0 = xMajor ? x0 : y0;
    const std::int64_t minor0 = xMajor ? y0 : x0;
    const int majorDir = (xMajor ? x1 >= x0 : y1 >= y0) ? 1 : -1;
    const int minorDir = (xMajor ? y1 >= y0 : x1 >= x0) ? 1 : -1;
    const std::int64_t minorRun = xMajor ? ady : adx;
    const std::int64_t extent = xMajor ? fWidth : fHeight;

    // Only the steps whose square can touch the buffer along the major axis.
    std::int64_t jlo = 0, jhi = last;
    if (majorDir > 0) {
        jlo = std::max(jlo, -(pw - 1) - major0);
        jhi = std::min(jhi, extent - 1 - major0);
    } else {
        jlo = std::max(jlo, major0 - (extent - 1));
        jhi = std::min(jhi, major0 + pw - 1);
    }
    if (jlo > jhi) return;
    // Bresenham's choice for step j: the minor offset is j * run / steps
    // rounded, halves away from the start, floor((2 j run + steps) / (2 steps)).
    // Kept as that quotient and its remainder, exact in 64 bits whatever the
    // system's widest integer: the first step's from a long division, each
    // next one's by adding 2 run to the remainder.
    const TStepper stepper(static_cast<std::uint64_t>(jlo), static_cast<std::uint64_t>(minorRun),
                           static_cast<std::uint64_t>(steps));
    std::uint64_t offset = stepper.FirstOffset, remainder = stepper.FirstRemainder;
    for (std::int64_t j = jlo; j <= jhi; ++j, stepper.Next(offset, remainder)) {
        const auto off = static_cast<std::int64_t>(offset);
        const std::int64_t major = major0 + majorDir * j;
        const std::int64_t minor = minor0 + minorDir * off;
        const std::int64_t px = xMajor ? major : minor;
        const std::int64_t py = xMajor ? minor : major;
        const std::int64_t top = std::max<std::int64_t>(py, 0);
        const std::int64_t bottom = std::min<std::int64_t>(py + pw, fHeight);
        for (std::int64_t row = top; row < bottom; ++row) FillSpan(row, px, px + pw - 1, pixel);
    }
}

void TRasterCanvas::DoFillRect(const TRect& r) {
    if (BrushStyle() != TBrushStyle::bsSolid) return;
    const auto dev = [&](std::int32_t v) { return ToI64(std::floor(fScale * v + 0.5)); };
    const std::int64_t l = dev(r.Left), t = dev(r.Top), rr = dev(r.Right), b = dev(r.Bottom);
    const std::uint32_t pixel = ToPixel(BrushColor());
    for (std::int64_t y = std::max<std::int64_t>(t, 0); y < std::min<std::int64_t>(b, fHeight); ++y)
        FillSpan(y, l, rr - 1, pixel);
}
