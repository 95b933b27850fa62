#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <memory>

#include "components/Ajustes.h"
#include "components/SentenciaSqlite.h"
#include "components/Sesion.h"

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
    /// it cannot be opened or is no SQLite database.
    static std::unique_ptr<SesionSqlite> Abre(const QString& ruta, bool soloLectura,
                                              Ajustes::OrdenFecha ordenFecha, int segundos,
                                              QString& error);
    ~SesionSqlite() override;

    bool Viva() const override { return true; }
    QString Servidor() const override { return QStringLiteral("SQLite"); }
    bool Admite(Capacidad capacidad) const override;
    ReglasLiterales Literales() const override { return {}; }

    int Ejecuta(const QString& sentencia) override;
    int EjecutaConValores(const QString& sentencia, const QVariantList& valores) override;
    Filas Lee(const QString& consulta) override;
    QVariant Escalar(const QString& consulta, const QVariantList& valores) override;
    Filas LeeConValores(const QString& consulta, const QVariantList& valores) override;
    QString OrdenNatural() const override { return QStringLiteral("rowid"); }

    void Inicia() override;
    void Confirma() override;
    void Deshace() override;
    bool EnTransaccion() const override { return enTransaccion_; }

    void FijaTiempoDeEspera(int segundos) override;
    qint64 VersionDeDatos() override;
    QString IdentidadDeFila() const override { return QStringLiteral("rowid"); }
    QString CondicionDeIdentidad() const override { return QStringLiteral("rowid = ?"); }
    bool ComparaComoFecha(const char* tabla, const char* columna) override;
    std::vector<bool> TienenFilas(const ClavesDeTabla& claves) override;
    std::vector<std::vector<Rechazo>> Inserta(const Inserciones& inserciones) override;

    /// The library's own handle (for tools and tests).
    sqlite3* Manejador() const { return db_; }

  private:
    explicit SesionSqlite(sqlite3* db) : db_(db) {}
    static int Ocupada(void* sesion, int veces);
    SentenciaSqlite& Preparada(const QString& sql);
    void ExigeTransaccionViva(const QString& sentencia);
    void EjecutaSimple(const char* sentencia);

    sqlite3* db_;
    QHash<QString, std::shared_ptr<SentenciaSqlite>> preparadas_;
    bool enTransaccion_ = false;
    int limite_ = 0;  // seconds another writer's lock is waited for
    QElapsedTimer espera_;
    int avisado_ = 0;
};
