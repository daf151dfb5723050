// The raster canvas's geometry: excluded right and bottom edges, the
// direction of arcs, lines without their last pixel, wide pens centred,
// the same pixels each time, system colours, the scale and the changed
// rectangle.
#include "core/RasterCanvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr TColor kPaper = clWhite;
constexpr TColor kInk = 0x000000FF; // red

using Pixels = std::set<std::pair<int, int>>;

// Every buffer pixel that is not paper.
Pixels Inked(const TRasterCanvas& c) {
    Pixels out;
    for (int y = 0; y < c.DeviceHeight(); ++y)
        for (int x = 0; x < c.DeviceWidth(); ++x)
            if (c.Pixel(x, y) != kPaper) out.insert({x, y});
    return out;
}

struct Bounds {
    int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN; // inclusive
};
Bounds BoundsOf(const Pixels& p) {
    Bounds b;
    for (auto [x, y] : p) {
        b.l = std::min(b.l, x);
        b.t = std::min(b.t, y);
        b.r = std::max(b.r, x);
        b.b = std::max(b.b, y);
    }
    return b;
}

TRasterCanvas Paper(int w = 64, int h = 64, double scale = 1.0) {
    TRasterCanvas c(w, h, scale);
    c.Fill(kPaper);
    return c;
}

struct Box {
    int x1, y1, x2, y2;
};

class EllipseBoxes : public ::testing::TestWithParam<Box> {};

