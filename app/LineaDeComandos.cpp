/*
 * Turns the program's arguments into one LineaDeComandos value and holds the texts printed about
 * the command line: usage error, missing display, version and help. Interpreta reads the list
 * once, noting options as flags and gathering the remaining words, then refuses contradictory
 * combinations, and only then picks the mode and joins the words into the parameter string. A
 * refusal is returned as the ErrorDeUso mode with its reason in error, which TextoErrorDeUso later
 * wraps for display. Nothing here prints, opens a database or looks inside the parameter string,
 * apart from the check that keeps a possible password out of an error message.
 */
#include "app/LineaDeComandos.h"

#include <QRegularExpression>

#include "AjustesCompilados.h"

namespace {

// Begins the usage, display and version lines. The help texts spell the name out inside their
// literals, as does the window's final message, so a new name has to be changed there too.
const QString kPrograma = QStringLiteral("remitos-stock");

// An argument in the middle of a key's value (say, after "@Password=" and before its ";")
// may be part of a password: the message then names its position, not its text.
QString DescribeDesconocida(const QString& argumento, const QStringList& anteriores,
                            qsizetype posicion) {
    // Only the words already taken for the parameter string count here, joined as Interpreta joins
    // them at the end.
    const QString antes = anteriores.join(u' ');
    // A value is open when the last "@" comes after the last ";". After "@Password=ab" the
    // positions are 0 and -1, so it is open; after "@DbName=x;" they are 0 and 9, so it is closed.
    // With neither character both are -1 and nothing is open.
    const bool claveAbierta = antes.lastIndexOf(u'@') > antes.lastIndexOf(u';');
    // What follows "=" is dropped before the message is built, so a mistyped option never shows
    // its value.
    const QString nombre = argumento.section(u'=', 0, 0);
    // Only a plain option name of up to 30 ASCII letters, digits and hyphens is repeated in the
    // message; text of another shape is reported by position.
    static const QRegularExpression kNombreDeOpcion(QStringLiteral("^--[A-Za-z0-9-]{1,30}$"));
    if (!claveAbierta && kNombreDeOpcion.match(nombre).hasMatch())
        return QStringLiteral("opción desconocida: ") + nombre;
    // The index counts from 0 and the message from 1: index 1 is shown as argument 2.
    return QStringLiteral("opción desconocida en el argumento %1").arg(posicion + 1);
}

}  // namespace

