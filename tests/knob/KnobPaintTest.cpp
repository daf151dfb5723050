// The knob's drawing calls, compared call by call with a recording canvas:
// face, bevel, ring and pointer, the ring's state colours, the pointer that
// erases itself, the parent-colour fill and the colour writers.
#include "knob/uPelkKnob.h"
#include "tests/knob/PanelKnob.h"
#include "support/RecordingCanvas.h"
#include "tests/knob/FakeHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr TColor kOrange = kPanelKnobFace;

using Calls = std::vector<TCanvasCall>;

// A call as the canvas should see it. Only the state that the call uses is
// kept: the brush for filled shapes, the pen for outlines and lines.
TCanvasCall Relevant(TCanvasCall c) {
    const bool usesBrush = c.Op == TCanvasOp::Ellipse || c.Op == TCanvasOp::FillRect;
    const bool usesPen = c.Op != TCanvasOp::FillRect && c.Op != TCanvasOp::MoveTo;
    if (!usesBrush || c.BrushStyle == TBrushStyle::bsClear) c.BrushColor = 0;
    if (!usesBrush) c.BrushStyle = TBrushStyle::bsSolid;
    if (!usesPen) {
        c.PenColor = 0;
        c.PenWidth = 0;
    }
    return c;
}

Calls Relevant(const Calls& calls) {
    Calls out;
    for (const auto& c : calls) out.push_back(Relevant(c));
    return out;
}

TCanvasCall Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TColor pen, TColor brush,
                    TBrushStyle style = TBrushStyle::bsSolid) {
    return Relevant({TCanvasOp::Ellipse, {x1, y1, x2, y2}, pen, 1, brush, style});
}
TCanvasCall Arc(std::array<std::int32_t, 8> a, TColor pen, int width) {
    return Relevant({TCanvasOp::Arc, a, pen, width});
}
TCanvasCall MoveTo(TPoint p) { return Relevant({TCanvasOp::MoveTo, {p.X, p.Y}}); }
TCanvasCall LineTo(TPoint p, TColor pen) { return Relevant({TCanvasOp::LineTo, {p.X, p.Y}, pen, 1}); }
TCanvasCall Polyline(TPoint a, TPoint b, TColor pen) {
    return Relevant({TCanvasOp::Polyline, {a.X, a.Y, b.X, b.Y}, pen, 1});
}
TCanvasCall FillRect(TRect r, TColor brush) {
    return Relevant({TCanvasOp::FillRect, {r.Left, r.Top, r.Right, r.Bottom}, 0, 0, brush});
}

TPoint Shift(TPoint p) { return {p.X + 1, p.Y + 1}; }

// The six calls of one pointer redraw: erase at the old points in the face
// colour, then the highlight and the pointer at the new ones.
Calls Pointer(TPoint oldInner, TPoint oldOuter, TPoint inner, TPoint outer, TColor face, TColor line) {
    return {MoveTo(Shift(oldInner)),         LineTo(Shift(oldOuter), face),
            Polyline(oldInner, oldOuter, face), MoveTo(Shift(inner)),
            LineTo(Shift(outer), clBtnHighlight), Polyline(inner, outer, line)};
}

