#!/usr/bin/env bash
# Installs the Debian packages that are needed: instalar-dependencias.sh [demo|pruebas].
#   demo     building the program and running it (scripts/ejecutar-demo.sh): compiler, CMake,
#            Qt, the SQLite and unixODBC headers, Qt's Spanish catalogue
#   pruebas  (default) all that, and what the tests, the sanitizers, the fuzzers, the package
#            and the benchmark need: the PostgreSQL and MariaDB servers with their ODBC
#            drivers, googletest, clang, a virtual X server and its tools, locales, dpkg-dev
# Says nothing when they are all there; otherwise runs apt-get update once and installs the
# missing ones.
set -euo pipefail

paquetes=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools
  libsqlite3-dev unixodbc-dev
  qt6-translations-l10n
)
case "${1:-pruebas}" in
  demo) ;;
  pruebas)
    paquetes+=(
      libqt6sql6-sqlite libqt6sql6-odbc
      sqlite3 unixodbc odbc-postgresql
      postgresql postgresql-client
      mariadb-server mariadb-client odbc-mariadb
      googletest libgtest-dev
      clang libclang-rt-14-dev clang-format
      xvfb xauth fonts-dejavu-core
      openbox xdotool x11-utils imagemagick
      locales
      time
      python3
      dpkg-dev man-db
      tdsodbc sqlfluff python3-sqlglot
    )
    ;;
  *)
    echo "uso: instalar-dependencias.sh [demo|pruebas]" >&2
    exit 2
    ;;
esac

instalado() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

faltan=()
for paquete in "${paquetes[@]}"; do
  instalado "$paquete" || faltan+=("$paquete")
done
[ ${#faltan[@]} -eq 0 ] && exit 0

como_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Faltan paquetes (${faltan[*]}) y no hay sudo para instalarlos." >&2; exit 1; }
  como_root=(sudo)
fi
echo "Instalando: ${faltan[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${como_root[@]}" apt-get update -qq
"${como_root[@]}" apt-get install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
