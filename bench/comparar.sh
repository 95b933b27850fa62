#!/usr/bin/env bash
# Measures remitos-stock --batch against the fastest way to write the same movements: one
# INSERT ... SELECT with ROW_NUMBER() for the sequence (conjunto-*.sql). For each backend and
# size it loads a workload once, then per repetition makes two identical copies, runs the
# statement on one and the program on the other, times both, and checks that both copies end
# with the same V_MV_STOCK, and at the end of each size that every backend ends with the same
# table. It prints the medians, the ratio, the program's movements per second and its peak
# memory.
#
#   bench/comparar.sh [--motores "sqlite postgres mariadb"] [--tamanios "100000 500000"]
#                     [--sin-indice]
#   bench/comparar.sh --solo-sqlite | --solo-postgres | --solo-mariadb [...]
#
# --motores takes the backends to run (default all three: sqlite, postgres, mariadb);
# --solo-<motor> is the same as --motores <motor>. --tamanios takes movement counts, multiples
# of 10: each size has 2/5 as many vouchers, half of them pending delivery notes with 5 line
# items each. --sin-indice removes, after loading, the primary key and every index of
# V_Mv_CpteInsumos on every backend, so that both the statement and the program run on a
# line-items table without any index (sin-indice-*.sql).
#
# BENCH_REPETICIONES (default 3) repetitions, BENCH_BUILD the build folder (default build/),
# BENCH_CONSERVAR=1 keeps the work folder. PostgreSQL runs on the server of $REMITOS_PG_DIR
# and MariaDB on the one of $REMITOS_MY_DIR when one is running there, else each on a
# throwaway one started (and stopped) here (scripts/servidor-pg.sh, scripts/servidor-mariadb.sh).
# A MariaDB copy is made from the original's tablespace files (FLUSH TABLES ... FOR EXPORT,
# IMPORT TABLESPACE) when this user can write in the server's data folder, else with
# CREATE TABLE ... LIKE and INSERT ... SELECT; BENCH_MY_COPIA=archivos|sentencias chooses.
set -euo pipefail

raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$raiz/bench"
compilacion=${BENCH_BUILD:-$raiz/build}
repeticiones=${BENCH_REPETICIONES:-3}
pg_bin=${REMITOS_PG_BIN:-/usr/lib/postgresql/15/bin}
tamanios="100000 500000"
motores="sqlite postgres mariadb"
solo=""
sin_indice=0

falla() { echo "comparar: $*" >&2; exit 1; }
uso() { sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; }

while [ $# -gt 0 ]; do
  case "$1" in
    --solo-sqlite | --solo-postgres | --solo-mariadb)
      [ -z "$solo" ] || falla "$solo y $1 se excluyen (--motores elige varios)"
      solo=$1 motores=${1#--solo-} ;;
    --motores) [ $# -ge 2 ] || falla "--motores necesita una lista"; motores=$2; shift ;;
    --motores=*) motores=${1#*=} ;;
    --sin-indice) sin_indice=1 ;;
    --tamanios) [ $# -ge 2 ] || falla "--tamanios necesita una lista"; tamanios=$2; shift ;;
    --tamanios=*) tamanios=${1#*=} ;;
    -h | --help) uso; exit 0 ;;
    *) uso >&2; exit 2 ;;
  esac
  shift
done
con_sqlite=0 con_postgres=0 con_mariadb=0
for motor in $motores; do
  case "$motor" in
    sqlite) con_sqlite=1 ;;
    postgres) con_postgres=1 ;;
    mariadb) con_mariadb=1 ;;
    *) falla "motor desconocido: $motor (se esperan sqlite, postgres, mariadb)" ;;
  esac
done
[ "$con_sqlite$con_postgres$con_mariadb" != 000 ] || falla "--motores vacío"
[[ "$repeticiones" =~ ^[1-9][0-9]*$ ]] || falla "BENCH_REPETICIONES debe ser un entero positivo"
for m in $tamanios; do
  if ! [[ "$m" =~ ^[1-9][0-9]*0$ ]]; then
    falla "tamaño $m: se espera un número de movimientos múltiplo de 10"
  fi
done
[ -n "${tamanios// /}" ] || falla "--tamanios vacío"

programa="$compilacion/remitos-stock"
herramienta="$compilacion/remitos-base"
{ [ -x "$programa" ] && [ -x "$herramienta" ]; } ||
  falla "no están $programa y $herramienta: compilar con scripts/compilar.sh (o BENCH_BUILD=carpeta)"
