#!/usr/bin/env bash
# Checks the Debian package scripts/package.sh made: lintian without errors, the desktop entry
# and the metainfo valid, the files a desktop installation needs in it, and the package unpacked
# into a temporary root: its three programs answer --version with the package's version and its
# console starts offscreen with the installed Japanese language file and its INI in the user's
# folder.
#   scripts/check-package.sh [build/package/brivonkt70_<version>_<arch>.deb]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ge 1 ]; then
    deb=$1
else
    debs=("$root"/build/package/brivonkt70_*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        echo "check-package: expected one package in build/package, found: ${debs[*]}" >&2
        exit 1
    fi
    deb=${debs[0]}
fi

failures=0
fail() {
    echo "check-package: FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "check-package: ok: $*"; }

work=$(mktemp -d)
console=
cleanup() {
    if [ -n "$console" ]; then
        kill "$console" 2>/dev/null || true
        wait "$console" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

version=$(dpkg-deb -f "$deb" Version)
app_id=org.brivonkt70.console
echo "check-package: $deb (version $version)"

# lintian: warnings are reported, an error fails. Root gets a warning of its own from lintian.
if lintian --fail-on error --display-info "$deb"; then
    pass "lintian finds no error"
else
    fail "lintian reports errors"
fi

# Dependencies come from the programs (dpkg-shlibdeps), so Qt's widgets library is among them.
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
*libqt6widgets6*) pass "Depends: $depends" ;;
*) fail "Depends lacks Qt's widgets library: $depends" ;;
esac

dest="$work/root"
dpkg-deb -x "$deb" "$dest"

expected=(
    usr/bin/brivonkt70 usr/bin/brivonkt70-ctl usr/bin/brivonkt70-sim usr/sbin/brivonkt70d
    usr/lib/systemd/system/brivonkt70d@.service usr/share/man/man8/brivonkt70d.8.gz
    usr/share/brivonkt70/BrivonKT70.lng usr/share/brivonkt70/BrivonKT70.en.lng
    usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$app_id.svg
    usr/share/man/man1/brivonkt70.1.gz usr/share/man/man1/brivonkt70-ctl.1.gz
    usr/share/man/man1/brivonkt70-sim.1.gz
    usr/share/doc/brivonkt70/copyright usr/share/doc/brivonkt70/changelog.gz
    usr/share/doc/brivonkt70/README.md
)
for size in 16 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -f "$dest/$file" ] || fail "missing /$file"
done
for size in 16 32 48 64 128 256; do
    png="$dest/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ -f "$png" ] || continue
    # The PNG header holds the width and height as big-endian words at bytes 16 and 20.
    got=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$got" = "${size}x${size}" ] || fail "icon of ${size}x${size} is $got"
done
for lng in BrivonKT70.lng BrivonKT70.en.lng; do
    cmp -s "$root/lang/$lng" "$dest/usr/share/brivonkt70/$lng" || fail "$lng differs from lang/$lng"
