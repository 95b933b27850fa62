#!/usr/bin/env bash
# Takes pictures of the window at work and of its boxes, as an operator sees them under a
# window manager (openbox), driving the real window by keys (xdotool):
#
#   scripts/captura-cajas.sh <carpeta> [ruta/a/remitos-stock]
#
# writes into <carpeta>:
#   antes-de-la-ventana.png  an error question of the start-up, before the window opens
#   pregunta.png             the error question during a run (TA_CONFIGURACION missing)
#   corrida.png              the window mid-run, after a second Space
#   final.png                the final box
#   sin-base.png             started with no parameter string and no INI defaults (a menu's
#                            start): the box that says what is missing and where to set it
# Each run uses databases made in a temporary folder, which is also the program folder.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
destino="${1:?uso: captura-cajas.sh <carpeta> [ruta/a/remitos-stock]}"
programa="${2:-$raiz/build/remitos-stock}"
[[ -x "$programa" ]] || { echo "captura-cajas: no está el programa $programa" >&2; exit 1; }
herramienta_base="$(dirname "$programa")/remitos-base"
[[ -x "$herramienta_base" ]] || { echo "captura-cajas: no está $herramienta_base" >&2; exit 1; }
for herramienta in Xvfb openbox xdotool xwininfo import; do
    command -v "$herramienta" >/dev/null ||
        { echo "captura-cajas: falta $herramienta (scripts/instalar-dependencias.sh)" >&2; exit 1; }
done
mkdir -p "$destino"
destino="$(cd "$destino" && pwd)"

temporal="$(mktemp -d)"
pids=()
termina() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$temporal"
}
trap termina EXIT

pantalla=""
for n in $(seq 90 199); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then pantalla=":$n"; break; fi
done
[[ -n "$pantalla" ]] || { echo "captura-cajas: no hay pantalla libre" >&2; exit 1; }
Xvfb "$pantalla" -screen 0 800x600x24 -nolisten tcp >"$temporal/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$pantalla"
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >"$temporal/openbox.log" 2>&1 &
pids+=($!)
sleep 1

titulo="USO INTERNO - SOLO EL ADMINISTRADOR"

# The window of that exact title, once it shows (up to 15 s).
espera() {
    local ventana=""
    for _ in $(seq 150); do
        ventana="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)"
        [[ -n "$ventana" ]] && { echo "$ventana"; return 0; }
        sleep 0.1
    done
    echo "captura-cajas: no apareció \"$1\"" >&2
    return 1
}
foto() { sleep 0.5; import -window root "$destino/$1"; echo "$destino/$1"; }

# The program on a database, from a menu: no terminal, stderr to a file.
arranca() {
    XDG_RUNTIME_DIR="$temporal" REMITOS_CARPETA="$temporal" QT_QPA_PLATFORM=xcb \
        "$programa" "$@" >"$temporal/programa.log" 2>&1 </dev/null &
    programa_pid=$!
    pids+=($programa_pid)
}

# 1. A run long enough to be seen: many pending delivery notes.
grande="$temporal/grande.db"
"$herramienta_base" demo "$grande" >/dev/null
"$herramienta_base" sql "$grande" - >/dev/null <<'SQL'
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000)
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta)
SELECT 'RM', printf('0009-%08d', i), 1, '2004-01-01 00:00:00', 0, 'CLI-0001' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000)
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
SELECT 'RM', printf('0009-%08d', i), 1, 1, 'TAR-FIS-8', 1 FROM n;
SQL
arranca "@DbName=$grande;"
ventana="$(espera "$titulo")"
xdotool windowactivate --sync "$ventana" key space   # Execute has the focus: the run starts
sleep 1.5
xdotool key space                                     # a second Space, to see it go on
foto corrida.png
final="$(espera remitos-stock)"
foto final.png
xdotool windowactivate --sync "$final" key Return
sleep 0.5
xdotool windowactivate --sync "$ventana" key alt+F4
wait "$programa_pid" || true

# 2. Without the configuration table: the start-up asks before the window opens, and the
#    run asks again.
sin_configuracion="$temporal/sin-configuracion.db"
"$herramienta_base" demo "$sin_configuracion" >/dev/null
echo "DROP TABLE TA_CONFIGURACION;" | "$herramienta_base" sql "$sin_configuracion" - >/dev/null
arranca "@DbName=$sin_configuracion;"
caja="$(espera remitos-stock)"
foto antes-de-la-ventana.png
# Each question of the start-up answered with Enter (Interrumpir), until the window opens.
for _ in $(seq 40); do
    xdotool search --onlyvisible --name "^$titulo\$" >/dev/null 2>&1 && break
    caja="$(xdotool search --onlyvisible --name '^remitos-stock$' 2>/dev/null | head -1 || true)"
    [[ -n "$caja" ]] && xdotool windowactivate --sync "$caja" key Return
    sleep 0.3
done
ventana="$(espera "$titulo")"
xdotool windowactivate --sync "$ventana" key space
espera remitos-stock >/dev/null
foto pregunta.png
for _ in $(seq 40); do
    caja="$(xdotool search --onlyvisible --name '^remitos-stock$' 2>/dev/null | head -1 || true)"
    [[ -z "$caja" ]] && break
    xdotool windowactivate --sync "$caja" key Return
    sleep 0.3
done
xdotool windowactivate --sync "$ventana" key alt+F4 || true
wait "$programa_pid" || true

# 3. As the desktop entry starts it: no parameter string, no INI defaults.
arranca
caja="$(espera remitos-stock)"
foto sin-base.png
xdotool windowactivate --sync "$caja" key Return
estado=0
wait "$programa_pid" || estado=$?
echo "sin base: estado de salida $estado" >&2
