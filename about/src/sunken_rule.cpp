/*
 * Sizes a widget to enclose two lines given in the parent's pixels, then paints each in its
 * colour.
 */
#include "sunken_rule.h"

#include <QPainter>

namespace velloran::about {

namespace {

QRect LineRect(const SunkenRule::Element& element) {
    return {element.FromX, element.Y, element.ToX - element.FromX, element.Width};
}

}  // namespace

SunkenRule::SunkenRule(QWidget* parent, const std::array<Element, 2>& elements)
    : QWidget(parent), elements_(elements) {
    setGeometry(LineRect(elements[0]).united(LineRect(elements[1])));
}

void SunkenRule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const Element& element : elements_) {
        // Painting starts from the widget's own corner: with the widget at Y 100, a line at Y 101
        // lands on row 1.
        painter.fillRect(LineRect(element).translated(-pos()), element.Colour);
    }
}

}  // namespace velloran::about