[ -x /usr/bin/time ] || falla "falta /usr/bin/time (paquete time): scripts/instalar-dependencias.sh"

case "${BENCH_MY_COPIA:-}" in
  "" | archivos | sentencias) ;;
  *) falla "BENCH_MY_COPIA debe ser archivos o sentencias" ;;
esac

trabajo=$(mktemp -d "${TMPDIR:-/tmp}/remitos-bench.XXXXXX")
pg_propio=0
my_propio=0
my_preparado=0
bases_pg=()
bases_my=()
# The databases this run makes on MariaDB, for the grant to the program's account.
prefijo_my="bench_${$}_"
termina() {
  local base
  for base in ${bases_pg[@]+"${bases_pg[@]}"}; do
    admin -d postgres -c "DROP DATABASE IF EXISTS $base WITH (FORCE)" >/dev/null 2>&1 || true
  done
  for base in ${bases_my[@]+"${bases_my[@]}"}; do
    my_admin -e "DROP DATABASE IF EXISTS \`$base\`" >/dev/null 2>&1 || true
  done
  if [ "$my_preparado" -eq 1 ]; then
    my_admin -e "REVOKE ALL PRIVILEGES ON \`${prefijo_my//_/\\_}%\`.* FROM '$REMITOS_TEST_MY_USUARIO'@'%'" \
      >/dev/null 2>&1 || true
  fi
  if [ "$pg_propio" -eq 1 ]; then
    bash "$raiz/scripts/servidor-pg.sh" stop >/dev/null 2>&1 || true
  fi
  if [ "$my_propio" -eq 1 ]; then
    bash "$raiz/scripts/servidor-mariadb.sh" stop >/dev/null 2>&1 || true
  fi
  if [ "${BENCH_CONSERVAR:-0}" = 1 ]; then
    echo "comparar: archivos de trabajo conservados en $trabajo" >&2
  else
    rm -rf "$trabajo"
  fi
}
trap termina EXIT

# --- measuring -----------------------------------------------------------------------------

# mide <log> <command...>: runs the command with its output in <log>; sets segundos (wall
# time, process start included), rss_mb (its peak resident memory, GNU time's %M) and cpu
# (its user + system seconds: what is left of the wall time is waiting, mostly for the server).
mide() {
  local log=$1 t0 t1 estado=0 medidas
  shift
  t0=$(date +%s%N)
  /usr/bin/time -f '%M %U %S' -o "$trabajo/medidas" "$@" >"$log" 2>&1 || estado=$?
  t1=$(date +%s%N)
  read -r -a medidas < <(tail -n 1 "$trabajo/medidas")
  segundos=$(cuenta "%.3f" "($t1 - $t0) / 1e9")
  rss_mb=$(cuenta "%.1f" "${medidas[0]} / 1024")
  cpu=$(cuenta "%.2f" "${medidas[1]} + ${medidas[2]}")
  return "$estado"
}

# Arithmetic in the C locale, so that the decimal point is a point whatever the caller's
# locale; the measured programs keep the caller's environment.
cuenta() { LC_ALL=C awk "BEGIN { printf \"$1\", $2 }"; }

