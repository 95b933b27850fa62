#!/usr/bin/env bash
# Builds the project and the tests, starts a throwaway PostgreSQL server for the database
# tests, runs ctest, then the suite under the sanitizers (scripts/sanitizers.sh) and the
# fuzzers (scripts/fuzz.sh), and stops the server, also on failure. Arguments go to ctest
# (-R ...), in both suites.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
compilacion="$raiz/build"

bash "$raiz/scripts/instalar-dependencias.sh"
bash "$raiz/scripts/compilar.sh" "$compilacion"

REMITOS_PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/remitos-pg.XXXXXX")
export REMITOS_PG_DIR
trap 'bash "$raiz/scripts/servidor-pg.sh" stop >/dev/null 2>&1 || rm -rf "$REMITOS_PG_DIR"' EXIT
bash "$raiz/scripts/servidor-pg.sh" start
eval "$(bash "$raiz/scripts/servidor-pg.sh" env)"

estado=0
(cd "$compilacion" && ctest --output-on-failure --timeout 600 -j"${REMITOS_PRUEBAS_PARALELAS:-$(nproc)}" "$@") || estado=$?
# The same suite under the address and undefined-behaviour sanitizers while the server is
# still up, then every fuzzer for a bounded time; a failure of either fails the run.
bash "$raiz/scripts/sanitizers.sh" "$@" || estado=$?
bash "$raiz/scripts/fuzz.sh" || estado=$?
exit "$estado"
