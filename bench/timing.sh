# What the timing scripts of bench/ share; they source it.

# require LEAD HINT TOOL...: ends the script with one line, "LEAD TOOL... not found; HINT and
# run again.", when a tool is not on the PATH.
require() {
    local lead=$1 hint=$2
    shift 2
    local missing=() tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "$lead ${missing[*]} not found; $hint and run again." >&2
        exit 1
    fi
}

# median N...: the middle one of whole numbers. Times are microseconds read from bash's own
# clock (EPOCHREALTIME), with no command substitution: timing through a forked `date` would
# add two forks to every figure and pull each ratio towards 1.
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
