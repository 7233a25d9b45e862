# "Overwrite and delete with Velloran" in the context menu of Caja, MATE's file manager
# (caja-python, extension API 2.0), for the files and folders selected, and "Empty the trash
# securely with Velloran" in the context menu of the trash itself (its background, with nothing
# selected). Each item only opens Velloran's window, with the selection or with its trash
# question: nothing is overwritten before the window's own confirmation.

import gettext
import subprocess

import gi

gi.require_version("Caja", "2.0")
from gi.repository import Caja, GObject  # noqa: E402

# The item's words in the user's language, from Velloran's catalogue installed with the command
# (share/locale/LANG/LC_MESSAGES/velloran.mo); English where there is none.
_ = gettext.translation("velloran", fallback=True).gettext

LABEL = _("Overwrite and delete with Velloran")
TRASH_LABEL = _("Empty the trash securely with Velloran")


def local_paths(files):
    """The selection's paths, as the file system holds them; None when any item is not a local
    file (a search result, a network place, the trash): the window is never handed part of what
    was selected."""
    paths = []
    for info in files:
        path = info.get_location().get_path() if info.get_uri_scheme() == "file" else None
        if not path:
            return None
        paths.append(path)
    return paths or None


def open_window(paths):
    # "--" so that a name starting with a dash is a name; each name is one argument, its bytes
    # kept (Python gives names that are not UTF-8 back as they were through surrogateescape).
    subprocess.Popen(["velloran", "--", *paths], start_new_session=True)


def is_trash(folder):
    """True for the trash itself (trash:///, which shows every trash folder of the user as one),
    not for a folder inside it: the item empties all of the trash, and offered inside one trashed
    folder it would seem to erase that folder alone."""
    uri = folder.get_uri() if folder is not None else None
    return bool(uri) and uri.startswith("trash:") and not uri[len("trash:"):].strip("/")


def open_trash_question():
    # The window finds the trash folders itself and asks before anything is erased.
    subprocess.Popen(["velloran", "--empty-trash"], start_new_session=True)


class VelloranMenuProvider(GObject.GObject, Caja.MenuProvider):
    def get_file_items(self, window, files):
        paths = local_paths(files)
        if paths is None:
            return []
        item = Caja.MenuItem(
            name="Velloran::OverwriteAndDelete",
            label=LABEL,
            tip=_("Opens Velloran with the selection; it asks before anything is overwritten"),
            icon="example.velloran.Velloran",
        )
        item.connect("activate", lambda _item: open_window(paths))
        return [item]

    def get_background_items(self, window, current_folder):
        if not is_trash(current_folder):
            return []
        item = Caja.MenuItem(
            name="Velloran::EmptyTrashSecurely",
            label=TRASH_LABEL,
            tip=_("Opens Velloran; it asks before the trash is overwritten and deleted"),
            icon="example.velloran.Velloran",
        )
        item.connect("activate", lambda _item: open_trash_question())
        return [item]
