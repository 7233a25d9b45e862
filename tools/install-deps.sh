#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Velloran need, skipping the
# ones already there. Safe to run again; uses sudo when not run as root.
#
#   install-deps.sh [--package] [--arm64] [--format]
#
# The first start of ./run.sh goes without the extras: --package installs what building and
# checking the Debian package takes (tools/check-package.sh), --arm64 the cross compiler for
# 64-bit Arm and qemu-user, which runs its programs here (tools/cross-build-arm64.sh), --format
# clang-format (tools/check-format.sh).
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils imagemagick
    openbox dbus dbus-x11 at-spi2-core python3-pyatspi fonts-dejavu-core
    coreutils util-linux locales
    # the translations: xgettext, msgfmt and msgmerge; Qt's own texts (Yes, No, the file dialog)
    # in the user's language, which the window loads at start
    gettext qt6-translations-l10n
    # strace: the test that every rename round reaches the disk before the unlinks, and the
    # free-space test that makes a disk answer EIO by injecting it into a system call
    strace
    # the file systems the storage tests make on loop images
    e2fsprogs btrfs-progs xfsprogs dosfstools
    # the report's JSON, its schema check, and reading its PDF back as text and as a picture
    nlohmann-json3-dev python3-jsonschema poppler-utils
    # the file managers' extensions loaded with their real libraries, and Thunar's Send To entry
    # checked
    python3-gi python3-nautilus gir1.2-nautilus-4.0 python3-caja gir1.2-caja-2.0 desktop-file-utils
    # the trash's item in Nemo's and Thunar's extensions, loaded with their libraries (not the file
    # managers)
    gir1.2-nemo-3.0 gir1.2-thunarx-3.0
)
for extra in "$@"; do
    case $extra in
        # dpkg-shlibdeps (dpkg-dev) works out the package's dependencies; the rest check the result.
        --package) packages+=(dpkg-dev lintian appstream desktop-file-utils groff man-db bash-completion) ;;
        --arm64) packages+=(g++-aarch64-linux-gnu qemu-user) ;;
        --format) packages+=(clang-format) ;;
        *)
            echo "install-deps: unknown option $extra" >&2
            exit 2
            ;;
    esac
done

# A locale whose numbers differ from the C locale's (1.000,5), for the tests that check that both
# programs read and print numbers the user's way, and in German. (The translations alone need no
# generated locale: glibc follows LANGUAGE under the built-in C.UTF-8, though not under C.)
ensure_test_locale() {
    locale -a 2>/dev/null | grep -i '^de_DE\.utf-\?8$' >/dev/null && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    "${sudo[@]}" locale-gen
}

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep 'install ok installed' >/dev/null; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    ensure_test_locale
    exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
ensure_test_locale