TEST_P(EllipseBoxes, CoverColumnsX1ToX2Minus1AndRowsY1ToY2Minus1) {
    Box b = GetParam();
    if (b.x1 > b.x2) std::swap(b.x1, b.x2);
    if (b.y1 > b.y2) std::swap(b.y1, b.y2);
    for (bool solid : {true, false}) {
        TRasterCanvas c = Paper();
        c.SetPenColor(kInk);
        c.SetBrushColor(kInk);
        if (!solid) c.SetBrushStyle(TBrushStyle::bsClear);
        const Box given = GetParam();
        c.Ellipse(given.x1, given.y1, given.x2, given.y2);
        const Bounds got = BoundsOf(Inked(c));
        EXPECT_EQ(got.l, b.x1);
        EXPECT_EQ(got.t, b.y1);
        EXPECT_EQ(got.r, b.x2 - 1);
        EXPECT_EQ(got.b, b.y2 - 1);
        const int cx = (b.x1 + b.x2) / 2, cy = (b.y1 + b.y2) / 2;
        if (b.x2 - b.x1 > 4 && b.y2 - b.y1 > 4) {
            // The brush fills the inside; a clear brush leaves it alone.
            EXPECT_EQ(c.Pixel(cx, cy), solid ? kInk : kPaper);
            // Mirror images: the figure is symmetric in its box.
            for (auto [x, y] : Inked(c)) {
                EXPECT_NE(c.Pixel(b.x1 + b.x2 - 1 - x, y), kPaper) << x << "," << y;
                EXPECT_NE(c.Pixel(x, b.y1 + b.y2 - 1 - y), kPaper) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OddEvenAndThin, EllipseBoxes,
                         ::testing::Values(Box{2, 3, 13, 14}, Box{0, 0, 40, 40}, Box{5, 7, 45, 20}, Box{1, 1, 2, 9},
                                           Box{4, 4, 7, 6}, Box{10, 2, 3, 12} /* corners in either order */));

TEST(RasterCanvas, OnePixelOutlineIsAThinUnbrokenRing) {
    TRasterCanvas c = Paper();
    c.SetPenColor(kInk);
    c.SetBrushStyle(TBrushStyle::bsClear);
    c.Ellipse(0, 0, 41, 41);
    const Pixels ring = Inked(c);
    // Thin: no 2 x 2 block of ring pixels.
    for (auto [x, y] : ring)
        EXPECT_FALSE(ring.count({x + 1, y}) && ring.count({x, y + 1}) && ring.count({x + 1, y + 1})) << x << "," << y;
    // Unbroken: every ring pixel is reached from any other through neighbours.
    Pixels reached{*ring.begin()};
    std::vector<std::pair<int, int>> todo{*ring.begin()};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (ring.count({x + dx, y + dy}) && reached.insert({x + dx, y + dy}).second) todo.push_back({x + dx, y + dy});
    }
    EXPECT_EQ(reached, ring);
    EXPECT_EQ(c.Pixel(20, 20), kPaper);
}

TEST(RasterCanvas, FillRectLeavesOutRightAndBottom) {
    TRasterCanvas c = Paper(8, 8);
    c.SetBrushColor(kInk);
    c.FillRect({1, 2, 4, 5});
    EXPECT_EQ(Inked(c), (Pixels{{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}}));
    TRasterCanvas d = Paper(8, 8);
    d.SetBrushColor(kInk);
    d.FillRect({4, 4, 2, 2}); // inverted: empty
    d.SetBrushStyle(TBrushStyle::bsClear);
    d.FillRect({0, 0, 8, 8});
    EXPECT_TRUE(Inked(d).empty());
}

// Arc(0, 0, 21, 21, ...) on a circle through the centres of columns 0 and 20.
struct ArcCase {
    const char* name;
    int x3, y3, x4, y4;
    bool right, top, left, bottom; // which of the four extreme points are drawn
};

class ArcDirection : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcDirection, RunsCounterClockwiseFromTheFirstRay) {
    const ArcCase& a = GetParam();
    TRasterCanvas c = Paper(21, 21);
    c.SetPenColor(kInk);
    c.Arc(0, 0, 21, 21, a.x3, a.y3, a.x4, a.y4);
    EXPECT_EQ(c.Pixel(20, 10) != kPaper, a.right) << a.name;
    EXPECT_EQ(c.Pixel(10, 0) != kPaper, a.top) << a.name;
    EXPECT_EQ(c.Pixel(0, 10) != kPaper, a.left) << a.name;
    EXPECT_EQ(c.Pixel(10, 20) != kPaper, a.bottom) << a.name;
    EXPECT_EQ(c.Pixel(10, 10), kPaper) << "never filled";
}

INSTANTIATE_TEST_SUITE_P(
    Rays, ArcDirection,
    ::testing::Values(ArcCase{"upper-left half", 21, 0, 0, 21, false, true, true, false},
                      ArcCase{"lower-right half", 0, 21, 21, 0, true, false, false, true},
                      ArcCase{"right to top", 30, 12, 9, -5, true, true, false, false},
                      ArcCase{"top to right, the long way", 12, -5, 30, 9, true, true, true, true},
                      ArcCase{"left to bottom", 0, 9, 12, 21, false, false, true, true}));

TEST(RasterCanvas, ArcIsPartOfTheEllipseOutline) {
    TRasterCanvas ellipse = Paper(), halves = Paper(), whole = Paper();
    for (TRasterCanvas* c : {&ellipse, &halves, &whole}) {
        c->SetPenColor(kInk);
        c->SetBrushStyle(TBrushStyle::bsClear);
    }
    ellipse.Ellipse(3, 5, 50, 40);
    halves.Arc(3, 5, 50, 40, 50, 5, 3, 40);
    const Pixels upperLeft = Inked(halves);
    halves.Arc(3, 5, 50, 40, 3, 40, 50, 5);
    whole.Arc(3, 5, 50, 40, 7, 7, 7, 7); // both rays alike: the whole outline
    EXPECT_EQ(Inked(halves), Inked(ellipse));
    EXPECT_EQ(Inked(whole), Inked(ellipse));
    EXPECT_LT(upperLeft.size(), Inked(ellipse).size());
    EXPECT_GT(upperLeft.size(), Inked(ellipse).size() / 3);
}

TEST(RasterCanvas, LinesLeaveOutTheirLastPixel) {
    // Every direction, steep and flat: as many pixels as the longer side,
    // the first one drawn, the last one not, each step to a neighbour.
    const std::pair<int, int> ends[] = {{10, 0}, {10, 3}, {10, 10}, {3, 10}, {0, 10}, {-3, 10}, {-10, 10},
                                        {-10, 3}, {-10, 0}, {-10, -3}, {-3, -10}, {0, -10}, {3, -10}, {10, -3}};
    for (auto [dx, dy] : ends) {
        TRasterCanvas c = Paper(32, 32);
        c.SetPenColor(kInk);
        c.MoveTo(15, 15);
        c.LineTo(15 + dx, 15 + dy);
        const Pixels line = Inked(c);
        EXPECT_EQ(line.size(), static_cast<std::size_t>(std::max(std::abs(dx), std::abs(dy)))) << dx << "," << dy;
        EXPECT_TRUE(line.count({15, 15})) << dx << "," << dy;
        EXPECT_FALSE(line.count({15 + dx, 15 + dy})) << dx << "," << dy;
        EXPECT_EQ(c.PenPos(), (TPoint{15 + dx, 15 + dy}));

        // Polyline: the same pixels, the current point left alone.
        TRasterCanvas p = Paper(32, 32);
        p.SetPenColor(kInk);
        p.MoveTo(1, 2);
        p.Polyline({15, 15}, {15 + dx, 15 + dy});
        EXPECT_EQ(Inked(p), line) << dx << "," << dy;
        EXPECT_EQ(p.PenPos(), (TPoint{1, 2}));
    }
    TRasterCanvas c = Paper(8, 8);
    c.SetPenColor(kInk);
    c.MoveTo(3, 3);
    c.LineTo(3, 3);
    c.Polyline({0, 0}, {0, 0});
    EXPECT_TRUE(Inked(c).empty()) << "a line to its own start draws nothing";
}

TEST(RasterCanvas, WidePensAreCentred) {
    TRasterCanvas c = Paper(32, 32);
    c.SetPenColor(kInk);
    c.SetPenWidth(3);
    c.MoveTo(5, 10);
    c.LineTo(20, 10);
    const Bounds line = BoundsOf(Inked(c));
    EXPECT_EQ(line.t, 9);
    EXPECT_EQ(line.b, 11);

    // A 3-pixel outline straddles the 1-pixel one: one pixel either side.
    TRasterCanvas thin = Paper(), wide = Paper();
    for (auto* e : {&thin, &wide}) {
        e->SetPenColor(kInk);
        e->SetBrushStyle(TBrushStyle::bsClear);
    }
    wide.SetPenWidth(3);
    thin.Ellipse(10, 10, 41, 41);
    wide.Ellipse(10, 10, 41, 41);
    for (int x = 9; x <= 11; ++x) EXPECT_NE(wide.Pixel(x, 25), kPaper) << x;
    EXPECT_EQ(wide.Pixel(8, 25), kPaper);
    EXPECT_EQ(wide.Pixel(12, 25), kPaper);
    for (auto p : Inked(thin)) EXPECT_TRUE(Inked(wide).count(p));
}

// A 2-pixel pen is a band of even thickness all round. Where the curve
// passes through pixel centres (at 12, 3, 6 and 9 o'clock of a circle about
// a pixel centre) its edges fall exactly on pixel centres too; the band
// there covers the same two pixels as one row or column off the axis.
TEST(RasterCanvas, TwoPixelPenIsAnEvenBand) {
    for (const Box b : {Box{1, 1, 122, 122}, Box{2, 2, 123, 123}, Box{0, 0, 41, 41}}) {
        SCOPED_TRACE(std::to_string(b.x1) + "," + std::to_string(b.y1) + " " + std::to_string(b.x2) + "," +
                     std::to_string(b.y2));
        TRasterCanvas c = Paper(130, 130);
        c.SetPenColor(kInk);
        c.SetPenWidth(2);
        c.SetBrushStyle(TBrushStyle::bsClear);
        c.Ellipse(b.x1, b.y1, b.x2, b.y2);
        const Pixels inked = Inked(c);
        const int centre = (b.x1 + b.x2 - 1) / 2; // a pixel centre: the box is odd
        // The band's pixels on one side of the centre, along the row or
        // column `offset` pixels off the axis, as distances from the centre.
        auto band = [&](int dx, int dy, int offset) {
            std::set<int> out;
            for (int d = 1; d < 70; ++d) {
                const int x = centre + dx * d + (dx == 0 ? offset : 0);
                const int y = centre + dy * d + (dy == 0 ? offset : 0);
                if (inked.count({x, y})) out.insert(d);
            }
            return out;
        };
        for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            SCOPED_TRACE("direction " + std::to_string(dx) + "," + std::to_string(dy));
            const std::set<int> axis = band(dx, dy, 0);
            EXPECT_EQ(axis.size(), 2u);
            EXPECT_EQ(axis, band(dx, dy, 1));
            EXPECT_EQ(axis, band(dx, dy, -1));
        }
    }
}

