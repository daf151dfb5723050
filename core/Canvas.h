// A drawing surface with the semantics the knob relies on.
//
// The canvas keeps its pen (colour, width), its brush (colour, style) and its
// current point between calls. Geometry follows the classic GDI rules:
//  - Ellipse(x1, y1, x2, y2) covers columns x1..x2-1 and rows y1..y2-1;
//  - Arc(...) is a piece of that ellipse's outline, from the ray through
//    (x3, y3) counter-clockwise (as seen on screen) to the ray through (x4, y4);
//  - LineTo and Polyline leave out the last pixel of the line;
//  - FillRect fills without the right and bottom edges.
// Nothing is anti-aliased, and a line covers the same pixels every time.
#pragma once

#include "core/Graphics.h"

#include <cstdint>

enum class TBrushStyle { bsSolid, bsClear };

class TCanvas {
public:
    virtual ~TCanvas() = default;

    TColor PenColor() const { return fPenColor; }
    int PenWidth() const { return fPenWidth; }
    TColor BrushColor() const { return fBrushColor; }
    TBrushStyle BrushStyle() const { return fBrushStyle; }
    TPoint PenPos() const { return fPenPos; }

    void SetPenColor(TColor c) { fPenColor = c; }
    void SetPenWidth(int w) { fPenWidth = w; }
    // Choosing a brush colour makes a clear brush solid again.
    void SetBrushColor(TColor c) {
        fBrushColor = c;
        fBrushStyle = TBrushStyle::bsSolid;
    }
    void SetBrushStyle(TBrushStyle s) { fBrushStyle = s; }

    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) { DoEllipse(x1, y1, x2, y2); }
    void Arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3,
             std::int32_t x4, std::int32_t y4) {
        DoArc(x1, y1, x2, y2, x3, y3, x4, y4);
    }
    void MoveTo(std::int32_t x, std::int32_t y) {
        fPenPos = {x, y};
        DoMoveTo(x, y);
    }
    void LineTo(std::int32_t x, std::int32_t y) {
        const TPoint from = fPenPos;
        fPenPos = {x, y};
        DoLine(from, {x, y}, false);
    }
    void Polyline(TPoint p0, TPoint p1) { DoLine(p0, p1, true); }
    void FillRect(const TRect& r) { DoFillRect(r); }

protected:
    virtual void DoEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
    virtual void DoArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                       std::int32_t y3, std::int32_t x4, std::int32_t y4) = 0;
    virtual void DoMoveTo(std::int32_t, std::int32_t) {}
    // A line from `from` to `to` without its last pixel; `polyline` tells
    // whether it came from Polyline rather than LineTo.
    virtual void DoLine(TPoint from, TPoint to, bool polyline) = 0;
    virtual void DoFillRect(const TRect& r) = 0;

private:
    TColor fPenColor = clBlack;
    int fPenWidth = 1;
    TColor fBrushColor = clWhite;
    TBrushStyle fBrushStyle = TBrushStyle::bsSolid;
    TPoint fPenPos{};
};

// A canvas that draws nothing: what a control draws before it is on screen.
class TNullCanvas final : public TCanvas {
protected:
    void DoEllipse(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void DoArc(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t) override {}
    void DoLine(TPoint, TPoint, bool) override {}
    void DoFillRect(const TRect&) override {}
};
