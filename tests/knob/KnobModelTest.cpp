// The knob's model: construction, writers, clamping, the angle arithmetic
// and the position label.
#include "knob/uPelkKnob.h"
#include "tests/knob/FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Google Test builds a new fixture for each test, so a test starts with a fresh host, the default
// range 0..127 and a zero count.
struct KnobFixture : ::testing::Test {
    FakeHost host;
    // Declared after host because the knob is built on it; members are destroyed in reverse order,
    // so the knob also goes first.
    TPelkKnob knob{host};
    int changes = 0;
    void SetUp() override {
        // The handler is attached after construction, so changes counts only what a test itself
        // triggers. A test that assigns its own OnChange replaces this one and the count stops.
        knob.OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, &knob);
            ++changes;
        };
    }
    // Min and Max as the window's layout applies them (Max first).
    void Range(std::int32_t min, std::int32_t max) {
        // Range writers act at once on interval and position, so the pairs in between matter. From
        // the defaults, Range(1, 1000) passes through 0..1000 to 1..1000, and position 0 moves up
        // to 1.
        knob.SetMax(max);
        knob.SetMin(min);
        knob.SetMax(max);
    }
};

TEST_F(KnobFixture, NewKnobHasItsDefaultsAndNoAngleUntilCreated) {
    EXPECT_EQ(host.width, 40);
    EXPECT_EQ(host.height, 40);
    EXPECT_EQ(knob.Radius(), 20);
    // Before WMCreate the diameter is still 0, although the radius is already half of the host's
    // 40 pixels.
    EXPECT_EQ(knob.Diameter(), 0);
    EXPECT_EQ(knob.Min(), 0);
    EXPECT_EQ(knob.Max(), 127);
    EXPECT_EQ(knob.Position(), 0);
    EXPECT_EQ(knob.PageSize(), 10);
    EXPECT_EQ(knob.LineColor(), clActiveCaption);
    EXPECT_EQ(knob.faceColor(), clBtnFace);
    EXPECT_EQ(knob.HighlightedColor(), clBtnHighlight);
    EXPECT_EQ(knob.shadowedColor(), clBtnShadow);
    EXPECT_EQ(knob.InactiveColor(), clBtnShadow);
    EXPECT_TRUE(knob.StateColorEna());
    EXPECT_FALSE(knob.SpringLoaded());
    EXPECT_EQ(knob.AngleInterval(), 0.0f);
    EXPECT_EQ(knob.Angle(), 0);
    EXPECT_EQ(changes, 0);

    knob.WMCreate();
    // The sweep is 300 degrees, from 240 at Min down to -60 at Max, so the interval is 300 / 127
    // rounded to float. The comparison is exact.
    EXPECT_EQ(knob.AngleInterval(), 2.3622047901153564453125f);
    EXPECT_EQ(knob.Angle(), 240);
    EXPECT_EQ(changes, 0);
}

TEST_F(KnobFixture, IntervalIsTheNearestFloat) {
    Range(1, 1000);
    // 300 / 999 as a float. Widening it to double loses nothing, so the literal pins the exact
    // float value.
    EXPECT_EQ(static_cast<double>(knob.AngleInterval()), 0.300300300121307373046875);
}

struct AngleCase {
    std::int32_t min, max;
    // The two lists are separate because rounding keeps them from being inverses: in 1..1000
    // position 500 gives angle 90, but angle 90 gives position 501.
    std::vector<std::pair<std::int32_t, std::int32_t>> positionToAngle;
    std::vector<std::pair<std::int32_t, std::int32_t>> angleToPosition;
};

