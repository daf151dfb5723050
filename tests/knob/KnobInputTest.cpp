// The knob's input handlers: the pointer angle, press and release, the keys,
// focus, leave, enabled and visible, and the rule that keeps it square.
#include "knob/uPelkKnob.h"
#include "tests/knob/NotifyingHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Keeps the drawing calls with the pen colour each was made with.
struct RecordingCanvas : TCanvas {
    struct Call {
        char kind; // E ellipse, A arc, L LineTo, P polyline, F fill
        TColor pen;
    };
    std::vector<Call> calls;
    int Count(char kind) const {
        int n = 0;
        for (const Call& c : calls) n += c.kind == kind;
        return n;
    }

protected:
    void DoEllipse(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { calls.push_back({'E', PenColor()}); }
    void DoArc(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t) override {
        calls.push_back({'A', PenColor()});
    }
    void DoLine(TPoint, TPoint, bool polyline) override { calls.push_back({polyline ? 'P' : 'L', PenColor()}); }
    void DoFillRect(const TRect&) override { calls.push_back({'F', PenColor()}); }
};

struct MouseCall {
    TMouseButton button;
    std::int32_t x, y;
    std::int32_t positionSeen;
    bool draggingSeen;
};

// The window's knob: 123 x 123 at (31, 55), Min 1, Max 1000, with a label.
struct InputFixture : ::testing::Test {
    NotifyingHost host;
    TPelkKnob knob{host};
    FakeLabel label;
    RecordingCanvas canvas;
    int changes = 0;
    std::vector<MouseCall> downs, ups;

    void SetUp() override {
        host.knob = &knob;
        host.canvas = &canvas;
        host.SetBounds(31, 55, 123, 123); // the first size notification
        knob.SetMax(1000);
        knob.SetMin(1);
        knob.SetPosition(1000);
        knob.SetPositionLabel(&label);
        knob.OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, &knob);
            ++changes;
        };
        knob.OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, std::int32_t x, std::int32_t y) {
            downs.push_back({b, x, y, knob.Position(), knob.Dragging()});
        };
        knob.OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, std::int32_t x, std::int32_t y) {
            ups.push_back({b, x, y, knob.Position(), knob.Dragging()});
        };
        canvas.calls.clear();
    }
    void Hover(std::int32_t x, std::int32_t y) { knob.MouseMove(0, x, y); }
    void Drag(std::int32_t x, std::int32_t y) { knob.MouseMove(ssLeft, x, y); }
    void Press(std::int32_t x, std::int32_t y, TMouseButton b = TMouseButton::mbLeft) { knob.MouseDown(b, 0, x, y); }
    void Release(std::int32_t x, std::int32_t y, TMouseButton b = TMouseButton::mbLeft) { knob.MouseUp(b, 0, x, y); }
};

// With a span above 2^24 the sweep's end maps past Max unless the mapped
// position is clamped: a drag held there would fire OnChange on every move
// with nothing changing, and the release once more.
TEST_F(InputFixture, DragAtTheEndOfAWideRangeFiresOnlyForAChange) {
    knob.SetMax(289593594);
    Hover(61, 0);  // 12 o'clock
    Press(61, 61); // a drag from there
    changes = 0;
    for (int i = 0; i < 5; ++i) Drag(62, 122); // the Max end, 5 o'clock
    EXPECT_EQ(knob.Position(), 289593594);
    EXPECT_EQ(changes, 1);
    Release(62, 122);
    EXPECT_EQ(changes, 1) << "the release settles on the same position";
    EXPECT_EQ(label.caption, "289593594 ");
}

