#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include "components/datos/Dialecto.h"
#include "components/datos/Sesion.h"
#include "components/datos/odbc/ArreglosPostgres.h"
#include "components/datos/odbc/ConexionOdbc.h"
#include "components/datos/odbc/SentenciaOdbc.h"
#include "components/datos/odbc/Tsql.h"
#include "components/soporte/ErrorSistema.h"

// A connection to a database server or data source through ODBC's C interface. At connect
// it recognises the server and takes its dialect: literals, savepoints, the run lock, row
// locks, read-only sessions and time-outs in the server's own syntax. Where the server aborts
// a whole transaction on an error, a savepoint around each statement keeps a rejected one
// from undoing the rest.
class SesionOdbc final : public Sesion {
  public:
    struct Datos {
        QString driver;    // used when a server is given
        QString servidor;  // blank: base names a data source
        QString base, usuario, password;
        bool soloLectura = false;
        Ajustes::OrdenFecha ordenFecha = Ajustes::OrdenFecha::DiaMesAnio;  // of the cut-off
        int esperaDeConexion = 15;  // seconds the server has to answer the login
    };
    /// Null, with the driver's reason in error (never the password), when no connection
    /// results.
    static std::unique_ptr<SesionOdbc> Abre(const Datos& datos, QString& error);
    ~SesionOdbc() override;

    bool Viva() const override { return !perdida_; }
    QString Servidor() const override { return dialecto_.Nombre(); }
    bool ServidorConocido() const override { return dialecto_.Conocido(); }
    QString LiteralDeCorte(const QString& corte) const override {
        return dialecto_.LiteralDeCorte(corte);
    }
    /// Asked of the server in its own dialect (CorteOdbc.cpp).
    LecturaDeCorte LeeCorte(const QString& literal, const QString& tabla,
                            const QString& columna) override;
    bool Admite(Capacidad capacidad) const override;
    ReglasLiterales Literales() const override { return dialecto_.Literales(); }
    const Dialecto& ElDialecto() const { return dialecto_; }

    int Ejecuta(const QString& sentencia) override;
    int EjecutaConValores(const QString& sentencia, const QVariantList& valores) override;
    Filas Lee(const QString& consulta) override;
    Filas LeeColumnas(const QString& consulta, const QStringList& columnas) override;
    QVariant Escalar(const QString& consulta, const QVariantList& valores) override;
    Filas LeeConValores(const QString& consulta, const QVariantList& valores) override;
    /// The primary key's columns, else every column in the table's order.
    QString OrdenDeFilas(const QString& tabla) override;
    bool TransaccionViva() const override;

    void Inicia() override;
    void Confirma() override;
    void Deshace() override;
    bool EnTransaccion() const override { return enTransaccion_; }

    void FijaTiempoDeEspera(int segundos) override;
    void TomaBloqueoDeCorrida() override;
    QString IdentidadDeFila() const override;
    QString ActualizacionDeUnaFila(const QString& tabla, const QString& asignaciones,
                                   const QString& condicion) const override {
        return dialecto_.ActualizacionDeUnaFila(tabla, asignaciones, condicion);
    }
    CuentaDeActualizacion CuentaDeUpdate() const override { return dialecto_.CuentaDeUpdate(); }
    QString LecturaConBloqueo(const QString& tabla, const QString& condicion) const override {
        return dialecto_.SeleccionParaActualizar(QStringLiteral("1"), tabla, condicion);
    }
    QString CondicionDeIdentidad() const override;
    QString NombreDeTabla(const QString& nombre) const override;

    std::vector<std::vector<Rechazo>> EjecutaGrupos(
        const std::vector<QStringList>& grupos) override;
    void LeeVarias(const QStringList& consultas, std::vector<Filas>& filas,
                   std::vector<bool>& leidas) override;
    void BloqueaFilas(const ClavesDeTabla& claves) override;
    std::vector<bool> TienenFilas(const ClavesDeTabla& claves) override;
    std::vector<Filas> LeePorClaves(const ClavesDeTabla& claves) override;
    std::vector<ResultadoDeRemito> EscribeBloque(const PlanDeMovimientos& plan,
                                                 const std::vector<QVariantList>& remitos) override;
    int RemitosPorBloque(const PlanDeMovimientos& plan) override;
    // Vouchers a block takes where an index serves the line items' key, and where none does
    // (each statement of the block then reads the whole table once).
    static constexpr int kRemitosConIndice = 512, kRemitosSinIndice = 8192;

  protected:
    TextosDeCaptura Captura(const QString& consulta, const QStringList& columnas) const override {
        return dialecto_.Captura(consulta, columnas);
    }
    bool MarcaGrupo() override;
    void DeshaceGrupo() override;
    void LiberaGrupo() override;