TEST(RasterCanvas, EveryCallCoversTheSamePixelsEachTime) {
    // Drawn in ink and then again in paper, a figure leaves no trace; at
    // the screen's scale factors too.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-10, 70);
    for (double scale : {1.0, 2.0, 1.5}) {
        TRasterCanvas c = Paper(static_cast<int>(64 * scale), static_cast<int>(64 * scale), scale);
        const TRasterCanvas clean = c;
        for (int i = 0; i < 300; ++i) {
            const int a = coord(rng), b = coord(rng), x = coord(rng), y = coord(rng);
            c.SetPenWidth(1 + i % 3);
            for (TColor colour : {kInk, kPaper}) {
                c.SetPenColor(colour);
                switch (i % 3) {
                case 0:
                    c.MoveTo(a, b);
                    c.LineTo(x, y);
                    break;
                case 1: c.Polyline({a, b}, {x, y}); break;
                default: c.Arc(a, b, x, y, b, x, y, a); break;
                }
            }
            ASSERT_TRUE(c == clean) << "call " << i << " at scale " << scale;
        }
    }
}

TEST(RasterCanvas, SystemColoursResolveWhenDrawn) {
    TRasterCanvas c = Paper(4, 4);
    TColor face = clGreen;
    c.SetPalette([&](std::uint8_t index) { return index == (clBtnFace & 0xFF) ? face : clBlack; });
    c.SetBrushColor(clBtnFace);
    c.FillRect({0, 0, 2, 2});
    face = clSilver; // a new palette shows at the next drawing call
    c.FillRect({2, 2, 4, 4});
    EXPECT_EQ(c.Pixel(0, 0), clGreen);
    EXPECT_EQ(c.Pixel(3, 3), clSilver);
    c.SetPenColor(clWindowText);
    c.MoveTo(0, 3);
    c.LineTo(2, 3);
    EXPECT_EQ(c.Pixel(0, 3), clBlack);

    TRasterCanvas d = Paper(2, 2); // without a palette: the stock colours
    d.SetBrushColor(clBtnHighlight);
    d.FillRect({0, 0, 1, 1});
    EXPECT_EQ(d.Pixel(0, 0), TRasterCanvas::DefaultSystemColor(clBtnHighlight & 0xFF));
}

