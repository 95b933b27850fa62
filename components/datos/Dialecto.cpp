#include "components/datos/Dialecto.h"

#include <QDate>
#include <algorithm>

namespace {
// The resource of the run lock: runs of this program on one database take turns by it.
constexpr const char* kRecurso = "remitos-stock";
constexpr qint64 kClavePostgres = 7301200311;
// MariaDB's named locks belong to the whole server, while a run's turn is per database (as
// PostgreSQL's advisory locks and SQL Server's application locks are): the name carries the
// database, by a digest where the name would be longer than a lock name may be elsewhere.
constexpr const char* kNombreMariaDb =
    "CONCAT('remitos-stock/', IF(CHAR_LENGTH(DATABASE()) <= 50, DATABASE(), MD5(DATABASE())))";
}  // namespace

Dialecto Dialecto::De(const QString& nombreDbms) {
    Dialecto d;
    d.nombre_ = nombreDbms;
    if (nombreDbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) {
        d.servidor_ = Servidor::Postgres;
    } else if (nombreDbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) ||
               nombreDbms.contains(QLatin1String("MySQL"), Qt::CaseInsensitive)) {
        d.servidor_ = Servidor::MariaDb;
        // Backslashes are escapes unless the session says otherwise (asked at connect).
        d.literales_.texto = EstiloDeTexto::Barras;
    } else if (nombreDbms.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)) {
        d.servidor_ = Servidor::SqlServer;
        d.literales_.texto = EstiloDeTexto::Nacional;
        d.literales_.fechaConT = true;
    }
    return d;
}

void Dialecto::FijaBarrasComoEscapes(bool escapes) {
    switch (servidor_) {
        case Servidor::Postgres:
            literales_.texto = escapes ? EstiloDeTexto::EscapesE : EstiloDeTexto::Comillas;
            break;
        case Servidor::MariaDb:
            literales_.texto = escapes ? EstiloDeTexto::Barras : EstiloDeTexto::Comillas;
            break;
        case Servidor::SqlServer:
        case Servidor::Generico:
            break;
    }
}

QString Dialecto::PuntoDeGuardado() const {
    switch (servidor_) {
        case Servidor::SqlServer:
            return QStringLiteral("SAVE TRANSACTION remitos_sentencia");
        case Servidor::Generico:
            return {};
        default:
            return QStringLiteral("SAVEPOINT remitos_sentencia");
    }
}

QString Dialecto::VuelveAlPunto() const {
    switch (servidor_) {
        case Servidor::SqlServer:
            return QStringLiteral("ROLLBACK TRANSACTION remitos_sentencia");
        case Servidor::Generico:
            return {};
        default:
            return QStringLiteral("ROLLBACK TO SAVEPOINT remitos_sentencia");
    }
}

QString Dialecto::LiberaPunto() const {
    switch (servidor_) {
        case Servidor::Postgres:
        case Servidor::MariaDb:
            return QStringLiteral("RELEASE SAVEPOINT remitos_sentencia");
        default:
            return {};
    }
}

QString Dialecto::BloqueoDeCorrida() const {
    switch (servidor_) {
        case Servidor::Postgres:
            return QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kClavePostgres);
        case Servidor::MariaDb:
            // A lock of the session: released again by LiberaBloqueoDeCorrida. It waits as
            // long as a lock wait may (innodb_lock_wait_timeout).
            return QStringLiteral("SELECT GET_LOCK(%1, @@innodb_lock_wait_timeout)")
                .arg(QLatin1String(kNombreMariaDb));
        case Servidor::SqlServer:
            return QStringLiteral(
                       "DECLARE @r int; EXEC @r = sp_getapplock @Resource = '%1', "
                       "@LockMode = 'Exclusive', @LockOwner = 'Transaction'; SELECT @r")
                .arg(QLatin1String(kRecurso));
        case Servidor::Generico:
            break;
    }
    return {};
}

QString Dialecto::LiberaBloqueoDeCorrida() const {
    if (servidor_ == Servidor::MariaDb)
        return QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(QLatin1String(kNombreMariaDb));
    return {};
}

QString Dialecto::SesionDeSoloLectura() const {
    switch (servidor_) {
        case Servidor::Postgres:
            return QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        case Servidor::MariaDb:
            return QStringLiteral("SET SESSION TRANSACTION READ ONLY");
        default:
            return {};
    }
}

QStringList Dialecto::TiempoDeEspera(int segundos, int rebanada) const {
    const int bloqueo = segundos > 0 ? std::min(std::max(rebanada, 1), segundos) : 0;
    switch (servidor_) {
        case Servidor::Postgres:
            return {QStringLiteral("SET statement_timeout = %1").arg(qint64(segundos) * 1000),
                    QStringLiteral("SET lock_timeout = %1").arg(qint64(bloqueo) * 1000)};
        case Servidor::MariaDb:
            // A lock wait has a limit of its own, at least a second where one is set: on a
            // row (innodb_lock_wait_timeout) and on a table another session locked
            // (lock_wait_timeout, the metadata locks LOCK TABLES holds).
            return {QStringLiteral("SET SESSION max_statement_time = %1, innodb_lock_wait_timeout "
                                   "= %2, lock_wait_timeout = %3")
                        .arg(segundos)
                        .arg(bloqueo > 0 ? bloqueo : 1073741824)
                        .arg(bloqueo > 0 ? bloqueo : 31536000)};
        case Servidor::SqlServer:
            return {QStringLiteral("SET LOCK_TIMEOUT %1").arg(bloqueo > 0 ? bloqueo * 1000 : -1)};
        case Servidor::Generico:
            break;
    }
    return {};
}

QString Dialecto::SeleccionParaActualizar(const QString& columnas, const QString& tabla,
                                          const QString& condicion) const {
    switch (servidor_) {
        case Servidor::SqlServer:
            return QStringLiteral("SELECT %1 FROM %2 WITH (UPDLOCK, HOLDLOCK) WHERE %3")
                .arg(columnas, tabla, condicion);
        case Servidor::Generico:
            return {};
        default:
            return QStringLiteral("SELECT %1 FROM %2 WHERE %3 FOR UPDATE")
                .arg(columnas, tabla, condicion);
    }
}

QString Dialecto::ActualizacionDeUnaFila(const QString& tabla, const QString& asignaciones,
                                         const QString& condicion) const {
    switch (servidor_) {
        case Servidor::MariaDb:
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3 LIMIT 1")
                .arg(tabla, asignaciones, condicion);
        case Servidor::SqlServer:
            return QStringLiteral("UPDATE TOP (1) %1 SET %2 WHERE %3")
                .arg(tabla, asignaciones, condicion);
        default:
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(tabla, asignaciones, condicion);
    }
}

QString Dialecto::LiteralDeCorte(const QString& ddmmaaaa) const {
    if (servidor_ != Servidor::MariaDb) return u'\'' + ddmmaaaa + u'\'';
    const QDate fecha = QDate::fromString(ddmmaaaa, QStringLiteral("dd/MM/yyyy"));
    return u'\'' + fecha.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
}
