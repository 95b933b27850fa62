#!/usr/bin/env bash
# Checks the sources' layout, builds the project and the tests, starts throwaway PostgreSQL
# and MariaDB servers for the database tests, runs ctest, then the suite under the sanitizers
# (scripts/sanitizers.sh) and the fuzzers (scripts/fuzz.sh), and stops the servers, also on failure. Arguments go to
# ctest (-R ...), in both suites.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
compilacion="$raiz/build"

bash "$raiz/scripts/instalar-dependencias.sh"
# Layout first: every C++ source as the committed .clang-format lays it out.
(cd "$raiz" && git ls-files '*.cpp' '*.h' '*.cc' | xargs clang-format --dry-run -Werror) || {
  echo "ejecutar-pruebas: fuentes sin el formato de .clang-format (clang-format -i <archivo>)" >&2
  exit 1
}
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
