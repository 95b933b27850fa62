// Hostile INI files: any bytes (NULs, very long lines, no sections, a broken BOM) through
// ClsIni::BuscaEnTexto. Byte 0 is the length of a section and key name taken from the end
// of the input, so that names the file really holds are also asked for.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "components/ClsIni.h"

namespace {

[[noreturn]] void Falla(const char* que, const QString& seccion, const QString& clave,
                        const QString& valor) {
    std::fprintf(stderr, "fuzz_ini: %s [%s] %s = \"%s\"\n", que, seccion.toUtf8().constData(),
                 clave.toUtf8().constData(), valor.left(200).toUtf8().constData());
    std::abort();
}

bool EsBlanco(QChar c) {
    return c.isSpace();
}

// A value found is one trimmed line; asking twice gives the same answer.
void Busca(const QByteArray& contenido, const QString& seccion, const QString& clave) {
    QString valor = QStringLiteral("sin tocar");
    const bool hallado = ClsIni::BuscaEnTexto(contenido, seccion, clave, valor);
    if (!hallado) {
        if (valor != QStringLiteral("sin tocar"))
            Falla("valor cambiado sin hallazgo", seccion, clave, valor);
        return;
    }
    if (valor.contains(u'\n')) Falla("valor de varias líneas", seccion, clave, valor);
    if (!valor.isEmpty() && (EsBlanco(valor.front()) || EsBlanco(valor.back())))
        Falla("valor sin recortar", seccion, clave, valor);
    QString otra;
    if (!ClsIni::BuscaEnTexto(contenido, seccion, clave, otra) || otra != valor)
        Falla("respuesta cambiante", seccion, clave, otra);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo > 1 << 20) return -1;
    const QByteArray todo(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(largo));
    const qsizetype nombres = largo ? qMin<qsizetype>(datos[0] % 64, largo - 1) : 0;
    const QByteArray contenido = todo.mid(1, todo.size() - 1 - nombres);
    const QByteArray cola = todo.right(nombres);
    const qsizetype corte = cola.indexOf('=');
    const QString seccion = QString::fromLatin1(corte < 0 ? cola : cola.left(corte));
    const QString clave = QString::fromLatin1(corte < 0 ? QByteArray() : cola.mid(corte + 1));

    Busca(contenido, QStringLiteral("SERVIDOR|PUESTOBaseDeDatos"), QStringLiteral("Servidor"));
    Busca(contenido, QStringLiteral("SERVIDOR|PUESTOBaseDeDatos"), QStringLiteral("DbName"));
    Busca(contenido, QStringLiteral("SERVIDOR|PUESTO"), QStringLiteral("FlatToolbars"));
    Busca(contenido, QStringLiteral("Iconos"), QStringLiteral("IconoDelSistema"));
    Busca(contenido, QString(), QString());
    Busca(contenido, seccion, clave);
    return 0;
}