// The program's own name must not be in the list: it does not start with "--" and would become
// part of the parameter string. Options may stand in any order, before, between or after the words
// of that string, since no combination is judged until the whole list is read. The first unknown
// option or bad value ends the reading.
LineaDeComandos LineaDeComandos::Interpreta(const QStringList& argumentos) {
    LineaDeComandos linea;
    bool lote = false, simulacion = false, ayuda = false, version = false, finOpciones = false;
    bool corridas = false, deshacer = false, formato = false, resumen = false;
    QStringList resto;
    // Returns a copy of linea, so options stored before the error stay set in the result; callers
    // have to look at modo first.
    const auto uso = [&linea](const QString& error) {
        linea.modo = Modo::ErrorDeUso;
        linea.error = error;
        return linea;
    };
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos.at(i);
        // Tested before the next branch, which would otherwise take "-h" for a piece of the
        // parameter string, as it does with other words that have a single hyphen.
        if (!finOpciones && a == u"-h") {
            ayuda = true;
        } else if (finOpciones || !a.startsWith(QStringLiteral("--"))) {
            resto << a;
            // Kept in step with resto: entry n is the index, in the original list, of word n of
            // the parameter string.
            linea.deLaCadena << i;
        } else if (a == u"--") {
            // The first "--" is consumed and does not reach the parameter string; a second one is
            // ordinary text, because finOpciones sends it to the branch above.
            finOpciones = true;
        } else if (a == u"--batch") {
            lote = true;
        } else if (a == u"--dry-run" || a == u"--simular") {
            simulacion = true;
        } else if (a == u"--help") {
            ayuda = true;
        } else if (a == u"--version") {
            version = true;
        } else if (a == u"--corridas" || a == u"--runs") {
            corridas = true;
        } else if (a == u"--deshacer" || a == u"--undo") {
            // Without an ID, opciones.deshacer is left alone: empty if none was given, or the ID
            // of an earlier --deshacer=ID.
            deshacer = true;
        } else if (a.startsWith(u"--deshacer=") || a.startsWith(u"--undo=")) {
            deshacer = true;
            // Takes everything after the first "=", so "--deshacer=1=2" gives "1=2", which the
            // pattern refuses. When the option is repeated, the last ID stays.
            linea.opciones.deshacer = a.section(u'=', 1);
            // Checks the form only, such as 20270102-134934-495; whether that run exists is not
            // known here. An empty ID fails too, so "--deshacer=" is an error and not a request
            // for the latest run.
            static const QRegularExpression kId(QStringLiteral("^[0-9-]{1,40}$"));
            if (!kId.match(linea.opciones.deshacer).hasMatch())
                return uso(
                    QStringLiteral("--deshacer=ID: el ID es el de una corrida de --corridas"));
        } else if (a == u"--formato=sql" || a == u"--formato=csv") {
            // Asking for sql by name also sets the flag, so it is bound by the same combination
            // rules as csv. If both are given, the later one holds.
            formato = true;
            linea.opciones.formato = a.endsWith(u"csv") ? OpcionesDeCorrida::Formato::Csv
                                                        : OpcionesDeCorrida::Formato::Sql;
        } else if (a == u"--resumen=texto" || a == u"--resumen=json") {
            resumen = true;
            linea.opciones.resumen = a.endsWith(u"json") ? OpcionesDeCorrida::Resumen::Json
                                                         : OpcionesDeCorrida::Resumen::Texto;
        } else if (a.startsWith(u"--formato") || a.startsWith(u"--resumen")) {
            // Has to follow the exact matches, since it catches whatever else begins with these
            // names: "--formato" alone and "--formato=xml" both give "--formato: sql o csv".
            return uso(a.section(u'=', 0, 0) + (a.startsWith(u"--formato")
                                                    ? QStringLiteral(": sql o csv")
                                                    : QStringLiteral(": texto o json")));
        } else {
            linea.modo = Modo::ErrorDeUso;
            // The words so far and the index go along so that the message can decide between the
            // argument's name and its position.
            linea.error = DescribeDesconocida(a, resto, i);
            return linea;
        }
    }
    // Help and version are given even beside options that contradict each other; an unknown option
    // or a bad value has already returned from the loop.
    if (!ayuda && !version) {
        // --formato and --resumen need no mention here: with --corridas neither simulacion nor
        // lote can be set, so the checks further down refuse them.
        if (corridas && (deshacer || simulacion || lote))
            return uso(QStringLiteral("--corridas no se combina con otro modo"));
        // --deshacer with --dry-run passes on purpose: it is the undo's own simulation.
        if (deshacer && lote) return uso(QStringLiteral("--deshacer no se combina con --batch"));
        // Needs its own check, because "--dry-run --deshacer --formato=csv" would satisfy the rule
        // that follows.
        if (formato && deshacer)
            return uso(QStringLiteral("--formato no se combina con --deshacer"));
        if (formato && !simulacion) return uso(QStringLiteral("--formato vale solo con --dry-run"));
        // Comes before the --batch rule, which would let "--batch --dry-run --resumen=json"
        // through.
        if (resumen && simulacion)
            return uso(QStringLiteral("--resumen no se combina con --dry-run"));
        if (resumen && !lote) return uso(QStringLiteral("--resumen vale solo con --batch"));
    }
    // Stored apart from the mode because a simulated undo has the mode Deshacer, and only this
    // flag tells it from a real one.
    linea.opciones.simular = simulacion;
    // The order is the precedence. Simulacion stands before Lote, so "--batch --dry-run" writes
    // nothing, and Deshacer before Simulacion, so a simulated undo is still an undo. With none of
    // the flags, modo keeps its initial value.
    if (ayuda)
        linea.modo = Modo::Ayuda;
    else if (version)
        linea.modo = Modo::Version;
    else if (corridas)
        linea.modo = Modo::Corridas;
    else if (deshacer)
        linea.modo = Modo::Deshacer;
    else if (simulacion)
        linea.modo = Modo::Simulacion;
    else if (lote)
        linea.modo = Modo::Lote;
    // Puts back together a string the shell split at its spaces: "@DbName=a;" and "@Usuario=b;"
    // become "@DbName=a; @Usuario=b;". Options found between the words are left out.
    linea.parametros = resto.join(u' ');
    return linea;
}

