/*
 * Replaces the accessible interface that Qt would give a checkable menu action with one that
 * reports its check state in words. A factory is registered with Qt's accessibility layer; when
 * that asks about an action, the factory finds a menu holding it and pairs the two in one
 * interface. Name, check state and enabled state are read from the action at each query, while
 * position, visibility and highlight come from the menu, so nothing is cached that could go stale.
 */
#include "velloran/app/checkable_menu_items.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAction>
#include <QMenu>
#include <QPointer>

#include "engine_text.h"

namespace velloran::app {

namespace {

// A checkable item of a menu, focused while the menu highlights it. It stays a menu item (the menu
// counts only those among its children) with the check states; as Qt 6.4 does not pass on that it
// can be checked, a screen reader says "checked" of a checked item and nothing of an unchecked
// one, so the name of an unchecked one says so.
class CheckableItemAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    CheckableItemAccessible(QAction* item, QMenu* menu) : QAccessibleObject(item), menu_(menu) {}

    // The action interface is a second base class, so the pointer has to be cast to it before it
    // becomes a void pointer.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return QAccessibleObject::interface_cast(type);
    }

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(menu_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QWindow* window() const override { return menu_.isNull() ? nullptr : menu_->windowHandle(); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            // An item "&Wrap" is named "Wrap" when checked and "Wrap, not checked" otherwise.
            const QString caption = QString(Item()->text()).remove(QLatin1Char('&'));
            return Item()->isChecked() ? caption : caption + QTr(", not checked");
        }
        if (kind == QAccessible::Accelerator) {
            return Item()->shortcut().toString(QKeySequence::NativeText);
        }
        return {};
    }
    QRect rect() const override {
        if (menu_.isNull()) {
            return {};
        }
        // actionGeometry is relative to the menu, whereas assistive technology expects screen
        // coordinates.
        const QRect place = menu_->actionGeometry(Item());
        return {menu_->mapToGlobal(place.topLeft()), place.size()};
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const QAction* item = Item();
        state.checkable = true;
        state.checked = item->isChecked();
        state.disabled = !item->isEnabled();
        state.focusable = true;
        // The active action counts as focus only while the menu is on the screen.
        const bool lit = !menu_.isNull() && menu_->isVisible() && menu_->activeAction() == item;
        state.focused = lit;
        state.selected = lit;
        state.invisible = menu_.isNull() || !menu_->isVisible();
        return state;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override {
        if (action == toggleAction() && !menu_.isNull()) {
            Item()->trigger();
            menu_->close();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAction* Item() const { return static_cast<QAction*>(object()); }

    // Becomes null when the menu is destroyed, since the interface belongs to the action and may
    // outlive the menu.
    QPointer<QMenu> menu_;
};

// Null leaves the object to Qt's other factories. An action in several menus is tied to the first
// one found.
QAccessibleInterface* CheckableItemInterface(const QString&, QObject* object) {
    auto* item = qobject_cast<QAction*>(object);
    if (item == nullptr || !item->isCheckable()) {
        return nullptr;
    }
    for (QObject* shownIn : item->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(shownIn)) {
            return new CheckableItemAccessible(item, menu);
        }
    }
    return nullptr;
}

}  // namespace

// Call this before the items are first queried, because Qt keeps the interface an object already
// has.
void SpeakCheckableMenuItems() {
    QAccessible::installFactory(CheckableItemInterface);
}

}  // namespace velloran::app
