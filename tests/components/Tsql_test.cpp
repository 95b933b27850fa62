#include "components/datos/odbc/Tsql.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

namespace {

// A small catalog of a database that compares names with regard to case: each table's and
// column's own spelling, by its upper-case name; "Dobles" has two columns that differ only in
// case, so neither is its spelling of "A".
Tsql::Catalogo CatalogoDePrueba() {
    static const QHash<QString, QString> tablas = {{"V_MV_CPTE", "V_MV_Cpte"},
                                                   {"V_MV_STOCK", "v_mv_stock"},
                                                   {"TA_CONFIGURACION", "TA_CONFIGURACION"},
                                                   {"DOBLES", "Dobles"}};
    static const QHash<QString, QHash<QString, QString>> columnas = {
        {"V_MV_Cpte",
         {{"IDCOMPLEMENTO", "idcomplemento"},
          {"TC", "tc"},
          {"IDCOMPROBANTE", "IdComprobante"},
          {"FECHA", "Fecha"},
          {"ANULADA", "Anulada"}}},
        {"v_mv_stock",
         {{"IDCOMPLEMENTO", "IDCOMPLEMENTO"},
          {"TC", "TC"},
          {"IDCOMPROBANTE", "IDCOMPROBANTE"},
          {"SECUENCIA", "Secuencia"}}},
        {"TA_CONFIGURACION", {{"GRUPO", "GRUPO"}, {"CLAVE", "clave"}, {"VALOR", "Valor"}}},
        {"Dobles", {{"A", ""}, {"B", "b"}}}};
    return {
        [](const QString& t) { return tablas.value(t.toUpper()); },
        [](const QString& t, const QString& c) { return columnas.value(t).value(c.toUpper()); }};
}

TEST(Tsql, LosNombresTomanLaGrafiaDelCatalogo) {
    const struct {
        const char* sql;
        const char* esperado;
    } casos[] = {
        // Qualified by its table: that table's spelling, the table's own too.
        {"SELECT  v_mv_cpte.* FROM V_MV_Cpte LEFT OUTER JOIN V_MV_Stock ON "
         "V_MV_Cpte.IdComplemento = V_MV_Stock.IdComplemento AND V_MV_Cpte.TC = V_MV_Stock.TC "
         "WHERE (V_MV_Stock.TC IS NULL) AND V_MV_Cpte.TC = 'RM' AND (V_MV_Cpte.ANULADA = 0)",
         "SELECT  V_MV_Cpte.* FROM V_MV_Cpte LEFT OUTER JOIN v_mv_stock ON "
         "V_MV_Cpte.idcomplemento = v_mv_stock.IDCOMPLEMENTO AND V_MV_Cpte.tc = v_mv_stock.TC "
         "WHERE (v_mv_stock.TC IS NULL) AND V_MV_Cpte.tc = 'RM' AND (V_MV_Cpte.Anulada = 0)"},
        // Alone: the one spelling of the statement's tables.
        {"SELECT * FROM V_MV_Cpte WHERE tc = 'RM' AND idcomprobante = N'0001'",
         "SELECT * FROM V_MV_Cpte WHERE tc = 'RM' AND IdComprobante = N'0001'"},
        {"INSERT INTO V_MV_STOCK (TC,IDCOMPROBANTE,SECUENCIA) VALUES ('RM','A',1)",
         "INSERT INTO v_mv_stock (TC,IDCOMPROBANTE,Secuencia) VALUES ('RM','A',1)"},
        {"UPDATE TOP (1) TA_CONFIGURACION SET Grupo = ?, Clave = ? WHERE Valor IS NULL",
         "UPDATE TOP (1) TA_CONFIGURACION SET GRUPO = ?, clave = ? WHERE Valor IS NULL"},
        {"SELECT COUNT(*) FROM V_MV_Stock WITH (UPDLOCK, HOLDLOCK) WHERE IdComplemento = 1",
         "SELECT COUNT(*) FROM v_mv_stock WITH (UPDLOCK, HOLDLOCK) WHERE IDCOMPLEMENTO = 1"},
        // Alone in a join whose tables spell it two ways: as written.
        {"SELECT TC FROM V_MV_Cpte JOIN V_MV_Stock ON 1 = 1",
         "SELECT TC FROM V_MV_Cpte JOIN v_mv_stock ON 1 = 1"},
        // Literals, quoted and bracketed names, variables and comments are kept.
        {"SELECT [tc], \"Tc\", 'TC', N'tc ''TC''', @TC, @@TC FROM V_MV_Cpte -- TC\n/* tc */",
         "SELECT [tc], \"Tc\", 'TC', N'tc ''TC''', @TC, @@TC FROM V_MV_Cpte -- TC\n/* tc */"},
        // A table's two columns that differ only in case: neither is guessed.
        {"SELECT a, B FROM dobles", "SELECT a, b FROM Dobles"},
        // A statement on none of the tables (the catalog's own queries) is not touched.
        {"SELECT name FROM sys.columns c WHERE c.object_id = OBJECT_ID(N'V_MV_Stock')",
         "SELECT name FROM sys.columns c WHERE c.object_id = OBJECT_ID(N'V_MV_Stock')"},
        // A schema before the table; a column after an alias.
        {"SELECT x.TC FROM dbo.V_MV_CPTE x", "SELECT x.tc FROM dbo.V_MV_Cpte x"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Tsql::ConNombresDelCatalogo(QString::fromUtf8(c.sql), CatalogoDePrueba()),
                  QString::fromUtf8(c.esperado))
            << c.sql;
}

TEST(Tsql, CadaMarcadorLaColumnaQueRepresenta) {
    const auto columnas = [](const char* sql) {
        QStringList dichas;
        for (const Tsql::ColumnaDeMarcador& c :
             Tsql::ColumnasDeMarcadores(QString::fromUtf8(sql), CatalogoDePrueba()))
            dichas << (c.columna.isEmpty() ? QStringLiteral("-") : c.tabla + u'.' + c.columna);
        return dichas.join(u' ');
    };
    EXPECT_EQ(columnas("UPDATE TOP (1) TA_CONFIGURACION SET Grupo = ?, Clave = ?, Valor = ? "
                       "WHERE Grupo = ? AND Clave IS NULL AND Valor <> ?"),
              "TA_CONFIGURACION.GRUPO TA_CONFIGURACION.clave TA_CONFIGURACION.Valor "
              "TA_CONFIGURACION.GRUPO TA_CONFIGURACION.Valor");
    EXPECT_EQ(columnas("INSERT INTO TA_CONFIGURACION (Grupo,Clave,Valor) VALUES (?,?,?)"),
              "TA_CONFIGURACION.GRUPO TA_CONFIGURACION.clave TA_CONFIGURACION.Valor");
    // A constant among the values keeps the others in their places.
    EXPECT_EQ(columnas("INSERT INTO TA_CONFIGURACION (Grupo,Clave,Valor) VALUES ('G',?,?)"),
              "TA_CONFIGURACION.clave TA_CONFIGURACION.Valor");
    EXPECT_EQ(columnas("SELECT * FROM V_MV_Cpte JOIN V_MV_Stock ON 1 = 1 WHERE "
                       "V_MV_Stock.TC >= ? AND tc = ? AND fecha = ?"),
              "v_mv_stock.TC - V_MV_Cpte.Fecha");
    // No comparison before it, no such column, a marker inside a literal: nothing said.
    EXPECT_EQ(columnas("SELECT ?, '?' FROM TA_CONFIGURACION WHERE Otra = ? AND ? = Valor"),
              "- - -");
}

}  // namespace
