#pragma once

#include <QString>
#include <QStringList>

#include "components/datos/LiteralSql.h"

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
    QString PuntoDeGuardado() const;         // a savepoint named remitos_sentencia
    QString VuelveAlPunto() const;           // undoes the statements since it
    QString LiberaPunto() const;             // forgets it (nothing to run on some servers)
    QString BloqueoDeCorrida() const;        // the run lock, held until the transaction ends
    QString LiberaBloqueoDeCorrida() const;  // where the lock outlives the transaction
    QString SesionDeSoloLectura() const;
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
    /// The count of an UPDATE is of the rows it changed, not of those it matched: a row that
    /// already held the values counts none (MariaDB's driver without its found-rows option).
    bool CuentaSoloCambiadas() const { return servidor_ == Servidor::MariaDb; }
    /// The literal of the run's cut-off date, given as the program writes it (dd/mm/yyyy):
    /// as written where the server reads it under a date-order setting of its own, in ISO
    /// form where the server has no such setting and would not read it.
    QString LiteralDeCorte(const QString& ddmmaaaa) const;
    /// The server compares table names with regard to letter case (asked at connect).
    bool NombresSensibles() const { return nombresSensibles_; }
    void FijaNombresSensibles(bool sensibles) { nombresSensibles_ = sensibles; }

  private:
    Servidor servidor_ = Servidor::Generico;
    QString nombre_;
    ReglasLiterales literales_;
    bool nombresSensibles_ = false;
};
