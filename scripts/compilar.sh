#!/usr/bin/env bash
# Configures and builds the project: scripts/compilar.sh [build folder, default build/].
# REMITOS_TIPO_COMPILACION (default RelWithDebInfo) and REMITOS_CMAKE_OPCIONES pass through;
# REMITOS_TESTS=OFF leaves the tests out (default ON, set on every configure, so a folder
# the demo configured without them gets them back); REMITOS_TRABAJOS: parallel jobs (nproc).
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
carpeta=${1:-$raiz/build}

# shellcheck disable=SC2086  # REMITOS_CMAKE_OPCIONES holds several words on purpose
cmake -S "$raiz" -B "$carpeta" -DCMAKE_BUILD_TYPE="${REMITOS_TIPO_COMPILACION:-RelWithDebInfo}" \
  -DREMITOS_TESTS="${REMITOS_TESTS:-ON}" ${REMITOS_CMAKE_OPCIONES:-} >/dev/null
cmake --build "$carpeta" -j"${REMITOS_TRABAJOS:-$(nproc)}"
