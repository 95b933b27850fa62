#include "components/datos/LiteralSql.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "components/soporte/ErrorSistema.h"

namespace {

ErrorSistema SinLiteral(const QVariant& valor, const QString& delimitador) {
    // A text where a number goes (an empty field of an imported file, a word): said as such.
    if (delimitador == u"@" && valor.typeId() == QMetaType::QString) {
        QString texto = valor.toString().simplified();
        if (texto.size() > 40) texto = texto.left(37) + QStringLiteral("...");
        return ErrorSistema(NroError::TiposIncompatibles,
                            QStringLiteral("El texto \"%1\" no es un número").arg(texto),
                            QStringLiteral("ClsDatos.FormatoSQL"));
    }
    return ErrorSistema(NroError::TiposIncompatibles,
                        QStringLiteral("El valor de tipo %1 no tiene literal con el delimitador %2")
                            .arg(QString::fromLatin1(valor.typeName()), delimitador),
                        QStringLiteral("ClsDatos.FormatoSQL"));
}

template <typename T>
void Numero(QString& destino, T x, const QVariant& valor) {
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(x)) throw SinLiteral(valor, QStringLiteral("@"));
    }
    char buffer[64];
    // Shortest text that reads back as the same binary value, "." whatever the locale.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
    destino.append(QLatin1StringView(buffer, r.ptr - buffer));
}

// A numeric text as exact decimal drivers deliver it: sign, digits, point, exponent.
bool EsTextoNumerico(QStringView t) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digitos = [&] {
        const qsizetype desde = i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') ++i;
        return i - desde;
    };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype cifras = digitos();
    if (i < n && t[i] == u'.') {
        ++i;
        cifras += digitos();
    }
    if (cifras == 0) return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
        if (digitos() == 0) return false;
    }
    return i == n;
}

void AgregaNumero(QString& destino, const QVariant& valor) {
    switch (valor.typeId()) {
        case QMetaType::Bool:
            destino.append(valor.toBool() ? u'1' : u'0');
            return;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return Numero(destino, valor.toLongLong(), valor);
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return Numero(destino, valor.toULongLong(), valor);
        case QMetaType::Float:
            return Numero(destino, valor.toFloat(), valor);
        case QMetaType::Double:
            return Numero(destino, valor.toDouble(), valor);
        case QMetaType::QString: {
            QStringView texto =
                QStringView(*static_cast<const QString*>(valor.constData())).trimmed();
            if (!EsTextoNumerico(texto)) throw SinLiteral(valor, QStringLiteral("@"));
            if (texto.startsWith(u'+')) texto = texto.mid(1);
            destino.append(texto);
            return;
        }
        default:
            throw SinLiteral(valor, QStringLiteral("@"));
    }
}

// Appends the text with every quote doubled, and every backslash too when doblaBarras.
void AgregaDoblando(QString& destino, QStringView texto, bool doblaBarras) {
    qsizetype desde = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == u'\'' || (doblaBarras && c == u'\\')) {
            destino.append(texto.mid(desde, i - desde + 1));
            destino.append(c);
            desde = i + 1;
        }
    }
    destino.append(texto.mid(desde));
}

// A backslash right before a line break joins the lines inside an N'...' literal: the
// literal is closed after the backslash and another one begins with the line break.
void AgregaNacional(QString& destino, QStringView texto) {
    destino.append(QLatin1StringView("N'"));
    qsizetype desde = 0;
    for (qsizetype i = 0; i + 1 < texto.size(); ++i) {
        if (texto[i] == u'\\' && (texto[i + 1] == u'\n' || texto[i + 1] == u'\r')) {
            AgregaDoblando(destino, texto.mid(desde, i - desde + 1), false);
            destino.append(QLatin1StringView("' + N'"));
            desde = i + 1;
        }
    }
    AgregaDoblando(destino, texto.mid(desde), false);
    destino.append(u'\'');
}

