#!/usr/bin/env bash
# Runs velloran-cli on real file systems made on loop images, and checks that what it says about
# the old contents holds: the warning before the run, the relocation report and exit status after
# it, and, once --delete has run and the image is unmounted, how many copies of a marker that the
# file held are still anywhere in the image.
#
# Usage: real_storage.sh VELLORAN_CLI
# Needs root, loop devices, and mkfs.ext4 / mkfs.btrfs / mkfs.xfs (a file system whose tool or
# kernel support is missing is skipped with a reason). Exits 77, which ctest counts as skipped,
# when the machine cannot make loop images at all.
set -uo pipefail

cli=${1:?usage: real_storage.sh VELLORAN_CLI}
# shellcheck source=tests/storage/loop_images.sh
. "${BASH_SOURCE%/*}/loop_images.sh" storage

# XFS refuses file systems under 300 MiB; the image is sparse, so the size costs nothing.
readonly image_size=320M
# Whether the disk under the images is flash: the program then adds its flash warning to file
# systems that otherwise overwrite in place, and, nobody being able to tell where flash writes,
# ends a complete run with exit status 3 as for any storage that may keep the old contents.
host_on_flash() {
    local source disk
    source=$(findmnt -no SOURCE --target "$work" 2>/dev/null) || return 1
    disk=$(lsblk -ndo PKNAME "$source" 2>/dev/null)
    [ -n "$disk" ] || disk=$(basename "$source")
    [ "$(cat "/sys/block/$disk/queue/rotational" 2>/dev/null)" = 0 ]
}
if host_on_flash; then host_flash=yes; else host_flash=no; fi

# run_case NAME EXPECT FILE IMAGE: overwrites FILE once with --delete (without it when keep_file
# is set), unmounts everything and scans IMAGE. EXPECT: "in place" (no warning, exit 0, no marker
# left; on a flash host the flash warning and exit 3) or "not in place" (a warning, exit 3).
run_case() {
    local name=$1 expect=$2 file=$3 image=$4
    local err="$work/$name.stderr" status before after copies
    local delete=--delete
    [ -n "${keep_file:-}" ] && delete=
    "$cli" --passes 1 --pattern 2 $delete "$file" 2>"$err" >/dev/null
    status=$?
    before=$(grep -m1 -o '^warning: .*' "$err" | cut -c10-70)
    after=$(grep '^warning: ' "$err" | sed -n 2p | cut -c10-70)
    [ -z "${keep_file:-}" ] && [ -e "$file" ] && fail "$name: the file is still there after --delete"
    unmount_all
    sync
    copies=$(count_markers "$image")
    rows+=("$name|${before:--}|${after:--}|$status|$copies")

    if [ "$expect" = "in place" ]; then
        local expected_status=0
        if [ "$host_flash" = yes ]; then
            grep -q '^warning: .*flash storage' "$err" || fail "$name: no flash warning"
            expected_status=3
        else
            grep -q '^warning: ' "$err" && fail "$name: warned: $(cat "$err")"
        fi
        [ "$status" -eq "$expected_status" ] ||
            fail "$name: exit status $status, expected $expected_status"
        [ "$copies" -eq 0 ] || fail "$name: $copies copies of the marker left in the image"
    else
        grep -q '^warning: ' "$err" || fail "$name: no warning: $(cat "$err")"
        [ "$status" -eq 3 ] || fail "$name: exit status $status, expected 3"
    fi
}

# One file system per case: the file, what the program must say, and how the image is made.
plain_case() {
    local name=$1 expect=$2
    shift 2
    new_image "$name" "$image_size" "$@" || return 0
    write_marker_file "$mounted/secret.txt"
    run_case "$name" "$expect" "$mounted/secret.txt" "$work/$name.img"
}

plain_case ext4 "in place" mkfs.ext4 -q
mount_options=data=journal plain_case ext4-data-journal "not in place" mkfs.ext4 -q
plain_case btrfs "not in place" mkfs.btrfs -q
nocow=yes plain_case btrfs-nocow "in place" mkfs.btrfs -q
plain_case xfs "in place" mkfs.xfs -q

# Overlay over ext4: the file is in the lower layer, so overwriting it through the overlay copies
# it up and the lower original keeps the marker.
if new_image overlay-ext4 "$image_size" mkfs.ext4 -q; then
    mount=$mounted
    mkdir -p "$mount"/{lower,upper,work} "$work/merged"
    write_marker_file "$mount/lower/secret.txt"
    if mount -t overlay overlay \
        -o "lowerdir=$mount/lower,upperdir=$mount/upper,workdir=$mount/work" "$work/merged"; then
        mounts+=("$work/merged")
        run_case overlay-ext4 "not in place" "$work/merged/secret.txt" \
            "$work/overlay-ext4.img"
    else
        echo "skipped overlay-ext4: the kernel cannot mount an overlay"
    fi
fi

# ext4 whose superblock asks for data journaling: the mount's options do not say so, the file
# system's own options file does.
if new_image ext4-journal-default "$image_size" mkfs.ext4 -q; then
    umount "$mounted" && tune2fs -o journal_data "${loops[-1]}" >/dev/null &&
        mount "${loops[-1]}" "$mounted" &&
        write_marker_file "$mounted/secret.txt" &&
        run_case ext4-journal-default "not in place" "$mounted/secret.txt" \
            "$work/ext4-journal-default.img"
