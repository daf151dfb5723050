// The knob's picture in a retained raster image: what a user sees. After
// any number of pointer and ring redraws the image must be exactly the one
// a fresh full paint gives: an old pointer that leaves a single pixel
// behind is a fault.
#include "knob/uPelkKnob.h"
#include "tests/knob/PanelKnob.h"
#include "core/RasterCanvas.h"
#include "tests/knob/FakeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr TColor kOrange = kPanelKnobFace;
constexpr TColor kBackground = 0x00123456;

// A knob drawing into its own retained image, `scale` image pixels per
// logical pixel.
struct PaintedKnob {
    FakeHost host;
    TRasterCanvas image;
    TPelkKnob knob{host};

    PaintedKnob(std::int32_t side, double scale)
        : image(static_cast<std::int32_t>(std::ceil(side * scale)), static_cast<std::int32_t>(std::ceil(side * scale)),
                scale) {
        image.Fill(kBackground);
        host.canvas = &image;
        host.SetBounds(0, 0, side, side);
        knob.WMCreate();
        knob.WMSize();
        ApplyPanelKnobLayout(knob);
    }
};

struct SweepCase {
    std::int32_t side;
    double scale;
};

class Sweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, ImageAfterManyRedrawsEqualsAFreshPaint) {
    const auto [side, scale] = GetParam();
    PaintedKnob swept(side, scale);
    swept.knob.SetPosition(1000);
    swept.knob.Paint(swept.image);

    // Back and forth over the whole range in uneven steps, single steps,
    // repeats, jumps, focus and enabled changes on the way.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> anywhere(-50, 1050);
    std::int32_t p = 1000;
    for (int round = 0; round < 3; ++round) {
        for (; p > 1; p -= 7) swept.knob.SetPosition(p);
        for (; p < 1000; p += 13) swept.knob.SetPosition(p);
        for (int i = 0; i < 200; ++i) swept.knob.SetPosition(anywhere(rng));
        for (int i = 0; i < 40; ++i) swept.knob.SetPosition(swept.knob.Position() + (i % 2 ? 1 : -1));
        swept.host.focused = !swept.host.focused;
        swept.knob.WMSetFocus();
        swept.host.enabled = !swept.host.enabled;
        swept.knob.CMEnabledChanged();
    }
    swept.knob.SetPosition(417);

    PaintedKnob fresh(side, scale);
    fresh.host.focused = swept.host.focused;
    fresh.host.enabled = swept.host.enabled;
    fresh.knob.SetPosition(417);
    fresh.knob.Paint(fresh.image);

    ASSERT_EQ(swept.image.DeviceWidth(), fresh.image.DeviceWidth());
    int differing = 0;
    for (int y = 0; y < fresh.image.DeviceHeight(); ++y)
        for (int x = 0; x < fresh.image.DeviceWidth(); ++x)
            if (swept.image.Pixel(x, y) != fresh.image.Pixel(x, y) && differing++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " differs";
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(SizesAndScales, Sweep,
                         ::testing::Values(SweepCase{123, 1.0}, SweepCase{123, 2.0}, SweepCase{123, 1.5},
                                           SweepCase{40, 1.0}, SweepCase{64, 3.0}));

TEST(KnobPicture, FaceRingPointerAndUntouchedCorners) {
    PaintedKnob k(123, 1.0);
    k.knob.SetPosition(1000);
    k.knob.Paint(k.image);
    const TRasterCanvas& img = k.image;
    EXPECT_EQ(img.Pixel(61, 61), kOrange);
    EXPECT_EQ(img.Pixel(122, 61), clBlack) << "the ring's lower right: enabled";
    EXPECT_EQ(img.Pixel(0, 61), clWhite) << "its upper left: not focused";
    EXPECT_EQ(img.Pixel(0, 0), kBackground) << "a repaint does not wipe the corners";
    EXPECT_EQ(img.Pixel(122, 122), kBackground);
    EXPECT_EQ(img.Pixel(86, 104), clBlack) << "the pointer starts at its inner end";
    EXPECT_EQ(img.Pixel(90, 110), kOrange) << "the light edge leaves out its last pixel";
    // The bevel: the highlight arc at the top, the shadow arc at the bottom;
    // at 12 o'clock the band is the same two pixels deep as beside it.
    for (int x : {61, 62, 63}) {
        EXPECT_EQ(img.Pixel(x, 2), clSilver) << x;
        EXPECT_EQ(img.Pixel(x, 3), clSilver) << x;
    }
    EXPECT_EQ(img.Pixel(61, 121), clSilver);
    // The pointer's light edge in the system colour, right of the pointer.
    EXPECT_EQ(img.Pixel(88, 106), TRasterCanvas::DefaultSystemColor(clBtnHighlight & 0xFF));
}

TEST(KnobPicture, ParentColourFillsTheCorners) {
    PaintedKnob k(123, 1.0);
    k.knob.SetPosition(1000);
    k.knob.Paint(k.image);
    k.host.parentColor = clGreen;
    k.knob.CMParentColorChanged();
    EXPECT_EQ(k.image.Pixel(0, 0), clGreen);
    EXPECT_EQ(k.image.Pixel(122, 122), clGreen);
    EXPECT_EQ(k.image.Pixel(61, 61), kOrange);
}

} // namespace
