// Hostile parameter strings: CortaParametros and each CortaClave against a plain restatement
// of the cutting rule. Byte 0 picks the decoding and whether the text is made long enough to
// reach the 16-bit limits; bytes 1 to 4 size and place the filler.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "components/ClsUtil.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"
#include "services/Parametros.h"

namespace {

const char* const kClaves[] = {
    "@ParametroAdicional", "@Menu",           "@Server", "@DbName", "@Usuario",
    "@Password",           "@UsuarioLogeado", "@Caja"};

[[noreturn]] void Falla(const char* que, const QString& clave, const QString& obtenido,
                        const QString& esperado) {
    std::fprintf(stderr, "fuzz_parametros: %s en %s\n  obtenido: %s\n  esperado: %s\n", que,
                 clave.toUtf8().constData(), obtenido.left(200).toUtf8().constData(),
                 esperado.left(200).toUtf8().constData());
    std::abort();
}

// The cutting rule restated plainly: first case-blind occurrence, 16-bit position and length,
// a missing ";" keeps the previous value, then "=" removed and spaces trimmed. nullopt is an
// overflow.
std::optional<QString> Referencia(const QString& cadena, const QString& clave, QString valor) {
    // Every key starts with "@", which nothing else folds to.
    qsizetype indice = -1;
    for (qsizetype i = cadena.indexOf(u'@'); i >= 0 && indice < 0;
         i = cadena.indexOf(u'@', i + 1)) {
        qsizetype j = 1;
        while (j < clave.size() && i + j < cadena.size() &&
               cadena[i + j].toCaseFolded() == clave[j].toCaseFolded())
            ++j;
        if (j == clave.size()) indice = i;
    }
    const qint64 p = indice + 1;
    if (p > 32767) return std::nullopt;
    if (p == 0) return QString();
    const qint64 fin = cadena.indexOf(u';', p - 1) + 1;
    const qint64 n = fin - clave.size() - p;
    if (n < -32768 || n > 32767) return std::nullopt;
    if (n >= 0) valor = cadena.mid(p - 1 + clave.size(), n);
    valor.remove(u'=');
    qsizetype a = 0, b = valor.size();
    while (a < b && valor[a] == u' ') ++a;
    while (b > a && valor[b - 1] == u' ') --b;
    return valor.mid(a, b - a);
}

const ClsUtil& Util() {
    static const ClsUtil util;
    return util;
}

// Runs the cut; nullopt when it raised an overflow. Any other error is a finding.
std::optional<QString> Corta(const QString& cadena, const QString& clave, QString valor) {
    try {
        ModGlobal::CortaClave(Util(), cadena, clave, valor);
        return valor;
    } catch (const ErrorSistema& e) {
        if (e.numero != NroError::Desbordamiento)
            Falla("error inesperado", clave, e.descripcion, QStringLiteral("6 o ninguno"));
        return std::nullopt;
    }
}

void ComparaClave(const QString& cadena, const QString& clave, const QString& previo) {
    const std::optional<QString> obtenido = Corta(cadena, clave, previo);
    const std::optional<QString> esperado = Referencia(cadena, clave, previo);
    if (obtenido.has_value() != esperado.has_value())
        Falla("desbordamiento distinto", clave, obtenido ? *obtenido : QStringLiteral("<6>"),
              esperado ? *esperado : QStringLiteral("<6>"));
    if (obtenido && *obtenido != *esperado) Falla("valor distinto", clave, *obtenido, *esperado);
}

// The eight keys in order into fresh values; an overflow stops the cutting where it happens.
void ComparaParametros(const QString& cadena) {
    ModGlobal::ValoresConexion conexion;
    ModGlobal::Valores modulo;
    bool desborde = false;
    try {
        ModGlobal::CortaParametros(Util(), cadena, conexion, modulo);
    } catch (const ErrorSistema& e) {
        if (e.numero != NroError::Desbordamiento)
            Falla("error inesperado", QStringLiteral("CortaParametros"), e.descripcion,
                  QStringLiteral("6 o ninguno"));
        desborde = true;
    }
    const QString* const obtenidos[] = {&modulo.ParametroAdicional, &modulo.Menu,
                                        &conexion.servidor,         &conexion.baseDeDatos,
                                        &conexion.usuario,          &conexion.password,
                                        &modulo.UsuarioLogeado,     &modulo.Caja};
    bool detenido = false;
    for (int i = 0; i < 8; ++i) {
        const QString clave = QString::fromLatin1(kClaves[i]);
        std::optional<QString> esperado =
            detenido ? std::optional<QString>(QString()) : Referencia(cadena, clave, QString());
        if (!esperado) {
            detenido = true;
            esperado = QString();
        }
        if (*obtenidos[i] != *esperado) Falla("CortaParametros", clave, *obtenidos[i], *esperado);
    }
    if (desborde != detenido)
        Falla("desbordamiento distinto", QStringLiteral("CortaParametros"),
              QString::number(desborde), QString::number(detenido));
}

QString Decodifica(uint8_t modo, const uint8_t* datos, size_t largo) {
    const char* bytes = reinterpret_cast<const char*>(datos);
    switch (modo & 3) {
        case 1:
            return QString::fromLatin1(bytes, static_cast<qsizetype>(largo));
        case 2:
            // Every UTF-16 code unit, lone surrogates included.
            return QString(reinterpret_cast<const QChar*>(datos),
                           static_cast<qsizetype>(largo / 2));
        default:
            return QString::fromUtf8(bytes, static_cast<qsizetype>(largo));
    }
}

// Long texts put keys past position 32767 and values past 32767 characters.
QString Alarga(const uint8_t* datos, QString texto) {
    const uint8_t modo = datos[0];
    const qsizetype relleno = 32600 + (datos[1] | datos[2] << 8) % 400;
    const QChar caracter = QLatin1Char(" x=;"[datos[4] & 3]);
    switch ((modo >> 2) & 3) {
        case 1:
            if (texto.isEmpty()) return texto;
            while (texto.size() < 33000) texto += texto;
            return texto;
        case 2:
            return texto.insert(texto.size() * datos[3] / 256, QString(relleno, caracter));
        case 3:
            return QString(relleno, caracter) + texto;
        default:
            return texto;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo < 5 || largo > 4096) return -1;
    const QString cadena = Alarga(datos, Decodifica(datos[0], datos + 5, largo - 5));
    ComparaParametros(cadena);
    const QString previo = cadena.left(8);
    for (const char* clave : kClaves) {
        ComparaClave(cadena, QString::fromLatin1(clave), previo);
        ComparaClave(cadena, QString::fromLatin1(clave).toLower(), QString());
    }
    return 0;
}
