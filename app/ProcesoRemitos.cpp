#include "app/ProcesoRemitos.h"

#include <QElapsedTimer>
#include <climits>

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

ProcesoRemitos::ProcesoRemitos(InterfazProceso& interfaz) : interfaz_(interfaz) {}

QString ProcesoRemitos::SentenciaInsumos(ClsDatos& datos, const Recordset& remito) {
    const QString apostrofo = QStringLiteral("'");
    return QStringLiteral("SELECT * FROM V_Mv_CpteInsumos WHERE tc = ") +
           datos.FormatoSQL(remito.Valor(QStringLiteral("Tc")), apostrofo) +
           QStringLiteral(" AND idcomprobante = ") +
           datos.FormatoSQL(remito.Valor(QStringLiteral("IdComprobante")), apostrofo);
}

QString ProcesoRemitos::SentenciaMovimiento(ClsDatos& datos, const Recordset& remito,
                                            const Recordset& insumo, float secuencia) {
    const QString t = QStringLiteral("'"), n = QStringLiteral("@");
    QString s;
    s.reserve(kCabeceraInsert.size() + 256);
    s += kCabeceraInsert;
    s += datos.FormatoSQL(remito.Valor(QStringLiteral("Tc")), t) + u',';
    s += datos.FormatoSQL(remito.Valor(QStringLiteral("IdComprobante")), t) + u',';
    s += datos.FormatoSQL(remito.Valor(QStringLiteral("IdComplemento")), n) + u',';
    s += datos.FormatoSQL(QVariant(secuencia), n) + u',';
    s += datos.FormatoSQL(remito.Valor(QStringLiteral("Fecha")), t) + u',';
    s += datos.FormatoSQL(insumo.Valor(QStringLiteral("IdArticulo")), t) + u',';
    s += datos.FormatoSQL(insumo.Valor(QStringLiteral("Descripcion")), t) + u',';
    s += datos.FormatoSQL(insumo.Valor(QStringLiteral("IdUnidad")), t) + u',';
    s += datos.FormatoSQL(Negado(insumo.Valor(QStringLiteral("Cantidad"))), n) + u',';
    s += datos.FormatoSQL(insumo.Valor(QStringLiteral("Costo")), n) + u',';
    s += datos.FormatoSQL(insumo.Valor(QStringLiteral("Importe")), n) + u',';
    s += datos.FormatoSQL(insumo.Valor(QStringLiteral("CLASEPRECIO")), n) + u',';
    s += datos.FormatoSQL(kDeposito, t) + u',';
    s += datos.FormatoSQL(kDeposito, t) + u',';
    s += datos.FormatoSQL(remito.Valor(QStringLiteral("Cuenta")), t);
    s += u')';
    return s;
}

