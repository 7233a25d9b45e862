#pragma once

// The windows' places and sizes are kept in twips, 1/1440 inch, so that they keep their
// proportions at any screen resolution: at 96 dots per inch 15 twips make one pixel. The layouts
// were drawn for a font of 8 points; a larger desktop font enlarges the whole layout by one
// factor, so that every caption keeps its room and the controls keep their places to each other.

#include <QFontMetricsF>
#include <QRect>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <span>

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

// A control, found by its object name, and its place.
struct TwipsPlace {
    const char* Name;
    TwipsRect Twips;
};

// The scale a window's twips layout needs for its font: FontScale to begin with, raised by Fit
// wherever a one-line caption is wider than the room drawn for it, so that a face much wider than
// its height suggests still gets room.
class LayoutScaler {
public:
    explicit LayoutScaler(const QWidget& window)
        : metrics_(window.font()),
          drawn_(window.logicalDpiX(), window.logicalDpiY()),
          scale_(FontScale(metrics_, window.logicalDpiY())) {}

    // Makes room for caption in widthTwips, as drawn.
    void Fit(const QString& caption, int widthTwips) {
        scale_ = std::max(scale_, metrics_.horizontalAdvance(caption) / drawn_.X(widthTwips));
    }

    double Scale() const { return scale_; }

private:
    QFontMetricsF metrics_;
    TwipsLayout drawn_;
    double scale_;
};

// Gives each child of parent named in places its place under layout, and returns the size of
// clientArea under it, which the window fixes as its own. Precondition: every name is a child's.
inline QSize PlaceControls(QWidget& parent, std::span<const TwipsPlace> places,
                           const TwipsRect& clientArea, const TwipsLayout& layout) {
    for (const TwipsPlace& place : places) {
        parent.findChild<QWidget*>(QLatin1String(place.Name))
            ->setGeometry(layout.Rect(place.Twips));
    }
    return layout.Rect(clientArea).size();
}

}  // namespace velloran::platform
