# Sourced by the storage tests that make file systems on loop images: the checks that this machine
# can make them, a work folder, new_image, the marker file, the tally of failures, and a cleanup at
# exit that stops what the test started, unmounts, lets the loop devices go and removes the
# folder. Only the images made here are ever written to.
#
# Usage: . loop_images.sh NAME   (the work folder is velloran-NAME.XXXXXX under TMPDIR or /tmp)
# Exits 77, which ctest counts as skipped, when not root or when there are no loop devices.
# Sets: work, marker, marker_repeats, failures, rows, and the arrays the cleanup reads: loops,
# inner_loops (loop devices over files inside another image), mounts, children (process ids).

readonly skip=77

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to make and mount loop images"
    exit $skip
fi
if ! command -v losetup >/dev/null || [ ! -e /dev/loop-control ]; then
    echo "SKIP: no loop devices on this machine"
    exit $skip
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velloran-${1:?usage: . loop_images.sh NAME}.XXXXXX")
loops=()
inner_loops=()
mounts=()
children=()

# Newest first, so that an overlay goes before the file system under it. Loop devices over files
# inside another image are let go between the two rounds, so that the image under them can be
# unmounted.
unmount_all() {
    local i round
    for round in 1 2; do
        for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
            mountpoint -q "${mounts[$i]}" && umount "${mounts[$i]}" 2>/dev/null
        done
        for loop in "${inner_loops[@]}"; do
            losetup -d "$loop" 2>/dev/null
        done
    done
}

cleanup() {
    for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    unmount_all
    for loop in "${loops[@]}"; do
        losetup -d "$loop" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The marker fills a file; each copy of it left in an image is a copy of the old contents.
marker="VELLORAN-MARKER-$RANDOM$RANDOM-"
readonly marker
readonly marker_repeats=8192
failures=0
rows=()

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# new_image NAME SIZE MKFS... : a fresh sparse loop image with a file system, mounted at
# $work/NAME (with $mount_options when set), which lands in $mounted and its image in
# $image_of_mount; fails, saying why, when it cannot be made. (Not called in a subshell, so that
# the cleanup learns about every loop device and mount.)
new_image() {
    local name=$1 size=$2
    shift 2
    local image="$work/$name.img" mount="$work/$name" loop
    if ! command -v "$1" >/dev/null; then
        echo "skipped $name: $1 is not installed"
        return 1
    fi
    truncate -s "$size" "$image"
    loop=$(losetup -f --show "$image") || { echo "skipped $name: no free loop device"; return 1; }
    loops+=("$loop")
    "$@" "$loop" >/dev/null 2>&1 || { echo "skipped $name: $1 failed"; return 1; }
    mkdir -p "$mount"
    mount ${mount_options:+-o "$mount_options"} "$loop" "$mount" 2>/dev/null ||
        { echo "skipped $name: the kernel cannot mount it"; return 1; }
    mounts+=("$mount")
    mounted=$mount
    image_of_mount=$image
}

# write_marker_file FILE: the marker, marker_repeats times, on the disk (not only in the page
# cache); with nocow=yes the file is made without copy on write first.
write_marker_file() {
    local file=$1
    : >"$file"
    [ "${nocow:-}" = yes ] && chattr +C "$file"
    for ((i = 0; i < marker_repeats; i++)); do printf '%s' "$marker"; done >>"$file"
    # This file system only: a global sync would wait for every image's backing file too.
    sync -f "$file"
}

count_markers() {
    grep -aoF "$marker" "$1" | wc -l
}

# finish LINE...: prints the lines (the table's heading) and the rows, then ends the test: exit 1
# when any check failed.
finish() {
    echo
    printf '%s\n' "$@" "${rows[@]}"
    echo
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
