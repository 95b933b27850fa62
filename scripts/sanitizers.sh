#!/usr/bin/env bash
# Builds the project and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (REMITOS_SANITIZE=ON) in build-asan/ and runs the whole ctest suite under them, leak
# checking included. Arguments go to ctest (-R ...).
#
# REMITOS_SAN_CXX  compiler, g++ (default) or clang++
# REMITOS_ASAN_DIR build folder (default build-asan/)
# The PostgreSQL and MariaDB tests run when the environment names the servers
# (scripts/ejecutar-pruebas.sh starts them and exports them); otherwise this script starts
# its own for the run.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
compilacion=${REMITOS_ASAN_DIR:-$raiz/build-asan}

# Leak checking stays on: what Qt allocates once is still held by its globals at exit, so
# LeakSanitizer does not count it. The one suppression (scripts/lsan.supp) is a leak inside
# the PostgreSQL ODBC driver. Test discovery runs the sanitized binaries during the build, so
# the options are set before it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$raiz/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S "$raiz" -B "$compilacion" -DCMAKE_CXX_COMPILER="${REMITOS_SAN_CXX:-g++}" \
  -DREMITOS_SANITIZE=ON -DREMITOS_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$compilacion" -j"${REMITOS_TRABAJOS:-$(nproc)}"

# shellcheck source=scripts/servidores-de-prueba.sh
source "$raiz/scripts/servidores-de-prueba.sh"

# Run alone (no server named by the environment), it starts its own servers for the run.
if [ -z "${REMITOS_TEST_PG_DSN:-}${REMITOS_TEST_MY_DSN:-}" ]; then
  inicia_servidores sanitizers
fi

cd "$compilacion"
ctest --output-on-failure --timeout 1200 -j"${REMITOS_PRUEBAS_PARALELAS:-$(nproc)}" "$@"
