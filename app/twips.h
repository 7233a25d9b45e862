#pragma once

// The window layouts are drawn up in twips (1/1440 inch), so that they keep their proportions on
// any screen: at 96 dots per inch 15 twips make one pixel.

#include <QRect>
#include <QtMath>

namespace velloran::app {

inline constexpr int kTwipsPerInch = 1440;

// Twips to whole pixels at dotsPerInch, rounded to the nearest pixel.
inline int TwipsToPixels(int twips, int dotsPerInch) {
    return qRound(static_cast<double>(twips) * dotsPerInch / kTwipsPerInch);
}

// A rectangle given in twips (left, top, width, height) in pixels, with the horizontal and the
// vertical density of the screen. Each edge is rounded on its own, so that controls drawn up to
// touch in twips still touch in pixels.
inline QRect TwipsRect(int left, int top, int width, int height, int dpiX, int dpiY) {
    const int x = TwipsToPixels(left, dpiX);
    const int y = TwipsToPixels(top, dpiY);
    return QRect(x, y, TwipsToPixels(left + width, dpiX) - x,
                 TwipsToPixels(top + height, dpiY) - y);
}

}  // namespace velloran::app
