#!/usr/bin/env bash
# Empties a user's trash on real file systems made on loop images: a home trash on one ext4 image
# (XDG_DATA_HOME points into it) and a per-volume .Trash-UID on another. Each item is a file full
# of a marker, a folder of them, a name that is not UTF-8, a file without its .trashinfo, a
# .trashinfo without its file, a link to a file outside the trash, and an immutable file that
# cannot be erased. Afterwards the images are unmounted and scanned: no copy of the thrown-away
# marker may be left, nor of the old paths the .trashinfo files held; the immutable item stays
# whole with its .trashinfo and the run exits 1 naming it; what the link led to is untouched. A
# "no" to the question changes nothing.
#
# Usage: trash.sh VELLORAN_CLI
# Needs root and loop devices (exits 77, which ctest counts as skipped, otherwise). Only the
# images this script makes are ever written to.
set -uo pipefail

cli=${1:?usage: trash.sh VELLORAN_CLI}

# The command empties every trash folder of the user on every mounted file system: a trash of
# root's outside this test's images would be emptied too, so the test does not run beside one.
while read -r top; do
    top=$(printf '%b' "$top")
    for candidate in "$top/.Trash-$(id -u)" "$top/.Trash/$(id -u)"; do
        if [ -e "$candidate" ]; then
            echo "SKIP: a trash folder of this user exists outside the test's images: $candidate"
            exit 77
        fi
    done
done < <(findmnt -rn -o TARGET)

# shellcheck source=tests/storage/loop_images.sh
. "${BASH_SOURCE%/*}/loop_images.sh" trash

uid=$(id -u)
# The marker fills what is thrown away; kept fills what must survive (the immutable item and the
# file a link in the trash leads to); the paths are what the .trashinfo files say.
kept="VELLORAN-KEPT-$RANDOM$RANDOM-"
oldpath="/home/velloran-old-path-$RANDOM$RANDOM"

new_image home 64M mkfs.ext4 -q || { echo "SKIP: no ext4 image"; exit 77; }
home_mount=$mounted home_image=$image_of_mount
new_image volume 64M mkfs.ext4 -q || { echo "SKIP: no second ext4 image"; exit 77; }
volume_mount=$mounted volume_image=$image_of_mount

home_trash="$home_mount/data/Trash"
volume_trash="$volume_mount/.Trash-$uid"
mkdir -p "$home_trash/files" "$home_trash/info" "$volume_trash/files" "$volume_trash/info"
chmod 700 "$volume_trash"

# throw TRASH NAME: a marker file put in the trash with its .trashinfo.
throw() {
    write_marker_file "$1/files/$2"
    printf '[Trash Info]\nPath=%s/%s\nDeletionDate=2026-01-01T00:00:00\n' "$oldpath" "$2" \
        >"$1/info/$2.trashinfo"
}

throw "$home_trash" "plain file"
throw "$home_trash" "$(printf 'not utf-8 \xff\xfe name')"
mkdir -p "$home_trash/files/folder/inner"
write_marker_file "$home_trash/files/folder/inner/deep file"
write_marker_file "$home_trash/files/folder/top file"
printf '[Trash Info]\nPath=%s/folder\n' "$oldpath" >"$home_trash/info/folder.trashinfo"
printf '4096 1700000000 folder\n' >"$home_trash/directorysizes"
write_marker_file "$home_trash/files/no trashinfo"
printf '[Trash Info]\nPath=%s/lone\n' "$oldpath" >"$home_trash/info/lone.trashinfo"
throw "$volume_trash" "volume file"

# What must survive: an immutable item (its .trashinfo names it apart from the others), and the
# file a link in the trash leads to.
for ((i = 0; i < marker_repeats; i++)); do printf '%s' "$kept"; done >"$home_trash/files/immutable"
printf '[Trash Info]\nPath=/home/kept/immutable\n' >"$home_trash/info/immutable.trashinfo"
chattr +i "$home_trash/files/immutable" || { echo "SKIP: chattr +i refused"; exit 77; }
for ((i = 0; i < marker_repeats; i++)); do printf '%s' "$kept"; done >"$volume_mount/outside"
ln -s "$volume_mount/outside" "$volume_trash/files/link out"
ln -s "$volume_mount/outside" "$volume_trash/info/link out.trashinfo"
sync -f "$home_trash" && sync -f "$volume_trash"

before_home=$(find "$home_trash" | sort)
before_volume=$(find "$volume_trash" | sort)
out="$work/out.txt"

echo "== a no to the question"
echo n | XDG_DATA_HOME="$home_mount/data" "$cli" --empty-trash >"$out" 2>&1
status=$?
cat "$out"
[ "$status" -eq 1 ] || fail "answered no: exit $status, not 1"
grep -q "items (" "$out" || fail "the question does not say how many items of what size"
grep -qF "$home_trash (" "$out" && grep -qF "$volume_trash (" "$out" ||
    fail "the question does not name both trash folders"
grep -q "cannot be restored" "$out" || fail "the question does not say the items cannot be restored"
[ "$(find "$home_trash" | sort)" = "$before_home" ] && [ "$(find "$volume_trash" | sort)" = "$before_volume" ] ||
    fail "answered no, but the trash changed"

echo "== emptied with -f"
XDG_DATA_HOME="$home_mount/data" "$cli" --empty-trash -f -n 1 >"$out" 2>&1
status=$?
cat "$out"
[ "$status" -eq 1 ] || fail "an immutable item stayed: exit $status, not 1"
grep -q "files/immutable: left in the trash" "$out" || fail "the item left is not named"

left_home=$(cd "$home_trash" && find . -mindepth 1 | sort | tr '\n' ' ')
left_volume=$(cd "$volume_trash" && find . -mindepth 1 | sort | tr '\n' ' ')
expected_home="./directorysizes ./files ./files/immutable ./info ./info/immutable.trashinfo "
[ "$left_home" = "$expected_home" ] || fail "home trash holds: $left_home"
[ "$left_volume" = "./files ./info " ] || fail "volume trash holds: $left_volume"
[ -s "$home_trash/directorysizes" ] && fail "directorysizes still lists the folder gone"
grep -qF "$kept" "$volume_mount/outside" || fail "the file a link in the trash led to was changed"
chattr -i "$home_trash/files/immutable"

unmount_all
rows+=("$(printf '%-8s %-24s %-12s %-10s %-10s' image "thrown-away markers" "old paths" kept "exit")")
for image in "$home_image" "$volume_image"; do
    markers=$(count_markers "$image")
    paths=$(grep -aoF "$oldpath" "$image" | wc -l)
    kept_copies=$(grep -aoF "$kept" "$image" | wc -l)
    name=$(basename "$image" .img)
    rows+=("$(printf '%-8s %-24s %-12s %-10s %-10s' "$name" "$markers" "$paths" "$kept_copies" "$status")")
    [ "$markers" -eq 0 ] || fail "$name: $markers copies of the thrown-away marker left"
    [ "$paths" -eq 0 ] || fail "$name: $paths copies of the old paths left"
    [ "$kept_copies" -ge "$marker_repeats" ] || fail "$name: what had to stay lost copies ($kept_copies)"
done

finish "The trash emptied on two ext4 images (home trash, .Trash-$uid), then scanned unmounted:"
