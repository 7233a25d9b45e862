#include "velloran/app/progress_bar.h"

#include <QPainter>
#include <cmath>

namespace velloran::app {

ProgressBarBox::ProgressBarBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

int ProgressBarBox::FilledColumns(double fraction, int width) {
    // "Not greater than or equal to 0" also catches NaN, which every comparison answers false.
    if (!(fraction >= 0.0)) {
        fraction = 0.0;
    } else if (fraction > 1.0) {
        fraction = 1.0;
    }
    const float barWidth = static_cast<float>(width) * static_cast<float>(fraction);
    if (!(barWidth > 0.0f)) {
        return 0;
    }
    return std::min(width, static_cast<int>(std::ceil(barWidth)));
}

void ProgressBarBox::ShowFraction(double fraction) {
    fraction_ = fraction;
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
    image_.fill(kBackground);
    if (columns > 0) {
        QPainter painter(&image_);
        painter.fillRect(0, 0, columns, image_.height(), QColor::fromRgb(kBarColour));
    }
}

void ProgressBarBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    FitImageToInterior();
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), image_);
}

}  // namespace velloran::app