TEST_F(InputFixture, PointerAngleAndPositionUnderThePointer) {
    struct Case {
        std::int32_t x, y, angle, position;
    };
    const Case cases[] = {
        {61, 0, 90, 501},   {61, 61, 90, 501},   {61, 122, 240, 1},  {122, 61, 0, 800},
        {122, 0, 45, 650},  {0, 0, 135, 351},    {0, 61, 180, 201},  {20, 120, 235, 18},
        {50, 122, 240, 1},  {100, 100, -45, 950}, {62, 122, -60, 1000},
        // Far outside the control the direction alone counts.
        {-500, 61, 180, 201}, {61, -10000, 90, 501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        Hover(c.x, c.y);
        EXPECT_EQ(knob.MouseAngle(), c.angle);
        EXPECT_EQ(label.caption, std::to_string(c.position) + " ");
    }
    // Hovering previews only: no turn, no event, no pointer drawn.
    EXPECT_EQ(knob.Position(), 1000);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(canvas.Count('P'), 0);
}

TEST_F(InputFixture, MovesFireOnMouseMoveWithTheirArguments) {
    std::vector<std::int32_t> seen;
    knob.OnMouseMove = [&](TObject* s, TShiftState sh, std::int32_t x, std::int32_t y) {
        EXPECT_EQ(s, &knob);
        seen.insert(seen.end(), {static_cast<std::int32_t>(sh), x, y, knob.MouseAngle()});
    };
    knob.MouseMove(ssShift, 122, 0);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{static_cast<std::int32_t>(ssShift), 122, 0, 45}));
}

TEST_F(InputFixture, DragTurnsOnlyWhenThePositionChangesAndSettlesBeforeOnMouseUp) {
    Hover(61, 0); // 12 o'clock: 501
    Press(61, 61);
    EXPECT_TRUE(knob.Dragging());
    EXPECT_TRUE(host.focused);
    EXPECT_EQ(knob.Position(), 501);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].positionSeen, 501) << "OnMouseDown comes after the press steps";

    Drag(122, 61);
    EXPECT_EQ(knob.Position(), 800);
    EXPECT_EQ(changes, 2);
    Drag(300, 61); // the same direction, outside the control
    Drag(100, 61);
    EXPECT_EQ(changes, 2) << "the same position under the pointer writes nothing";
    EXPECT_EQ(label.caption, "800 ");

    Release(100, 61);
    EXPECT_FALSE(knob.Dragging());
    EXPECT_EQ(changes, 2) << "a release that settles on the same position fires no OnChange";
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].positionSeen, 800);
    EXPECT_FALSE(ups[0].draggingSeen);
    EXPECT_EQ(ups[0].x, 100);

    Hover(0, 61);
    EXPECT_EQ(knob.Position(), 800) << "after the release moves only preview";
}

TEST_F(InputFixture, PressWithoutAnEarlierMoveUsesTheStoredAngle) {
    // A new knob's stored angle is 0, 3 o'clock, whatever point is pressed.
    Press(30, 80);
    EXPECT_EQ(knob.Position(), 800);
    EXPECT_EQ(changes, 1);
    // A press writes even when nothing changes, and draws the pointer twice:
    // once through the write and once more (each draw: erase and draw again,
    // two polylines).
    Release(30, 80);
    EXPECT_EQ(changes, 1);
    canvas.calls.clear();
    Press(30, 80);
    EXPECT_EQ(knob.Position(), 800);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(canvas.Count('P'), 4);
}

TEST_F(InputFixture, PressesThatStartNoDrag) {
    struct Case {
        const char* what;
        TMouseButton button;
        std::int32_t x, y;
        bool ellipseAvailable;
    };
    const Case cases[] = {
        {"left, top-left corner", TMouseButton::mbLeft, 0, 0, true},
        {"left, bottom-right corner", TMouseButton::mbLeft, 120, 120, true},
        {"right, centre", TMouseButton::mbRight, 61, 61, true},
        {"middle, centre", TMouseButton::mbMiddle, 61, 61, true},
        {"left, centre, no region", TMouseButton::mbLeft, 61, 61, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.ellipseAvailable = c.ellipseAvailable;
        downs.clear();
        Hover(0, 61);
        Press(c.x, c.y, c.button);
        EXPECT_FALSE(knob.Dragging());
        EXPECT_FALSE(host.focused);
        EXPECT_EQ(host.setFocusCalls, 0);
        EXPECT_EQ(knob.Position(), 1000);
        EXPECT_EQ(changes, 0);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].button, c.button);
        EXPECT_EQ(downs[0].x, c.x);
        EXPECT_EQ(downs[0].y, c.y);
        Drag(122, 61);
        EXPECT_EQ(knob.Position(), 1000) << "no drag is under way";
        Release(c.x, c.y, c.button);
        EXPECT_EQ(changes, 0);
    }
    // The edge of the face: inside on the axes, outside just beyond them.
    host.ellipseAvailable = true;
    Press(61, 0);
    EXPECT_TRUE(knob.Dragging());
}

