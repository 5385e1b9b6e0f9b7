#!/usr/bin/env bash
# Installs what the build, the tools and the tests need (Debian packages).
# Does nothing when everything is already there.
set -euo pipefail

packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev libedit-dev libfmt-dev binutils clang-format
          libboost-dev libexpat1-dev nlohmann-json3-dev libhamlib-utils libhamlib-dev chromium nodejs
          dpkg-dev file pkgconf man-db bash-completion ccache clang-tidy python3-hamlib
          iproute2 strace lintian gdb)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# Debian's nodejs comes without npm; some other builds of it bring their own.
if ! command -v npm >/dev/null; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq npm
fi

# The browser tests drive Debian's chromium with npm's playwright-core, at the
# version the lock file names (never a browser download of its own).
browser_tests="$(dirname "$0")/../tests/browser"
if [[ ! -d "$browser_tests/node_modules/playwright-core" ]]; then
    echo "setup: installing the browser tests' npm packages"
    (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
