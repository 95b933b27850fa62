#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "components/datos/BloqueDeRemitos.h"
#include "components/datos/CapturaDeFilas.h"
#include "components/datos/LecturaDeCorte.h"
#include "components/datos/LiteralSql.h"
#include "components/soporte/ErrorSistema.h"

// What the code above the data-access component may ask a connection for. Callers ask
// whether the connection offers a feature instead of which database it is.
enum class Capacidad {
    // A statement rejected inside a transaction is undone alone: the rest of the transaction
    // stands, so several vouchers may share one commit.
    RechazoPorSentencia,
    // Transactions of this program on one database take turns: a run lock held until commit.
    BloqueoDeCorrida,
    // It can tell whether another connection has committed since a given moment.
    VersionDeDatos,
    // Several statements, or groups of them, travel in one round trip.
    SentenciasEnBloque,
    // A row can be locked until commit (taken where there is no run lock).
    BloqueoDeFila,
    // The server itself refuses every write on a read-only connection.
    SesionDeSoloLectura,
    // A block of vouchers' movements is written by the server from its own rows
    // (EscribeBloque), only the vouchers' keys and values travelling.
    EscrituraEnServidor,
};

// A key of a table's rows: the columns, the delimiter each value's literal takes ("'" or
// "@"), and the values of each key looked for.
struct ClavesDeTabla {
    QString tabla;
    QStringList columnas;
    QStringList delimitadores;
    std::vector<QVariantList> claves;
};

// What the count of an UPDATE stands for: the rows it matched, only those it changed (a row
// that already held the values counts none), or nothing sure (the server may report the counts
// of a trigger's own statements with it).
enum class CuentaDeActualizacion { Coincidentes, SoloCambiadas, Incierta };

// Rows read in full: column names, then the values row by row (null values are null
// QVariants).
struct Filas {
    /// Which of the columns read are kept: all of them without a list of names.
    static std::vector<bool> Quedan(const QStringList& leidas, const QStringList& pedidas);
    QStringList nombres;
    std::vector<QVariant> valores;  // row-major, filas x nombres.size()
    qsizetype filas = 0;
};

// What became of one statement of a group: nothing when it ran, the error that rejected it
// otherwise.
using Rechazo = std::optional<ErrorSistema>;

// A refused statement made the database undo the whole open transaction (a conflict clause
// or trigger that rolls back, a driver that undoes everything on an error): nothing written
// in it was kept. The connection itself is fine; a new transaction may begin.
struct TransaccionPerdida : ErrorSistema {
    using ErrorSistema::ErrorSistema;
    explicit TransaccionPerdida(const ErrorSistema& causa) : ErrorSistema(causa) {}
    qsizetype remito = -1;  // in EscribeBloque: the voucher whose refusal undid it
};

// Rows for one table, in groups (one group per voucher): the columns, the delimiter each
// value's literal takes ("'" or "@"), and the values of each row. A row goes in as
// "INSERT INTO t (c1,c2,...)  VALUES (l1,l2,...)" with each value as its literal, or bound
// to the same statement where the backend can: the rows stored are the same. A group is
// stored whole or not at all.
struct Inserciones {
    QString tabla;
    QStringList columnas;
    QStringList delimitadores;
    std::vector<std::vector<QVariantList>> grupos;
};
// The text of one row's INSERT under the rules.
QString TextoDeInsercion(const QString& tabla, const QStringList& columnas,
                         const QStringList& delimitadores, const QVariantList& fila,
                         const ReglasLiterales& reglas);

// Told while a statement waits for a lock another connection or program holds, about once a
// second: what it waits on, seconds waited, and the limit after which it gives up.
using AvisoDeEspera = std::function<void(const QString& motivo, int segundos, int limite)>;

// One open connection to one database, as a backend implements it. Failures raise
// ErrorSistema; a connection that is gone raises ConexionPerdida.
class Sesion {
  public:
    virtual ~Sesion() = default;

    /// False once the connection was lost.
    virtual bool Viva() const = 0;
    /// The server as it names itself, and whether the program knows its dialect.
    virtual QString Servidor() const = 0;
    virtual bool ServidorConocido() const { return true; }
    virtual bool Admite(Capacidad capacidad) const = 0;
    virtual ReglasLiterales Literales() const = 0;
    /// Executes one statement; returns the rows it changed.
    virtual int Ejecuta(const QString& sentencia) = 0;
    /// Executes one statement with "?" markers bound to the values; returns rows changed.
    virtual int EjecutaConValores(const QString& sentencia, const QVariantList& valores) = 0;
    /// Every row of a query.
    virtual Filas Lee(const QString& consulta) = 0;
    /// The first value of the first row of a query with "?" markers, prepared once.
    virtual QVariant Escalar(const QString& consulta, const QVariantList& valores) = 0;
    /// Every row of a query with "?" markers bound to the values, prepared once.
    virtual Filas LeeConValores(const QString& consulta, const QVariantList& valores) = 0;
    /// The rows of consulta with only the named columns among those it reads (compared without
    /// regard to case), in the order read: what a large result keeps in memory.
    virtual Filas LeeColumnas(const QString& consulta, const QStringList& columnas);
    /// The expression that orders a table's rows as a plain read returns them (SQLite's
    /// rowid); empty where the key's own order is that order.
    virtual QString OrdenNatural() const { return {}; }
    /// The ORDER BY list that gives a table's (or view's) rows one stable order, the same for
    /// the per-key select and the block statements: its primary key where it has one, else
    /// every column in the table's order (or OrdenNatural where that is defined).
    virtual QString OrdenDeFilas(const QString& /*tabla*/) { return OrdenNatural(); }

