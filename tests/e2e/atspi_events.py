#!/usr/bin/python3
"""Records what a screen reader hears of an application, through AT-SPI events.

    atspi_events.py APPLICATION_NAME OUTPUT_FILE

Listens until it gets SIGTERM and writes one line per event of the application, flushed as it
comes: the event type, the role and name of its source, and what a screen reader would say of
it (a combo box's label, the new name, the text of a notification as it shows). Writes "ready" to
OUTPUT_FILE once it listens.
"""
import signal
import sys

import pyatspi

EVENTS = [
    "object:state-changed:focused",
    "object:selection-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-value",
    "object:announcement",
    # A notification that shows is read out by screen readers wherever the focus is.
    "object:state-changed:showing",
]


def labels_of(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    application, path = sys.argv[1], sys.argv[2]
    out = open(path, "w", buffering=1)

    def record(event):
        try:
            source = event.source
            if source is None or source.getApplication().name != application:
                return
            if event.type.startswith("object:state-changed") and not event.detail1:
                return
            role = source.getRoleName()
            line = "%s | %s | %s" % (event.type, role, source.name)
            if source.getRole() == pyatspi.ROLE_COMBO_BOX:
                line += " | labelled-by=%s" % ",".join(labels_of(source))
            elif isinstance(event.any_data, str) and event.any_data:
                line += " | data=%s" % event.any_data
            out.write(line.replace("\n", " ") + "\n")
        except Exception as error:  # an object gone while we looked: note it, keep listening
            out.write("error | %s | %s\n" % (event.type, error))

    for event_type in EVENTS:
        pyatspi.Registry.registerEventListener(record, event_type)
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    out.write("ready\n")
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
