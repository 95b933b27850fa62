// The run on a database server that undoes a rejected statement alone: the same statements,
// in the same order per voucher, but a block of vouchers travels together, since on a server
// each round trip costs more than the statements it carries.
#include <QSet>

#include "app/InterfazProceso.h"
#include "app/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/ErrorSistema.h"

namespace {

QString Texto(const QVariant& valor) {
    return valor.isNull() ? QString() : valor.toString();
}

// One voucher of the block: where its row is, and what became of it.
struct RemitoDelBloque {
    qsizetype fila = 0;
    QString claveLiteral;  // IdComplemento, TC and IDCOMPROBANTE as literals
    int consulta = -1;     // its line-item statement in the block's batch, -1 if none
};

QString Clave(ClsDatos& datos, const QVariant& complemento, const QVariant& tc,
              const QVariant& comprobante) {
    return datos.FormatoSQL(complemento, QStringLiteral("@")) + u',' +
           datos.FormatoSQL(tc, QStringLiteral("'")) + u',' +
           datos.FormatoSQL(comprobante, QStringLiteral("'"));
}

}  // namespace

bool ProcesoRemitos::AbreGrupo(ClsDatos& datos) {
    if (datos.EnTransaccion()) return true;
    try {
        datos.IniciaTransaccion();
        // Runs of this program on one database take turns by commit: one lock, so two runs
        // never wait on each other in a cycle, and the re-check below sees the other's work.
        datos.Escalar(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kClaveBloqueo), {});
    } catch (const ErrorSistema&) {
        CierraGrupo(datos, false);
        return false;
    }
    grupo_.reloj.start();
    return true;
}

void ProcesoRemitos::RecorreEnBloques(ClsDatos& datos) {
    qsizetype indice = 0;
    while (!RsRemitos.Eof() && !datos.ConexionPerdida()) {
        // Each voucher is shown, logged and yielded for before its line items are read.
        std::vector<RemitoDelBloque> bloque;
        QStringList consultas;
        while (!RsRemitos.Eof() && bloque.size() < size_t{kRemitosPorBloque}) {
            interfaz_.Cede();
            interfaz_.AvanceRemito(indice++, resumen_.remitos);
            RemitoDelBloque r;
            r.fila = RsRemitos.Posicion();
            try {
                const QString tc = Texto(RsRemitos.Valor(QStringLiteral("Tc")));
                const QString comprobante = Texto(RsRemitos.Valor(QStringLiteral("IdComprobante")));
                interfaz_.MuestraEstado(QStringLiteral("Procesando... ") + tc + comprobante);
                Registra(tc + comprobante);
                r.claveLiteral = Clave(datos, RsRemitos.Valor(QStringLiteral("IdComplemento")),
                                       RsRemitos.Valor(QStringLiteral("Tc")),
                                       RsRemitos.Valor(QStringLiteral("IdComprobante")));
                consultas << SentenciaInsumos(datos, RsRemitos);
                r.consulta = static_cast<int>(consultas.size() - 1);
            } catch (const ErrorSistema&) {
                ++resumen_.fallasInsumos;
            }
            bloque.push_back(r);
            RsRemitos.MoveNext();
        }
        const qsizetype siguiente = RsRemitos.Posicion();

        std::vector<Recordset> insumos;
        std::vector<bool> leidos;
        try {
            datos.AbreRecordsets(consultas, insumos, leidos);
        } catch (const ErrorSistema&) {
            break;  // the connection is gone: the open commit goes with it below
        }
        QStringList conMovimientos;  // vouchers of the block that have line items
        for (const RemitoDelBloque& r : bloque) {
            if (r.consulta < 0) continue;
            if (!leidos[static_cast<size_t>(r.consulta)]) {
                ++resumen_.fallasInsumos;
            } else if (!insumos[static_cast<size_t>(r.consulta)].Bof()) {
                conMovimientos << r.claveLiteral;
            }
        }
        if (!insumos.empty() && leidos.back()) RsInsumos = insumos.back();
        if (conMovimientos.isEmpty()) continue;

        if (!AbreGrupo(datos)) {
            resumen_.fallasRemito += conMovimientos.size();
            continue;
        }
        // Vouchers another run completed since the selection.
        QSet<QString> completos;
        try {
            QString sql = QStringLiteral(
                "SELECT IdComplemento, TC, IDCOMPROBANTE FROM V_MV_Stock WHERE "
                "(IdComplemento, TC, IDCOMPROBANTE) IN (");
            for (qsizetype i = 0; i < conMovimientos.size(); ++i)
                sql += (i ? QStringLiteral(",(") : QStringLiteral("(")) + conMovimientos[i] + u')';
            sql += QStringLiteral(") GROUP BY IdComplemento, TC, IDCOMPROBANTE");
            Recordset hechos;
            datos.AbreRecordset(sql, hechos);
            for (; !hechos.Eof(); hechos.MoveNext())
                completos.insert(Clave(datos, hechos.Valor(0), hechos.Valor(1), hechos.Valor(2)));
        } catch (const ErrorSistema&) {
            resumen_.fallasRemito += conMovimientos.size();
            if (datos.ConexionPerdida()) break;
            continue;
        }

        std::vector<QStringList> sentencias;
        std::vector<qsizetype> noArmadas;
        for (const RemitoDelBloque& r : bloque) {
            if (r.consulta < 0 || !leidos[static_cast<size_t>(r.consulta)]) continue;
            Recordset& items = insumos[static_cast<size_t>(r.consulta)];
            if (items.Bof()) continue;
            if (completos.contains(r.claveLiteral)) {
                ++resumen_.remitosOmitidos;
                continue;
            }
            RsRemitos.MueveA(r.fila);
            QStringList suyas;
            qsizetype fallidas = 0;
            std::optional<ColumnasInsumo> columnas;
            try {
                columnas.emplace(items);
            } catch (const ErrorSistema&) {
            }
            float nroSecuencia = 1;
            for (items.MoveFirst(); !items.Eof(); items.MoveNext(), nroSecuencia += 1) {
                try {
                    if (!columnas || !columnasRemito_)
                        throw ErrorSistema(NroError::CampoInexistente, {});
                    suyas << SentenciaMovimiento(datos, RsRemitos, *columnasRemito_, items,
                                                 *columnas, nroSecuencia);
                } catch (const ErrorSistema&) {
                    ++fallidas;  // cannot be built: its number is skipped
                }
            }
            sentencias.push_back(suyas);
            noArmadas.push_back(fallidas);
        }
        RsRemitos.MueveA(siguiente);
        try {
            const auto hechas = datos.EjecutaLotes(sentencias);
            for (size_t i = 0; i < hechas.size(); ++i) {
                ++grupo_.remitos;
                grupo_.rechazados += noArmadas[i];
                for (bool h : hechas[i]) h ? ++grupo_.movimientos : ++grupo_.rechazados;
            }
        } catch (const ErrorSistema&) {
            resumen_.fallasRemito += static_cast<qsizetype>(sentencias.size());
            break;
        }
        if (grupo_.reloj.elapsed() >= kMsPorGrupo) CierraGrupo(datos, true);
    }
    if (datos.ConexionPerdida()) resumen_.conexionPerdida = true;
}
