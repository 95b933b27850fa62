#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

// Statements on the embedded database straight through its C interface: the text goes in
// as UTF-8 with no layer in between, which is most of the cost of a run of many small
// statements. Failures raise ErrorSistema with SQLite's extended code.
namespace SqliteDirecto {

// Executes one statement; a text holding more than one is refused. Returns rows changed.
int Ejecuta(sqlite3* conexion, const QString& sentencia);

// Reads every row of a query, row-major into valores; null values are null QVariants.
void Lee(sqlite3* conexion, const QString& consulta, QStringList& nombres,
         std::vector<QVariant>& valores, qsizetype& filas);

// The first value of the first row of a query with "?" markers, prepared once and kept in
// cache (the caller finalizes what it holds).
QVariant Escalar(sqlite3* conexion, QHash<QString, sqlite3_stmt*>& cache, const QString& consulta,
                 const QVariantList& parametros);

}  // namespace SqliteDirecto