void AgregaEntrecomillado(QString& destino, QStringView texto, const ReglasLiterales& reglas) {
    if (texto.contains(QChar(u'\0')))
        throw ErrorSistema(
            NroError::ArgumentoInvalido,
            QStringLiteral("Un texto con el carácter NUL no puede ir en una sentencia"),
            QStringLiteral("ClsDatos.FormatoSQL"));
    const bool barras = texto.contains(u'\\');
    switch (reglas.texto) {
        case EstiloDeTexto::Nacional:
            return AgregaNacional(destino, texto);
        case EstiloDeTexto::EscapesE:
            // An escape-string literal keeps a backslash in data a backslash.
            if (barras) destino.append(u'E');
            break;
        case EstiloDeTexto::Comillas:
        case EstiloDeTexto::Barras:
            break;
    }
    destino.append(u'\'');
    AgregaDoblando(destino, texto, barras && reglas.texto != EstiloDeTexto::Comillas);
    destino.append(u'\'');
}

// yyyy-MM-dd[ HH:mm:ss[.zzz]] written directly: a run writes the voucher's date in every
// movement, and Qt's formatter reads its format string each time. Outside years 1 to 9999
// (or for an invalid value) Qt's own text stands.
bool TextoIso(QString& texto, const QDate& dia, const QTime* hora, bool conT) {
    if (!dia.isValid() || dia.year() < 1 || dia.year() > 9999 || (hora && !hora->isValid()))
        return false;
    char b[32];
    int n = std::snprintf(b, sizeof b, "%04d-%02d-%02d", dia.year(), dia.month(), dia.day());
    if (hora) {
        n += std::snprintf(b + n, sizeof b - n, "%c%02d:%02d:%02d", conT ? 'T' : ' ', hora->hour(),
                           hora->minute(), hora->second());
        if (hora->msec()) n += std::snprintf(b + n, sizeof b - n, ".%03d", hora->msec());
    }
    texto = QString::fromLatin1(b, n);
    return true;
}

QString TextoDeFecha(const QVariant& valor, bool conT) {
    QString rapido;
    if (valor.typeId() == QMetaType::QDate && TextoIso(rapido, valor.toDate(), nullptr, conT))
        return rapido;
    if (valor.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = valor.toDateTime();
        const QTime hora = dt.time();
        if (TextoIso(rapido, dt.date(), &hora, conT)) return rapido;
    }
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
            if (conT)
                return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                    : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        default:
            return {};
    }
}

}  // namespace

void AgregaLiteralSql(QString& destino, const QVariant& valor, const QString& delimitador,
                      const ReglasLiterales& reglas) {
    if (!valor.isValid() || valor.isNull()) {
        destino.append(QLatin1StringView("NULL"));
        return;
    }
    if (delimitador == u"@") return AgregaNumero(destino, valor);
    if (delimitador != u"'")
        throw ErrorSistema(NroError::ArgumentoInvalido,
                           QStringLiteral("Delimitador no admitido: %1").arg(delimitador),
                           QStringLiteral("ClsDatos.FormatoSQL"));
    switch (valor.typeId()) {
        case QMetaType::QString:
            return AgregaEntrecomillado(destino, *static_cast<const QString*>(valor.constData()),
                                        reglas);
        case QMetaType::QChar: {
            const QChar c = valor.toChar();
            return AgregaEntrecomillado(destino, QStringView(&c, 1), reglas);
        }
        case QMetaType::QByteArray:
            throw SinLiteral(valor, delimitador);
        default:
            break;
    }
    // ISO-8601 dates and times are read the same under every date-format setting.
    const QString fecha = TextoDeFecha(valor, reglas.fechaConT);
    if (!fecha.isEmpty()) {
        destino.append(u'\'').append(fecha).append(u'\'');
        return;
    }
    if (!valor.canConvert<double>() || valor.typeId() == QMetaType::QVariantList)
        throw SinLiteral(valor, delimitador);
    destino.append(u'\'');
    AgregaNumero(destino, valor);
    destino.append(u'\'');
}

