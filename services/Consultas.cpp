#include <QFile>
#include <cerrno>
#include <limits>

#include "components/ClsConsultas.h"
#include "components/soporte/ErrorSistema.h"
#include "components/soporte/PaginaDeCodigos.h"
#include "services/ModGlobal.h"

namespace ModGlobal {
namespace {

constexpr qint64 kLargoRegistro = 1202;
constexpr int kErrorDiscoLleno = 61;

struct Definicion {
    const char* nombre;
    const char* tabla;
    const char* campos;
};

// The query component's defaults, written in this order.
constexpr Definicion kDefiniciones[] = {
    {"ARTICULOS", "V_MA_ARTICULOS", "|DESCRIPCION|IDARTICULO|"},
    {"CLIENTES", "VT_CLIENTES", "|RAZON_SOCIAL|CODIGO|CONTACTO|"},
    {"PROVEEDORES", "VT_PROVEEDORES", "|RAZON_SOCIAL|CODIGO|"},
    {"CONTACTOS", "MA_CONTACTOS", "|Nombre_y_Apellido|Domicilio|Localidad|Telefono|"},
};

QByteArray Campo(const QString& texto, qsizetype ancho, PaginaDeCodigos pagina) {
    QByteArray bytes = ATextoAnsi(texto, pagina).left(ancho);
    return bytes.leftJustified(ancho, ' ');
}

// One record: Nombre 100, Tabla 100, Campos 500, Adicional 500, then CR LF.
QByteArray Registro(const Definicion& d, PaginaDeCodigos pagina) {
    QByteArray r = Campo(QString::fromLatin1(d.nombre), 100, pagina) +
                   Campo(QString::fromLatin1(d.tabla), 100, pagina) +
                   Campo(QString::fromLatin1(d.campos), 500, pagina) +
                   Campo(QString(), 500, pagina);
    r.append("\r\n", 2);
    return r;
}

// The record number is 16-bit in the component's format: one past 32767 does not exist.
qint16 SiguienteRegistro(const QFile& archivo) {
    const qint64 numero = archivo.size() / kLargoRegistro + 1;
    if (numero > std::numeric_limits<qint16>::max())
        throw ErrorSistema(NroError::Desbordamiento, QStringLiteral("Desbordamiento"),
                           QStringLiteral("CreaConsultas"));
    return static_cast<qint16>(numero);
}

void Escribe(QFile& archivo, qint16 numero, const QByteArray& registro) {
    // A device that cannot seek (a pipe, a full-disk device) is written where it stands.
    const qint64 posicion = (numero - 1) * kLargoRegistro;
    if (archivo.pos() != posicion && !archivo.seek(posicion))
        throw ErrorSistema(NroError::ErrorDeEntradaSalida,
                           QStringLiteral("No se pudo posicionar en %1: %2")
                               .arg(archivo.fileName(), archivo.errorString()),
                           QStringLiteral("CreaConsultas"));
    errno = 0;
    const qint64 escritos = archivo.write(registro);
    if (escritos != registro.size()) {
        const bool lleno = errno == ENOSPC;
        // A full disk may take part of the record: it is cut off again, so the file holds
        // whole records only and the component never reads one cut short.
        if (escritos > 0) archivo.resize(posicion);
        throw ErrorSistema(lleno ? kErrorDiscoLleno : NroError::ErrorDeEntradaSalida,
                           QStringLiteral("No se pudo escribir en %1: %2")
                               .arg(archivo.fileName(), archivo.errorString()),
                           QStringLiteral("CreaConsultas"));
    }
}

}  // namespace

// No error handling of its own: failures go to the start-up. The file is unbuffered so
// that the records written before a failure stay in it.
void CreaConsultas(Sistema& sistema) {
    QFile archivo(sistema.Consultas().Archivo());
    if (!archivo.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw ErrorSistema(NroError::AccesoDenegado,
                           QStringLiteral("No se pudo abrir %1: %2")
                               .arg(archivo.fileName(), archivo.errorString()),
                           QStringLiteral("CreaConsultas"));
    for (const Definicion& d : kDefiniciones)
        Escribe(archivo, SiguienteRegistro(archivo), Registro(d, sistema.LosAjustes().pagina));
    archivo.close();
}

}  // namespace ModGlobal
