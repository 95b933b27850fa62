#!/usr/bin/env bash
# The Debian package end to end: paquete_test.sh <build folder>. Makes it with `cpack -G DEB`,
# checks what it holds and declares and that its manual page says what --help says; then, as
# root, installs it with dpkg -i, runs the installed program as the unprivileged user nobody,
# and removes it with dpkg -r. Without root only the package itself is checked.
set -euo pipefail
compilacion=$(cd "$1" && pwd)
carpeta=$(mktemp -d)
instalado_aqui=0
limpia() {
  if [ "$instalado_aqui" -eq 1 ]; then dpkg -r remitos-stock >/dev/null 2>&1 || true; fi
  rm -rf "$carpeta"
}
trap limpia EXIT
chmod 755 "$carpeta"
fallas=0
falla() { echo "FALLA: $*" >&2; fallas=$((fallas + 1)); }
espera() {  # espera <description> <expected> <actual>
  [ "$2" = "$3" ] || falla "$1: se esperaba '$2', se obtuvo '$3'"
}

(cd "$compilacion" && cpack -G DEB -B "$carpeta/cpack" >"$carpeta/cpack.log" 2>&1) ||
  { cat "$carpeta/cpack.log" >&2; exit 1; }
version=$("$compilacion/remitos-stock" --version | cut -d' ' -f2)
paquete=$(ls "$carpeta"/cpack/remitos-stock_"$version"_*.deb)

# What it holds.
contenido=$(dpkg-deb -c "$paquete" | awk '{print $6}')
for ruta in ./usr/bin/remitos-stock ./usr/bin/remitos-base \
  ./usr/share/applications/remitos-stock.desktop \
  ./usr/share/icons/hicolor/32x32/apps/remitos-stock.png \
  ./usr/share/icons/hicolor/64x64/apps/remitos-stock.png \
  ./usr/share/man/man1/remitos-stock.1.gz \
  ./usr/share/doc/remitos-stock/README.md ./usr/share/doc/remitos-stock/copyright; do
  grep -qxF "$ruta" <<<"$contenido" || falla "el paquete no tiene $ruta"
done
# What it declares: the libraries at run time, the drivers as recommendations.
depende=$(dpkg-deb -f "$paquete" Depends)
for paquete_debian in libqt6core6 libqt6widgets6 qt6-qpa-plugins libodbc2 libsqlite3-0; do
  grep -q "\b$paquete_debian\b" <<<"$depende" || falla "Depends sin $paquete_debian: $depende"
done
recomienda=$(dpkg-deb -f "$paquete" Recommends)
for driver in odbc-postgresql odbc-mariadb; do
  grep -q "\b$driver\b" <<<"$recomienda" || falla "Recommends sin $driver: $recomienda"
done

# The manual page says what --help says: each line of the help, in the page as rendered.
dpkg-deb -x "$paquete" "$carpeta/raiz"
MANWIDTH=200 man -l "$carpeta/raiz/usr/share/man/man1/remitos-stock.1.gz" 2>"$carpeta/man.err" |
  sed 's/^ *//' >"$carpeta/man.txt"
[ -s "$carpeta/man.err" ] && falla "man avisa: $(cat "$carpeta/man.err")"
"$compilacion/remitos-stock" --help | sed 's/^ *//; s/^Uso: //' | while IFS= read -r linea; do
  [ -z "$linea" ] && continue
  case "$linea" in *[!.\;]:) continue ;; esac  # section headings, in capitals in the page
  grep -qxF -- "$linea" "$carpeta/man.txt" || echo "$linea"
done >"$carpeta/faltan.txt"
[ -s "$carpeta/faltan.txt" ] && falla "líneas de --help que no están en la página: $(head -3 "$carpeta/faltan.txt")"
# Every form of the command the help's usage gives stands in the synopsis.
sed -n '/^SINOPSIS$/,/^DESCRIPCIÓN$/p' "$carpeta/man.txt" >"$carpeta/sinopsis.txt"
"$compilacion/remitos-stock" --help | sed -n '1,/^$/p' | sed 's/^ *//; s/^Uso: //' |
  while IFS= read -r linea; do
    [ -z "$linea" ] || grep -qxF -- "$linea" "$carpeta/sinopsis.txt" || echo "$linea"
  done >"$carpeta/sin-sinopsis.txt"
[ -s "$carpeta/sin-sinopsis.txt" ] &&
  falla "formas de uso que no están en la sinopsis: $(cat "$carpeta/sin-sinopsis.txt")"

if [ "$(id -u)" -ne 0 ]; then
  echo "sin root: el paquete se revisó, no se instaló" >&2
  [ "$fallas" -eq 0 ] || exit 1
  exit 0
fi
if dpkg-query -W -f='${Status}' remitos-stock 2>/dev/null | grep -q "install ok installed"; then
  falla "remitos-stock ya está instalado en el sistema: no se toca"
  exit 1
fi

# Installed, removed.
dpkg -i "$paquete" >"$carpeta/dpkg.log" 2>&1 || { cat "$carpeta/dpkg.log" >&2; exit 1; }
instalado_aqui=1
espera "versión instalada" "remitos-stock $version" "$(/usr/bin/remitos-stock --version)"
espera "página de manual" /usr/share/man/man1/remitos-stock.1.gz "$(man -w remitos-stock 2>/dev/null)"
casa=$carpeta/casa
mkdir -p "$casa"
/usr/bin/remitos-base demo "$casa/empresa.db" 2>/dev/null
chown -R nobody: "$casa"
estado=0
(cd "$casa" && env -i PATH=/usr/bin:/bin HOME="$casa" USER=nobody LOGNAME=nobody LANG=C.UTF-8 \
  setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups \
  remitos-stock --batch "@DbName=$casa/empresa.db;") >/dev/null 2>"$carpeta/corrida.err" || estado=$?
espera "estado de la corrida instalada" 0 "$estado"
espera "registro en la carpeta de estado" 30 \
  "$(grep -c . "$casa/.local/state/remitos-stock/KALTERON.LOG" 2>/dev/null || echo 0)"
dpkg -r remitos-stock >"$carpeta/dpkg.log" 2>&1 || { cat "$carpeta/dpkg.log" >&2; falla "dpkg -r"; }
instalado_aqui=0
for ruta in /usr/bin/remitos-stock /usr/bin/remitos-base /usr/share/man/man1/remitos-stock.1.gz \
  /usr/share/applications/remitos-stock.desktop /usr/share/doc/remitos-stock; do
  [ -e "$ruta" ] && falla "$ruta queda tras dpkg -r"
done
dpkg-query -W -f='${Status}' remitos-stock 2>/dev/null | grep -q "install ok installed" &&
  falla "dpkg aún lo da por instalado"

[ "$fallas" -eq 0 ] || exit 1
echo "paquete $(basename "$paquete"): hecho, instalado, corrido y quitado"
