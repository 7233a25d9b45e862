#!/usr/bin/env bash
# Extracts every translatable text from the sources into the template po/velloran.pot, or into the
# file given:
#
#   tools/update-pot.sh [OUTPUT]
#
# C++ marks its texts with Tr, TrN, TrC, TrNoop and TrCNoop
# (engine/include/velloran/text/translation.h; the windows
# with QTr, QTrN and QTrC, velloran/platform/translated_text.h), the file
# managers' Python extensions with _ and ngettext; the desktop entry, the service menus and the
# file-manager actions are read by xgettext's desktop support (Name, GenericName, Comment,
# Keywords, and PCManFM-Qt's Tooltip) and the AppStream file by its ITS rules. Locations are file
# names without line numbers, so that the template changes only when a text does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/po/velloran.pot}
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
common=(--from-code=UTF-8 --add-location=file --package-name=Velloran
        --msgid-bugs-address=https://velloran.example/ --copyright-holder="Velloran's authors")

find engine cli app about platform report_json -name '*.cpp' -o -name '*.h' | LC_ALL=C sort \
    >"$work/cpp"
# --qt: "%1" places are qt-format, so msgfmt --check finds a translation that lost one.
xgettext "${common[@]}" --force-po -C --qt --keyword= --keyword=Tr --keyword=TrN:1,2 --keyword=TrC:1c,2 \
    --keyword=TrNoop --keyword=TrCNoop:1c,2 \
    --keyword=QTr --keyword=QTrN:1,2 --keyword=QTrC:1c,2 \
    --add-comments=TRANSLATORS: --files-from="$work/cpp" -o "$work/velloran.pot"

python=(resources/file-managers/*.py)
xgettext "${common[@]}" -L Python --keyword= --keyword=_ --keyword=ngettext:1,2 \
    --add-comments=TRANSLATORS: -j -o "$work/velloran.pot" "${python[@]}"

mapfile -t desktop < <(find resources -name '*.desktop.in' -o -name '*.nemo_action.in' |
                       LC_ALL=C sort)
if [ ${#desktop[@]} -gt 0 ]; then
    xgettext "${common[@]}" -L Desktop --keyword=Tooltip -j -o "$work/velloran.pot" "${desktop[@]}"
fi
mapfile -t metainfo < <(find resources -name '*.metainfo.xml.in' | LC_ALL=C sort)
if [ ${#metainfo[@]} -gt 0 ]; then
    xgettext "${common[@]}" --its=/usr/share/gettext/its/metainfo.its -j -o "$work/velloran.pot" \
        "${metainfo[@]}"
fi

# The header's charset is left as CHARSET by xgettext; the template says UTF-8, as its texts are.
sed -i 's/charset=CHARSET/charset=UTF-8/' "$work/velloran.pot"
cp "$work/velloran.pot" "$output"