TEST(RasterCanvas, ScaleTwoKeepsTheLogicalGeometryAtTwiceTheResolution) {
    // An ellipse covers the same logical box, i.e. twice as many buffer pixels.
    TRasterCanvas c = Paper(64, 64, 2.0);
    c.SetPenColor(kInk);
    c.SetBrushStyle(TBrushStyle::bsClear);
    c.Ellipse(2, 3, 23, 30);
    const Bounds e = BoundsOf(Inked(c));
    EXPECT_EQ(e.l, 4);
    EXPECT_EQ(e.t, 6);
    EXPECT_EQ(e.r, 45);
    EXPECT_EQ(e.b, 59);
    // The 1-pixel pen is two buffer pixels wide at the sides.
    EXPECT_NE(c.Pixel(4, 33), kPaper);
    EXPECT_NE(c.Pixel(5, 33), kPaper);
    EXPECT_EQ(c.Pixel(6, 33), kPaper);

    // A line: two buffer pixels thick, its last logical pixel left out.
    TRasterCanvas l = Paper(32, 32, 2.0);
    l.SetPenColor(kInk);
    l.MoveTo(1, 1);
    l.LineTo(6, 1);
    Pixels expected;
    for (int x = 2; x < 12; ++x)
        for (int y = 2; y < 4; ++y) expected.insert({x, y});
    EXPECT_EQ(Inked(l), expected);
}

