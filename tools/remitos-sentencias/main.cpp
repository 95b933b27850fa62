// Developer's tool: every statement text the program can send to SQL Server, in the order a
// run sends them, for checking them against independent T-SQL parsers (no SQL Server runs
// here). Texts come from the program's own builders (the dialect, the run's statements, the
// literals, the start-up's and the options' reads, the writer recordset's statements), fed
// sample rows; only the selection of vouchers without a date, built privately by the
// selection, is written here in its shape and says where it is built.
//
//   remitos-sentencias sqlserver     each statement, then a line "GO"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <cstdio>

#include "app/corrida/SentenciasRemito.h"
#include "app/corrida/Verificacion.h"
#include "components/ClsDatos.h"
#include "components/ComprobacionDeFila.h"
#include "components/datos/Dialecto.h"
#include "components/datos/LiteralSql.h"
#include "components/datos/Sesion.h"
#include "services/ModGlobal.h"

namespace {

struct Sentencia {
    const char* cuando;
    QString texto;
};

std::vector<Sentencia> DeSqlServer() {
    const Dialecto d = Dialecto::De(QStringLiteral("Microsoft SQL Server"));
    const ReglasLiterales reglas = d.Literales();
    const QString corte = d.LiteralDeCorte(QStringLiteral("01/03/2003"));
    // A voucher's key and its movement, as the run builds them from its rows. The key's
    // literals follow its columns' types (SqlServerOdbc.cpp, CondicionPorTipo): VARCHAR ones
    // get plain literals, an NVARCHAR one N'...'.
    const ClavesDeTabla existentes = Verificacion::Claves(
        QStringLiteral("V_MV_Stock"), {{1, QStringLiteral("RM"), QStringLiteral("0001-00000001")}});
    const QString condicionRemito =
        d.CondicionDeClave(existentes.columnas, existentes.delimitadores, existentes.claves.front(),
                           {false, false, false});
    const ClavesDeTabla insumos = SentenciasRemito::ClavesDeInsumos();
    const QString condicionInsumos =
        d.CondicionDeClave(insumos.columnas, insumos.delimitadores,
                           {QStringLiteral("RM"), QStringLiteral("0001-00000001")}, {false, true});
    const QVariantList movimiento = {QStringLiteral("RM"),
                                     QStringLiteral("0001-00000001"),
                                     1,
                                     1.0f,
                                     QDateTime(QDate(2004, 1, 5), QTime(10, 30)),
                                     QStringLiteral("A1"),
                                     QStringLiteral("Tornillo 'largo' ñandú"),
                                     QStringLiteral("UN"),
                                     -5.0,
                                     QStringLiteral("12.50"),
                                     2.5,
                                     1,
                                     QStringLiteral("   1"),
                                     QStringLiteral("   1"),
                                     QStringLiteral("CLI-1")};
    std::vector<Sentencia> s;
    // Connecting (SesionOdbc::Reconoce, SqlServerOdbc.cpp) and the session's limits.
    s.push_back(
        {"al conectar: ¿la base compara nombres sin mayúsculas?", d.NombresSinMayusculas()});
    s.push_back({"al conectar: los nombres de las tablas del catálogo", d.NombresDeTablas()});
    for (const QString& t : d.TiempoDeEspera(30, 1))
        s.push_back({"al conectar: la espera de un bloqueo", t});
    // Start-up: the system's tables (ClsDatos::TablasQueFaltan), the command time-out, the
    // options (Cfg).
    for (const char* tabla : {"V_MV_Cpte", "V_Mv_CpteInsumos", "V_MV_STOCK", "TA_CONFIGURACION"})
        s.push_back({"arranque: ¿está la tabla?", ClsDatos::ConsultaDeTabla(QLatin1String(tabla))});
    for (const QString& t : d.TiempoDeEspera(360, 1))
        s.push_back({"arranque: el tiempo de espera de 360 s", t});
    s.push_back(
        {"arranque: una opción (Cfg)",
         ModGlobal::ConsultaDeClave(QStringLiteral("TA_CONFIGURACION"), QStringLiteral("VALOR"),
                                    QStringLiteral("TituloClientes"), reglas)});
    // The run: the cut-off as the server reads it (CorteOdbc.cpp).
    s.push_back({"corrida: el ajuste de fechas de la sesión", d.AjusteDeFechas()});
    s.push_back({"corrida: el tipo de V_MV_Cpte.FECHA",
                 d.TipoDeColumna(QStringLiteral("V_MV_Cpte"), QStringLiteral("FECHA"))});
    s.push_back({"corrida: la fecha que el servidor lee en el corte",
                 d.LecturaDeFecha(corte, QStringLiteral("datetime"))});
    // GrabaDfg: the writer's read, then Recordset::Update's UPDATE of one row (no row
    // identity on this server) or its INSERT, with markers.
    s.push_back({"corrida: GrabaDfg lee la clave",
                 ModGlobal::ConsultaDeClave(QStringLiteral("TA_CONFIGURACION"), QStringLiteral("*"),
                                            QStringLiteral("DescargaStockRemitos"), reglas)});
    // Recordset::Update's statements (ComprobacionDeFila); GrabaDfg assigns the three columns
    // read. SQL Server's count may be a trigger's: the row is found and held first.
    const QStringList configuracion = {QStringLiteral("Grupo"), QStringLiteral("Clave"),
                                       QStringLiteral("Valor")};
    const QVariantList leidos = {QStringLiteral("DATOS"), QStringLiteral("DescargaStockRemitos"),
                                 QStringLiteral("NO")};
    QVariantList marcados;
    const QString leida = ComprobacionDeFila::Condiciones(configuracion, leidos, marcados)
                              .join(QStringLiteral(" AND "));
    if (!ComprobacionDeFila::LaCuentaJuzga(d.CuentaDeUpdate()))
        s.push_back({"corrida: GrabaDfg toma la fila antes de cambiarla",
                     d.SeleccionParaActualizar(QStringLiteral("1"),
                                               QStringLiteral("TA_CONFIGURACION"), leida)});
    s.push_back({"corrida: GrabaDfg cambia la fila",
                 d.ActualizacionDeUnaFila(QStringLiteral("TA_CONFIGURACION"),
                                          ComprobacionDeFila::Asignaciones(configuracion), leida)});
    s.push_back({"corrida: GrabaDfg agrega la fila",
                 ComprobacionDeFila::Insercion(QStringLiteral("TA_CONFIGURACION"), configuracion)});
    s.push_back({"corrida: los remitos pendientes", SentenciasRemito::kSeleccion});
    // Seleccion::Abre, Sesion::CapturaFilas: the selection captured into a numbered temporary
    // table, counted, read a page at a time (ranges of 4,096), and dropped after the last page.
    const TextosDeCaptura captura =
        d.Captura(SentenciasRemito::kSeleccion, SentenciasRemito::kColumnasDelRemito);
    s.push_back({"corrida: la selección capturada antes, si quedó", captura.descarta});
    for (const QString& c : captura.crea)
        s.push_back({"corrida: los remitos pendientes, capturados y numerados", c});
    s.push_back({"corrida: cuántos se capturaron", captura.cuenta});
    s.push_back({"corrida: una página de los capturados", captura.lectura.arg(1).arg(4096)});
    // Seleccion.cpp, ConsultaSinFecha: the selection's join, the date's failure to read
    // (CondicionDeFechaIlegible: IS NULL on a server) for the cut-off.
    s.push_back({"corrida: los remitos sin fecha que el corte juzgue",
                 QStringLiteral("SELECT V_MV_Cpte.TC, V_MV_Cpte.IDCOMPROBANTE, "
                                "V_MV_Cpte.IdComplemento, V_MV_Cpte.FECHA FROM V_MV_Cpte LEFT "
                                "OUTER JOIN V_MV_Stock ON V_MV_Cpte.IdComplemento = "
                                "V_MV_Stock.IdComplemento AND V_MV_Cpte.TC = V_MV_Stock.TC AND "
                                "V_MV_Cpte.IDCOMPROBANTE = V_MV_Stock.IDCOMPROBANTE WHERE "
                                "(V_MV_Stock.TC IS NULL) AND V_MV_Cpte.TC = 'RM' AND "
                                "(V_MV_Cpte.ANULADA = 0) AND (V_MV_Cpte.FECHA IS NULL)")});
    // One voucher's transaction (GrupoDeCommit, RecorridoPorRemito); every statement in it
    // goes between a savepoint and, when rejected, the way back to it.
    s.push_back({"remito: abre la transacción", d.InicioDeTransaccion()});
    s.push_back({"remito: punto de guardado antes de cada sentencia", d.PuntoDeGuardado()});
    s.push_back({"remito: el turno de la corrida", d.BloqueoDeCorrida()});
    // Once per table: at the first statement that names it where the database compares
    // names with regard to case, else here, for the key's literals.
    s.push_back({"remito: las columnas de la tabla y sus tipos (una vez por tabla)",
                 d.ColumnasDe(QStringLiteral("V_MV_Stock"))});
    s.push_back({"remito: ¿ya tiene movimientos? (con bloqueo del rango)",
                 d.CuentaConBloqueo(QStringLiteral("V_MV_Stock"), condicionRemito)});
    s.push_back({"remito: la clave primaria de los insumos",
                 d.ClavePrimariaDe(QStringLiteral("V_Mv_CpteInsumos"))});
    s.push_back({"remito: sus insumos, en el orden de la clave",
                 d.FilasEnOrden(insumos.tabla, condicionInsumos,
                                {QStringLiteral("TC"), QStringLiteral("IdComprobante"),
                                 QStringLiteral("IdComplemento"), QStringLiteral("Renglon")})});
    s.push_back({"remito: un movimiento",
                 TextoDeInsercion(SentenciasRemito::kTablaMovimientos,
                                  SentenciasRemito::kColumnasMovimiento,
                                  SentenciasRemito::kDelimitadores, movimiento, reglas)});
    s.push_back({"remito: un movimiento rechazado vuelve al punto", d.VuelveAlPunto()});
    s.push_back({"remito: confirma", d.FinDeTransaccion(true)});
    s.push_back({"remito: deshace", d.FinDeTransaccion(false)});
    // The dry run: the same reads in a transaction rolled back at the end, and the
    // line-item select it prints beside the movements (SentenciasRemito::Insumos).
    s.push_back({"simulación: los insumos de un remito",
                 SentenciasRemito::Insumos(insumos.tabla, QStringLiteral("RM"),
                                           QStringLiteral("0001-00000001"), reglas)});
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList argumentos = app.arguments().mid(1);
    if (argumentos != QStringList{QStringLiteral("sqlserver")}) {
        std::fputs("Uso: remitos-sentencias sqlserver\n", stderr);
        return 2;
    }
    for (const Sentencia& s : DeSqlServer()) {
        if (s.texto.isEmpty()) continue;
        std::printf("-- %s\n%s\nGO\n", s.cuando, s.texto.toUtf8().constData());
    }
    return 0;
}
