#include "components/ClsUtil.h"

#include <QStringDecoder>
#include <charconv>
#include <limits>

#include "components/Interlocutor.h"
#include "components/soporte/ErrorSistema.h"

namespace {

// Marks an encoded credential, so that hand-written INI values pass Decodifica untouched.
constexpr QLatin1StringView kMarcaCodificado("~k1~");
// Applied in turn to the bytes by Codifica and Decodifica alike; changing it, or its length of 4,
// makes values already stored unreadable.
constexpr unsigned char kClave[] = {0x5A, 0x3C, 0xA7, 0x19};
// Tied to the 10000.0 that ANumero divides by at the end; the two must change together.
constexpr int kDecimales = 4;

bool EsDigito(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The leading number of a text, split into its digits and the position of the decimal point
// among them (which may lie outside them after an exponent).
struct NumeroLeido {
    bool negativo = false;
    QString digitos;
    // Counts the digits before the point: "12.5" gives digits "125" and position 2, while "5e-3"
    // gives "5" and 1 - 3 = -2.
    qint64 posicionPunto = 0;
};

NumeroLeido LeeNumero(const QString& texto) {
    NumeroLeido n;
    qsizetype i = 0;
    const qsizetype largo = texto.size();
    while (i < largo && texto.at(i).isSpace()) ++i;
    if (i < largo && (texto.at(i) == u'+' || texto.at(i) == u'-'))
        n.negativo = texto.at(i++) == u'-';

    // "," is the decimal point only when the number itself has no ".".
    qsizetype fin = i;
    // The whole run of digits and separators is scanned before choosing the separator. "1,5" reads
    // as 1.5, but in "1,234.5" the "." wins, so reading stops at the comma and gives 1.
    bool hayPunto = false;
    while (fin < largo &&
           (EsDigito(texto.at(fin)) || texto.at(fin) == u'.' || texto.at(fin) == u',')) {
        hayPunto = hayPunto || texto.at(fin) == u'.';
        ++fin;
    }
    const QChar separador = hayPunto ? u'.' : u',';

    while (i < largo && EsDigito(texto.at(i))) n.digitos.append(texto.at(i++));
    n.posicionPunto = n.digitos.size();
    if (i < largo && texto.at(i) == separador) {
        ++i;
        while (i < largo && EsDigito(texto.at(i))) n.digitos.append(texto.at(i++));
    }
    if (n.digitos.isEmpty()) return n;

    if (i < largo && (texto.at(i) == u'e' || texto.at(i) == u'E')) {
        qsizetype j = i + 1;
        bool expNegativo = false;
        if (j < largo && (texto.at(j) == u'+' || texto.at(j) == u'-'))
            expNegativo = texto.at(j++) == u'-';
        // An "e" without digits after it is not an exponent and is ignored, so "2e" reads as 2.
        if (j < largo && EsDigito(texto.at(j))) {
            qint64 exponente = 0;
            // Saturated: any exponent this large already overflows or rounds to zero.
            for (; j < largo && EsDigito(texto.at(j)); ++j)
                exponente = qMin<qint64>(exponente * 10 + texto.at(j).digitValue(), 1000000);
            n.posicionPunto += expNegativo ? -exponente : exponente;
        }
    }
    return n;
}

[[noreturn]] void Desborda(const QString& texto) {
    throw ErrorSistema(
        NroError::Desbordamiento,
        QStringLiteral("Desbordamiento: el número de \"%1\" no cabe").arg(texto.left(60)),
        QStringLiteral("ClsUtil.ANumero"));
}

}  // namespace

double ClsUtil::ANumero(const QString& texto) const {
    NumeroLeido n = LeeNumero(texto);
    // Leading zeros go, and the point moves with them, so they do not count toward the range
    // check. "0.05" becomes digit "5" with position -1, which makes 3 scaled digits: 500, that is
    // 0.05.
    qsizetype ceros = 0;
    while (ceros < n.digitos.size() && n.digitos.at(ceros) == u'0') ++ceros;
    n.digitos.remove(0, ceros);
    n.posicionPunto -= ceros;
    if (n.digitos.isEmpty()) return 0.0;

    // Digits that make the whole part of the value scaled by 10^4, computed exactly from the
    // text so that no binary rounding creeps in before the fixed-point rounding.
    const qint64 enteros = n.posicionPunto + kDecimales;
    // Nineteen decimal digits always fit in a quint64, so the loop below cannot wrap; the exact
    // limit is checked after rounding.
    if (enteros > 19) Desborda(texto);
    const qint64 largo = n.digitos.size();
    quint64 escalado = 0;
    for (qint64 k = 0; k < enteros; ++k)
        escalado = escalado * 10 + (k < largo ? n.digitos.at(k).digitValue() : 0);

    // The first dropped digit decides, and an exact half goes to the even neighbour: "12.34565"
    // stays at 123456 and gives 12.3456, while "12.34575" goes from 123457 to 123458. When enteros
    // is negative the value is under a tenth of the last decimal, so zero stands.
    if (enteros >= 0 && enteros < largo) {
        const int primero = n.digitos.at(enteros).digitValue();
        bool restoNoNulo = false;
        for (qint64 k = enteros + 1; k < largo && !restoNoNulo; ++k)
            restoNoNulo = n.digitos.at(k) != u'0';
        const bool sube = primero > 5 || (primero == 5 && (restoNoNulo || (escalado & 1)));
        if (sube) ++escalado;
    }

    // The negative side of a qint64 reaches one unit further than the positive side.
    const quint64 maximo =
        static_cast<quint64>(std::numeric_limits<qint64>::max()) + (n.negativo ? 1 : 0);
    if (escalado > maximo) Desborda(texto);
    if (escalado == 0) return 0.0;
    // Negated while still unsigned, because the lowest qint64 has no positive counterpart to
    // negate.
    const qint64 conSigno =
        n.negativo ? static_cast<qint64>(0 - escalado) : static_cast<qint64>(escalado);
    return static_cast<double>(conSigno) / 10000.0;
}

QVariant ClsUtil::ATexto(const QVariant& valor) const {
    if (!valor.isValid() || valor.isNull()) return QStringLiteral("");
    const int tipo = valor.typeId();
    if (tipo == QMetaType::Double || tipo == QMetaType::Float) {
        // Shortest text that reads back to the same number, with "." whatever the locale.
        char buffer[64];
        // A float keeps its own overload; widened to double, 0.1f would print as
        // 0.10000000149011612.
        const auto r = tipo == QMetaType::Float
                           ? std::to_chars(buffer, buffer + sizeof buffer, valor.toFloat())
                           : std::to_chars(buffer, buffer + sizeof buffer, valor.toDouble());
        return QString::fromLatin1(buffer, r.ptr - buffer);
    }
    const QString texto = valor.toString();
    return texto.isNull() ? QStringLiteral("") : texto;
}

QString ClsUtil::QuitaCaracter(const QString& texto, const QVariant& caracter) const {
    const QString quitar = caracter.toString();
    if (quitar.isEmpty()) return texto;
    QString resultado = texto;
    return resultado.remove(quitar, Qt::CaseSensitive);
}

void ClsUtil::Inicializa(QObject* ventana, const QVariant& /*modo*/) {
    // Only an interlocutor that came from the previous window is dropped. One set through
    // FijaInterlocutor survives unless the new window is itself an Interlocutor.
    if (interlocutorEsVentana_) {
        interlocutor_ = nullptr;
        interlocutorEsVentana_ = false;
    }
    ventana_ = ventana;
    if (auto* quien = dynamic_cast<Interlocutor*>(ventana)) {
        interlocutor_ = quien;
        interlocutorEsVentana_ = true;
    }
}

Interlocutor* ClsUtil::ElInterlocutor() const {
    // The QPointer clears itself when the window is destroyed, while the raw interlocutor_ would
    // dangle. One set through FijaInterlocutor has no such check, so its owner must keep it alive
    // or replace it.
    if (interlocutorEsVentana_ && ventana_.isNull()) return nullptr;
    return interlocutor_;
}

qint16 ClsUtil::ReportaError(const ErrorSistema& error, const QString& procedimiento) {
    Interlocutor* quien = ElInterlocutor();
    if (!quien) return Respuesta::Abortar;
    const qint16 respuesta = quien->PreguntaError(error, procedimiento);
    if (respuesta == Respuesta::Reintentar || respuesta == Respuesta::Ignorar) return respuesta;
    return Respuesta::Abortar;
}

// Each UTF-8 byte is XORed and written as two hex digits: "A" is 0x41, 0x41 ^ 0x5A is 0x1B, and
// the result is "~k1~1B".
QString ClsUtil::Codifica(const QString& texto) const {
    QByteArray bytes = texto.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ kClave[i % 4]);
    return kMarcaCodificado + QString::fromLatin1(bytes.toHex().toUpper());
}

QString ClsUtil::Decodifica(const QString& texto) const {
    if (!texto.startsWith(kMarcaCodificado)) return texto;
    const QString hex = texto.mid(kMarcaCodificado.size());
    if (hex.size() % 2 != 0) return texto;
    // Checked by hand because fromHex skips invalid characters silently and would yield altered
    // bytes instead of a refusal.
    for (QChar c : hex)
        if (!EsDigito(c) && !(c >= u'A' && c <= u'F') && !(c >= u'a' && c <= u'f')) return texto;
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ kClave[i % 4]);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString claro = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 cannot have come from Codifica, so the text is returned as it
    // arrived.
    return utf8.hasError() ? texto : claro;
}

QString ClsUtil::AgregaBarra(const QString& ruta) const {
    if (ruta.isEmpty()) return QStringLiteral("./");
    QString resultado = ruta;
    while (resultado.size() > 1 && resultado.endsWith(u"//")) resultado.chop(1);
    if (!resultado.endsWith(u'/')) resultado.append(u'/');
    return resultado;
}
