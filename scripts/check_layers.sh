#!/usr/bin/env bash
# The include graph of the component's layers, computed from the #include "..." lines, and the
# check that every include goes to the same layer or one it is allowed to use.
# Usage: scripts/check_layers.sh [ROOT] (the source tree, by default this one's).
#
# The layers are the folders, from the ground up:
#   base      the records and the bitmap's bytes, the event interface and LoadError, the load
#             options, why a load refused its file, the row geometry, the kernel sets, the export
#             macro
#   platform  file access, the inflater binding, the device-context layer
#   chunks    chunk reading, the chunk store, the chunk loop with its rules
#   decode    from the stored chunks to the bitmap
#   render    drawing a bitmap on a device context, and copying it out as plain rows
#   image     cPNG, the one place that composes the layers
#   com, tools  the Windows server and the command-line tool, on top
# A file's layer is the folder it is in. Prints one line per layer with the layers it includes and
# how often, then every include that goes where its layer may not (or into a folder of the tree
# that is no layer); exits 1 when there is one. The layers may use only those below them, so the
# graph has no cycle.
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

find base image chunks decode render platform com tools -type f \( -name '*.h' -o -name '*.cpp' \) |
    sort | while read -r file; do
    grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" |
        sed -E 's/^[^"]*"([^"]+)".*/\1/' | sed "s|^|$file |" || true
done | awk '
function layer(path) {
    split(path, part, "/")
    return part[1]
}
# The file an include names: relative to the including file when it has no folder, else to the
# root ("../x/y.h" from a header of the tree is "x/y.h").
function resolve(file, inc,    dir) {
    sub(/^(\.\.\/)+/, "", inc)
    if (inc !~ /\//) {
        dir = file
        sub(/\/[^\/]*$/, "", dir)
        return dir "/" inc
    }
    return inc
}
BEGIN {
    order = "base platform chunks decode render image com tools"
    n = split(order, layers, " ")
    may["base"] = "base"
    may["platform"] = "base platform"
    may["chunks"] = "base platform chunks"
    may["decode"] = "base platform chunks decode"
    may["render"] = "base platform render"
    may["image"] = "base platform chunks decode render image"
    may["com"] = "base platform chunks decode render image com"
    may["tools"] = "base platform chunks decode render image tools"
    bad = 0
}
{
    target = resolve($1, $2)
    # Only files of this tree count (a header generated into the build tree is not one of them).
    if ((getline probe < target) < 0) next
    close(target)
    split(target, head, "/")
    if (!(head[1] in may)) {
        wrong[++bad] = "  " $1 " includes " $2 ", which belongs to no layer"
        next
    }
    from = layer($1)
    to = layer(target)
    count[from, to]++
    if ((" " may[from] " ") !~ (" " to " ")) {
        wrong[++bad] = "  " $1 " (" from ") includes " $2 " (" to ")"
    }
}
END {
    print "layer      includes (number of #include lines)"
    for (i = n; i >= 1; i--) {
        line = sprintf("%-10s ->", layers[i])
        for (j = n; j >= 1; j--) {
            if (i != j && count[layers[i], layers[j]] > 0) {
                line = line sprintf(" %s (%d)", layers[j], count[layers[i], layers[j]])
            }
        }
        print line
    }
    if (bad > 0) {
        print "includes that go where their layer may not:"
        for (k = 1; k <= bad; k++) print wrong[k]
        exit 1
    }
    print "no include goes up or sideways"
}'
