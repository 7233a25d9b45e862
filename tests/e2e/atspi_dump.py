#!/usr/bin/python3
"""Prints a window's accessibility tree as a screen reader sees it, through AT-SPI.

    atspi_dump.py APPLICATION_NAME WINDOW_TITLE [--check]

One line per object: its role, its name in quotes, its value where it has one, a field's text
where it holds one, its access key ("keys=Alt+F") where it has one and "default" for a dialog's
default button, indented by depth. With --check, ends with status 1 (and says why on stderr) when a control a user can reach
has no name, when the progress bar has no value, or when a field is not labelled by a label.
"""
import sys
import time

import pyatspi

# Roles that take input or show a value; each must have a name a screen reader can say.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_LINK, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM,
}
FIELDS = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_COMBO_BOX}


def find_window(application_name, title, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is None or application.name != application_name:
                continue
            for window in application:
                if window is not None and window.name == title:
                    return window
        time.sleep(0.2)
    return None


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, text.characterCount)


def access_key(node):
    try:
        actions = node.queryAction()
    except NotImplementedError:
        return ""
    for index in range(actions.nActions):
        binding = actions.getKeyBinding(index)
        if binding.lower().startswith("alt+"):
            return binding
    return ""


def labelled(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
            return True
    return False


def walk(node, depth, problems):
    role = node.getRole()
    value = value_of(node)
    line = "  " * depth + node.getRoleName() + ' "' + node.name + '"'
    if value is not None:
        line += " value=%g" % value
    if role in FIELDS:
        line += " labelled" if labelled(node) else " UNLABELLED"
    if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and text_of(node):
        line += ' text="%s"' % text_of(node).replace("\n", " ")
    if access_key(node):
        line += " keys=" + access_key(node)
    if node.getState().contains(pyatspi.STATE_IS_DEFAULT):
        line += " default"
    print(line)
    if role in CONTROLS and not node.name and role != pyatspi.ROLE_COMBO_BOX:
        problems.append("%s without a name" % node.getRoleName())
    if role in FIELDS and node.getRoleName() != "menu" and depth > 0 and not labelled(node):
        # Fields inside a combo box (its list) are the box's own parts.
        if node.parent is None or node.parent.getRole() != pyatspi.ROLE_COMBO_BOX:
            problems.append('%s "%s" has no label' % (node.getRoleName(), node.name))
    if role == pyatspi.ROLE_PROGRESS_BAR and value is None:
        problems.append("progress bar without a value")
    for child in node:
        if child is not None:
            walk(child, depth + 1, problems)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    window = find_window(sys.argv[1], sys.argv[2])
    if window is None:
        print("no window %r of %r on the accessibility bus" % (sys.argv[2], sys.argv[1]),
              file=sys.stderr)
        return 1
    problems = []
    walk(window, 0, problems)
    if len(sys.argv) == 4 and problems:
        for problem in problems:
            print("atspi_dump: " + problem, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
