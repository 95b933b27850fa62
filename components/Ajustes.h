#pragma once

#include <QProcessEnvironment>
#include <QString>

#include "components/PaginaDeCodigos.h"

// Settings of the installation. Each comes from the environment when set there, else from
// the value delivered with the build. Read once by the front-end and handed on.
struct Ajustes {
    enum class OrdenFecha { DiaMesAnio, MesDiaAnio, AnioMesDia };

    QString usuarioBdDefecto;   // REMITOS_USUARIO_BD
    QString passwordBdDefecto;  // REMITOS_PASSWORD_BD
    QString driverOdbc;         // REMITOS_DRIVER_ODBC: driver used when a server is given
    OrdenFecha ordenFecha = OrdenFecha::DiaMesAnio;         // REMITOS_ORDEN_FECHA: DMY, MDY or YMD
    PaginaDeCodigos pagina = PaginaDeCodigos::Windows1252;  // REMITOS_PAGINA_CODIGOS
    QString carpetaPrograma;  // REMITOS_CARPETA: replaces the program's own directory

    /// The settings of this environment (the process's own when none is given).
    static Ajustes DesdeEntorno(
        const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment());
    static bool InterpretaOrdenFecha(const QString& texto, OrdenFecha& orden);
    static bool InterpretaPagina(const QString& texto, PaginaDeCodigos& pagina);
};
