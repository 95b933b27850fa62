#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>

#include "app/Lote.h"
#include "app/Simulacion.h"
#include "app/corrida/ProcesoRemitos.h"
#include "app/corrida/Seleccion.h"
#include "app/corrida/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/datos/CapturaDeFilas.h"
#include "support/PruebaDeCorrida.h"
#include "support/RemitosDePrueba.h"

// The pending vouchers held a page at a time: captured once into a temporary table of the
// run's connection and read range by range, on each backend. Pages of three rows, so that a
// handful of vouchers spans several.
namespace {

constexpr int kRemitos = 10;
constexpr int kPorPagina = 3;

QString Numero(int i) {
    return QStringLiteral("P%1").arg(i, 2, 10, QChar(u'0'));
}

class SeleccionPorPaginasTest : public PruebaDeCorrida {
  protected:
    void SetUp() override {
        PruebaDeCorrida::SetUp();
        if (!Lista()) return;
        Base().Conecta(Datos());
        Datos().FijaFilasPorPagina(kPorPagina);
    }

    // The temporary table as a statement of this connection reaches it, and only it.
    QString Temporal() const {
        const QString t = QLatin1String(TextosDeCaptura::kTabla);
        switch (GetParam()) {
            case Backend::Sqlite:
                return QStringLiteral("temp.") + t;
            case Backend::Postgres:
                return QStringLiteral("pg_temp.") + t;
            case Backend::MariaDb:
                return t;
        }
        return t;
    }

    // kRemitos pending vouchers, voucher i with i line items of quantity 1, 2, ...; voucher 4
    // without IdComplemento where the schema allows it.
    void Carga() {
        QString sql;
        for (int i = 1; i <= kRemitos; ++i) {
            sql += QStringLiteral(
                       "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, "
                       "FECHA, ANULADA, Cuenta) VALUES ('RM', '%1', 1, '2004-01-%2 "
                       "00:00:00', 0, 'C%1');")
                       .arg(Numero(i))
                       .arg(i + 10);
            for (int r = 1; r <= i; ++r)
                sql += QStringLiteral(
                           "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, "
                           "IdComplemento, Renglon, IdArticulo, Cantidad) VALUES "
                           "('RM', '%1', 1, %2, 'A%2', %2);")
                           .arg(Numero(i))
                           .arg(r);
        }
        Base().Ejecuta(sql);
    }

    // Every movement the run must write for them.
    static QStringList Esperados() {
        QStringList m;
        for (int i = 1; i <= kRemitos; ++i)
            for (int r = 1; r <= i; ++r)
                m << QStringLiteral("%1:%2:%3").arg(Numero(i)).arg(r).arg(-r);
        m.sort();
        return m;
    }

    // The movements written, sorted as Esperados sorts them.
    QStringList Escritos() {
        QStringList m = Movimientos();
        m.sort();
        return m;
    }

    QStringList Log() {
        const QString texto = QString::fromUtf8(RemitosDePrueba::LeeArchivo(
            QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog)));
        return texto.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // Whether the temporary table is still on the connection (a table of the database under
    // its name has no column Tc).
    bool HayTemporal(ClsDatos& d) {
        try {
            d.Escalar(QStringLiteral("SELECT COUNT(Tc) FROM ") + Temporal(), {});
            return true;
        } catch (const ErrorSistema&) {
            return false;
        }
    }

