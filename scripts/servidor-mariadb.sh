#!/usr/bin/env bash
# A throwaway MariaDB 10.11 server for the database tests.
#
#   servidor-mariadb.sh start   initialises a data folder in a temporary folder and starts it
#   servidor-mariadb.sh env     prints the export lines of its environment (eval or source them)
#   servidor-mariadb.sh stop    stops it and removes the folder
#
# The folder is $REMITOS_MY_DIR (default ${TMPDIR:-/tmp}/remitos-my-<user>). The server
# listens on 127.0.0.1 only, on the first free port from 33069, and on its own socket in the
# folder. Its settings are the server's defaults except what makes it start and write fast,
# so it behaves as a Linux deployment does: table names are case-sensitive
# (lower_case_table_names=0) and a backslash escapes inside literals (sql_mode without
# NO_BACKSLASH_ESCAPES). The character set is utf8mb4. It holds:
#   remitos_plantilla  the tables of db/mariadb/schema.sql. MariaDB cannot copy a database:
#                      a fixture makes a fresh one with CREATE DATABASE, then
#                      CREATE TABLE <new>.<table> LIKE remitos_plantilla.<table> for each
#                      table (or runs the schema in it), then GRANT ALL ON <new>.* TO remitos;
#                      either takes 3 to 4 ms, DROP DATABASE 2 ms
#   remitos_dsn        the same tables, reached through the ODBC data source remitos_my
# Account root is the administrator (no password, from 127.0.0.1, ::1 and the socket);
# account remitos must give its password and may use remitos_dsn and read the template.
# The folder also holds odbcinst.ini and odbc.ini; env names them but does not set
# ODBCSYSINI/ODBCINI (scripts/ejecutar-pruebas.sh joins them with the PostgreSQL ones).
# Neither the system's option files nor its ODBC files are read or changed. Through QODBC a
# connection string for this driver must not end in ';': QODBC counts the terminating NUL
# in the length it passes, and the driver then refuses the string.
set -euo pipefail

raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
servidor=${REMITOS_MY_MARIADBD:-/usr/sbin/mariadbd}
carpeta=${REMITOS_MY_DIR:-${TMPDIR:-/tmp}/remitos-my-$(id -un)}
entorno="$carpeta/entorno.sh"
marca="$carpeta/.remitos-my"
opciones="$carpeta/my.cnf"
socket="$carpeta/mariadb.sock"
pid="$carpeta/mariadbd.pid"
registro="$carpeta/servidor.log"

administrador=root
usuario=remitos
password=remitos-clave
driver="MariaDB Unicode"
dsn=remitos_my

falla() { echo "servidor-mariadb: $*" >&2; exit 1; }

# The server refuses to run as root: as root, it runs as the mysql user.
duenio() {
  if [ "$(id -u)" -ne 0 ]; then
    id -un
  elif id mysql >/dev/null 2>&1; then
    echo mysql
  else
    id remitos-my >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin remitos-my
    echo remitos-my
  fi
}

como_duenio() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u "$(duenio)" -- "$@")
  else
    "$@"
  fi
}

# Clients read no option file either: only what is given here counts.
admin_() { mariadb-admin --no-defaults --socket="$socket" -u "$administrador" --connect-timeout=2 "$@"; }
cliente_() { mariadb --no-defaults --socket="$socket" -u "$administrador" --batch "$@"; }

pid_del_servidor() {
  if [ -f "$pid" ]; then cat "$pid" 2>/dev/null || true; fi
}

en_marcha() {
  local numero
  numero=$(pid_del_servidor)
  [ -n "$numero" ] && kill -0 "$numero" 2>/dev/null && admin_ ping >/dev/null 2>&1
}

# $1: the first port to try.
puerto_libre() {
  local puerto
  for puerto in $(seq "$1" 33168); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$puerto") 2>/dev/null; then
      echo "$puerto"
      return
    fi
  done
  falla "no hay un puerto libre entre 33069 y 33168"
}

