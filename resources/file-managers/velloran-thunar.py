# "Empty the trash securely with Velloran" in the context menu of Thunar's trash (thunarx-python,
# Thunarx 3.0), on its background with nothing selected. The files and folders selected get
# "Overwrite and delete with Velloran" from the Send To entry beside this extension, which is
# offered for selected files only. The item only opens Velloran's window with its trash question:
# nothing is overwritten before the window's own confirmation.

import gettext
import subprocess

import gi

gi.require_version("Thunarx", "3.0")
from gi.repository import GObject, Thunarx  # noqa: E402

# The item's words in the user's language, from Velloran's catalogue installed with the command
# (share/locale/LANG/LC_MESSAGES/velloran.mo); English where there is none.
_ = gettext.translation("velloran", fallback=True).gettext

TRASH_LABEL = _("Empty the trash securely with Velloran")


def is_trash(folder):
    """True for the trash itself (trash:///, which shows every trash folder of the user as one),
    not for a folder inside it: the item empties all of the trash, and offered inside one trashed
    folder it would seem to erase that folder alone."""
    uri = folder.get_uri() if folder is not None else None
    return bool(uri) and uri.startswith("trash:") and not uri[len("trash:"):].strip("/")


def open_trash_question():
    # The window finds the trash folders itself and asks before anything is erased.
    subprocess.Popen(["velloran", "--empty-trash"], start_new_session=True)


class VelloranMenuProvider(GObject.GObject, Thunarx.MenuProvider):
    def get_file_menu_items(self, window, files):
        return []

    def get_folder_menu_items(self, window, folder):
        if not is_trash(folder):
            return []
        item = Thunarx.MenuItem(
            name="Velloran::EmptyTrashSecurely",
            label=TRASH_LABEL,
            tooltip=_("Opens Velloran; it asks before the trash is overwritten and deleted"),
            icon="example.velloran.Velloran",
        )
        item.connect("activate", lambda _item: open_trash_question())
        return [item]
