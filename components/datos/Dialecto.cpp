#include "components/datos/Dialecto.h"

#include "components/soporte/ErrorSistema.h"

#include <QDate>
#include <QStringList>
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

QString Dialecto::PuntoDeGuardado(const QString& nombre) const {
    switch (servidor_) {
        case Servidor::SqlServer:
            return QStringLiteral("SAVE TRANSACTION ") + nombre;
        case Servidor::Generico:
            return {};
        default:
            return QStringLiteral("SAVEPOINT ") + nombre;
    }
}

QString Dialecto::VuelveAlPunto(const QString& nombre) const {
    switch (servidor_) {
        case Servidor::SqlServer:
            return QStringLiteral("ROLLBACK TRANSACTION ") + nombre;
        case Servidor::Generico:
            return {};
        default:
            return QStringLiteral("ROLLBACK TO SAVEPOINT ") + nombre;
    }
}

QString Dialecto::LiberaPunto(const QString& nombre) const {
    switch (servidor_) {
        case Servidor::Postgres:
        case Servidor::MariaDb:
            return QStringLiteral("RELEASE SAVEPOINT ") + nombre;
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
            // Without NOCOUNT the procedure's own messages come before the answer; the
            // answer's result is the one with a column.
            return QStringLiteral(
                       "SET NOCOUNT ON; DECLARE @r int; EXEC @r = sp_getapplock @Resource = '%1', "
                       "@LockMode = 'Exclusive', @LockOwner = 'Transaction'; SET NOCOUNT OFF; "
                       "SELECT @r AS resultado")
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

QString Dialecto::InicioDeTransaccion() const {
    return servidor_ == Servidor::SqlServer ? QStringLiteral("BEGIN TRANSACTION") : QString();
}

QString Dialecto::FinDeTransaccion(bool confirmar) const {
    if (servidor_ != Servidor::SqlServer) return {};
    // A server that already undid the transaction (a deadlock's victim) has none to undo.
    return confirmar ? QStringLiteral("COMMIT TRANSACTION")
                     : QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
}

QString Dialecto::CuentaConBloqueo(const QString& tabla, const QString& condicion) const {
    if (servidor_ != Servidor::SqlServer) return {};
    return QStringLiteral("SELECT COUNT(*) FROM %1 WITH (UPDLOCK, HOLDLOCK) WHERE %2")
        .arg(tabla, condicion);
}

QString Dialecto::ClavePrimariaDe(const QString& tabla) const {
    if (servidor_ != Servidor::SqlServer) return {};
    return QStringLiteral(
               "SELECT c.name FROM sys.indexes i JOIN sys.index_columns ic ON ic.object_id = "
               "i.object_id AND ic.index_id = i.index_id JOIN sys.columns c ON c.object_id = "
               "ic.object_id AND c.column_id = ic.column_id WHERE i.is_primary_key = 1 AND "
               "i.object_id = OBJECT_ID(N'%1') ORDER BY ic.key_ordinal")
        .arg(QString(tabla).replace(u'\'', QStringLiteral("''")));
}

QString Dialecto::NombresSinMayusculas() const {
    if (servidor_ != Servidor::SqlServer) return {};
    // Bit 1 of a collation's comparison style: it ignores case. A binary collation has none.
    return QStringLiteral(
        "SELECT CONVERT(int, COLLATIONPROPERTY(CONVERT(nvarchar(128), "
        "DATABASEPROPERTYEX(DB_NAME(), "
        "'Collation')), 'ComparisonStyle')) & 1");
}

QString Dialecto::NombresDeTablas() const {
    if (servidor_ != Servidor::SqlServer) return {};
    return QStringLiteral("SELECT name FROM sys.objects WHERE type IN ('U', 'V')");
}

QString Dialecto::ColumnasDe(const QString& tabla) const {
    if (servidor_ != Servidor::SqlServer) return {};
    return QStringLiteral(
               "SELECT c.name, TYPE_NAME(c.system_type_id), c.max_length, c.precision, c.scale "
               "FROM sys.columns c WHERE c.object_id = OBJECT_ID(N'%1') ORDER BY c.column_id")
        .arg(QString(tabla).replace(u'\'', QStringLiteral("''")));
}

namespace {
// Printable ASCII: the same characters in every code page a VARCHAR column may have, and no
// line break for a backslash before it to join.
bool EnTodoCodigo(const QString& texto) {
    for (const QChar c : texto)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}
}  // namespace

QString Dialecto::LiteralDeClave(const QVariant& valor, const QString& delimitador,
                                 bool nacional) const {
    if (servidor_ == Servidor::SqlServer && !nacional && delimitador == u"'" &&
        valor.typeId() == QMetaType::QString && EnTodoCodigo(valor.toString())) {
        ReglasLiterales planas = literales_;
        planas.texto = EstiloDeTexto::Comillas;
        return LiteralSql(valor, delimitador, planas);
    }
    return LiteralSql(valor, delimitador, literales_);
}

QString Dialecto::CondicionDeClave(const QStringList& columnas, const QStringList& delimitadores,
                                   const QVariantList& valores,
                                   const QList<bool>& nacionales) const {
    QString condicion;
    for (qsizetype c = 0; c < columnas.size(); ++c) {
        if (c > 0) condicion += QStringLiteral(" AND ");
        condicion +=
            columnas[c] + QStringLiteral(" = ") +
            LiteralDeClave(valores.value(c), delimitadores.value(c), nacionales.value(c, true));
    }
    return condicion;
}

QString Dialecto::FilasEnOrden(const QString& tabla, const QString& condicion,
                               const QStringList& orden) const {
    QStringList entre;
    for (QString c : orden) entre << u'[' + c.replace(u']', QStringLiteral("]]")) + u']';
    return QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" WHERE ") + condicion +
           (entre.isEmpty() ? QString()
                            : QStringLiteral(" ORDER BY ") + entre.join(QStringLiteral(", ")));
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

QString Dialecto::LiteralDeCorte(const QString& corte) const {
    if (servidor_ != Servidor::MariaDb) return u'\'' + corte + u'\'';
    const QString formato = orden_ == Ajustes::OrdenFecha::MesDiaAnio ? QStringLiteral("MM/dd/yyyy")
                            : orden_ == Ajustes::OrdenFecha::AnioMesDia
                                ? QStringLiteral("yyyy/MM/dd")
                                : QStringLiteral("dd/MM/yyyy");
    const QDate fecha = QDate::fromString(corte, formato);
    if (!fecha.isValid())
        throw ErrorSistema(NroError::TiposIncompatibles,
                           QStringLiteral("la fecha de corte %1 no es una fecha en el orden %2 "
                                          "de REMITOS_ORDEN_FECHA")
                               .arg(corte, Ajustes::NombreDe(orden_)),
                           QStringLiteral("ClsDatos"));
    return u'\'' + fecha.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
}

namespace {
// A name as a text literal of the catalog's queries (names hold no quote, but a doubled one
// keeps the query whole).
QString ComoTexto(QString nombre) {
    return u'\'' + nombre.replace(u'\'', QStringLiteral("''")) + u'\'';
}
}  // namespace

QString Dialecto::TipoDeColumna(const QString& tabla, const QString& columna) const {
    switch (servidor_) {
        case Servidor::Postgres:
            return QStringLiteral(
                       "SELECT format_type(a.atttypid, a.atttypmod), t.typcategory FROM "
                       "pg_attribute a JOIN pg_type t ON t.oid = a.atttypid WHERE a.attrelid = "
                       "CAST(%1 AS regclass) AND lower(a.attname) = lower(%2) AND a.attnum > 0 "
                       "AND NOT a.attisdropped")
                .arg(ComoTexto(tabla), ComoTexto(columna));
        case Servidor::SqlServer:
            return QStringLiteral(
                       "SELECT TYPE_NAME(c.system_type_id), '' FROM sys.columns c WHERE "
                       "c.object_id = OBJECT_ID(%1) AND UPPER(c.name) = UPPER(%2)")
                .arg(u'N' + ComoTexto(tabla), u'N' + ComoTexto(columna));
        default:
            return {};
    }
}

QString Dialecto::LecturaDeFecha(const QString& literal, const QString& tipo) const {
    switch (servidor_) {
        case Servidor::Postgres:
            return QStringLiteral("SELECT to_char(CAST(%1 AS %2), 'YYYY-MM-DD')")
                .arg(literal, tipo);
        case Servidor::SqlServer:
            return QStringLiteral("SELECT CONVERT(char(10), CONVERT(%1, %2), 23)")
                .arg(tipo, literal);
        case Servidor::MariaDb:
            // The column's own type does not matter: the literal is ISO, read alike by all.
            return QStringLiteral("SELECT DATE_FORMAT(CAST(%1 AS DATETIME), '%Y-%m-%d')")
                .arg(literal);
        case Servidor::Generico:
            break;
    }
    return {};
}

QString Dialecto::AjusteDeFechas() const {
    switch (servidor_) {
        case Servidor::Postgres:
            return QStringLiteral("SHOW DateStyle");
        case Servidor::SqlServer:
            return QStringLiteral(
                "SELECT language, date_format FROM sys.dm_exec_sessions WHERE session_id = "
                "@@SPID");
        default:
            return {};
    }
}

QString Dialecto::TipoDeFechaComun() const {
    switch (servidor_) {
        case Servidor::Postgres:
            return QStringLiteral("date");
        case Servidor::SqlServer:
            return QStringLiteral("datetime");
        default:
            return {};
    }
}

bool Dialecto::EsTipoDeFecha(const QString& tipo, const QString& categoria) const {
    if (servidor_ == Servidor::Postgres) return categoria == u"D";
    static const QStringList kFechas = {
        QStringLiteral("date"), QStringLiteral("datetime"), QStringLiteral("datetime2"),
        QStringLiteral("smalldatetime"), QStringLiteral("datetimeoffset")};
    return kFechas.contains(tipo.trimmed(), Qt::CaseInsensitive);
}

// Each value keeps the query's own type (PostgreSQL's CREATE TABLE AS and MariaDB's CREATE
// TABLE ... SELECT take the column types, CHAR padding and all; SQL Server's SELECT INTO
// too). PostgreSQL and SQL Server number the rows by ROW_NUMBER over the query's own order;
// SQL Server's IDENTITY function is refused where a column read is itself an identity.
// MariaDB's AUTO_INCREMENT follows the session's increment settings: numbers that are not
// 1..N leave the query read whole (CapturaDeFilas.cpp).
TextosDeCaptura Dialecto::Captura(const QString& consulta, const QStringList& columnas) const {
    TextosDeCaptura t;
    QStringList deLaConsulta;
    for (const QString& c : columnas) deLaConsulta << QStringLiteral("s.") + c;
    const QString lista = columnas.join(QStringLiteral(", "));
    const QString desde = QStringLiteral(" FROM (") + consulta + QStringLiteral(") s");
    const QString tabla = QLatin1String(TextosDeCaptura::kTabla);
    QString nombre;  // as the statements name it
    switch (servidor_) {
        case Servidor::Postgres:
            // Named in the session's own schema, so that no table of the database is touched
            // when the temporary one is not there.
            nombre = QStringLiteral("pg_temp.") + tabla;
            t.descarta = QStringLiteral("DROP TABLE IF EXISTS ") + nombre;
            t.crea << QStringLiteral("CREATE TEMPORARY TABLE ") + tabla +
                          QStringLiteral(" AS SELECT row_number() OVER () AS n, ") +
                          deLaConsulta.join(QStringLiteral(", ")) + desde
                   << QStringLiteral("CREATE UNIQUE INDEX ON ") + nombre + QStringLiteral(" (n)")
                   << QStringLiteral("ANALYZE ") + nombre;
            break;
        case Servidor::MariaDb:
            // DROP TEMPORARY TABLE drops only a temporary table, and neither it nor CREATE
            // TEMPORARY TABLE commits the open transaction.
            nombre = tabla;
            t.descarta = QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + nombre;
            // Numbered as inserted, in the order the SELECT gives the rows (ROW_NUMBER() OVER ()
            // numbers them in an order of its own).
            t.crea << QStringLiteral("CREATE TEMPORARY TABLE ") + tabla +
                          QStringLiteral(
                              " (n BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY) SELECT ") +
                          deLaConsulta.join(QStringLiteral(", ")) + desde;
            break;
        case Servidor::SqlServer:
            nombre = u'#' + tabla;
            t.descarta = QStringLiteral("IF OBJECT_ID('tempdb..") + nombre +
                         QStringLiteral("') IS NOT NULL DROP TABLE ") + nombre;
            t.crea << QStringLiteral("SELECT ROW_NUMBER() OVER (ORDER BY (SELECT NULL)) AS n, ") +
                          deLaConsulta.join(QStringLiteral(", ")) + QStringLiteral(" INTO ") +
                          nombre + desde
                   << QStringLiteral("CREATE UNIQUE CLUSTERED INDEX remitos_stock_captura_n ON ") +
                          nombre + QStringLiteral(" (n)");
            break;
        case Servidor::Generico:
            return {};
    }
    t.cuenta = QStringLiteral("SELECT COUNT(*), MIN(n), MAX(n) FROM ") + nombre;
    t.lectura = QStringLiteral("SELECT ") + lista + QStringLiteral(" FROM ") + nombre +
                QStringLiteral(" WHERE n BETWEEN %1 AND %2 ORDER BY n");
    return t;
}
