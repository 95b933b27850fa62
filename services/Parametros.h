#pragma once

#include <QString>
#include <functional>

// The parts of the start-up that work on texts: the parameter string, its default from the
// INI file, and the failure rule its steps run under.
class ClsUtil;

namespace ModGlobal {

struct Valores;
class Sistema;

// The four connection values of one start-up; they start empty every time.
struct ValoresConexion {
    QString servidor;
    QString baseDeDatos;
    QString usuario;
    QString password;
};

// Runs one start-up step. An invalid argument (error 5) passes the step over and gives false;
// any other error propagates and ends the start-up.
bool PasoArranque(const std::function<void()>& accion);
// Runs a start-up test. One that fails with error 5 counts as true, so the step it guards runs.
bool PruebaArranque(const std::function<bool()>& prueba);

// Cuts the value of one key out of the parameter string into valor. Positions and lengths are
// 16-bit signed: beyond 32767 raises an overflow (6). A key with no ";" after it leaves valor
// as it was, then without "=" and trimmed.
void CortaClave(const ClsUtil& util, const QString& cadena, const QString& clave, QString& valor);
// Cuts the eight keys, in their order, into the connection values and the module values.
void CortaParametros(const ClsUtil& util, const QString& cadena, ValoresConexion& conexion,
                     Valores& modulo);

// The parameter string built from the database section of the INI file, with the delivered
// user and password as defaults.
QString CadenaPorDefecto(Sistema& sistema);

// The text without leading and trailing spaces (other blanks stay).
QString RecortaEspacios(const QString& texto);
// The number the text begins with, blanks passed over; 0 when it begins with no number.
double NumeroInicial(const QString& texto);

}  // namespace ModGlobal
