/*
 * Stores each drawing hook's coordinates in an eight-slot array and has Record append them to the
 * list with the current pen and brush. ToString turns such an entry into one line of text and the
 * stream operator prints it, so a mismatch in a test reads as drawing calls.
 */
#include "support/RecordingCanvas.h"

#include <cstdio>
#include <ostream>

namespace {
const char* NameOf(TCanvasOp op) {
    switch (op) {
    case TCanvasOp::Ellipse: return "Ellipse";
    case TCanvasOp::Arc: return "Arc";
    case TCanvasOp::MoveTo: return "MoveTo";
    case TCanvasOp::LineTo: return "LineTo";
    case TCanvasOp::Polyline: return "Polyline";
    case TCanvasOp::FillRect: return "FillRect";
    }
    return "?";
}

// The number of leading slots ToString prints, so the zero filler stays out: a MoveTo to 3, 4
// reads MoveTo(3, 4).
int ArgCount(TCanvasOp op) {
    switch (op) {
    case TCanvasOp::Arc: return 8;
    case TCanvasOp::Ellipse:
    case TCanvasOp::Polyline:
    case TCanvasOp::FillRect: return 4;
    case TCanvasOp::MoveTo:
    case TCanvasOp::LineTo: return 2;
    }
    return 0;
}
} // namespace

std::string ToString(const TCanvasCall& call) {
    std::string s = NameOf(call.Op);
    s += '(';
    for (int i = 0; i < ArgCount(call.Op); ++i) {
        if (i) s += ", ";
        s += std::to_string(call.Args[static_cast<std::size_t>(i)]);
    }
    // The text after the arguments needs at most 47 characters with an 11-character width, plus
    // the terminator.
    char tail[96];
    std::snprintf(tail, sizeof tail, ") pen %08X/%d brush %08X %s", static_cast<unsigned>(call.PenColor),
                  call.PenWidth, static_cast<unsigned>(call.BrushColor),
                  call.BrushStyle == TBrushStyle::bsSolid ? "solid" : "clear");
    return s + tail;
}

std::ostream& operator<<(std::ostream& os, const TCanvasCall& call) { return os << ToString(call); }

void TRecordingCanvas::Record(TCanvasOp op, std::array<std::int32_t, 8> args) {
    fCalls.push_back({op, args, PenColor(), PenWidth(), BrushColor(), BrushStyle()});
}

void TRecordingCanvas::DoEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    Record(TCanvasOp::Ellipse, {x1, y1, x2, y2});
}

void TRecordingCanvas::DoArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                             std::int32_t y3, std::int32_t x4, std::int32_t y4) {
    Record(TCanvasOp::Arc, {x1, y1, x2, y2, x3, y3, x4, y4});
}

void TRecordingCanvas::DoMoveTo(std::int32_t x, std::int32_t y) { Record(TCanvasOp::MoveTo, {x, y}); }

// LineTo keeps the end point and drops the start, while Polyline keeps both: from 1, 2 to 5, 6
// gives LineTo(5, 6) or Polyline(1, 2, 5, 6).
void TRecordingCanvas::DoLine(TPoint from, TPoint to, bool polyline) {
    if (polyline)
        Record(TCanvasOp::Polyline, {from.X, from.Y, to.X, to.Y});
    else
        Record(TCanvasOp::LineTo, {to.X, to.Y});
}

void TRecordingCanvas::DoFillRect(const TRect& r) { Record(TCanvasOp::FillRect, {r.Left, r.Top, r.Right, r.Bottom}); }
