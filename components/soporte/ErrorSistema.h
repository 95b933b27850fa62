#pragma once

#include <QString>
#include <exception>
#include <string>

// The one error type of the system. Numbers follow the classic runtime's codes so that
// the start-up can tell an invalid argument (5) from everything else.
namespace NroError {
constexpr int ArgumentoInvalido = 5;
constexpr int Desbordamiento = 6;
constexpr int TiposIncompatibles = 13;
constexpr int ArchivoNoEncontrado = 53;
constexpr int ErrorDeEntradaSalida = 57;
constexpr int AccesoDenegado = 75;
constexpr int SinFilaActual = 3021;  // BOF or EOF is true, or the row was deleted
constexpr int CampoInexistente = 3265;
constexpr int ConflictoOptimista = 3640;  // the row changed since it was read
constexpr int BaseDeDatos = -2147467259;  // a statement or connection failed in the driver
}  // namespace NroError

struct ErrorSistema : std::exception {
    int numero = 0;
    QString descripcion;
    QString fuente;     // component or procedure that raised it
    QString sqlState;   // SQLSTATE or driver code, when a database raised it
    QString nativo;     // native error code of the database
    QString sentencia;  // the statement that failed; never holds a password

    ErrorSistema() = default;
    ErrorSistema(int nro, QString texto, QString origen = {})
        : numero(nro), descripcion(std::move(texto)), fuente(std::move(origen)) {}

    const char* what() const noexcept override;
    // One line for the operator: number, text, codes and statement.
    QString TextoCompleto() const;

  private:
    mutable std::string whatCache_;
};

// An error of the session rather than of a statement: every later statement would fail, or
// wait, the same way. Thrown where it is found, so a caller that goes through many statements
// handles it once instead of asking after each step.
struct ErrorDeSesion : ErrorSistema {
    using ErrorSistema::ErrorSistema;
    explicit ErrorDeSesion(const ErrorSistema& causa) : ErrorSistema(causa) {}
};

// The connection is gone (the server ended the session, the network failed): nothing of the
// open transaction was kept.
struct ConexionPerdida : ErrorDeSesion {
    using ErrorDeSesion::ErrorDeSesion;
};

// A lock could not be had within the time-out (another session or program holds it): the
// statement did nothing, and what else waits on the same lock would wait as long again. It
// says nothing of the data: the statement is no bad one.
struct EsperaAgotada : ErrorDeSesion {
    using ErrorDeSesion::ErrorDeSesion;
    // One slice of a longer wait ran out: the data-access component waits again until its
    // time-out, telling whoever asked that it waits.
    bool rebanada = false;
};

// Thrown when the program has to end at once (no connection at start-up). It is not an
// ErrorSistema, so no error handler of the system traps it; the front-end ends the program.
struct FinDelPrograma {
    int codigo = 0;
    QString motivo;  // why, for the front-end's one line; the window shows nothing
};

// The text without the password attribute (PWD=... or PASSWORD=..., braced or not) of an ODBC
// connection string that a driver's message may repeat; nothing else of the text changes.
QString SinAtributoDePassword(const QString& texto);