    virtual void Inicia() = 0;
    virtual void Confirma() = 0;
    virtual void Deshace() = 0;
    virtual bool EnTransaccion() const = 0;

    /// Seconds a statement may take, or wait for a lock; 0 for no limit.
    virtual void FijaTiempoDeEspera(int segundos) = 0;
    /// Takes the run lock in the open transaction (BloqueoDeCorrida).
    virtual void TomaBloqueoDeCorrida() {}
    /// A number that changes when another connection commits (VersionDeDatos); -1 without.
    virtual qint64 VersionDeDatos() { return -1; }
    /// The SQL expression of a row's identity for a writable recordset, and the same
    /// compared with a "?" marker; empty when rows have none.
    virtual QString IdentidadDeFila() const { return {}; }
    virtual QString CondicionDeIdentidad() const { return {}; }
    /// Without a row identity: an UPDATE of one row at most where the backend has the form,
    /// and what its count stands for.
    virtual QString ActualizacionDeUnaFila(const QString& tabla, const QString& asignaciones,
                                           const QString& condicion) const {
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(tabla, asignaciones, condicion);
    }
    virtual CuentaDeActualizacion CuentaDeUpdate() const {
        return CuentaDeActualizacion::Coincidentes;
    }
    /// "SELECT 1 FROM <tabla> WHERE <condicion>" locking the rows it reads until the
    /// transaction ends, in the server's form; empty where it has none.
    virtual QString LecturaConBloqueo(const QString& /*tabla*/,
                                      const QString& /*condicion*/) const {
        return {};
    }
    /// A table's name as the statements must spell it: the catalog's own spelling where the
    /// server compares names with regard to case.
    virtual QString NombreDeTabla(const QString& nombre) const { return nombre; }
    /// The literal of the cut-off date given as dd/mm/yyyy, as the server reads it.
    virtual QString LiteralDeCorte(const QString& ddmmaaaa) const {
        return u'\'' + ddmmaaaa + u'\'';
    }
    /// How the server reads the cut-off literal (as LiteralDeCorte wrote it) compared with
    /// the date column columna of tabla; by default it cannot be asked.
    virtual LecturaDeCorte LeeCorte(const QString& literal, const QString& /*tabla*/,
                                    const QString& /*columna*/) {
        LecturaDeCorte l;
        l.literal = literal;
        l.preguntada = false;
        return l;
    }
    /// Makes comparisons on a date column compare dates; false when it could not.
    virtual bool ComparaComoFecha(const char* /*tabla*/, const char* /*columna*/) { return true; }
    /// The SQL condition true where a date column's value is no date the cut-off can judge;
    /// where dates are typed only NULL is such a value.
    virtual QString CondicionDeFechaIlegible(const QString& columna) const {
        return columna + QStringLiteral(" IS NULL");
    }
    /// Whether an error of a statement says that the table or view it reads is not there.
    virtual bool FaltaLaTabla(const ErrorSistema& error) const {
        return error.sqlState == u"42S02" || error.sqlState == u"42P01";
    }
    /// The connection as the query-definition file records it: "SQLITE;<file>" for the
    /// embedded database, "ODBC;<server>/<database>" (or "ODBC;<data source>") otherwise.
    virtual QString TextoConsultas(const QString& servidor, const QString& base) const {
        return QStringLiteral("ODBC;") +
               (servidor.trimmed().isEmpty() ? QString() : servidor + u'/') + base;
    }

