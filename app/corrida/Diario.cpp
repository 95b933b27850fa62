/*
 * Keeps a run's record as lines of JSON, formed while the vouchers are still uncommitted and
 * written only after their commit. Agrega turns a voucher into bytes held by its group, without
 * touching the file; Confirmados later hands those bytes to Escribe, the single path to the disk.
 * The first failure latches fallo_, after which nothing more is written until Prepara resets the
 * object. Prepara or Abre must come first and Cierra last. Valores reads a stored movement back
 * into values, undoing what AgregaFila and Fila produce.
 */
#include "app/corrida/Diario.h"

#include <unistd.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <cmath>

#include "app/corrida/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/datos/LiteralSql.h"
#include "components/soporte/ErrorSistema.h"

namespace {

// Compact JSON holds no raw line breaks, and those inside strings are escaped, so the one added
// here ends the record.
QByteArray Linea(const QJsonObject& registro) {
    return QJsonDocument(registro).toJson(QJsonDocument::Compact) + '\n';
}

// Integers stay 64-bit instead of passing through double, which would turn 9007199254740993 into
// 9007199254740992. The type cases match those of AgregaValor, so both ways of writing a movement
// agree.
QJsonValue ComoJson(const QVariant& valor) {
    if (valor.isNull()) return QJsonValue::Null;
    switch (valor.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            return QJsonValue(valor.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return QJsonValue(valor.toDouble());
        default:
            return QJsonValue(valor.toString());
    }
}

// The value as the database reads its literal; a value that was written had one.
QVariant Leido(const QVariant& valor, qsizetype columna) {
    // A value whose literal cannot be read goes in as it came, so the row keeps one entry per
    // column and later ones do not shift.
    try {
        return ValorDeLiteral(valor, SentenciasRemito::kDelimitadores.value(columna));
    } catch (const ErrorSistema&) {
        return valor;
    }
}

// JSON text of a string: quotes, backslashes and control characters escaped. Most texts
// need none, and go in whole.
void AgregaTexto(QByteArray& destino, const QString& texto) {
    const QByteArray utf8 = texto.toUtf8();
    destino += '"';
    // Start of the stretch not yet copied. For a"b the quote at i = 1 copies a, sets desde to 2
    // and adds the escaped quote; the append after the loop copies b.
    qsizetype desde = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters; é is two such bytes.
        const auto u = static_cast<unsigned char>(c);
        if (c != '"' && c != '\\' && u >= 0x20) continue;
        destino.append(utf8.constData() + desde, i - desde);
        desde = i + 1;
        if (u < 0x20) {
            destino += QByteArrayLiteral("\\u00");
            destino += QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            destino += '\\';
            destino += c;
        }
    }
    destino.append(utf8.constData() + desde, utf8.size() - desde);
    destino += '"';
}

void AgregaValor(QByteArray& destino, const QVariant& valor) {
    if (!valor.isValid() || valor.isNull()) {
        destino += "null";
        return;
    }
    switch (valor.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            destino += QByteArray::number(valor.toLongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            // The shortest form that reads back as the same double: 0.1 is written 0.1, with a
            // point whatever the locale.
            const double d = valor.toDouble();
            // JSON has no NaN nor infinity; neither has an SQL literal, so none was written.
            destino += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest)
                                        : QByteArray("null");
            return;
        }
        case QMetaType::QString:
            AgregaTexto(destino, *static_cast<const QString*>(valor.constData()));
            return;
        default:
            AgregaTexto(destino, valor.toString());
    }
}

// One movement as a JSON array of its values, in the columns' order the first line names.
// Built as text: a run writes one per movement, and a document per row would cost more
// than the write.
void AgregaFila(QByteArray& destino, const QVariantList& valores) {
    const qsizetype columnas = SentenciasRemito::kColumnasMovimiento.size();
    destino += '[';
    for (qsizetype i = 0; i < columnas && i < valores.size(); ++i) {
        if (i > 0) destino += ',';
        AgregaValor(destino, Leido(valores[i], i));
    }
    destino += ']';
}

}  // namespace

QString Diario::Ahora() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The isFile check comes before the canonical path because that path is empty for a file that does
// not exist, which would lose the name.
void Diario::Identifica(const ClsDatos& datos, Encabezado& e) {
    e.servidor = datos.Servidor().trimmed();
    e.base = datos.BaseDeDatos().trimmed();
    // One file reached by different paths is one database.
    if (e.servidor.isEmpty() && QFileInfo(e.base).isFile())
        e.base = QFileInfo(e.base).canonicalFilePath();
    e.usuario = datos.Usuario();
}

