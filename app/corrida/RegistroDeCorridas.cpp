/*
 * Reads run journals back from disk, one JSON object per line, and gives a list of runs, the
 * vouchers of one run or a printable table. The listing and the voucher walk share one line reader
 * and differ only in the callback they hand it. The list is built in two steps: each file is read
 * on its own, then the vouchers that undo journals report as gone are credited to the runs they
 * name. Nothing is kept between calls, so each call reads the files again.
 */
#include "app/corrida/RegistroDeCorridas.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <map>

namespace RegistroDeCorridas {

namespace {

// Each readable line of a journal, in order; the first must be its header. ilegibles, when
// given, counts the whole lines (ended by their line break) that are no record: a last line
// a kill cut short is not one of them.
template <typename Cada>
bool Recorre(const QString& ruta, Cada cada, qsizetype* ilegibles = nullptr) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) return false;
    while (!archivo.atEnd()) {
        const QByteArray linea = archivo.readLine();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(linea, &error);
        // A last line without its line break is still used if it parses; the break matters only
        // for the unreadable count. Valid JSON that is not an object, such as [1], counts as
        // unreadable, while a blank line does not.
        if (error.error == QJsonParseError::NoError && doc.isObject())
            cada(doc.object());
        else if (ilegibles && linea.endsWith('\n') && !linea.trimmed().isEmpty())
            ++*ilegibles;
    }
    return true;
}

// The server name matches in any case, the database name only exactly: "SRV" equals "srv", but
// "Ventas" is not "ventas".
bool EsLaBase(const QJsonObject& encabezado, const Diario::Encabezado& e) {
    return encabezado.value(QStringLiteral("servidor"))
                   .toString()
                   .compare(e.servidor, Qt::CaseInsensitive) == 0 &&
           encabezado.value(QStringLiteral("base")).toString() == e.base;
}

}  // namespace

std::vector<Registrada> De(const QString& carpeta, const Diario::Encabezado& e) {
    std::vector<Registrada> corridas;
    std::map<QString, QSet<QString>> deshechos;  // per run, its vouchers undone
    const QStringList archivos =
        QDir(carpeta).entryList({Diario::kPrefijo + u'*' + Diario::kExtension}, QDir::Files);
    for (const QString& nombre : archivos) {
        Registrada r;
        r.ruta = QDir(carpeta).filePath(nombre);
        bool primera = true, valida = false;
        // Set only while an undo's journal is read; it points at the set of the run that undo
        // names.
        QSet<QString>* quitados = nullptr;
        Recorre(r.ruta, [&](const QJsonObject& o) {
            const QString tipo = o.value(QStringLiteral("tipo")).toString();
            if (primera) {
                primera = false;
                valida = (tipo == u"corrida" || tipo == u"deshacer") && EsLaBase(o, e);
                r.tipo = tipo;
                r.id = o.value(QStringLiteral("id")).toString();
                r.inicio = o.value(QStringLiteral("inicio")).toString();
                r.deshace = o.value(QStringLiteral("deshace")).toString();
                // Several undos of one run fill the same set. An undo of another database leaves
                // at most an empty set here, because its later lines are skipped.
                if (tipo == u"deshacer") quitados = &deshechos[r.deshace];
                return;
            }
            if (!valida) return;
            if (tipo == u"remito" || tipo == u"borrado") {
                ++r.remitos;
                r.movimientos += o.value(QStringLiteral("movimientos")).toArray().size();
            }
            // A set, so a voucher counts once however often it is reported: if one undo deletes 5
            // vouchers and a second finds the same 5 absent, the run has 5 undone, not 10. The
            // separator keeps the two halves of the key apart.
            if (quitados && (tipo == u"borrado" || tipo == u"ausente"))
                quitados->insert(
                    o.value(QStringLiteral("remito")).toString() + u'\x1f' +
                    QString::number(o.value(QStringLiteral("idcomplemento")).toDouble()));
            // Without this line the run stays marked as not closed, which is how a killed run is
            // told apart.
            if (tipo == u"fin") {
                r.cerrada = true;
                r.interrumpida = o.value(QStringLiteral("interrumpida")).toString();
            }
        });
        // A file that cannot be opened or has no readable header leaves valida false and drops out
        // here.
        if (valida && !r.id.isEmpty()) corridas.push_back(r);
    }
    // Done after all files are read, because an undo's journal may come before or after its run's
    // in the listing. The cap keeps the count from exceeding the vouchers the run recorded.
    for (Registrada& r : corridas) {
        const auto it = deshechos.find(r.id);
        if (r.tipo == u"corrida" && it != deshechos.end())
            r.deshechos = std::min<qsizetype>(it->second.size(), r.remitos);
    }
    // Ids are the start's time, so the newest sort last.
    std::sort(corridas.begin(), corridas.end(), [](const Registrada& a, const Registrada& b) {
        return a.inicio != b.inicio ? a.inicio > b.inicio : a.id > b.id;
    });
    return corridas;
}

