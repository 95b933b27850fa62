#include "app/ProcesoRemitos.h"

#include <QElapsedTimer>
#include <climits>
#include <optional>

#include "app/InterfazProceso.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/ErrorSistema.h"
#include "components/Plataforma.h"
#include "services/ModGlobal.h"

const QString ProcesoRemitos::kSeleccion = QStringLiteral(
    "SELECT  v_mv_cpte.* "
    "FROM V_MV_Cpte LEFT OUTER JOIN "
    "V_MV_Stock ON "
    "V_MV_Cpte.IdComplemento = V_MV_Stock.IdComplemento "
    "AND V_MV_Cpte.TC = V_MV_Stock.TC AND "
    "V_MV_Cpte.IDCOMPROBANTE = V_MV_Stock.IDCOMPROBANTE "
    "WHERE (V_MV_Stock.TC IS NULL) AND V_MV_Cpte.TC = 'RM' AND "
    "(V_MV_Cpte.FECHA > '01/03/2003') AND (V_MV_Cpte.ANULADA = 0)");
const QString ProcesoRemitos::kNombreLog = QStringLiteral("KALTERON.LOG");
const QString ProcesoRemitos::kMensajeFinal = QStringLiteral("Proceso Finalizado!");

namespace {

const QString kCabeceraInsert = QStringLiteral(
    "INSERT INTO V_MV_STOCK ("
    "TC,IDCOMPROBANTE,IDCOMPLEMENTO,SECUENCIA,FECHA,"
    "IDARTICULO,DESCRIPCION,IDUNIDAD,CANTIDAD,COSTO,"
    "PRECIOVENTA,CLASEPRECIO,IDDEPOSITO,IDMOTIVOSTOCK,CUENTAPROVEEDOR) "
    " VALUES (");
const QString kDeposito = QStringLiteral("   1");

QString Texto(const QVariant& valor) {
    return valor.isNull() ? QString() : valor.toString();
}

ErrorSistema NoNumerico(const QVariant& valor) {
    return ErrorSistema(NroError::TiposIncompatibles,
                        QStringLiteral("La cantidad \"%1\" no es un número").arg(Texto(valor)),
                        QStringLiteral("ProcesoRemitos"));
}

// -1 times the value, keeping its numeric type; null stays null. Exact decimals arrive as
// text from the server and are negated as text, so no digit is lost through a double.
QVariant Negado(const QVariant& valor) {
    if (!valor.isValid() || valor.isNull()) return QVariant();
    switch (valor.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar: {
            const qlonglong v = valor.toLongLong();
            return v == INT_MIN ? QVariant(-v) : QVariant(static_cast<int>(-v));
        }
        case QMetaType::Bool:
            return QVariant(valor.toBool() ? -1 : 0);
        case QMetaType::LongLong:
        case QMetaType::Long: {
            const qlonglong v = valor.toLongLong();
            if (v == LLONG_MIN) return QVariant(QStringLiteral("9223372036854775808"));
            return QVariant(-v);
        }
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return QVariant(-valor.toLongLong());
        case QMetaType::Float:
            return QVariant(-valor.toFloat());
        case QMetaType::Double:
            return QVariant(-valor.toDouble());
        case QMetaType::QString: {
            QString t = valor.toString().trimmed();
            bool ok = false;
            t.toDouble(&ok);  // C locale parse: digits, point, exponent only
            if (!ok || t.contains(u'n', Qt::CaseInsensitive)) throw NoNumerico(valor);
            if (t.startsWith(u'-')) return QVariant(t.mid(1));
            if (t.startsWith(u'+')) t.remove(0, 1);
            return QVariant(u'-' + t);
        }
        default:
            throw NoNumerico(valor);
    }
}

}  // namespace

bool ResumenProceso::HuboFallas() const {
    return movimientosRechazados > 0 || seleccionFallida || fallasInsumos > 0 || fallasRemito > 0 ||
           !configuracionGrabada || !logAbierto || fallasLog > 0 || conexionPerdida;
}

