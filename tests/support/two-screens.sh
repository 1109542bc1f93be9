#!/usr/bin/env bash
# Starts an X server that shows Qt two screens: HDMI-1 at (0,0) and DP-2 at
# (1920,0), each 1920x1080, through Xorg's dummy driver and two RandR monitors.
#   tests/support/two-screens.sh :73     prints the server's pid (0 when one with both screens already runs)
# Fails without output when Xorg or its dummy driver is missing (scripts/install-deps.sh installs them).
set -eu
disp=${1:-:73}
[ -x /usr/lib/xorg/Xorg ] && [ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] && command -v xrandr >/dev/null || exit 1

monitors() { DISPLAY=$disp xrandr --listmonitors 2>/dev/null | awk '/^Monitors:/ {print $2}'; }
add_monitors() {
  DISPLAY=$disp xrandr --listmonitors | grep -q ' HDMI-1 ' || DISPLAY=$disp xrandr --setmonitor HDMI-1 1920/508x1080/286+0+0 none
  DISPLAY=$disp xrandr --listmonitors | grep -q ' DP-2 ' || DISPLAY=$disp xrandr --setmonitor DP-2 1920/508x1080/286+1920+0 none
}

if [ -n "$(monitors)" ]; then
  add_monitors
  echo 0
  exit 0
fi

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
/usr/lib/xorg/Xorg "$disp" -config "$dir/xorg.conf" -noreset -nolisten tcp -logfile "$dir/xorg.log" </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 50); do [ -n "$(monitors)" ] && break; sleep 0.1; done
[ -n "$(monitors)" ] || { kill "$pid" 2>/dev/null; exit 1; }
add_monitors
out=$(DISPLAY=$disp xrandr | awk '/ connected/ {print $1; exit}')
[ -n "$out" ] && DISPLAY=$disp xrandr --output "$out" --off
DISPLAY=$disp xrandr --fb 3840x1080
echo "$pid"
