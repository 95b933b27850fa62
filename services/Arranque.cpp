/*
 * Runs the start-up: it picks a parameter string, cuts connection values out of it, connects,
 * checks the tables, and then prepares the queries file and the options. IniciaSistema enters
 * through Arranca, which calls AbreConexion and then PreparaComponentes; all of them fill the
 * shared Sistema. Steps go through PasoArranque, which drops an invalid-argument error and lets
 * the next step run, while another error ends the sequence. The order matters, since components
 * take their values from the connection opened before them. FinDelPrograma is thrown when there is
 * nothing to run on.
 */
#include <limits>

#include "components/ClsAplicacion.h"
#include "components/ClsConsultas.h"
#include "components/ClsDatos.h"
#include "components/ClsEntorno.h"
#include "components/ClsIni.h"
#include "components/ClsUtil.h"
#include "components/soporte/CarpetasDelPrograma.h"
#include "components/soporte/ErrorSistema.h"
#include "components/soporte/Plataforma.h"
#include "services/ModGlobal.h"
#include "services/Parametros.h"

namespace ModGlobal {
namespace {

const QString kArchivoIni = QStringLiteral("CN000pr.INI");
const QString kFuente = QStringLiteral("IniciaSistema");
// What the run reads and writes; a database without them is not this system's.
const QStringList kTablasDelSistema = {
    QStringLiteral("V_MV_Cpte"), QStringLiteral("V_Mv_CpteInsumos"), QStringLiteral("V_MV_STOCK"),
    QStringLiteral("TA_CONFIGURACION")};

// Accepts -32768 to 32767. Outside that it raises Desbordamiento, which PasoArranque does not
// swallow, so an overflow ends the start-up instead of skipping a step.
qint16 En16Bits(qint64 valor) {
    if (valor < std::numeric_limits<qint16>::min() || valor > std::numeric_limits<qint16>::max())
        throw ErrorSistema(NroError::Desbordamiento, QStringLiteral("Desbordamiento"), kFuente);
    return static_cast<qint16>(valor);
}

// Only the two names are upper-cased, the suffix keeps its case: "Servidor" and "Puesto" give
// "SERVIDOR|PUESTOBaseDeDatos".
QString SeccionBaseDeDatos(Sistema& s) {
    return s.Entorno().Nombre1().toUpper() + u'|' + s.Entorno().Nombre2().toUpper() +
           QStringLiteral("BaseDeDatos");
}

QString LeeBaseDeDatos(Sistema& s, const QString& clave, const QString& defecto) {
    return s.Ini().LeeIni(kArchivoIni, SeccionBaseDeDatos(s), clave, defecto);
}

// Another database would take every later step to an error question and leave files beside
// the program: it ends the program here, like one that cannot be reached.
void ExigeTablasDelSistema(ClsDatos& datos) {
    const QStringList faltan = datos.TablasQueFaltan(kTablasDelSistema);
    if (faltan.isEmpty()) return;
    FinDelPrograma fin;
    fin.codigo = 1;
    // The three-text arg replaces the markers in one pass, so a "%2" inside the database name is
    // left as it is.
    fin.motivo = QStringLiteral("%1 no es una base de datos del sistema: %2 %3")
                     .arg(datos.BaseDeDatos(),
                          faltan.size() == 1 ? QStringLiteral("falta la tabla")
                                             : QStringLiteral("faltan las tablas"),
                          faltan.join(QStringLiteral(", ")));
    datos.Desconecta();
    throw fin;
}

// A start-up that ended before it connected leaves nothing to run on: the program ends as
// without a connection, whichever front-end started it.
void TerminaSinConexion(Sistema& s, const QString& causa) {
    if (s.Datos().EstaConectado()) return;
    FinDelPrograma fin;
    fin.codigo = 1;
    fin.motivo = QStringLiteral(
                     "No hay conexión con la base de datos: el arranque se interrumpió "
                     "antes de conectar (") +
                 SinAtributoDePassword(causa) + u')';
    throw fin;
}

// Step 8: connects with the values of the parameter string.
void AbreConexion(Sistema& s, const QString& cadena, ModoConexion modo) {
    ValoresConexion v;
    // Not wrapped in PasoArranque: an overflow here leaves before Conecta is reached, and
    // IniciaSistema then ends the program for lack of a connection.
    CortaParametros(s.Util(), cadena, v, s.Modulo());
    ClsDatos& datos = s.Datos();
    // The four setters share one step, so an invalid argument in one of them also skips those
    // after it.
    PasoArranque([&] {
        datos.setUsuario(v.usuario);
        datos.setBaseDeDatos(v.baseDeDatos);
        datos.setPassword(v.password);
        datos.setServidor(TextoTrasBarra(v.servidor));
    });
    // The first argument looks at the server as it was cut, before TextoTrasBarra: "PC/" sets an
    // empty server above but still counts as given here.
    PasoArranque([&] { datos.Conecta(RecortaEspacios(v.servidor).isEmpty(), modo, QString()); });
    // A test that fails with an invalid argument counts as true, so here it is taken as not
    // connected and ends the program.
    if (PruebaArranque([&] { return !datos.EstaConectado(); })) {
        FinDelPrograma fin;
        fin.codigo = 1;
        fin.motivo = QStringLiteral("No hay conexión con la base de datos: ") + datos.UltimoError();
        throw fin;
    }
    ExigeTablasDelSistema(datos);
    PasoArranque([&] { datos.Conexion()->setCommandTimeout(360); });
}

// Steps 9 to 15: the connection text, the components and the options.
void PreparaComponentes(Sistema& s, const QString& carpeta, ModoConexion modo) {
    // Values come from datos and not from the parameter string, because with a connection already
    // open AbreConexion was skipped and nothing was cut.
    ClsDatos& datos = s.Datos();
    PasoArranque([&] {
        s.Modulo().CadenaConexion = QStringLiteral("DSN=") + datos.BaseDeDatos() +
                                    QStringLiteral("; UID=") + datos.Usuario() +
                                    QStringLiteral("; PWD=") + datos.Password();
    });
    PasoArranque([&] { s.Aplicacion().AsignaRuta(carpeta); });
    PasoArranque([&] { s.Consultas().setTextoDatos(datos.TextoConsultas()); });
    PasoArranque([&] { s.Consultas().setHabilitado(true); });
    // Beside the run log: the program folder, or the user's state folder when that one
    // cannot be written.
    const QString archivos = CarpetasDelPrograma::DeArchivos(s.LaPlataforma());
    PasoArranque([&] {
        s.Consultas().setArchivo(s.Util().AgregaBarra(archivos) + QStringLiteral("consultas.cvx"));
    });
    // A read-only start-up (the dry run) leaves the program folder as it found it.
    if (PruebaArranque([&] {
            // The mode is tested first, so a read-only start-up does not even look for the file.
            // The file name must already be set by the step above.
            return modo != ModoConexion::Lectura &&
                   !Plataforma::ExisteArchivo(s.Consultas().Archivo());
        }))
        PasoArranque([&] {
            // An empty text means the folder is there. The error raised otherwise is not an
            // invalid argument, so it passes through PasoArranque and the options below are not
            // loaded.
            const QString error = CarpetasDelPrograma::Crea(archivos);
            if (!error.isEmpty())
                throw ErrorSistema(NroError::AccesoDenegado, error,
                                   QStringLiteral("CreaConsultas"));
            CreaConsultas(s);
        });
    if (PruebaArranque([&] { return !datos.BaseDeDatos().isEmpty(); }))
        PasoArranque([&] { CargaOpciones(s, carpeta); });
}

void Arranca(Sistema& s, bool usarIni, const QString& parametros, ModoConexion modo) {
    QString carpeta;
    PasoArranque([&] { carpeta = s.Util().AgregaBarra(s.LaPlataforma().DirectorioPrograma()); });
    PasoArranque([&] { s.Modulo().ColorLetra = 0; });
    PasoArranque([&] { s.Modulo().ColorFondo = 0xFFFFFF; });
    QString cadena;
    // An explicit string wins over the command line, and the INI file is used only when the result
    // is blank. A parametros of two spaces is not empty, so it skips the command line, yet it is
    // blank and falls to the INI when usarIni is set.
    PasoArranque(
        [&] { cadena = parametros.isEmpty() ? s.LaPlataforma().LineaDeComandos() : parametros; });
    if (PruebaArranque([&] { return RecortaEspacios(cadena).isEmpty() && usarIni; }))
        PasoArranque([&] { cadena = CadenaPorDefecto(s); });
    // Must come before the FlatToolbars reading, which uses this section name.
    PasoArranque([&] {
        s.Modulo().SeccionIni =
            s.Entorno().Nombre1().toUpper() + u'|' + s.Entorno().Nombre2().toUpper();
    });
    PasoArranque([&] {
        s.Modulo().EstiloBarras =
            NumeroInicial(s.Ini().LeeIni(kArchivoIni, s.Modulo().SeccionIni,
                                         QStringLiteral("FlatToolbars"), QStringLiteral("1")));
    });
    // With a connection already open the whole cut is skipped, so Menu, Caja and the other module
    // values keep what they had.
    if (PruebaArranque([&] { return !s.Datos().EstaConectado(); })) AbreConexion(s, cadena, modo);
    PreparaComponentes(s, carpeta, modo);
}

}  // namespace

// Returns true when the action ran to its end, false when an invalid argument stopped it. Nothing
// is undone: what the action changed before the error stays.
bool PasoArranque(const std::function<void()>& accion) {
    try {
        accion();
        return true;
    } catch (const ErrorSistema& error) {
        if (error.numero != NroError::ArgumentoInvalido) throw;
        return false;
    }
}

bool PruebaArranque(const std::function<bool()>& prueba) {
    // Starts as true because an invalid argument skips the assignment: a condition that cannot be
    // evaluated takes the branch. Word each test with that in mind.
    bool resultado = true;
    PasoArranque([&] { resultado = prueba(); });
    return resultado;
}

// Takes the text between the first case-blind match of the key and the next ";". For "@Menu=5;" p
// is 1, the ";" is at position 8, n is 8 - 5 - 1 = 2, the piece is "=5" and valor ends as "5". A
// key that is absent empties valor.
void CortaClave(const ClsUtil& util, const QString& cadena, const QString& clave, QString& valor) {
    qint16 p = 0;
    // Positions count from 1, so 0 means not found. A key at index 32766 still fits; at 32767 it
    // overflows.
    PasoArranque([&] { p = En16Bits(cadena.indexOf(clave, 0, Qt::CaseInsensitive) + 1); });
    if (p == 0) {
        valor.clear();
        return;
    }
    qint16 n = 0;
    PasoArranque([&] {
        const qsizetype fin = cadena.indexOf(u';', p - 1) + 1;
        n = En16Bits(fin - clave.size() - p);
    });
    PasoArranque([&] {
        // Without a ";" fin is 0 and n is negative. The error stays inside this step, so valor
        // keeps its previous content, which the two steps below still clean.
        if (n < 0)
            throw ErrorSistema(NroError::ArgumentoInvalido,
                               QStringLiteral("Argumento no válido: %1 sin ';'").arg(clave),
                               kFuente);
        valor = cadena.mid(p - 1 + clave.size(), n);
    });
    // Every "=" goes, not just the leading one: "=a=b" becomes "ab".
    PasoArranque([&] { valor = util.QuitaCaracter(valor, QStringLiteral("=")); });
    PasoArranque([&] { valor = RecortaEspacios(valor); });
}

// An overflow in one key leaves the fields of the later keys untouched, while the earlier ones are
// already filled.
void CortaParametros(const ClsUtil& util, const QString& cadena, ValoresConexion& conexion,
                     Valores& modulo) {
    CortaClave(util, cadena, QStringLiteral("@ParametroAdicional"), modulo.ParametroAdicional);
    CortaClave(util, cadena, QStringLiteral("@Menu"), modulo.Menu);
    CortaClave(util, cadena, QStringLiteral("@Server"), conexion.servidor);
    CortaClave(util, cadena, QStringLiteral("@DbName"), conexion.baseDeDatos);
    CortaClave(util, cadena, QStringLiteral("@Usuario"), conexion.usuario);
    CortaClave(util, cadena, QStringLiteral("@Password"), conexion.password);
    CortaClave(util, cadena, QStringLiteral("@UsuarioLogeado"), modulo.UsuarioLogeado);
    CortaClave(util, cadena, QStringLiteral("@Caja"), modulo.Caja);
}

QString CadenaPorDefecto(Sistema& s) {
    const Ajustes& ajustes = s.LosAjustes();
    ClsUtil& util = s.Util();
    QString servidor = LeeBaseDeDatos(s, QStringLiteral("Servidor"), QString());
    QString base = LeeBaseDeDatos(s, QStringLiteral("DbName"), QString());
    // The default is encoded first because whatever LeeBaseDeDatos returns is decoded, whether it
    // came from the file or not.
    QString usuario = util.Decodifica(
        LeeBaseDeDatos(s, QStringLiteral("Usuario"), util.Codifica(ajustes.usuarioBdDefecto)));
    QString password = util.Decodifica(LeeBaseDeDatos(s, QStringLiteral("UserPassWord"),
                                                      util.Codifica(ajustes.passwordBdDefecto)));
    const QString barra = QStringLiteral("|");
    servidor = util.QuitaCaracter(servidor, barra);
    base = util.QuitaCaracter(base, barra);
    usuario = util.QuitaCaracter(usuario, barra);
    password = util.QuitaCaracter(password, barra);
    // Each value needs its closing ";" for CortaClave to find its end. Lower-case keys work
    // because the search ignores case, and @Menu and @UsuarioLogeado, being absent, come out
    // empty.
    return QStringLiteral("@server=") + servidor + QStringLiteral("; @dbname= ") + base +
           QStringLiteral("; @usuario= ") + usuario + QStringLiteral("; @Password= ") + password +
           QStringLiteral("; @ParametroAdicional=; @Caja=1;alfa@");
}

// Trims only the plain space; tabs and line breaks stay, unlike with QString::trimmed.
QString RecortaEspacios(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && texto.at(inicio) == u' ') ++inicio;
    while (fin > inicio && texto.at(fin - 1) == u' ') --fin;
    return texto.mid(inicio, fin - inicio);
}