driver_odbc() {
  local so
  for so in /usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so /usr/lib/*/odbc/libmaodbc.so; do
    [ -f "$so" ] && { echo "$so"; return; }
  done
  falla "no se encuentra libmaodbc.so (paquete odbc-mariadb)"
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

escribe_opciones() {
  local puerto=$1
  cat >"$opciones" <<EOT
# remitos-stock test server. Defaults, except the place, the interface and what only makes
# starting and writing faster; nothing here changes what a statement does.
[mariadbd]
datadir = $carpeta/datos
socket = $socket
pid-file = $pid
log-error = $registro
port = $puerto
bind-address = 127.0.0.1
skip-name-resolve
character-set-server = utf8mb4
collation-server = utf8mb4_general_ci
lower_case_table_names = 0
# Parallel tests open many sessions at once.
max_connections = 200
# Durability is not wanted from a throwaway server.
innodb_buffer_pool_size = 64M
innodb_flush_log_at_trx_commit = 2
innodb_doublewrite = 0
sync_binlog = 0
skip-log-bin
EOT
}

escribe_odbc() {
  local puerto=$1
  # No [ODBC] section: the file is meant to be joined with the PostgreSQL one.
  cat >"$carpeta/odbcinst.ini" <<EOT
[$driver]
Description = MariaDB Connector/ODBC (Unicode), for the tests of remitos-stock
Driver = $(driver_odbc)
Threading = 0
EOT
  cat >"$carpeta/odbc.ini" <<EOT
[$dsn]
Description = remitos-stock test database (MariaDB)
Driver = $driver
SERVER = 127.0.0.1
PORT = $puerto
DATABASE = remitos_dsn
EOT
}

escribe_entorno() {
  local puerto=$1
  {
    printf 'export REMITOS_TEST_MY_SERVIDOR=%q\n' "127.0.0.1:$puerto"
    printf 'export REMITOS_TEST_MY_DSN=%q\n' "$dsn"
    printf 'export REMITOS_TEST_MY_BASE_DSN=%q\n' remitos_dsn
    printf 'export REMITOS_TEST_MY_USUARIO=%q\n' "$usuario"
    printf 'export REMITOS_TEST_MY_PASSWORD=%q\n' "$password"
    printf 'export REMITOS_TEST_MY_ADMIN=%q\n' "$administrador"
    printf 'export REMITOS_TEST_MY_PLANTILLA=%q\n' remitos_plantilla
    printf 'export REMITOS_TEST_MY_DRIVER=%q\n' "$driver"
    printf 'export REMITOS_TEST_MY_SOCKET=%q\n' "$socket"
    printf 'export REMITOS_TEST_MY_ODBCINST=%q\n' "$carpeta/odbcinst.ini"
    printf 'export REMITOS_TEST_MY_ODBCINI=%q\n' "$carpeta/odbc.ini"
  } >"$entorno"
}

# Starts mariadbd on $1 and waits until it answers. Status 3: the port was taken meanwhile
# (another server started at the same time), so the caller tries the next one.
arranca() {
  local puerto=$1
  escribe_opciones "$puerto"
  : >"$registro"
  if [ "$(id -u)" -eq 0 ]; then chown "$(duenio)" "$opciones" "$registro"; fi
  # Its own session and no descriptor of the caller's, so that a caller reading this
  # script's output (a pipe, $(...)) is not kept waiting by the server.
  como_duenio setsid "$servidor" --defaults-file="$opciones" </dev/null >>"$registro" 2>&1 &
  for _ in $(seq 1 600); do
    admin_ ping >/dev/null 2>&1 && return 0
    if ! kill -0 $! 2>/dev/null; then
      grep -q -e 'Address already in use' -e 'Bind on TCP/IP port' "$registro" && return 3
      tail -n 20 "$registro" >&2 || true
      falla "el servidor no arrancó"
    fi
    sleep 0.1
  done
  tail -n 20 "$registro" >&2 || true
  falla "el servidor no responde en $socket"
}

inicia() {
  [ -x "$servidor" ] || falla "no se encuentra $servidor (paquete mariadb-server)"
  command -v mariadb >/dev/null || falla "no se encuentra el cliente mariadb (paquete mariadb-client)"
  if en_marcha; then
    echo "servidor-mariadb: ya está en marcha en $carpeta" >&2
    return
  fi
  # A server of this folder that runs but does not answer is left alone.
  local viejo
  viejo=$(pid_del_servidor)
  if [ -n "$viejo" ] && kill -0 "$viejo" 2>/dev/null; then
    falla "hay un mariadbd ($viejo) en $carpeta que no responde; detenerlo primero"
  fi
  # A Unix socket path is at most 107 bytes.
  [ "${#socket}" -le 100 ] || falla "la ruta del socket es demasiado larga: $socket (usar un REMITOS_MY_DIR más corto)"
  limpia
  mkdir -p "$carpeta/datos"
  touch "$marca"
  chmod 755 "$carpeta"
  escribe_opciones 0
  if [ "$(id -u)" -eq 0 ]; then chown -R "$(duenio)" "$carpeta"; fi
  como_duenio test -w "$carpeta/datos" ||
    falla "$(duenio) no puede escribir en $carpeta (¿una carpeta padre cerrada? usar TMPDIR=/tmp)"

  como_duenio mariadb-install-db --defaults-file="$opciones" --auth-root-authentication-method=normal \
    --skip-test-db >"$carpeta/install-db.log" 2>&1 ||
    { cat "$carpeta/install-db.log" >&2; falla "mariadb-install-db falló"; }

  local puerto=33069 estado
  for _ in 1 2 3 4 5; do
    puerto=$(puerto_libre "$puerto")
    estado=0
    arranca "$puerto" || estado=$?
    [ "$estado" -eq 0 ] && break
    puerto=$((puerto + 1))
  done
  [ "$estado" -eq 0 ] || falla "no se consiguió un puerto libre"
  mariadb-admin --no-defaults --protocol=tcp -h 127.0.0.1 -P "$puerto" -u "$administrador" \
    --connect-timeout=5 ping >/dev/null || falla "el servidor no responde en 127.0.0.1:$puerto"

  # The accounts: root from loopback and socket only (mariadb-install-db also makes one for
  # the host name, which --skip-name-resolve could never match).
  cliente_ <<EOT || falla "no se pudieron crear las cuentas y las bases"
DROP USER IF EXISTS 'root'@'$(hostname)';
CREATE USER '$usuario'@'%' IDENTIFIED BY '$password';
CREATE DATABASE remitos_plantilla;
CREATE DATABASE remitos_dsn;
GRANT SELECT ON remitos_plantilla.* TO '$usuario'@'%';
GRANT ALL PRIVILEGES ON remitos_dsn.* TO '$usuario'@'%';
EOT
  cliente_ remitos_plantilla <"$raiz/db/mariadb/schema.sql" ||
    falla "db/mariadb/schema.sql falló en remitos_plantilla"
  cliente_ remitos_dsn <"$raiz/db/mariadb/schema.sql" ||
    falla "db/mariadb/schema.sql falló en remitos_dsn"

  escribe_odbc "$puerto"
  escribe_entorno "$puerto"
  echo "servidor-mariadb: en marcha en 127.0.0.1:$puerto ($carpeta)" >&2
}

detiene() {
  local numero
  numero=$(pid_del_servidor)
  if [ -n "$numero" ] && kill -0 "$numero" 2>/dev/null; then
    # SIGTERM is the server's normal shutdown; mariadb-admin shutdown would poll only once a
    # second.
    kill -TERM "$numero" 2>/dev/null || admin_ shutdown >/dev/null 2>&1 || true
    for _ in $(seq 1 300); do
      kill -0 "$numero" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$numero" 2>/dev/null; then
      kill -KILL "$numero" 2>/dev/null || true
      sleep 0.5
      kill -0 "$numero" 2>/dev/null && falla "no se pudo detener el servidor de $carpeta"
    fi
  fi
  limpia
}

case "${1:-}" in
  start) inicia ;;
  stop) detiene ;;
  env)
    [ -f "$entorno" ] || falla "no está en marcha ($carpeta): ejecutar primero 'servidor-mariadb.sh start'"
    cat "$entorno"
    ;;
  *)
    echo "Uso: $0 start|stop|env" >&2
    exit 2
    ;;
esac
