#!/usr/bin/env bash
# An installed copy run by an ordinary user: instalado_test.sh <build folder>. Installs the
# build with `cmake --install` into a prefix that user cannot write, as a package places it,
# and runs it as the unprivileged user nobody with a home folder of its own. Needs root
# (to install where nobody cannot write and to change user); otherwise it is skipped (77).
set -euo pipefail
compilacion=$1
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "omitida: hace falta root y setpriv para correr como otro usuario" >&2
  exit 77
fi
carpeta=$(mktemp -d)
trap 'rm -rf "$carpeta"' EXIT
chmod 755 "$carpeta"
fallas=0
espera() {  # espera <description> <expected> <actual>
  if [ "$2" != "$3" ]; then
    echo "FALLA: $1: se esperaba '$2', se obtuvo '$3'" >&2
    fallas=$((fallas + 1))
  fi
}
contiene() {  # contiene <description> <text> <file>
  if ! grep -qF -- "$2" "$3"; then
    echo "FALLA: $1: no aparece '$2' en:" >&2
    sed 's/^/  | /' "$3" >&2
    fallas=$((fallas + 1))
  fi
}

prefijo=$carpeta/usr
cmake --install "$compilacion" --prefix "$prefijo" >/dev/null
programa=$prefijo/bin/remitos-stock
usuario=nobody
uid=$(id -u "$usuario") gid=$(id -g "$usuario")

# The user's own folder, where the database lives too (the run must be able to write it).
casa=$carpeta/casa
mkdir -p "$casa"
chown "$uid:$gid" "$casa"
base=$casa/empresa.db
"$prefijo/bin/remitos-base" demo "$base" 2>/dev/null
chown "$uid:$gid" "$base"
movimientos() { echo "SELECT count(*) FROM V_MV_STOCK" | "$prefijo/bin/remitos-base" sql "$base"; }

# corre <home> <stderr file> [VAR=value ...] -- <arguments>: the program as that user, with a
# cron-like environment (no display, no runtime folder).
corre() {
  local casa_de=$1 errores=$2 variables=()
  shift 2
  while [ "$1" != "--" ]; do variables+=("$1"); shift; done
  shift
  local pasan=()
  for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!v:-}" ] && pasan+=("$v=${!v}")
  done
  local estado=0
  (cd "$casa" && env -i PATH=/usr/bin:/bin HOME="$casa_de" USER="$usuario" LOGNAME="$usuario" LANG=C.UTF-8 "${pasan[@]}" \
     "${variables[@]}" setpriv --reuid="$uid" --regid="$gid" --clear-groups \
     "$programa" "$@") >/dev/null 2>"$errores" || estado=$?
  echo "$estado"
}

# The program folder cannot be written: the files go to the user's state folder, made for it.
antes=$(movimientos)
estado=$(corre "$casa" "$carpeta/uno.err" -- --batch "@DbName=$base;")
espera "estado de la primera corrida" 0 "$estado"
estado_xdg=$casa/.local/state/remitos-stock
contiene "dice adónde van los archivos" \
  "no se puede escribir en la carpeta del programa $prefijo/bin; KALTERON.LOG y consultas.cvx van a $estado_xdg" \
  "$carpeta/uno.err"
espera "líneas del registro" 30 "$(grep -c . "$estado_xdg/KALTERON.LOG" 2>/dev/null || echo 0)"
espera "consultas.cvx (4 registros de 1202 bytes)" 4808 "$(stat -c %s "$estado_xdg/consultas.cvx" 2>/dev/null || echo 0)"
espera "la carpeta es del usuario y solo suya" "$usuario 700" "$(stat -c '%U %a' "$estado_xdg" 2>/dev/null)"
espera "movimientos escritos" $((antes + 109)) "$(movimientos)"
espera "nada junto al programa" "remitos-base remitos-stock" "$(find "$prefijo/bin" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ' | sed 's/ $//')"
if grep -q "XDG_RUNTIME_DIR" "$carpeta/uno.err"; then
  echo "FALLA: el aviso de XDG_RUNTIME_DIR sale en una corrida sin ventana:" >&2
  sed 's/^/  | /' "$carpeta/uno.err" >&2
  fallas=$((fallas + 1))
fi

# No INI anywhere: the line points to the user's own configuration folder, where the user can
# write it, not to the program's.
estado=$(corre "$casa" "$carpeta/sin-ini.err" -- --batch)
espera "estado sin base ni INI" 3 "$estado"
contiene "el INI se indica en la carpeta del usuario" \
  "la base de datos se toma de $casa/.config/remitos-stock/CN000pr.INI, sección [" "$carpeta/sin-ini.err"

# XDG_STATE_HOME moves them; the INI defaults are found in $XDG_CONFIG_HOME/remitos-stock.
mkdir -p "$casa/config/remitos-stock"
equipo=$(hostname | tr '[:lower:]' '[:upper:]')
seccion="$equipo|$(echo "$usuario" | tr '[:lower:]' '[:upper:]')BaseDeDatos"
printf '[%s]\nDbName=%s\n' "$seccion" "$base" >"$casa/config/remitos-stock/CN000pr.INI"
chown -R "$uid:$gid" "$casa/config"
estado=$(corre "$casa" "$carpeta/dos.err" XDG_STATE_HOME="$casa/estado" \
  XDG_CONFIG_HOME="$casa/config" -- --batch)
espera "estado con las variables XDG (base del INI)" 0 "$estado"
espera "registro en XDG_STATE_HOME (el remito sin insumos)" 1 "$(grep -c . "$casa/estado/remitos-stock/KALTERON.LOG" 2>/dev/null || echo 0)"
contiene "el INI del usuario da la base" "Proceso Finalizado!" "$carpeta/dos.err"

# No folder the user can write at all: nothing is written, and the line gives the full path.
sin_casa=$carpeta/ajena
mkdir -p "$sin_casa"
echo "DELETE FROM V_MV_STOCK WHERE TC = 'RM'; DELETE FROM TA_CONFIGURACION WHERE Clave = 'DescargaStockRemitos'" |
  "$prefijo/bin/remitos-base" sql "$base" >/dev/null
antes=$(movimientos)
estado=$(corre "$sin_casa" "$carpeta/tres.err" -- --batch "@DbName=$base;")
espera "estado sin carpeta escribible" 4 "$estado"
contiene "la línea da la ruta completa" \
  "no se escribió nada en la base de datos: no se pudo crear la carpeta $sin_casa/.local: Permission denied" \
  "$carpeta/tres.err"
espera "ningún movimiento escrito" "$antes" "$(movimientos)"
espera "la clave no se grabó" "" \
  "$(echo "SELECT Valor FROM TA_CONFIGURACION WHERE Clave = 'DescargaStockRemitos'" |
       "$prefijo/bin/remitos-base" sql "$base" | tr -d '\n')"

[ "$fallas" -eq 0 ] || exit 1
echo "copia instalada corrida por $usuario: bien"
