#!/usr/bin/env bash
# Builds the .deb and its -dbgsym package from the `package` preset, has
# lintian check both (no error, no warning), unpacks them into a temporary
# root and checks what a user of the package gets: its dependencies, its
# files, stripped programs whose debug symbols are found by their build IDs,
# the installed kovhost running a session against the installed radiosim, and
# another program finding the header and the modules through the installed
# CMake package and pkg-config files.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset package >/dev/null
cmake --build --preset package -j"$jobs"
rm -f build-package/kov_*.deb build-package/kov-dbgsym_*.deb
(cd build-package && cpack -G DEB >cpack.log 2>&1) || { cat build-package/cpack.log; exit 1; }
debs=(build-package/kov_*.deb)
((${#debs[@]} == 1)) || { echo "package: expected one .deb, found ${debs[*]}"; exit 1; }
deb=${debs[0]}
dbgsym=${deb/kov_/kov-dbgsym_}
[[ -f $dbgsym ]] || { echo "package: $dbgsym is missing"; exit 1; }

# lintian, as Debian's archive runs it: any error or warning fails. Its
# informational tags are printed but pass (with -I; see the README for the
# ones the package has and why).
lintian_log=build-package/lintian.log
lintian_status=0
lintian -I --fail-on error,warning "$deb" "$dbgsym" >"$lintian_log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$lintian_log" || true
((lintian_status == 0)) || { echo "package: lintian failed (status $lintian_status)"; exit 1; }

work=$(mktemp -d)
sim_pid=
cleanup() {
    [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "package: $*" >&2
    exit 1
}

root=$work/root
dpkg-deb -x "$deb" "$root"
debug_root=$work/debug
dpkg-deb -x "$dbgsym" "$debug_root"
multiarch=$(gcc -print-multiarch)
libdir=usr/lib/$multiarch

# Dependencies as dpkg-shlibdeps found them: the C library, and the tools'
# libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libfmt9 libedit2 libstdc++6; do
    [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done

for file in usr/bin/kovhost usr/bin/radiosim "$libdir/kov/kov_ft99.so" "$libdir/kov/kov_ft73.so" \
    usr/include/kov/kov_driver.h usr/share/man/man1/kovhost.1.gz usr/share/man/man1/radiosim.1.gz \
    usr/share/bash-completion/completions/kovhost usr/share/bash-completion/completions/radiosim \
    "$libdir/pkgconfig/kov.pc" "$libdir/cmake/kov/kovConfig.cmake" \
    "$libdir/cmake/kov/kovConfigVersion.cmake" usr/share/doc/kov/LICENSE \
    usr/share/doc/kov/copyright usr/share/doc/kov/changelog.gz; do
    [[ -f $root/$file ]] || fail "$file is missing"
done
if [[ -f $root/usr/bin/kovd ]]; then
    for file in usr/share/man/man8/kovd.8.gz usr/share/bash-completion/completions/kovd \
        usr/lib/systemd/system/kovd@.service; do
        [[ -f $root/$file ]] || fail "$file is missing"
    done
    grep -q '^ExecStart=/usr/bin/kovd ' "$root/usr/lib/systemd/system/kovd@.service" ||
        fail "kovd@.service does not start /usr/bin/kovd"
fi

# The copyright file grants what LICENSE grants, to its holders; the
# changelog's latest entry is this version.
license_text=$(awk '/^License: Expat$/ { n++; next } n == 2 { sub(/^ /, ""); sub(/^\.$/, ""); print }' \
    "$root/usr/share/doc/kov/copyright")
[[ $license_text == "$(sed '1,/^Copyright/d' LICENSE | sed '/./,$!d')" ]] ||
    fail "copyright: the Expat text differs from LICENSE"
holders=$(sed -n 's/^Copyright (c) //p' LICENSE)
grep -qx "Copyright: $holders" "$root/usr/share/doc/kov/copyright" ||
    fail "copyright does not name LICENSE's holders ($holders)"
version=$(dpkg-deb -f "$deb" Version)
[[ $(zcat "$root/usr/share/doc/kov/changelog.gz" | head -1) == "kov ($version) "* ]] ||
    fail "changelog.gz: the latest entry is not $version"

# Every program and module is stripped, and its debug symbols are in the
# -dbgsym package under its build ID, where gdb finds them.
elves=0
while IFS= read -r -d '' file; do
    [[ $(od -An -tx1 -N4 "$file") == " 7f 45 4c 46" ]] || continue
    elves=$((elves + 1))
    sections=$(readelf -S -W "$file")
    [[ $sections != *" .symtab "* && $sections != *" .debug_info "* ]] || fail "$file is not stripped"
    id=$(readelf -n "$file" | sed -n 's/^ *Build ID: //p')
    debug=$debug_root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    [[ -n $id && -f $debug ]] || fail "$file: no debug symbols for build ID '$id'"
    readelf -S -W "$debug" 2>/dev/null | grep -q ' \.debug_info ' || fail "$debug has no .debug_info"
done < <(find "$root" -type f -print0)
((elves == $(find "$debug_root/usr/lib/debug/.build-id" -name '*.debug' | wc -l))) ||
    fail "the -dbgsym package does not hold one file for each of the $elves programs and modules"
[[ $(dpkg-deb -f "$dbgsym" Depends) == "kov (= $version)" ]] ||
    fail "kov-dbgsym depends on '$(dpkg-deb -f "$dbgsym" Depends)'"
symbols=$(gdb -batch -nx -ex "set debug-file-directory $debug_root/usr/lib/debug" \
    -ex "file $root/usr/bin/kovhost" -ex "info line main" 2>&1) || true
[[ $symbols == *"main.cpp"* ]] || fail "gdb found no line of kovhost's main: $symbols"

# Man pages are compressed and render without complaint; completion knows
# the tools' words.
uncompressed=$(find "$root/usr/share/man" -type f ! -name '*.gz')
[[ -z $uncompressed ]] || fail "uncompressed man pages: $uncompressed"
for page in "$root"/usr/share/man/man*/*; do
    warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$page: $warnings"
done
# completes TOOL WORD... EXPECTED: the last word completes to EXPECTED.
completes() {
    local expected=${*: -1}
    local got
    got=$(bash -c 'source /usr/share/bash-completion/bash_completion
        source "$0"
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        "_$1" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"' "$root/usr/share/bash-completion/completions/$1" "${@:1:$#-1}")
    [[ $got == "$expected" ]] || fail "completion of '${*:1:$#-1}': '$got', not '$expected'"
}
completes kovhost "" "kov_ft99 kov_ft73 ft990 ft736r"
completes kovhost --echo ft990 "st" "status strings"
completes radiosim --radio "" "ft990 ft736r"
completes radiosim --pace-s "--pace-step-ms"
if [[ -f $root/usr/bin/kovd ]]; then
    completes kovd --module "ft" "ft990 ft736r"
    completes kovd --smeter "--smeter-calibration"
fi

# Every tool names the package's version.
for tool in "$root"/usr/bin/*; do
    [[ $("$tool" --version) == "$(basename "$tool") $version" ]] ||
        fail "$tool --version says '$("$tool" --version)', the package is $version"
done

# A session: the installed kovhost, with the module given by name, against
# the installed radiosim.
mkfifo "$work/device"
"$root/usr/bin/radiosim" --radio ft990 --pace-step-ms 0 --exit-after-close 1 --timeout 60 \
    --trace "$work/trace" >"$work/device" &
sim_pid=$!
read -r device <"$work/device"
cat >"$work/session.kov" <<'SESSION'
open 1
set frequency 14.2MHz
status
get frequency
close
SESSION
output=$(env -u KOV_MODULE_DIR "KOV_COM1=$device" \
    "$root/usr/bin/kovhost" kov_ft99 --script "$work/session.kov") ||
    fail "the installed kovhost failed: $output"
wait "$sim_pid" || fail "radiosim ended with status $?"
sim_pid=
[[ $output == *14200000* ]] || fail "kovhost did not read 14200000 Hz back: $output"
grep -q 'set frequency 14.200000 MHz' "$work/trace" || fail "radiosim saw no frequency set"
grep -q 'closing frame' "$work/trace" || fail "radiosim saw no closing frame"

# Another program finds the header and the modules: through CMake ...
mkdir "$work/consumer"
cat >"$work/consumer/consumer.c" <<'SOURCE'
#include <dlfcn.h>
#include <stdio.h>

#include <kov_driver.h>

int main(void) {
    void *module = dlopen(KOV_MODULE_DIR "/kov_ft73.so", RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    KOVGetDriverNameFn name = (KOVGetDriverNameFn)dlsym(module, "KOVGetDriverName");
    const struct KOVModule *table = (const struct KOVModule *)dlsym(module, "kov_module");
    if (name == NULL || table == NULL) return 1;
    printf("%s: %s\n", table->name, name());
    return 0;
}
SOURCE
cat >"$work/consumer/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(kov 0.1 REQUIRED)
add_executable(consumer consumer.c)
target_link_libraries(consumer PRIVATE kov::driver)
target_compile_definitions(consumer PRIVATE KOV_MODULE_DIR="${kov_MODULE_DIR}")
PROJECT
env -u CMAKE_C_COMPILER_LAUNCHER cmake -S "$work/consumer" -B "$work/consumer/build" \
    -DCMAKE_PREFIX_PATH="$root/usr" >"$work/consumer.log" 2>&1 ||
    fail "find_package(kov) failed: $(cat "$work/consumer.log")"
cmake --build "$work/consumer/build" >>"$work/consumer.log" 2>&1 ||
    fail "the consumer did not build: $(cat "$work/consumer.log")"
[[ $("$work/consumer/build/consumer") == "kov_ft73: "* ]] || fail "the consumer did not load kov_ft73"

# ... and through pkg-config (the sysroot stands for the unpacked root).
export PKG_CONFIG_PATH=$root/$libdir/pkgconfig
moduledir=$(pkg-config --variable=moduledir kov)
[[ $moduledir == /$libdir/kov ]] || fail "kov.pc: moduledir is $moduledir"
[[ $(pkg-config --modversion kov) == "$version" ]] || fail "kov.pc: version $(pkg-config --modversion kov)"
# shellcheck disable=SC2046 # the flags are words
cc $(PKG_CONFIG_SYSROOT_DIR=$root pkg-config --cflags kov) -DKOV_MODULE_DIR="\"$root$moduledir\"" \
    -o "$work/pc-consumer" "$work/consumer/consumer.c" ||
    fail "the consumer did not build with pkg-config's flags"
[[ $("$work/pc-consumer") == "kov_ft73: "* ]] || fail "the pkg-config consumer did not load kov_ft73"

echo "package: $(basename "$deb") installs and runs (Depends: $depends)"
