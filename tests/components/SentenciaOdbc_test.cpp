#include "components/datos/odbc/SentenciaOdbc.h"

#include <gtest/gtest.h>

#include "components/datos/odbc/CadenaOdbc.h"
#include "components/datos/odbc/ConexionOdbc.h"
#include "components/datos/odbc/Tsql.h"
#include "components/soporte/ErrorSistema.h"
#include "support/BasePrueba.h"

namespace {

// The type a value bound against a column of each catalog type is declared as on SQL Server.
TEST(TipoDeParametro, CadaTipoDelCatalogo) {
    const struct {
        const char* tipo;
        int largo, precision, escala;
        SQLSMALLINT tipoSql;
        SQLULEN tamanio;
        SQLSMALLINT decimales;
    } casos[] = {
        {"varchar", 20, 0, 0, SQL_VARCHAR, 20, 0},
        {"char", 4, 0, 0, SQL_VARCHAR, 4, 0},
        {"varchar", -1, 0, 0, SQL_VARCHAR, 0, 0},     // varchar(max): the value's own length
        {"nvarchar", 40, 0, 0, SQL_WVARCHAR, 20, 0},  // max_length counts bytes
        {"nchar", 2, 0, 0, SQL_WVARCHAR, 1, 0},
        {"decimal", 9, 12, 2, SQL_DECIMAL, 12, 2},
        {"numeric", 5, 5, 0, SQL_NUMERIC, 5, 0},
        {"money", 8, 19, 4, SQL_DECIMAL, 19, 4},
        {"int", 4, 10, 0, SQL_INTEGER, 10, 0},
        {"smallint", 2, 5, 0, SQL_SMALLINT, 5, 0},
        {"bigint", 8, 19, 0, SQL_BIGINT, 19, 0},
        {"float", 8, 53, 0, SQL_DOUBLE, 15, 0},
        // Dates keep the value's own binding; text, ntext and the rest say nothing.
        {"datetime", 8, 23, 3, 0, 0, 0},
        {"text", 16, 0, 0, 0, 0, 0},
        {"uniqueidentifier", 16, 0, 0, 0, 0, 0},
    };
    for (const auto& c : casos) {
        const TipoDeParametro t =
            Tsql::TipoDeColumna(QLatin1String(c.tipo), c.largo, c.precision, c.escala);
        EXPECT_EQ(t.tipoSql, c.tipoSql) << c.tipo;
        EXPECT_EQ(t.tamanio, c.tamanio) << c.tipo;
        EXPECT_EQ(t.decimales, c.decimales) << c.tipo;
    }
}

// Values bound by their column's type reach the server whole, through the real drivers: a
// text every code page holds as a plain one, any other still whole, a number's text as the
// column's number, and a value of another kind than its column's as its own.
class SentenciaOdbcServidor : public PruebaConBase {
  protected:
    void SetUp() override {
        PruebaConBase::SetUp();
        if (!base_) return;
        QString cadena =
            CadenaOdbc::DeServidor(Base().DriverOdbc(), Base().Servidor(), Base().BaseDeDatos()) +
            QStringLiteral(";UID=") + CadenaOdbc::Valor(Base().Usuario()) +
            QStringLiteral(";PWD=") + CadenaOdbc::Valor(Base().Password(), true);
        if (GetParam() == Backend::MariaDb) cadena += QStringLiteral(";CHARSET=utf8mb4");
        QString error;
        ASSERT_TRUE(conexion_.Conecta(cadena, error)) << error.toStdString();
        textos_ = GetParam() == Backend::MariaDb ? TextoOdbc::Utf8 : TextoOdbc::Utf16;
    }
    void Ejecuta(const QString& sql, const QVariantList& valores,
                 const std::vector<TipoDeParametro>& tipos = {}) {
        SentenciaOdbc s(conexion_, textos_);
        ASSERT_TRUE(s.Prepara(sql) && s.EjecutaCon(valores, tipos))
            << s.Error(sql).TextoCompleto().toStdString();
    }
    QVariantList Fila(const QString& sql) {
        SentenciaOdbc s(conexion_, textos_);
        bool ok = true;
        QVariantList fila;
        if (!s.Ejecuta(sql) || !s.Siguiente(ok)) return fila;
        for (int c = 0; c < s.Columnas(); ++c) fila << s.Valor(c, ok);
        return fila;
    }
    ConexionOdbc conexion_;
    TextoOdbc textos_ = TextoOdbc::Utf16;
};

TEST_P(SentenciaOdbcServidor, ValoresPorElTipoDeSuColumnaLleganEnteros) {
    Ejecuta(QStringLiteral("CREATE TEMPORARY TABLE tipos_ligados (id INT, t VARCHAR(10), n "
                           "NUMERIC(10,2), e SMALLINT)"),
            {});
    const std::vector<TipoDeParametro> tipos = {
        Tsql::TipoDeColumna("int", 4, 10, 0), Tsql::TipoDeColumna("varchar", 10, 0, 0),
        Tsql::TipoDeColumna("numeric", 9, 10, 2), Tsql::TipoDeColumna("smallint", 2, 5, 0)};
    const QString inserta =
        QStringLiteral("INSERT INTO tipos_ligados (id, t, n, e) VALUES (?, ?, ?, ?)");
    Ejecuta(inserta, {1, QStringLiteral("RM-0001 ab"), QStringLiteral("12.50"), 7}, tipos);
    // Not every code page holds ñ: it goes wide, whole; the texts "-3.25" and "8" as the
    // numbers of their columns.
    Ejecuta(inserta, {2, QStringLiteral("ñandú"), QStringLiteral("-3.25"), QStringLiteral("8")},
            tipos);
    // A text that is no number against a number column keeps its own type; the server reads it.
    Ejecuta(inserta, {3, QVariant(), QStringLiteral(" 4.5 "), QVariant()}, tipos);
    EXPECT_EQ(Fila("SELECT t, n, e FROM tipos_ligados WHERE id = 1"),
              QVariantList({"RM-0001 ab", "12.50", 7}));
    EXPECT_EQ(Fila("SELECT t, n, e FROM tipos_ligados WHERE id = 2"),
              QVariantList({"ñandú", "-3.25", 8}));
    const QVariantList tercera = Fila("SELECT t, n, e FROM tipos_ligados WHERE id = 3");
    ASSERT_EQ(tercera.size(), 3);
    EXPECT_TRUE(tercera[0].isNull());
    EXPECT_EQ(tercera[1], QVariant("4.50"));
    EXPECT_TRUE(tercera[2].isNull());

    // A comparison finds the rows with values bound as the compared columns' types.
    SentenciaOdbc s(conexion_, textos_);
    const QString cuenta =
        QStringLiteral("SELECT COUNT(*) FROM tipos_ligados WHERE t = ? AND n = ? AND e = ?");
    ASSERT_TRUE(s.Prepara(cuenta));
    ASSERT_TRUE(s.EjecutaCon({QStringLiteral("RM-0001 ab"), QStringLiteral("12.5"), 7},
                             {tipos[1], tipos[2], tipos[3]}));
    bool ok = true;
    ASSERT_TRUE(s.Siguiente(ok));
    EXPECT_EQ(s.Valor(0, ok).toLongLong(), 1);
}

INSTANTIATE_TEST_SUITE_P(Servidor, SentenciaOdbcServidor, testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

}  // namespace
