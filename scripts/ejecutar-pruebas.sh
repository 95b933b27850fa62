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

# Starts the throwaway PostgreSQL and MariaDB servers and exports what the tests read. A
# server that does not start is reported in one line and its tests are skipped; the rest
# still run. One ODBC folder holds both servers' drivers and data sources.
inicia_servidores() {
  REMITOS_PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/remitos-pg.XXXXXX")
  REMITOS_MY_DIR=$(mktemp -d "${TMPDIR:-/tmp}/remitos-my.XXXXXX")
  carpeta_odbc=$(mktemp -d "${TMPDIR:-/tmp}/remitos-odbc.XXXXXX")
  export REMITOS_PG_DIR REMITOS_MY_DIR
  trap detiene_servidores EXIT
  : >"$carpeta_odbc/odbcinst.ini"
  : >"$carpeta_odbc/odbc.ini"
  if bash "$raiz/scripts/servidor-pg.sh" start 2>"$carpeta_odbc/arranque.log"; then
    cat "$carpeta_odbc/arranque.log" >&2
    eval "$(bash "$raiz/scripts/servidor-pg.sh" env)"
    cat "$ODBCSYSINI/odbcinst.ini" >>"$carpeta_odbc/odbcinst.ini"
    cat "$ODBCINI" >>"$carpeta_odbc/odbc.ini"
  else
    echo "$1: PostgreSQL no arrancó ($(tail -n 1 "$carpeta_odbc/arranque.log")); sus pruebas se omiten" >&2
  fi
  if bash "$raiz/scripts/servidor-mariadb.sh" start 2>"$carpeta_odbc/arranque.log"; then
    cat "$carpeta_odbc/arranque.log" >&2
    eval "$(bash "$raiz/scripts/servidor-mariadb.sh" env)"
    { echo; cat "$REMITOS_TEST_MY_ODBCINST"; } >>"$carpeta_odbc/odbcinst.ini"
    { echo; cat "$REMITOS_TEST_MY_ODBCINI"; } >>"$carpeta_odbc/odbc.ini"
  else
    echo "$1: MariaDB no arrancó ($(tail -n 1 "$carpeta_odbc/arranque.log")); sus pruebas se omiten" >&2
  fi
  rm -f "$carpeta_odbc/arranque.log"
  export ODBCSYSINI=$carpeta_odbc ODBCINI=$carpeta_odbc/odbc.ini
}

# shellcheck disable=SC2317  # run by the EXIT trap
detiene_servidores() {
  bash "$raiz/scripts/servidor-pg.sh" stop >/dev/null 2>&1 || rm -rf "$REMITOS_PG_DIR"
  bash "$raiz/scripts/servidor-mariadb.sh" stop >/dev/null 2>&1 || rm -rf "$REMITOS_MY_DIR"
  rm -rf "$carpeta_odbc"
}

inicia_servidores ejecutar-pruebas

estado=0
(cd "$compilacion" && ctest --output-on-failure --timeout 600 -j"${REMITOS_PRUEBAS_PARALELAS:-$(nproc)}" "$@") || estado=$?
# The same suite under the address and undefined-behaviour sanitizers while the servers are
# still up, then every fuzzer for a bounded time; a failure of either fails the run.
bash "$raiz/scripts/sanitizers.sh" "$@" || estado=$?
bash "$raiz/scripts/fuzz.sh" || estado=$?
exit "$estado"
