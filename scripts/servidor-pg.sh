#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server for the database tests.
#
#   servidor-pg.sh start   initialises a cluster in a temporary folder and starts it
#   servidor-pg.sh env     prints the export lines of its environment (eval or source them)
#   servidor-pg.sh stop    stops it and removes the folder
#
# The folder is $REMITOS_PG_DIR (default ${TMPDIR:-/tmp}/remitos-pg-<user>). The server
# listens on 127.0.0.1 only, on the first free port from 54329. It holds:
#   remitos_plantilla  the tables of db/postgresql/schema.sql, a template for per-test
#                      databases (CREATE DATABASE ... TEMPLATE remitos_plantilla); it takes
#                      no connections, so that copying it never fails
#   remitos_dsn        a copy, reached through the ODBC data source remitos_pg
# Role postgres is the superuser (no password on the loopback interface); role remitos owns
# the databases and must give its password. The folder also holds odbcinst.ini and odbc.ini:
# the system's ODBC files are neither read nor changed. DateStyle is 'ISO, DMY', so that the
# program's '01/03/2003' is the first of March.
set -euo pipefail

raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${REMITOS_PG_BIN:-/usr/lib/postgresql/15/bin}
carpeta=${REMITOS_PG_DIR:-${TMPDIR:-/tmp}/remitos-pg-$(id -un)}
entorno="$carpeta/entorno.sh"
marca="$carpeta/.remitos-pg"

administrador=postgres
usuario=remitos
password=remitos-clave
driver="PostgreSQL Unicode"
dsn=remitos_pg

falla() { echo "servidor-pg: $*" >&2; exit 1; }

# The server refuses to run as root: as root, it runs as the postgres user.
duenio() {
  if [ "$(id -u)" -ne 0 ]; then
    id -un
  elif id postgres >/dev/null 2>&1; then
    echo postgres
  else
    id remitos-pg >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin remitos-pg
    echo remitos-pg
  fi
}

como_duenio() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u "$(duenio)" -- "$@")
  else
    "$@"
  fi
}

en_marcha() {
  [ -f "$carpeta/datos/postmaster.pid" ] && como_duenio "$bin/pg_ctl" -D "$carpeta/datos" status >/dev/null 2>&1
}

puerto_libre() {
  local puerto
  for puerto in $(seq 54329 54428); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$puerto") 2>/dev/null; then
      echo "$puerto"
      return
    fi
  done
  falla "no hay un puerto libre entre 54329 y 54428"
}

