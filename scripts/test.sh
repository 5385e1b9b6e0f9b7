#!/usr/bin/env bash
# Builds everything and runs every test: once with GCC (the dev preset), once
# with Clang under AddressSanitizer and UndefinedBehaviorSanitizer (the
# sanitize preset), whose build also makes the libFuzzer targets and runs
# each over its seed corpus plus a fixed number of fresh inputs. clang-tidy
# then reads the tools with the sanitize build's compile commands. Last, the
# .deb is built from the package preset, unpacked and tried. Warnings are
# errors throughout. Before the builds, the style and the layering of the
# includes (scripts/check_layers.sh) are checked.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

# The code keeps one style.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
fi

# Includes run downward only (docs/architecture.md, "Layers").
bash scripts/check_layers.sh

for preset in dev sanitize; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
    ctest --preset "$preset" -j"$jobs"
done

# The tools keep one naming style and short functions (.clang-tidy), read
# with the Clang build's compile commands.
echo "clang-tidy: tools/"
git ls-files 'tools/*.cpp' | xargs -P"$jobs" -n4 clang-tidy -p build-sanitize --quiet 2>/dev/null

# The optimised build of what is installed, as a .deb, installed and run.
bash scripts/package_test.sh
