#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/Deshacer.h"
#include "app/corrida/ProcesoRemitos.h"
#include "app/corrida/RegistroDeCorridas.h"
#include "components/ClsDatos.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/RemitosDePrueba.h"

// The plain path (each voucher's line items read by a select of their own with its literals,
// one INSERT text per movement) is the reference; the path each backend takes by default (the
// engine writing each voucher from its own rows on SQLite, the server writing whole blocks
// from its own rows on PostgreSQL and MariaDB) must leave exactly the same rows, on schemas
// the program did not make and while another session writes.
namespace {

using Preparacion = std::function<void(BasePrueba&)>;
// Runs inside each of the run's yields, with its number and the vouchers shown so far.
using Durante = std::function<void(BasePrueba&, int, const QStringList&)>;

// More vouchers: line items stored out of their number's order, and the ones another session
// changes while a run goes.
const char* const kMas = R"sql(
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) VALUES
 ('RM', 'Z1', 1, '2004-03-01 10:11:12', 0, 'CZ1'), ('RM', 'Z2', 1, '2004-03-02 00:00:00', 0, 'CZ2'),
 ('RM', 'Z3', 1, '2004-03-03 00:00:00', 0, 'CZ3'), ('RM', 'Z4', 1, '2004-03-04 00:00:00', 0, 'CZ4'),
 ('RM', 'Z5', 1, '2004-03-05 00:00:00', 0, NULL);
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo,
  Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) VALUES
 ('RM', 'Z1', 1, 3, 'Z13', 'tercero', 'UN', 3, 0.1, 0.3, 1),
 ('RM', 'Z1', 1, 1, 'Z11', 'primero', 'UN', 1.25, 0.1, 0.3, 1),
 ('RM', 'Z1', 1, 2, 'Z12', 'segundo', 'KG', 0.0001, 0.1, 0.3, 2),
 ('RM', 'Z2', 1, 1, 'Z21', 'a cambiar', 'UN', 1, 1, 1, 1),
 ('RM', 'Z2', 1, 2, 'Z22', 'a borrar', 'UN', 2, 1, 1, 1),
 ('RM', 'Z3', 1, 1, 'Z31', 'se agrega otro', 'UN', 1, 1, 1, 1),
 ('RM', 'Z4', 1, 1, 'Z41', 'otro lo escribe', 'UN', 1, 1, 1, 1),
 ('RM', 'Z5', 1, 1, 'Z51', NULL, NULL, 123456.7891, NULL, NULL, NULL);
)sql";

QString Decimal(Backend b) {
    return b == Backend::Sqlite     ? QStringLiteral("REAL")
           : b == Backend::Postgres ? QStringLiteral("numeric(18,4)")
                                    : QStringLiteral("DECIMAL(18,4)");
}
QString Fecha(Backend b) {
    return b == Backend::Sqlite     ? QStringLiteral("TEXT COLLATE FECHA")
           : b == Backend::Postgres ? QStringLiteral("timestamp")
                                    : QStringLiteral("DATETIME(3)");
}

// The program's user may use what the fixture's administrator made (PostgreSQL; on MariaDB
// the user has every privilege on the database already).
void Concede(BasePrueba& base, const QString& tabla) {
    if (base.backend() == Backend::Postgres)
        base.Ejecuta(QStringLiteral("GRANT ALL ON %1 TO %2").arg(tabla, base.Usuario()));
}

// The table made again with another definition, its rows copied (unless copiar is false).
void Rehace(BasePrueba& base, const QString& tabla, const QString& columnas,
            const QString& despues = {}, const QString& sufijo = {}, bool copiar = true) {
    const QString t = base.Tabla(tabla);
    const QString nueva = t + QStringLiteral("_nueva");
    base.Ejecuta(QStringLiteral("CREATE TABLE %1 (%2)%3").arg(nueva, columnas, sufijo));
    if (!despues.isEmpty()) base.Ejecuta(QString(despues).replace(QStringLiteral("%T"), nueva));
    if (copiar) base.Ejecuta(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(nueva, t));
    base.Ejecuta(QStringLiteral("DROP TABLE %1").arg(t));
    base.Ejecuta(base.backend() == Backend::MariaDb
                     ? QStringLiteral("RENAME TABLE %1 TO %2").arg(nueva, t)
                     : QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(nueva, t));
    Concede(base, t);
}

