#!/bin/sh
# The compiler launcher of sources that are only checked to compile (never linked): runs the
# compile command it is given with -fsyntax-only, so that the source is parsed and its templates
# instantiated without generating code, and leaves an empty object at the -o path for the build to
# track like any other.
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out="$arg"
  prev="$arg"
done
"$@" -fsyntax-only || exit
[ -z "$out" ] || : >"$out"
