#include "components/ComprobacionDeFila.h"

#include <gtest/gtest.h>

#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/datos/odbc/SesionOdbc.h"
#include "support/BasePrueba.h"

namespace {

using ComprobacionDeFila::Veredicto;

// The count of an UPDATE of one row, by what the backend's count stands for. A trigger's
// counts (SQL Server without NOCOUNT) may be any number, also exactly one for a row that
// changed under the writer: that count judges nothing, the row is held before the update.
TEST(ComprobacionDeFila, CadaCuentaSegunLoQueCuentaElServidor) {
    using C = CuentaDeActualizacion;
    const struct {
        qint64 contadas;
        C cuenta;
        Veredicto esperado;
    } casos[] = {
        {1, C::Coincidentes, Veredicto::Hecha},      {0, C::Coincidentes, Veredicto::Conflicto},
        {2, C::Coincidentes, Veredicto::Conflicto},  {-1, C::Coincidentes, Veredicto::Conflicto},
        {1, C::SoloCambiadas, Veredicto::Hecha},     {0, C::SoloCambiadas, Veredicto::SiYaLosTenia},
        {2, C::SoloCambiadas, Veredicto::Conflicto}, {-1, C::SoloCambiadas, Veredicto::Conflicto},
        {0, C::Incierta, Veredicto::Hecha},          {3, C::Incierta, Veredicto::Hecha},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ComprobacionDeFila::Juzga(c.contadas, c.cuenta), c.esperado)
            << c.contadas << " contadas, cuenta " << static_cast<int>(c.cuenta);
    EXPECT_TRUE(ComprobacionDeFila::LaCuentaJuzga(C::Coincidentes));
    EXPECT_TRUE(ComprobacionDeFila::LaCuentaJuzga(C::SoloCambiadas));
    EXPECT_FALSE(ComprobacionDeFila::LaCuentaJuzga(C::Incierta));
}

TEST(ComprobacionDeFila, UnNuloSeComparaConIsNullYNoLlevaMarcador) {
    QVariantList marcados{QStringLiteral("antes")};
    const QStringList condiciones = ComprobacionDeFila::Condiciones(
        {QStringLiteral("Grupo"), QStringLiteral("Clave"), QStringLiteral("Valor")},
        {QStringLiteral("G"), QVariant(), QStringLiteral("SI")}, marcados);
    EXPECT_EQ(condiciones, QStringList({"Grupo = ?", "Clave IS NULL", "Valor = ?"}));
    EXPECT_EQ(marcados, QVariantList({"antes", "G", "SI"}));
    EXPECT_EQ(ComprobacionDeFila::Cuenta(QStringLiteral("T"), condiciones),
              QStringLiteral("SELECT COUNT(*) FROM T WHERE Grupo = ? AND Clave IS NULL AND "
                             "Valor = ?"));
}

class ComprobacionDeFilaBase : public PruebaConBase {
  protected:
    void SetUp() override {
        PruebaConBase::SetUp();
        if (!base_) return;
        Base().Conecta(datos_);
    }
    qint64 Cuenta(const QStringList& columnas, const QVariantList& valores) {
        QVariantList marcados;
        const QStringList condiciones =
            ComprobacionDeFila::Condiciones(columnas, valores, marcados);
        Recordset rs;
        datos_.AbreRecordsetConValores(
            ComprobacionDeFila::Cuenta(datos_.NombreDeTabla(QStringLiteral("TA_CONFIGURACION")),
                                       condiciones),
            marcados, rs);
        return rs.Valor(0).toLongLong();
    }
    ClsDatos datos_;
};

// A row is found by every column's value, a null one too, and not a row that differs in one
// of them.
TEST_P(ComprobacionDeFilaBase, LaFilaSeHallaPorSusValoresConSusNulos) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('G', 'k', NULL);"
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('G', 'j', 'SI')"));
    const QStringList columnas = {QStringLiteral("Grupo"), QStringLiteral("Clave"),
                                  QStringLiteral("Valor")};
    EXPECT_EQ(Cuenta(columnas, {QStringLiteral("G"), QStringLiteral("k"), QVariant()}), 1);
    EXPECT_EQ(Cuenta(columnas, {QStringLiteral("G"), QStringLiteral("j"), QStringLiteral("SI")}),
              1);
    EXPECT_EQ(Cuenta(columnas, {QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("SI")}),
              0);
    EXPECT_EQ(Cuenta(columnas, {QStringLiteral("G"), QStringLiteral("j"), QVariant()}), 0);
}

