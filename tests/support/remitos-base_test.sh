#!/usr/bin/env bash
# Checks the remitos-base tool end to end: remitos-base_test.sh <path of remitos-base>.
set -euo pipefail
herramienta=$1
carpeta=$(mktemp -d)
trap 'rm -rf "$carpeta"' EXIT
fallas=0
espera() {  # espera <description> <expected> <actual>
  if [ "$2" != "$3" ]; then
    echo "FALLA: $1: se esperaba '$2', se obtuvo '$3'" >&2
    fallas=$((fallas + 1))
  fi
}

"$herramienta" crear "$carpeta/vacia.db"
espera "tablas de una base nueva" 4 \
  "$(echo "SELECT count(*) FROM sqlite_master WHERE type = 'table'" | "$herramienta" sql "$carpeta/vacia.db")"
espera "una base nueva está vacía" 0 \
  "$(echo "SELECT count(*) FROM V_MV_Cpte" | "$herramienta" sql "$carpeta/vacia.db" -)"

"$herramienta" demo "$carpeta/demo.db"
cat >"$carpeta/pendientes.sql" <<'SQL'
-- the delivery notes that the back-fill run selects
SELECT count(*) FROM V_MV_Cpte LEFT OUTER JOIN V_MV_Stock ON
  V_MV_Cpte.IdComplemento = V_MV_Stock.IdComplemento AND V_MV_Cpte.TC = V_MV_Stock.TC AND
  V_MV_Cpte.IDCOMPROBANTE = V_MV_Stock.IDCOMPROBANTE
WHERE (V_MV_Stock.TC IS NULL) AND V_MV_Cpte.TC = 'RM' AND (V_MV_Cpte.FECHA > '01/03/2003')
  AND (V_MV_Cpte.ANULADA = 0);
SELECT Descripcion FROM V_Mv_CpteInsumos WHERE IdArticulo = 'TOR-14X2' LIMIT 1;
SQL
espera "pendientes y descripción con comillas" $'30\nTornillo 1/4" x 2\'\' acero' \
  "$("$herramienta" sql "$carpeta/demo.db" "$carpeta/pendientes.sql")"
espera "encabezados" $'IDCOMPROBANTE\tFECHA\n0001-00001199\t2003-03-01 00:00:00' \
  "$(echo "SELECT IDCOMPROBANTE, FECHA FROM V_MV_Cpte WHERE FECHA = '01/03/2003'" |
       "$herramienta" sql --encabezados "$carpeta/demo.db")"

estado=0; "$herramienta" demo "$carpeta/demo.db" 2>/dev/null || estado=$?
espera "no reescribe un archivo existente" 1 "$estado"
estado=0; "$herramienta" crear "$carpeta/base.txt" 2>/dev/null || estado=$?
espera "exige una extensión de SQLite" 1 "$estado"
[ ! -e "$carpeta/base.txt" ] || espera "no deja el archivo rechazado" ausente presente
estado=0; echo "SELECT * FROM no_existe" | "$herramienta" sql "$carpeta/demo.db" 2>/dev/null || estado=$?
espera "una sentencia rechazada termina con error" 1 "$estado"
estado=0; "$herramienta" 2>/dev/null || estado=$?
espera "sin orden muestra el uso" 2 "$estado"

[ "$fallas" -eq 0 ] || exit 1
echo "remitos-base: todo bien"
