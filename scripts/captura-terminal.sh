#!/usr/bin/env bash
# Shows a batch run as a terminal shows it: runs the command in a detached 120x30 tmux
# session of its own, prints the screen while it runs and again once it has ended.
#
#   scripts/captura-terminal.sh <segundos hasta la primera captura> <programa> [argumentos...]
#
# The screen starts with the command as typed, the program's folder left out and any
# "@Password=" value replaced by "...". The environment (REMITOS_CARPETA and the like) passes
# to the command.
set -euo pipefail

espera="${1:?uso: captura-terminal.sh <segundos> <programa> [argumentos...]}"
shift
[[ $# -gt 0 ]] || { echo "captura-terminal: falta el programa" >&2; exit 1; }
command -v tmux >/dev/null || { echo "captura-terminal: falta tmux" >&2; exit 1; }

socket="remitos-captura-$$"
marca="[estado de salida:"
orden="$(printf '%q ' "$@")"
visible="$(basename "$1")"
for argumento in "${@:2}"; do
    if [[ "$argumento" =~ ^[A-Za-z0-9_./=:@-]+$ ]]; then
        visible+=" $argumento"
    else
        visible+=" \"$argumento\""
    fi
done
visible="$(sed -E 's/(@Password *= *)[^;]*/\1.../Ig' <<<"$visible")"

termina() { tmux -L "$socket" kill-server 2>/dev/null || true; }
trap termina EXIT

# A server of its own: it takes this environment, and nobody else's sessions are touched.
tmux -L "$socket" new-session -d -x 120 -y 30 \
    "printf '\$ %s\n' $(printf '%q' "$visible"); $orden; echo \"$marca \$?]\"; sleep 600"

sleep "$espera"
echo "--- durante la corrida (${espera} s) ---"
tmux -L "$socket" capture-pane -p
for _ in $(seq 600); do
    tmux -L "$socket" capture-pane -p | grep -qF "$marca" && break
    sleep 0.5
done
echo "--- al terminar ---"
tmux -L "$socket" capture-pane -p
