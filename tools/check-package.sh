#!/usr/bin/env bash
# Makes the two Debian packages from the release preset, velloran-cli (the command, without Qt)
# and velloran (the window, which depends on it), and checks them the way Debian and a user
# would: their contents, lintian, the AppStream file, the desktop entry and the manual pages; that
# velloran-cli's package and binary need no Qt; then installs velloran-cli alone and runs it from
# PATH, adds the window and runs it, removes the window (velloran-cli stays and works), removes
# velloran-cli and checks that nothing of either is left.
#
#   tools/check-package.sh
#
# The packages are made from the release build that ./test.sh tests: after it, nothing is built
# again here (run alone, it builds that tree, tests included). Needs root or sudo (it installs the
# packages it needs and the packages themselves). Refuses to run when either is installed
# already, so that it never removes an installation it did not make.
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

for package in velloran velloran-cli; do
    if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -x installed >/dev/null; then
        fail "$package is installed on this machine already; remove it first" \
            "(apt-get remove velloran velloran-cli)"
    fi
done

step "building the packages"
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/*.deb
cpack --preset release
debs=(build/release/*.deb)
[ ${#debs[@]} -eq 2 ] || fail "expected two packages, found: ${debs[*]}"
version=$(dpkg-deb -f "${debs[0]}" Version)
arch=$(dpkg --print-architecture)
deb=$(realpath "build/release/velloran_${version}_${arch}.deb" 2>/dev/null) ||
    fail "no build/release/velloran_${version}_${arch}.deb: $(ls build/release/*.deb)"
cli_deb=$(realpath "build/release/velloran-cli_${version}_${arch}.deb" 2>/dev/null) ||
    fail "no build/release/velloran-cli_${version}_${arch}.deb: $(ls build/release/*.deb)"
for package in "$cli_deb" "$deb"; do
    [ "$(dpkg-deb -f "$package" Version)" = "$version" ] ||
        fail "$(basename "$package") has version $(dpkg-deb -f "$package" Version), not $version"
    echo "check-package: $(basename "$package"), $(stat -c %s "$package") bytes"
done

work=$(mktemp -d)
installed=()
window_pid=
cleanup() {
    [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null || true
    # A check that failed halfway must not leave the packages on the machine.
    if [ ${#installed[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y "${installed[@]}" \
            >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The paths a package installs as dpkg records them: without the leading dot, without a trailing
# slash; fails unless each of the wanted ones is there and nothing lies outside /usr.
paths_of() {
    local package=$1 list=$2
    shift 2
    dpkg-deb -c "$package" | tee "$list.contents"
    awk '{ print $6 }' "$list.contents" | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' >"$list"
    awk '$1 !~ /^d/ { print $6 }' "$list.contents" | sed -e 's|^\./|/|' >"$list.files"
    for wanted in "$@"; do
        grep -qx "$wanted" "$list" || fail "$(basename "$package") lacks $wanted"
    done
    if grep -v '^/usr\(/\|$\)' "$list"; then
        fail "$(basename "$package") installs outside /usr (above)"
    fi
}

step "contents"
id=example.velloran.Velloran
paths_of "$cli_deb" "$work/cli_paths" \
    /usr/bin/velloran-cli \
    /usr/share/man/man1/velloran-cli.1.gz \
    /usr/share/bash-completion/completions/velloran-cli \
    /usr/share/doc/velloran-cli/copyright \
    /usr/share/doc/velloran-cli/changelog.gz
paths_of "$deb" "$work/window_paths" \
    /usr/bin/velloran \
    /usr/share/applications/$id.desktop \
    /usr/share/metainfo/$id.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/$id.svg \
    /usr/share/icons/hicolor/48x48/apps/$id.png \
    /usr/share/man/man1/velloran.1.gz \
    /usr/share/kio/servicemenus/velloran-overwrite.desktop \
    /usr/share/nemo/actions/velloran-overwrite.nemo_action \
    /usr/share/nautilus-python/extensions/velloran.py \
    /usr/share/caja-python/extensions/velloran.py \
    /usr/share/nemo-python/extensions/velloran.py \
    /usr/share/thunarx-python/extensions/velloran.py \
    /usr/share/Thunar/sendto/velloran-overwrite.desktop \
    /usr/share/file-manager/actions/velloran-overwrite.desktop \
    /usr/share/file-manager/actions/velloran-empty-trash.desktop \
    /usr/share/doc/velloran/copyright \
    /usr/share/doc/velloran/changelog.gz \
    /usr/share/doc/velloran/readme.txt
# Each file in one package only: the window's package brings velloran-cli by depending on it.
shared=$(comm -12 <(sort "$work/cli_paths.files") <(sort "$work/window_paths.files"))
[ -z "$shared" ] || fail "files in both packages:"$'\n'"$shared"

step "dependencies"
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
window_depends=$(dpkg-deb -f "$deb" Depends)
echo "velloran-cli depends on: $cli_depends"
echo "velloran depends on: $window_depends"
if grep -Eiq 'qt|libx11|libxcb|libgl|libfontconfig' <<<"$cli_depends"; then
    fail "velloran-cli's package pulls in graphical libraries: $cli_depends"
fi
grep -q "velloran-cli (= $version)" <<<"$window_depends" ||
    fail "velloran does not depend on velloran-cli (= $version): $window_depends"
grep -qi 'libqt6widgets' <<<"$window_depends" ||
    fail "velloran does not depend on Qt's widgets library: $window_depends"

step "lintian"
lintian --fail-on error,warning --display-info "$cli_deb" "$deb" ||
    fail "lintian reports errors or warnings"

step "AppStream, desktop entry and manual pages"
dpkg-deb -x "$cli_deb" "$work/root"
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo file"
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo file has no release $version"
desktop-file-validate "$work/root/usr/share/applications/$id.desktop" ||
    fail "desktop-file-validate rejects the desktop entry"
desktop-file-validate "$work/root/usr/share/Thunar/sendto/velloran-overwrite.desktop" ||
    fail "desktop-file-validate rejects Thunar's Send To entry"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | groff -man -ww -z 2>&1) ||
        fail "groff cannot render $(basename "$page")"
    [ -z "$warnings" ] || fail "groff warns about $(basename "$page"):"$'\n'"$warnings"
done

# Every path of the packages that is not on the machine yet must be gone again after the removal.
cat "$work/cli_paths" "$work/window_paths" | while IFS= read -r path; do
    [ -e "$path" ] || echo "$path"
done >"$work/new_paths"

step "installing velloran-cli alone"
installed=(velloran-cli)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "$cli_deb"
check_cli() {
    [ "$(command -v velloran-cli)" = /usr/bin/velloran-cli ] || fail "velloran-cli is not on PATH"
    cli_version=$(velloran-cli --version) || fail "velloran-cli --version failed"
    echo "velloran-cli --version: $cli_version"
    [[ $cli_version == "velloran-cli $version"* ]] ||
        fail "velloran-cli --version says '$cli_version', the package is $version"
    printf 'secret' >"$work/target"
    # 3: done, but this machine's storage may keep old copies elsewhere.
    velloran-cli -n1 -u "$work/target" || [ $? -eq 3 ] ||
        fail "velloran-cli from PATH did not overwrite a file"
    [ ! -e "$work/target" ] || fail "velloran-cli -u left its file"
}
check_cli
libraries=$(ldd /usr/bin/velloran-cli)
echo "$libraries"
if grep -Eiq 'libQt|libX|libxcb|libGL' <<<"$libraries"; then
    fail "velloran-cli loads graphical libraries"
fi
[ "$(man -w velloran-cli)" = /usr/share/man/man1/velloran-cli.1.gz ] ||
    fail "man does not find velloran-cli(1)"
bash tools/check-completion.sh || fail "the installed bash completion does not complete"

step "installing the window"
installed=(velloran velloran-cli)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "$deb"
[ "$(command -v velloran)" = /usr/bin/velloran ] || fail "velloran is not on PATH"
# Help > Read me 1st falls back on the read-me in the documentation folder compiled into the
# window (a Qt string literal, stored as UTF-16); it has to be the folder the package puts it in.
[ -f /usr/share/doc/velloran/readme.txt ] || fail "no read-me in /usr/share/doc/velloran"
# grep reads to the end: with pipefail, grep -q would leave early and fail strings with SIGPIPE.
strings -e l /usr/bin/velloran | grep -x /usr/share/doc/velloran >/dev/null ||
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

not_installed() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || echo not-installed)
    [ "$status" = not-installed ] || fail "dpkg still knows $1 after its removal: $status"
}

step "removing the window; velloran-cli stays"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y velloran
installed=(velloran-cli)
not_installed velloran
[ ! -e /usr/bin/velloran ] || fail "/usr/bin/velloran is still there"
check_cli

step "removing velloran-cli"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y velloran-cli
installed=()
not_installed velloran-cli
left=$(while IFS= read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$work/new_paths")
[ -z "$left" ] || fail "left behind after the removal:"$'\n'"$left"

echo "check-package: PASS: $(basename "$cli_deb") (no Qt) and $(basename "$deb") build, pass" \
    "their checks, install, run and remove cleanly"
