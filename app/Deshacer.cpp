/*
 * Undoes a recorded run by deleting the stock movements that are still exactly as the run wrote
 * them. Corre picks the run, opens a journal for the undo, feeds each recorded voucher to Remito
 * and calls Termina for the last group. Vouchers are judged and deleted inside a shared
 * transaction; the deletions are counted and journaled after its commit, so a rollback leaves no
 * false claim. If the database refuses something, the group is rolled back and its vouchers are
 * retried one by one, while a lost connection ends the undo. A dry run does the same judging but
 * prints the statements.
 */
#include "app/Deshacer.h"

#include "app/Descriptores.h"

#include <QJsonArray>
#include <QJsonObject>

#include "app/Interrupcion.h"
#include "app/LineaDeComandos.h"
#include "app/Lote.h"
#include "app/corrida/Diario.h"
#include "app/corrida/GrupoDeCommit.h"
#include "app/corrida/ResumenProceso.h"
#include "app/corrida/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/Recordset.h"
#include "components/Transaccion.h"
#include "components/soporte/CarpetasDelPrograma.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"

namespace {

const QString kPrograma = QStringLiteral("remitos-stock");
constexpr int kColumnasDeClave = 3;  // TC, IDCOMPROBANTE, IDCOMPLEMENTO lead the row

// Needs at least one row, as front() on an empty list is undefined; Remito drops empty vouchers
// before anything else sees them. Both values go into a single arg call, so a "%2" inside the
// voucher's text isn't taken for a marker.
QString Nombre(const RegistroDeCorridas::Remito& r) {
    return QStringLiteral("%1 (IdComplemento %2)")
        .arg(r.remito, r.filas.front().value(2).toString());
}

QJsonObject Linea(const QString& tipo, const RegistroDeCorridas::Remito& r) {
    const QVariantList& f = r.filas.front();
    return {{QStringLiteral("tipo"), tipo},
            {QStringLiteral("remito"), r.remito},
            {QStringLiteral("tc"), QJsonValue::fromVariant(f.value(0))},
            {QStringLiteral("idcomprobante"), QJsonValue::fromVariant(f.value(1))},
            {QStringLiteral("idcomplemento"), QJsonValue::fromVariant(f.value(2))}};
}

// The folder for the program's files, where the run log and the journals are.
QString Carpeta(ModGlobal::Sistema& sistema) {
    QString carpeta = CarpetasDelPrograma::DeArchivos(sistema.LaPlataforma());
    try {
        carpeta = sistema.Util().AgregaBarra(carpeta);
    } catch (const ErrorSistema&) {
        // The folder is still usable when AgregaBarra raises, so the slash is added by hand;
        // callers append file names or print the path and expect it to end in one.
        if (!carpeta.endsWith(u'/')) carpeta += u'/';
    }
    return carpeta;
}

}  // namespace

// Corre passes one of the two pointers and leaves the other null: diario for a real undo, salida
// for a dry run. The methods tell the two modes apart by testing them.
Deshacer::Deshacer(ClsDatos& datos, Diario* diario, std::FILE* salida)
    : datos_(datos),
      diario_(diario),
      salida_(salida),
      tabla_(datos.NombreDeTabla(SentenciasRemito::kTablaMovimientos)) {}

// Each column as the run wrote it: the database reads the literal the same way it read the
// INSERT's, so equal means the value is still the one written.
QString Deshacer::Condicion(const QVariantList& fila, int columnas) const {
    QStringList partes;
    // With columnas at 3 the condition finds the voucher's movements by key; with the full column
    // count it finds one exact row. NULL needs IS NULL, because "= NULL" is never true in SQL and
    // an untouched row would then look changed.
    for (int i = 0; i < columnas; ++i) {
        const QString& columna = SentenciasRemito::kColumnasMovimiento[i];
        const QVariant& valor = fila.value(i);
        partes << (valor.isNull()
                       ? columna + QStringLiteral(" IS NULL")
                       : columna + QStringLiteral(" = ") +
                             datos_.FormatoSQL(valor, SentenciasRemito::kDelimitadores[i]));
    }
    return partes.join(QStringLiteral(" AND "));
}

