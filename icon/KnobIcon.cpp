#include "icon/KnobIcon.h"

#include "icon/IconKnobHost.h"
#include "icon/SvgCanvas.h"
#include "knob/uPelkKnob.h"
#include "panel/assembly/PanelAssembly.h"
#include "core/RasterCanvas.h"

namespace {

// The panel's knob with its stored settings, turned two thirds of the way up.
constexpr std::int32_t kIconPosition = 650;

// The picture is drawn twice, over two backgrounds: a pixel the drawing
// covers has one colour over both, a pixel it leaves alone differs.
constexpr TColor kBackgroundA = 0x00000000;
constexpr TColor kBackgroundB = 0x00FFFFFF;


std::uint32_t Argb(TColor c) {
    return 0xFF000000u | (std::uint32_t(RedOf(c)) << 16) | (std::uint32_t(GreenOf(c)) << 8) | BlueOf(c);
}

} // namespace

std::int32_t KnobIconSide(std::int32_t pixels) {
    const std::int32_t magnification = pixels >= 64 ? pixels / 32 : 1;
    return pixels / magnification;
}

void PaintKnobIcon(TCanvas& canvas, std::int32_t side) {
    TIconKnobHost host;
    TPelkKnob knob(host);
    host.SetBounds(0, 0, side, side);
    knob.WMCreate();
    knob.WMSize();
    ApplyKnobSettings(knob, kIconPosition);

    // The window's colour shows between the bevel and the ring on the panel;
    // a disc of it, exactly the ring's outline, keeps it there in the icon.
    canvas.SetPenWidth(1);
    canvas.SetPenColor(clBtnFace);
    canvas.SetBrushColor(clBtnFace);
    canvas.Ellipse(0, 0, side, side);
    knob.Paint(canvas);
}

std::vector<std::uint32_t> RenderKnobIcon(std::int32_t pixels) {
    if (pixels <= 0) return {};
    const std::int32_t side = KnobIconSide(pixels);
    const double scale = static_cast<double>(pixels) / side;
    TRasterCanvas a(pixels, pixels, scale), b(pixels, pixels, scale);
    a.Fill(kBackgroundA);
    b.Fill(kBackgroundB);
    PaintKnobIcon(a, side);
    PaintKnobIcon(b, side);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(pixels) * static_cast<std::size_t>(pixels), 0);
    for (std::int32_t y = 0; y < pixels; ++y)
        for (std::int32_t x = 0; x < pixels; ++x) {
            const TColor pa = a.Pixel(x, y);
            if (pa == b.Pixel(x, y)) out[static_cast<std::size_t>(y) * pixels + x] = Argb(pa);
        }
    return out;
}

std::string KnobIconSvg() {
    constexpr std::int32_t side = 32;
    TSvgCanvas svg;
    PaintKnobIcon(svg, side);
    return svg.Document(side, side);
}