done
for page in brivonkt70 brivonkt70-ctl brivonkt70-sim; do
    # Every manual page renders without a warning of groff's.
    warnings=$(zcat "$dest/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page(1): $warnings"
done
warnings=$(zcat "$dest/usr/share/man/man8/brivonkt70d.8.gz" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "brivonkt70d(8): $warnings"
pass "the package holds the programs, language files, icons, manual pages and documents"

# The station service's unit as systemd reads it, an instance of the template with its ExecStart
# pointing at the package's own program; any complaint fails (verify's status ignores some).
unit="$dest/usr/lib/systemd/system/brivonkt70d@.service"
mkdir -p "$work/unit"
sed "s|/usr/sbin/brivonkt70d|$dest/usr/sbin/brivonkt70d|" "$unit" >"$work/unit/brivonkt70d@.service"
if out=$(cd "$work/unit" && systemd-analyze verify --man=no ./brivonkt70d@line3.service 2>&1) &&
    [ -z "$out" ]; then
    pass "systemd-analyze verify brivonkt70d@.service"
else
    fail "systemd-analyze verify brivonkt70d@.service: $out"
fi
for setting in Type=notify User=brivonkt70 SupplementaryGroups=dialout RuntimeDirectory=brivonkt70 \
    StateDirectory=brivonkt70 NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes; do
    grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done
dpkg-deb -e "$deb" "$work/control"
if grep -q 'adduser --quiet --system --group' "$work/control/postinst" &&
    grep -q 'adduser --quiet brivonkt70 dialout' "$work/control/postinst"; then
    pass "postinst makes the system user brivonkt70 in group dialout"
else
    fail "postinst does not make the system user brivonkt70 in group dialout"
fi

desktop="$dest/usr/share/applications/$app_id.desktop"
if desktop-file-validate "$desktop"; then
    pass "desktop-file-validate"
else
    fail "desktop-file-validate $app_id.desktop"
fi
# Its name and comment in English and Japanese.
for key in 'Name' 'Name\[ja\]' 'Comment' 'Comment\[ja\]'; do
    grep -q "^$key=." "$desktop" || fail "the desktop entry has no ${key//\\/}"
done
# The entry starts an installed program.
exec_command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$dest/usr/bin/$exec_command" ] || fail "Exec=$exec_command is not a program of /usr/bin"

# validate-tree also checks that the metainfo's desktop-id names the desktop entry.
if appstreamcli validate --no-net --explain "$dest/usr/share/metainfo/$app_id.metainfo.xml" &&
    appstreamcli validate-tree --no-net "$dest"; then
    pass "appstreamcli validate"
else
    fail "appstreamcli validate"
fi
grep -q "<release version=\"$version\"" "$dest/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo names no release $version"

for program in brivonkt70 brivonkt70-ctl brivonkt70-sim brivonkt70d; do
    path="$dest/usr/bin/$program"
    [ -x "$path" ] || path="$dest/usr/sbin/$program"
    got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$path" --version 2>&1) ||
        fail "$program --version ended with status $?"
    if [ "$got" = "$program $version" ]; then
        pass "$program --version: $got"
    else
        fail "$program --version printed \"$got\", expected \"$program $version\""
    fi
done

# The console from the unpacked root, offscreen, as a user with a home of its own. It names the
# files it uses on the debug channel of kt70.file once its window is built; the check waits for
# that line (or the console's end) and then stops it.
home="$work/home"
mkdir -p "$home"
run_console() { # stderr file
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="kt70.file.debug=true" \
        "$dest/usr/bin/brivonkt70" 2>"$1" >/dev/null &
    console=$!
    for _ in $(seq 600); do # at most a minute, for a busy machine
        grep -q "^kt70.file: language file " "$1" && break
        kill -0 "$console" 2>/dev/null || break
        sleep 0.1
    done
}
stop_console() {
    if kill -0 "$console" 2>/dev/null; then
        kill "$console"
        wait "$console" 2>/dev/null || true
        console=
        return 0
    fi
    wait "$console" 2>/dev/null || true
    console=
    return 1
}

err="$work/console.err"
run_console "$err"
if stop_console; then
    pass "the console runs offscreen"
else
    fail "the console ended by itself: $(cat "$err")"
fi
installed_lng="$dest/usr/share/brivonkt70/BrivonKT70.lng"
if grep -qxF "kt70.file: language file $installed_lng" "$err" && ! grep -q "no language file" "$err"; then
    pass "the console reads $installed_lng"
else
    fail "the console did not read $installed_lng: $(cat "$err")"
fi
if grep -qxF "kt70.file: settings file $home/.config/BrivonKT70/BrivonKT70.ini" "$err"; then
    pass "the console keeps its INI in the user's folder"
else
    fail "the console's INI is not in the user's folder: $(cat "$err")"
fi

# The same without the language file: the console says so and names where it looked, so the
# check above would have seen a console that shows "Error" on every control.
mv "$installed_lng" "$work/BrivonKT70.lng"
run_console "$err"
stop_console || true
mv "$work/BrivonKT70.lng" "$installed_lng"
if grep -q "no language file" "$err" && grep -qxF "  $installed_lng" "$err"; then
    pass "without its language file the console says where it looked"
else
    fail "without its language file the console did not name $installed_lng: $(cat "$err")"
fi

if [ "$failures" -ne 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "check-package: all checks passed"
