// A canvas that draws nothing and keeps every drawing call instead, with the
// pen and brush in force at the time of the call, so that a test can compare
// a repaint with the calls it expects.
#pragma once

#include "core/Canvas.h"
#include "core/Graphics.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

enum class TCanvasOp { Ellipse, Arc, MoveTo, LineTo, Polyline, FillRect };

struct TCanvasCall {
    TCanvasOp Op = TCanvasOp::MoveTo;
    // The call's integer arguments in the order they were given; unused
    // slots are 0. A rectangle is Left, Top, Right, Bottom; Polyline is
    // p0.X, p0.Y, p1.X, p1.Y.
    std::array<std::int32_t, 8> Args{};
    TColor PenColor = clBlack;
    int PenWidth = 1;
    TColor BrushColor = clWhite;
    TBrushStyle BrushStyle = TBrushStyle::bsSolid;

    friend bool operator==(const TCanvasCall&, const TCanvasCall&) = default;
};

std::string ToString(const TCanvasCall& call);
std::ostream& operator<<(std::ostream& os, const TCanvasCall& call);

class TRecordingCanvas final : public TCanvas {
public:
    const std::vector<TCanvasCall>& Calls() const { return fCalls; }
    void Clear() { fCalls.clear(); }

protected:
    void DoEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void DoArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3,
               std::int32_t x4, std::int32_t y4) override;
    void DoMoveTo(std::int32_t x, std::int32_t y) override;
    void DoLine(TPoint from, TPoint to, bool polyline) override;
    void DoFillRect(const TRect& r) override;

private:
    void Record(TCanvasOp op, std::array<std::int32_t, 8> args);
    std::vector<TCanvasCall> fCalls;
};
