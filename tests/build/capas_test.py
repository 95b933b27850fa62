#!/usr/bin/env python3
"""The layers as the build holds them: each program target compiles a wrong-way include or
an engine's header from outside the data layer as an error, and its own headers as usual.

    capas_test.py <build folder>

Each case takes the compile command of one source file of a layer from
compile_commands.json and compiles a one-line file with that command."""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# (a source of the layer, headers it must not see, a header it must see)
CASOS = [
    ("components/soporte/Plataforma.cpp",
     ["components/ClsDatos.h", "components/datos/Sesion.h", "services/ModGlobal.h"],
     "components/soporte/Ajustes.h"),
    ("components/datos/Sesion.cpp",
     ["components/ClsDatos.h", "components/datos/sqlite/SesionSqlite.h",
      "components/datos/odbc/SesionOdbc.h"],
     "components/datos/Dialecto.h"),
    ("components/datos/sqlite/SesionSqlite.cpp",
     ["components/datos/odbc/SesionOdbc.h", "components/ClsDatos.h"],
     "components/datos/sqlite/SentenciaSqlite.h"),
    ("components/ClsUtil.cpp",
     ["services/ModGlobal.h", "app/corrida/ProcesoRemitos.h", "app/FrmProceso.h"],
     "components/datos/odbc/SesionOdbc.h"),
    ("services/Opciones.cpp",
     ["app/corrida/ProcesoRemitos.h", "app/FrmProceso.h", "components/datos/sqlite/SesionSqlite.h",
      "components/datos/odbc/SesionOdbc.h", "components/datos/sqlite/FechaSqlite.h"],
     "services/ModGlobal.h"),
    ("app/corrida/ProcesoRemitos.cpp",
     ["app/FrmProceso.h", "app/Lote.h", "components/datos/sqlite/SesionSqlite.h", "<QWidget>"],
     "app/corrida/Corrida.h"),
    ("app/Lote.cpp",
     ["components/datos/sqlite/SesionSqlite.h", "components/datos/odbc/SesionOdbc.h",
      "components/datos/odbc/ConexionOdbc.h"],
     "app/FrmProceso.h"),
]


def orden_de(comandos, fuente):
    for entrada in comandos:
        if os.path.normpath(entrada["file"]).endswith(os.path.normpath(fuente)):
            return entrada
    raise SystemExit(f"{fuente}: no está en compile_commands.json")


def compila(entrada, cabecera, carpeta):
    argumentos = entrada.get("arguments") or shlex.split(entrada["command"])
    limpio, salta = [], False
    for a in argumentos:
        if salta:
            salta = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            salta = True
            continue
        if a == "-MD" or a.endswith(os.path.basename(entrada["file"])):
            continue
        limpio.append(a)
    linea = cabecera if cabecera.startswith("<") else f'"{cabecera}"'
    # The probe sits beside the layer's own source, as a file of that layer would.
    sonda = os.path.join(os.path.dirname(entrada["file"]), f".sonda-capas-{os.getpid()}.cpp")
    with open(sonda, "w") as f:
        f.write(f"#include {linea}\n")
    try:
        r = subprocess.run(limpio + ["-fsyntax-only", sonda], cwd=entrada["directory"],
                           capture_output=True, text=True)
    finally:
        os.unlink(sonda)
    return r.returncode == 0, r.stderr


def main():
    compilacion = sys.argv[1]
    with open(os.path.join(compilacion, "compile_commands.json")) as f:
        comandos = json.load(f)
    fallas = 0
    for fuente, prohibidas, propia in CASOS:
        entrada = orden_de(comandos, fuente)
        if "Widgets" in entrada.get("command", " ".join(entrada.get("arguments", []))) and \
                fuente.startswith("app/corrida/"):
            print(f"FALLA {fuente}: Qt Widgets está en su línea de compilación")
            fallas += 1
        ok, error = compila(entrada, propia, compilacion)
        if not ok:
            print(f"FALLA {fuente}: no compila su propia cabecera {propia}\n{error}")
            fallas += 1
        for cabecera in prohibidas:
            ok, _ = compila(entrada, cabecera, compilacion)
            if ok:
                print(f"FALLA {fuente}: compila #include {cabecera}")
                fallas += 1
            else:
                print(f"ok    {fuente}: rechaza {cabecera}")
    n = sum(1 + len(c[1]) for c in CASOS)
    print(f"capas: {n} casos, {fallas} fallas")
    return 1 if fallas else 0


if __name__ == "__main__":
    sys.exit(main())