# mediana <printf format> <values...>
mediana() {
  local formato=$1
  shift
  printf '%s\n' "$@" | LC_ALL=C sort -g | LC_ALL=C awk -v f="$formato" '{ v[NR] = $1 } END {
    printf f, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# compara <a> <b> <diff file>: identical exports, or the first differing rows and the count.
compara() {
  if cmp -s "$1" "$2"; then
    return 0
  fi
  diff "$1" "$2" >"$3" || true
  echo "    V_MV_STOCK DIFIERE: $(grep -c '^<' "$3") filas del conjunto (<) y $(grep -c '^>' "$3")" \
    "del programa (>) no están en la otra copia; las primeras:"
  grep '^[<>]' "$3" | head -n 20 | sed 's/^/      /'
  echo "    diferencias completas: $3 (se borra al terminar; BENCH_CONSERVAR=1 no lo hace)"
  return 1
}

# --- SQLite --------------------------------------------------------------------------------

sql_sqlite() { "$herramienta" sql "$@"; }
filas_sqlite() { echo 'SELECT count(*) FROM V_MV_STOCK;' | sql_sqlite "$1" -; }

# The line items' columns as declared, for checking that sin-indice-sqlite.sql rebuilt the
# table with the schema's columns.
columnas_sqlite() {
  echo "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('V_Mv_CpteInsumos');" |
    sql_sqlite "$1" -
}
indices_sqlite() {
  echo "SELECT count(*) FROM pragma_index_list('V_Mv_CpteInsumos');" | sql_sqlite "$1" -
}

carga_sqlite() {
  local base=$1 comprobantes=$2
  "$herramienta" crear "$base" >/dev/null
  sed "s/@COMPROBANTES@/$comprobantes/g" "$bench/carga-sqlite.sql" >"$trabajo/carga.sql"
  sql_sqlite "$base" "$trabajo/carga.sql" >/dev/null
  if [ "$sin_indice" -eq 1 ]; then
    columnas_sqlite "$base" >"$trabajo/columnas-antes"
    sql_sqlite "$base" "$bench/sin-indice-sqlite.sql" >/dev/null
    columnas_sqlite "$base" >"$trabajo/columnas-despues"
    cmp -s "$trabajo/columnas-antes" "$trabajo/columnas-despues" ||
      falla "sin-indice-sqlite.sql no reproduce las columnas de V_Mv_CpteInsumos del esquema"
  fi
}

copia_sqlite() { cp "$base" "$1"; }
borra_sqlite() { rm -f "$1"; }

conjunto_sqlite() { mide "$1" "$herramienta" sql "$2" "$bench/conjunto-sqlite.sql"; }

programa_sqlite() {
  local log=$1 base=$2 carpeta
  carpeta=$(mktemp -d "$trabajo/carpeta.XXXXXX")
  REMITOS_CARPETA=$carpeta mide "$log" "$programa" --batch "@DbName=$base;"
}

exporta_sqlite() { sql_sqlite "$1" "$bench/exporta-sqlite.sql" >"$2"; }

# --- PostgreSQL ----------------------------------------------------------------------------

admin() {
  "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_host" -p "$pg_puerto" -U "$REMITOS_TEST_PG_ADMIN" "$@"
}
como_usuario() {
  PGPASSWORD=$REMITOS_TEST_PG_PASSWORD "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 \
    -h "$pg_host" -p "$pg_puerto" -U "$REMITOS_TEST_PG_USUARIO" "$@"
}

prepara_postgres() {
  local entorno
  if [ -n "${REMITOS_PG_DIR:-}" ] && entorno=$(bash "$raiz/scripts/servidor-pg.sh" env 2>/dev/null); then
    eval "$entorno"
    echo "PostgreSQL: el servidor ya en marcha de $REMITOS_PG_DIR"
  else
    # Its own folder, not under $trabajo: as root the server runs as another user, who must
    # be able to reach it.
    REMITOS_PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/remitos-bench-pg.XXXXXX")
    export REMITOS_PG_DIR
    pg_propio=1
    bash "$raiz/scripts/servidor-pg.sh" start 2>"$trabajo/arranque.log" ||
      { cat "$trabajo/arranque.log" >&2; falla "el servidor PostgreSQL no arrancó"; }
    eval "$(bash "$raiz/scripts/servidor-pg.sh" env)"
    echo "PostgreSQL: servidor propio en $REMITOS_PG_DIR (se detiene al terminar)"
  fi
  pg_host=${REMITOS_TEST_PG_SERVIDOR%:*}
  pg_puerto=${REMITOS_TEST_PG_SERVIDOR##*:}
  pg_driver=$REMITOS_DRIVER_ODBC
  cat "$ODBCSYSINI/odbcinst.ini" >>"$odbc/odbcinst.ini"
  cat "$ODBCINI" >>"$odbc/odbc.ini"
  echo "  $(admin -d postgres -At -c 'SELECT version()' | cut -d, -f1), $REMITOS_TEST_PG_SERVIDOR," \
    "ODBC \"$pg_driver\""
}

crea_base_pg() {
  local base=$1 plantilla=$2
  bases_pg+=("$base")
  # A copy fails while anyone is connected to its template, for instance autovacuum.
  for _ in $(seq 1 40); do
    admin -d postgres -c "CREATE DATABASE $base TEMPLATE $plantilla OWNER $REMITOS_TEST_PG_USUARIO STRATEGY FILE_COPY" \
      2>"$trabajo/crea.err" && return 0
    grep -q 'accessed by other users' "$trabajo/crea.err" || { cat "$trabajo/crea.err" >&2; return 1; }
    sleep 0.25
  done
  cat "$trabajo/crea.err" >&2
  return 1
}

filas_postgres() { como_usuario -d "$1" -At -c 'SELECT count(*) FROM V_MV_STOCK'; }
indices_postgres() {
  admin -d "$1" -At -c "SELECT count(*) FROM pg_index WHERE indrelid = 'v_mv_cpteinsumos'::regclass"
}

carga_postgres() {
  local base=$1 comprobantes=$2
  crea_base_pg "$base" "$REMITOS_TEST_PG_PLANTILLA"
  admin -d "$base" -v comprobantes="$comprobantes" -f "$bench/carga-postgres.sql"
  if [ "$sin_indice" -eq 1 ]; then admin -d "$base" -f "$bench/sin-indice-postgres.sql"; fi
  # Statistics and hint bits settled once, in the original: every copy inherits them.
  admin -d "$base" -c 'VACUUM ANALYZE'
}

copia_postgres() { crea_base_pg "$1" "$base"; }
borra_postgres() { admin -d postgres -c "DROP DATABASE IF EXISTS $1 WITH (FORCE)"; }

conjunto_postgres() {
  mide "$1" env PGPASSWORD="$REMITOS_TEST_PG_PASSWORD" "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 \
    -h "$pg_host" -p "$pg_puerto" -U "$REMITOS_TEST_PG_USUARIO" -d "$2" -f "$bench/conjunto-postgres.sql"
}

programa_postgres() {
  local log=$1 base=$2 carpeta
  carpeta=$(mktemp -d "$trabajo/carpeta.XXXXXX")
  REMITOS_CARPETA=$carpeta REMITOS_DRIVER_ODBC=$pg_driver mide "$log" "$programa" --batch \
    "@Server=$REMITOS_TEST_PG_SERVIDOR; @DbName=$base; @Usuario=$REMITOS_TEST_PG_USUARIO; @Password=$REMITOS_TEST_PG_PASSWORD;"
}

exporta_postgres() { como_usuario -d "$1" -f "$bench/exporta-postgres.sql" >"$2"; }

# --- MariaDB -------------------------------------------------------------------------------

# The administrator through the server's socket; the program's account over TCP, as the
# program connects. Neither reads an option file.
my_admin() {
  mariadb --no-defaults --socket="$REMITOS_TEST_MY_SOCKET" -u "$REMITOS_TEST_MY_ADMIN" \
    --default-character-set=utf8mb4 --batch "$@"
}
my_usuario() {
  MYSQL_PWD=$REMITOS_TEST_MY_PASSWORD mariadb --no-defaults --protocol=tcp -h "$my_host" \
    -P "$my_puerto" -u "$REMITOS_TEST_MY_USUARIO" --default-character-set=utf8mb4 --batch "$@"
}

prepara_mariadb() {
  local entorno
  command -v mariadb >/dev/null ||
    falla "falta el cliente mariadb (paquete mariadb-client): scripts/instalar-dependencias.sh"
  if [ -n "${REMITOS_MY_DIR:-}" ] && entorno=$(bash "$raiz/scripts/servidor-mariadb.sh" env 2>/dev/null); then
    eval "$entorno"
    echo "MariaDB: el servidor ya en marcha de $REMITOS_MY_DIR"
  else
    # Its own folder, not under $trabajo, for the same reason as PostgreSQL's.
    REMITOS_MY_DIR=$(mktemp -d "${TMPDIR:-/tmp}/remitos-bench-my.XXXXXX")
    export REMITOS_MY_DIR
    my_propio=1
    bash "$raiz/scripts/servidor-mariadb.sh" start 2>"$trabajo/arranque.log" ||
      { cat "$trabajo/arranque.log" >&2; falla "el servidor MariaDB no arrancó"; }
    eval "$(bash "$raiz/scripts/servidor-mariadb.sh" env)"
    echo "MariaDB: servidor propio en $REMITOS_MY_DIR (se detiene al terminar)"
  fi
  my_host=${REMITOS_TEST_MY_SERVIDOR%:*}
  my_puerto=${REMITOS_TEST_MY_SERVIDOR##*:}
  my_driver=$REMITOS_TEST_MY_DRIVER
  { echo; cat "$REMITOS_TEST_MY_ODBCINST"; } >>"$odbc/odbcinst.ini"
  { echo; cat "$REMITOS_TEST_MY_ODBCINI"; } >>"$odbc/odbc.ini"
  # Every database of this run, originals and copies, is the program's account's, as on
  # PostgreSQL; the grant is taken back at the end (termina).
  my_admin -e "GRANT ALL PRIVILEGES ON \`${prefijo_my//_/\\_}%\`.* TO '$REMITOS_TEST_MY_USUARIO'@'%'"
  my_preparado=1

  # Copying tablespace files needs a table per file and a data folder this user can write in
  # (as root, cp -p keeps the server's user as the files' owner).
  my_datos=$(my_admin -N -e 'SELECT @@datadir')
  my_datos=${my_datos%/}
  my_copia=${BENCH_MY_COPIA:-}
  if [ -z "$my_copia" ]; then
    my_copia=sentencias
    if [ "$(my_admin -N -e 'SELECT @@innodb_file_per_table')" = 1 ] &&
      [[ "$my_datos" =~ ^/[A-Za-z0-9/._-]+$ ]] && [ -w "$my_datos" ]; then
      my_copia=archivos
    fi
  fi
  echo "  MariaDB $(my_admin -N -e 'SELECT VERSION()'), $REMITOS_TEST_MY_SERVIDOR, ODBC \"$my_driver\""
  if [ "$my_copia" = archivos ]; then
    echo "  copias: los archivos de tabla del original (FLUSH TABLES ... FOR EXPORT, IMPORT TABLESPACE)"
  else
    echo "  copias: CREATE TABLE ... LIKE e INSERT ... SELECT de cada tabla"
  fi
}

crea_base_my() {
  bases_my+=("$1")
  my_admin -e "CREATE DATABASE \`$1\`"
}

tablas_my() {
  my_admin -N -e "SELECT TABLE_NAME FROM information_schema.TABLES
                  WHERE TABLE_SCHEMA = '$1' AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"
}

filas_mariadb() { my_usuario -N "$1" -e 'SELECT count(*) FROM V_MV_STOCK'; }
indices_mariadb() {
  my_admin -N "$1" -e "SELECT count(*) FROM information_schema.STATISTICS
                       WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'V_Mv_CpteInsumos'"
}

carga_mariadb() {
  local base=$1 comprobantes=$2 t crea=""
  crea_base_my "$base"
  # The tables of the server's template, as PostgreSQL's databases are copies of its own.
  for t in $(tablas_my "$REMITOS_TEST_MY_PLANTILLA"); do
    crea+="CREATE TABLE \`$base\`.\`$t\` LIKE \`$REMITOS_TEST_MY_PLANTILLA\`.\`$t\`; "
  done
  [ -n "$crea" ] || falla "la plantilla $REMITOS_TEST_MY_PLANTILLA de MariaDB no tiene tablas"
  my_admin -e "$crea"
  sed "s/@COMPROBANTES@/$comprobantes/g" "$bench/carga-mariadb.sql" | my_admin "$base"
  if [ "$sin_indice" -eq 1 ]; then my_admin "$base" <"$bench/sin-indice-mariadb.sql"; fi
  mapfile -t tablas_original < <(tablas_my "$base")
  # Persistent statistics settled in the original, as on PostgreSQL.
  my_admin "$base" -e "ANALYZE TABLE $(lista_my)" >/dev/null
}

# The original's tables, quoted and separated by commas.
lista_my() {
  local t lista=""
  for t in "${tablas_original[@]}"; do lista+="${lista:+, }\`$t\`"; done
  echo "$lista"
}

copia_mariadb() {
  local destino=$1 t crea="" importa=""
  crea_base_my "$destino"
  for t in "${tablas_original[@]}"; do
    crea+="CREATE TABLE \`$destino\`.\`$t\` LIKE \`$base\`.\`$t\`; "
  done
  if [ "$my_copia" = archivos ]; then
    for t in "${tablas_original[@]}"; do
      crea+="ALTER TABLE \`$destino\`.\`$t\` DISCARD TABLESPACE; "
      importa+="ALTER TABLE \`$destino\`.\`$t\` IMPORT TABLESPACE; "
    done
    my_admin -e "$crea"
    # While this session holds the original's tables exported, their files are complete and
    # nobody writes them; the client's system command copies them meanwhile.
    {
      echo "FLUSH TABLES $(lista_my) FOR EXPORT;"
      for t in "${tablas_original[@]}"; do
        echo "system cp -p -- '$my_datos/$base/$t.ibd' '$my_datos/$base/$t.cfg' '$my_datos/$destino/'"
      done
      echo "UNLOCK TABLES;"
    } | my_admin "$base"
    my_admin -e "$importa"
  else
    for t in "${tablas_original[@]}"; do
      crea+="INSERT INTO \`$destino\`.\`$t\` SELECT * FROM \`$base\`.\`$t\`; "
    done
    my_admin -e "$crea"
  fi
  # Each copy's statistics sampled once, before it is measured, as the original's were: a
  # copy of the original's rows in mysql.innodb_index_stats is not read back by a running
  # server, so two copies' estimates may differ in the last digits.
  my_admin "$destino" -e "ANALYZE TABLE $(lista_my)" >/dev/null
}

borra_mariadb() { my_admin -e "DROP DATABASE IF EXISTS \`$1\`"; }

conjunto_mariadb() {
  mide "$1" env MYSQL_PWD="$REMITOS_TEST_MY_PASSWORD" mariadb --no-defaults --protocol=tcp \
    -h "$my_host" -P "$my_puerto" -u "$REMITOS_TEST_MY_USUARIO" --default-character-set=utf8mb4 \
    --batch "$2" <"$bench/conjunto-mariadb.sql"
}

programa_mariadb() {
  local log=$1 base=$2 carpeta
  carpeta=$(mktemp -d "$trabajo/carpeta.XXXXXX")
  REMITOS_CARPETA=$carpeta REMITOS_DRIVER_ODBC=$my_driver mide "$log" "$programa" --batch \
    "@Server=$REMITOS_TEST_MY_SERVIDOR; @DbName=$base; @Usuario=$REMITOS_TEST_MY_USUARIO; @Password=$REMITOS_TEST_MY_PASSWORD;"
}

exporta_mariadb() { my_usuario --skip-column-names "$1" <"$bench/exporta-mariadb.sql" >"$2"; }

# --- one backend, one size -----------------------------------------------------------------

resumen=()
todo_igual=1
motores_iguales=1

nombre_de() {
  case "$1" in
    sqlite) echo SQLite ;;
    postgres) echo PostgreSQL ;;
    mariadb) echo MariaDB ;;
  esac
}

