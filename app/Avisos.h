#pragma once

#include <QString>

#include "app/LineaDeComandos.h"
#include "components/soporte/PaginaDeCodigos.h"

namespace ModGlobal {
class Sistema;
}

// Why the start-up found no connection, and where the operator sets what is missing: one
// line for whoever reads stderr, the text of a box for whoever started the window from a
// menu. The hint follows what was tried (an SQLite file, an ODBC data source, a server, the
// INI defaults). Never holds a password: the parameter string is read for key names only.
struct AvisoSinConexion {
    QString motivo;      // the start-up's reason (FinDelPrograma::motivo)
    QString parametros;  // as given; blank when the INI defaults were read instead
    QString servidor;    // what the start-up tried
    QString base;
    QString driverOdbc;
    QString eleccionDelDriver;  // when no driver was named: which was chosen, or why none
    QString archivoIni;         // where the INI defaults are (or would be) read
    QString seccionIni;

    static AvisoSinConexion De(ModGlobal::Sistema& sistema, const QString& parametros,
                               const QString& motivo);

    // The reason: the start-up's own, or a key left without its ";" (which the start-up
    // takes for a value never given).
    QString Porque() const;
    // What to check or set; modo gives the option of the command-line example.
    QString Pista(LineaDeComandos::Modo modo) const;
    // One line: the reason, the hint and the pointer to --help.
    QString Linea(LineaDeComandos::Modo modo) const;
    // The first key among @Server, @DbName, @Usuario and @Password that has no ";" after it,
    // as the start-up looks for it; empty when none lacks it.
    static QString ClaveSinCierre(const QString& parametros);

  private:
    bool DesdeIni() const;
};

// The word on the run log's lines that could not be written exactly (characters the code page
// lacks, written as "?"); empty when there were none.
QString TextoLineasInexactas(qsizetype lineas, PaginaDeCodigos pagina);
