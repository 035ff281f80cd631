# The controls at a pixel density, for run_e2e.sh (sourced; uses its helpers):
# the bars' and the button's places and sizes, the thumb seen on the screen at
# both ends of the range and between, the notice's text.

# The runs of rows of a two-pixel wide column of a bar that are not its
# track: the track is dithered, so its two pixels side by side always differ;
# the arrows and the thumb are flat there. Reads ImageMagick's txt format.
bar_runs() {
  awk -F'[ ,:]+' 'NR > 1 { c[$1 "," $2] = $NF; if ($2 + 1 > n) n = $2 + 1 }
    END {
      start = -1
      for (y = 0; y < n; y++) {
        track = c["0," y] != c["1," y]
        if (!track && start < 0) start = y
        if (track && start >= 0) { printf "%d %d\n", start, y - 1; start = -1 }
      }
      if (start >= 0) printf "%d %d\n", start, n - 1
    }'
}

# The thumb of the bar whose column is at screen X, Y, HEIGHT: its first and
# last row when it shows apart from both arrows.
thumb_seen() {
  local runs
  runs=$(import -window root -crop "2x$3+$1+$2" +repage txt:- 2>/dev/null | bar_runs)
  [[ $(wc -l <<<"$runs") == 3 ]] && sed -n 2p <<<"$runs"
}

# The design's length at ppi, as the window rounds it (halves to even).
design_at() { awk -v v="$1" -v ppi="$2" 'BEGIN { x = v * ppi / 96; r = int(x + 0.5); if (r - x == 0.5 && r % 2) r--; print r }'; }

# controls_check NAME PPI [SYSTEM-PPI]: the window's controls at PPI, where the
# system draws its own bar parts at SYSTEM-PPI (the same unless told). Sets
# thumb_travel to what the thumb moves over the whole range.
controls_check() {
  local name=$1 ppi=$2 system_ppi=${3:-$2}
  local metric96 metric m_arrow m_thumb width height wider longer
  read -r _ metric96 _ _ <<<"$(probe metrics 96)"
  read -r _ metric m_arrow m_thumb <<<"$(probe metrics "$ppi")"
  # As wide as the system's bars in the design's proportion; long enough for
  # the system's arrows and thumb and 41 pixels (at 96) of travel.
  width=$(((16 * metric + metric96 / 2) / metric96))
  height=$(design_at 105 "$ppi")
  ((2 * m_arrow + m_thumb + $(design_at 41 "$ppi") > height)) && height=$((2 * m_arrow + m_thumb + $(design_at 41 "$ppi")))
  wider=$((width - $(design_at 16 "$ppi"))) longer=$((height - $(design_at 105 "$ppi")))
  expect_eq "$name: the bars and the button" "$(probe bars | paste -sd' ')" \
    "bar $(design_at 6 "$ppi") $(design_at 4 "$ppi") $width $height bar $(($(design_at 28 "$ppi") + wider)) $(design_at 4 "$ppi") $width $height button $(design_at 4 "$ppi") $(($(design_at 112 "$ppi") + longer)) $(($(design_at 41 "$ppi") + 2 * wider)) $(design_at 17 "$ppi")"

  # The thumb as the user sees it, moved to 20, -20 and 0 (and put back):
  # from the middle, where it stands at start, each shows somewhere new.
  local cx cy bl bt bh pos was restore="" spans=() t0 t20 b0 e0
  read -r cx cy _ _ <<<"$(info_field client)"
  read -r _ bl bt _ bh <<<"$(probe bars | head -n1)"
  over_window
  thumb_travel=0 thumb_at=("$((cx + bl + 1))" "$((cy + bt))" "$bh")
  thumb_last=$(thumb_seen "${thumb_at[@]}")
  for pos in 20 -20 0; do
    was=$(probe barpos 0 "$pos" | sed -n 's/^was //p')
    [[ -z $restore ]] && restore=$was
    if ! until_ok 5 thumb_moved; then
      # What the bar said it held before, and who has the keyboard focus: a
      # focused bar blinks a caret over the thumb where it got the focus.
      fail "$name: no thumb to be seen apart from the arrows at $pos (rows not of the track: $(
        import -window root -crop "2x$bh+${thumb_at[0]}+${thumb_at[1]}" +repage txt:- 2>/dev/null | bar_runs | paste -sd' '); the bar was at '$was'; $(probe focus))"
      probe barpos 0 "${restore:-0}" >/dev/null
      return
    fi
    spans+=("$thumb_last")
  done
  probe barpos 0 "$restore" >/dev/null
  read -r t20 _ <<<"${spans[0]}"
  read -r t0 _ <<<"${spans[1]}"
  read -r b0 e0 <<<"${spans[2]}"
  thumb_travel=$((t20 - t0))
  # At least a pixel for each step at 96, in proportion here; a thumb of
  # at least 6 pixels at the density the system draws it at.
  local least shown=$((e0 - b0 + 1))
  least=$(design_at 40 "$ppi")
  if ((shown >= $(design_at 6 "$system_ppi") && thumb_travel >= least)); then
    pass "$name: the thumb shows ($shown pixels) and travels $thumb_travel pixels over -20..20"
  else
    fail "$name: the thumb shows $shown pixels and travels $thumb_travel over -20..20, wanted at least $least"
  fi
}

# True once the thumb shows somewhere else than it last did (thumb_last).
thumb_moved() {
  local run
  run=$(thumb_seen "${thumb_at[@]}") && [[ -n $run && $run != "$thumb_last" ]] && thumb_last=$run
}

# The notice's height at this density (Ctrl+D shows one, Ctrl+D again takes
# the option back): its text in the window's font, with the margins.
notice_height() {
  local line
  xdotool key ctrl+d
  until_ok 10 overlay_shows "všechny obrazovky" || { echo 0; return; }
  line=$(probe overlays | grep -- " všechny obrazovky$")
  xdotool key ctrl+d
  until_ok 10 overlay_shows "jen hlavní obrazovka"
  read -r _ _ _ _ h _ <<<"$line"
  echo "$h"
}

# notice_check NAME PPI: the notice's height in proportion to notice_96's,
# within a tenth.
notice_check() {
  local notice
  notice=$(notice_height)
  if ((notice * 96 * 10 >= notice_96 * $2 * 9 && notice * 96 * 10 <= notice_96 * $2 * 11)); then
    pass "$1: the notice $notice pixels high ($notice_96 at 96)"
  else
    fail "$1: the notice is $notice pixels high, wanted about $((notice_96 * $2 / 96)) ($notice_96 at 96)"
  fi
}
