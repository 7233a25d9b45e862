#pragma once

// The windows' places and sizes are kept in twips, 1/1440 inch, so that they keep their
// proportions at any screen resolution: at 96 dots per inch 15 twips make one pixel. The layouts
// were drawn for a font of 8 points; a larger desktop font enlarges the whole layout by one
// factor, so that every caption keeps its room and the controls keep their places to each other.

#include <QFontMetricsF>
#include <QRect>
#include <QtGlobal>
#include <algorithm>

namespace velloran::platform {

inline constexpr int kTwipsPerInch = 1440;

// The line spacing of the font the layouts were drawn for: 13 pixels at 96 dots per inch, which
// 8 points of the usual desktop faces need, accents and descenders included.
inline constexpr double kLayoutLineTwips = 195.0;

// A place and size in twips: left, top, width, height.
struct TwipsRect {
    int Left;
    int Top;
    int Width;
    int Height;
};

// Twips to pixels at a screen's resolution, enlarged by a scale.
class TwipsLayout {
public:
    // dotsPerInch: the screen's logical resolution; scale: 1 for the font the layout was drawn
    // for, more for a larger one.
    TwipsLayout(int dotsPerInchX, int dotsPerInchY, double scale = 1.0)
        : pixelsPerTwipX_(scale * dotsPerInchX / kTwipsPerInch),
          pixelsPerTwipY_(scale * dotsPerInchY / kTwipsPerInch) {}

    int X(int twips) const { return qRound(twips * pixelsPerTwipX_); }
    int Y(int twips) const { return qRound(twips * pixelsPerTwipY_); }

    // Each edge is rounded on its own, so that controls that touch in twips still touch in
    // pixels.
    QRect Rect(const TwipsRect& rect) const {
        const int left = X(rect.Left);
        const int top = Y(rect.Top);
        return {left, top, X(rect.Left + rect.Width) - left, Y(rect.Top + rect.Height) - top};
    }

private:
    double pixelsPerTwipX_;
    double pixelsPerTwipY_;
};

// How much a layout drawn for 8 points must grow for a font with these metrics, on a screen of
// dotsPerInchY: the ratio of the line spacings, and never below 1, so that a small font keeps the
// layout as drawn.
inline double FontScale(const QFontMetricsF& metrics, int dotsPerInchY) {
    const double layoutLinePixels = kLayoutLineTwips * dotsPerInchY / kTwipsPerInch;
    return std::max(1.0, metrics.height() / layoutLinePixels);
}

}  // namespace velloran::platform
