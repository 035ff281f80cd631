#!/usr/bin/env bash
# The Windows packages as a user meets them, under Wine in a fresh prefix on an
# Xvfb of its own:
#
#   msi_test.sh VERSION MSI NEXT-VERSION NEXT-MSI ZIP PROBE.exe
#
# A silent install of the MSI; the Start-menu entry starts the installed
# Vizo.exe, which shows its window; the entry in the installed programs has the
# version, publisher and icon; the next version's MSI upgrades in place (still
# one entry) and the same MSI again adds none; uninstalling leaves nothing of
# ours but the user's settings. Then the zip unpacks and its exe starts.
# Exit 0 when all checks pass, 77 when something it needs is missing
# (skipped), 1 otherwise. It ends everything it starts, by process id.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-layout.sh"

version=${1:?VERSION} msi=${2:?MSI} next_version=${3:?NEXT-VERSION} next_msi=${4:?NEXT-MSI}
zip=${5:?ZIP} probe_exe=${6:?PROBE.exe}

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (package xvfb)"
command -v python3 >/dev/null || skip "python3 is not installed"
wine_bin=$(command -v wine64 || true)
[[ -z $wine_bin && -x /usr/lib/wine/wine64 ]] && wine_bin=/usr/lib/wine/wine64
wineserver_bin=$(command -v wineserver || true)
[[ -z $wineserver_bin && -x /usr/lib/wine/wineserver64 ]] && wineserver_bin=/usr/lib/wine/wineserver64
[[ -z $wine_bin || -z $wineserver_bin ]] && skip "Wine is not installed (package wine64)"
for f in "$msi" "$next_msi" "$zip"; do
  [[ -f $f ]] || skip "no $f: wixl (package wixl) is needed to build the MSI"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vizo-msi.XXXXXX") || exit 1
# No menu entries of the Linux desktop for what the installer makes
# (winemenubuilder would write them into the user's home).
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

xvfb_pid= app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  "$wineserver_bin" -k >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  stop_pid $app_pid $xvfb_pid
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

winpath() { printf 'Z:%s' "${1//\//\\}"; }
step_start=$SECONDS
timed() { echo "     ($1: $((SECONDS - step_start)) s)"; step_start=$SECONDS; }

start_xvfb 1000x700x24

"$wine_bin" wineboot -i >/dev/null 2>&1
"$wineserver_bin" -w >/dev/null 2>&1
[[ -f $WINEPREFIX/system.reg ]] || die "wineboot could not make the prefix"
timed "fresh prefix"