corre_conjunto() {
  "conjunto_$motor" "$trabajo/conjunto.log" "$1" || { cat "$trabajo/conjunto.log" >&2; falla "la sentencia falló"; }
  tiempos_c+=("$segundos") rss_c+=("$rss_mb")
}
corre_programa() {
  local estado=0
  "programa_$motor" "$trabajo/programa.log" "$1" || estado=$?
  if [ "$estado" -ne 0 ]; then
    tail -n 20 "$trabajo/programa.log" >&2
    falla "remitos-stock terminó con estado $estado"
  fi
  tiempos_p+=("$segundos") rss_p+=("$rss_mb") cpu_p+=("$cpu")
}

# repeticion <n>: two fresh copies, the statement on one, the program on the other, and the
# comparison of both tables.
repeticion() {
  local r=$1 a b filas_a filas_b resultado
  if [ "$motor" = sqlite ]; then
    a="$trabajo/conjunto-$r.db" b="$trabajo/programa-$r.db"
  else
    a="${base}_c$r" b="${base}_p$r"
  fi
  "copia_$motor" "$a"
  "copia_$motor" "$b"
  # The order alternates, so that neither side always runs second, on caches the other warmed.
  if [ $((r % 2)) -eq 1 ]; then
    corre_conjunto "$a"
    corre_programa "$b"
  else
    corre_programa "$b"
    corre_conjunto "$a"
  fi

  filas_a=$("filas_$motor" "$a")
  filas_b=$("filas_$motor" "$b")
  escritos=$((filas_b - filas_inicio))
  "exporta_$motor" "$a" "$trabajo/conjunto.txt"
  "exporta_$motor" "$b" "$trabajo/programa.txt"
  : >"$trabajo/comparacion"
  if [ "$filas_a" -eq "$filas_b" ] && [ $((filas_a - filas_inicio)) -eq "$movimientos" ] &&
    compara "$trabajo/conjunto.txt" "$trabajo/programa.txt" \
      "$trabajo/diferencias-$motor-$movimientos-$r.txt" >"$trabajo/comparacion"; then
    resultado="V_MV_STOCK iguales ($filas_b filas)"
    iguales=$((iguales + 1))
  else
    resultado="V_MV_STOCK distintas: conjunto $filas_a filas, programa $filas_b, esperadas $((filas_inicio + movimientos))"
    todo_igual=0
  fi
  printf '  repetición %d: conjunto %s s, remitos-stock %s s (CPU %s s, %s MB), %s\n' \
    "$r" "${tiempos_c[-1]}" "${tiempos_p[-1]}" "${cpu_p[-1]}" "${rss_p[-1]}" "$resultado"
  cat "$trabajo/comparacion"
  # Kept for the comparison between backends.
  if [ "$r" -eq 1 ]; then cp "$trabajo/programa.txt" "$trabajo/final-$motor-$movimientos.txt"; fi
  "borra_$motor" "$a"
  "borra_$motor" "$b"
}

