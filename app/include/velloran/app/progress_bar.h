#pragma once

// The progress bar of the main window: a sunken box whose interior is a retained image in the
// palette's base colour with a dark blue bar growing from the left. The image is what the box
// shows, so uncovering the window brings the bar back unchanged without anyone drawing it again.
//
// It is a QProgressBar, drawn this way instead of in the style's: a screen reader finds a
// progress bar with its value in per cent, and hears the value change, at most once a second
// (kValueEventInterval): a run moves the value by whole per cent a hundred times, often within
// seconds, and a screen reader that queued every change dropped the run's end notification
// behind them. The value a screen reader reads is always the bar's current one.

#include <QImage>
#include <QProgressBar>
#include <QTimer>
#include <chrono>

namespace velloran::app {

class ProgressBarBox final : public QProgressBar {
    Q_OBJECT

public:
    // red 0, green 0, blue 192: the bar's colour wherever it stands out from the base colour.
    static constexpr QRgb kBarColour = 0xFF0000C0;
    // The contrast a bar needs against what is around it to be seen (WCAG's minimum for the
    // parts of a control, as the ratio of relative luminances).
    static constexpr double kMinimumContrast = 3.0;

    // The bar's colour in palette: kBarColour when it contrasts with the base colour by at least
    // kMinimumContrast (on light bases), otherwise the palette's highlight colour, which the
    // desktop's theme chose to stand out on its base (dark palettes, where dark blue on dark grey
    // is hardly seen).
    static QRgb BarColour(const QPalette& palette);
    // The contrast ratio of two colours, from 1 (the same) to 21 (black and white).
    static double Contrast(QRgb one, QRgb other);

    // The least time between two value changes told to assistive technology.
    static constexpr std::chrono::seconds kValueEventInterval{1};

    explicit ProgressBarBox(QWidget* parent = nullptr);

    // Shows fraction of the interior's width filled from the left, and the value as whole per
    // cent, rounded down. A negative or not-a-number fraction shows an empty bar, one above 1 a
    // full one. A bar that covers any part of a pixel column fills that column. The box is
    // repainted before this returns, but only when the bar's width in pixels changed: a run calls
    // this for every chunk it writes, and most calls move the bar by less than a pixel.
    void ShowFraction(double fraction);

    // The retained image of the interior, as the box shows it.
    const QImage& Image() const { return image_; }
    // The value in whole per cent, as assistive technology reads it.
    int Percent() const { return percent_; }
    // The value last told to assistive technology as a change.
    int ToldPercent() const { return toldPercent_; }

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
    // Tells assistive technology the value, now when kValueEventInterval has passed since it was
    // last told, otherwise once it has.
    void TellValueSoon();
    void TellValue();

    QImage image_;
    int percent_ = 0;
    // The value last told, and when.
    int toldPercent_ = 0;
    std::chrono::steady_clock::time_point toldAt_{};
    QTimer tellTimer_;
    double fraction_ = 0.0;
    int columns_ = 0;
};

}  // namespace velloran::app
