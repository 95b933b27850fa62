#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "components/datos/odbc/SentenciaOdbc.h"

// What SQL Server's statements need from the catalog, read off the statement texts: the
// names as the catalog spells them, for a database whose collation compares names with regard
// to case, and the column each "?" marker stands for, so that its value is bound as that
// column's type. Texts between quotes or brackets, variables and comments are never names.
namespace Tsql {

// The catalog, asked by name without regard to case: a table's (or view's) own spelling, and
// a column's spelling in a table as the first gave it; empty for none, or for two that differ
// only in case (neither is guessed).
struct Catalogo {
    std::function<QString(const QString& nombre)> tabla;
    std::function<QString(const QString& tabla, const QString& columna)> columna;
};

/// The statement with each table and column name as the catalog spells it. A column written
/// after its table's name is that table's; one written alone (or after an alias) is taken
/// where the tables the statement names spell it one way only, else left as written.
QString ConNombresDelCatalogo(const QString& sql, const Catalogo& catalogo);

// The column a marker stands for, table as the catalog spells it; both empty when the text
// does not say.
struct ColumnaDeMarcador {
    QString tabla, columna;
};
/// One entry per "?" of the text, in order: the column of "<column> <comparison> ?" and of the
/// VALUES of "INSERT INTO <table> (<columns>) VALUES (?, ...)".
std::vector<ColumnaDeMarcador> ColumnasDeMarcadores(const QString& sql, const Catalogo& catalogo);

/// The type a value bound against a column of the catalog's type (TYPE_NAME, lower case) is
/// declared as: its text types and its numbers; none (tipoSql 0) for the rest. largo is
/// sys.columns' max_length, in bytes (-1: max).
TipoDeParametro TipoDeColumna(const QString& tipo, int largo, int precision, int escala);

}  // namespace Tsql
