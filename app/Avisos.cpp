/*
 * Builds the Spanish text the operator gets when the start-up finds no database connection, and
 * the notice about run log lines that were written inexactly. De copies what was tried out of the
 * sistema into a plain struct, so the texts no longer need it, though a name that looks like a
 * path is still checked on disk. Porque gives the cause and Pista the remedy; both ask
 * ClaveSinCierre, so that they agree on an unclosed key. Pista tests its cases in order, and each
 * return relies on the earlier ones having failed. Linea joins cause and remedy for a terminal.
 */
#include "app/Avisos.h"

#include <sys/stat.h>

#include "app/corrida/ResumenProceso.h"
#include "components/ClsDatos.h"
#include "components/ClsIni.h"
#include "components/ClsUtil.h"
#include "components/soporte/CarpetasDelPrograma.h"
#include "components/soporte/Plataforma.h"
#include "services/ModGlobal.h"
#include "services/Parametros.h"

namespace {

const QString kPrograma = QStringLiteral("remitos-stock");

// One line: a driver's message may carry line breaks and tabs.
QString EnUnaLinea(const QString& texto) {
    // simplified() turns each run of blanks, tabs and line breaks into one space. The final stops
    // go because Linea adds its own: a text of "fallo.", a line break and "detalle." comes out as
    // "fallo. detalle".
    QString linea = texto.simplified();
    while (linea.endsWith(u'.')) linea.chop(1);
    return linea;
}

QString Entre(const QString& texto) {
    return u'"' + texto + u'"';
}

QString Ejemplo(LineaDeComandos::Modo modo) {
    const QString opcion = modo == LineaDeComandos::Modo::Simulacion ? QStringLiteral("--dry-run ")
                           : modo == LineaDeComandos::Modo::Lote     ? QStringLiteral("--batch ")
                           : modo == LineaDeComandos::Modo::Corridas ? QStringLiteral("--corridas ")
                           : modo == LineaDeComandos::Modo::Deshacer ? QStringLiteral("--deshacer ")
                                                                     : QString();
    return kPrograma + u' ' + opcion + QStringLiteral("\"@DbName=/ruta/base.db;\"");
}

// The kind of entry at the path, as the locale names it on disk.
bool EsCarpeta(const QString& ruta) {
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that is
    // missing or can't be reached makes stat fail and gives false, and a relative one is taken
    // from the current directory.
    struct stat datos {};
    return ::stat(JuegoDeCaracteres::DelEntorno().Codifica(ruta).constData(), &datos) == 0 &&
           S_ISDIR(datos.st_mode);
}

bool Existe(const QString& ruta) {
    struct stat datos {};
    return ::stat(JuegoDeCaracteres::DelEntorno().Codifica(ruta).constData(), &datos) == 0;
}

// Why a name that looks like a path was taken for an ODBC data source; empty for a name
// that looks like a data source's.
QString TomadoPorOdbc(const QString& base) {
    const QString odbc = QStringLiteral(" se tomó por el nombre de un origen de datos ODBC");
    // Quotes are tested first: '/ruta/base.db' with its quotes ends in a quote, not in .db, and
    // holds a slash, so the last test would blame the extension. Entre isn't used here, as the
    // name shows its own quotes.
    if (base.startsWith(u'"') || base.endsWith(u'"') || base.startsWith(u'\'') ||
        base.endsWith(u'\''))
        return base + QStringLiteral(" lleva comillas, y por eso") + odbc +
               QStringLiteral(": los valores van sin comillas");
    // This has to come before the slash test, which a folder such as /ruta/datos would also meet
    // and which would send the operator after a missing extension.
    if (EsCarpeta(base))
        return Entre(base) + QStringLiteral(" es una carpeta, y") + odbc +
               QStringLiteral(": indique el archivo de base de datos que está en ella");
    if (base.contains(u'/') || base.contains(u'\\') || Existe(base))
        return Entre(base) + odbc +
               QStringLiteral(" porque no termina en .db, .sqlite ni .sqlite3");
    return {};
}

}  // namespace

AvisoSinConexion AvisoSinConexion::De(ModGlobal::Sistema& sistema, const QString& parametros,
                                      const QString& motivo) {
    AvisoSinConexion aviso;
    aviso.motivo = motivo;
    aviso.parametros = parametros;
    // Trimmed because Pista chooses its case by whether servidor and base are empty: a value made
    // of blanks counts as not given.
    aviso.servidor = sistema.Datos().Servidor().trimmed();
    aviso.base = sistema.Datos().BaseDeDatos().trimmed();
    aviso.driverOdbc = sistema.LosAjustes().driverOdbc;
    aviso.eleccionDelDriver = sistema.Datos().EleccionDelDriver();
    const QString hallado = sistema.Ini().UbicaArchivo(ModGlobal::ArchivoIni());
    // Not found: where the operator can write it, the program folder or the user's own.
    const QString programa = sistema.LaPlataforma().DirectorioPrograma();
    const QString dondeEscribirlo = CarpetasDelPrograma::SePuedeEscribir(programa)
                                        ? programa
                                        : CarpetasDelPrograma::DeConfiguracion();
    aviso.archivoIni = hallado.isEmpty()
                           ? sistema.Util().AgregaBarra(dondeEscribirlo) + ModGlobal::ArchivoIni()
                           : hallado;
    aviso.seccionIni = ModGlobal::SeccionIniDeLaBase(sistema);
    return aviso;
}