    // Each row's values with their types, as a reader gives them from its current row on.
    static QStringList Recorre(Recordset& rs) {
        QStringList filas;
        for (; !rs.Eof(); rs.MoveNext()) {
            QStringList valores;
            for (int c = 0; c < rs.CantidadCampos(); ++c) {
                const QVariant& v = rs.Valor(c);
                valores << (v.isNull() ? QStringLiteral("NULL")
                                       : QString::fromLatin1(v.typeName()) + u'=' + v.toString());
            }
            filas << valores.join(u'|');
        }
        return filas;
    }
};

// A table of the database under the temporary table's very name: the capture shadows it for
// its own statements only and never drops it.
TEST_P(SeleccionPorPaginasTest, CadaFilaUnaVezConSusValoresYTiposComoLaLecturaEntera) {
    const QString fecha = GetParam() == Backend::Sqlite     ? QStringLiteral("TEXT")
                          : GetParam() == Backend::Postgres ? QStringLiteral("timestamp")
                                                            : QStringLiteral("DATETIME");
    Base().Ejecuta(QStringLiteral("CREATE TABLE claves_char (TC CHAR(4), IDCOMPROBANTE CHAR(13), "
                                  "IdComplemento INTEGER, FECHA %1, Cuenta VARCHAR(15), Otra "
                                  "VARCHAR(10));"
                                  "CREATE TABLE %2 (ajena INTEGER);"
                                  "INSERT INTO %2 VALUES (7)")
                       .arg(fecha, QLatin1String(TextosDeCaptura::kTabla)));
    QString filas;
    for (int i = 1; i <= 8; ++i)
        filas += QStringLiteral(
                     "INSERT INTO claves_char VALUES ('RM', '%1', %2, '2004-02-0%3 "
                     "10:11:12', %4, 'x');")
                     .arg(Numero(i), i % 3 == 0 ? QStringLiteral("NULL") : QString::number(i))
                     .arg(i)
                     .arg(i == 5 ? QStringLiteral("NULL") : QStringLiteral("' C5 '"));
    Base().Ejecuta(filas);
    if (GetParam() == Backend::Postgres)
        Base().Ejecuta(QStringLiteral("GRANT ALL ON claves_char TO %1").arg(Base().Usuario()));
    const QString consulta = QStringLiteral("SELECT * FROM claves_char");

    Recordset entera;
    Datos().AbreLectorDeColumnas(consulta, SentenciasRemito::kColumnasDelRemito, entera);
    const QStringList esperadas = Recorre(entera);
    ASSERT_EQ(esperadas.size(), 8);
    // CHAR keys as the server gives them (PostgreSQL pads them), NULLs as NULLs.
    EXPECT_TRUE(esperadas.join(u'\n').contains(u"NULL")) << esperadas.join(u'\n').toStdString();

    for (const qsizetype porPagina : {1, 3, 4, 8, 4096}) {
        SCOPED_TRACE(porPagina);
        Datos().FijaFilasPorPagina(porPagina);
        Recordset rs;
        Datos().AbreLectorPorPaginas(consulta, SentenciasRemito::kColumnasDelRemito, rs);
        EXPECT_EQ(rs.FilasPorPagina(), porPagina) << "read whole, not a page at a time";
        EXPECT_EQ(rs.CantidadFilas(), 8);
        EXPECT_EQ(rs.CantidadCampos(), SentenciasRemito::kColumnasDelRemito.size());
        EXPECT_EQ(Recorre(rs), esperadas);
        // Open and at its end; the capture dropped with its last page.
        EXPECT_TRUE(rs.EstaAbierto());
        EXPECT_TRUE(rs.Eof());
        EXPECT_FALSE(HayTemporal(Datos()));
        EXPECT_EQ(Base()
                      .Valor(QStringLiteral("SELECT ajena FROM ") +
                             QLatin1String(TextosDeCaptura::kTabla))
                      .toInt(),
                  7);
    }

    // Back to a row of an earlier page while the capture lives; closed early, it is dropped.
    Datos().FijaFilasPorPagina(3);
    Recordset rs;
    Datos().AbreLectorPorPaginas(consulta, SentenciasRemito::kColumnasDelRemito, rs);
    rs.MueveA(4);
    EXPECT_EQ(rs.Posicion(), 4);
    rs.MueveA(1);
    EXPECT_EQ(Recorre(rs), esperadas.mid(1));
    Datos().AbreLectorPorPaginas(consulta, SentenciasRemito::kColumnasDelRemito, rs);
    rs.MoveNext();
    EXPECT_TRUE(HayTemporal(Datos()));
    rs.Cierra();
    EXPECT_FALSE(HayTemporal(Datos()));
    EXPECT_EQ(
        Base()
            .Valor(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(TextosDeCaptura::kTabla))
            .toInt(),
        1);

    // An empty selection: open, at its end, nothing left behind.
    Datos().AbreLectorPorPaginas(consulta + QStringLiteral(" WHERE 1 = 0"),
                                 SentenciasRemito::kColumnasDelRemito, rs);
    EXPECT_TRUE(rs.EstaAbierto());
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_FALSE(HayTemporal(Datos()));
}

// The run walks the pages: every voucher once, all its movements, the summary's counts whole;
// on the block path (pages read between the blocks) and on the per-voucher one (pages read
// inside the open commit group).
TEST_P(SeleccionPorPaginasTest, LaCorridaRecorreTodasLasPaginas) {
    Carga();
    for (const bool porRemito : {false, true}) {
        SCOPED_TRACE(porRemito ? "remito por remito" : "en bloques");
        Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
        QFile::remove(QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog));
        Datos().FijaSoloReferencia(porRemito);
        interfaz_ = InterfazGuionada();
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        const ResumenProceso& r = proceso.Resumen();
        EXPECT_EQ(r.remitos, kRemitos);
        EXPECT_EQ(r.remitosCompletados, kRemitos);
        EXPECT_FALSE(r.HuboFallas()) << r.Mensaje().toStdString();
        EXPECT_EQ(Escritos(), Esperados());
        QStringList log = Log();
        EXPECT_EQ(log.size(), kRemitos);
        log.removeDuplicates();
        EXPECT_EQ(log.size(), kRemitos) << Log().join(u' ').toStdString();
        // "RsRemitos ends open and at its end", the capture gone.
        EXPECT_TRUE(proceso.RsRemitos.EstaAbierto());
        EXPECT_TRUE(proceso.RsRemitos.Eof());
        EXPECT_EQ(proceso.RsRemitos.FilasPorPagina(), kPorPagina);
        EXPECT_FALSE(HayTemporal(Datos()));
    }
}

