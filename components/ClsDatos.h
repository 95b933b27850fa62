#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <vector>

#include "components/Recordset.h"
#include "components/datos/Sesion.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"

class ClsDatos;

// The connection object handed out by ClsDatos::Conexion: what callers use of it is the
// command time-out, applied to the database where it has one.
class ConexionBD {
  public:
    int CommandTimeout() const { return timeout_; }
    void setCommandTimeout(int segundos);

  private:
    friend class ClsDatos;
    explicit ConexionBD(ClsDatos& datos) : datos_(datos) {}
    ClsDatos& datos_;
    int timeout_ = 30;
};

// What a connection may do, numbered as the classic data objects' connect modes.
enum class ModoConexion : qint32 { Lectura = 1, Escritura = 2, LecturaEscritura = 3 };

// Recordset kinds, numbered as the classic data objects number them.
enum class TipoCursor : qint32 { SoloAdelante = 0, Conjunto = 1, Dinamico = 2, Estatico = 3 };
enum class TipoBloqueo : qint32 { SoloLectura = 1, Pesimista = 2, Optimista = 3, PorLotes = 4 };
enum class OpcionesRecordset : qint32 { SinEspecificar = -1 };

// The data-access component: one database connection, recordsets, statements, literals.
// The connection is an SQLite file or an ODBC data source or server; callers ask what it
// can do (Admite) and never which database it is.
class ClsDatos {
  public:
    ClsDatos();
    ~ClsDatos();
    ClsDatos(const ClsDatos&) = delete;
    ClsDatos& operator=(const ClsDatos&) = delete;

    /// The installation's settings the connection follows: the ODBC driver used when a
    /// server is given (empty: chosen among those installed by what answers at the server's
    /// address), and the day/month order of date literals on the embedded database.
    void Configura(const QString& driverOdbc, Ajustes::OrdenFecha ordenFecha);
    /// After a connect to a server with no driver configured: which driver was chosen and
    /// why, or why none was, as one line. Empty otherwise.
    QString EleccionDelDriver() const { return eleccionDelDriver_; }
    Ajustes::OrdenFecha OrdenDeFechas() const { return ordenFecha_; }
    /// Seconds a server has to answer the login before Conecta gives up and says so (15).
    void FijaEsperaDeConexion(int segundos) { esperaDeConexion_ = segundos; }

