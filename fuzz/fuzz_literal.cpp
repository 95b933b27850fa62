// SQL literals read back by SQLite: a text literal must give back exactly its text and make
// one statement; a number literal must be exactly its number and read back as it (see Doble
// for SQLite's last digit); non-finite numbers have no literal. Also
// the FECHA collation must be an order: antisymmetric, reflexive and transitive.
// Byte 0 picks the case; the rest is the value.
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "components/datos/LiteralSql.h"
#include "components/datos/sqlite/FechaSqlite.h"
#include "components/soporte/ErrorSistema.h"

namespace {

[[noreturn]] void Falla(const char* que, const QString& literal) {
    std::fprintf(stderr, "fuzz_literal: %s\n  literal: %s\n", que,
                 literal.left(300).toUtf8().constData());
    std::abort();
}

sqlite3* Base() {
    static sqlite3* base = [] {
        sqlite3* b = nullptr;
        if (sqlite3_open(":memory:", &b) != SQLITE_OK) std::abort();
        return b;
    }();
    return base;
}

// Prepares "SELECT <lista>", which must be one whole statement giving one row of that many
// values. The statement stays for the caller to read; Termina finalizes it.
sqlite3_stmt* Selecciona(const QString& lista, int columnas = 1) {
    const QByteArray sql = (QStringLiteral("SELECT ") + lista).toUtf8();
    sqlite3_stmt* sentencia = nullptr;
    const char* resto = nullptr;
    if (sqlite3_prepare_v2(Base(), sql.constData(), static_cast<int>(sql.size()), &sentencia,
                           &resto) != SQLITE_OK)
        Falla(sqlite3_errmsg(Base()), lista);
    if (resto != sql.constData() + sql.size()) Falla("más de una sentencia", lista);
    if (sqlite3_column_count(sentencia) != columnas) Falla("otro número de columnas", lista);
    if (sqlite3_step(sentencia) != SQLITE_ROW) Falla("sin fila", lista);
    return sentencia;
}

void Termina(sqlite3_stmt* sentencia, const QString& literal) {
    if (sqlite3_step(sentencia) != SQLITE_DONE) Falla("más de una fila", literal);
    sqlite3_finalize(sentencia);
}

// Reads one quoted literal from i as a server does: '' is a quote; where backslashes are
// escapes, a backslash escapes the next character; in a national literal a backslash right
// before a line break joins the lines (both go). False when it is not a literal.
bool LeeUno(const QString& literal, qsizetype& i, bool escapes, bool nacional, QString& texto) {
    if (i >= literal.size() || literal[i++] != u'\'') return false;
    while (i < literal.size()) {
        const QChar c = literal[i];
        const QChar siguiente = i + 1 < literal.size() ? literal[i + 1] : QChar();
        if (c == u'\'') {
            if (siguiente != u'\'') {
                ++i;
                return true;
            }
            texto.append(c);
            i += 2;
        } else if (escapes && c == u'\\') {
            if (siguiente != u'\\' && siguiente != u'\'') return false;
            texto.append(siguiente);
            i += 2;
        } else if (nacional && c == u'\\' && (siguiente == u'\n' || siguiente == u'\r')) {
            i += siguiente == u'\r' && i + 2 < literal.size() && literal[i + 2] == u'\n' ? 3 : 2;
        } else {
            texto.append(c);
            ++i;
        }
    }
    return false;
}

// The whole literal as the server reads it under the style: E'' on a server whose
// backslashes are escapes only there, '' with backslash escapes everywhere, or national
// pieces N'' joined by " + ". False when it is not exactly that.
bool LeeComoServidor(const QString& literal, EstiloDeTexto estilo, QString& texto) {
    qsizetype i = 0;
    switch (estilo) {
        case EstiloDeTexto::Comillas:
            return LeeUno(literal, i, false, false, texto) && i == literal.size();
        case EstiloDeTexto::EscapesE: {
            const bool e = literal.startsWith(u'E');
            if (e) ++i;
            return LeeUno(literal, i, e, false, texto) && i == literal.size();
        }
        case EstiloDeTexto::Barras:
            return LeeUno(literal, i, true, false, texto) && i == literal.size();
        case EstiloDeTexto::Nacional:
            for (;;) {
                if (!literal.mid(i).startsWith(u'N')) return false;
                ++i;
                if (!LeeUno(literal, i, false, true, texto)) return false;
                if (i == literal.size()) return true;
                if (!literal.mid(i).startsWith(QStringLiteral(" + "))) return false;
                i += 3;
            }
    }
    return false;
}

void Texto(const QString& texto) {
    const QVariant valor(texto);
    const QString comilla = QStringLiteral("'");
    QString literal;
    try {
        literal = LiteralSql(valor, comilla);
    } catch (const ErrorSistema& e) {
        if (e.numero == NroError::ArgumentoInvalido && texto.contains(QChar(u'\0'))) return;
        Falla("error inesperado", e.descripcion);
    }
    if (texto.contains(QChar(u'\0'))) Falla("un NUL pasó al literal", literal);
    // Two literals side by side, the second appended in place as statements are built.
    QString lista = literal + u',';
    AgregaLiteralSql(lista, valor, comilla);
    if (lista != literal + u',' + literal) Falla("el literal agregado es otro", lista);
    sqlite3_stmt* s = Selecciona(lista, 2);
    for (int columna = 0; columna < 2; ++columna) {
        if (sqlite3_column_type(s, columna) != SQLITE_TEXT) Falla("no es texto", literal);
        const QByteArray leido(reinterpret_cast<const char*>(sqlite3_column_text(s, columna)),
                               sqlite3_column_bytes(s, columna));
        if (leido != texto.toUtf8()) Falla("el texto leído es otro", literal);
    }
    Termina(s, literal);
    // Server engines, with backslashes plain and as escapes.
    for (const EstiloDeTexto estilo : {EstiloDeTexto::Comillas, EstiloDeTexto::EscapesE,
                                       EstiloDeTexto::Barras, EstiloDeTexto::Nacional}) {
        const QString l = LiteralSql(valor, comilla, ReglasLiterales{estilo});
        QString leido;
        if (!LeeComoServidor(l, estilo, leido) || leido != texto)
            Falla("el servidor leería otro texto", l);
    }
}

void Doble(double valor) {
    QString literal;
    try {
        literal = LiteralSql(QVariant(valor), QStringLiteral("@"));
    } catch (const ErrorSistema& e) {
        if (e.numero == NroError::TiposIncompatibles && !std::isfinite(valor)) return;
        Falla("error inesperado", e.descripcion);
    }
    if (!std::isfinite(valor)) Falla("un número no finito tiene literal", literal);
    // The literal itself is exact: a correctly rounded reading gives back the same double.
    const QByteArray texto = literal.toLatin1();
    double exacto = 0;
    const auto r = std::from_chars(texto.constData(), texto.constData() + texto.size(), exacto);
    if (r.ec != std::errc() || r.ptr != texto.constData() + texto.size() || exacto != valor)
        Falla("el literal no es el número", literal);
    sqlite3_stmt* s = Selecciona(literal);
    const int tipo = sqlite3_column_type(s, 0);
    const double leido = tipo == SQLITE_INTEGER ? static_cast<double>(sqlite3_column_int64(s, 0))
                                                : sqlite3_column_double(s, 0);
    // SQLite 3.40 reads some 16- and 17-digit decimals one unit in the last place off: its
    // text-to-double conversion is not correctly rounded. Anything further off is a fault.
    const bool cerca = leido == valor || leido == std::nextafter(valor, HUGE_VAL) ||
                       leido == std::nextafter(valor, -HUGE_VAL);
    if ((tipo != SQLITE_INTEGER && tipo != SQLITE_FLOAT) || !cerca)
        Falla("el número leído es otro", literal);
    Termina(s, literal);
}

void Entero(qint64 valor) {
    const QString literal = LiteralSql(QVariant(valor), QStringLiteral("@"));
    sqlite3_stmt* s = Selecciona(literal);
    if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_int64(s, 0) != valor)
        Falla("el entero leído es otro", literal);
    Termina(s, literal);
}

