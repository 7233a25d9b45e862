#!/usr/bin/env bash
# Many small files: velloran-cli against GNU shred, and the memory a large tree takes.
#
#   bench/many_files.sh                          # builds the release velloran-cli
#   CLI=/path/to/velloran-cli bench/many_files.sh
#   FILES=10000 TREE_FILES=1000000 bench/many_files.sh
#   FILES=0 TREE_MODE=walk bench/many_files.sh   # only the tree, of empty files, not deleted
#
# Needs root (an ext4 loop image, so that the disk is a real file system and nothing of this
# machine's is touched). First: FILES files of 4 KiB in one folder, 1 pass and deletion, timed
# for `velloran-cli -n1 -u -r` on the folder and for `shred -n1 -u` on the same files, with the
# page cache dropped and the image synced before each; both keep each name's renames on the disk
# before the unlink. Then: a tree of TREE_FILES one-byte files in folders of 1,000, overwritten
# and deleted by `velloran-cli -n1 -u -r -q`, its peak memory (maximum resident set) from
# /usr/bin/time. On a slow disk every file's flush makes that take hours for a million files:
# TREE_MODE=walk makes the files empty and leaves out the deletion, so that the same two walks and
# the same per-file checks run without a write (each empty file is reported, and the exit status
# is 1).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
files=${FILES:-10000}
tree_files=${TREE_FILES:-1000000}
[ "$(id -u)" -eq 0 ] || { echo "needs root for the loop image" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

if [ -z "${CLI:-}" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$root/build/release" --target velloran-cli >/dev/null
    CLI=$root/build/release/cli/velloran-cli
fi

work=$(mktemp -d)
cleanup() {
    umount "$work/mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Room for the tree's inodes: one per file plus the folders.
truncate -s 4G "$work/ext4.img"
mkfs.ext4 -q -F -N $((tree_files + tree_files / 1000 + 20000)) "$work/ext4.img"
mkdir "$work/mnt"
mount -o loop "$work/ext4.img" "$work/mnt"
mnt=$work/mnt

make_folder() {
    mkdir "$1"
    python3 - "$1" "$2" "$3" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = os.urandom(size)
for i in range(count):
    with open(os.path.join(folder, "file-%07d" % i), "wb") as f:
        f.write(data)
PY
}
settle() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

tree_mode=${TREE_MODE:-delete}
if [ "$files" -gt 0 ]; then
make_folder "$mnt/v" "$files" 4096
make_folder "$mnt/s" "$files" 4096
settle
velloran=$(seconds "$CLI" -n1 -u -q -r "$mnt/v")
settle
shred_time=$(seconds bash -c 'cd "$1" && exec shred -n1 -u -- *' _ "$mnt/s")
[ ! -e "$mnt/v" ] || { echo "velloran-cli left the folder" >&2; exit 1; }
[ -z "$(ls -A "$mnt/s")" ] || { echo "shred left files" >&2; exit 1; }
printf '%d files of 4 KiB, 1 pass, delete, ext4 loop image:\n' "$files"
printf '  velloran-cli -n1 -u -r  %8.2f s\n' "$velloran"
printf '  shred -n1 -u            %8.2f s\n' "$shred_time"
printf '  ratio velloran / shred  %8.3f\n' "$(echo "$velloran / $shred_time" | bc -l)"
fi

mkdir "$mnt/tree"
python3 - "$mnt/tree" "$tree_files" "$tree_mode" <<'PY'
import os, sys
top, count, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = b"" if mode == "walk" else b"x"
for i in range(count):
    if i % 1000 == 0:
        folder = os.path.join(top, "folder-%05d" % (i // 1000), "inner")
        os.makedirs(folder)
    fd = os.open(os.path.join(folder, "f%07d" % i), os.O_WRONLY | os.O_CREAT, 0o644)
    os.write(fd, data)
    os.close(fd)
PY
settle
delete=(-u)
[ "$tree_mode" = walk ] && delete=()
/usr/bin/time -f '%M %e' -o "$work/time" "$CLI" -n1 "${delete[@]}" -q -r "$mnt/tree" 2>/dev/null ||
    [ "$tree_mode" = walk ]
# A non-zero exit puts a line of its own before the figures.
read -r peak elapsed < <(tail -n1 "$work/time")
printf '%d files in a tree (%s), 1 pass: peak memory %.1f MiB, %s s\n' \
    "$tree_files" "$tree_mode" "$(echo "$peak / 1024" | bc -l)" "$elapsed"
