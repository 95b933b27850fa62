#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <memory>

#include "components/datos/Sesion.h"
#include "components/datos/sqlite/SentenciaSqlite.h"
#include "components/soporte/Ajustes.h"

struct sqlite3;

// A connection to an SQLite file through the library's own C interface. A rejected statement
// is undone alone by the engine; BEGIN IMMEDIATE takes the write lock, so transactions of
// several programs on one file take turns.
class SesionSqlite final : public Sesion {
  public:
    /// True for the names the system takes for SQLite files: .db, .sqlite, .sqlite3.
    static bool EsNombreDeArchivo(const QString& nombre);

    /// Opens an existing file (a missing one is never created), read-only when soloLectura,
    /// waiting up to segundos for another writer's lock. Null, with the reason in error, when
    /// it cannot be opened or is no SQLite database. aviso hears of a wait while it opens.
    static std::unique_ptr<SesionSqlite> Abre(const QString& ruta, bool soloLectura,
                                              Ajustes::OrdenFecha ordenFecha, int segundos,
                                              QString& error, AvisoDeEspera aviso = {});
    ~SesionSqlite() override;

    bool Viva() const override { return true; }
    QString Servidor() const override { return QStringLiteral("SQLite"); }
    bool Admite(Capacidad capacidad) const override;
    ReglasLiterales Literales() const override { return {}; }

    int Ejecuta(const QString& sentencia) override;
    int EjecutaConValores(const QString& sentencia, const QVariantList& valores) override;
    Filas Lee(const QString& consulta) override;
    Filas LeeColumnas(const QString& consulta, const QStringList& columnas) override;
    QVariant Escalar(const QString& consulta, const QVariantList& valores) override;
    Filas LeeConValores(const QString& consulta, const QVariantList& valores) override;
    QString OrdenNatural() const override { return QStringLiteral("rowid"); }
    /// rowid for a table that has one; nothing for a table WITHOUT ROWID (read in its key's
    /// order) or a view (read in its own).
    QString OrdenDeFilas(const QString& tabla) override;

    void Inicia() override;
    void Confirma() override;
    void Deshace() override;
    bool EnTransaccion() const override { return enTransaccion_; }

    void FijaTiempoDeEspera(int segundos) override;
    qint64 VersionDeDatos() override;
    QString IdentidadDeFila() const override { return QStringLiteral("rowid"); }
    QString CondicionDeIdentidad() const override { return QStringLiteral("rowid = ?"); }
    bool ComparaComoFecha(const char* tabla, const char* columna) override;
    /// Raises when the configured date order cannot read the cut-off as a date: under the
    /// collation such a text sorts before every date, so every voucher would be selected.
    QString LiteralDeCorte(const QString& ddmmaaaa) const override;
    /// The engine has no date setting: the collation reads the literal in the program's own
    /// order (REMITOS_ORDEN_FECHA).
    LecturaDeCorte LeeCorte(const QString& literal, const QString& tabla,
                            const QString& columna) override;
    std::vector<bool> TienenFilas(const ClavesDeTabla& claves) override;
    /// Where no index of the table serves the keys, each key's rows are found through a map
    /// of the keys to the rows' rowids made once (in the connection's temporary database,
    /// again after another connection commits), instead of reading the whole table per key.
    std::vector<Filas> LeePorClaves(const ClavesDeTabla& claves) override;
    std::vector<std::vector<Rechazo>> Inserta(const Inserciones& inserciones) override;
    bool TransaccionViva() const override;
    /// Each voucher by one INSERT ... SELECT of the engine's own rows (BloqueSqlite.cpp).
    std::vector<ResultadoDeRemito> EscribeBloque(const PlanDeMovimientos& plan,
                                                 const std::vector<QVariantList>& remitos) override;
    /// A text the embedded database cannot read as a date, a number, or NULL.
    QString CondicionDeFechaIlegible(const QString& columna) const override;
    /// SQLite's plain SQLITE_ERROR is what a missing table gives.
    bool FaltaLaTabla(const ErrorSistema& error) const override { return error.nativo == u"1"; }
    QString TextoConsultas(const QString&, const QString& base) const override {
        return QStringLiteral("SQLITE;") + base;
    }

  protected:
    TextosDeCaptura Captura(const QString& consulta, const QStringList& columnas) const override;
    bool MarcaGrupo() override;
    void DeshaceGrupo() override;
    void LiberaGrupo() override;

  private:
    SesionSqlite(sqlite3* db, Ajustes::OrdenFecha orden) : db_(db), orden_(orden) {}
    static int Ocupada(void* sesion, int veces);
    SentenciaSqlite& Preparada(const QString& sql);
    void ExigeTransaccionViva(const QString& sentencia);
    void EjecutaSimple(const char* sentencia);

    // A map of one table's keys to its rows: the select that reads a key's rows through it,
    // or none where the table's own index serves or no map can be made.
    struct MapaDeClaves {
        bool decidido = false;
        QStringList columnas;  // the key's columns it was decided for
        QString tabla;         // the prefix of the map's tables in the temporary database
        QString actual;        // the table of the map in use: each map made has its own, so
        int generacion = 0;    // that a rollback cannot bring back an older one under it
        QString consulta;      // reads a key's rows through the map, in rowid order
        qint64 version = -1;
    };
    QString ConsultaPorMapa(const ClavesDeTabla& claves);
    QString SentenciaDeBloque(const PlanDeMovimientos& plan, bool devolviendo);
    // Whether the insert itself can give back the rows it wrote, as the table then holds
    // them (BloqueSqlite.cpp): a plain table without triggers. reales: which of the plan's
    // columns have REAL affinity.
    struct Devolucion {
        bool decidida = false, puede = false;
        std::vector<bool> reales;
    };
    const Devolucion& DevuelveFilas(const PlanDeMovimientos& plan);
    void LeeDevueltas(SentenciaSqlite& s, const PlanDeMovimientos& plan,
                      std::vector<QVariantList>& filas);
    // The engine's own negation of a quantity, as the run negates one (BloqueSqlite.cpp).
    static constexpr const char* kFuncionNegado = "remitos_negado";
    static bool RegistraNegado(sqlite3* db);
    std::vector<QVariantList> LeeEscritas(const PlanDeMovimientos& plan,
                                          const QVariantList& valores);
    bool SinIndiceQueSirva(const ClavesDeTabla& claves);
    void HaceMapa(const ClavesDeTabla& claves, MapaDeClaves& mapa);

    sqlite3* db_;
    QHash<QString, MapaDeClaves> mapas_;
    QHash<QString, QString> ordenes_;          // OrdenDeFilas per table name as given
    QHash<QString, Devolucion> devoluciones_;  // DevuelveFilas per table name as given
    Ajustes::OrdenFecha orden_;
    QHash<QString, std::shared_ptr<SentenciaSqlite>> preparadas_;
    bool enTransaccion_ = false;
    int limite_ = 0;  // seconds another writer's lock is waited for
    QElapsedTimer espera_;
    int avisado_ = 0;
};
