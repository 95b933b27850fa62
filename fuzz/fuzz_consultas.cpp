// CreaConsultas over any existing file: what was there before the last whole-record boundary
// stays, the four default records follow it and nothing comes after them. An input that
// starts with "BIG!" puts its rest behind 32760 to 32767 empty records (a sparse file), so
// that the 16-bit record number overflows part-way.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "components/ClsConsultas.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"

namespace {

constexpr qint64 kLargo = 1202;
constexpr qint64 kMaximoRegistros = 32767;

[[noreturn]] void Falla(const char* que, qint64 a = 0, qint64 b = 0) {
    std::fprintf(stderr, "fuzz_consultas: %s (%lld, %lld)\n", que, static_cast<long long>(a),
                 static_cast<long long>(b));
    std::abort();
}

QString& Carpeta() {
    static QString carpeta;
    return carpeta;
}

// One file per process, removed at exit (a crash leaves it for the post-mortem).
const QString& Ruta() {
    static const QString ruta = [] {
        QByteArray plantilla = QDir::tempPath().toLocal8Bit() + "/fuzz_consultas.XXXXXX";
        if (!mkdtemp(plantilla.data())) Falla("sin carpeta temporal");
        Carpeta() = QString::fromLocal8Bit(plantilla);
        std::atexit([] { QDir(Carpeta()).removeRecursively(); });
        return Carpeta() + QStringLiteral("/consultas.cvx");
    }();
    return ruta;
}

QByteArray Campo(const char* texto, qsizetype ancho) {
    return QByteArray(texto).leftJustified(ancho, ' ');
}

QByteArray Registro(int i) {
    static const char* const nombres[][3] = {
        {"ARTICULOS", "V_MA_ARTICULOS", "|DESCRIPCION|IDARTICULO|"},
        {"CLIENTES", "VT_CLIENTES", "|RAZON_SOCIAL|CODIGO|CONTACTO|"},
        {"PROVEEDORES", "VT_PROVEEDORES", "|RAZON_SOCIAL|CODIGO|"},
        {"CONTACTOS", "MA_CONTACTOS", "|Nombre_y_Apellido|Domicilio|Localidad|Telefono|"}};
    return Campo(nombres[i][0], 100) + Campo(nombres[i][1], 100) + Campo(nombres[i][2], 500) +
           Campo("", 500) + "\r\n";
}

// Writes the file: `vacios` whole records of zeros (a hole), then the content.
void Prepara(qint64 vacios, const QByteArray& contenido) {
    QFile f(Ruta());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) Falla("no se pudo crear");
    if (vacios && !f.resize(vacios * kLargo)) Falla("no se pudo agrandar");
    if (!f.seek(vacios * kLargo) || f.write(contenido) != contenido.size()) Falla("escritura");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo > 64 * 1024) return -1;
    QByteArray contenido(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(largo));
    qint64 vacios = 0;
    if (contenido.startsWith("BIG!") && contenido.size() >= 5) {
        vacios = kMaximoRegistros - 7 + static_cast<uint8_t>(contenido[4]) % 8;
        contenido = contenido.mid(5).left(4 * kLargo);
    }
    Prepara(vacios, contenido);
    const qint64 antes = vacios * kLargo + contenido.size();
    const qint64 enteros = antes / kLargo;
    const qint64 caben = std::clamp<qint64>(kMaximoRegistros - enteros, 0, 4);

    ModGlobal::Sistema sistema;
    sistema.Consultas().setArchivo(Ruta());
    try {
        ModGlobal::CreaConsultas(sistema);
        if (caben < 4) Falla("el número de registro no desbordó", enteros, caben);
    } catch (const ErrorSistema& e) {
        if (e.numero != NroError::Desbordamiento || caben == 4)
            Falla(e.descripcion.toUtf8().constData(), e.numero, enteros);
    }

    QFile f(Ruta());
    if (!f.open(QIODevice::ReadOnly)) Falla("no se pudo leer");
    const qint64 esperado = caben ? (enteros + caben) * kLargo : antes;
    if (f.size() != esperado) Falla("largo del archivo", f.size(), esperado);
    // What lay before the boundary is unchanged (the hole is not read back: it is all zeros
    // unless something wrote into it, which the record checks below would also show).
    const qint64 limite = enteros * kLargo;
    if (!f.seek(vacios * kLargo)) Falla("posicionar");
    const QByteArray previo = f.read(limite - vacios * kLargo);
    if (previo != contenido.left(limite - vacios * kLargo)) Falla("contenido previo cambiado");
    for (int i = 0; i < caben; ++i)
        if (f.read(kLargo) != Registro(i)) Falla("registro por defecto", i + 1, enteros);
    if (caben == 0 && f.readAll() != contenido.mid(limite - vacios * kLargo))
        Falla("cola cambiada sin registros");
    return 0;
}
