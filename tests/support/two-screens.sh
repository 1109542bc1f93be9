#!/usr/bin/env bash
# Starts an X server of its own that shows Qt two screens: HDMI-1 at (0,0) and
# DP-2 at (1920,0), each 1920x1080, through Xorg's dummy driver and two RandR
# monitors, on a display number the server picks among the free ones.
#   tests/support/two-screens.sh     prints "<pid> :<display>"; kill the pid to stop it
# Fails without output when Xorg or its dummy driver is missing (scripts/install-deps.sh installs them).
set -eu
[ -x /usr/lib/xorg/Xorg ] && [ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] && command -v xrandr >/dev/null || exit 1

dir=$(mktemp -d)
cat > "$dir/xorg.conf" <<'CONF'
Section "Device"
  Identifier "d0"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "m0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "s0"
  Device "d0"
  Monitor "m0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1080
  EndSubSection
EndSection
CONF
# -displayfd: the server takes the first free display number and writes it there.
/usr/lib/xorg/Xorg -displayfd 3 -config "$dir/xorg.conf" -noreset -nolisten tcp -logfile "$dir/xorg.log" \
  </dev/null >/dev/null 2>&1 3>"$dir/display" &
pid=$!
for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { kill "$pid" 2>/dev/null; exit 1; }
disp=:$(tr -dc 0-9 <"$dir/display")
monitors() { DISPLAY=$disp xrandr --listmonitors 2>/dev/null | awk '/^Monitors:/ {print $2}'; }
add_monitors() {
  DISPLAY=$disp xrandr --listmonitors | grep -q ' HDMI-1 ' || DISPLAY=$disp xrandr --setmonitor HDMI-1 1920/508x1080/286+0+0 none
  DISPLAY=$disp xrandr --listmonitors | grep -q ' DP-2 ' || DISPLAY=$disp xrandr --setmonitor DP-2 1920/508x1080/286+1920+0 none
}
for _ in $(seq 1 50); do [ -n "$(monitors)" ] && break; sleep 0.1; done
[ -n "$(monitors)" ] || { kill "$pid" 2>/dev/null; exit 1; }
add_monitors
out=$(DISPLAY=$disp xrandr | awk '/ connected/ {print $1; exit}')
[ -n "$out" ] && DISPLAY=$disp xrandr --output "$out" --off
DISPLAY=$disp xrandr --fb 3840x1080
echo "$pid $disp"