qint64 Deshacer::Cuenta(const QString& condicion) {
    Recordset rs;
    datos_.AbreRecordset(
        QStringLiteral("SELECT COUNT(*) FROM ") + tabla_ + QStringLiteral(" WHERE ") + condicion,
        rs);
    return rs.Bof() ? 0 : rs.Valor(0).toLongLong();
}

Deshacer::Hallado Deshacer::Juzga(const RegistroDeCorridas::Remito& r, QString& motivo) {
    // Counted by key alone, so it includes movements that others added to the voucher since the
    // run. Zero means there is nothing left to delete, which is not treated as a change.
    const qint64 total = Cuenta(Condicion(r.filas.front(), kColumnasDeClave));
    if (total == 0) return Hallado::Ausente;
    const auto escritos = static_cast<qint64>(r.filas.size());
    for (const QVariantList& fila : r.filas) {
        // Zero matches mean the row was edited or removed. Two or more mean identical rows, which
        // the DELETE with this same condition could not tell apart.
        if (Cuenta(Condicion(fila, int(SentenciasRemito::kColumnasMovimiento.size()))) != 1) {
            motivo = QStringLiteral("el movimiento de secuencia %1 cambió o ya no está")
                         .arg(fila.value(3).toString());
            return Hallado::Cambiado;
        }
    }
    // Each recorded row has matched once by now, so a difference comes from extra rows: with 5
    // under the key and 3 written, motivo speaks of 2 besides the 3. The voucher is then kept
    // whole instead of being left with part of its movements.
    if (total != escritos) {
        motivo = QStringLiteral("tiene %1 movimiento(s) además de los %2 que escribió la corrida")
                     .arg(total - escritos)
                     .arg(escritos);
        return Hallado::Cambiado;
    }
    return Hallado::Intacto;
}

void Deshacer::Conserva(const RegistroDeCorridas::Remito& r, const QString& motivo) {
    // The counter takes in every kept voucher, while the names stop at kNombrados so that the
    // closing text stays short. Falla shares the same list and limit.
    ++totales_.conservados;
    if (totales_.nombrados.size() < ResumenProceso::kNombrados)
        totales_.nombrados << Nombre(r) + QStringLiteral(": ") + motivo;
    if (diario_) {
        QJsonObject linea = Linea(QStringLiteral("conservado"), r);
        linea.insert(QStringLiteral("motivo"), motivo);
        // Just queued here: Confirma or Solo hands lineas_ to the journal once the commit has gone
        // through.
        lineas_.push_back(linea);
    }
    if (salida_)
        std::fputs(("-- " + Nombre(r) + ": se conserva, " + motivo + "\n").toUtf8().constData(),
                   salida_);
}

void Deshacer::Borra(const RegistroDeCorridas::Remito& r) {
    const int todas = int(SentenciasRemito::kColumnasMovimiento.size());
    if (salida_) {
        QString texto = QStringLiteral("\n-- %1: se borrarían %2 movimiento(s)\n")
                            .arg(Nombre(r))
                            .arg(r.filas.size());
        for (const QVariantList& fila : r.filas)
            texto += QStringLiteral("DELETE FROM ") + tabla_ + QStringLiteral(" WHERE ") +
                     Condicion(fila, todas) + QStringLiteral(";\n");
        std::fputs(texto.toUtf8().constData(), salida_);
        // The dry run ends here, before any Ejecuta. The printed statements use the same full-row
        // condition as the real ones.
        return;
    }
    for (const QVariantList& fila : r.filas) {
        datos_.Ejecuta(QStringLiteral("DELETE FROM ") + tabla_ + QStringLiteral(" WHERE ") +
                       Condicion(fila, todas));
        // Juzga saw exactly one such row in this transaction, so any other count means the data
        // isn't what was judged. Raising makes the callers roll back, which also restores the rows
        // already deleted in this loop.
        if (datos_.FilasAfectadas() != 1)
            throw ErrorSistema(5, QStringLiteral("el borrado de la secuencia %1 tocó %2 filas")
                                      .arg(fila.value(3).toString())
                                      .arg(datos_.FilasAfectadas()));
    }
}