// A page that cannot be read mid-walk: the vouchers of the pages read are written, the rest
// left pending and counted as not attempted, and the summary says why. The table dropped
// through the run's own connection, or (a server) the session ended by the administrator.
TEST_P(SeleccionPorPaginasTest, UnaPaginaIlegibleDejaElRestoPendienteYLoDice) {
    Carga();
    struct Caso {
        const char* nombre;
        bool servidor;  // only a server's session can be ended from outside
    };
    for (const bool porRemito : {false, true})
        for (const Caso& caso : {Caso{"la tabla de la selección desaparece", false},
                                 Caso{"el servidor termina la sesión", true}}) {
            if (caso.servidor && !Base().EsServidor()) continue;
            SCOPED_TRACE(caso.nombre);
            SCOPED_TRACE(porRemito ? "remito por remito" : "en bloques");
            Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
            QFile::remove(QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog));
            Reconecta();
            Datos().FijaFilasPorPagina(kPorPagina);
            Datos().FijaSoloReferencia(porRemito);
            interfaz_ = InterfazGuionada();
            const QString sesion = caso.servidor ? Base().IdDeSesion(Datos()) : QString();
            interfaz_.alCeder = [&](int cesion) {
                // The second voucher shown: the first page is in hand, the second not yet read.
                if (cesion != 3) return;
                if (caso.servidor)
                    Base().TerminaSesion(sesion);
                else
                    Datos().Ejecuta(QStringLiteral("DROP TABLE ") + Temporal());
            };
            ProcesoRemitos proceso(Sistema(), interfaz_);
            ASSERT_TRUE(proceso.Ejecuta());
            const ResumenProceso& r = proceso.Resumen();
            EXPECT_EQ(r.remitos, kRemitos);
            EXPECT_TRUE(r.HuboFallas());
            EXPECT_TRUE(proceso.RsRemitos.EstaAbierto());
            EXPECT_TRUE(proceso.RsRemitos.Eof());
            ASSERT_EQ(interfaz_.mensajes.size(), 1);
            const QString mensaje = interfaz_.mensajes[0];
            if (caso.servidor) {
                // Nothing more could be written: the first vouchers were not committed either.
                // On the block path the lost page stops the walk; voucher by voucher, the next
                // voucher's line items do, before the page is read.
                EXPECT_TRUE(r.conexionPerdida);
                EXPECT_EQ(r.remitosCompletados, 0);
                if (!porRemito) {
                    EXPECT_EQ(r.remitosSinIntentar, kRemitos);
                }
                EXPECT_TRUE(mensaje.contains(QStringLiteral(
                    "se perdió la conexión con la base de datos: quedan pendientes 10 remito(s)")))
                    << mensaje.toStdString();
                EXPECT_EQ(Movimientos(), QStringList());
            } else {
                EXPECT_FALSE(r.conexionPerdida);
                EXPECT_TRUE(r.seleccionFallida);
                EXPECT_EQ(r.remitosCompletados, kPorPagina);
                EXPECT_EQ(r.remitosSinIntentar, kRemitos - kPorPagina);
                EXPECT_TRUE(
                    mensaje.contains(QStringLiteral("no se pudieron leer los remitos "
                                                    "pendientes (")))
                    << mensaje.toStdString();
                EXPECT_TRUE(mensaje.contains(
                    QStringLiteral("): 7 remito(s) quedan pendientes sin intentarse")))
                    << mensaje.toStdString();
                const QStringList todos = Esperados();
                QStringList primeros;
                for (const QString& m : todos)
                    if (m.startsWith(Numero(1)) || m.startsWith(Numero(2)) ||
                        m.startsWith(Numero(3)))
                        primeros << m;
                EXPECT_EQ(Escritos(), primeros);
                // What is left is written by the next run, once.
                Datos().FijaFilasPorPagina(kPorPagina);
                interfaz_ = InterfazGuionada();
                ProcesoRemitos otra(Sistema(), interfaz_);
                ASSERT_TRUE(otra.Ejecuta());
                EXPECT_EQ(otra.Resumen().remitos, kRemitos - kPorPagina);
                EXPECT_FALSE(otra.Resumen().HuboFallas()) << otra.Resumen().Mensaje().toStdString();
                EXPECT_EQ(Escritos(), todos);
            }
        }
}

