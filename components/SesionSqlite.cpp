#include "components/SesionSqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFileInfo>

#include "components/ErrorSistema.h"
#include "components/FechaSqlite.h"
#include "components/Plataforma.h"

namespace {

// Each connection is used by one thread at a time, so SQLite's own locks and its memory
// statistics are pure overhead on a run of many small statements. Only possible before the
// library first starts; later calls are refused harmlessly.
void ConfiguraSqliteUnaVez() {
    static const bool hecho = [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)hecho;
}

}  // namespace

bool SesionSqlite::EsNombreDeArchivo(const QString& nombre) {
    for (const char* ext : {".db", ".sqlite", ".sqlite3"})
        if (nombre.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return true;
    return false;
}

std::unique_ptr<SesionSqlite> SesionSqlite::Abre(const QString& ruta, bool soloLectura,
                                                 Ajustes::OrdenFecha ordenFecha, int segundos,
                                                 QString& error) {
    ConfiguraSqliteUnaVez();
    const QString absoluta = QFileInfo(ruta).absoluteFilePath();
    // The name as the locale spells it on disk: a path from the command line of a Latin-1
    // session names its folders in Latin-1.
    const QByteArray nombre = JuegoDeCaracteres::DelEntorno().Codifica(absoluta);
    struct stat datos {};
    if (::stat(nombre.constData(), &datos) != 0 || !S_ISREG(datos.st_mode)) {
        error =
            S_ISDIR(datos.st_mode)
                ? QStringLiteral("%1 es una carpeta, no un archivo de base de datos").arg(absoluta)
                : QStringLiteral("No existe el archivo de base de datos %1").arg(absoluta);
        return nullptr;
    }
    // Without SQLITE_OPEN_CREATE a missing file is never created.
    const int modo = soloLectura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(nombre.constData(), &db, modo, nullptr) != SQLITE_OK) {
        error = db ? QString::fromUtf8(sqlite3_errmsg(db))
                   : QStringLiteral("No se pudo abrir %1").arg(absoluta);
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<SesionSqlite> sesion(new SesionSqlite(db));
    sqlite3_extended_result_codes(db, 1);
    sesion->FijaTiempoDeEspera(segundos);
    if (!FechaSqlite::Registra(db, ordenFecha)) {
        error = QStringLiteral("No se pudo preparar la conexión SQLite");
        return nullptr;
    }
    try {
        sesion->Lee(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const ErrorSistema& e) {
        error =
            QStringLiteral("%1 no es una base de datos SQLite: %2").arg(absoluta, e.descripcion);
        return nullptr;
    }
    return sesion;
}

SesionSqlite::~SesionSqlite() {
    if (enTransaccion_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    preparadas_.clear();
    sqlite3_close_v2(db_);
}

bool SesionSqlite::Admite(Capacidad capacidad) const {
    switch (capacidad) {
        case Capacidad::RechazoPorSentencia:
        case Capacidad::BloqueoDeCorrida:
        case Capacidad::VersionDeDatos:
        case Capacidad::SesionDeSoloLectura:
            return true;
        case Capacidad::SentenciasEnBloque:
        case Capacidad::BloqueoDeFila:
            return false;
    }
    return false;
}

SentenciaSqlite& SesionSqlite::Preparada(const QString& sql) {
    std::shared_ptr<SentenciaSqlite>& ranura = preparadas_[sql];
    if (!ranura) {
        try {
            ranura = std::make_shared<SentenciaSqlite>(db_, sql);
        } catch (...) {
            preparadas_.remove(sql);
            throw;
        }
    }
    ranura->Reinicia();
    return *ranura;
}

// A rejected statement is undone alone by the engine, but a full disk or an I/O error makes
// it undo the whole transaction: a statement after that would commit on its own, outside
// the transaction the caller believes open.
void SesionSqlite::ExigeTransaccionViva(const QString& sentencia) {
    if (enTransaccion_ && sqlite3_get_autocommit(db_)) throw TransaccionDeshecha(sentencia);
}

int SesionSqlite::Ejecuta(const QString& sentencia) {
    ExigeTransaccionViva(sentencia);
    SentenciaSqlite s(db_, sentencia);
    while (s.Paso()) {
    }
    return sqlite3_changes(db_);
}

int SesionSqlite::EjecutaConValores(const QString& sentencia, const QVariantList& valores) {
    ExigeTransaccionViva(sentencia);
    SentenciaSqlite& s = Preparada(sentencia);
    s.Vincula(valores);
    while (s.Paso()) {
    }
    const int cambiadas = sqlite3_changes(db_);
    s.Reinicia();
    return cambiadas;
}

Filas SesionSqlite::Lee(const QString& consulta) {
    SentenciaSqlite s(db_, consulta);
    Filas f;
    const int columnas = s.Columnas();
    for (int i = 0; i < columnas; ++i) f.nombres << s.NombreColumna(i);
    while (s.Paso()) {
        for (int i = 0; i < columnas; ++i) f.valores.push_back(s.Columna(i));
        ++f.filas;
    }
    return f;
}

QVariant SesionSqlite::Escalar(const QString& consulta, const QVariantList& valores) {
    SentenciaSqlite& s = Preparada(consulta);
    s.Vincula(valores);
    const QVariant valor = s.Paso() ? s.Columna(0) : QVariant();
    s.Reinicia();
    return valor;
}

void SesionSqlite::EjecutaSimple(const char* sentencia) {
    if (sqlite3_exec(db_, sentencia, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ErrorDeSqlite(db_, QString::fromLatin1(sentencia));
}

// The write lock is taken now, so a check made inside the transaction still holds at commit.
void SesionSqlite::Inicia() {
    EjecutaSimple("BEGIN IMMEDIATE");
    enTransaccion_ = true;
}

void SesionSqlite::Confirma() {
    enTransaccion_ = false;
    if (sqlite3_get_autocommit(db_)) throw TransaccionDeshecha(QStringLiteral("COMMIT"));
    try {
        EjecutaSimple("COMMIT");
    } catch (const ErrorSistema&) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SesionSqlite::Deshace() {
    enTransaccion_ = false;
    if (!sqlite3_get_autocommit(db_)) EjecutaSimple("ROLLBACK");
}

// The embedded database's only wait is for another writer's lock.
void SesionSqlite::FijaTiempoDeEspera(int segundos) {
    sqlite3_busy_timeout(db_, segundos > 0 ? segundos * 1000 : 0);
}

qint64 SesionSqlite::VersionDeDatos() {
    return Escalar(QStringLiteral("PRAGMA data_version"), {}).toLongLong();
}

bool SesionSqlite::ComparaComoFecha(const char* tabla, const char* columna) {
    return FechaSqlite::CubreColumna(db_, tabla, columna);
}

// Prepared once: the embedded database compares bound values by the column's type.
std::vector<bool> SesionSqlite::TienenFilas(const ClavesDeTabla& claves) {
    QString sql =
        QStringLiteral("SELECT COUNT(*) FROM ") + claves.tabla + QStringLiteral(" WHERE ");
    for (qsizetype c = 0; c < claves.columnas.size(); ++c)
        sql +=
            (c ? QStringLiteral(" AND ") : QString()) + claves.columnas[c] + QStringLiteral(" = ?");
    std::vector<bool> tienen;
    tienen.reserve(claves.claves.size());
    for (const QVariantList& clave : claves.claves)
        tienen.push_back(Escalar(sql, clave).toLongLong() > 0);
    return tienen;
}