TEST_F(InputFixture, AnyReleaseEndsTheDragFromTheLastAngle) {
    Hover(61, 0);
    Press(61, 61);
    Drag(0, 61); // 201
    knob.SetPosition(10); // something else moves the knob mid-drag
    const int before = changes;
    Release(70, 70, TMouseButton::mbRight);
    EXPECT_FALSE(knob.Dragging());
    EXPECT_EQ(knob.Position(), 201) << "settled from the last pointer angle";
    EXPECT_EQ(changes, before + 1);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].button, TMouseButton::mbRight);
    EXPECT_EQ(ups[0].positionSeen, 201);

    Drag(122, 61);
    EXPECT_EQ(knob.Position(), 201) << "the left button's later moves no longer turn it";
    Release(122, 61);
    EXPECT_EQ(ups.size(), 2u) << "every release fires OnMouseUp";
    EXPECT_EQ(knob.Position(), 201);
}

TEST_F(InputFixture, SpringLoadedKnobReturnsWhenTheDragEndsAndOnFocusLoss) {
    knob.SetSpringLoaded(true);
    EXPECT_EQ(knob.Position(), 1) << "0 clamped to Min";
    changes = 0;

    Hover(122, 61);
    Press(61, 61);
    EXPECT_EQ(knob.Position(), 800);
    Release(61, 61);
    EXPECT_EQ(knob.Position(), 1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ups.back().positionSeen, 1);

    // Focus loss without a drag springs back too.
    knob.SetPosition(600);
    changes = 0;
    host.LoseFocus();
    EXPECT_EQ(knob.Position(), 1);
    EXPECT_EQ(changes, 1);

    // A release with no drag under way leaves a spring-loaded knob alone.
    knob.SetPosition(600);
    changes = 0;
    Release(61, 61);
    EXPECT_EQ(knob.Position(), 600);
    EXPECT_EQ(changes, 0);
}

TEST_F(InputFixture, FocusLossEndsADragButKeepsThePosition) {
    Hover(61, 0);
    Press(61, 61);
    Drag(122, 61);
    const int before = changes;
    canvas.calls.clear();
    host.LoseFocus();
    EXPECT_FALSE(knob.Dragging());
    EXPECT_EQ(knob.Position(), 800);
    EXPECT_EQ(changes, before);
    Drag(0, 61);
    EXPECT_EQ(knob.Position(), 800);
    // The ring is drawn unfocused: its upper-left half in InactiveColor.
    ASSERT_EQ(canvas.Count('A'), 1);
    EXPECT_EQ(canvas.calls.back().kind, 'A');
    EXPECT_EQ(canvas.calls.back().pen, knob.InactiveColor());
}