// Closing here adds no "fin" line; only Cierra writes it.
Diario::~Diario() {
    if (archivo_.isOpen()) archivo_.close();
}

void Diario::Prepara(const QString& carpeta, const Encabezado& e) {
    // The window's run keeps one journal object for every run it makes.
    if (archivo_.isOpen()) archivo_.close();
    fallo_ = creado_ = false;
    remitos_ = movimientos_ = 0;
    error_.clear();
    carpeta_ = carpeta;
    encabezado_ = e;
    inicio_ = QDateTime::currentDateTimeUtc();
    // The start instant in UTC names the run: 1 March 2003 at 12:00:00.007 gives
    // 20030301-120000-007.
    id_ = inicio_.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    preparado_ = true;
}

bool Diario::Abre(const QString& carpeta, const Encabezado& e) {
    Prepara(carpeta, e);
    return Crea();
}

bool Diario::Crea() {
    // Cleared before trying, so one Prepara leads to one creation at most, whether or not it
    // succeeds.
    preparado_ = false;
    const QString base = id_;
    // Two runs started in the same millisecond each get a file of their own.
    for (int n = 1; n <= 100; ++n) {
        id_ = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        archivo_.setFileName(carpeta_ + kPrefijo + id_ + kExtension);
        // NewOnly refuses an existing file, so no journal is overwritten. If the open fails and
        // the file exists, the name is taken and the next suffix is tried (-2, -3); if it does not
        // exist, the cause is another and a new name would not help.
        if (archivo_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
        if (!archivo_.exists()) break;
    }
    if (!archivo_.isOpen()) {
        error_ = archivo_.errorString();
        fallo_ = true;
        return false;
    }
    const Encabezado& e = encabezado_;
    QJsonObject r{{QStringLiteral("tipo"), e.tipo},
                  {QStringLiteral("formato"), kFormato},
                  {QStringLiteral("id"), id_},
                  {QStringLiteral("inicio"), inicio_.toString(Qt::ISODateWithMs)},
                  {QStringLiteral("servidor"), e.servidor},
                  {QStringLiteral("base"), e.base},
                  {QStringLiteral("usuario"), e.usuario},
                  {QStringLiteral("programa"), QStringLiteral("remitos-stock")},
                  {QStringLiteral("version"), QStringLiteral(REMITOS_VERSION)},
                  {QStringLiteral("tabla"), SentenciasRemito::kTablaMovimientos},
                  {QStringLiteral("columnas"),
                   QJsonArray::fromStringList(SentenciasRemito::kColumnasMovimiento)}};
    if (!e.corte.isEmpty()) r.insert(QStringLiteral("corte"), e.corte);
    if (!e.deshace.isEmpty()) r.insert(QStringLiteral("deshace"), e.deshace);
    Escribe(Linea(r));
    // A file without its first line would name neither its database nor its columns, so it is
    // removed.
    if (fallo_) {
        archivo_.close();
        archivo_.remove();
        return false;
    }
    creado_ = true;
    return true;
}

// Being called with no file open counts as a failure too. After Prepara alone, only Confirmados
// creates the file; Anota does not.
void Diario::Escribe(const QByteArray& lineas) {
    if (!archivo_.isOpen() || fallo_) {
        fallo_ = true;
        return;
    }
    // One write per commit, unbuffered, so that the lines reach the file together; a short
    // write is cut off again. Only a kill inside that write can leave a last line without its
    // line break, which readers pass over.
    const qint64 antes = archivo_.pos();
    // The order matters: fdatasync covers only what has already left the program, and a failed
    // step skips those after it.
    if (archivo_.write(lineas) != lineas.size() || !archivo_.flush() ||
        ::fdatasync(archivo_.handle()) != 0) {
        fallo_ = true;
        error_ = archivo_.errorString();
        archivo_.resize(antes);
    }
}

QJsonArray Diario::Fila(const QVariantList& valores) {
    QJsonArray fila;
    const qsizetype columnas = SentenciasRemito::kColumnasMovimiento.size();
    for (qsizetype i = 0; i < columnas && i < valores.size(); ++i)
        fila.append(ComoJson(Leido(valores[i], i)));
    return fila;
}

QVariantList Diario::Valores(const QJsonValue& fila) {
    QVariantList valores;
    const QStringList& columnas = SentenciasRemito::kColumnasMovimiento;
    // Journals of format 1 kept each movement as an object by column name.
    const QJsonArray arreglo = fila.toArray();
    const QJsonObject objeto = fila.toObject();
    for (qsizetype i = 0; i < columnas.size(); ++i) {
        // A short array or an absent name gives undefined, read as null below, so the result has
        // one value per column.
        const QJsonValue v = fila.isArray() ? arreglo.at(i) : objeto.value(columnas[i]);
        // JSON has a single number type: 3.0 is written as 3 and comes back as the integer 3. For
        // 12.5 toInteger gives 0, the comparison fails and it stays a double.
        if (v.isNull() || v.isUndefined())
            valores << QVariant();
        else if (v.isDouble() && v.toDouble() == double(v.toInteger()))
            valores << QVariant(v.toInteger());
        else if (v.isDouble())
            valores << QVariant(v.toDouble());
        else
            valores << QVariant(v.toString());
    }
    return valores;
}

void Diario::Agrega(EscritosDelGrupo& escritos, const QString& remito,
                    const std::vector<QVariantList>& filas) const {
    if (filas.empty()) return;
    QByteArray& lineas = escritos.lineas;
    const QVariantList& primera = filas.front();
    lineas += QByteArrayLiteral("{\"tipo\":\"remito\",\"remito\":");
    AgregaTexto(lineas, remito);
    lineas += QByteArrayLiteral(",\"tc\":");
    // The voucher's three identifying fields come from the first three columns of its first row.
    AgregaValor(lineas, Leido(primera.value(0), 0));
    lineas += QByteArrayLiteral(",\"idcomprobante\":");
    AgregaValor(lineas, Leido(primera.value(1), 1));
    lineas += QByteArrayLiteral(",\"idcomplemento\":");
    AgregaValor(lineas, Leido(primera.value(2), 2));
    lineas += QByteArrayLiteral(",\"movimientos\":[");
    for (size_t k = 0; k < filas.size(); ++k) {
        if (k > 0) lineas += ',';
        AgregaFila(lineas, filas[k]);
    }
    lineas += QByteArrayLiteral("]}\n");
    ++escritos.remitos;
    escritos.movimientos += static_cast<qsizetype>(filas.size());
}

// The counts grow only once the lines are on the disk, so ProcesoRemitos can subtract them: 10
// vouchers completed and 7 counted here leave 3 without journal.
void Diario::Confirmados(const EscritosDelGrupo& escritos) {
    if (escritos.lineas.isEmpty() || fallo_) return;
    if (preparado_ && !Crea()) return;
    Escribe(escritos.lineas);
    if (fallo_) return;
    remitos_ += escritos.remitos;
    movimientos_ += escritos.movimientos;
}

// These lines do not add to remitos_, so Cierra with borrarVacio removes a journal that holds
// nothing else.
void Diario::Anota(const QJsonObject& registro) {
    Escribe(Linea(registro));
}

void Diario::Anota(const std::vector<QJsonObject>& registros) {
    if (registros.empty()) return;
    QByteArray lineas;
    for (const QJsonObject& r : registros) lineas += Linea(r);
    Escribe(lineas);
}

void Diario::Cierra(QJsonObject resultado, bool borrarVacio) {
    if (!archivo_.isOpen()) return;
    // After a failed write the file stays even with no voucher counted.
    if (borrarVacio && remitos_ == 0 && !fallo_) {
        archivo_.close();
        archivo_.remove();
        creado_ = false;
        return;
    }
    resultado.insert(QStringLiteral("tipo"), QStringLiteral("fin"));
    resultado.insert(QStringLiteral("fin"), Ahora());
    // The caller's own counts win; these fill in only what it left out.
    if (!resultado.contains(QStringLiteral("remitos")))
        resultado.insert(QStringLiteral("remitos"), remitos_);
    if (!resultado.contains(QStringLiteral("movimientos")))
        resultado.insert(QStringLiteral("movimientos"), movimientos_);
    // After an earlier failure this writes nothing, and the journal ends without its "fin" line.
    Escribe(Linea(resultado));
    archivo_.close();
}