fi

# An ext4 image on a loop device whose image file lies on btrfs: the image's blocks are
# copy-on-write, whatever ext4 does inside it.
if new_image btrfs-host "$image_size" mkfs.btrfs -q; then
    host=$mounted
    truncate -s "$image_size" "$host/inner.img"
    if loop=$(losetup -f --show "$host/inner.img"); then
        inner_loops+=("$loop")
        mkfs.ext4 -q "$loop" && mkdir -p "$work/inner" && mount "$loop" "$work/inner" &&
            mounts+=("$work/inner") &&
            write_marker_file "$work/inner/secret.txt" &&
            run_case ext4-on-btrfs-image "not in place" "$work/inner/secret.txt" \
                "$work/btrfs-host.img"
    fi
fi

# Overlays over ext4, one per case: overlay_case NAME EXPECT OPTIONS SETUP, where SETUP runs in
# the merged folder ("@" in OPTIONS stands for the image's folder) and sets target to the file to
# overwrite. The lower layer holds the marker only where the lower original is what is checked.
overlay_case() {
    local name=$1 expect=$2 options=$3 setup=$4 here=$PWD
    new_image "$name" "$image_size" mkfs.ext4 -q || return 0
    local mount=$mounted
    mkdir -p "$mount"/{lower/dir,upper,"up,per",work} "$work/$name-merged"
    if [ "$expect" != "in place" ]; then
        write_marker_file "$mount/lower/secret.txt"
        write_marker_file "$mount/lower/dir/inside.txt"
    fi
    if ! mount -t overlay overlay -o "${options//@/$mount}" "$work/$name-merged"; then
        echo "skipped $name: the kernel cannot mount this overlay"
        return 0
    fi
    mounts+=("$work/$name-merged")
    target=
    cd "$work/$name-merged" && eval "$setup"
    cd "$here" || return 0
    [ -n "$target" ] || { fail "$name: set-up failed"; return 0; }
    run_case "$name" "$expect" "$target" "$work/$name.img"
}
layers="lowerdir=@/lower,upperdir=@/upper,workdir=@/work"
# Copied up under a new name: the lower original keeps its data.
overlay_case overlay-renamed-file "not in place" "$layers" \
    'echo x >>secret.txt && mv secret.txt renamed.txt && target=$PWD/renamed.txt'
# A file in a folder renamed in the merged view, then written to once.
overlay_case overlay-renamed-folder "not in place" "$layers,redirect_dir=on" \
    'mv dir dir2 && echo x >>dir2/inside.txt && target=$PWD/dir2/inside.txt'
# A lower file bind-mounted on its own elsewhere (a mount point cannot be deleted, so only
# overwritten).
keep_file=yes overlay_case overlay-bind-mounted-file "not in place" "$layers" \
    'touch "$work/bound" && mount --bind secret.txt "$work/bound" && mounts+=("$work/bound") &&
     target=$work/bound'
# An upper folder whose name holds a comma (escaped in the options): a new file there is in the
# upper layer only, and overwritten in place.
overlay_case overlay-comma-upper "in place" 'lowerdir=@/lower,upperdir=@/up\,per,workdir=@/work' \
    'write_marker_file new.txt && target=$PWD/new.txt'

# --refuse-unsafe turns "not in place" into a refusal that writes nothing.
if new_image refuse-btrfs "$image_size" mkfs.btrfs -q; then
    mount=$mounted
    write_marker_file "$mount/secret.txt"
    before=$(md5sum <"$mount/secret.txt")
    "$cli" --refuse-unsafe --passes 1 "$mount/secret.txt" 2>"$work/refuse.stderr" >/dev/null
    status=$?
    [ "$status" -eq 2 ] || fail "refuse-unsafe: exit status $status, expected 2"
    [ "$(md5sum <"$mount/secret.txt")" = "$before" ] || fail "refuse-unsafe: the file changed"
    rows+=("btrfs --refuse-unsafe|$(head -c 60 "$work/refuse.stderr" | head -1)|-|$status|-")
fi

# --refuse-unsafe judges every file before the first write: a file whose blocks are its own,
# named before a reflinked copy on the same file system, is not written either.
if new_image refuse-reflink "$image_size" mkfs.xfs -q -m reflink=1; then
    mount=$mounted
    write_marker_file "$mount/own.txt"
    write_marker_file "$mount/shared.txt"
    if cp --reflink=always "$mount/shared.txt" "$mount/copy.txt" 2>/dev/null; then
        before=$(md5sum <"$mount/own.txt")
        "$cli" --refuse-unsafe --passes 1 "$mount/own.txt" "$mount/copy.txt" \
            2>"$work/reflink.stderr" >/dev/null
        status=$?
        [ "$status" -eq 2 ] || fail "refuse-unsafe reflink: exit status $status, expected 2"
        [ "$(md5sum <"$mount/own.txt")" = "$before" ] ||
            fail "refuse-unsafe reflink: the file before the reflinked copy was written"
        rows+=("xfs reflink --refuse-unsafe|$(grep -v '^warning' "$work/reflink.stderr" |
            head -1 | cut -c1-60)|-|$status|-")
    else
        echo "skipped refuse-reflink: this xfs cannot reflink"
    fi
fi

finish "host disk is flash: $host_flash" \
    "file system | before the run | after the run | exit status | marker copies left"
