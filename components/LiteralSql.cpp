#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <charconv>
#include <cmath>

#include "components/ClsDatos.h"

namespace {

ErrorSistema SinLiteral(const QVariant& valor, const QString& delimitador) {
    return ErrorSistema(NroError::TiposIncompatibles,
                        QStringLiteral("El valor de tipo %1 no tiene literal con el delimitador %2")
                            .arg(QString::fromLatin1(valor.typeName()), delimitador),
                        QStringLiteral("ClsDatos.FormatoSQL"));
}

template <typename T>
QString Flotante(T x, const QVariant& valor) {
    if (!std::isfinite(x)) throw SinLiteral(valor, QStringLiteral("@"));
    char buffer[64];
    // Shortest text that reads back as the same binary value, "." whatever the locale.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

// A numeric text as exact decimal drivers deliver it: sign, digits, point, exponent.
bool EsTextoNumerico(const QString& texto) {
    static const QRegularExpression numero(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return numero.match(texto).hasMatch();
}

QString LiteralNumero(const QVariant& valor) {
    switch (valor.typeId()) {
        case QMetaType::Bool:
            return valor.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return QString::number(valor.toLongLong());
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return QString::number(valor.toULongLong());
        case QMetaType::Float:
            return Flotante(valor.toFloat(), valor);
        case QMetaType::Double:
            return Flotante(valor.toDouble(), valor);
        case QMetaType::QString: {
            QString texto = valor.toString().trimmed();
            if (!EsTextoNumerico(texto)) throw SinLiteral(valor, QStringLiteral("@"));
            if (texto.startsWith(u'+')) texto.remove(0, 1);
            return texto;
        }
        default:
            throw SinLiteral(valor, QStringLiteral("@"));
    }
}

QString Entrecomillado(const QString& texto, MotorBD motor, bool barrasLiterales) {
    if (texto.contains(QChar(u'\0')))
        throw ErrorSistema(
            NroError::ArgumentoInvalido,
            QStringLiteral("Un texto con el carácter NUL no puede ir en una sentencia"),
            QStringLiteral("ClsDatos.FormatoSQL"));
    QString cuerpo = texto;
    cuerpo.replace(u'\'', QStringLiteral("''"));
    // A server that reads backslashes as escapes gets an escape-string literal instead,
    // so a backslash in data stays a backslash.
    if (motor == MotorBD::Postgres && !barrasLiterales && cuerpo.contains(u'\\')) {
        cuerpo.replace(u'\\', QStringLiteral("\\\\"));
        return QStringLiteral("E'") + cuerpo + u'\'';
    }
    return u'\'' + cuerpo + u'\'';
}

QString TextoDeFecha(const QVariant& valor) {
    switch (valor.typeId()) {
        case QMetaType::QDate:
            return valor.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        case QMetaType::QTime: {
            const QTime t = valor.toTime();
            return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz")
                                       : QStringLiteral("HH:mm:ss"));
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = valor.toDateTime();
            return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        default:
            return {};
    }
}

}  // namespace

QString LiteralSql(const QVariant& valor, const QString& delimitador, MotorBD motor,
                   bool barrasLiterales) {
    if (!valor.isValid() || valor.isNull()) return QStringLiteral("NULL");
    if (delimitador == u"@") return LiteralNumero(valor);
    if (delimitador != u"'")
        throw ErrorSistema(NroError::ArgumentoInvalido,
                           QStringLiteral("Delimitador no admitido: %1").arg(delimitador),
                           QStringLiteral("ClsDatos.FormatoSQL"));
    // ISO-8601 dates and times are read the same under every date-format setting.
    const QString fecha = TextoDeFecha(valor);
    if (!fecha.isEmpty()) return u'\'' + fecha + u'\'';
    switch (valor.typeId()) {
        case QMetaType::QString:
            return Entrecomillado(valor.toString(), motor, barrasLiterales);
        case QMetaType::QChar:
            return Entrecomillado(QString(valor.toChar()), motor, barrasLiterales);
        case QMetaType::QByteArray:
            throw SinLiteral(valor, delimitador);
        default:
            if (valor.canConvert<double>() && valor.typeId() != QMetaType::QVariantList)
                return u'\'' + LiteralNumero(valor) + u'\'';
            throw SinLiteral(valor, delimitador);
    }
}
