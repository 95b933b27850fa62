#!/bin/sh
# Writes the manual page from the program's own --help, so both always say the same:
#   man-de-ayuda.sh <remitos-stock> <version> <remitos-stock.1>
# The help's first line, and the indented lines right after it, are the synopsis; a line of its own ending in ":" ("Opciones:") starts
# a section; the rest is kept line by line as written.
set -eu
"$1" --help | awk -v version="$2" '
BEGIN {
  print ".\\\" Generated from remitos-stock --help by scripts/man-de-ayuda.sh."
  print ".TH REMITOS-STOCK 1 \"\" \"remitos-stock " version "\" \"Órdenes de usuario\""
  print ".SH NOMBRE"
  print "remitos-stock \\- registra los movimientos de stock que faltan en los remitos"
}
{ gsub(/\\/, "\\e"); gsub(/-/, "\\-") }
NR == 1 { sub(/^Uso: /, ""); print ".SH SINOPSIS"; print; sinopsis = 1; next }
sinopsis && /^ +[^ ]/ { sub(/^ +/, ""); print ".br"; print; next }
sinopsis { sinopsis = 0; print ".SH DESCRIPCIÓN"; print ".nf" }
/^[^ ].*:$/ && !/[.;]/ {
  print ".fi"; print ".SH " toupper(substr($0, 1, length($0) - 1)); print ".nf"; next
}
/^[.\047]/ { $0 = "\\&" $0 }
{ print }
END {
  print ".fi"
  print ".SH VÉASE TAMBIÉN"
  print "/usr/share/doc/remitos\\-stock/README.md"
}' >"$3"
