#!/usr/bin/env bash
# The layering of docs/architecture.md, checked: every #include of every C
# and C++ file under ROOT (default: the project) is read, and one that runs
# sideways or upward fails the check, named by file and line.
#
#   bash scripts/check_layers.sh [ROOT]
#
# Each part of the tree may include itself and the parts listed for it
# below, nothing else:
#   platform < interface < link < the modules (ft990, ft736r; never each
#   other) < tools/wire (the radios' side of the line: nothing of the
#   drivers) and tools/hostlib (of the modules, interface/ only) <
#   tools/common (no hostlib) < tools/radiosim (no driver code, no
#   hostlib), tools/kovhost, tools/kovd (never each other). Within kovd
#   the doors (rigctld/, http/, flrig/) include the core and never each
#   other; the core (the folder's own files and ptt/) includes no door;
#   main.cpp puts the doors together. tests/ and bench/ may include
#   anything. An include that names no file of the tree (relative to the
#   file or to ROOT) fails too, unless it is a header the build generates;
#   so does a file of a folder without a row.
# fail() writes to stderr, never to the file being read:
# shellcheck disable=SC2094
set -euo pipefail

root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

declare -A allowed=(
    [platform]="platform"
    [interface]="interface platform"
    [link]="link interface platform"
    [ft990]="ft990 link interface platform"
    [ft736r]="ft736r link interface platform"
    [tools/wire]="tools/wire"
    [tools/hostlib]="tools/hostlib interface"
    [tools/common]="tools/common"
    [tools/radiosim]="tools/radiosim tools/common tools/wire"
    [tools/kovhost]="tools/kovhost tools/common tools/hostlib interface"
    [tools/kovd]="tools/kovd tools/common tools/hostlib tools/wire interface"
    [tools/kovd/rigctld]="tools/kovd/rigctld tools/kovd tools/common tools/hostlib tools/wire interface"
    [tools/kovd/http]="tools/kovd/http tools/kovd tools/common tools/hostlib tools/wire interface"
    [tools/kovd/flrig]="tools/kovd/flrig tools/kovd tools/common tools/hostlib tools/wire interface"
    [tools/kovd/main.cpp]="tools/kovd/main.cpp tools/kovd tools/kovd/rigctld tools/kovd/http
                           tools/kovd/flrig tools/common tools/hostlib tools/wire interface"
)
# Headers the build writes (cmake/*.h.in), and who may include them.
declare -A generated=(
    [kov_version.h]="tools/radiosim tools/kovhost tools/kovd tools/kovd/rigctld tools/kovd/http
                     tools/kovd/flrig tools/kovd/main.cpp"
)

# The lists on one line each, one space apart, as the messages show them.
for key in "${!allowed[@]}"; do
    read -ra words <<<"$(tr '\n' ' ' <<<"${allowed[$key]}")"
    allowed[$key]="${words[*]}"
done
for key in "${!generated[@]}"; do
    read -ra words <<<"$(tr '\n' ' ' <<<"${generated[$key]}")"
    generated[$key]="${words[*]}"
done

# The part a path of the tree belongs to; "" for none. A new folder of code
# comes out as a part of its own, which has no row above until it is given
# one.
part_of() {
    case $1 in
    tests/* | bench/*) echo "${1%%/*}" ;;
    tools/kovd/main.cpp) echo "$1" ;;
    tools/kovd/rigctld/* | tools/kovd/http/* | tools/kovd/flrig/*)
        local rest=${1#tools/kovd/}
        echo "tools/kovd/${rest%%/*}"
        ;;
    tools/kovd/*) echo tools/kovd ;; # the core, the worker, ptt/
    tools/*/*)
        local rest=${1#tools/}
        echo "tools/${rest%%/*}"
        ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
    esac
}

# A path with . and .. taken out, relative to ROOT.
normalise() {
    local -a kept=()
    local piece
    IFS=/ read -ra pieces <<<"$1"
    for piece in "${pieces[@]}"; do
        case $piece in
        "" | .) ;;
        ..) [[ ${#kept[@]} -gt 0 ]] && unset 'kept[${#kept[@]}-1]' ;;
        *) kept+=("$piece") ;;
        esac
    done
    local IFS=/
    echo "${kept[*]}"
}

# True when a file of part $1 may include one of part $2.
may_include() {
    local part
    for part in ${allowed[$1]}; do
        [[ $part == "$2" ]] && return 0
    done
    return 1
}

# True when a file of part $1 may include the generated header $2.
may_include_generated() {
    local part
    for part in ${generated[$2]}; do
        [[ $part == "$1" ]] && return 0
    done
    return 1
}

failures=0
fail() {
    echo "$1:$2: $3" >&2
    failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
    file=${file#./}
    from=$(part_of "$file")
    [[ $from == tests || $from == bench ]] && continue
    if [[ -z $from || -z ${allowed[$from]+set} ]]; then
        fail "$file" 1 "${from:-the top folder} is no part of the layering (give it a row in scripts/check_layers.sh)"
        continue
    fi
    number=0
    while IFS= read -r line || [[ -n $line ]]; do
        number=$((number + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] ||
            continue
        quote=${BASH_REMATCH[1]}
        name=${BASH_REMATCH[2]}
        target=""
        if [[ $quote == '"' ]]; then
            if [[ -e $(dirname "$file")/$name ]]; then
                target=$(normalise "$(dirname "$file")/$name")
            elif [[ -e $name ]]; then
                target=$(normalise "$name")
            elif [[ -n ${generated[$name]+set} ]]; then
                may_include_generated "$from" "$name" ||
                    fail "$file" "$number" "includes $name, which only ${generated[$name]} may"
                continue
            else
                fail "$file" "$number" "includes \"$name\", which names no file of the tree"
                continue
            fi
        else
            # <...> is a system header unless it names a file of the tree or
            # one the build generates.
            if [[ -n ${generated[$name]+set} ]]; then
                may_include_generated "$from" "$name" ||
                    fail "$file" "$number" "includes $name, which only ${generated[$name]} may"
                continue
            fi
            [[ -e $name && -n $(part_of "$(normalise "$name")") ]] || continue
            target=$(normalise "$name")
        fi
        to=$(part_of "$target")
        if ! may_include "$from" "$to"; then
            fail "$file" "$number" "includes $target: $from may include only ${allowed[$from]}"
        fi
    done <"$file"
done < <(find . -type d \( -path './.*' -o -name 'build*' -o -name node_modules \) -prune -o \
    -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) \
    -print0)

if ((failures > 0)); then
    echo "check_layers: $failures include(s) against the layering (docs/architecture.md)" >&2
    exit 1
fi
echo "check_layers: every include runs downward"
