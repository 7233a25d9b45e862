#pragma once

// The progress bar of the main window: a sunken box whose interior is a retained image in the
// palette's base colour with a dark blue bar growing from the left. The image is what the box
// shows, so uncovering the window brings the bar back unchanged without anyone drawing it again.
//
// It is a QProgressBar, drawn this way instead of in the style's: a screen reader finds a
// progress bar with its value in per cent, and hears the value change.

#include <QImage>
#include <QProgressBar>

namespace velloran::app {

class ProgressBarBox final : public QProgressBar {
    Q_OBJECT

public:
    // red 0, green 0, blue 192: the bar stands out on a light and on a dark base colour alike.
    static constexpr QRgb kBarColour = 0xFF0000C0;

    explicit ProgressBarBox(QWidget* parent = nullptr);

    // Shows fraction of the interior's width filled from the left, and the value as whole per
    // cent, rounded down. A negative or not-a-number fraction shows an empty bar, one above 1 a
    // full one. A bar that covers any part of a pixel column fills that column. The box is
    // repainted before this returns, but only when the bar's width in pixels changed: a run calls
    // this for every chunk it writes, and most calls move the bar by less than a pixel.
    void ShowFraction(double fraction);

    // The retained image of the interior, as the box shows it.
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The number of filled pixel columns for fraction, over an interior of width pixels.
    static int FilledColumns(double fraction, int width);

    // Makes the image match the interior's size, drawn with the current fraction. True when it
    // had to be made anew.
    bool FitImageToInterior();
    void DrawBar(int columns);

    QImage image_;
    double fraction_ = 0.0;
    int columns_ = 0;
};

}  // namespace velloran::app
