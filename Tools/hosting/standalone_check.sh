#!/usr/bin/env bash
# Starts the built Standalone on a virtual X display with no window manager (as a validator's
# is) and checks its window: found by xwininfo with the editor at its opening size of
# 1116 x 783 (inside the Standalone's frame), no other window of its own, grabbed with xwd and
# compared with the editor's opening reference within the snapshot tolerance. Then, through
# xdotool, as a user: a right click on the gain knob opens the learn menu, "MIDI Learn -
# Preset" shows the learn alert inside the window, Escape closes it and the window is the
# reference again; the Audio/MIDI Settings dialog closed with an Escape sent to it (which
# leaves the key held down) must not stop the learn menu and the Options menu from opening.
# Its _NET_WM_NAME names it for window lists; resized from outside (xdotool), with no window
# manager and then under openbox, it keeps the editor's shape and, at its opening size again,
# shows the reference. It must keep running until it is stopped. Usage:
# standalone_check.sh [--build DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."

build=build
[ "${1:-}" = "--build" ] && build=$2
app="$build/Tools/processor/korvel_plugin_artefacts/Release/Standalone/Korvel Pell"
compare="$build/Tests/korvel_ui_compare"
reference="Tests/ui/editor/references/editor-opening-Dark-1.0.png"
seconds=${KORVEL_STANDALONE_SECONDS:-8}