    /// True while the connection is open (false once it was lost).
    bool EstaConectado() const;
    /// The connection object; its CommandTimeout applies to every later statement.
    ConexionBD* Conexion() { return &conexion_; }
    /// Server: blank for an SQLite file or an ODBC data source named by BaseDeDatos.
    void setServidor(const QString& servidor) { servidor_ = servidor; }
    QString Servidor() const { return servidor_; }
    /// Database: an SQLite file (.db, .sqlite, .sqlite3), a data source, or a database name.
    QString BaseDeDatos() const { return baseDeDatos_; }
    void setBaseDeDatos(const QString& nombre) { baseDeDatos_ = nombre; }
    QString Usuario() const { return usuario_; }
    void setUsuario(const QString& usuario) { usuario_ = usuario; }
    QString Password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }
    /// A description of the connection for the query-definition component; no password.
    QString TextoConsultas() const;

    /// Opens the connection from Servidor, BaseDeDatos, Usuario and Password. servidorEnBlanco
    /// says no server was given. modo Lectura opens it read-only: nothing it runs can write.
    /// texto is accepted for compatibility and unused. A failure leaves EstaConectado false;
    /// UltimoError says why.
    void Conecta(bool servidorEnBlanco, ModoConexion modo, const QString& texto);
    /// Closes the connection (an open transaction is rolled back).
    void Desconecta();
    QString UltimoError() const { return ultimoError_; }
    bool SoloLectura() const { return modo_ == ModoConexion::Lectura; }

    /// Closes a recordset.
    void CierraRecordset(Recordset& rs);
    /// Executes one statement. Inside a transaction a rejected statement is undone alone.
    void Ejecuta(const QString& sentencia);
    /// Number of rows the last Ejecuta changed.
    int FilasAfectadas() const { return filasAfectadas_; }
    /// Opens sql into rs. Without a connection the recordset is a reader; with one, a dynamic
    /// cursor and optimistic locking make it a writer of the single table it reads.
    void AbreRecordset(const QString& sql, Recordset& rs, ConexionBD* conexion = nullptr,
                       TipoCursor tipoCursor = TipoCursor::SoloAdelante,
                       TipoBloqueo tipoBloqueo = TipoBloqueo::SoloLectura,
                       OpcionesRecordset opciones = OpcionesRecordset::SinEspecificar);
    /// The SQL literal of a value: "'" for texts and dates, "@" for numbers.
    QString FormatoSQL(const QVariant& valor, const QString& delimitador) const;
    /// FormatoSQL appended to the statement being built.
    void AgregaFormatoSQL(QString& destino, const QVariant& valor,
                          const QString& delimitador) const;

    /// What the connection offers (false without one).
    bool Admite(Capacidad capacidad) const;
    /// Opens a query with "?" markers bound to valores into rs, as a reader; the statement is
    /// prepared once per connection and reused.
    /// A reader of sql's rows that keeps only the named columns (a large selection of wide
    /// rows holds what its caller uses).
    void AbreLectorDeColumnas(const QString& sql, const QStringList& columnas, Recordset& rs);
    /// The same rows held one page at a time: captured at once on the connection (outside any
    /// transaction) and read a page at a time as rs moves; where the connection cannot capture
    /// them, read whole as AbreLectorDeColumnas reads them.
    void AbreLectorPorPaginas(const QString& sql, const QStringList& columnas, Recordset& rs);
    /// Rows a page of AbreLectorPorPaginas holds (4096); 0 reads every reader whole.
    void FijaFilasPorPagina(qsizetype filas) { filasPorPagina_ = std::max<qsizetype>(0, filas); }
    void AbreRecordsetConValores(const QString& sqlConMarcadores, const QVariantList& valores,
                                 Recordset& rs);
    /// The expression that orders a table's rows as a plain read returns them; empty where
    /// the key's order is that order.
    QString OrdenNatural() const;
    /// The first value of the first row of a query with "?" markers bound to valores, null
    /// when there is no row. The statement is prepared once per connection and reused.
    QVariant Escalar(const QString& sqlConMarcadores, const QVariantList& valores);
    /// Groups of statements (one group per voucher), in as few round trips as the connection
    /// allows; a rejected statement is left out alone. Per statement, the error that rejected
    /// it (none when it ran). An error of the session (ErrorDeSesion) stops the lot.
    std::vector<std::vector<Rechazo>> EjecutaGrupos(const std::vector<QStringList>& grupos);
    /// Rows into one table, each group (a voucher's rows) as one unit of work, in as few
    /// round trips as the connection allows; per row, the error that rejected it. A rejected
    /// row leaves only itself out; an error of the session stops the lot.
    std::vector<std::vector<Rechazo>> Inserta(Inserciones inserciones);
    /// How this connection writes literals (FormatoSQL's rules).
    ReglasLiterales Literales() const;
    /// Who is told while a statement waits for a lock another connection or program holds:
    /// what it waits on, seconds waited and the time-out.
    void AlEsperar(AvisoDeEspera aviso);
    /// Opens several readers, in one round trip where the connection allows; leidos says
    /// which opened.
    void AbreRecordsets(const QStringList& consultas, std::vector<Recordset>& recordsets,
                        std::vector<bool>& leidos);
    /// Per key, whether the table holds a row with it.
    std::vector<bool> TienenFilas(const ClavesDeTabla& claves);
    /// Per key, a reader of the table's rows with it (all columns), in the table's own order,
    /// in as few round trips as the connection allows.
    std::vector<Recordset> LeePorClaves(const ClavesDeTabla& claves);
    /// The movements of a block of vouchers written by the server from its own rows, each
    /// voucher whole or not at all (Capacidad::EscrituraEnServidor).
    std::vector<ResultadoDeRemito> EscribeBloque(PlanDeMovimientos plan,
                                                 const std::vector<QVariantList>& remitos);
    /// How many vouchers one EscribeBloque should take.
    int RemitosPorBloque(PlanDeMovimientos plan);
    /// Only the plain statements from now on, also after a new connection: each key's select
    /// with its literals and one INSERT text per row (the reference for the faster forms).
    void FijaSoloReferencia(bool solo);
    /// False after the database undid the open transaction whole (TransaccionPerdida).
    bool TransaccionViva() const;
    /// Takes the run lock in the open transaction (Capacidad::BloqueoDeCorrida).
    void TomaBloqueoDeCorrida();
    /// Locks the rows of the first key until commit (Capacidad::BloqueoDeFila).
    void BloqueaFilas(const ClavesDeTabla& claves);
    /// Changes when another connection commits (Capacidad::VersionDeDatos); -1 without.
    qint64 VersionDeDatos();
    /// Makes comparisons on a date column compare dates on this connection where the engine
    /// would compare text (an SQLite file whose column lacks the date collation).
    bool ComparaComoFecha(const char* tabla, const char* columna);
    /// True while a Transaccion is open on the connection.
    bool EnTransaccion() const;
    /// A table's name as statements must spell it on this connection: the catalog's own
    /// spelling where the server compares names with regard to case, else as given.
    QString NombreDeTabla(const QString& nombre) const;
    /// The literal of a cut-off date given as dd/mm/yyyy, as this server reads it: as
    /// written where the server reads it by its own date-order setting. Raises when the
    /// connection knows it cannot read it as a date.
    QString LiteralDeCorte(const QString& corte) const;
    /// How this server reads the cut-off date (as the program writes it, "01/03/2003") in the
    /// literal the selection sends, compared with V_MV_Cpte.FECHA: the date it made of it and
    /// the setting that made it. A literal that cannot be written gives no date, and why.
    LecturaDeCorte LeeCorte(const QString& corte);
    /// The SQL condition true where a date column's value is no date a comparison with the
    /// cut-off can judge: a text the embedded database cannot read as a date, a number, or
    /// NULL (on a server, where dates are typed, NULL only).
    QString CondicionDeFechaIlegible(const QString& columna) const;
    /// Of the given tables, those the database does not have (whatever their letter case),
    /// in the order given; one it has but cannot read now (locked by another program, closed
    /// to this user) is not among them. Raises ConexionPerdida when the connection is gone.
    QStringList TablasQueFaltan(const QStringList& tablas);
    /// The query TablasQueFaltan asks of each table (spelled as the connection needs it): one
    /// that reads no row.
    static QString ConsultaDeTabla(const QString& tabla);
    /// The server as it names itself (empty without a connection), and whether the
    /// program knows its dialect; one it does not know gets only the program's own
    /// statements and what ODBC defines.
    QString NombreDelServidor() const;
    bool ServidorConocido() const;

    /// Whether a database name given with a blank server names a file of the embedded
    /// database (by its extension) rather than an ODBC data source.
    static bool EsArchivoDeBase(const QString& nombre);

  private:
    friend class ConexionBD;
    friend class Recordset;
    friend class Transaccion;

    Sesion& LaSesion(const QString& sentencia) const;
    void AplicaTimeout();
    void AbreLector(const QString& sql, Recordset& rs);
    void AbreEscritor(const QString& sql, Recordset& rs);
    Filas LeeCapturadas(quint64 captura, qint64 desde, qint64 hasta);
    void DescartaCaptura(quint64 captura);

    std::unique_ptr<Sesion> sesion_;
    AvisoDeEspera aviso_;
    ConexionBD conexion_{*this};
    int filasAfectadas_ = 0;
    QString servidor_, baseDeDatos_, usuario_, password_;
    QString driverOdbc_;
    QString eleccionDelDriver_;
    Ajustes::OrdenFecha ordenFecha_ = Ajustes::OrdenFecha::DiaMesAnio;
    ModoConexion modo_ = ModoConexion::LecturaEscritura;
    int esperaDeConexion_ = 15;
    QString ultimoError_;
    bool soloReferencia_ = false;
    qsizetype filasPorPagina_ = 4096;
};