// A numeric text either has no number literal or makes one statement giving a number.
void TextoNumerico(const QString& texto) {
    QString literal;
    try {
        literal = LiteralSql(QVariant(texto), QStringLiteral("@"));
    } catch (const ErrorSistema& e) {
        if (e.numero == NroError::TiposIncompatibles) return;
        Falla("error inesperado", e.descripcion);
    }
    sqlite3_stmt* s = Selecciona(literal);
    const int tipo = sqlite3_column_type(s, 0);
    if (tipo != SQLITE_INTEGER && tipo != SQLITE_FLOAT) Falla("no es un número", literal);
    Termina(s, literal);
}

QString Muestra(QByteArrayView texto) {
    return QString::fromLatin1(texto.toByteArray().toPercentEncoding());
}

int Signo(int x) {
    return (x > 0) - (x < 0);
}

void Fechas(const uint8_t* datos, size_t largo) {
    if (largo < 2) return;
    // Bytes 0 and 1 are the lengths of the first two texts; the third is the rest.
    const char* resto = reinterpret_cast<const char*>(datos + 2);
    const size_t n = largo - 2;
    const size_t la = datos[0] % (n + 1);
    const size_t lb = datos[1] % (n - la + 1);
    const QByteArrayView a(resto, static_cast<qsizetype>(la));
    const QByteArrayView b(resto + la, static_cast<qsizetype>(lb));
    const QByteArrayView c(resto + la + lb, static_cast<qsizetype>(n - la - lb));
    using OrdenFecha = Ajustes::OrdenFecha;
    for (OrdenFecha orden :
         {OrdenFecha::DiaMesAnio, OrdenFecha::MesDiaAnio, OrdenFecha::AnioMesDia}) {
        const auto compara = [orden](QByteArrayView x, QByteArrayView y) {
            return Signo(FechaSqlite::Compara(x, y, orden));
        };
        const QByteArrayView t[] = {a, b, c};
        for (const QByteArrayView& x : t) {
            if (compara(x, x) != 0) Falla("un texto no es igual a sí mismo", Muestra(x));
            for (const QByteArrayView& y : t) {
                if (compara(x, y) != -compara(y, x))
                    Falla("no antisimétrica", Muestra(x) + u'|' + Muestra(y));
                // What the run reports as no date is what the cut-off never selects.
                if (FechaSqlite::EsFecha(x, orden) && !FechaSqlite::EsFecha(y, orden) &&
                    compara(x, y) <= 0)
                    Falla("una fecha no va después de lo que no es fecha",
                          Muestra(x) + u'|' + Muestra(y));
                for (const QByteArrayView& z : t)
                    if (compara(x, y) <= 0 && compara(y, z) <= 0 && compara(x, z) > 0)
                        Falla("no transitiva", Muestra(x) + u'|' + Muestra(y) + u'|' + Muestra(z));
            }
        }
    }
}

template <typename T>
T Lee(const uint8_t* datos, size_t largo) {
    T valor{};
    std::memcpy(&valor, datos, qMin(largo, sizeof valor));
    return valor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo < 1 || largo > 1 << 16) return -1;
    const uint8_t* resto = datos + 1;
    const size_t n = largo - 1;
    const char* bytes = reinterpret_cast<const char*>(resto);
    switch (datos[0] % 6) {
        case 0:
            Texto(QString::fromUtf8(bytes, static_cast<qsizetype>(n)));
            break;
        case 1:
            Texto(QString::fromLatin1(bytes, static_cast<qsizetype>(n)));
            break;
        case 2:
            Doble(Lee<double>(resto, n));
            break;
        case 3:
            Entero(Lee<qint64>(resto, n));
            break;
        case 4:
            TextoNumerico(QString::fromUtf8(bytes, static_cast<qsizetype>(n)));
            break;
        default:
            Fechas(resto, n);
            break;
    }
    return 0;
}