// Angle is 240 minus the rounded product of (position - Min) and the interval, with halves going
// to the even neighbour. In 0..600 the interval is 0.5, so position 1 gives 0.5, rounded to 0 and
// angle 240, while position 3 gives 1.5, rounded to 2 and angle 238.
TEST_F(KnobFixture, WorkedAnglesBothWays) {
    const std::vector<AngleCase> cases = {
        {1, 1000, {{1, 240}, {500, 90}, {1000, -60}}, {{240, 1}, {90, 501}, {0, 800}, {-60, 1000}}},
        {1, 100, {{1, 240}, {50, 92}, {100, -60}}, {{90, 51}, {0, 80}}},
        {1, 80, {{40, 92}, {80, -60}}, {{90, 40}}},
        {0, 127, {{0, 240}, {63, 91}, {127, -60}}, {{90, 63}}},
        {0, 600, {{1, 240}, {3, 238}}, {{90, 300}}},
        {100, 0, {{100, 240}, {50, 90}, {0, -60}}, {{-60, 0}, {240, 100}}},
        {5, 5, {{5, 240}}, {{-60, 5}, {90, 5}, {240, 5}}},
    };
    for (const AngleCase& c : cases) {
        FakeHost h;
        TPelkKnob k(h);
        k.WMCreate(); // the default range 0..127 gets its interval here
        k.SetMin(c.min);
        k.SetMax(c.max);
        k.SetMin(c.min);
        for (auto [pos, angle] : c.positionToAngle) {
            k.SetPosition(pos);
            EXPECT_EQ(k.Position(), pos) << c.min << ".." << c.max;
            EXPECT_EQ(k.Angle(), angle) << c.min << ".." << c.max << " position " << pos;
        }
        // The way back divides by the float interval, whose error can decide a half. For 0..127
        // the float lies slightly above 300 / 127, so angle 90 gives just under 63.5 and position
        // 63; an exact half would round to 64. With Min equal to Max, as in 5..5, each angle tried
        // gives that one value.
        for (auto [angle, pos] : c.angleToPosition)
            EXPECT_EQ(k.AngleToPosition(angle), pos) << c.min << ".." << c.max << " angle " << angle;
    }
}

TEST_F(KnobFixture, PositionWritesClampAndAlwaysFireOnce) {
    Range(1, 1000);
    // Counting restarts here so that a position change caused by Range is left out.
    changes = 0;
    struct {
        // 500 appears twice to cover a write that changes nothing, and the INT limits check that
        // clamping holds at the edges of the type.
        std::int32_t write, expected;
    } const rows[] = {{5000, 1000}, {-3, 1}, {500, 500}, {500, 500}, {INT_MAX, 1000}, {INT_MIN, 1}};
    for (auto row : rows) {
        const int before = changes;
        const int flushes = host.flushes;
        knob.SetPosition(row.write);
        EXPECT_EQ(knob.Position(), row.expected) << row.write;
        EXPECT_EQ(changes, before + 1) << "every write fires OnChange once, also when nothing changed";
        EXPECT_EQ(host.flushes, flushes + 1) << "every write redraws the pointer at once";
    }
}

// A value above the larger end goes to Max and one below the smaller end goes to Min. With Min 100
// and Max 0 that sends 101 to 0 and -1 to 100.
TEST_F(KnobFixture, ReversedRangeSendsOutsidersToTheOppositeEnd) {
    knob.SetMin(100);
    knob.SetMax(0);
    EXPECT_EQ(knob.AngleInterval(), -3.0f);
    knob.SetPosition(101);
    EXPECT_EQ(knob.Position(), 0);
    knob.SetPosition(-1);
    EXPECT_EQ(knob.Position(), 100);
    knob.SetPosition(50);
    EXPECT_EQ(knob.Position(), 50);
    // (50 - 100) * -3 is 150, and 240 - 150 is 90: the two negative signs cancel, so a reversed
    // range uses the same formula.
    EXPECT_EQ(knob.Angle(), 90);
}

TEST_F(KnobFixture, RaisingMinAboveMaxReversesAndMovesThePosition) {
    // The range becomes 200..127. Position 0 is below both ends, so it goes to Min, which is now
    // the larger one.
    knob.SetMin(200);
    EXPECT_LT(knob.AngleInterval(), 0.0f);
    EXPECT_EQ(knob.Position(), 200);
}

TEST_F(KnobFixture, LoweringMaxPullsThePositionDown) {
    Range(1, 1000);
    knob.SetPosition(1000);
    knob.SetMax(80);
    EXPECT_EQ(knob.Position(), 80);
}

