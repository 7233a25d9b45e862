/*
 * Keeps a press of Alt alone from moving the keyboard to one menu bar, through a style of the
 * bar's own that answers 0 to that hint and passes on the others.
 */
#include "velloran/platform/menu_bar_keys.h"

#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>

namespace velloran::platform {

namespace {

// The application's style with one hint changed.
class NoAltAloneStyle final : public QProxyStyle {
public:
    NoAltAloneStyle() : QProxyStyle(QApplication::style()->name()) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

void KeepAltAloneOffMenuBar(QMenuBar& bar) {
    auto* style = new NoAltAloneStyle;
    // setStyle does not take ownership, so the bar as parent deletes the style.
    style->setParent(&bar);
    bar.setStyle(style);
}

}  // namespace velloran::platform
