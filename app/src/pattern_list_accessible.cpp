/*
 * Gives a marked combo box an accessibility interface whose children are the entries themselves,
 * each with its name and state. SpeakPatternEntries marks the list and installs the factory; when
 * Qt asks for the list's interface, the factory answers with PatternListAccessible, and with
 * nothing for any other object. A change of the current row sends a focus event naming that row as
 * a child, which leads assistive technology to child(row). Entries are made there on demand,
 * registered with QAccessible, and deleted together with the list's interface.
 */
#include "velloran/app/pattern_list_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>
#include <vector>

namespace velloran::app {

namespace {

// Marks the lists given this interface, whatever their object names.
const char* const kSpokenProperty = "velloranSpokenEntries";

// One entry of the list, a child of the list's interface with no object of its own.
class EntryAccessible final : public QAccessibleInterface {
public:
    // The row is fixed for the entry's life, while text and state are read from the list at each
    // call, so the entry at row 2 speaks for whatever stands at row 2 now.
    EntryAccessible(QComboBox* list, int row) : list_(list), row_(row) {}

    // An entry can outlast its list or its row: QPointer turns null when the list is destroyed,
    // and with four entries left the one made for row 4 is invalid until the list grows again.
    bool isValid() const override { return !list_.isNull() && row_ < list_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return list_.isNull() ? nullptr : list_->window()->windowHandle();
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return list_.isNull() ? nullptr : QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid() || kind != QAccessible::Name) {
            return {};
        }
        return list_->itemText(row_);
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Where the list shows its entry: a closed list shows only the current one.
    QRect rect() const override {
        if (list_.isNull()) {
            return {};
        }
        return {list_->mapToGlobal(QPoint(0, 0)), list_->size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // Only the current entry counts as visible, in line with rect(), which gives the whole
        // list's rectangle for each row. It is focused only while the list itself has the keyboard
        // focus.
        const bool current = list_->currentIndex() == row_;
        state.selectable = true;
        state.focusable = true;
        state.selected = current;
        state.focused = current && list_->hasFocus();
        state.invisible = !current;
        state.disabled = !list_->isEnabled();
        return state;
    }

private:
    QPointer<QComboBox> list_;
    int row_;
};

class PatternListAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PatternListAccessible(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("activated(int)"));
    }
    // The entries have no QObject whose end would remove them from QAccessible's registry, so they
    // are taken out here by id.
    ~PatternListAccessible() override {
        for (const QAccessible::Id id : entryIds_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The cast matters: with two base classes the text interface may lie at another
            // address than this, and the caller turns the void pointer straight back into a
            // QAccessibleTextInterface.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // Named by its entry, as Qt names every list on Linux; the label names the list through
    // the labelled-by relation.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name || kind == QAccessible::Value) {
            return Entry();
        }
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return List()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // Fills the gap up to index, so that position in entryIds_ equals row: asking first for
        // child 3 makes entries 0, 1, 2 and 3. QAccessible owns them once registered; only ids are
        // kept here.
        while (entryIds_.size() <= static_cast<std::size_t>(index)) {
            auto* entry = new EntryAccessible(List(), static_cast<int>(entryIds_.size()));
            entryIds_.push_back(QAccessible::registerAccessibleInterface(entry));
        }
        return QAccessible::accessibleInterface(entryIds_[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Searching the entries made so far is enough, as an entry of this list exists only after
        // child() made it.
        for (std::size_t i = 0; i < entryIds_.size(); ++i) {
            if (QAccessible::accessibleInterface(entryIds_[i]) == child) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = List()->view()->isVisible();
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        // Both actions open the list; neither chooses an entry.
        if (action == showMenuAction() || action == pressAction()) {
            List()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // The text is the entry shown, read only, with the caret at its start.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        // A negative end means up to the end of the text: for "Zeros", (1, 3) gives "er" and (1,
        // -1) gives "eros".
        return Entry().mid(start, end < 0 ? -1 : end - start);
    }
    int characterCount() const override { return static_cast<int>(Entry().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    // The cast holds because the constructor takes nothing but a QComboBox.
    QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
    QString Entry() const { return List()->currentText(); }

    // Entries made as they are asked for, kept as long as the list.
    mutable std::vector<QAccessible::Id> entryIds_;
};

QAccessibleInterface* PatternListInterface(const QString&, QObject* object) {
    auto* list = qobject_cast<QComboBox*>(object);
    if (list != nullptr && list->property(kSpokenProperty).toBool()) {
        return new PatternListAccessible(list);
    }
    return nullptr;
}

}  // namespace

void SpeakPatternEntries(QComboBox& list) {
    QAccessible::installFactory(PatternListInterface);
    // Must be set before the list's interface is first asked for: Qt keeps the interface it got
    // then, and the factory passes over a list without this mark.
    list.setProperty(kSpokenProperty, true);
    // A change made with the list open is told by the open list itself.
    QObject::connect(&list, &QComboBox::currentIndexChanged, &list, [&list](int row) {
        // The row is -1 when nothing is current, which names no child. Without focus the change is
        // not the user's place, and without an active client there is nobody to tell.
        if (row < 0 || !list.hasFocus() || !QAccessible::isActive()) {
            return;
        }
        QAccessibleEvent focused(&list, QAccessible::Focus);
        focused.setChild(row);
        QAccessible::updateAccessibility(&focused);
    });
}

}  // namespace velloran::app