// Makes sense only after Interpreta returned ErrorDeUso, when error holds the reason. The line has
// no newline at its end.
QString LineaDeComandos::TextoErrorDeUso() const {
    return kPrograma + QStringLiteral(": ") + error + QStringLiteral(" (vea: ") + kPrograma +
           QStringLiteral(" --help)");
}

// An empty plataforma means that there is no display at all; a name means that the platform runs
// but shows its windows to nobody.
QString LineaDeComandos::TextoSinPantalla(const QString& plataforma) {
    const QString porque =
        plataforma.isEmpty()
            ? QStringLiteral("no hay pantalla (DISPLAY vacía) para abrir la ventana")
            : QStringLiteral("la plataforma \"%1\" (QT_QPA_PLATFORM) no muestra la ventana a nadie")
                  .arg(plataforma);
    return kPrograma + QStringLiteral(": ") + porque + QStringLiteral("; sin ventana: ") +
           kPrograma + QStringLiteral(" --batch \"@DbName=/ruta/base.db;\" (vea: ") + kPrograma +
           QStringLiteral(" --help)");
}

QString LineaDeComandos::TextoVersion() {
    // REMITOS_VERSION has to expand to a string literal, since QStringLiteral accepts nothing
    // else.
    return kPrograma + u' ' + QStringLiteral(REMITOS_VERSION);
}