void ProcesoRemitos::Registra(const QString& mensaje) {
    try {
        Plataforma::ImprimeLinea(NroArchivoLog, mensaje);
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
    ClsDatos& datos = ModGlobal::Datos();

    // Every step is trapped: a failed step is left behind and the run goes on.
    try {
        NroArchivoLog = Plataforma::ArchivoLibre();
    } catch (const ErrorSistema&) {
    }
    try {
        RutaLog = Plataforma::DirectorioPrograma();
        RutaLog = ModGlobal::Util().AgregaBarra(RutaLog);
    } catch (const ErrorSistema&) {
    }
    RutaLog += kNombreLog;
    try {
        Plataforma::AbreParaAgregar(RutaLog, NroArchivoLog);
    } catch (const ErrorSistema&) {
        resumen_.logAbierto = false;
    }
    try {
        resumen_.configuracionGrabada =
            ModGlobal::GrabaDfg(QStringLiteral("DescargaStockRemitos"), QStringLiteral("SI"));
    } catch (const ErrorSistema&) {
        resumen_.configuracionGrabada = false;
    }
    interfaz_.MuestraEstado(QStringLiteral("Procesando Datos... Por Favor Espere..."));
    interfaz_.Cede();

    SeleccionaRemitos(datos);
    resumen_.remitos = RsRemitos.CantidadFilas();
    if (!RsRemitos.Bof()) {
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

    interfaz_.MuestraEstado(QString());
    try {
        Plataforma::Cierra(NroArchivoLog);
    } catch (const ErrorSistema&) {
        if (resumen_.logAbierto) ++resumen_.fallasLog;
    }
    resumen_.segundos = reloj.nsecsElapsed() / 1e9;
    interfaz_.MensajeFinal(resumen_.Mensaje());
    return true;
}

void ProcesoRemitos::SeleccionaRemitos(ClsDatos& datos) {
    try {
        datos.AbreRecordset(kSeleccion, RsRemitos, nullptr, 0, 1, -1);
    } catch (const ErrorSistema&) {
        RsRemitos.Cierra();
        resumen_.seleccionFallida = true;
        if (datos.ConexionPerdida()) resumen_.conexionPerdida = true;
    }
}

// The selection ran before this voucher's transaction: another run may have completed the
// voucher since. The check runs inside the transaction, under a lock that makes it and the
// inserts one step: the write lock on the embedded database, the voucher's row on a server.
bool ProcesoRemitos::YaTieneMovimientos(ClsDatos& datos) {
    const QString t = QStringLiteral("'"), n = QStringLiteral("@");
    const QString complemento =
        datos.FormatoSQL(RsRemitos.Valor(QStringLiteral("IdComplemento")), n);
    const QString tc = datos.FormatoSQL(RsRemitos.Valor(QStringLiteral("Tc")), t);
    const QString comprobante =
        datos.FormatoSQL(RsRemitos.Valor(QStringLiteral("IdComprobante")), t);
    Recordset rs;
    if (datos.Motor() == MotorBD::Postgres) {
        datos.AbreRecordset(QStringLiteral("SELECT TC FROM V_MV_Cpte WHERE IdComplemento = %1 AND "
                                           "TC = %2 AND IDCOMPROBANTE = %3 FOR UPDATE")
                                .arg(complemento, tc, comprobante),
                            rs);
    }
    datos.AbreRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM V_MV_Stock WHERE IdComplemento = "
                                       "%1 AND TC = %2 AND IDCOMPROBANTE = %3")
                            .arg(complemento, tc, comprobante),
                        rs);
    return !rs.Bof() && rs.Valor(QStringLiteral("N")).toLongLong() > 0;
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

    // One voucher, one transaction: a run that stops inside it leaves it with no movement
    // and the next run selects it again.
    try {
        datos.IniciaTransaccion();
    } catch (const ErrorSistema&) {
        ++resumen_.fallasRemito;
        return;
    }
    try {
        if (YaTieneMovimientos(datos)) {
            datos.DeshaceTransaccion();
            ++resumen_.remitosOmitidos;
            return;
        }
    } catch (const ErrorSistema&) {
        try {
            datos.DeshaceTransaccion();
        } catch (const ErrorSistema&) {
        }
        ++resumen_.fallasRemito;
        return;
    }
    qsizetype escritos = 0, rechazados = 0;
    RsInsumos.MoveFirst();
    float nroSecuencia = 1;
    while (!RsInsumos.Eof() && !datos.ConexionPerdida()) {
        try {
            const QString textoSql = SentenciaMovimiento(datos, RsRemitos, RsInsumos, nroSecuencia);
            datos.Ejecuta(textoSql);
            ++escritos;
        } catch (const ErrorSistema&) {
            ++rechazados;  // this line item has no movement; its number stays unused
        }
        nroSecuencia += 1;
        RsInsumos.MoveNext();
    }
    try {
        if (datos.ConexionPerdida()) throw ErrorSistema(NroError::BaseDeDatos, QString());
        datos.ConfirmaTransaccion();
        resumen_.movimientos += escritos;
        resumen_.movimientosRechazados += rechazados;
        ++resumen_.remitosCompletados;
    } catch (const ErrorSistema&) {
        try {
            datos.DeshaceTransaccion();
        } catch (const ErrorSistema&) {
        }
        ++resumen_.fallasRemito;
    }
}
