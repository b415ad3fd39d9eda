#!/usr/bin/env bash
# Builds the packages into build/packages:
#   swfdl_<version>_amd64.deb        the command-line tool, its man page and bash completion
#   swfdl-<version>-win64.zip        the 64-bit Windows program and a Chinese readme
#   swfdl-<version>-win32.zip        the same for 32-bit Windows
# The version is the project version in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh tool windows package
rm -f build/packages/swfdl_*.deb build/packages/swfdl-*.zip

# Each package is built from the targets it ships only: the Windows trees also hold tests.
cmake --preset release >/dev/null
cmake --build --preset release -j2
cpack --preset deb >/dev/null
for arch in win64 win32; do
    cmake --preset "$arch" >/dev/null
    cmake --build --preset "$arch" -j2 --target swfdl
    cpack --preset "$arch" >/dev/null
done
ls -l build/packages/swfdl_*.deb build/packages/swfdl-*.zip
