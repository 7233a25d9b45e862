#!/usr/bin/python3
"""The file managers' "Overwrite and delete with Velloran" items, each loaded as its file manager
loads it: the GNOME Files and Caja extensions through their real libraries (the GI typelibs
Nautilus 4.0 and Caja 2.0), asked for their items over two files and a folder with awkward names
(a space, bytes that are not UTF-8, a leading dash); the item, activated, must start the window
with exactly those names, each one argument after "--". A selection with anything that is not a
local file gets no item. Asked for the items of a folder's background, each offers "Empty the trash
securely with Velloran" for the trash itself (trash:///) and nothing for any other folder, a folder
inside the trash included; that item starts the window with --empty-trash alone. Nemo's and
Thunar's extensions (Nemo 3.0, Thunarx 3.0) have that trash item only: their selection's item is
their action and their Send To entry, and they add no second one. Thunar's Send To
entry passes desktop-file-validate and is offered for every type of file; Nemo's action only in
local folders (its %F is empty in the trash); the file-manager actions (PCManFM-Qt) have the keys
their format needs, the selection's for selections alone, never for a folder's background, and the
trash's only for the trash itself.

Usage: extensions_test.py RESOURCES_FOLDER
Exits 77 (skipped) for an extension whose library is not installed.
"""

import configparser
import importlib.machinery
import os
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

RESOURCES = sys.argv.pop(1) if len(sys.argv) > 1 else "resources/file-managers"
LABEL = "Overwrite and delete with Velloran"
TRASH_LABEL = "Empty the trash securely with Velloran"
SKIPPED = []

try:
    import gi
    from gi.repository import Gio
except ImportError:
    gi = None


def load_extension(file_name, library, version):
    """The extension's module, or None (with the reason kept) when its library is missing."""
    if gi is None:
        SKIPPED.append(f"{file_name}: python3-gi is not installed")
        return None
    try:
        gi.require_version(library, version)
    except ValueError:
        SKIPPED.append(f"{file_name}: the {library} {version} typelib is not installed")
        return None
    # Loaded from its file as the file manager loads it: by path, not from a package.
    loader = importlib.machinery.SourceFileLoader(file_name[:-3].replace("-", "_"),
                                                  os.path.join(RESOURCES, file_name))
    module = types.ModuleType(loader.name)
    module.__file__ = loader.path
    loader.exec_module(module)
    return module


class Selected:
    """One selected item as the file manager hands it over: its location and URI scheme."""

    def __init__(self, path, scheme="file"):
        self._location = Gio.File.new_for_path(os.fsdecode(path))
        self._scheme = scheme

    def get_location(self):
        return self._location

    def get_uri_scheme(self):
        return self._scheme


class Shown:
    """The folder a window of the file manager shows, as it hands it over for the background's
    items: its URI."""

    def __init__(self, uri):
        self._uri = uri

    def get_uri(self):
        return self._uri

    def get_uri_scheme(self):
        return self._uri.split(":", 1)[0]


class Started:
    """Stands in for subprocess.Popen: keeps the command lines the extension would start."""

    def __init__(self):
        self.commands = []

    def __call__(self, args, **_options):
        self.commands.append([os.fsencode(arg) for arg in args])


# name, file, library, version, how the file manager asks for the selection's items and for the
# background's, whether the extension has the selection's item (Nemo's and Thunar's have only the
# trash's: their selection's item is their action and their Send To entry)
EXTENSIONS = [
    ("GNOME Files", "velloran-nautilus.py", "Nautilus", "4.0",
     lambda provider, files: provider.get_file_items(files),
     lambda provider, folder: provider.get_background_items(folder), True),
    ("Caja", "velloran-caja.py", "Caja", "2.0",
     lambda provider, files: provider.get_file_items(None, files),
     lambda provider, folder: provider.get_background_items(None, folder), True),
    ("Nemo", "velloran-nemo.py", "Nemo", "3.0",
     lambda provider, files: provider.get_file_items(None, files),
     lambda provider, folder: provider.get_background_items(None, folder), False),
    ("Thunar", "velloran-thunar.py", "Thunarx", "3.0",
     lambda provider, files: provider.get_file_menu_items(None, files),
     lambda provider, folder: provider.get_folder_menu_items(None, folder), False),
]
# Each extension loaded once, as its file manager loads it; None where its library is missing.
LOADED = [(name, load_extension(file_name, library, version), library, ask, ask_background,
           selection_item)
          for name, file_name, library, version, ask, ask_background, selection_item in EXTENSIONS]