driver_odbc() {
  local so
  for so in /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so /usr/lib/*/odbc/psqlodbcw.so; do
    [ -f "$so" ] && { echo "$so"; return; }
  done
  falla "no se encuentra psqlodbcw.so (paquete odbc-postgresql)"
}

# Removes the folder, but only one that this script made (or an empty one).
limpia() {
  [ -d "$carpeta" ] || return 0
  if [ -f "$marca" ] || [ -z "$(ls -A "$carpeta")" ]; then
    rm -rf "$carpeta"
  else
    falla "$carpeta existe y no es de este script; no se borra"
  fi
}

escribe_odbc() {
  local puerto=$1
  cat >"$carpeta/odbcinst.ini" <<EOT
[ODBC]
Trace = No

[$driver]
Description = PostgreSQL ODBC driver (Unicode), for the tests of remitos-stock
Driver = $(driver_odbc)
EOT
  cat >"$carpeta/odbc.ini" <<EOT
[$dsn]
Description = remitos-stock test database
Driver = $driver
Servername = 127.0.0.1
Port = $puerto
Database = remitos_dsn
EOT
}

escribe_entorno() {
  local puerto=$1
  {
    printf 'export ODBCSYSINI=%q\n' "$carpeta"
    printf 'export ODBCINI=%q\n' "$carpeta/odbc.ini"
    printf 'export REMITOS_DRIVER_ODBC=%q\n' "$driver"
    printf 'export REMITOS_TEST_PG_SERVIDOR=%q\n' "127.0.0.1:$puerto"
    printf 'export REMITOS_TEST_PG_DSN=%q\n' "$dsn"
    printf 'export REMITOS_TEST_PG_BASE_DSN=%q\n' remitos_dsn
    printf 'export REMITOS_TEST_PG_USUARIO=%q\n' "$usuario"
    printf 'export REMITOS_TEST_PG_PASSWORD=%q\n' "$password"
    printf 'export REMITOS_TEST_PG_ADMIN=%q\n' "$administrador"
    printf 'export REMITOS_TEST_PG_PLANTILLA=%q\n' remitos_plantilla
  } >"$entorno"
}

inicia() {
  [ -x "$bin/initdb" ] || falla "no se encuentra $bin/initdb (paquete postgresql-15)"
  if en_marcha; then
    echo "servidor-pg: ya está en marcha en $carpeta" >&2
    return
  fi
  limpia
  mkdir -p "$carpeta/datos" "$carpeta/socket"
  touch "$marca"
  chmod 755 "$carpeta"
  if [ "$(id -u)" -eq 0 ]; then chown -R "$(duenio)" "$carpeta"; fi
  como_duenio test -w "$carpeta/datos" ||
    falla "$(duenio) no puede escribir en $carpeta (¿una carpeta padre cerrada? usar TMPDIR=/tmp)"

  como_duenio "$bin/initdb" -D "$carpeta/datos" -U "$administrador" -A trust -E UTF8 \
    --locale=C.UTF-8 --no-instructions >"$carpeta/initdb.log" 2>&1 ||
    { cat "$carpeta/initdb.log" >&2; falla "initdb falló"; }

  local puerto
  puerto=$(puerto_libre)
  cat >>"$carpeta/datos/postgresql.conf" <<EOT

# remitos-stock test server
listen_addresses = '127.0.0.1'
port = $puerto
unix_socket_directories = '$carpeta/socket'
datestyle = 'iso, dmy'
lc_messages = 'C'
max_connections = 200
fsync = off
synchronous_commit = off
full_page_writes = off
EOT
  cat >"$carpeta/datos/pg_hba.conf" <<EOT
local all all                  trust
host  all $usuario 127.0.0.1/32 scram-sha-256
host  all +remitos_con_clave 127.0.0.1/32 scram-sha-256
host  all all      127.0.0.1/32 trust
EOT

  como_duenio "$bin/pg_ctl" -D "$carpeta/datos" -l "$carpeta/datos/servidor.log" -w -t 60 \
    start >/dev/null || { tail -n 20 "$carpeta/datos/servidor.log" >&2 || true; falla "el servidor no arrancó"; }
  local espera
  for espera in $(seq 1 60); do
    "$bin/pg_isready" -q -h 127.0.0.1 -p "$puerto" && break
    [ "$espera" -eq 60 ] && falla "el servidor no responde en 127.0.0.1:$puerto"
    sleep 1
  done

  psql_() { "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$puerto" -U "$administrador" "$@"; }
  psql_ -d postgres -c "CREATE ROLE $usuario LOGIN PASSWORD '$password'" \
    -c "CREATE DATABASE remitos_plantilla OWNER $usuario"
  psql_ -d remitos_plantilla -c "SET ROLE $usuario" -f "$raiz/db/postgresql/schema.sql" >/dev/null
  psql_ -d postgres -c "ALTER DATABASE remitos_plantilla WITH IS_TEMPLATE true ALLOW_CONNECTIONS false" \
    -c "CREATE DATABASE remitos_dsn TEMPLATE remitos_plantilla OWNER $usuario"

  escribe_odbc "$puerto"
  escribe_entorno "$puerto"
  echo "servidor-pg: en marcha en 127.0.0.1:$puerto ($carpeta)" >&2
}

detiene() {
  if en_marcha; then
    como_duenio "$bin/pg_ctl" -D "$carpeta/datos" -m fast -w -t 60 stop >/dev/null ||
      falla "no se pudo detener el servidor de $carpeta"
  fi
  limpia
}

case "${1:-}" in
  start) inicia ;;
  stop) detiene ;;
  env)
    [ -f "$entorno" ] || falla "no está en marcha ($carpeta): ejecutar primero 'servidor-pg.sh start'"
    cat "$entorno"
    ;;
  *)
    echo "Uso: $0 start|stop|env" >&2
    exit 2
    ;;
esac