// In the open transaction: judged, and removed when it is intact.
Deshacer::Hallado Deshacer::Decide(const RegistroDeCorridas::Remito& r, QString& motivo) {
    const Hallado hallado = Juzga(r, motivo);
    if (hallado == Hallado::Intacto) Borra(r);
    return hallado;
}

// What a committed (or, in the dry run, printed) voucher adds to the totals and the journal.
void Deshacer::Aplica(const RegistroDeCorridas::Remito& r, Hallado hallado, const QString& motivo) {
    // In a real undo this must run after the commit: it changes the totals and queues journal
    // lines, and neither is taken back by a rollback.
    switch (hallado) {
        case Hallado::Ausente:
            ++totales_.ausentes;
            if (diario_) lineas_.push_back(Linea(QStringLiteral("ausente"), r));
            if (salida_)
                std::fputs(("-- " + Nombre(r) + ": ya no tiene ninguno de sus movimientos\n")
                               .toUtf8()
                               .constData(),
                           salida_);
            return;
        case Hallado::Cambiado:
            Conserva(r, motivo);
            return;
        case Hallado::Intacto:
            break;
    }
    ++totales_.borrados;
    totales_.movimientos += static_cast<qsizetype>(r.filas.size());
    if (diario_) {
        QJsonObject linea = Linea(QStringLiteral("borrado"), r);
        QJsonArray filas;
        // The deleted rows go into the journal in full, so the record shows what was removed and
        // not merely how many.
        for (const QVariantList& f : r.filas) filas.append(Diario::Fila(f));
        linea.insert(QStringLiteral("movimientos"), filas);
        lineas_.push_back(linea);
    }
}

void Deshacer::Falla(const RegistroDeCorridas::Remito& r, const ErrorSistema& error) {
    ++totales_.fallas;
    if (totales_.nombrados.size() < ResumenProceso::kNombrados)
        totales_.nombrados << Nombre(r) + QStringLiteral(": ") +
                                  error.descripcion.section(u'\n', 0, 0).simplified();
}

void Deshacer::AbreGrupo() {
    // The transaction is opened before the lock is asked for, and the clock starts last, so time
    // spent waiting for another run doesn't count against the group. If the lock raises, grupo_ is
    // already set and the callers' handlers reset it.
    grupo_.emplace(datos_);
    // Runs and undos of one database take turns, as a run's commit groups do.
    if (datos_.Admite(Capacidad::BloqueoDeCorrida)) datos_.TomaBloqueoDeCorrida();
    reloj_.start();
}

void Deshacer::Remito(const RegistroDeCorridas::Remito& r) {
    if (r.filas.empty()) return;
    if (salida_) {
        // The dry run writes nothing: each voucher is printed as it is judged.
        QString motivo;
        try {
            // Aplica takes motivo by reference, so it sees the text that Decide writes whichever
            // argument is evaluated first. No group is opened here, hence no run lock is taken
            // either.
            Aplica(r, Decide(r, motivo), motivo);
        } catch (const ConexionPerdida&) {
            ++totales_.fallas;
            throw;
        } catch (const ErrorSistema& error) {
            Falla(r, error);
        }
        return;
    }
    try {
        if (!grupo_) AbreGrupo();
        QString motivo;
        const Hallado hallado = Decide(r, motivo);
        delGrupo_.push_back({r, hallado, motivo});
    } catch (const ConexionPerdida&) {
        // Nothing in the open group was committed, so all of it fails along with the voucher in
        // hand: 4 waiting in delGrupo_ plus this one add 5.
        totales_.fallas += static_cast<qsizetype>(delGrupo_.size()) + 1;
        delGrupo_.clear();
        grupo_.reset();
        throw;
    } catch (const ErrorSistema&) {
        // Refused: the group is undone and its vouchers, this one too, are taken each alone.
        Rehace(&r);
        return;
    }
    // Looked at after a whole voucher, so a group holds at least one and a voucher's deletions are
    // never split between two commits. A slow voucher can carry the group past the limit.
    if (reloj_.elapsed() >= GrupoDeCommit::kMsPorGrupo) Confirma();
}

