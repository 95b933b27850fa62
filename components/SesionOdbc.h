#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <memory>

#include "components/ErrorSistema.h"
#include "components/Sesion.h"

class QSqlQuery;
class QSqlError;

// A connection to a database server or data source through ODBC. It recognises the server
// at connect and answers its features: on PostgreSQL the run lock, blocks of statements in
// one round trip where the driver undoes a rejected statement alone, and a savepoint around
// each statement where it would undo the whole transaction instead.
class SesionOdbc final : public Sesion {
  public:
    struct Datos {
        QString driver;    // used when a server is given
        QString servidor;  // blank: base names a data source
        QString base, usuario, password;
        bool soloLectura = false;
    };
    /// Null, with the driver's reason in error (never the password), when no connection results.
    static std::unique_ptr<SesionOdbc> Abre(const Datos& datos, QString& error);
    ~SesionOdbc() override;

    bool Viva() const override { return !perdida_ && db_.isOpen(); }
    bool Admite(Capacidad capacidad) const override;
    ReglasLiterales Literales() const override { return literales_; }

    int Ejecuta(const QString& sentencia) override;
    int EjecutaConValores(const QString& sentencia, const QVariantList& valores) override;
    Filas Lee(const QString& consulta) override;
    QVariant Escalar(const QString& consulta, const QVariantList& valores) override;

    void Inicia() override;
    void Confirma() override;
    void Deshace() override;
    bool EnTransaccion() const override { return enTransaccion_; }

    void FijaTiempoDeEspera(int segundos) override;
    void TomaBloqueoDeCorrida() override;
    QString IdentidadDeFila() const override;
    QString CondicionDeIdentidad() const override;

    std::vector<std::vector<bool>> EjecutaGrupos(const std::vector<QStringList>& grupos) override;
    void LeeVarias(const QStringList& consultas, std::vector<Filas>& filas,
                   std::vector<bool>& leidas) override;
    std::vector<bool> TienenFilas(const ClavesDeTabla& claves) override;

    /// The server as it names itself.
    QString Servidor() const { return dbms_; }

  private:
    SesionOdbc();
    bool Conecta(const Datos& datos, QString& error);
    void Reconoce();
    void SesionDeSoloLectura();
    bool EsPostgres() const;
    ErrorSistema Error(const QSqlError& error, const QString& sentencia) const;
    [[noreturn]] void Falla(const QSqlQuery& q, const QString& sentencia);
    void ExigeViva(const QString& sentencia) const;
    void EjecutaSimple(const QString& sentencia);
    bool EnviaJuntas(const QStringList& sentencias, std::unique_ptr<QSqlQuery>& q);

    QString nombre_;
    QSqlDatabase db_;
    QString dbms_;
    ReglasLiterales literales_;
    bool perdida_ = false;
    bool enTransaccion_ = false;
    bool rollbackPorSentencia_ = false;  // the driver undoes a rejected statement alone
    bool transaccionDeshecha_ = false;   // the driver undid the open transaction on an error
    bool transaccionDeLectura_ = false;  // read-only: a transaction rolled back at the end
    QHash<QString, std::shared_ptr<QSqlQuery>> preparadas_;
};
