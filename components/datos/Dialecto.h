#pragma once

#include <QString>
#include <QStringList>

#include "components/datos/CapturaDeFilas.h"
#include "components/datos/LiteralSql.h"
#include "components/datos/Sesion.h"
#include "components/soporte/Ajustes.h"

// What an ODBC connection knows of the server it reached, chosen at connect from the name
// the server gives itself (SQL_DBMS_NAME): how its statements write literals, savepoints,
// locks, read-only sessions and time-outs. A server it does not know gets the generic
// dialect: only the statements the program itself sends, plus what ODBC defines, one voucher
// per transaction.
class Dialecto {
  public:
    enum class Servidor { Postgres, MariaDb, SqlServer, Generico };

    /// The dialect for a server name as SQL_DBMS_NAME gives it.
    static Dialecto De(const QString& nombreDbms);

    Servidor ElServidor() const { return servidor_; }
    QString Nombre() const { return nombre_; }
    bool Conocido() const { return servidor_ != Servidor::Generico; }

    ReglasLiterales Literales() const { return literales_; }
    /// The server reads backslashes in literals as escapes (asked of the session at connect).
    void FijaBarrasComoEscapes(bool escapes);

    /// Statement texts; empty where the server has none.
    // A savepoint (named remitos_sentencia unless told), the undoing of the statements since
    // it, and its release (nothing to run on some servers).
    QString PuntoDeGuardado(const QString& nombre = QStringLiteral("remitos_sentencia")) const;
    QString VuelveAlPunto(const QString& nombre = QStringLiteral("remitos_sentencia")) const;
    QString LiberaPunto(const QString& nombre = QStringLiteral("remitos_sentencia")) const;
    QString BloqueoDeCorrida() const;        // the run lock, held until the transaction ends
    QString LiberaBloqueoDeCorrida() const;  // where the lock outlives the transaction
    QString SesionDeSoloLectura() const;
    /// Where the driver's own transactions do not fit the server (SQL Server's drivers turn
    /// implicit transactions on, so none exists before the first statement on a table, and
    /// a savepoint or an application lock needs one): the statements that open and end one
    /// with the driver left in autocommit. Empty where the driver's own serve.
    QString InicioDeTransaccion() const;
    QString FinDeTransaccion(bool confirmar) const;
    /// SQL Server: "SELECT COUNT(*) FROM <tabla> WITH (UPDLOCK, HOLDLOCK) WHERE <condicion>",
    /// the count that keeps the range it read until the transaction ends, so that no other
    /// session inserts a row in it between the check and the write. Empty elsewhere.
    QString CuentaConBloqueo(const QString& tabla, const QString& condicion) const;
    /// SQL Server: the query of a table's primary key columns in key order; and of whether
    /// the database compares names without regard to case (1) or with it (0); and of its
    /// tables' and views' names. Empty elsewhere.
    QString ClavePrimariaDe(const QString& tabla) const;
    QString NombresSinMayusculas() const;
    QString NombresDeTablas() const;
    /// SQL Server: the query of a table's columns in its order, each its name as the catalog
    /// spells it, its type, its length in bytes (-1: max), precision and scale; the names map
    /// the statements' spellings under a collation that compares them with regard to case,
    /// the types say how a key's literal and a bound value are written. Empty elsewhere.
    QString ColumnasDe(const QString& tabla) const;
    /// The literal of a key's value compared with a column, nacional saying whether the
    /// column is of a national text type: on SQL Server a text every code page holds goes as
    /// a plain literal against any other column, where N'...' would convert the column on
    /// every row; else the connection's own literal.
    QString LiteralDeClave(const QVariant& valor, const QString& delimitador, bool nacional) const;
    /// "c1 = <literal> AND c2 = ..." of one key, each value's literal by LiteralDeClave with
    /// its column's nacionales entry (missing: national).
    QString CondicionDeClave(const QStringList& columnas, const QStringList& delimitadores,
                             const QVariantList& valores, const QList<bool>& nacionales) const;
    /// SQL Server: "SELECT * FROM <tabla> WHERE <condicion> ORDER BY [c1], [c2]", the rows of
    /// one key in the order of the columns given (the primary key's, as the catalog names
    /// them); without columns, no ORDER BY.
    QString FilasEnOrden(const QString& tabla, const QString& condicion,
                         const QStringList& orden) const;
    /// The statements that limit how long a statement runs (segundos, 0: no limit) and how
    /// long one lock wait lasts before the server gives it up (rebanada seconds); empty where
    /// the server has no such setting.
    QStringList TiempoDeEspera(int segundos, int rebanada) const;
    /// "SELECT <columnas> FROM <tabla> WHERE <condicion>" locking the rows it reads until
    /// the transaction ends; empty where the server has no such form.
    QString SeleccionParaActualizar(const QString& columnas, const QString& tabla,
                                    const QString& condicion) const;
    /// "UPDATE <tabla> SET <asignaciones> WHERE <condicion>" changing one row at most, where
    /// the server has a form for it (two identical rows are two rows, one of them changes).
    QString ActualizacionDeUnaFila(const QString& tabla, const QString& asignaciones,
                                   const QString& condicion) const;
    /// What the count of an UPDATE stands for: on MariaDB (its driver without the found-rows
    /// option) the rows it changed, not those it matched; on SQL Server nothing sure, since a
    /// trigger without SET NOCOUNT ON reports the counts of its own statements first.
    CuentaDeActualizacion CuentaDeUpdate() const {
        return servidor_ == Servidor::MariaDb     ? CuentaDeActualizacion::SoloCambiadas
               : servidor_ == Servidor::SqlServer ? CuentaDeActualizacion::Incierta
                                                  : CuentaDeActualizacion::Coincidentes;
    }
    /// The literal of the run's cut-off date, given as the program writes it ("01/03/2003"):
    /// as written where the server reads it under a date-order setting of its own, in ISO
    /// form where the server has no such setting and would not read it (the date the
    /// operator's order, FijaOrdenDeFechas, reads in it; raises when that order reads none).
    QString LiteralDeCorte(const QString& corte) const;
    void FijaOrdenDeFechas(Ajustes::OrdenFecha orden) { orden_ = orden; }
    /// Asking the server how it reads the cut-off: the query of a column's type name (and,
    /// on PostgreSQL, its category), the query of the literal converted to that type as an
    /// ISO date text, and the query of the date-order setting; empty where the server has
    /// none. EsTipoDeFecha says whether a type the first query gave compares as a date.
    QString TipoDeColumna(const QString& tabla, const QString& columna) const;
    QString LecturaDeFecha(const QString& literal, const QString& tipo) const;
    QString AjusteDeFechas() const;
    bool EsTipoDeFecha(const QString& tipo, const QString& categoria) const;
    /// The rows of consulta captured into a numbered temporary table (the named columns,
    /// each of the type the query gives it); none where the server has no such form.
    TextosDeCaptura Captura(const QString& consulta, const QStringList& columnas) const;
    /// The server's plain date type, where the column's own is not known.
    QString TipoDeFechaComun() const;
    /// The server compares table names with regard to letter case (asked at connect).
    bool NombresSensibles() const { return nombresSensibles_; }
    void FijaNombresSensibles(bool sensibles) { nombresSensibles_ = sensibles; }

  private:
    Servidor servidor_ = Servidor::Generico;
    QString nombre_;
    ReglasLiterales literales_;
    bool nombresSensibles_ = false;
    Ajustes::OrdenFecha orden_ = Ajustes::OrdenFecha::DiaMesAnio;
};