void Deshacer::Termina() {
    // Has to follow the last Remito: a group still under its time limit is otherwise left
    // uncommitted. In a dry run grupo_ is never set and this does nothing.
    if (grupo_) Confirma();
}

// The group committed, then its lines journaled in one write: the journal is never ahead of
// the database.
void Deshacer::Confirma() {
    try {
        grupo_->Confirma();
    } catch (const ConexionPerdida&) {
        totales_.fallas += static_cast<qsizetype>(delGrupo_.size());
        delGrupo_.clear();
        grupo_.reset();
        throw;
    } catch (const ErrorSistema&) {
        // A refused commit gives no voucher to blame, so there is none to add: all of them are
        // already in delGrupo_.
        Rehace(nullptr);
        return;
    }
    grupo_.reset();
    for (const Decidido& d : delGrupo_) Aplica(d.remito, d.hallado, d.motivo);
    delGrupo_.clear();
    if (diario_) diario_->Anota(lineas_);
    lineas_.clear();
}

void Deshacer::Rehace(const RegistroDeCorridas::Remito* ademas) {
    // Taken out of the member first, so that delGrupo_ is empty for the next group whether the
    // retries finish or raise.
    std::vector<Decidido> otra = std::move(delGrupo_);
    delGrupo_.clear();
    grupo_.reset();  // rolled back
    const size_t n = otra.size() + (ademas ? 1 : 0);
    // ademas is the voucher that raised before it could join the group. With 3 in otra and one in
    // ademas, n is 4 and i = 3 picks *ademas.
    for (size_t i = 0; i < n; ++i) {
        try {
            Solo(i < otra.size() ? otra[i].remito : *ademas);
        } catch (const ConexionPerdida&) {
            // Solo has already counted the voucher it was on, so just the untried ones are added:
            // a loss at i = 1 of 4 adds 2 here, 3 failures in all.
            totales_.fallas += static_cast<qsizetype>(n - i - 1);
            throw;
        }
    }
}

// One voucher in a transaction of its own, journaled right after its commit.
void Deshacer::Solo(const RegistroDeCorridas::Remito& r) {
    QString motivo;
    Hallado hallado = Hallado::Ausente;
    try {
        AbreGrupo();
        hallado = Decide(r, motivo);
        grupo_->Confirma();
        grupo_.reset();
    } catch (const ConexionPerdida&) {
        grupo_.reset();
        ++totales_.fallas;
        throw;
    } catch (const ErrorSistema& error) {
        // Rolled back before the failure is noted, which leaves grupo_ empty for the next voucher.
        // The error stops here, so one refused voucher doesn't hold back the others.
        grupo_.reset();
        Falla(r, error);
        return;
    }
    Aplica(r, hallado, motivo);
    if (diario_) diario_->Anota(lineas_);
    lineas_.clear();
}

// Reads the totals as they stand, so it has to be called after Termina. The optional parts appear
// only when their count is above zero.
QString Deshacer::Texto(const QString& id) const {
    const Totales& t = totales_;
    QString texto = salida_ ? QStringLiteral(
                                  "Simulación de deshacer la corrida %1: se borrarían "
                                  "%2 remito(s), %3 movimiento(s)")
                                  .arg(id)
                                  .arg(t.borrados)
                                  .arg(t.movimientos)
                            : QStringLiteral(
                                  "Deshacer la corrida %1: %2 remito(s) borrados, %3 "
                                  "movimiento(s)")
                                  .arg(id)
                                  .arg(t.borrados)
                                  .arg(t.movimientos);
    if (t.ausentes > 0)
        texto += QStringLiteral("; %1 remito(s) ya sin sus movimientos").arg(t.ausentes);
    if (t.conservados > 0)
        texto += QStringLiteral("; %1 remito(s) cambiados desde la corrida, se conservan enteros")
                     .arg(t.conservados);
    if (t.fallas > 0)
        texto += QStringLiteral("; %1 remito(s) sin poder borrarse, se conservan").arg(t.fallas);
    if (!t.nombrados.isEmpty())
        texto += QStringLiteral(" (") + t.nombrados.join(QStringLiteral("; ")) + u')';
    texto += salida_ ? QStringLiteral("; no se escribió nada en la base de datos.")
                     : QStringLiteral("; la clave DescargaStockRemitos queda como está.");
    return texto;
}

