// The program's icon: the knob's own drawing as bitmaps with transparent
// corners, the same picture as SVG, and the window's icon.
#include "icon/AppIcon.h"
#include "icon/IcoFile.h"
#include "icon/KnobIcon.h"
#include "icon/SvgCanvas.h"
#include "core/RasterCanvas.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

constexpr QRgb kFace = 0xFFFBA633; // the panel's knob face

double DistanceFromCentre(int n, int x, int y) { return std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0); }

class Bitmap : public ::testing::TestWithParam<int> {};

// Opaque exactly on the knob's disc, transparent around it; the face's
// colour at the centre; the pointer up and to the right, where the knob
// turned two thirds of the way sets it.
TEST_P(Bitmap, IsTheKnobOnATransparentGround) {
    const int n = GetParam();
    const QImage image = KnobIconImage(n);
    ASSERT_EQ(image.size(), QSize(n, n));
    int pointerRight = 0, pointerLeft = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const QRgb p = image.pixel(x, y);
            const double r = DistanceFromCentre(n, x, y);
            ASSERT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255) << x << "," << y;
            if (r > n / 2.0 + 0.5) {
                EXPECT_EQ(qAlpha(p), 0) << "outside the ring at " << x << "," << y;
            }
            if (r < n / 2.0 - 1.5) {
                EXPECT_EQ(qAlpha(p), 255) << "a hole in the knob at " << x << "," << y;
            }
            // Black inside the face is the pointer.
            if (r < n * 0.4 && p == 0xFF000000u) ++(x + 1 >= n / 2 && y <= n / 2 ? pointerRight : pointerLeft);
        }
    }
    for (const QPoint corner : {QPoint(0, 0), QPoint(n - 1, 0), QPoint(0, n - 1), QPoint(n - 1, n - 1)})
        EXPECT_EQ(image.pixel(corner), 0u);
    // The face shows beside the pointer, a quarter of the way from the centre.
    EXPECT_EQ(image.pixel(n / 4, n / 2), kFace);
    EXPECT_GT(pointerRight, 0);
    // At 16 pixels the pointer is longer than the radius and crosses the centre.
    if (n > 16) {
        EXPECT_EQ(pointerLeft, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ThemeSizes, Bitmap, ::testing::ValuesIn(kKnobIconSizes));

// Colours further apart than the smoothing of an edge can make them.
bool Unlike(QRgb a, QRgb b) {
    return std::abs(qAlpha(a) - qAlpha(b)) > 96 || std::abs(qRed(a) - qRed(b)) > 96 ||
           std::abs(qGreen(a) - qGreen(b)) > 96 || std::abs(qBlue(a) - qBlue(b)) > 96;
}

QImage RenderSvg(const std::string& document, int pixels, QRgb ground) {
    QSvgRenderer renderer(QByteArray::fromStdString(document));
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(ground);
    if (!renderer.isValid()) return {};
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The SVG canvas puts each drawing call where the raster canvas puts it:
// drawn at 4 pixels per unit by both, the pictures differ only along the
// edges that the SVG renderer smooths.
struct Scene {
    const char* name;
    void (*draw)(TCanvas&);
};
void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

const Scene kScenes[] = {
    {"filled ellipse",
     [](TCanvas& c) {
         c.SetPenColor(0x000000FF);
         c.SetBrushColor(0x00008000);
         c.Ellipse(4, 6, 36, 30);
     }},
    {"outline of a wide pen",
     [](TCanvas& c) {
         c.SetPenColor(0x00FF0000);
         c.SetPenWidth(3);
         c.SetBrushStyle(TBrushStyle::bsClear);
         c.Ellipse(5, 5, 35, 35);
     }},
    {"upper left half",
     [](TCanvas& c) { c.Arc(4, 4, 36, 36, 36, 4, 4, 36); }},
    {"lower right half, wide pen",
     [](TCanvas& c) {
         c.SetPenWidth(2);
         c.Arc(2, 2, 38, 38, 0, 38, 38, 0);
     }},
    {"most of an outline, counter-clockwise from the right",
     [](TCanvas& c) { c.Arc(4, 8, 36, 32, 40, 20, 40, 24); }},
    {"a quarter, the top right",
     [](TCanvas& c) { c.Arc(4, 4, 36, 36, 40, 20, 20, 0); }},
    {"lines of several slopes",
     [](TCanvas& c) {
         c.MoveTo(5, 5);
         c.LineTo(35, 12);
         c.LineTo(10, 35);
         c.SetPenWidth(2);
         c.Polyline({20, 2}, {20, 38});
         c.Polyline({30, 30}, {31, 31});
     }},
    {"rectangle",
     [](TCanvas& c) {
         c.SetBrushColor(0x00FF8000);
         c.FillRect({3, 3, 15, 9});
     }},
};

class SvgScene : public ::testing::TestWithParam<Scene> {};

TEST_P(SvgScene, CoversWhatTheRasterCanvasCovers) {
    constexpr int kUnits = 40, kScale = 4, n = kUnits * kScale;
    TRasterCanvas raster(n, n, kScale);
    GetParam().draw(raster);
    TSvgCanvas svg;
    GetParam().draw(svg);
    const QImage drawn = RenderSvg(svg.Document(kUnits, kUnits), n, 0xFFFFFFFF);
    ASSERT_FALSE(drawn.isNull()) << svg.Document(kUnits, kUnits);
    int covered = 0, differing = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const QRgb expected = raster.Bits()[y * n + x];
            if (expected != 0xFFFFFFFF) ++covered;
            if (Unlike(drawn.pixel(x, y), expected)) ++differing;
        }
    ASSERT_GT(covered, 0);
    EXPECT_LT(differing, covered / 8) << svg.Shapes();
}

INSTANTIATE_TEST_SUITE_P(Calls, SvgScene, ::testing::ValuesIn(kScenes),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// The scalable icon is the bitmaps' picture.
TEST(KnobIconSvg, ShowsTheBitmapsPicture) {
    constexpr int n = 256;
    const QImage drawn = RenderSvg(KnobIconSvg(), n, 0);
    ASSERT_FALSE(drawn.isNull());
    const QImage bitmap = KnobIconImage(n);
    int differing = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (Unlike(drawn.pixel(x, y), bitmap.pixel(x, y))) ++differing;
    EXPECT_LT(differing, n * n / 50);
}

// The window's icon offers the small theme sizes and draws any size asked
// for exactly, not by scaling another.
TEST(KnobAppIcon, DrawsEachSizeExactly) {
    QIcon icon = KnobAppIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int n : {16, 22, 24, 32, 48, 64}) {
        EXPECT_TRUE(sizes.contains(QSize(n, n))) << n;
    }
    for (const int n : {16, 48, 100, 256})
        EXPECT_EQ(icon.pixmap(QSize(n, n)).toImage().convertToFormat(QImage::Format_ARGB32), KnobIconImage(n)) << n;
}

} // namespace

