#pragma once

// A desktop's look for the windows under test: its font size and, when asked, a dark colour scheme,
// set for the whole application and put back when the test ends.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QTest>

namespace velloran::testing {

// Light text on dark grey, with the shades that frames and rules are drawn in, as dark desktop
// themes set them.
inline QPalette DarkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    palette.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    palette.setColor(QPalette::Button, QColor(0x3C, 0x3C, 0x3C));
    palette.setColor(QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    palette.setColor(QPalette::Link, QColor(0x6C, 0xB4, 0xFF));
    return palette;
}

// Sets the application's font size and palette for the life of the object, as a desktop does.
class ScopedLook {
public:
    explicit ScopedLook(qreal points, bool dark = false)
        : font_(QApplication::font()), palette_(QApplication::palette()) {
        QFont font = font_;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        if (dark) {
            QApplication::setPalette(DarkPalette());
        }
    }
    ~ScopedLook() {
        QApplication::setFont(font_);
        QApplication::setPalette(palette_);
    }
    ScopedLook(const ScopedLook&) = delete;
    ScopedLook& operator=(const ScopedLook&) = delete;

private:
    QFont font_;
    QPalette palette_;
};

// The looks a window is checked in, as a QtTest table: columns "points" and "dark", one row for
// each desktop font size from small to large and one for a dark colour scheme.
inline void AddDesktopLookRows() {
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("dark");
    QTest::newRow("8 pt") << 8.0 << false;
    QTest::newRow("12 pt") << 12.0 << false;
    QTest::newRow("16 pt") << 16.0 << false;
    QTest::newRow("dark palette") << 9.0 << true;
}

}  // namespace velloran::testing
