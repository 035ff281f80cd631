#!/usr/bin/env bash
# End-to-end test of the real Vizo.exe under Wine, on an Xvfb of its own with
# a fresh Wine prefix, by screenshots, xdotool and the probe:
#
#   run_e2e.sh VIZO.exe PROBE.exe VIZO-FRAME ARTIFACTS-DIR
#
# Wine runs one virtual desktop as big as the X screen, so the X screen's
# pixels are the Windows screen's pixels; the last checks, on two monitors,
# run on an Xephyr of two screens inside it (displays_e2e.sh). Exit 0 when all checks pass, 77 when
# something it needs is missing (skipped; with CI set, a failure instead), 1
# otherwise. Everything it starts (Xvfb, wineserver, the programs) it ends
# itself, by process id.
set -u

# As root, file permissions do not stop Wine from writing a settings file;
# a read-only bind mount does, on any file system. A mount namespace of the
# run's own keeps that mount to this run and takes it away when it ends.
if [[ $(id -u) == 0 && -z ${VIZO_E2E_OWN_MOUNTS:-} ]] && unshare -m --propagation private true 2>/dev/null; then
  VIZO_E2E_OWN_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-layout.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

vizo_exe=${1:?VIZO.exe} probe_exe=${2:?PROBE.exe} frame_tool=${3:?vizo-frame} artifacts=${4:?artifacts}
screen_w=1000 screen_h=700

# In CI every check must run: what would be skipped elsewhere fails there
# (in place of the shared skip).
skip() {
  if [[ -n ${CI:-} ]]; then
    echo "FAILED: $* (CI is set, so nothing may be skipped)"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}
for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (packages xvfb, xdotool, imagemagick)"
done
wine_bin=$(command -v wine64 || true)
[[ -z $wine_bin && -x /usr/lib/wine/wine64 ]] && wine_bin=/usr/lib/wine/wine64
wineserver_bin=$(command -v wineserver || true)
[[ -z $wineserver_bin && -x /usr/lib/wine/wineserver64 ]] && wineserver_bin=/usr/lib/wine/wineserver64
[[ -z $wine_bin || -z $wineserver_bin ]] && skip "Wine is not installed (package wine64)"
[[ -x $frame_tool ]] || skip "no vizo-frame at $frame_tool: build the Linux program first, or set VIZO_FRAME_TOOL"