// The Windows icon file, read back by Qt's own reader of the format: every
// size there, in order, each the knob's bitmap pixel for pixel (colour where
// opaque, transparent where the bitmap is; 256 written as 0 in the
// directory).
TEST(KnobIcoFile, QtsReaderSeesEveryBitmapExactly) {
    const int sizes[] = {16, 24, 48, 256};
    std::vector<TIcoImage> images;
    for (int n : sizes) images.push_back({n, RenderKnobIcon(n)});
    const std::string bytes = IcoFile(images);
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), 4);
    for (std::size_t k = 0; k < std::size(sizes); ++k) {
        const int n = sizes[k];
        SCOPED_TRACE(n);
        if (k > 0) {
            ASSERT_TRUE(reader.jumpToNextImage());
        }
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(n, n)) << reader.errorString().toStdString();
        const std::vector<std::uint32_t>& want = images[k].Pixels;
        int wrong = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const QRgb got = image.pixel(x, y);
                const std::uint32_t w = want[static_cast<std::size_t>(y * n + x)];
                const bool same = (w >> 24) == 0 ? qAlpha(got) == 0 : got == w;
                if (!same && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_THROW(IcoFile({{257, std::vector<std::uint32_t>(257 * 257)}}), std::invalid_argument);
    EXPECT_THROW(IcoFile({{4, std::vector<std::uint32_t>(15)}}), std::invalid_argument);
}