// Reads the longest numeric start and ignores the rest: "12abc" gives 12, "1 2" gives 12, "1d3"
// gives 1000 and "abc" gives 0.
double NumeroInicial(const QString& texto) {
    // Blanks are passed over anywhere in the number, as the classic Val does.
    QString numero;
    for (QChar c : texto)
        if (c != u' ' && c != u'\t' && c != u'\n') numero.append(c);
    qsizetype i = 0;
    if (i < numero.size() && (numero[i] == u'+' || numero[i] == u'-')) ++i;
    // Moves i past a run of ASCII digits and returns how many there were; isDigit alone would also
    // accept digits of other scripts.
    const auto digitos = [&] {
        const qsizetype desde = i;
        while (i < numero.size() && numero[i].isDigit() && numero[i].unicode() < 0x80) ++i;
        return i - desde;
    };
    qsizetype cifras = digitos();
    if (i < numero.size() && numero[i] == u'.') {
        ++i;
        cifras += digitos();
    }
    if (cifras == 0) return 0.0;
    qsizetype finMantisa = i;
    if (i < numero.size() && QStringLiteral("eEdD").contains(numero[i])) {
        ++i;
        if (i < numero.size() && (numero[i] == u'+' || numero[i] == u'-')) ++i;
        // The exponent counts only if it has digits: "5e+" is cut back to "5".
        if (digitos() > 0) finMantisa = i;
    }
    QString leido = numero.left(finMantisa);
    leido.replace(u'd', u'e').replace(u'D', u'e');
    return leido.toDouble();
}

// What TerminaSinConexion throws inside a handler is not caught by the other handler of the same
// try, so it reaches the caller.
void IniciaSistema(Sistema& sistema, bool usarIni, const QString& parametros, ModoConexion modo) {
    try {
        Arranca(sistema, usarIni, parametros, modo);
    } catch (const ErrorSistema& error) {
        // Any failure other than an invalid argument ends the start-up without a message;
        // the values set so far stay and, with a connection, the window opens.
        TerminaSinConexion(sistema, error.TextoCompleto());
    } catch (const std::exception& error) {
        TerminaSinConexion(sistema, QString::fromLocal8Bit(error.what()));
    }
}

QString ArchivoIni() {
    return kArchivoIni;
}

QString SeccionIniDeLaBase(Sistema& sistema) {
    return SeccionBaseDeDatos(sistema);
}

// Cuts at the first slash: "A/B/C" gives "B/C", and a text without one comes back whole.
QString TextoTrasBarra(const QString& texto) {
    const qsizetype barra = texto.indexOf(u'/');
    if (barra < 0) return texto;
    return texto.mid(barra + 1);
}

}  // namespace ModGlobal