// The dry run walks the pages too, and a read-only session, which cannot make the temporary
// table on every backend, reads the selection whole: the same vouchers and movements.
TEST_P(SeleccionPorPaginasTest, LaSimulacionRecorreLasPaginasTambienSinEscritura) {
    Carga();
    for (const bool soloLectura : {false, true}) {
        SCOPED_TRACE(soloLectura ? "sesión de solo lectura" : "sesión de escritura");
        ClsDatos d;
        if (Base().EsServidor()) d.Configura(Base().DriverOdbc(), d.OrdenDeFechas());
        d.setServidor(Base().Servidor());
        d.setBaseDeDatos(Base().BaseDeDatos());
        d.setUsuario(Base().Usuario());
        d.setPassword(Base().Password());
        d.Conecta(Base().Servidor().trimmed().isEmpty(),
                  soloLectura ? ModoConexion::Lectura : ModoConexion::LecturaEscritura, QString());
        ASSERT_TRUE(d.EstaConectado()) << d.UltimoError().toStdString();
        d.FijaFilasPorPagina(kPorPagina);
        {
            // What the dry run opens: pages on a session that writes; PostgreSQL refuses the
            // table to a read-only one.
            Recordset rs;
            Seleccion::Abre(d, rs);
            EXPECT_EQ(rs.CantidadFilas(), kRemitos);
            if (!soloLectura) {
                EXPECT_EQ(rs.FilasPorPagina(), kPorPagina);
            } else if (GetParam() == Backend::Postgres) {
                EXPECT_EQ(rs.FilasPorPagina(), 0) << "a read-only session made a table";
            }
        }
        std::FILE* salida = std::tmpfile();
        ASSERT_NE(salida, nullptr);
        Lote avisos(salida, false);
        Simulacion simulacion(salida, avisos);
        simulacion.Recorre(d);
        EXPECT_EQ(simulacion.Resultado().remitos, kRemitos);
        EXPECT_EQ(simulacion.Resultado().movimientos, kRemitos * (kRemitos + 1) / 2);
        EXPECT_FALSE(simulacion.Resultado().HuboFallas());
        std::fclose(salida);
        EXPECT_FALSE(HayTemporal(d));
    }
    EXPECT_EQ(Movimientos(), QStringList());
}

// The dry run that loses the rest of the selection says so and fails: on PostgreSQL the line
// items' view drops the session's temporary table the first time it is read, so the second
// page cannot be read.
TEST_P(SeleccionPorPaginasTest, LaSimulacionQuePierdeUnaPaginaLoDice) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "una vista que borra tablas: PostgreSQL";
    Carga();
    Base().Ejecuta(
        QStringLiteral(
            "CREATE FUNCTION suelta_seleccion() RETURNS boolean LANGUAGE plpgsql VOLATILE AS "
            "'BEGIN DROP TABLE IF EXISTS %1; RETURN true; END';"
            "ALTER TABLE V_Mv_CpteInsumos RENAME TO insumos_t;"
            "CREATE VIEW V_Mv_CpteInsumos AS SELECT * FROM insumos_t WHERE suelta_seleccion();"
            "GRANT ALL ON insumos_t, V_Mv_CpteInsumos TO %2")
            .arg(Temporal(), Base().Usuario()));
    std::FILE* salida = std::tmpfile();
    ASSERT_NE(salida, nullptr);
    Lote avisos(salida, false);
    Simulacion simulacion(salida, avisos);
    simulacion.Recorre(Datos());
    // The first page's vouchers were shown; then the walk stopped, and said why.
    EXPECT_EQ(simulacion.Resultado().remitos, kPorPagina);
    EXPECT_TRUE(simulacion.Resultado().seleccionFallida);
    EXPECT_TRUE(simulacion.Resultado().HuboFallas());
    simulacion.ImprimeTotales();
    std::fflush(salida);
    std::rewind(salida);
    QByteArray texto;
    char trozo[4096];
    for (size_t n; (n = std::fread(trozo, 1, sizeof trozo, salida)) > 0;)
        texto.append(trozo, static_cast<qsizetype>(n));
    std::fclose(salida);
    EXPECT_TRUE(
        QString::fromUtf8(texto).contains(QStringLiteral("sin poder leer los remitos pendientes")))
        << texto.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Bases, SeleccionPorPaginasTest, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