// The line items with the key columns of the given type, and the rest as the program's.
void Insumos(BasePrueba& base, const QString& tipoTc, const QString& tipoNumero,
             const QString& clave, const QString& despues = {}, const QString& sufijo = {},
             bool copiar = true) {
    const Backend b = base.backend();
    Rehace(base, QStringLiteral("V_Mv_CpteInsumos"),
           QStringLiteral("TC %1 NOT NULL, IdComprobante %2 NOT NULL, IdComplemento INTEGER NOT "
                          "NULL, Renglon INTEGER NOT NULL, IdArticulo VARCHAR(25), Descripcion "
                          "VARCHAR(100), IdUnidad VARCHAR(4), Cantidad %3, Costo %3, Importe %3, "
                          "CLASEPRECIO INTEGER%4")
               .arg(tipoTc, tipoNumero, Decimal(b), clave),
           despues, sufijo, copiar);
}

void Cabeceras(BasePrueba& base, const QString& tipoTc, const QString& tipoNumero,
               const QString& complemento, const QString& clave) {
    Rehace(base, QStringLiteral("V_MV_Cpte"),
           QStringLiteral("TC %1 NOT NULL, IDCOMPROBANTE %2 NOT NULL, IdComplemento %3, FECHA %4 "
                          "NOT NULL, ANULADA SMALLINT NOT NULL DEFAULT 0, Cuenta VARCHAR(15), "
                          "RazonSocial VARCHAR(60), Total %5 NOT NULL DEFAULT 0, Observaciones "
                          "VARCHAR(200)%6")
               .arg(tipoTc, tipoNumero, complemento, Fecha(base.backend()), Decimal(base.backend()),
                    clave));
}

