#!/usr/bin/env bash
# Builds the Debian package: a Release build of the three programs with Debian's hardening
# flags, their manual pages, icons, desktop entry and metainfo, packed by CPack into
# build/package/brivonkt70_<version>_<arch>.deb. Install it with
#   sudo apt install ./build/package/brivonkt70_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# scdoc writes the manual pages, rsvg-convert draws the icon's sizes, dpkg-shlibdeps (dpkg-dev)
# finds the package's dependencies from the programs, fakeroot packs files as owned by root.
"$root/scripts/setup.sh" scdoc librsvg2-bin dpkg-dev fakeroot

build="$root/build/package"
# dpkg-buildflags maps the current folder out of the debugging paths: make it the source's.
cd "$root"
# Files and folders of the package get the usual modes whatever the caller's umask.
umask 022

# Debian's compiler and linker flags (stack protector, fortified functions, full RELRO and
# immediate binding); without -g, since the package ships stripped programs anyway.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" | sed 's/\(^\| \)-g\( \|$\)/ /'; }
CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" LDFLAGS="$(flags LDFLAGS)" \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_INSTALL_PREFIX=/usr \
    -DKT70_PACKAGE=ON -DKT70_BUILD_TESTS=OFF -DKT70_BUILD_TOOLS=OFF >/dev/null
nice cmake --build "$build"

rm -f "$build"/brivonkt70_*.deb
(cd "$build" && cpack -G DEB --config CPackConfig.cmake)
ls "$build"/brivonkt70_*.deb