QString ResumenProceso::Mensaje() const {
    if (!HuboFallas()) return ProcesoRemitos::kMensajeFinal;
    QStringList partes;
    if (conexionPerdida) partes << QStringLiteral("se perdió la conexión con la base de datos");
    if (seleccionFallida) partes << QStringLiteral("no se pudieron leer los remitos pendientes");
    if (fallasInsumos > 0)
        partes << QStringLiteral("%1 remito(s) sin poder leer sus insumos").arg(fallasInsumos);
    if (movimientosRechazados > 0)
        partes << QStringLiteral("%1 movimiento(s) rechazado(s)").arg(movimientosRechazados);
    if (fallasRemito > 0)
        partes << QStringLiteral("%1 remito(s) sin confirmar, quedan pendientes").arg(fallasRemito);
    if (!configuracionGrabada)
        partes << QStringLiteral("no se grabó la clave DescargaStockRemitos");
    if (!logAbierto || fallasLog > 0)
        partes
            << QStringLiteral("no se pudo escribir el registro %1").arg(ProcesoRemitos::kNombreLog);
    return ProcesoRemitos::kMensajeFinal + QStringLiteral("\nCon errores: ") +
           partes.join(QStringLiteral("; ")) + u'.';
}

// The log's code page is taken from the settings here, so the start-up has to come before
// construction, as Lote::Corre does it.
ProcesoRemitos::ProcesoRemitos(ModGlobal::Sistema& sistema, InterfazProceso& interfaz)
    : sistema_(sistema), interfaz_(interfaz), log_(sistema.LosAjustes().pagina) {}

QString ProcesoRemitos::SentenciaInsumos(ClsDatos& datos, const Recordset& remito) {
    const QString apostrofo = QStringLiteral("'");
    return QStringLiteral("SELECT * FROM V_Mv_CpteInsumos WHERE tc = ") +
           datos.FormatoSQL(remito.Valor(QStringLiteral("Tc")), apostrofo) +
           QStringLiteral(" AND idcomprobante = ") +
           datos.FormatoSQL(remito.Valor(QStringLiteral("IdComprobante")), apostrofo);
}

ProcesoRemitos::ColumnasRemito::ColumnasRemito(const Recordset& rs)
    : tc(rs.Indice(QStringLiteral("Tc"))),
      comprobante(rs.Indice(QStringLiteral("IdComprobante"))),
      complemento(rs.Indice(QStringLiteral("IdComplemento"))),
      fecha(rs.Indice(QStringLiteral("Fecha"))),
      cuenta(rs.Indice(QStringLiteral("Cuenta"))) {}

ProcesoRemitos::ColumnasInsumo::ColumnasInsumo(const Recordset& rs)
    : articulo(rs.Indice(QStringLiteral("IdArticulo"))),
      descripcion(rs.Indice(QStringLiteral("Descripcion"))),
      unidad(rs.Indice(QStringLiteral("IdUnidad"))),
      cantidad(rs.Indice(QStringLiteral("Cantidad"))),
      costo(rs.Indice(QStringLiteral("Costo"))),
      importe(rs.Indice(QStringLiteral("Importe"))),
      clasePrecio(rs.Indice(QStringLiteral("CLASEPRECIO"))) {}

QString ProcesoRemitos::SentenciaMovimiento(ClsDatos& datos, const Recordset& remito,
                                            const Recordset& insumo, float secuencia) {
    return SentenciaMovimiento(datos, remito, ColumnasRemito(remito), insumo,
                               ColumnasInsumo(insumo), secuencia);
}