  private:
    SesionOdbc() = default;
    bool Conecta(const Datos& datos, QString& error);
    void Reconoce();
    void ReconoceMariaDb();
    void ReconocePostgres();
    // SQL Server (SqlServerOdbc.cpp): the names of a database that compares them with regard
    // to case, transactions by the server's own statements, the first result with columns
    // of a batch, the re-check that keeps its range locked, and the line items in the order
    // of their primary key.
    void ReconoceSqlServer();
    void TerminaPorSentencia(bool confirmar);
    Filas LeeResultadoConColumnas(const QString& lote);
    std::vector<bool> TienenFilasConBloqueo(const ClavesDeTabla& claves);
    std::vector<Filas> LeePorClavePrimaria(const ClavesDeTabla& claves);
    QString CondicionPorTipo(const ClavesDeTabla& claves, const QVariantList& clave);
    // A table's columns as the catalog has them, by upper-case name (a blank name where two
    // differ only in case); null where the catalog could not be read.
    struct ColumnaSqlServer {
        QString nombre, tipo;
        int largo = 0, precision = 0, escala = 0;
    };
    using ColumnasSqlServer = QHash<QString, ColumnaSqlServer>;
    const ColumnasSqlServer* ColumnasDe(const QString& tabla);
    QHash<QString, std::optional<ColumnasSqlServer>> columnas_;  // by upper-case table
    Tsql::Catalogo CatalogoSqlServer();
    // The statement with the catalog's spellings where the server compares names with regard
    // to case (SQL Server); as given elsewhere.
    QString ConNombres(const QString& sql);
    // Lee without ConNombres: the catalog's queries, whose aliases and columns are no names
    // of the user's tables.
    Filas LeeTalCual(const QString& consulta);
    // SQL Server: each marker's type from the column the text compares it with or stores it
    // in; empty elsewhere.
    std::vector<TipoDeParametro> TiposDeMarcadores(const QString& sql);
    QHash<QString, std::vector<TipoDeParametro>> tiposDeMarcadores_;
    void SesionDeSoloLectura();
    // The error the statement left: a lost connection, a lock wait that ran out, a
    // transaction the server undid, or a rejected statement.
    [[noreturn]] void Falla(const SentenciaOdbc& s, const QString& sentencia);
    [[noreturn]] void FallaConexion(const QString& sentencia);
    void ExigeViva(const QString& sentencia) const;
    SentenciaOdbc& Directa();
    int EjecutaSola(const QString& sentencia);
    Filas LeeSola(const QString& consulta, const QStringList& columnas = {});
    Filas LeePorCursor(const QString& consulta, const QStringList& columnas);
    QVariant EscalarSolo(const QString& consulta, const QVariantList& valores);
    Filas LeeConValoresSola(const QString& consulta, const QVariantList& valores);
    SentenciaOdbc& Preparada(const QString& consulta);
    bool Natural() const;
    template <typename F>
    auto ConPunto(F& intento) -> decltype(intento());
    template <typename F>
    auto Intenta(const QString& sentencia, F&& intento) -> decltype(intento());
    bool EnviaJuntas(const QStringList& sentencias, SentenciaOdbc*& s);
    QString ValorUnico(const QString& consulta);
    void TerminaTransaccion(bool confirmar);

    ConexionOdbc conexion_;
    Dialecto dialecto_;
    TextoOdbc textos_ = TextoOdbc::Utf16;
    std::unique_ptr<SentenciaOdbc> directa_;
    QHash<QString, std::shared_ptr<SentenciaOdbc>> preparadas_;
    QHash<QString, QString> tablas_;  // upper-case name -> the catalog's spelling
    // PostgreSQL: each table's columns as the catalog types them (upper-case name -> type).
    QHash<QString, QHash<QString, ArreglosPostgres::Columna>> tipos_;
    std::vector<ArreglosPostgres::Columna> TiposDe(const QString& tabla,
                                                   const QStringList& columnas);
    bool PorArreglos() const;
    bool PorValoresMultiples() const;
    // The primary key's columns in key order (MariaDB's catalog); empty without one.
    QStringList ClavePrimaria(const QString& tabla);
    QHash<QString, QStringList> clavesPrimarias_;
    QHash<QString, QString> ordenes_;  // OrdenDeFilas per upper-case table name
    QHash<QString, int> porBloque_;    // RemitosPorBloque per upper-case line-item table
    // The block writers of each server (BloquePostgres.cpp, BloqueMariadb.cpp).
    QString OrdenPostgres(const QString& tabla);
    QString OrdenMariaDb(const QString& tabla);
    QString SentenciaPostgres(const PlanDeMovimientos& plan, bool conNulos, bool devolviendo);
    bool DevuelveFilas(const QString& tabla);
    bool DevuelveMariaDb(const QString& tabla);
    Filas LeeDeUnaVez(const QString& sql);
    QHash<QString, bool> devuelven_;  // DevuelveFilas per upper-case movements table
    void LeeEscritasPostgres(const PlanDeMovimientos& plan,
                             const std::vector<QVariantList>& remitos,
                             const std::vector<size_t>& cuales, bool conNulos,
                             std::vector<ResultadoDeRemito>& resultados);
    void LeeEscritasMariaDb(const PlanDeMovimientos& plan, const std::vector<QVariantList>& remitos,
                            std::vector<ResultadoDeRemito>& resultados);
    void EscribePostgres(const QString& sql, const PlanDeMovimientos& plan,
                         const std::vector<QVariantList>& remitos,
                         const std::vector<size_t>& cuales,
                         std::vector<ResultadoDeRemito>& resultados);
    std::vector<ResultadoDeRemito> BloquePostgres(const PlanDeMovimientos& plan,
                                                  const std::vector<QVariantList>& remitos);
    std::vector<ResultadoDeRemito> BloqueMariaDb(const PlanDeMovimientos& plan,
                                                 const std::vector<QVariantList>& remitos);
    int tiempo_ = 0;
    bool perdida_ = false;
    bool soloLectura_ = false;
    bool enTransaccion_ = false;
    bool rollbackPorSentencia_ = false;  // the driver undoes a rejected statement alone
    bool transaccionDeshecha_ = false;   // the server undid the open transaction on an error
    bool transaccionDeLectura_ = false;  // read-only: a transaction rolled back at the end
    bool bloqueoTomado_ = false;         // a run lock that outlives the transaction is held
};
