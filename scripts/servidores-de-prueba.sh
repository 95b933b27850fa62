# shellcheck shell=bash disable=SC2154  # raiz is the sourcing script's
# Sourced by the test scripts, with raiz set to the project's folder: inicia_servidores
# <script's name> and detiene_servidores (set as the EXIT trap).
#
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
