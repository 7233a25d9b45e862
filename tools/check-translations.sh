#!/usr/bin/env bash
# Checks the translations the way CI does:
#   - the template po/velloran.pot is current: extracted anew from the sources, it differs in
#     nothing but its POT-Creation-Date (after a change of a text, run
#     `cmake --build --preset dev --target pot` and commit the template and the catalogues);
#   - every catalogue in po/ compiles with msgfmt --check (placeholders, plural forms, header);
#   - German, the first translation, has no untranslated and no fuzzy entry.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

bash tools/update-pot.sh "$work/velloran.pot"
strip_date() { grep -v '^"POT-Creation-Date: ' "$1"; }
if ! diff -u <(strip_date po/velloran.pot) <(strip_date "$work/velloran.pot") >"$work/diff"; then
    echo "check-translations: po/velloran.pot is out of date with the sources:"
    cat "$work/diff"
    echo "check-translations: run 'cmake --build --preset dev --target pot' and commit po/"
    status=1
fi

for po in po/*.po; do
    if ! msgfmt --check -o /dev/null "$po"; then
        echo "check-translations: $po does not compile"
        status=1
    fi
done

for language in de; do
    untranslated=$(msgattrib --untranslated --no-obsolete "po/$language.po" | grep -c '^msgid ' || true)
    fuzzy=$(msgattrib --only-fuzzy --no-obsolete "po/$language.po" | grep -c '^msgid ' || true)
    # Each count includes the header's empty msgid when there are entries at all.
    untranslated=$((untranslated > 0 ? untranslated - 1 : 0))
    fuzzy=$((fuzzy > 0 ? fuzzy - 1 : 0))
    if [ "$untranslated" -ne 0 ] || [ "$fuzzy" -ne 0 ]; then
        echo "check-translations: po/$language.po has $untranslated untranslated and $fuzzy fuzzy entries:"
        msgattrib --untranslated --no-obsolete "po/$language.po" | grep -A1 '^msgid ' | tail -n +3 | grep -v '^--$'
        msgattrib --only-fuzzy --no-obsolete "po/$language.po" | grep -A1 '^msgid ' | tail -n +3 | grep -v '^--$'
        status=1
    fi
done

[ $status -eq 0 ] && echo "check-translations: the template is current, every catalogue compiles, German is complete"
exit $status