TEST_F(KnobFixture, ExtremeRangesStayDefined) {
    // The span does not fit in 32 bits: outside the model, but no overflow.
    knob.SetMin(INT_MIN);
    knob.SetMax(INT_MAX);
    knob.SetPosition(INT_MAX);
    EXPECT_EQ(knob.Position(), INT_MAX);
    EXPECT_EQ(knob.Angle(), -60);
    for (std::int32_t angle : {-60, 90, 240}) {
        const std::int32_t p = knob.AngleToPosition(angle);
        EXPECT_GE(p, INT_MIN);
        EXPECT_LE(p, INT_MAX);
    }
    // Max is still INT_MAX here, so the range passes through an empty span before the next write
    // reverses it.
    knob.SetMin(INT_MAX);
    knob.SetMax(INT_MIN);
    knob.SetPosition(0);
    EXPECT_EQ(knob.Position(), 0);
}

// Above 2^24 the single-precision interval is coarser than a unit of
// position: the arithmetic is kept, and the position an angle maps to is
// brought into the range, so that the sweep's ends are Min and Max.
TEST_F(KnobFixture, WideSpansMapEveryAngleIntoTheRange) {
    const struct {
        std::int32_t min, max;
        bool endsOvershoot; // the arithmetic alone maps an end of the sweep past the range
    } ranges[] = {{1, 289593594, true},
                  {289593594, 1, true},
                  {0, 16777217, true},
                  {-1000000000, 1000000000, false},
                  {1000000000, -1000000000, false}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.min) + ".." + std::to_string(r.max));
        knob.SetMin(r.min);
        knob.SetMax(r.max);
        // Min may be the larger end, so the bounds are sorted before the check.
        const std::int32_t lo = std::min(r.min, r.max), hi = std::max(r.min, r.max);
        for (std::int32_t angle = -60; angle <= 240; ++angle) {
            const std::int32_t p = knob.AngleToPosition(angle);
            EXPECT_TRUE(p >= lo && p <= hi) << "angle " << angle << " maps to " << p;
        }
        if (r.endsOvershoot) {
            // The sweep's ends belong to Max and Min by role, not by size: for 289593594..1, angle
            // -60 must give 1.
            EXPECT_EQ(knob.AngleToPosition(-60), r.max);
            EXPECT_EQ(knob.AngleToPosition(240), r.min);
        }
    }
    // Within the range the arithmetic is the float interval's, unclamped.
    knob.SetMin(1);
    knob.SetMax(289593594);
    // Angle 90 is 150 degrees from Min's end, about the middle of the range, so clamping cannot
    // affect this result.
    EXPECT_EQ(knob.AngleToPosition(90), 1 + static_cast<std::int32_t>(std::nearbyint(150.0 / double(knob.AngleInterval()))));
}

TEST_F(KnobFixture, SpringLoadedGoesToZeroClampedEachTimeTrueIsWritten) {
    Range(1, 1000);
    knob.SetPosition(600);
    changes = 0;
    knob.SetSpringLoaded(true);
    // Zero lies below Min, so the spring's write ends at 1.
    EXPECT_EQ(knob.Position(), 1);
    EXPECT_EQ(changes, 1);
    // The flag is already set and the position already 1, yet writing true is still a position
    // write and fires again.
    knob.SetSpringLoaded(true);
    EXPECT_EQ(changes, 2);
    knob.SetSpringLoaded(false);
    EXPECT_EQ(changes, 2);
}

TEST_F(KnobFixture, ColourWriters) {
    host.invalidates = 0;
    knob.SetLineColor(knob.faceColor());
    EXPECT_EQ(knob.LineColor(), clActiveCaption) << "a pointer in the face colour is refused";
    EXPECT_EQ(host.invalidates, 0);
    knob.SetLineColor(clActiveCaption);
    EXPECT_EQ(host.invalidates, 0) << "an unchanged pointer colour repaints nothing";
    // The refusal works one way only: from here on, face and pointer share a colour.
    knob.SetfaceColor(knob.LineColor());
    EXPECT_EQ(knob.faceColor(), clActiveCaption) << "the face may take the pointer's colour";
    EXPECT_EQ(host.invalidates, 1);
    knob.SetfaceColor(knob.faceColor());
    knob.SetHighlightedColor(clWhite);
    knob.SetshadowedColor(clWhite);
    knob.SetInactiveColor(clWhite);
    EXPECT_EQ(host.invalidates, 5) << "the other colour writers repaint every time";
    knob.SetStateColorEna(false);
    EXPECT_FALSE(knob.StateColorEna());
    EXPECT_EQ(host.invalidates, 5);
    EXPECT_EQ(changes, 0);
}