std::vector<Remito> Remitos(const QString& ruta, qsizetype* ilegibles) {
    std::vector<Remito> remitos;
    RecorreRemitos(
        ruta,
        [&](const Remito& r) {
            remitos.push_back(r);
            return true;
        },
        ilegibles);
    return remitos;
}

qsizetype RecorreRemitos(const QString& ruta, const std::function<bool(const Remito&)>& cada,
                         qsizetype* ilegibles) {
    qsizetype total = 0;
    bool sigue = true;
    // Recorre only adds to the counter, so it has to start at zero here.
    if (ilegibles) *ilegibles = 0;
    Recorre(
        ruta,
        [&](const QJsonObject& o) {
            if (o.value(QStringLiteral("tipo")).toString() != u"remito") return;
            const QJsonArray movimientos = o.value(QStringLiteral("movimientos")).toArray();
            if (movimientos.isEmpty()) return;
            ++total;
            // After cada answers false the file is still read to its end, so the total and the
            // unreadable count cover the whole journal. With 10 vouchers and a false on the third,
            // cada runs 3 times and the result is 10.
            if (!sigue) return;
            Remito r;
            r.remito = o.value(QStringLiteral("remito")).toString();
            for (const QJsonValue& fila : movimientos) r.filas.push_back(Diario::Valores(fila));
            sigue = cada(r);
        },
        ilegibles);
    return total;
}

QString Tabla(const std::vector<Registrada>& corridas) {
    QString texto = QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                        .arg(QStringLiteral("ID"), -22)
                        .arg(QStringLiteral("INICIO (UTC)"), -24)
                        .arg(QStringLiteral("TIPO"), -8)
                        .arg(QStringLiteral("REMITOS"), 8)
                        .arg(QStringLiteral("MOVIMIENTOS"), 11)
                        .arg(QStringLiteral("DESHECHA"));
    for (const Registrada& r : corridas) {
        QString estado;
        // Zero is tested before the full count, so a run that recorded no vouchers shows "no" and
        // not "sí". With 3 of 8 undone it shows "en parte (3 de 8 remitos)".
        if (r.tipo == u"deshacer")
            estado = QStringLiteral("(deshace %1)").arg(r.deshace);
        else if (r.deshechos == 0)
            estado = QStringLiteral("no");
        else if (r.deshechos >= r.remitos)
            estado = QStringLiteral("sí");
        else
            estado = QStringLiteral("en parte (%1 de %2 remitos)").arg(r.deshechos).arg(r.remitos);
        if (!r.cerrada)
            estado += QStringLiteral(", sin cerrar (cortada)");
        else if (!r.interrumpida.isEmpty())
            estado += QStringLiteral(", interrumpida por ") + r.interrumpida;
        // replace and remove edit the string in place, so they work on a copy of inicio.
        texto += QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                     .arg(r.id, -22)
                     .arg(QString(r.inicio).replace(u'T', u' ').remove(u'Z'), -24)
                     .arg(r.tipo, -8)
                     .arg(r.remitos, 8)
                     .arg(r.movimientos, 11)
                     .arg(estado);
    }
    return texto;
}

}  // namespace RegistroDeCorridas
