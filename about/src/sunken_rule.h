#pragma once

#include <QColor>
#include <QWidget>
#include <array>

namespace velloran::about {

// A rule drawn as a pair of horizontal lines under one name, told apart by their element
// numbers: a grey line with a white line just below it look cut into the dialog's face.
class SunkenRule final : public QWidget {
public:
    // One line, in the parent's pixels: from (FromX, Y) to (ToX, Y), Width pixels thick,
    // growing downwards.
    struct Element {
        int FromX;
        int ToX;
        int Y;
        int Width;
        QColor Colour;
    };

    // Covers exactly the lines of the two elements.
    SunkenRule(QWidget* parent, const std::array<Element, 2>& elements);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<Element, 2> elements_;
};

}  // namespace velloran::about