# banco <sqlite|postgres|mariadb> <movements>
banco() {
  local motor=$1 movimientos=$2 nombre comprobantes base t0 carga filas_inicio r indices
  local tiempos_c=() tiempos_p=() rss_c=() rss_p=() cpu_p=() iguales=0 escritos=0
  comprobantes=$((movimientos * 2 / 5))
  nombre=$(nombre_de "$motor")
  echo
  echo "== $nombre, $movimientos movimientos: $comprobantes comprobantes," \
    "$((comprobantes / 2)) remitos pendientes de 5 renglones${sin_indice_texto:+, $sin_indice_texto}"

  t0=$(date +%s%N)
  if [ "$motor" = sqlite ]; then
    base="$trabajo/original-$movimientos.db"
  else
    base="bench_${$}_${movimientos}"
  fi
  "carga_$motor" "$base" "$comprobantes"
  carga=$(cuenta "%.1f" "($(date +%s%N) - $t0) / 1e9")
  filas_inicio=$("filas_$motor" "$base")
  echo "  carga: $carga s; V_MV_STOCK empieza con $filas_inicio filas"
  if [ "$sin_indice" -eq 1 ]; then
    indices=$("indices_$motor" "$base")
    [ "$indices" -eq 0 ] || falla "V_Mv_CpteInsumos conserva $indices índices en $nombre"
    echo "  V_Mv_CpteInsumos sin clave primaria ni índices (comprobado en el catálogo)"
  fi

  for r in $(seq 1 "$repeticiones"); do repeticion "$r"; done
  "borra_$motor" "$base"

  local mc mp mcpu mr mrc razon por_segundo
  mc=$(mediana %.3f "${tiempos_c[@]}")
  mp=$(mediana %.3f "${tiempos_p[@]}")
  mcpu=$(mediana %.2f "${cpu_p[@]}")
  mr=$(mediana %.1f "${rss_p[@]}")
  mrc=$(mediana %.1f "${rss_c[@]}")
  razon=$(cuenta "%.1f" "$mp / $mc")
  por_segundo=$(cuenta "%.0f" "$escritos / $mp")
  echo "  medianas de $repeticiones:"
  echo "    conjunto, $(descripcion_conjunto): $mc s"
  echo "    remitos-stock --batch: $mp s (CPU del programa $mcpu s)"
  echo "    relación programa / conjunto: $razon"
  echo "    movimientos por segundo del programa: $por_segundo ($escritos escritos)"
  echo "    memoria máxima (RSS) de remitos-stock: $mr MB ($(proceso_conjunto): $mrc MB)"
  echo "    copias iguales en $iguales de $repeticiones repeticiones"
  resumen+=("$(printf '%-11s %11s %9s %9s %9s %8s %7s %7s' \
    "$nombre" "$movimientos" "$mc" "$mp" "$razon" "$por_segundo" "$mr" "$iguales/$repeticiones")")
}

