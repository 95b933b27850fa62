#pragma once

#include <QProcessEnvironment>
#include <QString>

#include "components/soporte/PaginaDeCodigos.h"

// Settings of the installation. Each comes from the environment when set there, else from
// the value delivered with the build. Read once by the front-end and handed on.
struct Ajustes {
    enum class OrdenFecha { DiaMesAnio, MesDiaAnio, AnioMesDia };

    QString usuarioBdDefecto;   // REMITOS_USUARIO_BD
    QString passwordBdDefecto;  // REMITOS_PASSWORD_BD
    QString driverOdbc;         // REMITOS_DRIVER_ODBC: driver used when a server is given;
                                // empty: the data-access component chooses one
    OrdenFecha ordenFecha = OrdenFecha::DiaMesAnio;         // REMITOS_ORDEN_FECHA: DMY, MDY or YMD
    PaginaDeCodigos pagina = PaginaDeCodigos::Windows1252;  // REMITOS_PAGINA_CODIGOS
    QString carpetaPrograma;  // REMITOS_CARPETA: replaces the program's own directory

    /// The settings of this environment (the process's own when none is given).
    static Ajustes DesdeEntorno(
        const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment());
    /// A setting of the environment whose value is none of those the program knows, as one
    /// line naming the variable and the values it takes (several joined by "; "); empty when
    /// every setting is known. Unset or blank settings take their default and are known.
    static QString ValoresDesconocidos(
        const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment());
    static bool InterpretaOrdenFecha(const QString& texto, OrdenFecha& orden);
    static bool InterpretaPagina(const QString& texto, PaginaDeCodigos& pagina);
    /// The order as REMITOS_ORDEN_FECHA names it: DMY, MDY or YMD.
    static QString NombreDe(OrdenFecha orden);
};
