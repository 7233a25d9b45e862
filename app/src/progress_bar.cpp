#include "velloran/app/progress_bar.h"

#include <qdrawutil.h>

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velloran::app {

namespace {

// The sunken frame around the interior, in pixels.
constexpr int kFrameWidth = 2;
// The value is whole per cent, as a screen reader reads it out.
constexpr int kPercent = 100;

double Clamped(double fraction) {
    // "Not greater than or equal to 0" also catches NaN, which every comparison answers false.
    if (!(fraction >= 0.0)) {
        return 0.0;
    }
    return std::min(fraction, 1.0);
}

// The relative luminance of a colour in sRGB, from 0 (black) to 1 (white).
double Luminance(QRgb colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
           0.0722 * linear(qBlue(colour));
}

}  // namespace

double ProgressBarBox::Contrast(QRgb one, QRgb other) {
    const double a = Luminance(one);
    const double b = Luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QRgb ProgressBarBox::BarColour(const QPalette& palette) {
    const QRgb base = palette.color(QPalette::Base).rgb();
    return Contrast(kBarColour, base) >= kMinimumContrast
               ? kBarColour
               : palette.color(QPalette::Highlight).rgb();
}

ProgressBarBox::ProgressBarBox(QWidget* parent) : QProgressBar(parent) {
    setRange(0, kPercent);
    setValue(0);
    setTextVisible(false);
    setContentsMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);
}

int ProgressBarBox::FilledColumns(double fraction, int width) {
    const float barWidth = static_cast<float>(width) * static_cast<float>(Clamped(fraction));
    if (!(barWidth > 0.0f)) {
        return 0;
    }
    return std::min(width, static_cast<int>(std::ceil(barWidth)));
}

void ProgressBarBox::ShowFraction(double fraction) {
    fraction_ = fraction;
    setValue(static_cast<int>(Clamped(fraction) * kPercent));
    const bool remade = FitImageToInterior();
    const int columns = FilledColumns(fraction, image_.width());
    if (!remade && columns == columns_) {
        return;
    }
    DrawBar(columns);
    repaint(contentsRect());
}

bool ProgressBarBox::FitImageToInterior() {
    const QSize interior = contentsRect().size();
    if (!image_.isNull() && image_.size() == interior) {
        return false;
    }
    image_ = QImage(interior, QImage::Format_RGB32);
    DrawBar(FilledColumns(fraction_, interior.width()));
    return true;
}

void ProgressBarBox::DrawBar(int columns) {
    columns_ = columns;
    if (image_.isNull()) {
        return;
    }
    image_.fill(palette().color(QPalette::Base));
    if (columns > 0) {
        QPainter painter(&image_);
        painter.fillRect(0, 0, columns, image_.height(), QColor::fromRgb(BarColour(palette())));
    }
}

void ProgressBarBox::changeEvent(QEvent* event) {
    // A new palette, from the desktop's theme, redraws the background in its base colour.
    if (event->type() == QEvent::PaletteChange && !image_.isNull()) {
        DrawBar(columns_);
    }
    QProgressBar::changeEvent(event);
}

void ProgressBarBox::paintEvent(QPaintEvent*) {
    FitImageToInterior();
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, kFrameWidth);
    painter.drawImage(contentsRect().topLeft(), image_);
}

}  // namespace velloran::app
