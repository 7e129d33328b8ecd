#!/usr/bin/env bash
# Checks that the manual page lists the same subcommands, and for each of them the same options,
# as the tool's --help. Usage: scripts/check_manual.sh TOOL MANPAGE (MANPAGE may be gzipped).
set -euo pipefail

tool="$1"
manpage="$2"

roff() {
    if [[ "$manpage" == *.gz ]]; then gzip -dc "$manpage"; else cat "$manpage"; fi
}

# The long options a help text or a roff fragment names, one a line, sorted.
long_options() {
    sed 's/\\-/-/g' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u || true
}

# The long options of a --help text: the first column of its "Options:" block.
help_options() {
    awk '/^Options:/ { inside = 1; next }
        inside && /^[^ ]/ { inside = 0 }
        inside && $1 ~ /^-/ { print $1 }' | long_options
}

# The subcommands of --help: the first word of each line of its "Subcommands:" block.
help_subcommands() {
    "$tool" --help | awk '/^Subcommands:/ { inside = 1; next }
        inside && /^[^ ]/ { inside = 0 }
        inside && NF { print $1 }' | sort -u
}

# The SYNOPSIS of the manual page, one entry a line (roff's .br ends an entry).
synopsis() {
    roff | awk '/^\.SH SYNOPSIS/ { inside = 1; next }
        /^\.SH/ { inside = 0 }
        inside && /^\.br/ { print line; line = ""; next }
        inside { line = line " " $0 }
        END { if (line != "") print line }'
}

man_subcommands() {
    synopsis | sed 's/\\-/-/g' | awk '{ for (i = 1; i < NF; i++) if ($i == "orvane") print $(i + 1) }' |
        grep -vE -- '^[].[-]' | sort -u || true
}

failures=0
report() {
    echo "manual page and --help differ: $1" >&2
    failures=$((failures + 1))
}

help_subs="$(help_subcommands)"
man_subs="$(man_subcommands)"
if [ -z "$help_subs" ]; then
    report "--help lists no subcommand"
fi
if [ "$help_subs" != "$man_subs" ]; then
    report "subcommands: --help has [$(echo $help_subs)], the manual page [$(echo $man_subs)]"
fi

# The tool's options, top level and per subcommand, against the synopsis entry of each; --help
# itself is documented once, under OPTIONS.
all_help_options=""
top_help="$("$tool" --help | help_options | grep -vx -- '--help' || true)"
# The entry of the top level: ".B orvane" followed by nothing but its options.
top_man="$(synopsis | grep -E '^ *\.B orvane( +\.|$)' | long_options | grep -vx -- '--help' || true)"
if [ "$top_help" != "$top_man" ]; then
    report "options of orvane: --help has [$(echo $top_help)], the manual page [$(echo $top_man)]"
fi
all_help_options+="$top_help"$'\n'
for sub in $help_subs; do
    sub_help="$("$tool" "$sub" --help | help_options | grep -vx -- '--help' || true)"
    sub_man="$(synopsis | sed 's/\\-/-/g' | grep -E "^ *\.B orvane $sub( |$)" | long_options || true)"
    if [ "$sub_help" != "$sub_man" ]; then
        report "options of $sub: --help has [$(echo $sub_help)], the manual page [$(echo $sub_man)]"
    fi
    all_help_options+="$sub_help"$'\n'
done

# Every option the OPTIONS section describes exists, and every option exists there.
described="$(roff | awk '/^\.SH OPTIONS/ { inside = 1; next } /^\.SH/ { inside = 0 }
    inside && prev ~ /^\.TP/ { print } { prev = $0 }' | long_options | grep -vx -- '--help' || true)"
offered="$(echo "$all_help_options" | grep -v '^$' | sort -u || true)"
if [ "$described" != "$offered" ]; then
    report "OPTIONS section describes [$(echo $described)], the tool offers [$(echo $offered)]"
fi
if ! roff | grep '^\.SH EXIT STATUS' >/dev/null; then
    report "the manual page has no EXIT STATUS section"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "manual page matches --help: subcommands $(echo $help_subs)"
