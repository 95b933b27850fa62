#include "components/SesionSqlite.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <algorithm>

#include "components/ErrorSistema.h"
#include "components/FechaSqlite.h"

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
    if (!QFileInfo(absoluta).isFile()) {
        error = QStringLiteral("No existe el archivo de base de datos %1").arg(absoluta);
        return nullptr;
    }
    // Without SQLITE_OPEN_CREATE a missing file is never created.
    const int modo = soloLectura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(absoluta.toUtf8().constData(), &db, modo, nullptr) != SQLITE_OK) {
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

Filas SesionSqlite::LeeConValores(const QString& consulta, const QVariantList& valores) {
    SentenciaSqlite& s = Preparada(consulta);
    s.Vincula(valores);
    Filas f;
    const int columnas = s.Columnas();
    for (int i = 0; i < columnas; ++i) f.nombres << s.NombreColumna(i);
    while (s.Paso()) {
        for (int i = 0; i < columnas; ++i) f.valores.push_back(s.Columna(i));
        ++f.filas;
    }
    s.Reinicia();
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
        FallaSqlite(db_, QString::fromLatin1(sentencia));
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

// The embedded database's only wait is for another writer's lock. It is waited for in short
// sleeps, telling whoever asked about once a second, until the time-out.
void SesionSqlite::FijaTiempoDeEspera(int segundos) {
    limite_ = std::max(segundos, 0);
    sqlite3_busy_handler(db_, &SesionSqlite::Ocupada, this);
}

int SesionSqlite::Ocupada(void* sesion, int veces) {
    auto* s = static_cast<SesionSqlite*>(sesion);
    if (veces == 0) {
        s->espera_.start();
        s->avisado_ = 0;
    }
    const qint64 ms = s->espera_.elapsed();
    if (ms >= qint64(s->limite_) * 1000) return 0;
    if (s->aviso_ && ms / 1000 >= s->avisado_ + 1) {
        s->avisado_ = static_cast<int>(ms / 1000);
        s->aviso_(QStringLiteral("otro programa tiene bloqueada la base de datos %1")
                      .arg(QString::fromUtf8(sqlite3_db_filename(s->db_, "main"))),
                  s->avisado_, s->limite_);
    }
    sqlite3_sleep(veces < 10 ? 2 : 20);
    return 1;
}

qint64 SesionSqlite::VersionDeDatos() {
    return Escalar(QStringLiteral("PRAGMA data_version"), {}).toLongLong();
}

bool SesionSqlite::ComparaComoFecha(const char* tabla, const char* columna) {
    return FechaSqlite::CubreColumna(db_, tabla, columna);
}

// One statement prepared once, each row's values bound as the values their literals denote: the
// same rows as executing each row's text, without reading that text every time. A rejected row
// is reported with the text it would have had.
std::vector<std::vector<Rechazo>> SesionSqlite::Inserta(const Inserciones& ins) {
    QStringList marcas;
    for (qsizetype c = 0; c < ins.columnas.size(); ++c) marcas << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO ") + ins.tabla + QStringLiteral(" (") +
                        ins.columnas.join(u',') + QStringLiteral(")  VALUES (") +
                        marcas.join(u',') + u')';
    std::vector<std::vector<Rechazo>> rechazos(ins.grupos.size());
    SentenciaSqlite& s = Preparada(sql);
    QVariantList valores;
    for (size_t g = 0; g < ins.grupos.size(); ++g) {
        rechazos[g].resize(ins.grupos[g].size());
        for (size_t f = 0; f < ins.grupos[g].size(); ++f) {
            const QVariantList& fila = ins.grupos[g][f];
            try {
                ExigeTransaccionViva(sql);
                valores.clear();
                for (qsizetype c = 0; c < fila.size(); ++c)
                    valores << ValorDeLiteral(fila[c], ins.delimitadores[c]);
                s.Reinicia();
                s.Vincula(valores);
                while (s.Paso()) {
                }
            } catch (const ErrorDeSesion&) {
                throw;
            } catch (const ErrorSistema& e) {
                Rechazo& r = rechazos[g][f];
                r = e;
                try {
                    r->sentencia = TextoDeInsercion(ins.tabla, ins.columnas, ins.delimitadores,
                                                    fila, Literales());
                } catch (const ErrorSistema&) {
                }
            }
        }
    }
    return rechazos;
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