# The folders whose background is asked for its items: name, URI (None: the test's own folder),
# whether the trash item is offered.
SHOWN_FOLDERS = [
    ("the trash", "trash:///", True),
    ("a folder inside the trash", "trash:///a%20folder", False),
    ("a folder of the trash's name", "file:///tmp/trash", False),
    ("an ordinary folder", None, False),
]


def action_profile_matches(profile, items):
    """Whether a file-manager action's profile is offered for items ((scheme, mime type) pairs),
    by the rules PCManFM-Qt (libfm-qt) applies to the keys this program's action uses: each of
    MimeTypes (all/all, all/allfiles: no folders, or one type exactly) must hold for every item,
    one of them is enough; the same for Schemes; SelectionCount compares the number of items."""
    # The profile's Name comes in every language (Name[de], ...); none of them decides.
    keys = {key for key in profile if key.split("[")[0] not in ("Name", "Exec")}
    if not keys <= {"MimeTypes", "Schemes", "SelectionCount"}:
        raise AssertionError(f"keys this check does not know: {keys}")

    def mime_type_holds(wanted):
        if wanted == "all/all":
            return True
        if wanted == "all/allfiles":
            return all(mime != "inode/directory" for _scheme, mime in items)
        return all(mime == wanted for _scheme, mime in items)

    mime_types = [m for m in profile.get("MimeTypes", "all/all").split(";") if m]
    schemes = [s for s in profile.get("Schemes", "").split(";") if s]
    count = profile.get("SelectionCount", ">0")
    compare, number = count[0], int(count[1:])
    return (any(mime_type_holds(m) for m in mime_types)
            and (not schemes or any(all(s == scheme for scheme, _ in items) for s in schemes))
            and {"<": len(items) < number, "=": len(items) == number,
                 ">": len(items) > number}[compare])


FOLDER = ("file", "inode/directory")
TEXT = ("file", "text/plain")
BINARY = ("file", "application/octet-stream")
# What PCManFM-Qt asks its actions about: name, the items, whether the item is offered. The
# background of a folder is asked about as that folder alone selected, and nothing tells the two
# apart: the whole folder is never to be handed over unselected, so one folder alone goes without.
ACTION_SELECTIONS = [
    ("a folder's background, or that folder alone", [FOLDER], False),
    ("a text file", [TEXT], True),
    ("a file of no known type", [BINARY], True),
    ("two files", [TEXT, BINARY], True),
    ("two folders", [FOLDER, FOLDER], True),
    ("files and a folder", [TEXT, BINARY, FOLDER], True),
    ("items in the trash", [("trash", "text/plain"), ("trash", "text/plain")], False),
]


class PythonExtensionsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velloran-file-managers-").encode()
        self.names = [b"two words.txt", b"not utf-8 \xff\xfe.bin", b"-leading dash folder"]
        self.paths = [os.path.join(self.folder, name) for name in self.names]
        for path in self.paths[:2]:
            with open(path, "wb") as out:
                out.write(b"x")
        os.mkdir(self.paths[2])

    def tearDown(self):
        shutil.rmtree(self.folder)

    def each_extension(self, selection_item=None):
        """The loaded extensions; with selection_item, only those that have (True) or have not
        (False) the selection's item."""
        for name, module, library, ask, ask_background, has_selection_item in LOADED:
            if module is None or selection_item not in (None, has_selection_item):
                continue
            with self.subTest(file_manager=name):
                yield module, getattr(gi.repository, library), ask, ask_background

    def test_one_item_that_starts_the_window_with_the_exact_names(self):
        for module, library, ask, _ask_background in self.each_extension(selection_item=True):
            started = Started()
            module.subprocess.Popen = started
            items = ask(module.VelloranMenuProvider(), [Selected(p) for p in self.paths])
            self.assertEqual(len(items), 1)
            self.assertIsInstance(items[0], library.MenuItem)
            self.assertEqual(items[0].get_property("label"), LABEL)
            items[0].activate()
            self.assertEqual(started.commands, [[b"velloran", b"--", *self.paths]])
            for path in started.commands[0][2:]:
                self.assertTrue(os.path.lexists(path), path)

    def test_no_item_when_something_selected_is_not_a_local_file(self):
        for module, _library, ask, _ask_background in self.each_extension(selection_item=True):
            selection = [Selected(self.paths[0]), Selected(self.paths[1], scheme="trash")]
            self.assertEqual(ask(module.VelloranMenuProvider(), selection), [])

    def test_no_second_item_for_a_selection_that_has_its_action(self):
        for module, _library, ask, _ask_background in self.each_extension(selection_item=False):
            selection = [Selected(p) for p in self.paths]
            self.assertEqual(ask(module.VelloranMenuProvider(), selection), [])

    def test_trash_item_on_the_trash_alone_that_starts_the_trash_question(self):
        for module, library, ask, ask_background in self.each_extension():
            selection_items = ask(module.VelloranMenuProvider(), [Selected(self.paths[0])])
            selection_name = selection_items[0].get_property("name") if selection_items else None
            for name, uri, offered in SHOWN_FOLDERS:
                with self.subTest(folder=name):
                    started = Started()
                    module.subprocess.Popen = started
                    folder = Shown(uri or Gio.File.new_for_path(os.fsdecode(self.folder)).get_uri())
                    items = ask_background(module.VelloranMenuProvider(), folder) or []
                    if not offered:
                        self.assertEqual(items, [])
                        continue
                    self.assertEqual(len(items), 1)
                    self.assertIsInstance(items[0], library.MenuItem)
                    self.assertEqual(items[0].get_property("label"), TRASH_LABEL)
                    # GNOME Files names its actions after the items: one name for both would let
                    # one item take the other's place.
                    self.assertNotEqual(items[0].get_property("name"), selection_name)
                    items[0].activate()
                    self.assertEqual(started.commands, [[b"velloran", b"--empty-trash"]])


