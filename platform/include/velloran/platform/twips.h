#pragma once

// The windows' places and sizes are kept in twips, 1/1440 inch, so that they keep their
// proportions at any screen resolution: at 96 dots per inch 15 twips make one pixel.

#include <QRect>
#include <QtGlobal>

namespace velloran::platform {

inline constexpr int kTwipsPerInch = 1440;

// A place and size in twips: left, top, width, height.
struct TwipsRect {
    int Left;
    int Top;
    int Width;
    int Height;
};

inline int TwipsToPixels(int twips, int dotsPerInch) {
    return qRound(static_cast<double>(twips) * dotsPerInch / kTwipsPerInch);
}

// Each edge is rounded on its own, so that controls that touch in twips still touch in pixels.
inline QRect TwipsToPixels(const TwipsRect& rect, int dotsPerInchX, int dotsPerInchY) {
    const int left = TwipsToPixels(rect.Left, dotsPerInchX);
    const int top = TwipsToPixels(rect.Top, dotsPerInchY);
    return {left, top, TwipsToPixels(rect.Left + rect.Width, dotsPerInchX) - left,
            TwipsToPixels(rect.Top + rect.Height, dotsPerInchY) - top};
}

}  // namespace velloran::platform