    /// Groups of statements (one group per voucher), in as few round trips as the backend
    /// allows; a rejected statement is left out alone. Per statement, why it was rejected.
    /// An error of the session (ErrorDeSesion) stops the lot.
    virtual std::vector<std::vector<Rechazo>> EjecutaGrupos(const std::vector<QStringList>& grupos);
    /// The rows, each group as one unit of work: per row, why it was rejected (none when it
    /// was stored). A rejected row leaves only itself out; an error of the session
    /// (ErrorDeSesion) stops the lot.
    virtual std::vector<std::vector<Rechazo>> Inserta(const Inserciones& inserciones);
    /// Several readers, in one round trip where the backend allows; leidas says which opened.
    virtual void LeeVarias(const QStringList& consultas, std::vector<Filas>& filas,
                           std::vector<bool>& leidas);
    /// Per key, whether the table holds a row with it.
    virtual std::vector<bool> TienenFilas(const ClavesDeTabla& claves);
    /// Per key, every row of the table with it (all columns), in the table's own order
    /// (OrdenNatural), as a select per key with the key's literals would give them.
    virtual std::vector<Filas> LeePorClaves(const ClavesDeTabla& claves);
    /// Runs sql (its markers: a key's columns) once per key, each value bound as its literal
    /// would be read.
    std::vector<Filas> LeeCadaClave(const QString& sql, const ClavesDeTabla& claves);
    /// Locks the rows with the first key until commit (BloqueoDeFila).
    virtual void BloqueaFilas(const ClavesDeTabla& claves);
    /// The movements of a block of vouchers (each: its values as the plan lists them), written
    /// by the server from its own rows in the open transaction, each voucher whole or not at
    /// all (Capacidad::EscrituraEnServidor). An error of the session stops the lot.
    virtual std::vector<ResultadoDeRemito> EscribeBloque(const PlanDeMovimientos& plan,
                                                         const std::vector<QVariantList>& remitos);
    /// How many vouchers a block of EscribeBloque takes: more where each block costs a pass
    /// over line items no index serves, so that the run stays close to linear.
    virtual int RemitosPorBloque(const PlanDeMovimientos& /*plan*/) { return 512; }

    /// Only the plain statements: each key's select with its literals, one INSERT text per row,
    /// no block statement (the reference the faster forms are compared with).
    void FijaSoloReferencia(bool solo) { soloReferencia_ = solo; }
    bool SoloReferencia() const { return soloReferencia_; }

    /// Whether the open transaction still stands: false after the database undid it whole.
    virtual bool TransaccionViva() const { return true; }

    /// The rows of consulta captured now, outside any transaction, into a temporary table of
    /// this session: only the named columns, each value as the query gives it, numbered 1..N
    /// in the order it gives them. Returns N, and in captura the capture's number; -1 where
    /// the session cannot make the table (read-only, no right, no such form): the caller
    /// reads consulta whole. A lost connection raises ConexionPerdida. A new capture replaces
    /// the earlier one (CapturaDeFilas.cpp).
    qint64 CapturaFilas(const QString& consulta, const QStringList& columnas, quint64& captura);
    /// The rows desde..hasta (from 1) of capture number captura, in their order; raises when
    /// it is no longer there.
    Filas LeeCapturadas(quint64 captura, qint64 desde, qint64 hasta);
    /// Drops capture number captura; errors ignored (it dies with the connection anyway).
    void DescartaCaptura(quint64 captura);

    /// Who is told while a statement waits for a lock (none: it waits without a word).
    void AlEsperar(AvisoDeEspera aviso) { aviso_ = std::move(aviso); }

    /// The literal of a value under this connection's rules.
    QString Literal(const QVariant& valor, const QString& delimitador) const;

  protected:
    AvisoDeEspera aviso_;
    bool soloReferencia_ = false;

    /// The statements of a capture in this backend's own terms; none where it has no form.
    virtual TextosDeCaptura Captura(const QString& /*consulta*/,
                                    const QStringList& /*columnas*/) const {
        return {};
    }

    /// A savepoint for one group of rows in the open transaction, its undoing and its release;
    /// false (and nothing to undo) where the backend has none.
    virtual bool MarcaGrupo() { return false; }
    virtual void DeshaceGrupo() {}
    virtual void LiberaGrupo() {}
    /// Whether the plan's re-check finds movements of the voucher now (NULL-safe, with its
    /// literals); sufijo is added to the select (a locking read). A failed read says no.
    bool YaTiene(const PlanDeMovimientos& plan, const QVariantList& remito, const QString& sufijo);
    /// Each key's select with its literals, in OrdenDeFilas.
    std::vector<Filas> LeePorClavesLiterales(const ClavesDeTabla& claves);

    /// The error of a statement or commit after the database undid the open transaction
    /// on its own: nothing of it was kept and nothing may be committed.
    static ErrorSistema TransaccionDeshecha(const QString& sentencia);
    /// "c1 = <literal> AND c2 = ..." for one key; with nulos, a NULL value as "c IS NULL", so
    /// that a key with a NULL finds its own rows (the re-check of a voucher's movements).
    QString Condicion(const ClavesDeTabla& claves, const QVariantList& clave,
                      bool nulos = false) const;

  private:
    TextosDeCaptura captura_;  // of the capture alive, empty when none is
    quint64 capturas_ = 0;     // the number of the last capture made
};