class DesktopFilesTest(unittest.TestCase):
    def test_thunar_send_to_entry_is_a_valid_desktop_entry_that_passes_the_files(self):
        path = os.path.join(RESOURCES, "velloran-overwrite-thunar.desktop")
        if shutil.which("desktop-file-validate"):
            result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path)
        self.assertEqual(entry["Desktop Entry"]["Name"], LABEL)
        self.assertEqual(entry["Desktop Entry"]["Exec"], "velloran -- %F")
        # Thunar offers a Send To entry only when every selected item's content type equals one
        # of its MimeType list (no parent types: a text file is no application/octet-stream, and
        # all/all is no type), and for every item when there is no list.
        self.assertNotIn("MimeType", entry["Desktop Entry"])

    def test_nemo_action_is_offered_in_local_folders_alone(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(RESOURCES, "velloran-overwrite.nemo_action"))
        action = entry["Nemo Action"]
        self.assertEqual(action["Exec"], "velloran -- %F")
        self.assertEqual(action["Selection"], "notnone")
        # Nemo's %F is an empty path for each item of its trash: the action is offered only where
        # the folder shown is a local one.
        self.assertEqual(action.get("UriScheme"), "file")

    def test_file_manager_action_offers_the_item_for_a_selection_alone(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(RESOURCES, "velloran-overwrite-action.desktop"))
        head = entry["Desktop Entry"]
        self.assertEqual(head["Type"], "Action")
        self.assertEqual(head["Name"], LABEL)
        profiles = [entry["X-Action-Profile " + p] for p in head["Profiles"].split(";") if p]
        self.assertTrue(profiles)
        for body in profiles:
            self.assertEqual(body["Exec"], "velloran -- %F")
        for name, items, offered in ACTION_SELECTIONS:
            with self.subTest(selection=name):
                self.assertEqual(any(action_profile_matches(body, items) for body in profiles),
                                 offered)

    def test_file_manager_trash_action_is_offered_on_the_trash_alone(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(RESOURCES, "velloran-empty-trash-action.desktop"))
        head = entry["Desktop Entry"]
        self.assertEqual(head["Type"], "Action")
        self.assertEqual(head["Name"], TRASH_LABEL)
        profiles = [p for p in head["Profiles"].split(";") if p]
        self.assertTrue(profiles)
        for profile in profiles:
            body = entry["X-Action-Profile " + profile]
            self.assertEqual(body["Exec"], "velloran --empty-trash")
            # PCManFM-Qt asks the actions about the folder shown as about one selected item: the
            # trash's scheme alone would offer the item on a trashed folder too, whose name is its
            # own where the trash's is "/".
            self.assertEqual([s for s in body["Schemes"].split(";") if s], ["trash"])
            self.assertEqual([b for b in body["Basenames"].split(";") if b], ["/"])
            self.assertEqual(body["SelectionCount"], "1")


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    for reason in SKIPPED:
        print("SKIP:", reason)
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if len(SKIPPED) == len(EXTENSIONS) else 0)