bool AvisoSinConexion::DesdeIni() const {
    return ModGlobal::RecortaEspacios(parametros).isEmpty();
}

QString AvisoSinConexion::ClaveSinCierre(const QString& parametros) {
    QString primera;
    qsizetype dondePrimera = -1;
    for (const char* nombre : {"@Server", "@DbName", "@Usuario", "@Password"}) {
        const QString clave = QString::fromLatin1(nombre);
        const qsizetype donde = parametros.indexOf(clave, 0, Qt::CaseInsensitive);
        // A key passes when a ";" stands anywhere after it. In "@Server=host;@DbName=/r/b.db"
        // @Server, at 0, has the one at 12, while @DbName, at 13, has none and is returned.
        if (donde < 0 || parametros.indexOf(u';', donde) >= 0) continue;
        // The list's order needn't be the string's, so the smallest offset is kept: in "@DbName=b
        // @Server=h" both keys lack the ";" and @DbName, at 0, wins over @Server, at 10.
        if (dondePrimera < 0 || donde < dondePrimera) primera = clave, dondePrimera = donde;
    }
    return primera;
}

QString AvisoSinConexion::Porque() const {
    // An unclosed key outranks motivo: the start-up takes such a value as never given, so its own
    // reason can point somewhere else.
    const QString clave = DesdeIni() ? QString() : ClaveSinCierre(parametros);
    if (!clave.isEmpty())
        return QStringLiteral(
                   "No hay conexión con la base de datos: falta el \";\" que cierra "
                   "el valor de ") +
               clave;
    const QString linea = EnUnaLinea(motivo);
    return linea.isEmpty() ? QStringLiteral("No hay conexión con la base de datos") : linea;
}

QString AvisoSinConexion::Pista(LineaDeComandos::Modo modo) const {
    // Line breaks for the box; the one-line form joins them.
    if (DesdeIni())
        return QStringLiteral("Sin cadena de parámetros, la base de datos se toma de ") +
               archivoIni + QStringLiteral(", sección [") + seccionIni +
               QStringLiteral(
                   "].\nIndíquela ahí: DbName=/ruta/base.db (o Servidor=host:puerto "
                   "y DbName=base, con Usuario y UserPassWord);\no en la línea de "
                   "comandos, por ejemplo: ") +
               Ejemplo(modo);
    if (!ClaveSinCierre(parametros).isEmpty())
        return QStringLiteral(
                   "Cada valor de la cadena de parámetros termina en \";\", por "
                   "ejemplo: ") +
               Ejemplo(modo);
    if (!servidor.isEmpty() && driverOdbc.isEmpty()) {
        const QString revise = QStringLiteral(
            "Revise el servidor (@Server, \"host\" o \"host:puerto\") y que esté en marcha, "
            "la base en él (@DbName), el usuario y la contraseña (@Usuario, @Password)");
        // A driver that was chosen is named; when none fitted, the reason above says why.
        return motivo.contains(eleccionDelDriver, Qt::CaseInsensitive)
                   ? revise
                   : revise + QStringLiteral("; se usó el ") + eleccionDelDriver;
    }
    if (!servidor.isEmpty())
        return QStringLiteral(
                   "Revise el servidor (@Server, \"host\" o \"host:puerto\") y que "
                   "esté en marcha, la base en él (@DbName), el usuario y la "
                   "contraseña (@Usuario, @Password), y que esté instalado el driver "
                   "ODBC ") +
               Entre(driverOdbc) + QStringLiteral(" que nombra REMITOS_DRIVER_ODBC");
    // No server was given from here on. An empty base, or a name that ClsDatos takes for a
    // database file, calls for a path to an existing file and not for advice on data sources.
    if (base.isEmpty() || ClsDatos::EsArchivoDeBase(base))
        return QStringLiteral(
                   "Indique un archivo de base de datos que exista en la línea de "
                   "comandos, por ejemplo: ") +
               Ejemplo(modo);
    const QString tomado = TomadoPorOdbc(base);
    if (!tomado.isEmpty())
        return tomado + QStringLiteral(". Un archivo SQLite se indica así: ") + Ejemplo(modo);
    return QStringLiteral("Se buscó el origen de datos ODBC ") + Entre(base) +
           QStringLiteral(
               ": revise que esté definido (odbc.ini; odbcinst -q -s los lista), y "
               "el usuario y la contraseña (@Usuario, @Password)");
}

QString AvisoSinConexion::Linea(LineaDeComandos::Modo modo) const {
    return kPrograma + QStringLiteral(": ") + Porque() + QStringLiteral(". ") +
           EnUnaLinea(Pista(modo)) + QStringLiteral(" (vea: ") + kPrograma +
           QStringLiteral(" --help)");
}

QString TextoLineasInexactas(qsizetype lineas, PaginaDeCodigos pagina) {
    if (lineas <= 0) return {};
    const QString nombre =
        pagina == PaginaDeCodigos::Utf8 ? QStringLiteral("utf-8") : QStringLiteral("windows-1252");
    // The first arg call fills %1; the two-argument call then fills the lowest markers left, %2
    // with the log's name and %3 with the code page's.
    return QStringLiteral(
               "%1 línea(s) de %2 no se escribieron exactas: tienen caracteres que "
               "la página de códigos %3 no tiene, escritos como \"?\", y dos remitos "
               "distintos pueden verse iguales en el registro. Con "
               "REMITOS_PAGINA_CODIGOS=utf-8 se escriben exactas.")
        .arg(lineas)
        .arg(ResumenProceso::kNombreLog, nombre);
}