Calls Concat(std::initializer_list<Calls> parts) {
    Calls out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct PaintFixture : ::testing::Test {
    FakeHost host;
    TRecordingCanvas canvas;
    TPelkKnob knob{host};

    PaintFixture() { host.canvas = &canvas; }

    // A knob of the given side, its window created and sized.
    void Create(std::int32_t side) {
        host.SetBounds(0, 0, side, side);
        knob.WMCreate();
        knob.WMSize();
    }
    // The window's knob ak1 as its layout leaves it.
    void MakeAk1() {
        Create(123);
        ApplyPanelKnobLayout(knob);
        knob.SetPosition(1000);
        canvas.Clear();
    }
    Calls Recorded() const { return Relevant(canvas.Calls()); }
};

TEST_F(PaintFixture, Ak1FullPaint) {
    MakeAk1();
    host.focused = true;
    const int flushes = host.flushes;
    knob.Paint(canvas);
    const TPoint inner{86, 104}, outer{89, 109};
    const Calls expected = Concat({
        {Ellipse(2, 2, 121, 121, kOrange, kOrange), Arc({2, 2, 123, 123, 123, 0, 0, 123}, clSilver, 2),
         Arc({1, 1, 122, 122, 0, 123, 123, 0}, clSilver, 2),
         Ellipse(0, 0, 123, 123, clBlack, 0, TBrushStyle::bsClear),
         Arc({0, 0, 123, 123, 123, 0, 0, 123}, clBlack, 1)},
        // A full repaint erases the pointer where it stands and draws it anew.
        Pointer(inner, outer, inner, outer, kOrange, clBlack),
    });
    EXPECT_EQ(Recorded(), expected);
    EXPECT_EQ(host.flushes, flushes) << "the paint cycle shows what Paint drew";
}

TEST_F(PaintFixture, DefaultKnobFirstPaintErasesAtTheOrigin) {
    Create(40);
    ASSERT_EQ(knob.Angle(), 240);
    knob.Paint(canvas);
    // The first erase is a line from (1, 1) to (1, 1) and a polyline from
    // (0, 0) to (0, 0): nothing at all.
    const Calls expected = Concat({
        {Ellipse(2, 2, 38, 38, clBtnFace, clBtnFace), Arc({2, 2, 40, 40, 40, 0, 0, 40}, clBtnHighlight, 2),
         Arc({1, 1, 39, 39, 0, 40, 40, 0}, clBtnShadow, 2),
         Ellipse(0, 0, 40, 40, clBlack, 0, TBrushStyle::bsClear),
         Arc({0, 0, 40, 40, 40, 0, 0, 40}, clBtnShadow, 1)},
        Pointer({0, 0}, {0, 0}, {16, 28}, {13, 33}, clBtnFace, clActiveCaption),
    });
    EXPECT_EQ(Recorded(), expected);
    EXPECT_EQ(knob.IndicatorInnerPosition(), (TPoint{16, 28}));
    EXPECT_EQ(knob.IndicatorOuterPosition(), (TPoint{13, 33}));
}

// One position write: the pointer alone, erased and redrawn at once.
struct PointerCase {
    std::int32_t side, min, max, position, angle;
    TPoint inner, outer;
};

class PointerTable : public PaintFixture, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(PointerTable, PositionWriteRedrawsOnlyThePointer) {
    const PointerCase& c = GetParam();
    Create(c.side);
    knob.SetMax(c.max);
    knob.SetMin(c.min);
    const TPoint oldInner = knob.IndicatorInnerPosition(), oldOuter = knob.IndicatorOuterPosition();
    canvas.Clear();
    const int flushes = host.flushes;
    knob.SetPosition(c.position);
    EXPECT_EQ(knob.Angle(), c.angle);
    EXPECT_EQ(Recorded(), Pointer(oldInner, oldOuter, c.inner, c.outer, clBtnFace, clActiveCaption));
    EXPECT_EQ(host.flushes, flushes + 1) << "shown at once";
    EXPECT_EQ(host.invalidates, 0) << "no full repaint for a position";
    EXPECT_EQ(knob.IndicatorInnerPosition(), c.inner);
    EXPECT_EQ(knob.IndicatorOuterPosition(), c.outer);

    // The same position again: erased and drawn at the same place.
    canvas.Clear();
    knob.SetPosition(c.position);
    EXPECT_EQ(Recorded(), Pointer(c.inner, c.outer, c.inner, c.outer, clBtnFace, clActiveCaption));
}

INSTANTIATE_TEST_SUITE_P(
    WorkedFigures, PointerTable,
    ::testing::Values(
        // ak1: 123 x 123, radius 61, range 1..1000.
        PointerCase{123, 1, 1000, 1000, -60, {86, 104}, {89, 109}},
        PointerCase{123, 1, 1000, 1, 240, {36, 104}, {33, 109}},
        PointerCase{123, 1, 1000, 500, 90, {61, 11}, {61, 5}},
        PointerCase{123, 1, 1000, 502, 90, {61, 11}, {61, 5}},
        // The knob as created: 40 x 40, range 0..127.
        PointerCase{40, 0, 127, 0, 240, {16, 28}, {13, 33}},
        // Halves go to the even neighbour (away from zero would give 15 and 25).
        PointerCase{40, 0, 10, 7, 30, {28, 16}, {33, 12}},
        PointerCase{40, 0, 10, 9, -30, {28, 24}, {33, 28}},
        // Narrower than 22 pixels the inner end crosses the centre; nothing clamps.
        PointerCase{10, 0, 10, 5, 90, {5, 11}, {5, 5}}));

// The ring: enabled colours the whole ellipse, focus the upper-left half.
struct RingCase {
    bool enabled, focused, stateColors;
    TColor lowerRight, upperLeft;
};

class RingTable : public PaintFixture, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingTable, RingShowsEnabledAndFocus) {
    const RingCase& c = GetParam();
    MakeAk1();
    FakeLabel label;
    knob.SetPositionLabel(&label);
    label.enabled = !c.enabled;
    knob.SetStateColorEna(c.stateColors);
    EXPECT_TRUE(canvas.Calls().empty()) << "StateColorEna draws nothing by itself";
    host.enabled = c.enabled;
    host.focused = c.focused;
    const int flushes = host.flushes;
    knob.CMEnabledChanged();
    const Calls expected = {Ellipse(0, 0, 123, 123, c.lowerRight, 0, TBrushStyle::bsClear),
                            Arc({0, 0, 123, 123, 123, 0, 0, 123}, c.upperLeft, 1)};
    EXPECT_EQ(Recorded(), expected);
    EXPECT_EQ(host.flushes, flushes + 1) << "shown at once";
    EXPECT_EQ(label.enabled, c.enabled) << "the label follows the knob";
}

