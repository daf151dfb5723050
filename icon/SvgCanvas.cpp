/*
 * Writes drawing calls as SVG text. Each ellipse, arc, line or filled rectangle appends an element
 * to fShapes in call order, so later shapes cover earlier ones, and Document wraps what has
 * gathered in an svg element. Pen and brush are read when a shape is drawn, so they must be set
 * before it. The geometry is shifted by half units so that strokes cover the pixels meant.
 */
#include "icon/SvgCanvas.h"

#include "core/RasterCanvas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A number as SVG wants it: shortest form, a full stop whatever the locale.
std::string Num(double v) {
    // Also catches -0.0, which to_chars would write as "-0".
    if (std::abs(v) < 1e-9) v = 0;
    char text[32];
    // Four decimals are kept: 1/3 becomes 0.3333. to_chars adds no terminating null, so the string
    // ends at result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, std::round(v * 1e4) / 1e4);
    return std::string(text, result.ptr);
}

std::string Colour(TColor c) {
    // A system colour holds an index in its low byte, not RGB, so it is looked up first.
    const TColor plain = IsSystemColor(c) ? TRasterCanvas::DefaultSystemColor(c & 0xFF) : c;
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (const std::uint8_t byte : {RedOf(plain), GreenOf(plain), BlueOf(plain)}) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The pen's curve of Ellipse(x1, y1, x2, y2): centre and semi-axes.
struct Curve {
    // The half unit taken off keeps a one-unit stroke inside the box: for (0, 0, 32, 32) the
    // centre is 16 and the semi-axes 15.5, so the stroke's outer edge touches 0 and 32. Corners
    // may come in either order.
    double cx, cy, a, b;
    Curve(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
        : cx((double(x1) + x2) / 2), cy((double(y1) + y2) / 2), a(std::abs(double(x2) - x1) / 2 - 0.5),
          b(std::abs(double(y2) - y1) / 2 - 0.5) {}
    // Where the ray from the centre at `angle` (counter-clockwise, y up) meets the curve.
    std::pair<double, double> At(double angle) const {
        const double c = std::cos(angle), s = std::sin(angle);
        // The ellipse's polar form, since `angle` is the ray's true direction; for a circle r is
        // simply the radius.
        const double r = a * b / std::sqrt(b * c * b * c + a * s * a * s);
        return {cx + r * c, cy - r * s};
    }
};

} // namespace

std::string TSvgCanvas::Stroke() const {
    return "stroke=\"" + Colour(PenColor()) + "\" stroke-width=\"" + Num(std::max(PenWidth(), 1)) + "\"";
}

void TSvgCanvas::DoEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (x1 == x2 || y1 == y2) return;
    const Curve e(x1, y1, x2, y2);
    const std::string fill = BrushStyle() == TBrushStyle::bsSolid ? Colour(BrushColor()) : "none";
    fShapes += "<ellipse cx=\"" + Num(e.cx) + "\" cy=\"" + Num(e.cy) + "\" rx=\"" + Num(e.a) + "\" ry=\"" +
               Num(e.b) + "\" fill=\"" + fill + "\" " + Stroke() + "/>\n";
}

void TSvgCanvas::DoArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                       std::int32_t y3, std::int32_t x4, std::int32_t y4) {
    if (x1 == x2 || y1 == y2) return;
    const Curve e(x1, y1, x2, y2);
    const double start = std::atan2(e.cy - y3, x3 - e.cx);
    const double end = std::atan2(e.cy - y4, x4 - e.cx);
    // atan2 gives -pi to pi, so the difference may be as low as -2 pi; two turns added keep fmod's
    // result in 0 to 2 pi. From 135 to -135 degrees: -270 + 720 = 450, so 90.
    const double sweep = std::fmod(end - start + 2 * kTwoPi, kTwoPi);
    // An SVG arc whose end points coincide is not drawn, so a full turn needs an ellipse.
    if (sweep == 0) {
        // Both rays alike: the whole outline.
        fShapes += "<ellipse cx=\"" + Num(e.cx) + "\" cy=\"" + Num(e.cy) + "\" rx=\"" + Num(e.a) + "\" ry=\"" +
                   Num(e.b) + "\" fill=\"none\" " + Stroke() + "/>\n";
        return;
    }
    const auto [sx, sy] = e.At(start);
    const auto [ex, ey] = e.At(end);
    // Counter-clockwise on screen is SVG's negative sweep direction.
    fShapes += "<path d=\"M" + Num(sx) + " " + Num(sy) + " A" + Num(e.a) + " " + Num(e.b) + " 0 " +
               (sweep > std::numbers::pi ? "1" : "0") + " 0 " + Num(ex) + " " + Num(ey) + "\" fill=\"none\" " +
               Stroke() + "/>\n";
}

void TSvgCanvas::DoLine(TPoint from, TPoint to, bool) {
    const std::int64_t steps = std::max(std::llabs(std::int64_t(to.X) - from.X), std::llabs(std::int64_t(to.Y) - from.Y));
    if (steps == 0) return;
    const double w = std::max(PenWidth(), 1);
    if (steps == 1) {
        // One pixel: a square of the pen's width centred on it.
        fShapes += "<rect x=\"" + Num(from.X + 0.5 - w / 2) + "\" y=\"" + Num(from.Y + 0.5 - w / 2) + "\" width=\"" +
                   Num(w) + "\" height=\"" + Num(w) + "\" fill=\"" + Colour(PenColor()) + "\"/>\n";
        return;
    }
    // The end pixel is left out: from x 0 to 10, t is 0.9 and the line runs from 0.5 to 9.5; the
    // square caps of a one-unit pen extend it to 0 and 10.
    const double t = double(steps - 1) / double(steps);
    const double ex = from.X + (double(to.X) - from.X) * t, ey = from.Y + (double(to.Y) - from.Y) * t;
    fShapes += "<line x1=\"" + Num(from.X + 0.5) + "\" y1=\"" + Num(from.Y + 0.5) + "\" x2=\"" + Num(ex + 0.5) +
               "\" y2=\"" + Num(ey + 0.5) + "\" " + Stroke() + " stroke-linecap=\"square\"/>\n";
}

void TSvgCanvas::DoFillRect(const TRect& r) {
    // Right and bottom are exclusive: 2 to 5 is 3 wide. An empty or reversed rectangle adds
    // nothing.
    if (BrushStyle() != TBrushStyle::bsSolid || r.Right <= r.Left || r.Bottom <= r.Top) return;
    fShapes += "<rect x=\"" + Num(r.Left) + "\" y=\"" + Num(r.Top) + "\" width=\"" + Num(double(r.Right) - r.Left) +
               "\" height=\"" + Num(double(r.Bottom) - r.Top) + "\" fill=\"" + Colour(BrushColor()) + "\"/>\n";
}

// The viewBox equals the size, so one canvas unit is one SVG pixel until the picture is scaled.
// fShapes is left as it is.
std::string TSvgCanvas::Document(std::int32_t width, std::int32_t height) const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           Num(width) + "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
           "\">\n" + fShapes + "</svg>\n";
}
