// The knob driven by a byte stream: property writes with extreme values,
// presses, moves, releases, keys, focus, enabled and visible changes, size
// changes and repaints, on a host that delivers the notifications the
// platform would, with an OnChange handler that may raise. After every step
// the knob's invariants must hold, and the sanitizers watch the arithmetic (a
// signed overflow, an out-of-range conversion of a double) and the drawing's
// memory.
//
// The first byte picks the surface: no drawing at all, or a retained raster
// image at 1, 1.5 or 2 image pixels per logical pixel, so that the drawing
// code sees every size and angle the knob can reach. The knob's own size may
// be anything up to the 32-bit limit; the image that backs it is capped at
// kMaxImageSide logical pixels a side, because an image of the knob's full
// size would allocate gigabytes for the sizes the fuzzer likes best. Drawing
// clips to the image, so extreme coordinates still run through every drawing
// call.
#include "core/RasterCanvas.h"
#include "knob/uPelkKnob.h"
#include "tests/knob/NotifyingHost.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMaxImageSide = 128;

// Records the step that broke an invariant, then stops the run.
[[noreturn]] void Fail(int step, const char* op, const char* what, const TPelkKnob& k) {
    std::fprintf(stderr,
                 "knob: after step %d (%s): %s\n  Min %d Max %d Position %d Angle %d MouseAngle %d interval %.9g"
                 " size %dx%d diameter %d radius %d dragging %d\n",
                 step, op, what, k.Min(), k.Max(), k.Position(), k.Angle(), k.MouseAngle(),
                 static_cast<double>(k.AngleInterval()), k.Width(), k.Height(), k.Diameter(), k.Radius(),
                 k.Dragging() ? 1 : 0);
    std::abort();
}

// A host whose surface is either nothing or a raster image remade at every
// change of size (capped, see above).
struct FuzzHost : NotifyingHost {
    double scale = 0; // 0: no image
    std::unique_ptr<TRasterCanvas> image;

    void RemakeImage() {
        if (scale == 0) return;
        const auto side = [&](std::int32_t logical) {
            return static_cast<std::int32_t>(std::ceil(std::clamp(logical, 0, kMaxImageSide) * scale));
        };
        image = std::make_unique<TRasterCanvas>(side(width), side(height), scale);
        image->Fill(clSilver);
        canvas = image.get();
    }
    // The image is remade before the nested size notification draws into it.
    void Resized() override { RemakeImage(); }
};

// Values where arithmetic breaks: the ends of the 32-bit range and their
// neighbours, zero, and the panel's own numbers; otherwise small or any.
std::int32_t Value(FuzzedDataProvider& in) {
    static constexpr std::int32_t kSpecial[] = {kInt32Min, kInt32Min + 1, -1073741824, -1000, -1, 0, 1, 2,
                                                40, 127, 1000, 8000000, 1073741823, kInt32Max - 1, kInt32Max};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.PickValueInArray(kSpecial);
    case 1: return in.ConsumeIntegralInRange<std::int32_t>(-300, 1300);
    default: return in.ConsumeIntegral<std::int32_t>();
    }
}

// A side as the platform could give it: never negative.
std::int32_t Side(FuzzedDataProvider& in) {
    static constexpr std::int32_t kSpecial[] = {0, 1, 2, 10, 11, 12, 22, 23, 40, 123, 65535, 16777215,
                                                kInt32Max - 1, kInt32Max};
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: return in.PickValueInArray(kSpecial);
    case 1: return in.ConsumeIntegralInRange<std::int32_t>(0, 300);
    default: return in.ConsumeIntegralInRange<std::int32_t>(0, kInt32Max);
    }
}

// A pointer coordinate: near the knob mostly, anywhere on a drag.
std::int32_t Coordinate(FuzzedDataProvider& in, std::int32_t side) {
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange<std::int32_t>(-5, std::min(side, 1000) + 5);
    return Value(in);
}

TMouseButton Button(FuzzedDataProvider& in) {
    static constexpr TMouseButton kButtons[] = {TMouseButton::mbLeft, TMouseButton::mbRight, TMouseButton::mbMiddle};
    return in.PickValueInArray(kButtons);
}

