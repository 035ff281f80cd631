#!/usr/bin/env bash
# The Linux package as a user meets it:
#
#   deb_test.sh BUILD-DIR VERSION APP-ID
#
# Makes the .deb from the build (cpack, into a folder of its own), checks it
# with lintian, lists and checks its contents, validates its desktop file and
# AppStream data. Where it runs as root it then installs the package the way a
# user does (apt-get install ./vizo_....deb), runs the installed vizo
# --version, starts the installed desktop file's Exec on an Xvfb of its own
# and looks for the window and its icon, and removes the package again.
# Exit 0 when all checks pass, 77 when something it needs is missing
# (skipped), 1 otherwise.
set -u

build=${1:?BUILD-DIR} version=${2:?VERSION} app_id=${3:?APP-ID}
deb_name=vizo_${version}-1_amd64.deb

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null ||
    skip "$tool is not installed (packages lintian, desktop-file-utils, appstream, xvfb, xdotool, x11-utils)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vizo-deb.XXXXXX") || exit 1
installed= xvfb_pid= vizo_pid=
cleanup() {
  stop_pid $vizo_pid $xvfb_pid
  if [[ -n $installed ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove --purge -y -qq vizo >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the package

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; die "cpack could not make the package"; }
deb=$work/cpack/$deb_name
[[ -f $deb ]] || { ls "$work/cpack"; die "cpack made no $deb_name"; }
pass "cpack made $deb_name ($(stat -c %s "$deb") bytes)"

field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "control: Package" "$(field Package)" vizo
expect_eq "control: Version" "$(field Version)" "$version-1"
expect_eq "control: Architecture" "$(field Architecture)" amd64
expect_eq "control: Section" "$(field Section)" x11
# Computed from the binaries (shlibdeps), so the Qt and X libraries are there.
for lib in libqt6widgets6 libx11-6 libpng16-16 libc6; do
  if field Depends | grep -qw "$lib"; then pass "control: Depends on $lib"; else fail "control: no $lib in Depends: $(field Depends)"; fi
done

# Only the first line of lintian's own notice about root is not a finding. The
# package is not meant for Debian's archive, so it closes no ITP bug.
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs --display-info "$deb" \
  >"$work/lintian.log" 2>&1
lintian_rc=$?
sed 's/^/     lintian: /' "$work/lintian.log" | grep -v 'running with root privileges'
expect_eq "lintian: no error and no warning" "$lintian_rc" 0

# The contents: every file where the desktop looks for it, owned by root,
# nothing outside /usr.
dpkg-deb -c "$deb" >"$work/contents" || die "dpkg-deb cannot list the package"
paths=$(awk '{print $6}' "$work/contents" | sed 's|^\./|/|')
expected=(
  /usr/bin/vizo /usr/bin/vizo-frame
  "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml"
  /usr/share/man/man1/vizo.1.gz /usr/share/man/man1/vizo-frame.1.gz
  /usr/share/doc/vizo/copyright /usr/share/doc/vizo/changelog.Debian.gz /usr/share/doc/vizo/README.md
)
for side in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${side}x${side}/apps/$app_id.png")
done
for p in "${expected[@]}"; do
  if grep -qxF "$p" <<<"$paths"; then pass "contents: $p"; else fail "contents: no $p"; fi
done
expect_eq "contents: nothing outside /usr" "$(grep -v '^/usr/\|^/$' <<<"$paths")" ""
expect_eq "contents: every entry root's" "$(awk '$2 != "root/root"' "$work/contents")" ""
expect_eq "contents: no other files" \
  "$(awk '$1 !~ /^d/ {print $6}' "$work/contents" | sed 's|^\./|/|' | sort)" "$(printf '%s\n' "${expected[@]}" | sort)"

dpkg-deb -x "$deb" "$work/root" || die "dpkg-deb cannot unpack the package"
desktop=$work/root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" >"$work/dfv.log" 2>&1
dfv_rc=$?
sed 's/^/     desktop-file-validate: /' "$work/dfv.log"
expect_eq "desktop-file-validate" "$dfv_rc" 0
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml" >"$work/as.log" 2>&1
as_rc=$?
sed 's/^/     appstreamcli: /' "$work/as.log"
expect_eq "appstreamcli validate --no-net" "$as_rc" 0
expect_eq "desktop file: Icon" "$(sed -n 's/^Icon=//p' "$desktop")" "$app_id"
check "metainfo: release $version" grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
check "man page vizo(1) of version $version" bash -c "zcat '$work/root/usr/share/man/man1/vizo.1.gz' | grep -q '^\.TH VIZO 1 .*Vizo $version'"
check "unpacked vizo is stripped" bash -c "! file -L '$work/root/usr/bin/vizo' | grep -q 'not stripped'"

# ---- installed as a user installs it

if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null; then
  echo "SKIPPED: installing the package with apt-get needs root; the checks of the package itself passed above"
elif dpkg-query -W -f='${Status}' vizo 2>/dev/null | grep -q 'install ok installed'; then
  echo "SKIPPED: installing the package: a vizo package is installed on this machine already, and stays untouched"
else
  # Two runs of this test on one machine take turns: each removes what it installed.
  exec 9>/tmp/vizo-deb-test.lock
  flock 9
  cp "$deb" "$work/$deb_name"
  if (cd "$work" && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq "./$deb_name") \
    >"$work/apt.log" 2>&1; then
    installed=1
    pass "apt-get install ./$deb_name"
  else
    sed 's/^/     apt-get: /' "$work/apt.log"
    fail "apt-get install ./$deb_name"
  fi
  if [[ -n $installed ]]; then
    expect_eq "installed: /usr/bin/vizo --version" "$(/usr/bin/vizo --version | head -n1)" "Vizo $version"
    if command -v man >/dev/null; then
      check "installed: man vizo" bash -c "man -w vizo 2>/dev/null | grep -q '^/usr/share/man/man1/vizo.1.gz$'"
    fi
    exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop")
    # Field codes (%U and the like) stand for what a launcher adds; there are none to add here.
    read -r -a exec_argv <<<"${exec_line//%[a-zA-Z]/}"

    start_xvfb 1024x768x24
    # A settings folder of its own, so that nobody's settings are touched; the
    # installed programs only, as a launcher finds them.
    (cd / && exec env -i DISPLAY="$DISPLAY" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
      PATH=/usr/bin:/bin "${exec_argv[@]}") >"$work/vizo.log" 2>&1 &
    vizo_pid=$!
    if until_ok 20 bash -c "xdotool search --onlyvisible --name '^Vizo ver' >/dev/null 2>&1"; then
      pass "installed: the desktop file's Exec ($exec_line) shows the window"
      window=$(xdotool search --onlyvisible --name '^Vizo ver' | head -n1)
      check "installed: the window has its icon" bash -c "xprop -id $window _NET_WM_ICON | grep -q 'Icon (32 x 32)'"
    else
      sed 's/^/     vizo: /' "$work/vizo.log"
      fail "installed: the desktop file's Exec ($exec_line) showed no window"
    fi
    stop_pid "$vizo_pid"
    vizo_pid=

    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove --purge -y -qq vizo >"$work/apt.log" 2>&1 &&
      installed=
    expect_eq "apt-get remove --purge vizo" "$installed" ""
    check "removed: /usr/bin/vizo is gone" test ! -e /usr/bin/vizo
    check "removed: the desktop file is gone" test ! -e "/usr/share/applications/$app_id.desktop"
    check "removed: the icons are gone" test ! -e "/usr/share/icons/hicolor/256x256/apps/$app_id.png"
  fi
fi

finish "Linux package"
