# Two monitors, for run_e2e.sh (sourced; uses its helpers): an Xephyr in the
# test's own X server with two screens side by side, which Wine takes for two
# monitors through Xinerama (with RandR it sees one), and Wine's session
# without its virtual desktop, which would be one monitor again.
displays_check() {
  if ! command -v Xephyr >/dev/null; then
    if [[ -n ${CI:-} ]]; then fail "two monitors: Xephyr is not installed (package xserver-xephyr)"
    else echo "skip two monitors: Xephyr is not installed (package xserver-xephyr)"; fi
    return
  fi
  kill "$pattern_pid" 2>/dev/null
  wait "$pattern_pid" 2>/dev/null
  pattern_pid=
  "$wineserver_bin" -k >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  Xephyr -displayfd 5 -screen 500x400 -screen 500x400 +xinerama -extension RANDR -nolisten tcp -noreset \
    5>"$work/xephyr-display" >/dev/null 2>&1 &
  xephyr_pid=$!
  until_ok 10 test -s "$work/xephyr-display" || { fail "two monitors: Xephyr did not start"; return; }
  local outer_display=$DISPLAY
  export DISPLAY=:$(head -n1 "$work/xephyr-display")
  cat >"$work/monitors.reg" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"=-

[HKEY_CURRENT_USER\\Control Panel\\Desktop]
"LogPixels"=dword:00000060
EOF
  "$wine_bin" regedit /S "Z:${work//\//\\}\\monitors.reg" >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  displays_on_two_monitors
  probe close >/dev/null 2>&1
  [[ -n $vizo_pid ]] && vizo_wait_end 20
  kill "$pattern_pid" "$second_pattern_pid" 2>/dev/null
  wait "$pattern_pid" "$second_pattern_pid" 2>/dev/null
  pattern_pid= second_pattern_pid=
  "$wineserver_bin" -k >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  kill "$xephyr_pid" 2>/dev/null
  wait "$xephyr_pid" 2>/dev/null
  xephyr_pid=
  export DISPLAY=$outer_display
}

displays_on_two_monitors() {
  local monitors
  monitors=$(probe monitors | paste -sd' ')
  expect_eq "two monitors: Wine's monitors" "$monitors" "monitor 0 0 500 400 monitor 500 0 500 400"
  [[ $monitors == "monitor 0 0 500 400 monitor 500 0 500 400" ]] || return
  "$wine_bin" "$probe_exe" pattern 0 0 500 400 >"$work/pattern.out" 2>/dev/null &
  pattern_pid=$!
  "$wine_bin" "$probe_exe" pattern 500 0 500 400 >"$work/pattern2.out" 2>/dev/null &
  second_pattern_pid=$!
  until_ok 20 grep -q ready "$work/pattern.out" && until_ok 20 grep -q ready "$work/pattern2.out" ||
    { fail "two monitors: the test pictures did not show"; return; }

  # The default: the capture kept on the primary display, wherever the pointer is.
  printf '[State]\r\nZobrKurzor=0\r\n' >"$ini"
  vizo_start
  local primary=(--zoom 4 --filter bilinear --crosshair thin --display 0,0,500,400)
  local second=(--zoom 4 --filter bilinear --crosshair thin --display 500,0,500,400)
  local at
  for at in "0 0" "499 0" "0 399" "499 399" "750 200" "999 399"; do
    match "two monitors, primary only, pointer at ${at/ /,}" $at 15 "${primary[@]}"
  done

  # Ctrl+D: the monitor under the pointer, the second one's corners too. The
  # window gets the keys once clicked: without a window manager nothing else
  # gives it the focus.
  read -r cx cy _ _ <<<"$(info_field client)"
  xdotool mousemove $((cx + 150)) $((cy + 100)) click 1
  xdotool key ctrl+d
  until_ok 10 overlay_shows "všechny obrazovky" || fail "two monitors, Ctrl+D: no notice 'všechny obrazovky' ($(probe overlays))"
  for at in "500 0" "999 0" "750 200" "999 399"; do
    match "two monitors, all displays, pointer at ${at/ /,}" $at 15 "${second[@]}"
  done
  match "two monitors, all displays, pointer at 499,399" 499 399 15 "${primary[@]}"

  # A monitor gone (the message the system sends then): a window that no
  # monitor shows comes back onto the primary display; one partly seen stays.
  probe place 1500 100 310 210 >/dev/null
  until_ok 5 bash -c "'$wine_bin' '$probe_exe' info 2>/dev/null | grep -q '^rect 1500 100 '" ||
    fail "WM_DISPLAYCHANGE: the window could not be put off the monitors ($(info_field rect))"
  probe displaychange >/dev/null
  expect_eq "WM_DISPLAYCHANGE: a window off every monitor is brought back" "$(info_field rect)" "100 100 310 210"
  probe place -250 50 310 210 >/dev/null
  probe displaychange >/dev/null
  expect_eq "WM_DISPLAYCHANGE: a window partly on the primary is kept" "$(info_field rect)" "-250 50 310 210"
  probe place 600 150 310 210 >/dev/null
  probe close >/dev/null
  if vizo_wait_end 20; then expect_eq "two monitors: exit status" "$vizo_rc" 0; else fail "two monitors: Vizo.exe did not end"; return; fi
  expect_eq "two monitors: the place on the second monitor and the option saved" \
    "$(tr -d '\r' <"$ini" | grep -E '^(Left|Top|AllDisplays)=' | paste -sd' ')" "Left=600 Top=150 AllDisplays=1"

  # Stored places at start: on the second monitor and partly seen are kept,
  # off every monitor is brought back.
  local place want
  for place in "600 150:600 150" "-250 50:-250 50" "1500 100:100 100" "100 900:100 100"; do
    want=${place#*:} place=${place%:*}
    sed -i "s/^Left=.*/Left=${place% *}\r/; s/^Top=.*/Top=${place#* }\r/" "$ini"
    vizo_start
    expect_eq "two monitors: a window stored at ${place/ /,}" "$(info_field rect)" "$want 310 210"
    probe close >/dev/null
    vizo_wait_end 20 || { fail "two monitors: Vizo.exe did not end"; return; }
  done
}
