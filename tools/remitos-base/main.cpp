// remitos-base: the administrator's tool for the SQLite files of the system. It creates a
// file with the tables, fills one with demonstration data, and runs SQL on a file. Every
// connection goes through ClsDatos, which registers the FECHA collation that the date
// columns are declared with; the sqlite3 command-line tool cannot read those columns.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

#include "components/ClsDatos.h"
#include "components/Transaccion.h"
#include "tools/remitos-base/GuionSql.h"

namespace {

constexpr auto kUso =
    "Uso:\n"
    "  remitos-base crear <archivo.db>   crea el archivo con las tablas del sistema\n"
    "  remitos-base demo <archivo.db>    lo crea y lo llena con datos de demostración\n"
    "  remitos-base sql [--encabezados] <archivo.db> [archivo.sql|-]\n"
    "                                    ejecuta las sentencias (de la entrada estándar sin\n"
    "                                    archivo o con -) e imprime las filas separadas por\n"
    "                                    tabuladores\n";

void Error(const QString& texto) {
    std::fputs(qPrintable(texto + u'\n'), stderr);
}

QString TextoDe(QFile& archivo) {
    return QString::fromUtf8(archivo.readAll());
}

// The scripts are compiled into the program, so the installed tool works anywhere.
QString Guion(const QString& nombre) {
    QFile archivo(QStringLiteral(":/db/") + nombre);
    if (!archivo.open(QIODevice::ReadOnly)) return {};
    return TextoDe(archivo);
}

bool Abre(ClsDatos& datos, const QString& ruta) {
    if (!ClsDatos::EsArchivoDeBase(ruta)) {
        Error(QStringLiteral("%1: el nombre debe terminar en .db, .sqlite o .sqlite3").arg(ruta));
        return false;
    }
    datos.setBaseDeDatos(ruta);
    datos.Conecta(true, ModoConexion::LecturaEscritura, QString());
    if (!datos.EstaConectado()) {
        Error(QStringLiteral("No se pudo abrir %1: %2").arg(ruta, datos.UltimoError()));
        return false;
    }
    return true;
}

QString Celda(const QVariant& valor) {
    if (valor.isNull()) return {};
    QString texto = valor.toString();
    texto.replace(u'\\', QStringLiteral("\\\\"));
    texto.replace(u'\t', QStringLiteral("\\t"));
    texto.replace(u'\n', QStringLiteral("\\n"));
    texto.replace(u'\r', QStringLiteral("\\r"));
    return texto;
}

// Runs the statements in order and stops at the first that fails. The rows of those that
// return rows are printed when salida is given.
bool EjecutaGuion(ClsDatos& datos, const QString& guion, QTextStream* salida, bool encabezados) {
    for (const QString& sentencia : SentenciasDelGuion(guion)) {
        Recordset rs;
        try {
            datos.AbreRecordset(sentencia, rs);
        } catch (const ErrorSistema& e) {
            Error(QStringLiteral("Error: %1\nSentencia: %2").arg(e.descripcion, sentencia));
            return false;
        }
        if (!salida || rs.CantidadCampos() == 0) continue;
        QStringList celdas;
        if (encabezados) {
            for (int c = 0; c < rs.CantidadCampos(); ++c) celdas.append(rs.NombreCampo(c));
            *salida << celdas.join(u'\t') << '\n';
        }
        for (; !rs.Eof(); rs.MoveNext()) {
            celdas.clear();
            for (int c = 0; c < rs.CantidadCampos(); ++c) celdas.append(Celda(rs.Valor(c)));
            *salida << celdas.join(u'\t') << '\n';
        }
        salida->flush();
    }
    return true;
}

int Crea(const QString& ruta, bool conDemo) {
    if (!ClsDatos::EsArchivoDeBase(ruta)) {
        Error(QStringLiteral("%1: el nombre debe terminar en .db, .sqlite o .sqlite3").arg(ruta));
        return 1;
    }
    if (QFileInfo::exists(ruta)) {
        Error(QStringLiteral("%1 ya existe; no se modifica").arg(ruta));
        return 1;
    }
    // ClsDatos opens only files that exist.
    {
        QFile vacio(ruta);
        if (!vacio.open(QIODevice::WriteOnly)) {
            Error(QStringLiteral("No se pudo crear %1: %2").arg(ruta, vacio.errorString()));
            return 1;
        }
    }
    bool bien = false;
    {
        ClsDatos datos;
        if (Abre(datos, ruta)) {
            try {
                Transaccion transaccion(datos);
                bien = EjecutaGuion(datos, Guion(QStringLiteral("schema.sql")), nullptr, false) &&
                       (!conDemo ||
                        EjecutaGuion(datos, Guion(QStringLiteral("demo.sql")), nullptr, false));
                if (bien) transaccion.Confirma();
            } catch (const ErrorSistema& e) {
                Error(e.TextoCompleto());
                bien = false;
            }
        }
    }
    if (!bien) QFile::remove(ruta);
    return bien ? 0 : 1;
}

int Sql(QStringList argumentos) {
    const bool encabezados = argumentos.removeAll(QStringLiteral("--encabezados")) > 0;
    if (argumentos.isEmpty() || argumentos.size() > 2) {
        Error(QString::fromUtf8(kUso));
        return 2;
    }
    QFile archivo;
    const QString origen = argumentos.value(1, QStringLiteral("-"));
    const bool abierto = origen == u"-"
                             ? archivo.open(stdin, QIODevice::ReadOnly)
                             : (archivo.setFileName(origen), archivo.open(QIODevice::ReadOnly));
    if (!abierto) {
        Error(QStringLiteral("No se pudo leer %1: %2").arg(origen, archivo.errorString()));
        return 1;
    }
    const QString guion = TextoDe(archivo);
    ClsDatos datos;
    if (!Abre(datos, argumentos.at(0))) return 1;
    QTextStream salida(stdout);
    return EjecutaGuion(datos, guion, &salida, encabezados) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication aplicacion(argc, argv);
    QStringList argumentos = aplicacion.arguments().mid(1);
    const QString orden = argumentos.isEmpty() ? QString() : argumentos.takeFirst();
    if ((orden == u"crear" || orden == u"demo") && argumentos.size() == 1)
        return Crea(argumentos.at(0), orden == u"demo");
    if (orden == u"sql") return Sql(argumentos);
    if (orden == u"-h" || orden == u"--help" || orden == u"ayuda") {
        std::fputs(kUso, stdout);
        return 0;
    }
    Error(QString::fromUtf8(kUso));
    return 2;
}