TEST(RasterCanvas, ChangedRectangleCoversWhatWasDrawnSinceLastTaken) {
    TRasterCanvas c = Paper(32, 32);
    c.TakeChangedRect();
    c.SetPenColor(kInk);
    c.MoveTo(3, 4);
    c.LineTo(9, 7);
    c.Polyline({12, 2}, {10, 5});
    EXPECT_EQ(c.TakeChangedRect(), (TRect{3, 2, 13, 8}));
    EXPECT_EQ(c.TakeChangedRect(), TRect{}) << "nothing drawn since";
    c.MoveTo(1, 1);
    c.LineTo(1, 1);
    EXPECT_EQ(c.TakeChangedRect(), TRect{});
}

// A shallow line that starts far outside the buffer: the columns inside take
// the rows of the ideal line, j * run / steps rounded with halves away from
// the start, however far the first visible step is from the start.
TEST(RasterCanvas, AClippedShallowLineKeepsItsRowsInsideTheBuffer) {
    for (const std::int64_t run : {1, 5, 11}) {
        constexpr std::int64_t kFar = 1000000, kEnd = 777777;
        TRasterCanvas c = Paper(16, 16);
        c.SetPenColor(kInk);
        c.MoveTo(-kFar, 0);
        c.LineTo(kEnd, static_cast<int>(run));
        for (int x = 0; x < 16; ++x) {
            const std::int64_t j = x + kFar, steps = kFar + kEnd;
            const auto y = static_cast<int>((2 * j * run + steps) / (2 * steps));
            for (int row = 0; row < 16; ++row)
                EXPECT_EQ(c.Pixel(x, row) == kInk, row == y) << "run " << run << ", column " << x << ", row " << row;
        }
    }
}

TEST(RasterCanvas, ExtremeCoordinatesAreClippedAndDefined) {
    TRasterCanvas c = Paper(16, 16);
    c.SetPenColor(kInk);
    c.SetBrushColor(kInk);
    c.MoveTo(INT_MIN, INT_MIN);
    c.LineTo(INT_MAX, INT_MAX);
    c.Polyline({INT_MAX, INT_MIN}, {INT_MIN, INT_MAX});
    c.Ellipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    c.SetPenWidth(INT_MAX);
    c.Arc(INT_MIN, 0, INT_MAX, 1, INT_MAX, INT_MIN, INT_MIN, INT_MAX);
    c.FillRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    EXPECT_EQ(Inked(c).size(), 256u);
    // The long diagonal passes through the buffer where it should.
    TRasterCanvas d = Paper(16, 16);
    d.SetPenColor(kInk);
    d.MoveTo(-1000000, -1000000);
    d.LineTo(1000000, 1000000);
    EXPECT_NE(d.Pixel(7, 7), kPaper);
    EXPECT_EQ(d.Pixel(7, 8), kPaper);
}

} // namespace