namespace {

// The help's sections, in the order shown.
QString AyudaUso() {
    // The options are written by hand here and matched by hand in Interpreta, so a change to one
    // needs the other. The blank line at the end separates this section from the next.
    return QStringLiteral(
        "Uso: remitos-stock [--batch | --dry-run] \"<cadena de parámetros>\"\n"
        "     remitos-stock --corridas | [--dry-run] --deshacer[=ID] \"<cadena de parámetros>\"\n"
        "\n"
        "Registra los movimientos de stock que faltan en los remitos: para cada remito\n"
        "(TC 'RM') posterior al 01/03/2003, no anulado y sin ningún movimiento en\n"
        "V_MV_STOCK, escribe un movimiento de salida por renglón de V_Mv_CpteInsumos.\n"
        "Sin opciones abre la ventana; el proceso empieza con el botón Ejecutar.\n"
        "\n"
        "La fecha de corte '01/03/2003' la lee el servidor según su propio ajuste\n"
        "(DateStyle en PostgreSQL, idioma o DATEFORMAT en SQL Server; SQLite, según\n"
        "REMITOS_ORDEN_FECHA; MariaDB la recibe en forma ISO). Antes de leer los\n"
        "remitos el programa pregunta al servidor qué fecha lee: si no es la del orden\n"
        "de REMITOS_ORDEN_FECHA (DMY: el 1 de marzo de 2003), no escribe nada y termina\n"
        "con el estado 4 y una línea que dice qué leyó el servidor, por qué ajuste, y\n"
        "cómo seguir. El resumen y la simulación dicen el corte tal como se leyó.\n"
        "\n"
        "Opciones:\n"
        "  --batch              ejecuta el proceso sin ventana. El avance, los errores\n"
        "                       y el resumen final van a la salida de errores.\n"
        "  --dry-run, --simular simulación, sin ventana: escribe en la salida estándar\n"
        "                       los remitos pendientes y las sentencias INSERT que el\n"
        "                       proceso ejecutaría, sin escribir nada: la base se abre\n"
        "                       de solo lectura, no se graba la clave\n"
        "                       DescargaStockRemitos, no se abre KALTERON.LOG y no se\n"
        "                       crea consultas.cvx. El avance va a la salida de\n"
        "                       errores.\n"
        "  --formato=csv        con --dry-run: en vez del SQL, una línea de cabecera con\n"
        "                       las 15 columnas y una línea CSV por movimiento.\n"
        "  --resumen=json       con --batch: además, el resumen como un objeto JSON en\n"
        "                       una línea de la salida estándar.\n"
        "  --corridas, --runs   las corridas registradas de esa base, la más nueva\n"
        "                       primero: ID, inicio, remitos, movimientos, deshecha.\n"
        "  --deshacer[=ID], --undo[=ID]\n"
        "                       borra los movimientos que escribió la corrida ID (sin\n"
        "                       ID, la última de esa base), remito por remito, solo\n"
        "                       donde siguen todos como se escribieron; un remito\n"
        "                       cambiado desde entonces queda entero y se nombra\n"
        "                       (estado 4). La clave DescargaStockRemitos queda como\n"
        "                       está. Con --dry-run, muestra lo que borraría.\n"
        "  -h, --help           muestra esta ayuda.\n"
        "  --version            muestra la versión.\n"
        "  --                   fin de las opciones: lo que sigue es la cadena de\n"
        "                       parámetros, aunque empiece con \"--\".\n"
        "\n");
}

// DescribeDesconocida relies on the form described here, "@" opening a key and ";" closing its
// value; a change of syntax must reach it as well.
QString AyudaParametros() {
    return QStringLiteral(
        "Cadena de parámetros: claves \"@Clave=valor;\", cada valor terminado en \";\".\n"
        "  @Server              servidor, \"host\" o \"host:puerto\"; vacío para un archivo\n"
        "                       SQLite o un origen de datos ODBC\n"
        "  @DbName              sin servidor: archivo SQLite (.db, .sqlite, .sqlite3) u\n"
        "                       origen de datos ODBC; con servidor: la base en él\n"
        "  @Usuario             usuario de la base de datos\n"
        "  @Password            contraseña de la base de datos\n"
        "  @ParametroAdicional, @Menu, @UsuarioLogeado, @Caja\n"
        "                       se guardan para el resto del sistema\n"
        "Cada clave se busca por su nombre, sin distinguir mayúsculas, y vale su primera\n"
        "aparición; su valor llega hasta el \";\" siguiente, sin los espacios de los\n"
        "extremos. Por eso un valor no puede contener:\n"
        "  - \";\", que lo termina;\n"
        "  - \"=\", que se quita (\"@Password=a=b;\" se lee \"ab\");\n"
        "  - el nombre de una clave, que se toma por ella si aparece antes (una\n"
        "    contraseña con \"@Caja\" dentro, escrita antes de @Caja, cambia su valor).\n"
        "Por lo mismo @Usuario va antes que @UsuarioLogeado, que empieza con su nombre.\n"
        "Los valores van sin comillas.\n"
        "\n"
        "Sin cadena de parámetros (por ejemplo, desde el menú del escritorio) la base se\n"
        "toma del archivo CN000pr.INI de la carpeta del programa (o de\n"
        "~/.config/remitos-stock, $XDG_CONFIG_HOME/remitos-stock, o de la carpeta\n"
        "actual), sección [EQUIPO|USUARIOBaseDeDatos] (el nombre del equipo y el del\n"
        "usuario, en mayúsculas): claves Servidor, DbName, Usuario y UserPassWord.\n"
        "Si ahí tampoco hay base, el programa termina con el estado 3; abierto desde un\n"
        "menú (sin terminal), la ventana lo dice además en un cuadro de mensaje.\n"
        "\n");
}

// The sample ID has the digits and hyphens that Interpreta demands, so the command can be typed as
// shown. The @Server example is two literals joined without a newline and prints as one line.
QString AyudaEjemplos() {
    return QStringLiteral(
        "Ejemplos:\n"
        "  remitos-stock --batch \"@DbName=/ruta/empresa.db;\"\n"
        "  remitos-stock --batch \"@DbName=EMPRESA; @Usuario=admin; @Password=...;\"\n"
        "  remitos-stock --batch \"@Server=db.local:5432; @DbName=empresa; "
        "@Usuario=admin; @Password=...;\"\n"
        "  remitos-stock --dry-run \"@DbName=/ruta/empresa.db;\" > movimientos.sql\n"
        "  remitos-stock --corridas \"@DbName=/ruta/empresa.db;\"\n"
        "  remitos-stock --deshacer=20270102-134934-495 \"@DbName=/ruta/empresa.db;\"\n"
        "\n"
        "El programa borra la contraseña de su línea de comandos apenas la lee, pero\n"
        "hasta entonces, y en el historial del intérprete, otros la pueden ver. Mejor\n"
        "sin @Password: un origen de datos ODBC que tenga la contraseña, el archivo de\n"
        "contraseñas de PostgreSQL (PGPASSFILE, ~/.pgpass) o CN000pr.INI.\n"
        "\n"
        "Sin ventana, un error que el sistema pregunta (en la ventana: Interrumpir,\n"
        "Reintentar, Ignorar; por ejemplo al leer o grabar la configuración) se muestra\n"
        "y se responde siempre Abortar, como Interrumpir: ese paso se abandona y el\n"
        "proceso sigue con el siguiente.\n"
        "\n");
}

QString AyudaVariables() {
    return QStringLiteral(
        "Variables de entorno:\n"
        "  REMITOS_CARPETA         carpeta del programa, donde se escriben KALTERON.LOG,\n"
        "                          consultas.cvx y los diarios de las corridas,\n"
        "                          corrida-<ID>.jsonl (predeterminada: la del ejecutable;\n"
        "                          si no se puede escribir en ella,\n"
        "                          $XDG_STATE_HOME/remitos-stock, o\n"
        "                          ~/.local/state/remitos-stock)\n"
        "  REMITOS_DRIVER_ODBC     driver ODBC usado cuando se indica @Server\n"
        "                          (\"PostgreSQL Unicode\", \"MariaDB Unicode\"...).\n"
        "                          Sin ella se elige entre los instalados por el\n"
        "                          servidor que responde en esa dirección, o por\n"
        "                          su puerto (5432, 3306, 1433), y se dice cuál.\n"
        "  REMITOS_ORDEN_FECHA     orden en que se lee la fecha de corte 01/03/2003\n"
        "                          (y las fechas dd/mm/aaaa en SQLite): DMY, MDY o\n"
        "                          YMD (predeterminado: DMY, el 1 de marzo de 2003)\n"
        "  REMITOS_PAGINA_CODIGOS  codificación de los archivos escritos: windows-1252\n"
        "                          (predeterminada) o utf-8. Un carácter que falta en\n"
        "                          ella se escribe \"?\" en KALTERON.LOG; el resumen\n"
        "                          cuenta esas líneas (líneas del log inexactas)\n"
        "  REMITOS_USUARIO_BD, REMITOS_PASSWORD_BD\n"
        "                          usuario y contraseña cuando CN000pr.INI no los da\n"
        "\n");
}

// The interrupted statuses are 128 plus the signal's number, as Interrupcion::CodigoDeSalida
// computes them: 1, 2 and 15 give 129, 130 and 143. Being the last section, it ends without a
// blank line.
QString AyudaEstados() {
    return QStringLiteral(
        "Estado de salida:\n"
        "  0  el proceso terminó sin errores\n"
        "  1  error inesperado\n"
        "  2  uso incorrecto: opción desconocida, un valor desconocido de una variable\n"
        "     REMITOS_*, o la ventana sin pantalla (DISPLAY vacía, o\n"
        "     QT_QPA_PLATFORM=offscreen, que no la muestra)\n"
        "  3  sin conexión con la base de datos: el programa termina sin abrir nada;\n"
        "     también una cadena de parámetros que el arranque no puede leer, o una\n"
        "     base sin las tablas del sistema (la línea las nombra)\n"
        "  4  el proceso terminó con errores: sentencias rechazadas por la base, pasos\n"
        "     que fallaron o remitos con una fecha que el corte no puede juzgar (el\n"
        "     resumen dice cuáles); o no empezó: el servidor lee la fecha de corte como\n"
        "     otra fecha que la de REMITOS_ORDEN_FECHA; o no terminó: la ventana\n"
        "     se cerró, o se pulsó Salir, durante el proceso; un deshacer que dejó\n"
        "     remitos cambiados o de una corrida cortada; una simulación, una lista\n"
        "     de corridas, la ayuda o la versión cuya salida no se pudo escribir\n"
        "  129, 130, 143\n"
        "     el proceso se interrumpió con SIGHUP (se cerró la terminal), SIGINT\n"
        "     (Ctrl+C) o SIGTERM: terminó el remito o bloque en curso, lo confirmó y no\n"
        "     empezó otro; el resumen lo dice (bajo nohup, SIGHUP no interrumpe)\n");
}

}  // namespace

// Already ends in a newline, unlike the one-line texts above.
QString LineaDeComandos::TextoAyuda() {
    return AyudaUso() + AyudaParametros() + AyudaEjemplos() + AyudaVariables() + AyudaEstados();
}