QString ProcesoRemitos::SentenciaMovimiento(ClsDatos& datos, const Recordset& remito,
                                            const ColumnasRemito& r, const Recordset& insumo,
                                            const ColumnasInsumo& i, float secuencia) {
    static const QString t = QStringLiteral("'"), n = QStringLiteral("@");
    QString s;
    s.reserve(kCabeceraInsert.size() + 320);
    s += kCabeceraInsert;
    const auto campo = [&](const QVariant& valor, const QString& delimitador, bool ultimo = false) {
        datos.AgregaFormatoSQL(s, valor, delimitador);
        s += ultimo ? u')' : u',';
    };
    campo(remito.Valor(r.tc), t);
    campo(remito.Valor(r.comprobante), t);
    campo(remito.Valor(r.complemento), n);
    campo(QVariant(secuencia), n);
    campo(remito.Valor(r.fecha), t);
    campo(insumo.Valor(i.articulo), t);
    campo(insumo.Valor(i.descripcion), t);
    campo(insumo.Valor(i.unidad), t);
    campo(Negado(insumo.Valor(i.cantidad)), n);
    campo(insumo.Valor(i.costo), n);
    campo(insumo.Valor(i.importe), n);
    campo(insumo.Valor(i.clasePrecio), n);
    campo(kDeposito, t);
    campo(kDeposito, t);
    campo(remito.Valor(r.cuenta), t, true);
    return s;
}

void ProcesoRemitos::Registra(const QString& mensaje) {
    try {
        log_.Imprime(mensaje);
    } catch (const ErrorSistema&) {
        if (resumen_.logAbierto) ++resumen_.fallasLog;
    }
}

namespace {
// Ends a run's "running" state however the run ends.
struct MarcaCorrida {
    bool& corriendo;
    explicit MarcaCorrida(bool& c) : corriendo(c) { corriendo = true; }
    ~MarcaCorrida() { corriendo = false; }
};
}  // namespace

bool ProcesoRemitos::Ejecuta() {
    if (corriendo_) return false;
    MarcaCorrida marca(corriendo_);
    QElapsedTimer reloj;
    reloj.start();
    resumen_ = ResumenProceso();
    ClsDatos& datos = sistema_.Datos();

    // Every step is trapped: a failed step is left behind and the run goes on.
    try {
        RutaLog = sistema_.LaPlataforma().DirectorioPrograma();
        RutaLog = sistema_.Util().AgregaBarra(RutaLog);
    } catch (const ErrorSistema&) {
    }
    RutaLog += kNombreLog;
    try {
        log_.Abre(RutaLog);
    } catch (const ErrorSistema&) {
        resumen_.logAbierto = false;
    }
    try {
        resumen_.configuracionGrabada = ModGlobal::GrabaDfg(
            sistema_, QStringLiteral("DescargaStockRemitos"), QStringLiteral("SI"));
    } catch (const ErrorSistema&) {
        resumen_.configuracionGrabada = false;
    }
    interfaz_.MuestraEstado(QStringLiteral("Procesando Datos... Por Favor Espere..."));
    interfaz_.Cede();

    // Read before the selection: any commit of another connection after it changes the value.
    try {
        versionSeleccion_ = datos.VersionDeDatos();
    } catch (const ErrorSistema&) {
        versionSeleccion_ = -1;
    }
    verificar_ = versionSeleccion_ < 0;
    SeleccionaRemitos(datos);
    resumen_.remitos = RsRemitos.CantidadFilas();
    columnasRemito_.reset();
    try {
        if (RsRemitos.EstaAbierto()) columnasRemito_.emplace(RsRemitos);
    } catch (const ErrorSistema&) {
    }
    if (!RsRemitos.Bof() && datos.Motor() == MotorBD::Postgres && datos.RechazoPorSentencia()) {
        RsRemitos.MoveFirst();
        RecorreEnBloques(datos);
    } else if (!RsRemitos.Bof()) {
        RsRemitos.MoveFirst();
        qsizetype indice = 0;
        while (!RsRemitos.Eof()) {
            interfaz_.Cede();
            interfaz_.AvanceRemito(indice++, resumen_.remitos);
            try {
                ProcesaRemito(datos);
            } catch (const ErrorSistema&) {
                // A voucher row without the fields the run reads: left pending, run goes on.
                ++resumen_.fallasRemito;
            }
            // Without the server every later voucher would fail the same way.
            if (datos.ConexionPerdida()) {
                resumen_.conexionPerdida = true;
                break;
            }
            RsRemitos.MoveNext();
        }
    }
    CierraGrupo(datos, !datos.ConexionPerdida());

    interfaz_.MuestraEstado(QString());
    try {
        log_.Cierra();
    } catch (const ErrorSistema&) {
        if (resumen_.logAbierto) ++resumen_.fallasLog;
    }
    resumen_.segundos = reloj.nsecsElapsed() / 1e9;
    interfaz_.MensajeFinal(resumen_.Mensaje());
    return true;
}