mkdir -p "$artifacts" || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/vizo-e2e.XXXXXX") || exit 1
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid= xephyr_pid= vizo_pid= pattern_pid= second_pattern_pid= change_pid=
read_only_mount=
cleanup() {
  [[ -n $read_only_mount ]] && umount "$read_only_mount" 2>/dev/null
  for pid in $vizo_pid $pattern_pid $second_pattern_pid $change_pid; do kill "$pid" 2>/dev/null; done
  "$wineserver_bin" -k >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  for pid in $vizo_pid $pattern_pid $second_pattern_pid $change_pid; do wait "$pid" 2>/dev/null; done
  for pid in $xephyr_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the display and the prefix

start_xvfb "${screen_w}x${screen_h}x24"

"$wine_bin" wineboot -i >/dev/null 2>&1
"$wineserver_bin" -w >/dev/null 2>&1
[[ -f $WINEPREFIX/system.reg ]] || die "wineboot could not make the prefix"
cat >"$work/desktop.reg" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"Default"="${screen_w}x${screen_h}"
EOF
"$wine_bin" regedit /S "Z:${work//\//\\}\\desktop.reg" >/dev/null 2>&1
"$wineserver_bin" -w >/dev/null 2>&1

probe() { "$wine_bin" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# The settings file of the Windows program: in the user's application-data folder.
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' 2>/dev/null | grep -v Public | head -n1)
[[ -n $appdata ]] || die "no application-data folder in the prefix"
ini=$appdata/Vizo/Vizo_84a9.ini
# The pictures folder of the prefix's user: Wine may have linked it to the
# Linux home's, which the test must not write into. Vizo makes it anew.
pictures=$(dirname "$(dirname "$appdata")")/Pictures
[[ -L $pictures ]] && rm -f "$pictures"
rm -rf "$pictures"

# The test picture on the right half of the screen, away from the window.
pat_l=450 pat_t=40 pat_w=540 pat_h=620
"$wine_bin" "$probe_exe" pattern $pat_l $pat_t $pat_w $pat_h >"$work/pattern.out" 2>/dev/null &
pattern_pid=$!
until_ok 20 grep -q ready "$work/pattern.out" || die "the test picture did not show"

# ---- helpers on the running program

vizo_start() {
  "$wine_bin" "$vizo_exe" >/dev/null 2>&1 &
  vizo_pid=$!
  until_ok 20 probe info >/dev/null || die "Vizo.exe showed no window"
}

# Waits for the program to end; its exit status in vizo_rc.
vizo_wait_end() {
  local end=$((SECONDS + $1))
  while kill -0 "$vizo_pid" 2>/dev/null; do
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
  wait "$vizo_pid"
  vizo_rc=$?
  vizo_pid=
  return 0
}

info_field() { probe info | sed -n "s/^$1 //p" | head -n1; }

# The client area as it shows now against vizo-frame's output for the same
# screen picture (or, with match_screen set, for that one) and pointer: polls
# until they agree pixel for pixel.
# match NAME POINTER-X POINTER-Y TIMEOUT VIZO-FRAME-OPTIONS...
match() {
  local name=$1 px=$2 py=$3 timeout=$4; shift 4
  local client cx cy cw ch diff end=$((SECONDS + timeout)) screen=${match_screen:-$work/screen.ppm}
  client=$(info_field client)
  read -r cx cy cw ch <<<"$client"
  [[ -n $ch ]] || { fail "$name: no client area"; return; }
  xdotool mousemove "$px" "$py"
  while :; do
    import -window root -depth 8 "$work/screen.ppm" 2>/dev/null
    convert "$work/screen.ppm" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$work/shown.ppm"
    if "$frame_tool" --screen "$screen" --pointer "$px,$py" --client "$cw,$ch" --out "$work/frame.ppm" "$@" \
      2>"$work/frame.err"; then
      convert "$work/frame.ppm" -crop "${cw}x${ch}+0+0" +repage "$work/expected.ppm"
      diff=$(compare -metric AE "$work/shown.ppm" "$work/expected.ppm" null: 2>&1)
      [[ $diff == 0 ]] && { pass "$name: the client area is vizo-frame's picture, pixel for pixel ($cw x $ch)"; return; }
    else
      diff="vizo-frame: $(cat "$work/frame.err")"
    fi
    if ((SECONDS >= end)); then
      cp "$work/shown.ppm" "$artifacts/$name-shown.ppm"
      cp "$work/expected.ppm" "$artifacts/$name-expected.ppm" 2>/dev/null
      fail "$name: $diff pixels differ from vizo-frame's (see $artifacts/$name-*.ppm)"
      return
    fi
    sleep 0.2
  done
}

expect_eq() {  # NAME GOT WANTED; names what it got, in place of the shared one
  if [[ $2 == "$3" ]]; then pass "$1: $2"; else fail "$1: got '$2', wanted '$3'"; fi
}

ini_values() {  # the keys and values in the order of the file
  tr -d '\r' <"$ini" | awk -F= '/^\[/ { print; next } NF >= 2 { print $1 "=" $2 }' | paste -sd' '
}

# The CPU time (in clock ticks) a process has used.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

pointer_x=$((pat_l + 250)) pointer_y=$((pat_t + 300))

# ---- 1. first start, no settings file

rm -f "$ini"
vizo_start
expect_eq "first start: outer place and size" "$(info_field rect)" "100 100 310 210"
expect_eq "first start: caption" "$(info_field caption)" "Vizo ver.2.03 FREE"
expect_eq "first start: stays on top" "$(info_field topmost)" "1"

# CPU use of the default window at 50 frames a second, idle driver, pointer on the picture.
xdotool mousemove $pointer_x $pointer_y
sleep 1
# This prefix's wineserver: other prefixes' may run beside it.
server_pid=
for pid in $(pgrep -f "wineserver" -U "$(id -u)"); do
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && server_pid=$pid
done
hz=$(getconf CLK_TCK)
t0=$(date +%s%N) v0=$(cpu_ticks "$vizo_pid") s0=$(cpu_ticks "${server_pid:-0}") x0=$(cpu_ticks "$xvfb_pid")
sleep 5
t1=$(date +%s%N) v1=$(cpu_ticks "$vizo_pid") s1=$(cpu_ticks "${server_pid:-0}") x1=$(cpu_ticks "$xvfb_pid")
awk -v ms=$(((t1 - t0) / 1000000)) -v hz="$hz" -v v=$((v1 - v0)) -v s=$((s1 - s0)) -v x=$((x1 - x0)) 'BEGIN {
  printf "cpu  310 x 210 at 50 fps (idle driver) over %.1f s: Vizo.exe %.1f%%, wineserver %.1f%%, Xvfb %.1f%% of one core\n",
    ms / 1000, 100 * v / hz / (ms / 1000), 100 * s / hz / (ms / 1000), 100 * x / hz / (ms / 1000) }' |
  tee "$artifacts/cpu.txt"

probe close >/dev/null || fail "first start: could not ask the window to close"
if vizo_wait_end 20; then expect_eq "first start: exit status" "$vizo_rc" 0; else die "first start: Vizo.exe did not end"; fi
if [[ -f $ini ]]; then
  expect_eq "first start: the settings file's fourteen keys" "$(ini_values)" \
    "[Window] Left=100 Top=100 Width=310 Height=210 StayOnTop=1 [State] ROko=0 Zoom4x=1 OnIdle=1 Resample=1 Kriz=1 VyraznyKriz=0 ZobrKurzor=1 Jas=0 Kontrast=0"
else
  fail "first start: no settings file at $ini"
fi

# ---- 2. the picture, the menu, 16x, Ctrl+N, and options for the next start

sed -i 's/^ZobrKurzor=1/ZobrKurzor=0/' "$ini"  # the cursor overlay off: the pictures are then exact
vizo_start
match "4x" $pointer_x $pointer_y 15 --zoom 4 --filter bilinear --crosshair thin

xdotool mousemove 250 200
sleep 0.3
xdotool click 3
if until_ok 10 probe menu >/dev/null; then
  read -r _ ml mt mw mh <<<"$(probe menu)"
  sleep 0.3
  import -window root "$artifacts/menu-screen.png"
  convert "$artifacts/menu-screen.png" -crop "${mw}x${mh}+${ml}+${mt}" +repage "$artifacts/menu.png"
  # Sixteen entries, three of them separators: taller than twelve text lines of 8 pixels.
  if ((mh > 12 * 8 && mw > 80)); then pass "menu: open at $ml,$mt, $mw x $mh, picture in $artifacts/menu.png"
  else fail "menu: too small for its entries ($mw x $mh)"; fi
  # The first menu entry lies at the click.
  expect_eq "menu: opens at the click" "$ml $mt" "250 200"
  xdotool key Down Down Return  # the second entry: "     16 x"
  until_ok 5 bash -c "! '$wine_bin' '$probe_exe' menu >/dev/null 2>&1" || fail "menu: did not close"
else
  fail "menu: a right click opened no menu"
fi
match "16x" $pointer_x $pointer_y 15 --zoom 16 --filter bilinear --crosshair thin

xdotool key ctrl+n
# The first measuring window began before Ctrl+N (and held the time the menu
# was open): a plausible rate shows from the second one on.
fps_caption() {
  local c; c=$(info_field caption)
  [[ $c =~ ^Vizo\ \ -\ \ FPS:\ ([0-9]+)$ ]] && ((BASH_REMATCH[1] >= 10 && BASH_REMATCH[1] <= 210))
}
if until_ok 10 fps_caption; then
  caption=$(info_field caption)
  pass "Ctrl+N: caption '$caption'"
  echo "$caption" >"$artifacts/fps.txt"
else
  fail "Ctrl+N: caption '$(info_field caption)', wanted 'Vizo  -  FPS: N' with N from 10 to 210"
fi
read -r _ _ fw fh <<<"$(info_field rect)"
expect_eq "Ctrl+N: window size" "$fw $fh" "600 300"

# Moves the window by its caption bar, then chooses, from the menu, the 70 ms
# timer, clears "Vždy navrchu" and the crosshair (keyboard: separators are skipped).
xdotool mousemove 200 110 mousedown 1
sleep 0.2
xdotool mousemove 230 125
sleep 0.2
xdotool mousemove 260 140
sleep 0.2
xdotool mouseup 1
until_ok 5 bash -c "'$wine_bin' '$probe_exe' info 2>/dev/null | grep -q '^rect 160 130 600 300'" ||
  fail "move: the window is at $(info_field rect), wanted 160 130 600 300"
menu_choose() {  # number of Down presses
  xdotool mousemove 400 300
  sleep 0.2
  xdotool click 3
  until_ok 10 probe menu >/dev/null || { fail "menu: did not open"; return; }
  local keys=()
  for ((i = 0; i < $1; i++)); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
  until_ok 5 bash -c "! '$wine_bin' '$probe_exe' menu >/dev/null 2>&1"
}
menu_choose 5   # Časovač (70ms)
expect_eq "timer driver: caption restored" "$(info_field caption)" "Vizo ver.2.03 FREE"
menu_choose 10  # Vždy navrchu
until_ok 5 bash -c "'$wine_bin' '$probe_exe' info 2>/dev/null | grep -q '^topmost 0'" || fail "Vždy navrchu: still on top"
menu_choose 8   # Zobrazit kříž
final_rect=$(info_field rect)

probe close >/dev/null
if vizo_wait_end 20; then expect_eq "second start: exit status" "$vizo_rc" 0; else die "second start: Vizo.exe did not end"; fi
expect_eq "second start: the settings written" "$(ini_values)" \
  "[Window] Left=160 Top=130 Width=600 Height=300 StayOnTop=0 [State] ROko=0 Zoom4x=1 OnIdle=0 Resample=1 Kriz=0 VyraznyKriz=0 ZobrKurzor=0 Jas=-1 Kontrast=0"

# ---- 3. the third start restores them

vizo_start
expect_eq "third start: place and size restored" "$(info_field rect)" "$final_rect"
expect_eq "third start: not on top" "$(info_field topmost)" "0"
expect_eq "third start: caption" "$(info_field caption)" "Vizo ver.2.03 FREE"
# Below the window, which now reaches into the picture's half of the screen.
match "restored" $pointer_x $((pat_t + 520)) 15 --zoom 4 --filter bilinear --crosshair off --brightness -1

# Ctrl+S: a new PNG in the pictures folder (made on the way), the client area as shown.
cp "$work/shown.ppm" "$work/client-before.ppm"
cp "$work/screen.ppm" "$work/screen-before.ppm"
xdotool key ctrl+s
saved_png() { compgen -G "$pictures/Vizo-*.png" >/dev/null; }
if until_ok 10 saved_png; then
  sleep 0.5  # any temporary beside it has gone by now
  saved=$(compgen -G "$pictures/Vizo-*.png" | head -n1)
  name=$(basename "$saved")
  if [[ $name =~ ^Vizo-[0-9]{8}-[0-9]{6}\.png$ ]]; then pass "Ctrl+S: saved as $name"; else fail "Ctrl+S: file name $name"; fi
  expect_eq "Ctrl+S: the folder holds only the picture" "$(ls -A "$pictures")" "$name"
  diff=$(compare -metric AE "$saved" "$work/client-before.ppm" null: 2>&1)
  if [[ $diff == 0 ]]; then
    pass "Ctrl+S: the PNG is the client area, pixel for pixel"
  else
    cp "$saved" "$artifacts/saved.png"
    cp "$work/client-before.ppm" "$artifacts/saved-expected.ppm"
    fail "Ctrl+S: $diff pixels of the PNG differ from the client area (see $artifacts/saved*)"
  fi
else
  fail "Ctrl+S: no Vizo-*.png in $pictures"
fi

# Ctrl+Shift+C: the colour of the screen pixel under the pointer, as text on the clipboard.
colour=$(convert "$work/screen-before.ppm" -crop "1x1+${pointer_x}+$((pat_t + 520))" -depth 8 txt:- |
  grep -o '#[0-9A-Fa-f]\{6\}' | head -n1 | tr a-f A-F)
xdotool key ctrl+shift+c
clipboard_is() { [[ $(probe clipboard) == "clipboard $colour" ]]; }
if [[ -n $colour ]] && until_ok 10 clipboard_is; then
  pass "Ctrl+Shift+C: the clipboard holds $colour"
  read -r cx cy cw ch <<<"$(info_field client)"
  import -window root "$work/notice-screen.png" 2>/dev/null &&
    convert "$work/notice-screen.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$artifacts/notice.png"
else
  fail "Ctrl+Shift+C: the clipboard holds '$(probe clipboard)', wanted 'clipboard $colour'"
fi

# Ctrl+F: the colour view steps on, and the picture is vizo-frame's with the
# same view (once the notice naming it has gone).
for view in invert grey; do
  xdotool key ctrl+f
  match "Ctrl+F $view" $pointer_x $((pat_t + 520)) 15 --zoom 4 --filter bilinear --crosshair off --brightness -1 --view $view
done
probe close >/dev/null
if vizo_wait_end 20; then expect_eq "third start: exit status" "$vizo_rc" 0; else die "third start: Vizo.exe did not end"; fi
expect_eq "third start: the colour view kept in its own section" "$(tr -d '\r' <"$ini" | grep -E '^(\[Vizo\]|View=)' | paste -sd' ')" "[Vizo] View=grey"

# ---- 4. a settings file that cannot be written

read_only_check() {
  cp "$ini" "$work/before.ini"
  chmod a-w "$ini"
  if [[ $(id -u) == 0 ]]; then
    if [[ -n ${VIZO_E2E_OWN_MOUNTS:-} ]] && mount --bind "$ini" "$ini" && mount -o remount,bind,ro "$ini"; then
      read_only_mount=$ini
    else
      chmod u+w "$ini"
      if [[ -n ${CI:-} ]]; then
        fail "read-only file: running as root, and $ini cannot be mounted read-only"
      else
        echo "skip read-only file: running as root, and $ini cannot be mounted read-only"
      fi
      return
    fi
  fi
  vizo_start
  menu_choose 8  # Zobrazit kříž: a value that differs from the file's, so it must be written
  probe close >/dev/null
  if until_ok 15 probe box >/dev/null; then
    # The file where the user finds it, and the system's reason on a line of its own.
    local box_text win_ini
    box_text=$(probe box | sed 's/^box //')
    win_ini=$("$wine_bin" winepath -w "$ini" 2>/dev/null | tr -d '\r')
    expect_eq "read-only file: error box, first line" "$(head -n1 <<<"$box_text")" "Unable to write to $win_ini."
    if [[ $(wc -l <<<"$box_text") -ge 2 && -n $(sed -n 2p <<<"$box_text") ]]; then
      pass "read-only file: error box, the reason: $(sed -n 2p <<<"$box_text")"
    else
      fail "read-only file: error box gives no reason: '$box_text'"
    fi
    import -window root "$artifacts/error-box.png"
    probe box ok >/dev/null
  else
    fail "read-only file: no error box"
  fi
  if vizo_wait_end 20; then expect_eq "read-only file: exit status" "$vizo_rc" 0; else fail "read-only file: Vizo.exe did not end"; fi
  if cmp -s "$ini" "$work/before.ini"; then pass "read-only file: unchanged"; else fail "read-only file: changed"; fi
  if [[ -n $read_only_mount ]]; then umount "$ini"; read_only_mount=; fi
  chmod u+w "$ini"
}
read_only_check

# ---- 5. the loupe: the grid, the readout, freezing

# The overlays' texts, one line each: "overlay LEFT TOP WIDTH HEIGHT TEXT".
overlay_shows() { probe overlays | grep -q -- "^overlay [0-9]* [0-9]* [0-9]* [0-9]* $1\$"; }

cp "$ini" "$work/before-loupe.ini"  # the later checks start from this one
sed -i 's/^Resample=1/Resample=0/' "$ini"
sed -i '/^\[Vizo\]/,$d' "$ini"  # the colour view chosen above stays out of these pictures
vizo_start
loupe_y=$((pat_t + 520))
loupe=(--zoom 4 --filter nearest --crosshair off --brightness -1)
match "loupe: pixel repetition" $pointer_x $loupe_y 15 "${loupe[@]}"
xdotool key ctrl+g
match "Ctrl+G: the grid is vizo-frame --grid's" $pointer_x $loupe_y 15 "${loupe[@]}" --grid

# Ctrl+I: position and colour of the pixel under the pointer; the same colour Ctrl+Shift+C copies.
colour=$(convert "$work/screen.ppm" -crop "1x1+${pointer_x}+${loupe_y}" -depth 8 txt:- |
  grep -o '#[0-9A-Fa-f]\{6\}' | head -n1 | tr a-f A-F)
readout="$pointer_x, $loupe_y   $colour   $((16#${colour:1:2})) $((16#${colour:3:2})) $((16#${colour:5:2}))"
xdotool key ctrl+i
if until_ok 10 overlay_shows "$readout"; then pass "Ctrl+I: the readout says '$readout'"
else fail "Ctrl+I: the overlays show '$(probe overlays)', wanted a readout '$readout'"; fi
xdotool key ctrl+shift+c
if until_ok 10 clipboard_is; then pass "Ctrl+I: Ctrl+Shift+C copies the readout's colour $colour"
else fail "Ctrl+I: the clipboard holds '$(probe clipboard)', wanted 'clipboard $colour'"; fi
xdotool key ctrl+i

# Pause: the picture holds while the screen under the pointer changes.
cp "$work/screen.ppm" "$work/before-freeze.ppm"
xdotool key Pause
until_ok 10 overlay_shows "pozastaveno" || fail "Pause: no notice 'pozastaveno' ($(probe overlays))"
"$wine_bin" "$probe_exe" pattern $((pointer_x - 60)) $((loupe_y - 40)) 120 80 >"$work/change.out" 2>/dev/null &
change_pid=$!
until_ok 20 grep -q ready "$work/change.out" || fail "Pause: the screen's change did not show"
import -window root -depth 8 "$work/changed.ppm" 2>/dev/null
changed=$(compare -metric AE <(convert "$work/before-freeze.ppm" -crop "80x60+$((pointer_x - 40))+$((loupe_y - 30))" ppm:-) \
  <(convert "$work/changed.ppm" -crop "80x60+$((pointer_x - 40))+$((loupe_y - 30))" ppm:-) null: 2>&1)
[[ $changed != 0 ]] || fail "Pause: the screen under the pointer did not change"
match_screen=$work/before-freeze.ppm match "Pause: frozen, the picture from before the change" \
  $pointer_x $loupe_y 15 "${loupe[@]}" --grid
# The arrows step through the kept frames, before a focused control could take them.
xdotool key Left
until_ok 10 overlay_shows "pozastaveno, snímek -1" || fail "Pause, Left: no notice 'pozastaveno, snímek -1'"
xdotool key Right
until_ok 10 overlay_shows "pozastaveno" || fail "Pause, Right: no notice 'pozastaveno'"
xdotool key Pause
match "Pause again: the live picture of the changed screen" $pointer_x $loupe_y 15 "${loupe[@]}" --grid
kill "$change_pid" 2>/dev/null
wait "$change_pid" 2>/dev/null
change_pid=
probe close >/dev/null
if vizo_wait_end 20; then expect_eq "loupe: exit status" "$vizo_rc" 0; else die "loupe: Vizo.exe did not end"; fi
# The grid left on is kept in the program's own section; freezing is not.
expect_eq "loupe: the settings written" "$(ini_values)" \
  "[Window] Left=160 Top=130 Width=600 Height=300 StayOnTop=0 [State] ROko=0 Zoom4x=1 OnIdle=0 Resample=0 Kriz=0 VyraznyKriz=0 ZobrKurzor=0 Jas=-1 Kontrast=0 [Vizo] AllDisplays=0 Readout=0 Grid=1 View=normal"
cp "$work/before-loupe.ini" "$ini"

# ---- 6. the keyboard: Tab order, arrows, Enter, the menu key

set_tone() {  # JAS KONTRAST
  sed -i "s/^Jas=.*/Jas=$1/; s/^Kontrast=.*/Kontrast=$2/" "$ini"
}
tone_values() { tr -d '\r' <"$ini" | grep -E '^(Jas|Kontrast)=' | paste -sd' '; }
over_window() {  # keeps the pointer over the picture, so the controls stay
  read -r cx cy _ _ <<<"$(info_field client)"
  xdotool mousemove $((cx + 150)) $((cy + 80))
  sleep 0.7
}

set_tone 3 4
vizo_start
over_window
expect_eq "keyboard: the first bar has the focus at the start" "$(probe focus)" "focus ScrollBar 6 4"
xdotool key Tab
expect_eq "keyboard: Tab goes to the contrast bar" "$(probe focus)" "focus ScrollBar 28 4"
xdotool key Down Down
xdotool key shift+Tab
expect_eq "keyboard: Shift+Tab goes back to the brightness bar" "$(probe focus)" "focus ScrollBar 6 4"
xdotool key Up
xdotool key Tab Tab
expect_eq "keyboard: the third Tab stop is the button" "$(probe focus)" "focus Button 4 112"
probe close >/dev/null
if vizo_wait_end 20; then expect_eq "keyboard: exit status" "$vizo_rc" 0; else die "keyboard: Vizo.exe did not end"; fi
expect_eq "keyboard: the arrows moved the focused bars" "$(tone_values)" "Jas=2 Kontrast=6"

vizo_start
over_window
xdotool key Tab Tab Return
probe close >/dev/null
if vizo_wait_end 20; then expect_eq "keyboard: exit status" "$vizo_rc" 0; else die "keyboard: Vizo.exe did not end"; fi
expect_eq "keyboard: Enter pressed the button" "$(tone_values)" "Jas=0 Kontrast=0"

# The menu key with the pointer far from the window: the menu opens at the
# client area's centre.
vizo_start
read -r cx cy cw ch <<<"$(info_field client)"
xdotool mousemove $((pat_l + pat_w - 20)) $((pat_t + pat_h - 20))  # below and right of the window
sleep 0.3
xdotool key Menu
if until_ok 10 probe menu >/dev/null; then
  read -r _ ml mt _ _ <<<"$(probe menu)"
  expect_eq "menu key: opens at the client area's centre" "$ml $mt" "$((cx + cw / 2)) $((cy + ch / 2))"
  xdotool key Escape
  until_ok 5 bash -c "! '$wine_bin' '$probe_exe' menu >/dev/null 2>&1" || fail "menu key: the menu did not close"
else
  fail "menu key: no menu"
fi
xdotool key shift+F10
if until_ok 10 probe menu >/dev/null; then
  pass "Shift+F10: the menu opens"
  xdotool key Escape
  until_ok 5 bash -c "! '$wine_bin' '$probe_exe' menu >/dev/null 2>&1"
else
  fail "Shift+F10: no menu"
fi

# ---- 7. the session ends: logoff saves as closing does

menu_choose 8  # Zobrazit kříž, so there is something new to save
kriz_before=$(tr -d '\r' <"$ini" | grep '^Kriz=')
probe endsession >/dev/null
if vizo_wait_end 20; then
  pass "session end: Vizo.exe ended"
else
  fail "session end: Vizo.exe still runs"
fi
if [[ $kriz_before == "Kriz=1" ]]; then kriz_after=Kriz=0; else kriz_after=Kriz=1; fi
expect_eq "session end: the settings were saved" "$(tr -d '\r' <"$ini" | grep '^Kriz=')" "$kriz_after"
# The fourteen keys of [Window] and [State]; the colour view chosen earlier
# keeps the program's own section beside them.
expect_eq "session end: all fourteen keys" \
  "$(tr -d '\r' <"$ini" | awk '/^\[/ { s = $0 } /=/ && (s == "[Window]" || s == "[State]") { n++ } END { print n + 0 }')" "14"

# ---- 8. the controls at 96 pixels per inch, and a move to a monitor of 192

source "$(dirname "$0")/scale_e2e.sh"
printf '[State]\r\nZobrKurzor=0\r\n' >"$ini"
vizo_start
controls_check "96 ppi" 96
travel_96=$thumb_travel
notice_96=$(notice_height)
# WM_DPICHANGED as the system sends it on such a move (Wine's own density
# stays 96: the system goes on drawing its arrows at that size).
probe dpichange 192 100 100 620 420 >/dev/null || fail "WM_DPICHANGED: could not be sent"
expect_eq "WM_DPICHANGED 192: the suggested place and size taken" "$(info_field rect)" "100 100 620 420"
controls_check "WM_DPICHANGED 192" 192 96
notice_check "WM_DPICHANGED 192" 192
match "WM_DPICHANGED 192: the picture" $((pat_l + 480)) $pointer_y 15 --zoom 4 --filter bilinear --crosshair thin
probe dpichange 96 100 100 310 210 >/dev/null || fail "WM_DPICHANGED: could not be sent"
expect_eq "WM_DPICHANGED 96: back to the design's size" "$(info_field rect)" "100 100 310 210"
controls_check "WM_DPICHANGED 96" 96
match "WM_DPICHANGED 96: the picture" $((pat_l + 480)) $pointer_y 15 --zoom 4 --filter bilinear --crosshair thin
probe close >/dev/null
vizo_wait_end 20 || die "96 ppi: Vizo.exe did not end"

# ---- 9. the window at 144 and 192 pixels per inch (it changes the user's scale)

# The user's scale (LogPixels) is read when Wine's session starts: each density
# gets a session of its own, with the test picture shown again. The design's
# sizes scale with it, the picture stays one screen pixel to one client pixel.
dpi_check() {
  local ppi=$1
  local want_w=$((310 * ppi / 96)) want_h=$((210 * ppi / 96))
  kill "$pattern_pid" 2>/dev/null
  wait "$pattern_pid" 2>/dev/null
  pattern_pid=
  "$wineserver_bin" -k >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$ppi" >"$work/dpi.reg"
  "$wine_bin" regedit /S "Z:${work//\//\\}\\dpi.reg" >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  "$wine_bin" "$probe_exe" pattern $pat_l $pat_t $pat_w $pat_h >"$work/pattern.out" 2>/dev/null &
  pattern_pid=$!
  until_ok 20 grep -q ready "$work/pattern.out" || { fail "$ppi ppi: the test picture did not show"; return; }
  printf '[State]\r\nZobrKurzor=0\r\n' >"$ini"
  vizo_start
  expect_eq "$ppi ppi: outer place and size" "$(info_field rect)" "100 100 $want_w $want_h"
  # Right of the window, which is now as wide as 620 pixels.
  match "${ppi}ppi" $((pat_l + 480)) $pointer_y 15 --zoom 4 --filter bilinear --crosshair thin
  controls_check "$ppi ppi" "$ppi"
  # The thumb's travel and the notice's text grow with the density.
  local want_travel=$((travel_96 * ppi / 96))
  if ((thumb_travel >= want_travel - 3 && thumb_travel <= want_travel + 3)); then
    pass "$ppi ppi: the thumb's travel in proportion to 96's ($travel_96 there)"
  else
    fail "$ppi ppi: the thumb travels $thumb_travel pixels, wanted about $want_travel ($travel_96 at 96)"
  fi
  notice_check "$ppi ppi" "$ppi"
  probe close >/dev/null
  vizo_wait_end 20 || fail "$ppi ppi: Vizo.exe did not end"
  expect_eq "$ppi ppi: the size written in the window's own pixels" \
    "$(tr -d '\r' <"$ini" | grep -E '^(Width|Height)=' | paste -sd' ')" "Width=$want_w Height=$want_h"
}
dpi_check 144
dpi_check 192

# ---- 10. two monitors

source "$(dirname "$0")/displays_e2e.sh"
displays_check
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed; the menu's picture: $artifacts/menu.png"
exit 0