descripcion_conjunto() {
  case "$motor" in
    sqlite) echo "un proceso 'remitos-base sql conjunto-sqlite.sql'" ;;
    postgres) echo "un proceso 'psql -f conjunto-postgres.sql'" ;;
    mariadb) echo "un proceso 'mariadb < conjunto-mariadb.sql'" ;;
  esac
}
proceso_conjunto() {
  case "$motor" in
    sqlite) echo "remitos-base" ;;
    postgres) echo "psql, sin el servidor" ;;
    mariadb) echo "mariadb, sin el servidor" ;;
  esac
}

# compara_motores <movements>: the program's final table of every backend run for that size
# against the first one's.
compara_motores() {
  local m=$1 motor primero="" nombre_primero="" nombres=() distintas=0 texto i
  for motor in sqlite postgres mariadb; do
    [ -f "$trabajo/final-$motor-$m.txt" ] || continue
    nombres+=("$(nombre_de "$motor")")
    if [ -z "$primero" ]; then
      primero="$trabajo/final-$motor-$m.txt" nombre_primero=$(nombre_de "$motor")
    elif ! cmp -s "$primero" "$trabajo/final-$motor-$m.txt"; then
      echo "  $nombre_primero y $(nombre_de "$motor") terminan con V_MV_STOCK distintas ($m movimientos);" \
        "las primeras diferencias:"
      diff "$primero" "$trabajo/final-$motor-$m.txt" | grep '^[<>]' | head -n 10 | sed 's/^/    /' || true
      distintas=1 motores_iguales=0
    fi
  done
  if [ "${#nombres[@]}" -ge 2 ] && [ "$distintas" -eq 0 ]; then
    texto=${nombres[0]}
    for ((i = 1; i < ${#nombres[@]}; i++)); do
      if [ "$i" -eq $((${#nombres[@]} - 1)) ]; then texto+=" y ${nombres[i]}"; else texto+=", ${nombres[i]}"; fi
    done
    echo "  $texto terminan con la misma V_MV_STOCK ($m movimientos)"
  fi
}

# --- the run -------------------------------------------------------------------------------

# What was built: the source folder of the build and, when it is a git checkout, its commit
# and the files that differ from it (the benchmark's own files are not compiled).
fuente=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$compilacion/CMakeCache.txt" 2>/dev/null || true)
tipo=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$compilacion/CMakeCache.txt" 2>/dev/null || true)
origen="fuente ${fuente:-desconocida}"
if [ -n "$fuente" ] && commit=$(git -C "$fuente" rev-parse HEAD 2>/dev/null); then
  cambios=$(git -C "$fuente" status --porcelain --untracked-files=no | awk '{ print $2 }' |
    grep -v '^bench/' | tr '\n' ' ' || true)
  origen="commit $commit${cambios:+, con cambios sin confirmar en: $cambios}"
fi
sin_indice_texto=""
if [ "$sin_indice" -eq 1 ]; then sin_indice_texto="SIN ÍNDICE en V_Mv_CpteInsumos"; fi

echo "remitos-stock --batch frente a una sola sentencia INSERT ... SELECT"
echo "  $(date '+%Y-%m-%d %H:%M'), $(nproc) CPU ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"
echo "  programa: $programa (${tipo:-sin tipo de compilación}), $origen"
echo "  Repeticiones: $repeticiones, cada una sobre dos copias nuevas de la misma carga. Tiempo de reloj"
echo "  con el arranque del proceso en ambos lados: el conjunto es un proceso 'remitos-base sql' en"
echo "  SQLite, 'psql -f' en PostgreSQL y 'mariadb' en MariaDB (estos dos por TCP, con el usuario y"
echo "  la contraseña del programa)."
echo "  Memoria: pico de RSS del proceso medido (GNU time %M)."
if [ "$sin_indice" -eq 1 ]; then
  echo "  *** SIN ÍNDICE: después de la carga se quitan la clave primaria y todos los índices de"
  echo "  *** V_Mv_CpteInsumos en cada motor; la sentencia y el programa corren sobre esa tabla."
fi

# One ODBC configuration with the drivers and data sources of the servers used, as
# scripts/ejecutar-pruebas.sh joins them; each program run names its backend's driver.
odbc="$trabajo/odbc"
mkdir "$odbc"
: >"$odbc/odbcinst.ini"
: >"$odbc/odbc.ini"
if [ "$con_postgres" -eq 1 ]; then prepara_postgres; fi
if [ "$con_mariadb" -eq 1 ]; then prepara_mariadb; fi
export ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini

for m in $tamanios; do
  if [ "$con_sqlite" -eq 1 ]; then banco sqlite "$m"; fi
  if [ "$con_postgres" -eq 1 ]; then banco postgres "$m"; fi
  if [ "$con_mariadb" -eq 1 ]; then banco mariadb "$m"; fi
  compara_motores "$m"
done

echo
echo "Resumen (medianas; tiempos en s, memoria máxima de remitos-stock en MB)${sin_indice_texto:+; $sin_indice_texto}"
printf '%-11s %11s %9s %9s %9s %8s %7s %7s\n' motor movimientos conjunto programa prog/conj mov/s RSS iguales
printf '%s\n' "${resumen[@]}"
[ "$todo_igual" -eq 1 ] || echo "comparar: las copias difieren (ver arriba)" >&2
[ "$motores_iguales" -eq 1 ] || echo "comparar: los motores terminan con V_MV_STOCK distintas (ver arriba)" >&2
[ "$todo_igual$motores_iguales" = 11 ] || exit 1