void ProcesoRemitos::PreparaSeleccion(ClsDatos& datos) {
    // The cut-off must compare as a date also in an embedded file made elsewhere.
    if (!datos.ComparaComoFecha("V_MV_Cpte", "FECHA"))
        throw ErrorSistema(NroError::BaseDeDatos,
                           QStringLiteral("No se pudo comparar V_MV_Cpte.FECHA como fecha"),
                           QStringLiteral("ProcesoRemitos"));
}

void ProcesoRemitos::SeleccionaRemitos(ClsDatos& datos) {
    try {
        PreparaSeleccion(datos);
        datos.AbreRecordset(kSeleccion, RsRemitos, nullptr, 0, 1, -1);
    } catch (const ErrorSistema&) {
        RsRemitos.Cierra();
        resumen_.seleccionFallida = true;
        if (datos.ConexionPerdida()) resumen_.conexionPerdida = true;
    }
}

// The selection ran before this voucher's transaction: another run may have completed the
// voucher since. The check runs inside the transaction, under a lock that makes it and the
// inserts one step: the write lock on the embedded database, the run lock taken with the
// transaction on PostgreSQL, the voucher's row on another server.
bool ProcesoRemitos::YaTieneMovimientos(ClsDatos& datos) {
    const QVariant complemento = RsRemitos.Valor(QStringLiteral("IdComplemento"));
    const QVariant tc = RsRemitos.Valor(QStringLiteral("Tc"));
    const QVariant comprobante = RsRemitos.Valor(QStringLiteral("IdComprobante"));
    if (datos.Motor() == MotorBD::Sqlite) {
        // Prepared once: the embedded database compares bound values by the column's type.
        return datos
                   .Escalar(
                       QStringLiteral("SELECT COUNT(*) FROM V_MV_Stock WHERE IdComplemento = ? "
                                      "AND TC = ? AND IDCOMPROBANTE = ?"),
                       {complemento, tc, comprobante})
                   .toLongLong() > 0;
    }
    // A server types an untyped parameter as text, which would keep it from using the index
    // on a numeric column: the values go in as literals, as in the run's own statements.
    const QString t = QStringLiteral("'"), n = QStringLiteral("@");
    const QString donde =
        QStringLiteral(" WHERE IdComplemento = %1 AND TC = %2 AND IDCOMPROBANTE = %3")
            .arg(datos.FormatoSQL(complemento, n), datos.FormatoSQL(tc, t),
                 datos.FormatoSQL(comprobante, t));
    Recordset rs;
    if (datos.Motor() == MotorBD::OtroOdbc)
        datos.AbreRecordset(
            QStringLiteral("SELECT TC FROM V_MV_Cpte") + donde + QStringLiteral(" FOR UPDATE"), rs);
    datos.AbreRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM V_MV_Stock") + donde, rs);
    return !rs.Bof() && rs.Valor(0).toLongLong() > 0;
}

void ProcesoRemitos::CierraGrupo(ClsDatos& datos, bool confirmar) {
    if (!datos.EnTransaccion()) return;
    try {
        if (!confirmar) throw ErrorSistema(NroError::BaseDeDatos, QString());
        datos.ConfirmaTransaccion();
        resumen_.remitosCompletados += grupo_.remitos;
        resumen_.movimientos += grupo_.movimientos;
        resumen_.movimientosRechazados += grupo_.rechazados;
    } catch (const ErrorSistema&) {
        try {
            datos.DeshaceTransaccion();
        } catch (const ErrorSistema&) {
        }
        // Nothing of these vouchers was kept: they stay pending for the next run.
        resumen_.fallasRemito += grupo_.remitos;
        if (datos.ConexionPerdida()) resumen_.conexionPerdida = true;
    }
    grupo_ = Grupo();
}