// Writing the value a row already holds is no conflict on any backend (MariaDB counts no
// changed row for it and reads the row back), and a row another writer changed is.
TEST_P(ComprobacionDeFilaBase, ElMismoValorNoEsConflictoYLaFilaAjenaSi) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('G', 'k', 'SI')"));
    const QString lectura = QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE Clave = 'k'");
    Recordset rs;
    datos_.AbreRecordset(lectura, rs, datos_.Conexion(), TipoCursor::Dinamico,
                         TipoBloqueo::Optimista);
    rs.MoveFirst();
    rs.Asigna(QStringLiteral("Valor"), QStringLiteral("SI"));
    EXPECT_NO_THROW(rs.Update());

    Recordset otro;
    datos_.AbreRecordset(lectura, otro, datos_.Conexion(), TipoCursor::Dinamico,
                         TipoBloqueo::Optimista);
    otro.MoveFirst();
    otro.Asigna(QStringLiteral("Valor"), QStringLiteral("NO"));
    Base().Ejecuta(QStringLiteral("UPDATE TA_CONFIGURACION SET Valor = 'OTRO' WHERE Clave = 'k'"));
    try {
        otro.Update();
        FAIL() << "the other writer's value would have been overwritten";
    } catch (const ErrorSistema& e) {
        EXPECT_EQ(e.numero, NroError::ConflictoOptimista);
    }
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION")).toString(),
              QStringLiteral("OTRO"));
}

// The read that comes before an update whose count judges nothing: the row it finds stays
// held until the transaction ends (another connection's change waits, and gives up), and a
// row changed since it was read is not found. Through the program's own session of each
// server, in its locking form (FOR UPDATE here; UPDLOCK, HOLDLOCK on SQL Server).
class FilaBloqueadaServidor : public PruebaConBase {};

TEST_P(FilaBloqueadaServidor, LaFilaHalladaQuedaTomadaHastaElFinDeLaTransaccion) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('G', 'k', 'NO')"));
    SesionOdbc::Datos d;
    d.driver = Base().DriverOdbc();
    d.servidor = Base().Servidor();
    d.base = Base().BaseDeDatos();
    d.usuario = Base().Usuario();
    d.password = Base().Password();
    QString error;
    const std::unique_ptr<SesionOdbc> sesion = SesionOdbc::Abre(d, error);
    ASSERT_TRUE(sesion) << error.toStdString();
    const QString tabla = Base().Tabla(QStringLiteral("TA_CONFIGURACION"));
    ASSERT_FALSE(sesion->LecturaConBloqueo(tabla, QStringLiteral("1 = 1")).isEmpty());
    QVariantList marcados;
    const QStringList condiciones = ComprobacionDeFila::Condiciones(
        {QStringLiteral("Grupo"), QStringLiteral("Clave"), QStringLiteral("Valor")},
        {QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("NO")}, marcados);
    const QString cambio =
        QStringLiteral("UPDATE %1 SET Valor = 'SI' WHERE Clave = 'k'").arg(tabla);

    ClsDatos otra;
    Base().Conecta(otra);
    otra.Conexion()->setCommandTimeout(1);
    sesion->Inicia();
    EXPECT_TRUE(ComprobacionDeFila::HayFilaBloqueada(*sesion, tabla, condiciones, marcados));
    EXPECT_THROW(otra.Ejecuta(cambio), EsperaAgotada);
    sesion->Confirma();
    EXPECT_NO_THROW(otra.Ejecuta(cambio));

    sesion->Inicia();
    EXPECT_FALSE(ComprobacionDeFila::HayFilaBloqueada(*sesion, tabla, condiciones, marcados));
    sesion->Deshace();
}

INSTANTIATE_TEST_SUITE_P(Servidor, FilaBloqueadaServidor, ::testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

INSTANTIATE_TEST_SUITE_P(Bases, ComprobacionDeFilaBase, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