TEST_F(KnobFixture, PositionLabelFollowsPositionAndCaption) {
    FakeLabel label;
    knob.SetPosition(42);
    knob.SetCaption("Hz");
    // Attaching writes the text at once, from the position and caption set earlier.
    knob.SetPositionLabel(&label);
    EXPECT_EQ(label.caption, "42 Hz");
    knob.SetCaption("kHz");
    EXPECT_EQ(label.caption, "42 kHz");
    // Min must go below zero first, or the next write would be clamped to 0.
    knob.SetMin(-10);
    knob.SetPosition(-5);
    knob.SetCaption("x");
    EXPECT_EQ(label.caption, "-5 x");
    // Percent signs must reach the label unchanged; the caption is plain text, not a format.
    knob.SetCaption("100%d %s");
    EXPECT_EQ(label.caption, "-5 100%d %s");
    // The space after the number stays even when the caption is empty.
    knob.SetCaption("");
    EXPECT_EQ(label.caption, "-5 ");

    // Writing none only detaches: the label keeps its last text.
    knob.SetPositionLabel(nullptr);
    knob.SetPosition(7);
    EXPECT_EQ(label.caption, "-5 ");
}

TEST_F(KnobFixture, RemovedLabelIsDetached) {
    FakeLabel label, other;
    knob.SetPositionLabel(&label);
    knob.Notification(&other, TOperation::opRemove);
    EXPECT_EQ(knob.PositionLabel(), &label) << "another component's removal leaves the label";
    // Only opRemove for the attached label detaches it; the same label with opInsert changes
    // nothing.
    knob.Notification(&label, TOperation::opInsert);
    EXPECT_EQ(knob.PositionLabel(), &label);
    knob.Notification(&label, TOperation::opRemove);
    EXPECT_EQ(knob.PositionLabel(), nullptr);
    // The count is taken after the removal, so a write through a kept pointer would show up as a
    // difference.
    const int writes = label.writes;
    knob.SetPosition(3);
    EXPECT_EQ(label.writes, writes);
}

TEST_F(KnobFixture, OnChangeSeesTheUpdatedStateAndItsExceptionPassesOn) {
    Range(1, 1000);
    FakeLabel label;
    knob.SetPositionLabel(&label);
    // Position and label must be up to date before the handler runs, since it may read both.
    knob.OnChange = [&](TObject*) {
        EXPECT_EQ(knob.Position(), 700);
        EXPECT_EQ(label.caption, "700 ");
        throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(knob.SetPosition(700), std::runtime_error);
    // The exception undoes nothing: position and angle keep their new values. The angle is 240 -
    // 210 = 30, as 699 steps of about 0.3003 degrees round to 210.
    EXPECT_EQ(knob.Position(), 700);
    EXPECT_EQ(knob.Angle(), 240 - static_cast<int>(std::nearbyint(699 * static_cast<double>(knob.AngleInterval()))));
}

TEST_F(KnobFixture, PanelLayoutLoadEndsAtTheTop) {
    host.SetBounds(31, 55, 123, 123);
    knob.WMCreate();
    knob.WMSize();
    // Max is raised before the position is written; under the default Max of 127, the write of
    // 1000 would be clamped.
    knob.SetMax(1000);
    knob.SetMin(1);
    knob.SetCaption("ak1");
    knob.SetPosition(1000);
    EXPECT_EQ(knob.Min(), 1);
    EXPECT_EQ(knob.Max(), 1000);
    EXPECT_EQ(knob.Position(), 1000);
    EXPECT_EQ(knob.Angle(), -60);
}

} // namespace
