#!/bin/sh
# Measures the solver's state search against the plain baseline (trasa-states-baseline) as whole processes
# on the serpentine tracks, plain and with the trace to /dev/null: elapsed seconds and peak memory of each,
# runs of the two interleaved (A B A B), each pinned to one core.
# Usage: bench/state-search-figures.sh BUILD_DIR [CORE] [RUNS] [SIDES] [LANES]
set -eu
build=$1
core=${2:-0}
runs=${3:-2}
sides=${4:-"200 300"}
lanes=${5:-"5 7 10 15"}
solve="$build/bin/trasa-solve"
baseline="$build/bin/trasa-states-baseline"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM

# One run: "seconds kilobytes".
measure() {
    /usr/bin/time -f '%e %M' -o "$dir/time" taskset -c "$core" "$@" >/dev/null 2>&1 || true
    cat "$dir/time"
}

printf '%-9s %-6s %9s %9s %7s %10s %10s %6s %8s\n' map trace base_s solve_s ratio base_MB solve_MB memory B/state
for side in $sides; do
    for lane in $lanes; do
        map="$dir/s${side}_$lane.txt"
        "$baseline" --serpentine "$side" "$lane" "$map"
        states=$("$solve" --search states --json - "$map" /dev/null | sed 's/.*"states":\([0-9]*\).*/\1/')
        for trace in no yes; do
            flag=
            [ "$trace" = yes ] && flag=--trace
            : >"$dir/base"
            : >"$dir/solve"
            i=0
            while [ "$i" -lt "$runs" ]; do
                measure "$baseline" $flag "$map" /dev/null >>"$dir/base"
                measure "$solve" --search states $flag "$map" /dev/null >>"$dir/solve"
                i=$((i + 1))
            done
            # The median of the runs (the lower middle one of an even number).
            median() { sort -n -k"$2" "$1" | awk -v k="$2" '{v[NR]=$k} END {print v[int((NR+1)/2)]}'; }
            bs=$(median "$dir/base" 1)
            ss=$(median "$dir/solve" 1)
            bm=$(median "$dir/base" 2)
            sm=$(median "$dir/solve" 2)
            awk -v m="s${side}_$lane" -v t="$trace" -v bs="$bs" -v ss="$ss" -v bm="$bm" -v sm="$sm" -v n="$states" \
                'BEGIN {printf "%-9s %-6s %9.2f %9.2f %6.1fx %10.0f %10.0f %5.2fx %8.1f\n", m, t, bs, ss, bs/ss, bm/1024, sm/1024, bm/sm, sm*1024/n}'
        done
    done
done