drive_c=$WINEPREFIX/drive_c
install_dir="$drive_c/Program Files/Vizo"
appdata=$(find "$drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' 2>/dev/null | grep -v Public | head -n1)
[[ -n $appdata ]] || die "no application-data folder in the prefix"
# The MSI asks for the all-users Start menu (ALLUSERS=1); Wine's installer
# puts per-machine shortcuts into the user's own, so either counts here.
start_menus=("$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" "$appdata/Microsoft/Windows/Start Menu/Programs")
shortcut() {
  local m
  for m in "${start_menus[@]}"; do
    [[ -f $m/Vizo.lnk ]] && { echo "$m/Vizo.lnk"; return 0; }
  done
  return 1
}
has_shortcut() { shortcut >/dev/null; }
settings=$appdata/Vizo/Vizo_84a9.ini

msiexec() { "$wine_bin" msiexec "$@" >/dev/null 2>&1; }
probe() { "$wine_bin" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
field() { sed -n "s/^$1 //p" <<<"$2" | head -n1; }

# The entries of the installed programs named Vizo, one "CODE|VERSION|PUBLISHER" line each.
uninstall_entries() {
  "$wine_bin" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { if (name == "Vizo") print key "|" ver "|" pub; n = split($0, k, "\\"); key = k[n]; name = ver = pub = "" }
         $1 == "DisplayName" { name = substr($0, index($0, $3)) }
         $1 == "DisplayVersion" { ver = $3 }
         $1 == "Publisher" { pub = substr($0, index($0, $3)) }
         END { if (name == "Vizo") print key "|" ver "|" pub }'
}

# Starts what the shell would for a click on the Start-menu entry, waits for
# the window, checks it is the installed program, and closes it as a user does.
# Once the program has ended it has written its settings and holds no file of
# the installation open.
start_from_menu() {
  local lnk info
  lnk=$(shortcut) || { fail "$1: no Start-menu entry to start"; return; }
  "$wine_bin" start /unix "$lnk" >/dev/null 2>&1
  until_ok 30 probe info >/dev/null || { fail "$1: no window from the Start-menu entry"; return; }
  info=$(probe info)
  expect_eq "$1: caption" "$(field caption "$info")" "Vizo ver.2.03 FREE"
  expect_eq "$1: program" "$(field exe "$info")" 'C:\Program Files\Vizo\Vizo.exe'
  probe close >/dev/null
  probe wait "$(field pid "$info")" 15000 || fail "$1: the program did not end"
}

# ---- install

msiexec /i "$(winpath "$msi")" /qn
rc=$?
expect_eq "install: msiexec's exit status" "$rc" 0
timed install
for f in Vizo.exe README.txt LICENSE.txt; do
  check "install: Program Files\\Vizo\\$f" test -f "$install_dir/$f"
done
check "install: Start-menu entry" has_shortcut
entries=$(uninstall_entries)
expect_eq "install: one entry in the installed programs" "$(grep -c . <<<"$entries")" 1
IFS='|' read -r code shown_version publisher <<<"$entries"
expect_eq "install: entry's version" "$shown_version" "$version"
expect_eq "install: entry's publisher" "$publisher" "Vizo"
# The entry's icon: the installer keeps it with the product's cached data.
check "install: entry's icon" test -s "$drive_c/windows/Installer/$code/Vizo.ico"
info=$(probe version 'C:\Program Files\Vizo\Vizo.exe')
expect_eq "install: exe's product version" "$(field ProductVersion "$info")" "$version"
expect_eq "install: exe's company" "$(field CompanyName "$info")" "Vizo"
start_from_menu "install"
check "install: the program wrote its settings" test -f "$settings"
timed "start from the menu"

# ---- upgrade in place, then the same version again

msiexec /i "$(winpath "$next_msi")" /qn
expect_eq "upgrade: msiexec's exit status" "$?" 0
entries=$(uninstall_entries)
expect_eq "upgrade: still one entry" "$(grep -c . <<<"$entries")" 1
IFS='|' read -r _ shown_version _ _ <<<"$entries"
expect_eq "upgrade: entry's version" "$shown_version" "$next_version"
check "upgrade: Vizo.exe in place" test -f "$install_dir/Vizo.exe"
check "upgrade: Start-menu entry in place" has_shortcut
msiexec /i "$(winpath "$next_msi")" /qn
expect_eq "same version again: still one entry" "$(uninstall_entries | grep -c .)" 1
start_from_menu "upgrade"
timed "upgrade"

# ---- uninstall

msiexec /x "$(winpath "$next_msi")" /qn
expect_eq "uninstall: msiexec's exit status" "$?" 0
expect_eq "uninstall: no entry left" "$(uninstall_entries | grep -c .)" 0
check "uninstall: Program Files\\Vizo is gone" test ! -e "$install_dir"
check "uninstall: the Start-menu entry is gone" test -z "$(shortcut)"
check "uninstall: the user's settings stay" test -f "$settings"
left=$(find "$drive_c" -iname '*vizo*' ! -path "$appdata/Vizo" ! -path "$appdata/Vizo/*" 2>/dev/null)
expect_eq "uninstall: nothing else of ours left" "$left" ""
timed uninstall

# ---- the portable zip

python3 -m zipfile -e "$zip" "$work/portable" || die "the zip did not unpack"
base=$(basename "$zip" .zip)
for f in Vizo.exe README.txt LICENSE.txt; do
  check "zip: $base/$f" test -f "$work/portable/$base/$f"
done
"$wine_bin" "$work/portable/$base/Vizo.exe" >/dev/null 2>&1 &
app_pid=$!
if until_ok 30 probe info >/dev/null; then
  info=$(probe info)
  expect_eq "zip: caption" "$(field caption "$info")" "Vizo ver.2.03 FREE"
  case $(field exe "$info") in
    *"\\portable\\$base\\Vizo.exe") pass "zip: the unpacked program runs" ;;
    *) fail "zip: the window belongs to $(field exe "$info")" ;;
  esac
  probe close >/dev/null
  until_ok 15 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "zip: the program did not end"
else
  fail "zip: the unpacked program showed no window"
fi
wait "$app_pid" 2>/dev/null
app_pid=
timed zip

finish "Windows package"
