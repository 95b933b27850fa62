#pragma once

#include <QString>
#include <QStringList>

// Exit statuses of the program, as --help lists them.
namespace CodigoSalida {
constexpr int Bien = 0;
constexpr int Inesperado = 1;   // an error nothing trapped
constexpr int Uso = 2;          // unknown option or misuse of the command line
constexpr int SinConexion = 3;  // the start-up found no database connection
constexpr int ConFallas = 4;    // the run ended with rejected statements or failed steps, or
                                // was cut short (the window closed during it)
}  // namespace CodigoSalida

// What the options ask of the run besides its mode, handed to it as one value.
struct OpcionesDeCorrida {
    enum class Formato { Sql, Csv };
    enum class Resumen { Texto, Json };

    QString deshacer;      // --deshacer=ID; empty for the last run of the database
    bool simular = false;  // --dry-run with --deshacer: what would be removed, nothing written
    Formato formato = Formato::Sql;    // --formato: the dry run's output
    Resumen resumen = Resumen::Texto;  // --resumen: the batch summary
};

// The front-end's own options, taken out of the command line; what is left is the start-up's
// parameter string. Options start with "--" (and "-h"); "--" alone ends them. This one value
// reaches the batch run and the dry run whole: a new option is a field here, its reading in
// Interpreta and its use where the run is started.
struct LineaDeComandos {
    enum class Modo { Ventana, Lote, Simulacion, Corridas, Deshacer, Ayuda, Version, ErrorDeUso };

    Modo modo = Modo::Ventana;
    OpcionesDeCorrida opciones;
    QString parametros;           // the remaining arguments joined by one space
    QList<qsizetype> deLaCadena;  // the positions, in argumentos, of those arguments
    QString error;                // for ErrorDeUso: one line, never a value of the parameter string

    // The dry run, its undo and the list of runs open the database read-only.
    bool SoloLee() const {
        return modo == Modo::Simulacion || modo == Modo::Corridas ||
               (modo == Modo::Deshacer && opciones.simular);
    }

    // argumentos: without the program's name.
    static LineaDeComandos Interpreta(const QStringList& argumentos);

    static QString TextoAyuda();
    static QString TextoVersion();
    // The one line of a usage error, with the hint to --help.
    QString TextoErrorDeUso() const;
    // The one line printed when the window was asked for and nobody could see it:
    // plataforma is the toolkit's platform ("offscreen"), empty when there is no display.
    static QString TextoSinPantalla(const QString& plataforma);
};