void ProcesoRemitos::ProcesaRemito(ClsDatos& datos) {
    const QString tc = Texto(RsRemitos.Valor(QStringLiteral("Tc")));
    const QString comprobante = Texto(RsRemitos.Valor(QStringLiteral("IdComprobante")));
    interfaz_.MuestraEstado(QStringLiteral("Procesando... ") + tc + comprobante);
    Registra(tc + comprobante);

    try {
        datos.AbreRecordset(SentenciaInsumos(datos, RsRemitos), RsInsumos, nullptr, 0, 1, -1);
    } catch (const ErrorSistema&) {
        // The previous voucher's line items are gone with the failed open: nothing is written.
        RsInsumos.Cierra();
        ++resumen_.fallasInsumos;
        return;
    }
    if (RsInsumos.Bof()) return;

    // Commits fall only between vouchers, so a run that stops inside one leaves it with no
    // movement and the next run selects it again. Several vouchers share a commit where a
    // rejected statement is undone alone; where the driver would undo the whole transaction
    // instead, each voucher has its own, so that one bad line item costs only its voucher.
    const bool agrupa = datos.Motor() == MotorBD::Sqlite ||
                        (datos.Motor() == MotorBD::Postgres && datos.RechazoPorSentencia());
    if (!datos.EnTransaccion()) {
        try {
            datos.IniciaTransaccion();
            // On a server, runs of this program take turns by commit: one lock, so two runs
            // never wait on each other in a cycle.
            if (datos.Motor() == MotorBD::Postgres)
                datos.Escalar(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kClaveBloqueo),
                              {});
        } catch (const ErrorSistema&) {
            CierraGrupo(datos, false);
            ++resumen_.fallasRemito;
            return;
        }
        grupo_.reloj.start();
        // Under the write lock just taken: if no other connection has committed since the
        // selection, no other run can have completed any of its vouchers.
        try {
            if (!verificar_ && datos.VersionDeDatos() != versionSeleccion_) verificar_ = true;
        } catch (const ErrorSistema&) {
            verificar_ = true;
        }
    }
    try {
        if (verificar_ && YaTieneMovimientos(datos)) {
            ++resumen_.remitosOmitidos;
            if (!agrupa) CierraGrupo(datos, false);
            return;
        }
    } catch (const ErrorSistema&) {
        ++resumen_.fallasRemito;
        if (!agrupa || datos.ConexionPerdida()) CierraGrupo(datos, false);
        return;
    }
    qsizetype escritos = 0, rechazados = 0;
    RsInsumos.MoveFirst();
    float nroSecuencia = 1;
    std::optional<ColumnasInsumo> columnas;
    try {
        columnas.emplace(RsInsumos);
    } catch (const ErrorSistema&) {
        // Line items without the fields a movement needs: every statement fails to build.
    }
    QStringList sentencias;
    while (!RsInsumos.Eof()) {
        try {
            if (!columnas || !columnasRemito_) throw ErrorSistema(NroError::CampoInexistente, {});
            sentencias << SentenciaMovimiento(datos, RsRemitos, *columnasRemito_, RsInsumos,
                                              *columnas, nroSecuencia);
        } catch (const ErrorSistema&) {
            ++rechazados;  // cannot be built: this line item has no movement, its number is skipped
        }
        nroSecuencia += 1;
        RsInsumos.MoveNext();
    }
    try {
        for (bool hecha : datos.EjecutaLote(sentencias)) hecha ? ++escritos : ++rechazados;
    } catch (const ErrorSistema&) {
        // Only a lost connection gets here: handled below with the whole transaction.
    }
    if (datos.ConexionPerdida()) {
        ++resumen_.fallasRemito;
        CierraGrupo(datos, false);
        return;
    }
    ++grupo_.remitos;
    grupo_.movimientos += escritos;
    grupo_.rechazados += rechazados;
    if (!agrupa || grupo_.reloj.elapsed() >= kMsPorGrupo) CierraGrupo(datos, true);
}
