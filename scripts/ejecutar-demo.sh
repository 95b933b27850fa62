#!/usr/bin/env bash
# Installs what the program needs (not what the tests need), builds it without the tests,
# creates the demonstration database demo/remitos-demo.db when it is
# missing (--nueva makes it again) and starts remitos-stock on it. The run log and
# consultas.cvx are written to demo/. Without a display the job runs in batch mode.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
compilacion="$raiz/build"
demo="$raiz/demo"
base="$demo/remitos-demo.db"

bash "$raiz/scripts/instalar-dependencias.sh" demo
REMITOS_TESTS=OFF bash "$raiz/scripts/compilar.sh" "$compilacion"

mkdir -p "$demo"
if [ "${1:-}" = "--nueva" ]; then
  rm -f "$base"
  shift
fi
if [ ! -f "$base" ]; then
  "$compilacion/remitos-base" demo "$base"
  echo "Base de demostración creada: $base" >&2
fi

export REMITOS_CARPETA="$demo"
parametros="@DbName=$base;"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No hay pantalla (DISPLAY y WAYLAND_DISPLAY vacías): se ejecuta sin ventana (--batch)." >&2
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  exec "$compilacion/remitos-stock" --batch "$parametros" "$@"
fi
exec "$compilacion/remitos-stock" "$parametros" "$@"
