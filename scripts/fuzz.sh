#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs each one for a
# bounded time, starting from its committed corpus. Fails on any crash, leak, time-out or
# failed check; the input that did it is left in build-fuzz/fuzz/artefactos/.
#
#   scripts/fuzz.sh [--merge] [fuzzer ...]
#
# FUZZ_SEGUNDOS   seconds per fuzzer (default 20)
# --merge         afterwards, adds the new inputs that reach new code to fuzz/corpus/<fuzzer>
#                 (otherwise the committed corpus is only read)
# REMITOS_FUZZ_DIR  build folder (default build-fuzz/)
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
compilacion=${REMITOS_FUZZ_DIR:-$raiz/build-fuzz}
segundos=${FUZZ_SEGUNDOS:-20}
todos=(fuzz_parametros fuzz_ini fuzz_literal fuzz_consultas)

fusionar=0
elegidos=()
for argumento in "$@"; do
  case "$argumento" in
    --merge) fusionar=1 ;;
    fuzz_*) elegidos+=("$argumento") ;;
    *)
      echo "Uso: $0 [--merge] [${todos[*]}]" >&2
      exit 2
      ;;
  esac
done
[ ${#elegidos[@]} -gt 0 ] || elegidos=("${todos[@]}")

command -v clang++ >/dev/null || { echo "fuzz: falta clang++ (paquetes clang, libclang-rt-14-dev)" >&2; exit 1; }

cmake -S "$raiz" -B "$compilacion" -DCMAKE_CXX_COMPILER=clang++ -DREMITOS_FUZZ=ON \
  -DREMITOS_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$compilacion" -j"${REMITOS_TRABAJOS:-$(nproc)}" --target "${elegidos[@]}"

artefactos="$compilacion/fuzz/artefactos"
mkdir -p "$artefactos"
trabajo=$(mktemp -d "${TMPDIR:-/tmp}/remitos-fuzz.XXXXXX")
trap 'rm -rf "$trabajo"' EXIT

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

estado=0
for fuzzer in "${elegidos[@]}"; do
  programa="$compilacion/fuzz/$fuzzer"
  corpus="$raiz/fuzz/corpus/$fuzzer"
  nuevos="$trabajo/$fuzzer"
  registro="$compilacion/fuzz/$fuzzer.log"
  mkdir -p "$nuevos" "$corpus"
  # New inputs go to the first folder only: the scratch one.
  if "$programa" -max_total_time="$segundos" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artefactos/$fuzzer-" \
    "$nuevos" "$corpus" >"$registro" 2>&1; then
    corridas=$(sed -n 's/^stat::number_of_executed_units: *//p' "$registro")
    echo "$fuzzer: sin fallos, ${corridas:-?} entradas en ${segundos} s"
  else
    echo "$fuzzer: FALLÓ (registro completo en $registro)" >&2
    grep -v -e '^#[0-9]' -e '^INFO:' "$registro" | tail -n 40 >&2
    estado=1
    continue
  fi
  if [ "$fusionar" -eq 1 ]; then
    "$programa" -merge=1 -timeout=5 -rss_limit_mb=2048 "$corpus" "$nuevos" >>"$registro" 2>&1
    echo "$fuzzer: corpus con $(find "$corpus" -type f | wc -l) archivos, $(du -s --apparent-size -B1 "$corpus" | cut -f1) bytes"
  fi
done
exit "$estado"
