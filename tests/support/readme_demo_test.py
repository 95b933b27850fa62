#!/usr/bin/env python3
"""The README's outputs of the demonstration database are the program's: readme_demo_test.py
<source folder> <build folder>. Runs --batch and --batch --resumen=json on a new demonstration
database and compares, with the journal's id and the times made general, the summary the
README shows for scripts/ejecutar-demo.sh and the keys of its JSON example."""
import json
import os
import re
import subprocess
import sys
import tempfile

fuente, compilacion = sys.argv[1], sys.argv[2]
readme = open(os.path.join(fuente, "README.md"), encoding="utf-8").read()
programa = os.path.join(compilacion, "remitos-stock")
fallas = []


def bloque_tras(texto_previo):
    inicio = readme.index(texto_previo)
    abre = readme.index("```text\n", inicio) + len("```text\n")
    return readme[abre:readme.index("```", abre)]


def general(texto):
    texto = re.sub(r"\d{8}-\d{6}-\d{3}", "<ID>", texto)
    return re.sub(r"tiempo:( +)\d+,\d s", r"tiempo:\1<T> s", texto)


with tempfile.TemporaryDirectory() as carpeta:
    entorno = dict(os.environ, REMITOS_CARPETA=carpeta, XDG_STATE_HOME=carpeta,
                   XDG_CONFIG_HOME=carpeta, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    for variable in ("DISPLAY", "WAYLAND_DISPLAY", "REMITOS_ORDEN_FECHA"):
        entorno.pop(variable, None)
    bases = []
    for nombre in ("demo.db", "demo-json.db"):
        base = os.path.join(carpeta, nombre)
        subprocess.run([os.path.join(compilacion, "remitos-base"), "demo", base], check=True,
                       capture_output=True)
        bases.append(base)

    lote = subprocess.run([programa, "--batch", f"@DbName={bases[0]};"], env=entorno,
                          capture_output=True, text=True)
    resumen = general(lote.stderr[lote.stderr.index("Resumen:\n"):])
    esperado = bloque_tras("What `scripts/ejecutar-demo.sh` prints")
    esperado = general(esperado[esperado.index("Resumen:\n"):])
    if resumen != esperado:
        fallas.append("el resumen de la demostración no es el del README:\n--- README\n" +
                      esperado + "--- programa\n" + resumen)

    json_lote = subprocess.run([programa, "--batch", "--resumen=json", f"@DbName={bases[1]};"],
                               env=entorno, capture_output=True, text=True)
    claves = sorted(json.loads(json_lote.stdout))
    orden = readme.index("$ remitos-stock --batch --resumen=json")
    ejemplo = readme[orden:].splitlines()[1]
    claves_readme = sorted(json.loads(ejemplo))
    if claves != claves_readme:
        fallas.append(f"las claves del ejemplo JSON del README: {claves_readme}; "
                      f"las del programa: {claves}")

for falla in fallas:
    print("FALLA:", falla, file=sys.stderr)
sys.exit(1 if fallas else 0)
