#!/usr/bin/env bash
# Takes a picture of the real main window, as the operator sees it, under a virtual X server.
#
#   scripts/captura-ventana.sh <salida.png> [ruta/a/remitos-stock]
#
# Builds nothing: it uses the program already built (default build/remitos-stock) on a
# demonstration database made in a temporary folder, which also serves as the program
# folder, so no run log or query-definition file lands beside the build. With openbox
# installed the picture shows the window's frame and title bar; without a window manager
# there is no frame and only the client area is taken.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
salida="${1:?uso: captura-ventana.sh <salida.png> [ruta/a/remitos-stock]}"
programa="${2:-$raiz/build/remitos-stock}"
[[ -x "$programa" ]] || { echo "captura-ventana: no está el programa $programa" >&2; exit 1; }
for herramienta in Xvfb xwininfo import; do
    command -v "$herramienta" >/dev/null ||
        { echo "captura-ventana: falta $herramienta" >&2; exit 1; }
done
[[ "$salida" = /* ]] || salida="$PWD/$salida"

temporal="$(mktemp -d)"
pids=()
termina() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$temporal"
}
trap termina EXIT

# The demonstration data; without the database tool, the bare tables from the schema (the
# sqlite3 shell does not know the date collation the program registers for itself).
base="$temporal/demo.db"
herramienta_base="$(dirname "$programa")/remitos-base"
if [[ -x "$herramienta_base" ]]; then
    "$herramienta_base" demo "$base" >/dev/null
else
    command -v sqlite3 >/dev/null || { echo "captura-ventana: falta remitos-base o sqlite3" >&2; exit 1; }
    sed 's/ COLLATE FECHA//g' "$raiz/db/sqlite/schema.sql" | sqlite3 "$base"
fi

# A display nobody uses: neither its socket nor its lock file exists.
pantalla=""
for n in $(seq 90 199); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then pantalla=":$n"; break; fi
done
[[ -n "$pantalla" ]] || { echo "captura-ventana: no hay pantalla libre" >&2; exit 1; }

Xvfb "$pantalla" -screen 0 640x400x24 -nolisten tcp >"$temporal/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$pantalla"
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || { cat "$temporal/xvfb.log" >&2; exit 1; }

marco=""
if command -v openbox >/dev/null; then
    openbox --sm-disable >"$temporal/openbox.log" 2>&1 &
    pids+=($!)
    marco="-frame"
    sleep 1
fi

XDG_RUNTIME_DIR="$temporal" REMITOS_CARPETA="$temporal" QT_QPA_PLATFORM=xcb \
    "$programa" "@DbName=$base;" >"$temporal/programa.log" 2>&1 &
pids+=($!)

titulo="USO INTERNO - SOLO EL ADMINISTRADOR"
ventana=""
for _ in $(seq 150); do
    ventana="$(xwininfo -root -tree 2>/dev/null | grep -F "\"$titulo\"" | awk '{print $1; exit}' || true)"
    [[ -n "$ventana" ]] && break
    sleep 0.1
done
if [[ -z "$ventana" ]]; then
    echo "captura-ventana: la ventana no apareció" >&2
    cat "$temporal/programa.log" >&2
    exit 1
fi
sleep 1  # first paint
import $marco -window "$ventana" "$salida"
echo "$salida"