INSTANTIATE_TEST_SUITE_P(
    States, RingTable,
    ::testing::Values(RingCase{true, true, true, clBlack, clBlack}, RingCase{true, false, true, clBlack, clWhite},
                      RingCase{false, true, true, clWhite, clBlack}, RingCase{false, false, true, clWhite, clWhite},
                      RingCase{true, true, false, clBlack, clBlack}, RingCase{true, false, false, clBlack, clBlack},
                      RingCase{false, true, false, clBlack, clBlack},
                      RingCase{false, false, false, clBlack, clBlack}));

TEST_F(PaintFixture, FocusChangesRedrawTheRingOnly) {
    MakeAk1();
    host.focused = true;
    knob.WMSetFocus();
    host.focused = false;
    knob.WMKillFocus();
    const Calls expected = {Ellipse(0, 0, 123, 123, clBlack, 0, TBrushStyle::bsClear),
                            Arc({0, 0, 123, 123, 123, 0, 0, 123}, clBlack, 1),
                            Ellipse(0, 0, 123, 123, clBlack, 0, TBrushStyle::bsClear),
                            Arc({0, 0, 123, 123, 123, 0, 0, 123}, clWhite, 1)};
    EXPECT_EQ(Recorded(), expected);
}

TEST_F(PaintFixture, ParentColourFillsTheSquareThenRepaints) {
    MakeAk1();
    host.parentColor = clGreen;
    const int flushes = host.flushes;
    knob.CMParentColorChanged();
    const Calls& calls = canvas.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(Relevant(calls.front()), FillRect({0, 0, 123, 123}, clGreen));
    // Then the full repaint, exactly as Paint draws it.
    TRecordingCanvas paint;
    knob.Paint(paint);
    EXPECT_EQ(Calls(calls.begin() + 1, calls.end()), paint.Calls());
    EXPECT_EQ(host.flushes, flushes + 1);
}

TEST_F(PaintFixture, ColourWritersDrawNothingAndTheNextPaintUsesTheColours) {
    MakeAk1();
    host.invalidates = 0;
    knob.SetfaceColor(clGreen);
    knob.SetHighlightedColor(clWhite);
    knob.SetshadowedColor(clBlack);
    knob.SetInactiveColor(clSilver);
    knob.SetLineColor(clWhite);
    EXPECT_EQ(host.invalidates, 5);
    EXPECT_TRUE(canvas.Calls().empty()) << "colour writers only invalidate";

    knob.Paint(canvas);
    const Calls calls = Recorded();
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0], Ellipse(2, 2, 121, 121, clGreen, clGreen));
    EXPECT_EQ(calls[1], Arc({2, 2, 123, 123, 123, 0, 0, 123}, clWhite, 2));
    EXPECT_EQ(calls[2], Arc({1, 1, 122, 122, 0, 123, 123, 0}, clBlack, 2));
    EXPECT_EQ(calls[4], Arc({0, 0, 123, 123, 123, 0, 0, 123}, clSilver, 1));
    // The highlight stays the system colour whatever HighlightedColor is.
    EXPECT_EQ(calls[9], LineTo({90, 110}, clBtnHighlight));
    EXPECT_EQ(calls[10], Polyline({86, 104}, {89, 109}, clWhite));
}

} // namespace
