#!/usr/bin/python3
"""Parses every SQL Server statement the program can send (build/remitos-sentencias sqlserver)
with two T-SQL parsers that owe nothing to the program: sqlfluff (--dialect tsql, Debian's
sqlfluff) and sqlglot (read="tsql", Debian's python3-sqlglot). No SQL Server runs here: this is
the check those texts get. A rejection is either fixed in the program or listed in LIMITES
below with why it is the parser's limit and not the statement's fault; anything else fails.

    scripts/sentencias-sqlserver.py [build folder]
"""
import re
import subprocess
import shutil
import sys

try:
    import sqlglot
except ImportError:  # Debian's python3-sqlglot, for /usr/bin/python3
    print("falta python3-sqlglot: no se revisan las sentencias")
    sys.exit(77)
if shutil.which("sqlfluff") is None:
    print("falta sqlfluff: no se revisan las sentencias")
    sys.exit(77)

# (parser, start of the statement): why that parser rejects a statement SQL Server takes, by
# the statement's documented T-SQL syntax. Each was checked to be the parser's own gap: the
# same parser takes the statement's plainer neighbours (SET NOCOUNT ON, UPDATE ... SET,
# BEGIN/COMMIT TRANSACTION) in the same run.
LIMITES = {
    ("sqlfluff", "SET LOCK_TIMEOUT "):
        "su gramática T-SQL (1.4) no tiene SET LOCK_TIMEOUT timeout_period",
    ("sqlfluff", "UPDATE TOP (1) "):
        "su gramática no tiene TOP (expression) en UPDATE (UPDATE [TOP (expression)] <object> SET ...)",
    ("sqlglot", "UPDATE TOP (1) "):
        "sqlglot 10.6 no lee TOP (expression) en UPDATE",
    ("sqlglot", "SAVE TRANSACTION "):
        "sqlglot 10.6 no tiene SAVE { TRAN | TRANSACTION } savepoint_name",
    ("sqlglot", "ROLLBACK TRANSACTION remitos_sentencia"):
        "sqlglot 10.6 lee ROLLBACK sin nombre de punto de guardado",
    ("sqlglot", "IF @@TRANCOUNT > 0 "):
        "sqlglot 10.6 lee IF solo como la función IF(); no tiene la sentencia IF condición sentencia",
    ("sqlglot", "IF OBJECT_ID('tempdb.."):
        "sqlglot 10.6 lee IF solo como la función IF(); no tiene la sentencia IF condición sentencia",
    ("sqlglot", "SET NOCOUNT ON; DECLARE @r int; EXEC "):
        "sqlglot 10.6 no tiene EXEC @variable = procedimiento @parámetro = valor",
}


def bloques(texto):
    for bloque in re.split(r"^GO$", texto, flags=re.M):
        lineas = bloque.strip().splitlines()
        if lineas:
            yield lineas[0], Marcadores("\n".join(lineas[1:]))


def Marcadores(sql):
    """ODBC's "?" markers as SQL Server's drivers send them (sp_prepexec / sp_executesql with
    @P1, @P2, ...): "?" is no T-SQL. The program's texts hold no "?" inside a literal."""
    n = 0

    def siguiente(_):
        nonlocal n
        n += 1
        return f"@P{n}"

    return re.sub(r"\?", siguiente, sql)


def sqlfluff(sql):
    r = subprocess.run(["sqlfluff", "parse", "--dialect", "tsql", "--format", "yaml", "-"],
                       input=sql, capture_output=True, text=True)
    if r.returncode != 0 or "unparsable" in r.stdout:
        return (r.stdout + r.stderr).strip().splitlines()[-1][:200]
    return None


def sqlglot_tsql(sql):
    try:
        sqlglot.parse(sql, read="tsql")
        return None
    except Exception as e:  # the parser's own error types differ between versions
        return str(e).splitlines()[0][:200]


def limite(parser, sql):
    for (quien, inicio), porque in LIMITES.items():
        if quien == parser and sql.startswith(inicio):
            return porque
    return None


def main():
    carpeta = sys.argv[1] if len(sys.argv) > 1 else "build"
    texto = subprocess.run([carpeta + "/remitos-sentencias", "sqlserver"], check=True,
                           capture_output=True, text=True).stdout
    fallas = 0
    total = 0
    for cuando, sql in bloques(texto):
        total += 1
        for parser, prueba in (("sqlfluff", sqlfluff), ("sqlglot", sqlglot_tsql)):
            error = prueba(sql)
            if error is None:
                continue
            porque = limite(parser, sql)
            if porque:
                print(f"{parser}: límite del parser en «{cuando}»: {porque}")
                continue
            fallas += 1
            print(f"{parser}: RECHAZA «{cuando}»\n  {sql}\n  {error}")
    print(f"{total} sentencias, {fallas} rechazos sin explicar")
    return 1 if fallas else 0


if __name__ == "__main__":
    sys.exit(main())