int Deshacer::Lista(ModGlobal::Sistema& sistema, const LineaDeComandos& linea) {
    Lote avisos(stderr, false);
    ArranqueSinVentana arranque(sistema, avisos);
    if (!arranque.Arranca(linea)) return CodigoSalida::SinConexion;
    Diario::Encabezado e;
    // Fills the header with this database's identity, which De uses to pick the runs that belong
    // to it.
    Diario::Identifica(sistema.Datos(), e);
    const auto corridas = RegistroDeCorridas::De(Carpeta(sistema), e);
    if (corridas.empty()) {
        avisos.Avisa(kPrograma + QStringLiteral(": no hay corridas registradas de esta base en ") +
                     Carpeta(sistema));
        return CodigoSalida::Bien;
    }
    // A list nobody receives is not a success: it says so.
    QString falla;
    if (!Descriptores::EscribeSalida(RegistroDeCorridas::Tabla(corridas).toUtf8(), falla)) {
        avisos.Avisa(kPrograma + QStringLiteral(": ") + falla +
                     QStringLiteral(": la lista de corridas se perdió"));
        return CodigoSalida::ConFallas;
    }
    return CodigoSalida::Bien;
}

int Deshacer::Corre(ModGlobal::Sistema& sistema, const LineaDeComandos& linea) {
    const OpcionesDeCorrida& opciones = linea.opciones;
    Lote avisos(stderr, false);
    ArranqueSinVentana arranque(sistema, avisos);
    if (!arranque.Arranca(linea)) return CodigoSalida::SinConexion;
    ClsDatos& datos = sistema.Datos();
    Diario::Encabezado e;
    Diario::Identifica(datos, e);
    const QString carpeta = Carpeta(sistema);
    // Points into corridas, which therefore has to stay alive and unchanged until the end of the
    // function.
    const RegistroDeCorridas::Registrada* elegida = nullptr;
    const auto corridas = RegistroDeCorridas::De(carpeta, e);
    for (const auto& c : corridas) {
        // Undos are journaled in the same folder under their own type and can't be chosen. Without
        // an id the first run in the list is taken.
        if (c.tipo != u"corrida") continue;
        if (opciones.deshacer.isEmpty() || c.id == opciones.deshacer) {
            elegida = &c;
            break;
        }
    }
    if (!elegida) {
        avisos.Avisa(kPrograma +
                     (opciones.deshacer.isEmpty()
                          ? QStringLiteral(": no hay corridas registradas de esta base en ")
                          : QStringLiteral(": no hay una corrida %1 de esta base en ")
                                .arg(opciones.deshacer)) +
                     carpeta + QStringLiteral(" (vea: remitos-stock --corridas)"));
        return CodigoSalida::Uso;
    }
    Diario diario;
    if (!opciones.simular) {
        e.tipo = QStringLiteral("deshacer");
        e.deshace = elegida->id;
        // An undo that could not be told afterwards is not made.
        if (!diario.Abre(carpeta, e)) {
            avisos.Avisa(kPrograma + QStringLiteral(": no se pudo crear el diario en ") + carpeta +
                         QStringLiteral(" (") + diario.Error() +
                         QStringLiteral("); no se deshizo nada"));
            return CodigoSalida::ConFallas;
        }
    }
    // Waiting for a run that holds the database is said as the run says it.
    datos.AlEsperar([&avisos](const QString& motivo, int segundos, int limite) {
        avisos.MuestraEstado(
            QStringLiteral("Esperando: %1 (%2 s de %3 s)").arg(motivo).arg(segundos).arg(limite));
    });
    Deshacer deshacer(datos, opciones.simular ? nullptr : &diario,
                      opciones.simular ? stdout : nullptr);
    bool perdida = false;
    qsizetype ilegibles = 0;
    qsizetype hechos = 0;
    bool interrumpido = false;
    const qsizetype total = RegistroDeCorridas::RecorreRemitos(
        elegida->ruta,
        [&](const RegistroDeCorridas::Remito& r) {
            // A signal stops the undo between vouchers, as it stops a run.
            if (Interrupcion::Senal() != 0) {
                // hechos isn't raised for this voucher, so it counts among those not tried. The
                // open group isn't dropped: Termina below still commits what was already judged.
                interrumpido = true;
                return false;
            }
            try {
                deshacer.Remito(r);
            } catch (const ConexionPerdida&) {
                perdida = true;
            }
            // Raised even when the connection was lost on this voucher, which Deshacer has counted
            // as a failure. With a total of 10 and the loss at the fourth, the text says 6 were
            // not tried.
            ++hechos;  // judged, or counted among the failures
            return !perdida && !diario.Fallo();
        },
        &ilegibles);
    try {
        // Skipped after a loss, when the group has already been counted as failed and reset. The
        // commit can itself lose the connection, hence the second handler.
        if (!perdida) deshacer.Termina();
    } catch (const ConexionPerdida&) {
        perdida = true;
    }
    QString texto = deshacer.Texto(elegida->id);
    if (perdida)
        texto += QStringLiteral(
                     " Se perdió la conexión con la base de datos: %1 remito(s) sin "
                     "intentarse.")
                     .arg(total - hechos);
    if (interrumpido)
        texto += QStringLiteral(" Interrumpido por %1: %2 remito(s) sin intentarse.")
                     .arg(NombreDeSenal(Interrupcion::Senal()))
                     .arg(total - hechos);
    if (diario.Fallo())
        texto += QStringLiteral(" No se pudo escribir el diario (%1): el deshacer se detuvo.")
                     .arg(diario.Error());
    // A killed run's journal lacks the group it committed last: those vouchers are not
    // undone, and nothing here can tell which they are.
    const bool cortada = !elegida->cerrada;
    if (cortada)
        texto += QStringLiteral(
            " El diario de la corrida no está cerrado (la corrida se cortó): los remitos del "
            "último grupo que confirmó pueden faltar en él, y sus movimientos quedan en "
            "V_MV_STOCK; revíselos.");
    // A damaged line hides its vouchers from the undo: they stay, and the undo says so.
    if (ilegibles > 0)
        texto += QStringLiteral(
                     " %1 línea(s) del diario no se pudieron leer: sus remitos no se deshicieron "
                     "y sus movimientos quedan en V_MV_STOCK; revise %2.")
                     .arg(ilegibles)
                     .arg(elegida->ruta);
    // The callback holds avisos by reference, and datos belongs to sistema and outlives this
    // function, so it is removed before avisos goes away.
    datos.AlEsperar({});
    avisos.MuestraEstado(QString());
    const Totales& t = deshacer.Resultado();
    if (!opciones.simular) {
        QJsonObject fin{{QStringLiteral("remitos"), t.borrados},
                        {QStringLiteral("movimientos"), t.movimientos},
                        {QStringLiteral("ausentes"), t.ausentes},
                        {QStringLiteral("conservados"), t.conservados},
                        {QStringLiteral("fallas"), t.fallas}};
        if (interrumpido)
            fin.insert(QStringLiteral("interrumpida"), NombreDeSenal(Interrupcion::Senal()));
        diario.Cierra(fin, false);
    }
    bool salidaPerdida = false;
    // The printed statements may still be in the buffer, so a full disk can show up as late as
    // this flush; ferror also catches an earlier write that failed.
    if (opciones.simular) salidaPerdida = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (salidaPerdida)
        texto += QStringLiteral(" No se pudo escribir la salida: se perdió lo que mostraba.");
    avisos.Avisa(texto);
    // An interruption decides the exit code ahead of failures, which the text above has already
    // told.
    if (interrumpido) return Interrupcion::CodigoDeSalida(Interrupcion::Senal());
    // ausentes is left out on purpose of the result: vouchers whose movements are already gone
    // need no further work, so undoing the same run twice can still end in Bien.
    return t.conservados > 0 || t.fallas > 0 || perdida || diario.Fallo() || salidaPerdida ||
                   cortada || ilegibles > 0 || avisos.ErroresInformados() > 0
               ? CodigoSalida::ConFallas
               : CodigoSalida::Bien;
}
