#!/usr/bin/env bash
# Builds the project and the tests, starts throwaway PostgreSQL and MariaDB servers for the
# database tests, runs ctest, then the suite under the sanitizers (scripts/sanitizers.sh)
# and the fuzzers (scripts/fuzz.sh), and stops the servers, also on failure. Arguments go to
# ctest (-R ...), in both suites.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
compilacion="$raiz/build"

bash "$raiz/scripts/instalar-dependencias.sh"
bash "$raiz/scripts/compilar.sh" "$compilacion"

# shellcheck source=scripts/servidores-de-prueba.sh
source "$raiz/scripts/servidores-de-prueba.sh"
inicia_servidores ejecutar-pruebas

estado=0
(cd "$compilacion" && ctest --output-on-failure --timeout 600 -j"${REMITOS_PRUEBAS_PARALELAS:-$(nproc)}" "$@") || estado=$?
# The same suite under the address and undefined-behaviour sanitizers while the servers are
# still up, then every fuzzer for a bounded time; a failure of either fails the run.
bash "$raiz/scripts/sanitizers.sh" "$@" || estado=$?
bash "$raiz/scripts/fuzz.sh" || estado=$?
exit "$estado"
