// The program's icon: the panel's own knob, drawn by the knob's drawing code.
//
// The same drawing calls make every form of the icon: bitmaps of any size
// through the raster canvas (no anti-aliasing, as on the panel), and the
// scalable picture through the SVG canvas.
#pragma once

#include "core/Canvas.h"

#include <cstdint>
#include <string>
#include <vector>

// The bitmap sizes a desktop's icon theme is given.
inline constexpr std::int32_t kKnobIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The side, in canvas units, at which the knob is drawn for a bitmap of
// `pixels` x `pixels`. The knob's pointer has a fixed length in units, so a
// big knob drawn unit for pixel would show it as a dash at the rim: up to 48
// pixels the knob is drawn one unit per pixel, from 64 up at about 32 units
// magnified by a whole factor, the proportions of the scalable icon.
std::int32_t KnobIconSide(std::int32_t pixels);

// Draws the knob, side x side units, at the top left of `canvas`: a disc of
// the window's colour under the knob's face, bevel, ring and pointer, in the
// panel's colours, focused and enabled. Nothing is drawn outside the ring.
void PaintKnobIcon(TCanvas& canvas, std::int32_t side);

// The icon as a bitmap of pixels x pixels, row after row, each pixel
// 0xAARRGGBB. Pixels outside the ring are transparent (0), all others opaque.
std::vector<std::uint32_t> RenderKnobIcon(std::int32_t pixels);

// The scalable icon: an SVG document drawn by the same calls.
std::string KnobIconSvg();