QString LiteralSql(const QVariant& valor, const QString& delimitador,
                   const ReglasLiterales& reglas) {
    QString literal;
    AgregaLiteralSql(literal, valor, delimitador, reglas);
    return literal;
}

namespace {

// The number a bare numeric literal denotes, as an engine reads its digits.
QVariant NumeroDeTexto(const QString& texto) {
    bool entero = false;
    const qlonglong n = texto.toLongLong(&entero);
    if (entero) return QVariant(n);
    const QByteArray digitos = texto.toLatin1();
    double d = 0;
    const auto r = std::from_chars(digitos.constData(), digitos.constData() + digitos.size(), d);
    if (r.ec == std::errc() && r.ptr == digitos.constData() + digitos.size()) return QVariant(d);
    return QVariant(texto.toDouble());
}

// What the literal of a finite double or float denotes: its shortest digits read back as the
// same value, an integer where they have neither point nor exponent (1.0 is written 1).
template <typename T>
QVariant NumeroDeDigitos(T x) {
    char b[64];
    const auto escrito = std::to_chars(b, b + sizeof b, x);
    if (std::find_if(b, escrito.ptr, [](char c) { return c == '.' || c == 'e'; }) == escrito.ptr) {
        qlonglong n = 0;
        const auto r = std::from_chars(b, escrito.ptr, n);
        if (r.ec == std::errc() && r.ptr == escrito.ptr) return QVariant(n);
    }
    double d = 0;
    std::from_chars(b, escrito.ptr, d);
    return QVariant(d);
}

}  // namespace

QVariant ValorDeLiteral(const QVariant& valor, const QString& delimitador) {
    if (!valor.isValid() || valor.isNull()) return QVariant();
    if (delimitador == u"'") {
        switch (valor.typeId()) {
            case QMetaType::QString: {
                const QString& t = *static_cast<const QString*>(valor.constData());
                if (t.contains(QChar(u'\0'))) LiteralSql(valor, delimitador);  // raises
                return valor;
            }
            case QMetaType::QChar:
                return QVariant(QString(valor.toChar()));
            default: {
                // Quotes off the literal: what is left is exactly the quoted text.
                const QString literal = LiteralSql(valor, delimitador);
                return QVariant(literal.mid(1, literal.size() - 2));
            }
        }
    }
    switch (valor.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return QVariant(valor.toLongLong());
        case QMetaType::Bool:
            return QVariant(qlonglong(valor.toBool() ? 1 : 0));
        case QMetaType::Double: {
            const double d = valor.toDouble();
            if (!std::isfinite(d)) LiteralSql(valor, delimitador);  // raises
            // A fraction's shortest digits read back as d itself; a whole number is written
            // as an integer unless its exponent form is shorter (1e+06).
            if (d != std::trunc(d) || std::fabs(d) >= 9007199254740992.0) return QVariant(d);
            const qlonglong n = static_cast<qlonglong>(d);
            char b[24];
            const auto fin = std::to_chars(b, b + sizeof b, n < 0 ? -n : n).ptr;
            const long cifras = fin - b;
            long ceros = 0;
            while (ceros < cifras - 1 && fin[-1 - ceros] == '0') ++ceros;
            const long mantisa = cifras - ceros;
            const long exponencial = mantisa + (mantisa > 1 ? 1 : 0) + 4;  // d.ddde+XX
            return exponencial < cifras ? QVariant(d) : QVariant(n == 0 ? 0LL : n);
        }
        case QMetaType::Float:
            if (!std::isfinite(valor.toFloat())) LiteralSql(valor, delimitador);  // raises
            return NumeroDeDigitos(valor.toFloat());
        default:
            // The literal's own digits: an unsigned beyond 64 signed bits, exact decimals as
            // text.
            return NumeroDeTexto(LiteralSql(valor, delimitador));
    }
}
