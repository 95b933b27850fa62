#pragma once

#include <QString>

// Settings of the installation. Each comes from the environment when set there, else from
// the value delivered with the build. Tests change them through Actuales().
struct Ajustes {
    enum class OrdenFecha { DiaMesAnio, MesDiaAnio, AnioMesDia };

    QString usuarioBdDefecto;   // REMITOS_USUARIO_BD
    QString passwordBdDefecto;  // REMITOS_PASSWORD_BD
    QString driverOdbc;         // REMITOS_DRIVER_ODBC: driver used when a server is given
    OrdenFecha ordenFecha = OrdenFecha::DiaMesAnio;  // REMITOS_ORDEN_FECHA: DMY, MDY or YMD
    QString paginaCodigos;     // REMITOS_PAGINA_CODIGOS: windows-1252 (default) or utf-8
    QString carpetaPrograma;   // REMITOS_CARPETA: replaces the program's own directory
    bool soloLectura = false;  // set by the dry run: the database is opened read-only

    static Ajustes& Actuales();
    static Ajustes DesdeEntorno();
    static bool InterpretaOrdenFecha(const QString& texto, OrdenFecha& orden);
};