TEST_F(InputFixture, RingRedrawsOnFocusAndEnabledChanges) {
    knob.SetInactiveColor(clWhite);
    struct Step {
        const char* what;
        void (*act)(InputFixture&);
        TColor ellipsePen, arcPen;
        bool labelEnabled;
    };
    const Step steps[] = {
        {"focus gained", [](InputFixture& f) { f.host.SetFocus(); }, clBlack, clBlack, true},
        {"disabled, focused", [](InputFixture& f) { f.host.SetEnabled(false); }, clWhite, clBlack, false},
        {"focus lost", [](InputFixture& f) { f.host.LoseFocus(); }, clWhite, clWhite, false},
        {"enabled again", [](InputFixture& f) { f.host.SetEnabled(true); }, clBlack, clWhite, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        canvas.calls.clear();
        s.act(*this);
        ASSERT_EQ(canvas.calls.size(), 2u) << "the ring alone: one ellipse, one arc";
        EXPECT_EQ(canvas.calls[0].kind, 'E');
        EXPECT_EQ(canvas.calls[0].pen, s.ellipsePen);
        EXPECT_EQ(canvas.calls[1].kind, 'A');
        EXPECT_EQ(canvas.calls[1].pen, s.arcPen);
        EXPECT_EQ(label.enabled, s.labelEnabled);
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(InputFixture, LeavingRestoresTheLabelAndVisibleFollowsTheKnob) {
    knob.SetCaption("Hz");
    Hover(0, 61);
    EXPECT_EQ(label.caption, "201 Hz");
    knob.CMMouseLeave();
    EXPECT_EQ(label.caption, "1000 Hz");
    EXPECT_EQ(changes, 0);

    host.SetVisible(false);
    EXPECT_FALSE(label.visible);
    host.SetVisible(true);
    EXPECT_TRUE(label.visible);

    knob.SetPositionLabel(nullptr);
    host.SetVisible(false); // no label: nothing to follow, nothing fails
    knob.CMMouseLeave();
    EXPECT_TRUE(label.visible);
}

TEST_F(InputFixture, KeyTable) {
    struct Case {
        std::uint16_t key;
        std::int32_t from, to;
    };
    const Case cases[] = {
        {VK_PRIOR, 500, 510}, {VK_NEXT, 500, 490}, {VK_END, 500, 1000}, {VK_HOME, 500, 1},
        {VK_LEFT, 500, 499},  {VK_UP, 500, 501},   {VK_RIGHT, 500, 501}, {VK_DOWN, 500, 499},
        // At the ends the position cannot move, yet OnChange still fires.
        {VK_PRIOR, 995, 1000}, {VK_PRIOR, 1000, 1000}, {VK_UP, 1000, 1000}, {VK_NEXT, 5, 1}, {VK_DOWN, 1, 1},
    };
    for (TShiftState shift : {TShiftState{0}, ssShift | ssCtrl}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.from << " shift " << shift);
            knob.SetPosition(c.from);
            changes = 0;
            std::uint16_t key = c.key;
            knob.KeyDown(key, shift);
            EXPECT_EQ(knob.Position(), c.to);
            EXPECT_EQ(changes, 1);
            EXPECT_EQ(key, c.key) << "the knob leaves the key code as it is";
        }
    }
    // Any other key moves nothing and fires nothing.
    for (std::uint16_t other : {std::uint16_t{0}, VK_RETURN, std::uint16_t{32}, std::uint16_t{41}, std::uint16_t{65}}) {
        knob.SetPosition(500);
        changes = 0;
        std::uint16_t key = other;
        knob.KeyDown(key, 0);
        EXPECT_EQ(knob.Position(), 500);
        EXPECT_EQ(changes, 0) << other;
    }
}

TEST_F(InputFixture, PageSizeZeroRewritesTheSamePosition) {
    knob.SetPageSize(0);
    knob.SetPosition(500);
    changes = 0;
    for (std::uint16_t k : {VK_PRIOR, VK_NEXT}) {
        std::uint16_t key = k;
        knob.KeyDown(key, 0);
        EXPECT_EQ(knob.Position(), 500);
    }
    EXPECT_EQ(changes, 2);
}

TEST_F(InputFixture, OnKeyDownRunsFirstAndMayChangeOrClearTheKey) {
    knob.SetPosition(500);
    changes = 0;
    std::vector<std::int32_t> positionsSeen;
    std::uint16_t replacement = 0;
    knob.OnKeyDown = [&](TObject* s, std::uint16_t& key, TShiftState) {
        EXPECT_EQ(s, &knob);
        positionsSeen.push_back(knob.Position());
        key = replacement;
    };
    std::uint16_t key = VK_HOME;
    knob.KeyDown(key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(knob.Position(), 500) << "a cleared key does nothing";
    EXPECT_EQ(changes, 0);

    replacement = VK_END;
    key = VK_HOME;
    knob.KeyDown(key, 0);
    EXPECT_EQ(knob.Position(), 1000) << "the changed key is the one that acts";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(positionsSeen, (std::vector<std::int32_t>{500, 500}));
}

// Sums beyond the 32-bit range go to the end the keys point at, the same end
// that the range rule gives a sum just past it.
TEST_F(InputFixture, KeysNearTheIntegerLimitsStopAtTheEnd) {
    struct Case {
        const char* what;
        std::int32_t min, max, from;
        std::uint16_t pageSize, key;
        std::int32_t to;
    };
    const Case cases[] = {
        {"Page Up below INT_MAX", 0, INT_MAX, INT_MAX - 5, 65535, VK_PRIOR, INT_MAX},
        {"Up at INT_MAX", 0, INT_MAX, INT_MAX, 10, VK_UP, INT_MAX},
        {"Page Down above INT_MIN", INT_MIN, -1, INT_MIN + 2, 65535, VK_NEXT, INT_MIN},
        {"Down at INT_MIN", INT_MIN, -1, INT_MIN, 10, VK_DOWN, INT_MIN},
        // Reversed ranges: a sum beyond Min goes to Max, with or without overflow.
        {"reversed, Page Up past Min", 100, 0, 95, 10, VK_PRIOR, 0},
        {"reversed, Page Up past INT_MAX", INT_MAX, 0, INT_MAX - 3, 10, VK_PRIOR, 0},
        {"reversed, Page Down past Max", 0, -100, -95, 10, VK_NEXT, 0},
        {"reversed, Page Down past INT_MIN", -1, INT_MIN, INT_MIN + 3, 10, VK_NEXT, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        knob.SetMax(c.max);
        knob.SetMin(c.min);
        knob.SetMax(c.max);
        knob.SetPosition(c.from);
        ASSERT_EQ(knob.Position(), c.from);
        knob.SetPageSize(c.pageSize);
        changes = 0;
        std::uint16_t key = c.key;
        knob.KeyDown(key, 0);
        EXPECT_EQ(knob.Position(), c.to);
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(InputFixture, DialogCodeClaimsTheArrowsAlone) {
    EXPECT_EQ(knob.WMGetDlgCode(0), TPelkKnob::DLGC_WANTARROWS);
    EXPECT_EQ(knob.WMGetDlgCode(0x2000 | 0x80 | 0x2), 1u);
}

TEST_F(InputFixture, AnExceptionInThePressStepsSkipsOnMouseDownAndLeavesTheDragSet) {
    knob.OnChange = [](TObject*) { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(Press(61, 61), std::runtime_error);
    EXPECT_TRUE(knob.Dragging());
    EXPECT_TRUE(downs.empty());
}

// Squaring: each row resizes the same knob, as the platform would, and the
// knob's own SetBounds delivers a nested size notification.
TEST(KnobSquaring, SizeRuleKeepsTheTopLeftCorner) {
    NotifyingHost host;
    host.left = 31;
    host.top = 55;
    TPelkKnob knob{host};
    host.knob = &knob;
    EXPECT_EQ(knob.Diameter(), 0);
    EXPECT_EQ(knob.Radius(), 20);

    struct Row {
        std::int32_t before, width, height, side, radius;
    };
    const Row rows[] = {
        {0, 123, 123, 123, 61},
        {123, 150, 100, 150, 75},
        {150, 100, 140, 100, 50},
        {100, 120, 80, 120, 60},
        {120, 120, 120, 120, 60},
        {120, 119, 500, 500, 250}, // one side larger: the larger side wins
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        ASSERT_EQ(knob.Diameter(), r.before);
        host.sizeNotifications = 0;
        host.boundsChanges = 0;
        host.SetBounds(31, 55, r.width, r.height);
        EXPECT_EQ(host.left, 31);
        EXPECT_EQ(host.top, 55);
        EXPECT_EQ(host.width, r.side);
        EXPECT_EQ(host.height, r.side);
        EXPECT_EQ(knob.Diameter(), r.side);
        EXPECT_EQ(knob.Radius(), r.radius);
        const bool resized = r.width != r.before || r.height != r.before;
        const bool squared = r.width != r.height;
        // The resize, then the squaring with its nested notification, which
        // settles without a further change.
        EXPECT_EQ(host.boundsChanges, int(resized) + int(squared));
        EXPECT_EQ(host.sizeNotifications, int(resized) + int(squared));
    }
}

TEST(KnobSquaring, FirstNotificationTakesTheLargerSideAndAnUnchangedSquareStays) {
    // The default 40 x 40: the first notification settles on 40, radius 20.
    NotifyingHost host;
    TPelkKnob knob{host};
    host.knob = &knob;
    knob.WMSize();
    EXPECT_EQ(knob.Diameter(), 40);
    EXPECT_EQ(knob.Radius(), 20);
    EXPECT_EQ(host.boundsChanges, 1) << "only the constructor's 40 x 40";
    knob.WMSize();
    EXPECT_EQ(knob.Diameter(), 40);
    EXPECT_EQ(host.boundsChanges, 1);

    NotifyingHost other;
    other.left = 7;
    other.top = 9;
    TPelkKnob second{other};
    other.width = 30;
    other.height = 50;
    other.knob = &second;
    second.WMSize();
    EXPECT_EQ(second.Diameter(), 50);
    EXPECT_EQ(other.width, 50);
    EXPECT_EQ(other.left, 7);
    EXPECT_EQ(other.top, 9);
}

} // namespace
