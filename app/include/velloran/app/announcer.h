#pragma once

// Outcomes told to a screen reader without moving the focus. A status line's new text is shown but
// not read out: the screen readers of the desktop speak only the object that has the focus, and Qt
// 6.4 offers neither live regions nor announcements on Linux. What they do read out whenever it
// appears is a notification (the role of the desktop's own pop-up messages), so the announcer is
// one: an object of that role, of no size and outside the tab order, that "appears" once for every
// text announced.

#include <QString>
#include <QTimer>

class QWidget;

namespace velloran::app {

class Announcer {
public:
    // The notification object becomes a child of parent, named "announcer".
    explicit Announcer(QWidget& parent);

    // Tells assistive technology of text once the events waiting now are handled. Of several
    // texts announced before then only the last is told: a job's last file end and the job's end
    // that follows it at once are heard as the job's end.
    void Announce(const QString& text);

    // The text told last (its accessible name), empty before the first.
    QString Told() const;

private:
    void Tell();

    QWidget* notice_;
    QString pending_;
    QTimer timer_;
};

}  // namespace velloran::app
