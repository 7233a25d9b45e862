#include "velloran/app/progress_bar.h"

#include <qdrawutil.h>

#include <QAccessible>
#include <QAccessibleWidget>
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

// The box as assistive technology knows it: a progress bar whose value is the box's per cent,
// which QProgressBar's own value (and its change event at every step) is not.
class ProgressBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(ProgressBarBox* box)
        : QAccessibleWidget(box, QAccessible::ProgressBar) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override {
        return static_cast<const ProgressBarBox*>(widget())->Percent();
    }
    // Only the run moves the bar.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return kPercent; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }
};

QAccessibleInterface* ProgressBarInterface(const QString&, QObject* object) {
    if (auto* box = qobject_cast<ProgressBarBox*>(object)) {
        return new ProgressBarAccessible(box);
    }
    return nullptr;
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
    // Before anything asks for the box's interface, which is then kept for its life.
    QAccessible::installFactory(ProgressBarInterface);
    setRange(0, kPercent);
    setValue(0);
    tellTimer_.setSingleShot(true);
    connect(&tellTimer_, &QTimer::timeout, this, [this] { TellValue(); });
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
    percent_ = static_cast<int>(Clamped(fraction) * kPercent);
    TellValueSoon();
    const bool remade = FitImageToInterior();
    const int columns = FilledColumns(fraction, image_.width());
    if (!remade && columns == columns_) {
        return;
    }
    DrawBar(columns);
    repaint(contentsRect());
}

void ProgressBarBox::TellValueSoon() {
    if (percent_ == toldPercent_ || tellTimer_.isActive()) {
        return;
    }
    const auto since = std::chrono::steady_clock::now() - toldAt_;
    if (since >= kValueEventInterval) {
        TellValue();
        return;
    }
    tellTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(kValueEventInterval - since));
}

void ProgressBarBox::TellValue() {
    if (percent_ == toldPercent_) {
        return;
    }
    toldPercent_ = percent_;
    toldAt_ = std::chrono::steady_clock::now();
    if (isVisible()) {
        QAccessibleValueChangeEvent event(this, percent_);
        QAccessible::updateAccessibility(&event);
    }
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