std::string LabelText(std::int32_t position, const TPelkKnob& knob) {
    return std::to_string(position) + ' ' + knob.Caption();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // FGEN_FUZZ_TRACE=1 prints every step, to follow a crashing input.
    static const bool trace = std::getenv("FGEN_FUZZ_TRACE") != nullptr;
    FuzzedDataProvider in(data, size);
    FuzzHost host;
    static constexpr double kScales[] = {0, 1, 1.5, 2};
    host.scale = in.PickValueInArray(kScales);
    host.RemakeImage();
    TPelkKnob knob(host);
    host.knob = &knob;
    FakeLabel label;

    int changes = 0;
    bool throwing = false; // an OnChange handler that raises, as a handler may
    knob.OnChange = [&](TObject* sender) {
        if (sender != &knob) std::abort();
        ++changes;
        if (throwing) throw std::runtime_error("OnChange");
    };
    std::uint16_t keyRewrite = 0;
    bool rewriteKey = false;
    knob.OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
        if (rewriteKey) key = keyRewrite;
    };

    if (in.ConsumeBool()) knob.WMCreate();
    for (int step = 0; in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, 20);
        const char* name = "";
        changes = 0;
        int expectChanges = -1; // -1: not checked for this step
        bool expectSquare = false;
        bool expectPositionLabel = false;
        bool expectNoDrag = false;
        bool raised = false;
        try {
            switch (op) {
            case 0:
                name = "Min";
                knob.SetMin(Value(in));
                expectChanges = 1;
                expectPositionLabel = true;
                break;
            case 1:
                name = "Max";
                knob.SetMax(Value(in));
                expectChanges = 1;
                expectPositionLabel = true;
                break;
            case 2:
                name = "Position";
                knob.SetPosition(Value(in));
                expectChanges = 1;
                expectPositionLabel = true;
                break;
            case 3:
                name = "PageSize";
                knob.SetPageSize(in.ConsumeIntegral<std::uint16_t>());
                expectChanges = 0;
                break;
            case 4: {
                name = "SpringLoaded";
                const bool on = in.ConsumeBool();
                knob.SetSpringLoaded(on);
                expectChanges = on ? 1 : 0;
                break;
            }
            case 5: {
                name = "colour";
                const TColor c = in.ConsumeBool() ? in.ConsumeIntegral<TColor>()
                                                  : 0xFF000000u | in.ConsumeIntegral<std::uint8_t>(); // a system colour
                switch (in.ConsumeIntegralInRange<int>(0, 4)) {
                case 0: knob.SetLineColor(c); break;
                case 1: knob.SetfaceColor(c); break;
                case 2: knob.SetHighlightedColor(c); break;
                case 3: knob.SetshadowedColor(c); break;
                default: knob.SetInactiveColor(c); break;
                }
                expectChanges = 0;
                break;
            }
            case 6:
                name = "StateColorEna";
                knob.SetStateColorEna(in.ConsumeBool());
                expectChanges = 0;
                break;
            case 7:
                name = "Caption";
                knob.SetCaption(in.ConsumeRandomLengthString(24));
                expectChanges = 0;
                break;
            case 8: {
                name = "press";
                const TMouseButton b = Button(in);
                const TShiftState shift = in.ConsumeIntegral<std::uint8_t>();
                const std::int32_t x = Coordinate(in, host.width);
                const std::int32_t y = Coordinate(in, host.height);
                knob.MouseDown(b, shift, x, y);
                break;
            }
            case 9: {
                name = "move";
                const TShiftState shift = in.ConsumeIntegral<std::uint8_t>();
                const std::int32_t x = Coordinate(in, host.width);
                const std::int32_t y = Coordinate(in, host.height);
                const bool dragging = knob.Dragging();
                knob.MouseMove(shift, x, y);
                if (!dragging) expectChanges = 0; // hovering never turns the knob
                if (label.caption != LabelText(knob.AngleToPosition(knob.MouseAngle()), knob) &&
                    knob.PositionLabel())
                    Fail(step, name, "the label does not preview the position under the pointer", knob);
                break;
            }
            case 10: {
                name = "release";
                const TMouseButton b = Button(in);
                const TShiftState shift = in.ConsumeIntegral<std::uint8_t>();
                const std::int32_t x = Coordinate(in, host.width);
                const std::int32_t y = Coordinate(in, host.height);
                knob.MouseUp(b, shift, x, y);
                expectNoDrag = true;
                break;
            }
            case 11: {
                name = "key";
                static constexpr std::uint16_t kKeys[] = {VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT,
                                                          VK_UP,    VK_RIGHT, VK_DOWN, VK_RETURN, 0};
                std::uint16_t key = in.ConsumeBool() ? in.PickValueInArray(kKeys) : in.ConsumeIntegral<std::uint16_t>();
                rewriteKey = in.ConsumeIntegralInRange<int>(0, 7) == 0;
                keyRewrite = in.PickValueInArray(kKeys);
                const std::uint16_t acted = rewriteKey ? keyRewrite : key;
                knob.KeyDown(key, in.ConsumeIntegral<std::uint8_t>());
                rewriteKey = false;
                expectChanges = acted >= VK_PRIOR && acted <= VK_DOWN ? 1 : 0;
                if (expectChanges) expectPositionLabel = true;
                break;
            }
            case 12: {
                name = "size";
                const std::int32_t l = Value(in), t = Value(in), w = Side(in), h = Side(in);
                host.SetBounds(l, t, w, h);
                knob.WMSize(); // the notification also comes for bounds the host saw unchanged
                expectSquare = true;
                break;
            }
            case 13:
                name = "focus";
                if (in.ConsumeBool()) {
                    host.SetFocus();
                } else if (host.focused) {
                    host.LoseFocus();
                    expectNoDrag = true;
                }
                break;
            case 14:
                name = "enabled";
                host.SetEnabled(in.ConsumeBool());
                expectChanges = 0;
                break;
            case 15: {
                name = "visible";
                const bool before = host.visible;
                host.SetVisible(in.ConsumeBool());
                // The label follows a change; an unchanged Visible sends nothing.
                if (knob.PositionLabel() && host.visible != before && label.visible != host.visible)
                    Fail(step, name, "the label does not follow the knob's visibility", knob);
                expectChanges = 0;
                break;
            }
            case 16:
                name = "paint";
                if (in.ConsumeBool()) {
                    knob.Paint(host.Canvas());
                } else {
                    host.parentColor = in.ConsumeIntegral<TColor>();
                    knob.CMParentColorChanged();
                }
                expectChanges = 0;
                break;
            case 17:
                name = "leave";
                knob.CMMouseLeave();
                expectChanges = 0;
                expectPositionLabel = true;
                break;
            case 18:
                name = "label";
                if (in.ConsumeBool()) {
                    knob.SetPositionLabel(&label);
                    expectPositionLabel = true;
                } else {
                    knob.Notification(&label, TOperation::opRemove);
                    if (knob.PositionLabel()) Fail(step, name, "a removed label stays attached", knob);
                }
                expectChanges = 0;
                break;
            case 19:
                name = "window";
                if (in.ConsumeBool()) {
                    knob.WMCreate();
                } else {
                    host.ellipseAvailable = !host.ellipseAvailable;
                }
                expectChanges = 0;
                break;
            default:
                name = "raising OnChange";
                throwing = !throwing;
                expectChanges = 0;
                break;
            }
        } catch (const std::runtime_error&) {
            // What the knob had done by then stands; a release or a press cut
            // short by the handler leaves the drag as it was.
            raised = true;
            expectNoDrag = false;
        }

        if (trace)
            std::fprintf(stderr, "%d %s%s: Min %d Max %d Position %d Angle %d MouseAngle %d size %dx%d label \"%s\"\n",
                         step, name, raised ? " (OnChange raised)" : "", knob.Min(), knob.Max(), knob.Position(),
                         knob.Angle(), knob.MouseAngle(), host.width, host.height, label.caption.c_str());

        // The invariants of every state.
        const std::int32_t lo = std::min(knob.Min(), knob.Max());
        const std::int32_t hi = std::max(knob.Min(), knob.Max());
        if (knob.Position() < lo || knob.Position() > hi) Fail(step, name, "Position outside the range", knob);
        if (knob.Angle() < -60 || knob.Angle() > 240) Fail(step, name, "the pointer outside the sweep", knob);
        if (knob.MouseAngle() < -60 || knob.MouseAngle() > 240)
            Fail(step, name, "the pointer's angle outside the sweep", knob);
        if ((knob.AngleInterval() < 0) != (knob.Max() < knob.Min()))
            Fail(step, name, "the interval's sign does not follow the range", knob);
        // And what this step promised.
        if (expectChanges >= 0 && changes != expectChanges)
            Fail(step, name, "OnChange fired a wrong number of times", knob);
        if (expectSquare &&
            (host.width != host.height || knob.Diameter() != host.width || knob.Radius() != knob.Diameter() / 2))
            Fail(step, name, "not square after a size notification", knob);
        if (expectNoDrag && knob.Dragging()) Fail(step, name, "still dragging", knob);
        if (expectPositionLabel && knob.PositionLabel() && label.caption != LabelText(knob.Position(), knob))
            Fail(step, name, "the label does not show Position", knob);
    }
    return 0;
}