// A table as a view of itself: the table renamed, the view under its name.
void ComoVista(BasePrueba& base, const QString& tabla) {
    const QString t = base.Tabla(tabla);
    base.Ejecuta(base.backend() == Backend::MariaDb
                     ? QStringLiteral("RENAME TABLE %1 TO %1_t").arg(t)
                     : QStringLiteral("ALTER TABLE %1 RENAME TO %1_t").arg(t));
    base.Ejecuta(QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %1_t").arg(t));
    Concede(base, t);
}

// What another session does while the run goes, once, at the run's third yield (the second
// voucher shown): to vouchers not yet shown, so that either path reads them afterwards.
void OtraSesion(BasePrueba& base, int cesion, const QStringList& mostrados) {
    if (cesion != 3) return;
    const auto pendiente = [&](const char* z) {
        return !mostrados.contains(QStringLiteral("Procesando... RM") + QLatin1String(z));
    };
    const QString insumos = base.Tabla(QStringLiteral("V_Mv_CpteInsumos"));
    if (pendiente("Z2"))
        base.Ejecuta(QStringLiteral("UPDATE %1 SET Cantidad = 7 WHERE IdComprobante = 'Z2' AND "
                                    "Renglon = 1; DELETE FROM %1 WHERE IdComprobante = 'Z2' AND "
                                    "Renglon = 2")
                         .arg(insumos));
    if (pendiente("Z3"))
        base.Ejecuta(QStringLiteral("INSERT INTO %1 (TC, IdComprobante, IdComplemento, Renglon, "
                                    "IdArticulo, Cantidad) VALUES ('RM', 'Z3', 1, 2, 'Z32', 2)")
                         .arg(insumos));
    if (pendiente("Z4"))
        base.Ejecuta(
            QStringLiteral("INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, "
                           "SECUENCIA, IDARTICULO, CANTIDAD) VALUES ('RM', 'Z4', 1, 1, "
                           "'OTRO', -9)"));
    // A movement of a voucher the selection did not take goes: nothing for this run to do.
    base.Ejecuta(QStringLiteral(
        "DELETE FROM V_MV_STOCK WHERE TC = 'RM' AND IDCOMPROBANTE = '0001-00000007'"));
}

struct Caso {
    const char* nombre;
    std::vector<Backend> backends;  // where the case can arise
    Preparacion prepara;
    Durante durante;
    int corridas = 1;
    // Movements the reference must write at least (the one already there counts): on a
    // server that pads CHAR keys, a VARCHAR line item never equals them.
    int minimo = 2;
};

const std::vector<Backend> kTodos = {Backend::Sqlite, Backend::Postgres, Backend::MariaDb};

std::vector<Caso> Casos() {
    return {
        {"el esquema del programa", kTodos, [](BasePrueba&) {}, {}},
        {"insumos sin clave ni índice",
         kTodos,
         [](BasePrueba& b) {
             Insumos(b, QStringLiteral("VARCHAR(4)"), QStringLiteral("VARCHAR(13)"), {});
         },
         {}},
        {"claves CHAR en cabeceras e insumos",
         kTodos,
         [](BasePrueba& b) {
             Cabeceras(b, QStringLiteral("CHAR(4)"), QStringLiteral("CHAR(13)"),
                       QStringLiteral("INTEGER NOT NULL"),
                       QStringLiteral(", PRIMARY KEY (TC, IDCOMPROBANTE, IdComplemento)"));
             Insumos(b, QStringLiteral("CHAR(4)"), QStringLiteral("CHAR(13)"),
                     QStringLiteral(", PRIMARY KEY (TC, IdComprobante, IdComplemento, Renglon)"));
         },
         {}},
        {"cabeceras CHAR, insumos VARCHAR sin índice",
         kTodos,
         [](BasePrueba& b) {
             Cabeceras(b, QStringLiteral("CHAR(4)"), QStringLiteral("CHAR(13)"),
                       QStringLiteral("INTEGER NOT NULL"), {});
             Insumos(b, QStringLiteral("VARCHAR(4)"), QStringLiteral("VARCHAR(13)"), {});
         },
         {},
         1,
         1},
        {"claves TEXT",
         kTodos,
         [](BasePrueba& b) { Insumos(b, QStringLiteral("TEXT"), QStringLiteral("TEXT"), {}); },
         {}},
        {"números guardados como texto",
         kTodos,
         [](BasePrueba& b) {
             Insumos(b, QStringLiteral("VARCHAR(4)"), QStringLiteral("BIGINT"),
                     QStringLiteral(", PRIMARY KEY (TC, IdComprobante, IdComplemento, Renglon)"),
                     {}, {}, false);
             b.Ejecuta(
                 QStringLiteral(
                     "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, "
                     "Cuenta) VALUES ('RM', '1201', 1, '2004-05-01 00:00:00', 0, 'N1'), ('RM', "
                     "'0042', 1, '2004-05-02 00:00:00', 0, 'N2'), ('RM', '42', 1, '2004-05-03 "
                     "00:00:00', 0, 'N3'), ('RM', '12x', 1, '2004-05-04 00:00:00', 0, 'N4');"
                     "INSERT INTO %1 (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
                     "Cantidad) VALUES ('RM', 1201, 1, 1, 'N11', 1), ('RM', 1201, 1, 2, 'N12', 2), "
                     "('RM', 42, 1, 1, 'N21', 3)")
                     .arg(b.Tabla(QStringLiteral("V_Mv_CpteInsumos"))));
         },
         {}},
        {"cantidades guardadas como texto, una que no es número",
         kTodos,
         [](BasePrueba& b) {
             Rehace(b, QStringLiteral("V_Mv_CpteInsumos"),
                    QStringLiteral("TC VARCHAR(4) NOT NULL, IdComprobante VARCHAR(13) NOT NULL, "
                                   "IdComplemento INTEGER NOT NULL, Renglon INTEGER NOT NULL, "
                                   "IdArticulo VARCHAR(25), Descripcion VARCHAR(100), IdUnidad "
                                   "VARCHAR(4), Cantidad VARCHAR(20), Costo %1, Importe %1, "
                                   "CLASEPRECIO INTEGER")
                        .arg(Decimal(b.backend())));
             b.Ejecuta(
                 QStringLiteral(
                     "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) "
                     "VALUES ('RM', 'T1', 1, '2004-08-01 00:00:00', 0), ('RM', 'T2', 1, "
                     "'2004-08-02 00:00:00', 0);"
                     "INSERT INTO %1 (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
                     "Cantidad) VALUES ('RM', 'T1', 1, 1, 'T11', ' 2.5'), ('RM', 'T1', 1, 2, "
                     "'T12', "
                     "'-3'), ('RM', 'T2', 1, 1, 'T21', '7'), ('RM', 'T2', 1, 2, 'T22', 'abc')")
                     .arg(b.Tabla(QStringLiteral("V_Mv_CpteInsumos"))));
         },
         {}},
        {"IdComplemento NULL, dos corridas",
         kTodos,
         [](BasePrueba& b) {
             Cabeceras(b, QStringLiteral("VARCHAR(4)"), QStringLiteral("VARCHAR(13)"),
                       QStringLiteral("INTEGER"), {});
             Rehace(b, QStringLiteral("V_MV_STOCK"),
                    QStringLiteral("TC VARCHAR(4) NOT NULL, IDCOMPROBANTE VARCHAR(13) NOT NULL, "
                                   "IDCOMPLEMENTO INTEGER, SECUENCIA REAL NOT NULL, FECHA %1, "
                                   "IDARTICULO VARCHAR(25) NOT NULL, DESCRIPCION VARCHAR(100), "
                                   "IDUNIDAD VARCHAR(4), CANTIDAD %2, COSTO %2, PRECIOVENTA %2, "
                                   "CLASEPRECIO INTEGER, IDDEPOSITO VARCHAR(4), IDMOTIVOSTOCK "
                                   "VARCHAR(4), CUENTAPROVEEDOR VARCHAR(15)")
                        .arg(Fecha(b.backend()), Decimal(b.backend())));
             b.Ejecuta(QStringLiteral("CREATE INDEX stock_clave ON %1 (IDCOMPLEMENTO, TC, "
                                      "IDCOMPROBANTE)")
                           .arg(b.Tabla(QStringLiteral("V_MV_STOCK"))));
             b.Ejecuta(QStringLiteral(
                 "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, "
                 "Cuenta) VALUES ('RM', 'NULO', NULL, '2004-06-01 00:00:00', 0, 'NL');"
                 "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
                 "IdArticulo, Cantidad) VALUES ('RM', 'NULO', 0, 1, 'NU1', 4), ('RM', 'NULO', 0, "
                 "2, 'NU2', 5)"));
         },
         {},
         2},
        {"insumos y cabeceras como vistas",
         kTodos,
         [](BasePrueba& b) {
             ComoVista(b, QStringLiteral("V_Mv_CpteInsumos"));
             ComoVista(b, QStringLiteral("V_MV_Cpte"));
         },
         {}},
        {"movimientos como vista",
         {Backend::Postgres, Backend::MariaDb},
         [](BasePrueba& b) { ComoVista(b, QStringLiteral("V_MV_STOCK")); },
         {}},
        {"insumos particionados por tipo, sin índice",
         {Backend::Postgres},
         [](BasePrueba& b) {
             Insumos(b, QStringLiteral("VARCHAR(4)"), QStringLiteral("VARCHAR(13)"), {},
                     QStringLiteral("CREATE TABLE %T_rm PARTITION OF %T FOR VALUES IN ('RM');"
                                    "CREATE TABLE %T_otros PARTITION OF %T DEFAULT"),
                     QStringLiteral(" PARTITION BY LIST (TC)"));
         },
         {}},
        {"insumos WITHOUT ROWID",
         {Backend::Sqlite},
         [](BasePrueba& b) {
             Insumos(
                 b, QStringLiteral("VARCHAR(4)"), QStringLiteral("VARCHAR(13)"),
                 QStringLiteral(", PRIMARY KEY (Renglon DESC, IdComprobante, TC, IdComplemento)"),
                 {}, QStringLiteral(" WITHOUT ROWID"));
         },
         {}},
        {"un disparador que rechaza y un insumo sin artículo",
         kTodos,
         [](BasePrueba& b) {
             b.Ejecuta(QString::fromUtf8(RemitosDePrueba::kConRechazo));
             b.Ejecuta(QStringLiteral(
                 "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) "
                 "VALUES ('RM', 'X666', 1, '2004-07-01 00:00:00', 0);"
                 "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
                 "IdArticulo, Cantidad) VALUES ('RM', 'X666', 1, 1, 'X1', 1), ('RM', 'X666', 1, "
                 "2, 'X2', 666)"));
             switch (b.backend()) {
                 case Backend::Sqlite:
                     b.EjecutaSentencia(QStringLiteral(
                         "CREATE TRIGGER sin_666 BEFORE INSERT ON V_MV_STOCK WHEN NEW.CANTIDAD = "
                         "-666 BEGIN SELECT RAISE(ROLLBACK, 'cantidad no admitida'); END"));
                     break;
                 case Backend::Postgres:
                     b.EjecutaSentencia(QStringLiteral(
                         "CREATE FUNCTION sin_666() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "IF NEW.CANTIDAD = -666 THEN RAISE EXCEPTION 'cantidad no admitida'; "
                         "END IF; RETURN NEW; END $$"));
                     b.EjecutaSentencia(QStringLiteral(
                         "CREATE TRIGGER sin_666 BEFORE INSERT ON V_MV_STOCK FOR EACH ROW "
                         "EXECUTE FUNCTION sin_666()"));
                     break;
                 case Backend::MariaDb:
                     b.EjecutaSentencia(QStringLiteral(
                         "CREATE TRIGGER sin_666 BEFORE INSERT ON V_MV_STOCK FOR EACH ROW IF "
                         "NEW.CANTIDAD = -666 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                         "'cantidad no admitida'; END IF"));
                     break;
             }
         },
         {}},
        {"otra sesión cambia insumos y movimientos durante la corrida",
         {Backend::Postgres, Backend::MariaDb},
         [](BasePrueba&) {},
         OtraSesion},
        {"otra sesión, sin índice en los insumos",
         {Backend::Postgres, Backend::MariaDb},
         [](BasePrueba& b) {
             Insumos(b, QStringLiteral("VARCHAR(4)"), QStringLiteral("VARCHAR(13)"), {});
         },
         OtraSesion},
    };
}

// What one path left: every movement (all columns, as text, sorted) and the summary's counts;
// then what is left once the undo has taken back every run by its journals.
struct Resultado {
    QStringList filas;
    QStringList cuentas;
    QStringList mensajes;  // told when the two differ; their reasons' wording may
    QStringList sinLasCorridas;
};

// Every journal the runs left, newest first, undone: the undo removes a voucher only where
// each row it recorded is in the table exactly once, column by column as written, and the
// voucher has no other row, so a journal that differs from the table in any value or row
// leaves a voucher kept.
void DeshaceTodo(BasePrueba& base, ModGlobal::Sistema& sistema, qsizetype movimientos) {
    QStringList diarios = QDir(base.Carpeta())
                              .entryList({QStringLiteral("corrida-*.jsonl")}, QDir::Files,
                                         QDir::Name | QDir::Reversed);
    qsizetype anotados = 0;
    for (const QString& d : diarios) {
        SCOPED_TRACE(d.toStdString());
        qsizetype ilegibles = 0;
        const std::vector<RegistroDeCorridas::Remito> remitos =
            RegistroDeCorridas::Remitos(QDir(base.Carpeta()).filePath(d), &ilegibles);
        EXPECT_EQ(ilegibles, 0);
        Deshacer deshacer(sistema.Datos(), nullptr, nullptr);
        for (const RegistroDeCorridas::Remito& r : remitos) {
            anotados += static_cast<qsizetype>(r.filas.size());
            deshacer.Remito(r);
        }
        deshacer.Termina();
        const Deshacer::Totales& t = deshacer.Resultado();
        EXPECT_EQ(t.borrados, static_cast<qsizetype>(remitos.size()))
            << t.nombrados.join(u'\n').toStdString();
        EXPECT_EQ(t.conservados + t.ausentes + t.fallas, 0)
            << t.nombrados.join(u'\n').toStdString();
    }
    EXPECT_EQ(anotados, movimientos);
}

Resultado Corre(Backend backend, const Caso& caso, bool referencia) {
    Resultado r;
    std::unique_ptr<BasePrueba> base = BasePrueba::Crea(backend);
    if (!base) {
        ADD_FAILURE() << "no se pudo crear la base";
        return r;
    }
    base->Ejecuta(QString::fromUtf8(RemitosDePrueba::kRemitos));
    base->Ejecuta(QString::fromUtf8(kMas));
    caso.prepara(*base);
    Ajustes ajustes = base->AjustesDelEntorno();
    ajustes.carpetaPrograma = base->Carpeta();
    ModGlobal::Sistema sistema(ajustes);
    InterfazGuionada interfaz;
    sistema.FijaInterlocutor(&interfaz.interlocutor);
    base->Conecta(sistema.Datos());
    sistema.Datos().FijaSoloReferencia(referencia);
    // The reference reads the selection whole; the other path a few vouchers a page.
    sistema.Datos().FijaFilasPorPagina(referencia ? 0 : 3);
    EXPECT_EQ(sistema.Datos().Admite(Capacidad::EscrituraEnServidor), !referencia);
    if (caso.durante) interfaz.alCeder = [&](int n) { caso.durante(*base, n, interfaz.estados); };
    qsizetype movimientos = 0;
    for (int corrida = 0; corrida < caso.corridas; ++corrida) {
        ProcesoRemitos proceso(sistema, interfaz);
        EXPECT_TRUE(proceso.Ejecuta());
        const ResumenProceso& s = proceso.Resumen();
        r.cuentas << QStringLiteral(
                         "corrida %1: %2 remitos, %3 completados, %4 movimientos, %5 "
                         "con falla, %6 omitidos")
                         .arg(corrida + 1)
                         .arg(s.remitos)
                         .arg(s.remitosCompletados)
                         .arg(s.movimientos)
                         // A voucher left pending by a failure: the plain path tells a line
                         // item read that failed from a movement refused, one statement cannot.
                         .arg(s.remitosRechazados + s.fallasInsumos + s.fallasRemito)
                         .arg(s.remitosOmitidos);
        movimientos += s.movimientos;
    }
    r.mensajes = interfaz.mensajes;
    r.filas = RemitosDePrueba::Movimientos(*base);
    r.filas.sort();
    interfaz.alCeder = {};
    DeshaceTodo(*base, sistema, movimientos);
    r.sinLasCorridas = RemitosDePrueba::Movimientos(*base);
    r.sinLasCorridas.sort();
    return r;
}

class EscrituraExactaTest : public testing::TestWithParam<Backend> {};

TEST_P(EscrituraExactaTest, CadaCaminoEscribeLoQueEscribeLaReferencia) {
    if (GetParam() == Backend::Postgres && !BasePrueba::PostgresDisponible())
        GTEST_SKIP() << "sin servidor PostgreSQL de prueba";
    if (GetParam() == Backend::MariaDb && !BasePrueba::MariaDbDisponible())
        GTEST_SKIP() << "sin servidor MariaDB de prueba";
    for (const Caso& caso : Casos()) {
        if (std::find(caso.backends.begin(), caso.backends.end(), GetParam()) ==
            caso.backends.end())
            continue;
        SCOPED_TRACE(caso.nombre);
        const Resultado referencia = Corre(GetParam(), caso, true);
        const Resultado rapido = Corre(GetParam(), caso, false);
        // The reference itself wrote something, so that equal can mean right.
        EXPECT_GE(referencia.filas.size(), caso.minimo)
            << referencia.filas.join(u'\n').toStdString();
        EXPECT_EQ(rapido.filas, referencia.filas);
        EXPECT_EQ(rapido.sinLasCorridas, referencia.sinLasCorridas);
        EXPECT_EQ(rapido.cuentas, referencia.cuentas)
            << "referencia: " << referencia.mensajes.join(u'\n').toStdString()
            << "\nrápido: " << rapido.mensajes.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, EscrituraExactaTest, testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
