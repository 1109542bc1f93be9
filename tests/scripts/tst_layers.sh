#!/usr/bin/env bash
# Each layer's include path shows only itself and the layers below it: a
# header of a higher layer is not found, one of its own or a lower layer is.
#   tst_layers.sh <c++ compiler> <build>/layers
set -u
cxx=$1 views=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Preprocesses one include as the given layer's sources see it.
sees() {
  printf '#include "%s"\n' "$2" >"$work/probe.cpp"
  "$cxx" -E -I "$views/$1" "$work/probe.cpp" -o /dev/null 2>"$work/err"
}
expect() {
  local want=$1 layer=$2 header=$3
  if sees "$layer" "$header"; then
    got=found
  elif grep -q "$header: No such file" "$work/err"; then
    got=missing
  else
    got=broken
  fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: $layer: $header is $got, expected $want"; cat "$work/err"; failures=$((failures + 1))
  else
    echo "ok: $layer: $header $got"
  fi
}

# Headers that include nothing of the project, so only the path decides.
expect found   playout  playout/programsourcerecord.h
expect missing playout  cartwall/padwindow.h
expect found   cartwall cartwall/padwindow.h
expect found   cartwall playout/programsourcerecord.h
expect missing media    playout/programsourcerecord.h
expect missing gpu      media/audiolevelmeter.h
expect missing cartwall app/processexit.h
expect missing project  app/processexit.h
expect found   app      app/processexit.h
expect found   remote   cartwall/padwindow.h
expect missing cartwall remote/remoteapi.h
expect missing project  remote/remoteapi.h
expect missing remote   app/processexit.h
[ -d "$views/playout/playout" ] || { echo "FAIL: no layer views under $views"; failures=$((failures + 1)); }
exit $failures