if [ "${1:-}" = "--on-display" ]; then
  # Runs inside xvfb-run: $2 the app, $3 a scratch folder, $4 the comparer, $5 the reference.
  app=$2 scratch=$3 compare=$4 reference=$5
  # A home of its own: no window state or plug-in state saved by an earlier run.
  HOME="$scratch/home" "$app" >"$scratch/app.log" 2>&1 &
  pid=$!
  start=$(date +%s)
  id=
  for _ in $(seq 1 60); do
    sleep 0.5
    kill -0 $pid 2>/dev/null || break
    id=$(xwininfo -root -tree 2>/dev/null | grep '"Korvel Pell":' | head -1 | awk '{print $1}')
    [ -n "$id" ] && break
  done
  fail() { echo "Standalone check failed: $1" >&2; tail -30 "$scratch/app.log" >&2; kill $pid 2>/dev/null; exit 1; }
  [ -n "$id" ] || fail "no window named \"Korvel Pell\" appeared."
  sleep 2 # its first paint
  width=$(xwininfo -id "$id" | awk '/^  Width:/ {print $2}')
  height=$(xwininfo -id "$id" | awk '/^  Height:/ {print $2}')
  # The Standalone's frame adds at most a one-pixel border around the editor.
  frame=$((width - 1116))
  if [ "$frame" -lt 0 ] || [ "$frame" -gt 2 ] || [ "$height" -lt 783 ]; then
    fail "the window is ${width} x ${height}: no room for the editor's 1116 x 783."
  fi
  # The window draws at an offset inside its peer, which shades an icon's diagonal edge a few
  # levels apart from the headless reference (six pixels of the file icon's fold); 32 of the
  # window's 873,828 pixels may differ, no more.
  matches() { # $1 a name for the pictures
    xwd -silent -id "$id" -out "$scratch/$1.xwd" || fail "xwd could not grab the window."
    "$compare" "$scratch/$1.xwd" "$reference" "$scratch/$1" 32 >"$scratch/$1.log" 2>&1
  }
  # A pop-up gone leaves the window to repaint what it covered, which a busy machine can hold
  # back for seconds: the picture must come back within about 8 s.
  settles() { # $1 a name for the pictures
    for _ in $(seq 1 14); do
      matches "$1" && return 0
      sleep 0.5
    done
    return 1
  }
  settles opening || fail "the window does not show the editor's opening view (pictures in $scratch/opening)."

  # Our top-level windows but the Standalone's own and JUCE's unnamed helper.
  windows() { xwininfo -root -children | grep -o '^ *0x[0-9a-f]* "[^"]*"' | grep -v '"Korvel Pell"$' || true; }
  named() { xwininfo -root -children | awk -v n="\"$1\":" 'index($0, n) {print $1; exit}'; }
  waitFor() { # $1 a window name; its id once it shows, within 10 s (a busy machine is slow)
    for _ in $(seq 1 100); do
      w=$(named "$1")
      [ -n "$w" ] && { echo "$w"; return 0; }
      sleep 0.1
    done
    return 1
  }
  gone() { # $1 a window name; true once none is left, within 10 s
    for _ in $(seq 1 100); do
      [ -z "$(named "$1")" ] && return 0
      sleep 0.1
    done
    return 1
  }
  others=$(windows)
  [ -z "$others" ] || fail "the Standalone made windows nobody asked for: $others."

  # The editor's top-left on the screen: the frame's border around it, its title bars above.
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
  border=$((frame / 2))
  ex=$((x + border)) ey=$((y + height - 783 - border))
  away() { xdotool mousemove 1910 1070; sleep 0.3; }
  firstItem() { # clicks the first item of the menu $1 until the menu takes it and goes
    mx=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
    my=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
    for _ in 1 2 3 4; do
      sleep 0.5 # a menu takes no click in its first moments
      xdotool mousemove $((mx + 50)) $((my + 11)) click 1
      for _ in $(seq 1 20); do
        xwininfo -id "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
      done
    done
  }
  # A menu's id once a click at $1, $2 with button $3 opens one. A click can open none on a busy
  # machine: JUCE's own menu from the Standalone's Options button goes again at once when the
  # press reaches it late (a release long after it opened, outside it), and a stalled machine
  # can lose a right click. So click up to three times.
  menuFrom() {
    for _ in 1 2 3; do
      xdotool mousemove "$1" "$2" click "$3"
      waitFor menu && return 0
    done
    return 1
  }
  optionsMenu() { menuFrom $((x + 37)) $((y + 14)) 1; }
  gainKnobMenu() { menuFrom $((ex + 378)) $((ey + 266)) 3; }

  # The learn alert: built when asked for, inside the window, and gone without a trace.
  menu=$(gainKnobMenu) || fail "a right click on the gain knob opened no menu."
  firstItem "$menu"
  sleep 1
  kill -0 $pid 2>/dev/null || fail "the Standalone ended when the learn alert was to show."
  others=$(windows)
  [ -z "$others" ] || fail "the learn alert is a window of its own: $others."
  away
  ! matches learning || fail "no learn alert shows in the window (pictures in $scratch/learning)."
  xdotool key Escape
  sleep 1
  settles learnt || fail "the learn menu or alert left its picture on the window (pictures in $scratch/learnt)."

  # The Audio/MIDI Settings dialog, closed as a validator does: the Escape sent to it closes it
  # on the press, and the release goes nowhere, so the key stays down and the server repeats it.
  menu=$(optionsMenu) || fail "the Options button opened no menu."
  firstItem "$menu"
  dialog=$(waitFor "Audio/MIDI Settings") || fail "\"Audio/MIDI Settings...\" opened no dialog."
  xdotool key --window "$dialog" Escape >/dev/null 2>&1 || true
  sleep 1
  [ -z "$(named "Audio/MIDI Settings")" ] || fail "Escape did not close the Audio/MIDI Settings dialog."
  menu=$(gainKnobMenu) || fail "no menu opened from the gain knob after the dialog was closed with Escape."
  sleep 1
  [ -n "$(named menu)" ] || fail "the gain knob's menu closed at once after the dialog was closed with Escape."
  # A click on the window's empty side panel dismisses the menu (one on the bare screen
  # reaches no window of ours).
  xdotool mousemove $((ex + 80)) $((ey + 600)) click 1
  gone menu || fail "a click beside it did not close the gain knob's menu."
  optionsMenu >/dev/null || fail "the Options button opened no menu after the dialog was closed with Escape."
  sleep 1
  [ -n "$(named menu)" ] || fail "the Options menu closed at once after the dialog was closed with Escape."
  xdotool keyup Escape
  away
  xdotool key Escape # the user's own Escape closes it
  sleep 1
  [ -z "$(named menu)" ] || fail "Escape did not close the Options menu."
  settles closed || fail "a closed menu left its picture on the window (pictures in $scratch/closed)."

  # Named for window lists and taskbars (UTF-8 _NET_WM_NAME), not by WM_NAME alone.
  xprop -id "$id" _NET_WM_NAME | grep -q '= "Korvel Pell"$' || fail "the window has no _NET_WM_NAME \"Korvel Pell\"."

  # Resized from outside, as a window manager or a tool does: the editor keeps its shape and
  # fills the window; given its opening size again, it is the reference again. Without a
  # window manager, then with one (openbox) framing the window.
  chrome=$((height - 783))
  resized() { # $1 a name for the pictures
    xdotool windowsize "$id" 1000 700
    for _ in $(seq 1 40); do
      sleep 0.25
      w=$(xwininfo -id "$id" | awk '/^  Width:/ {print $2}')
      h=$(xwininfo -id "$id" | awk '/^  Height:/ {print $2}')
      # 1200 x 843 within a pixel or two of rounding, whatever the size given.
      [ "$w" -ne 1000 ] || [ "$h" -ne 700 ] || continue
      ew=$((w - frame)) eh=$((h - chrome))
      diff=$((ew * 843 - eh * 1200))
      [ "${diff#-}" -le 2400 ] && break
    done
    ew=$((w - frame)) eh=$((h - chrome))
    diff=$((ew * 843 - eh * 1200))
    [ "${diff#-}" -le 2400 ] || fail "$1: given 1000 x 700 the window became ${w} x ${h}, an editor of ${ew} x ${eh} out of its 1200 x 843 shape."
    xdotool windowsize "$id" "$width" "$height"
    settles "$1" || fail "$1: given its opening size again, the window does not show the opening view (pictures in $scratch/$1)."
  }
  resized resized-bare
  openbox >"$scratch/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 1 40); do
    sleep 0.25
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  done
  # Framed once openbox gives the window its extents; a resize before then races the framing.
  for _ in $(seq 1 40); do
    xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = ' && break
    sleep 0.25
  done
  sleep 1
  resized resized-managed
  kill $wm 2>/dev/null
  wait $wm 2>/dev/null
  sleep 0.5
  while [ $(($(date +%s) - start)) -lt "$seconds" ]; do
    kill -0 $pid 2>/dev/null || fail "the Standalone ended after $(($(date +%s) - start)) s."
    sleep 0.5
  done
  kill -0 $pid 2>/dev/null || fail "the Standalone ended."
  kill $pid
  wait $pid 2>/dev/null
  echo "Standalone check passed: its ${width} x ${height} window holds the 1116 x 783 editor as the reference shows, its learn alert and menus open and close inside it, also after a dialog closed with Escape; it is named for window lists, keeps its shape when resized from outside with and without a window manager, and it ran ${seconds} s."
  exit 0
fi

for tool in "$app" "$compare"; do
  if [ ! -x "$tool" ]; then
    echo "Standalone check: $tool was not built." >&2
    exit 1
  fi
done
for command in xvfb-run xwininfo xwd xdotool xprop openbox; do
  if ! command -v $command >/dev/null; then
    echo "Standalone check: $command is missing (Tools/install-deps.sh installs it)." >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
mkdir -p "$scratch/home"
timeout -s TERM $((seconds + 120)) xvfb-run -a -s "-screen 0 1920x1080x24" \
  bash "$0" --on-display "$app" "$scratch" "$compare" "$reference"
rc=$?
# A failure keeps what it grabbed.
[ $rc -eq 0 ] && rm -rf "$scratch"
exit $rc
