#!/usr/bin/env bash
# Builds the Debian package from the release preset and checks it the way Debian and a user would:
# its contents, lintian, the AppStream file, the desktop entry and the manual pages; then installs
# it on this machine, runs both programs from PATH, tries the bash completion, removes the package
# and checks that nothing of it is left.
#
#   tools/check-package.sh
#
# Needs root or sudo (it installs the packages it needs and the package itself). Refuses to run when
# velloran is installed already, so that it never removes an installation it did not make.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-package: FAIL: $*" >&2
    exit 1
}
step() {
    echo "=== $*"
}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

bash tools/install-deps.sh --package

if dpkg-query -W -f='${db:Status-Status}' velloran 2>/dev/null | grep -qx installed; then
    fail "velloran is installed on this machine already; remove it first (apt-get remove velloran)"
fi

step "building the package"
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/velloran_*.deb
cpack --preset release
debs=(build/release/velloran_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, found: ${debs[*]}"
deb=$(realpath "${debs[0]}")
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "velloran_${version}_${arch}.deb" ] ||
    fail "the package is called $(basename "$deb"), not velloran_${version}_${arch}.deb"
echo "check-package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

work=$(mktemp -d)
installed=false
window_pid=
cleanup() {
    [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null || true
    # A check that failed halfway must not leave the package on the machine.
    if $installed; then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y velloran >/dev/null 2>&1 ||
            true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

step "contents"
dpkg-deb -c "$deb" | tee "$work/contents"
# The paths as dpkg records them: without the leading dot, without a trailing slash.
awk '{ print $6 }' "$work/contents" | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' >"$work/paths"
id=example.velloran.Velloran
for wanted in \
    /usr/bin/velloran \
    /usr/bin/velloran-cli \
    /usr/share/applications/$id.desktop \
    /usr/share/metainfo/$id.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/$id.svg \
    /usr/share/icons/hicolor/48x48/apps/$id.png \
    /usr/share/man/man1/velloran.1.gz \
    /usr/share/man/man1/velloran-cli.1.gz \
    /usr/share/bash-completion/completions/velloran-cli \
    /usr/share/doc/velloran/copyright \
    /usr/share/doc/velloran/changelog.gz; do
    grep -qx "$wanted" "$work/paths" || fail "the package lacks $wanted"
done
if grep -v '^/usr\(/\|$\)' "$work/paths"; then
    fail "the package installs outside /usr (above)"
fi

step "lintian"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reports errors or warnings"

step "AppStream, desktop entry and manual pages"
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo file"
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo file has no release $version"
desktop-file-validate "$work/root/usr/share/applications/$id.desktop" ||
    fail "desktop-file-validate rejects the desktop entry"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | groff -man -ww -z 2>&1) ||
        fail "groff cannot render $(basename "$page")"
    [ -z "$warnings" ] || fail "groff warns about $(basename "$page"):"$'\n'"$warnings"
done

step "installing"
# Every path of the package that is not on the machine yet must be gone again after the removal.
while IFS= read -r path; do
    [ -e "$path" ] || echo "$path"
done <"$work/paths" >"$work/new_paths"
installed=true
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "$deb"

[ "$(command -v velloran-cli)" = /usr/bin/velloran-cli ] || fail "velloran-cli is not on PATH"
[ "$(command -v velloran)" = /usr/bin/velloran ] || fail "velloran is not on PATH"
cli_version=$(velloran-cli --version) || fail "velloran-cli --version failed"
echo "velloran-cli --version: $cli_version"
[[ $cli_version == "velloran-cli $version"* ]] ||
    fail "velloran-cli --version says '$cli_version', the package is $version"
# Help > Read me 1st falls back on the read-me in the documentation folder compiled into the
# window (a Qt string literal, stored as UTF-16); it has to be the folder the package puts it in.
[ -f /usr/share/doc/velloran/readme.txt ] || fail "no read-me in /usr/share/doc/velloran"
strings -e l /usr/bin/velloran | grep -qx /usr/share/doc/velloran ||
    fail "the window does not look for its read-me in /usr/share/doc/velloran"
window_version=$(velloran --version) || fail "velloran --version failed"
echo "velloran --version: $window_version"
[[ $window_version == *" $version" ]] ||
    fail "velloran --version says '$window_version', the package is $version"
# The window loads its libraries and stays up (on Qt's offscreen platform, as CI has no display)
# until it is ended here.
QT_QPA_PLATFORM=offscreen velloran >"$work/window.log" 2>&1 &
window_pid=$!
sleep 3
kill -0 "$window_pid" 2>/dev/null ||
    fail "velloran ended at once:"$'\n'"$(cat "$work/window.log")"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=
echo "velloran: the window started from PATH"
[ "$(man -w velloran-cli)" = /usr/share/man/man1/velloran-cli.1.gz ] ||
    fail "man does not find velloran-cli(1)"
bash tools/check-completion.sh || fail "the installed bash completion does not complete"

step "removing"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y velloran
installed=false
status=$(dpkg-query -W -f='${db:Status-Status}' velloran 2>/dev/null || echo not-installed)
[ "$status" = not-installed ] || fail "dpkg still knows velloran after the removal: $status"
left=$(while IFS= read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$work/new_paths")
[ -z "$left" ] || fail "left behind after the removal:"$'\n'"$left"

echo "check-package: PASS: $(basename "$deb") builds, passes its checks, installs, runs and" \
    "removes cleanly"
