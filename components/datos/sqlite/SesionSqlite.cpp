#include "components/datos/sqlite/SesionSqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <algorithm>

#include "components/datos/sqlite/FechaSqlite.h"
#include "components/soporte/ErrorSistema.h"
#include "components/soporte/Plataforma.h"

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
                                                 QString& error, AvisoDeEspera aviso) {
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
    std::unique_ptr<SesionSqlite> sesion(new SesionSqlite(db, ordenFecha));
    sqlite3_extended_result_codes(db, 1);
    sesion->FijaTiempoDeEspera(segundos);
    // Opening already reads the file, and may wait for another program's lock.
    sesion->AlEsperar(std::move(aviso));
    // The file's own foreign keys hold on this connection too; SQLite leaves them unchecked
    // unless the connection asks, and the setting is the connection's, not the file's.
    if (!FechaSqlite::Registra(db, ordenFecha) || !RegistraNegado(db) ||
        sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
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
        case Capacidad::EscrituraEnServidor:
            return !soloReferencia_;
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
    return LeeColumnas(consulta, {});
}

// The columns left out are never read into values.
Filas SesionSqlite::LeeColumnas(const QString& consulta, const QStringList& pedidas) {
    SentenciaSqlite s(db_, consulta);
    Filas f;
    const int columnas = s.Columnas();
    QStringList nombres;
    for (int i = 0; i < columnas; ++i) nombres << s.NombreColumna(i);
    const std::vector<bool> quedan = Filas::Quedan(nombres, pedidas);
    std::vector<int> leidas;
    for (int i = 0; i < columnas; ++i)
        if (quedan[static_cast<size_t>(i)]) leidas.push_back(i), f.nombres << nombres[i];
    while (s.Paso()) {
        for (const int i : leidas) f.valores.push_back(s.Columna(i));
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
// same rows as executing each row's text, without reading that text every time. Each group
// under a savepoint: its first refused row takes the group's earlier rows back with it, and is
// reported with the text it would have had. A refusal that undid the whole transaction (a
// conflict clause or trigger that rolls back) raises TransaccionPerdida.
std::vector<std::vector<Rechazo>> SesionSqlite::Inserta(const Inserciones& ins) {
    if (soloReferencia_) return Sesion::Inserta(ins);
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
        const bool marcado = enTransaccion_ && MarcaGrupo();
        bool rechazado = false;
        for (size_t f = 0; f < ins.grupos[g].size() && !rechazado; ++f) {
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
                rechazado = true;
                Rechazo& r = rechazos[g][f];
                r = e;
                try {
                    r->sentencia = TextoDeInsercion(ins.tabla, ins.columnas, ins.delimitadores,
                                                    fila, Literales());
                } catch (const ErrorSistema&) {
                }
                s.Reinicia();
                if (!TransaccionViva()) throw TransaccionPerdida(*r);
            }
        }
        if (!marcado) continue;
        if (rechazado)
            DeshaceGrupo();
        else
            LiberaGrupo();
    }
    return rechazos;
}

QString SesionSqlite::OrdenDeFilas(const QString& tabla) {
    const auto hallado = ordenes_.constFind(tabla);
    if (hallado != ordenes_.constEnd()) return *hallado;
    QString orden;
    try {
        const QVariant tipo =
            Escalar(QStringLiteral("SELECT type FROM sqlite_schema WHERE name = ? COLLATE NOCASE"),
                    {tabla});
        if (tipo.toString() == u"table") {
            Lee(QStringLiteral("SELECT rowid FROM ") + tabla + QStringLiteral(" LIMIT 0"));
            orden = QStringLiteral("rowid");
        }
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
    }
    // A table WITHOUT ROWID by its primary key; a view by every column.
    if (orden.isEmpty()) {
        try {
            Filas f = LeeConValores(
                QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"),
                {tabla});
            if (f.filas == 0)
                f = LeeConValores(
                    QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {tabla});
            QStringList columnas;
            for (const QVariant& v : f.valores)
                columnas << u'"' + v.toString().replace(u'"', QStringLiteral("\"\"")) + u'"';
            orden = columnas.join(QStringLiteral(", "));
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema&) {
        }
    }
    ordenes_.insert(tabla, orden);
    return orden;
}

bool SesionSqlite::TransaccionViva() const {
    return !(enTransaccion_ && sqlite3_get_autocommit(db_));
}

bool SesionSqlite::MarcaGrupo() {
    EjecutaSimple("SAVEPOINT remitos_remito");
    return true;
}

void SesionSqlite::DeshaceGrupo() {
    EjecutaSimple("ROLLBACK TO remitos_remito");
    EjecutaSimple("RELEASE remitos_remito");
}

void SesionSqlite::LiberaGrupo() {
    EjecutaSimple("RELEASE remitos_remito");
}

QString SesionSqlite::LiteralDeCorte(const QString& ddmmaaaa) const {
    if (!FechaSqlite::EsFecha(ddmmaaaa.toUtf8(), orden_))
        throw ErrorSistema(NroError::TiposIncompatibles,
                           QStringLiteral("la fecha de corte %1 no es una fecha en el orden %2 "
                                          "de REMITOS_ORDEN_FECHA")
                               .arg(ddmmaaaa, Ajustes::NombreDe(orden_)),
                           QStringLiteral("ClsDatos"));
    return Sesion::LiteralDeCorte(ddmmaaaa);
}

LecturaDeCorte SesionSqlite::LeeCorte(const QString& literal, const QString& /*tabla*/,
                                      const QString& /*columna*/) {
    LecturaDeCorte l;
    l.literal = literal;
    QString texto = literal;
    if (texto.startsWith(u'\'') && texto.endsWith(u'\'') && texto.size() >= 2)
        texto = texto.mid(1, texto.size() - 2);
    l.fecha = FechaSqlite::Fecha(texto.toUtf8(), orden_);
    l.ajuste = QStringLiteral("REMITOS_ORDEN_FECHA=") + Ajustes::NombreDe(orden_);
    return l;
}

// A blob is left out: it compares after the cut-off and is selected, whatever it holds.
QString SesionSqlite::CondicionDeFechaIlegible(const QString& columna) const {
    return QStringLiteral("(typeof(%1) <> 'blob' AND NOT %2(%1))")
        .arg(columna, QLatin1String(FechaSqlite::kNombreFuncion));
}

namespace {

// The value as the engine reads the literal the run writes for it, so that a key compares
// with the stored row as the written one did: "1" with "@" is the number 1, 1201 with "'" the
// text '1201'. A value without such a literal is left as it is: no row of the run holds it.
QVariant ComoSuLiteral(const QVariant& valor, const QString& delimitador) {
    try {
        return ValorDeLiteral(valor, delimitador);
    } catch (const ErrorSistema&) {
        return valor;
    }
}

}  // namespace

namespace {

// The type that gives a column the affinity the declared type gives it.
QString TipoDeAfinidad(const char* declarado) {
    const QString t = QString::fromUtf8(declarado ? declarado : "").toUpper();
    if (t.contains(u"INT")) return QStringLiteral("INTEGER");
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return QStringLiteral("TEXT");
    if (t.isEmpty() || t.contains(u"BLOB")) return {};
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return QStringLiteral("REAL");
    return QStringLiteral("NUMERIC");
}

QString Identificador(const QString& nombre) {
    return u'"' + QString(nombre).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

// The per-key select would read the whole table: no index leads with the keys' columns.
bool SesionSqlite::SinIndiceQueSirva(const ClavesDeTabla& claves) {
    QString sql = QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM main.") +
                  Identificador(claves.tabla) + QStringLiteral(" WHERE ");
    for (qsizetype c = 0; c < claves.columnas.size(); ++c)
        sql += (c ? QStringLiteral(" AND ") : QString()) + Identificador(claves.columnas[c]) +
               QStringLiteral(" = ?");
    const Filas plan = Lee(sql);
    const qsizetype n = plan.nombres.size();
    for (qsizetype r = 0; r < plan.filas; ++r)
        if (plan.valores[static_cast<size_t>(r * n + n - 1)].toString().startsWith(u"SCAN "))
            return true;
    return false;
}

// The keys' columns with the affinity and collation they have in the table, and each row's
// rowid: a key compares with the map as with the table.
void SesionSqlite::HaceMapa(const ClavesDeTabla& claves, MapaDeClaves& mapa) {
    const QByteArray tabla = claves.tabla.toUtf8();
    QStringList definicion, columnas, condicion;
    for (qsizetype c = 0; c < claves.columnas.size(); ++c) {
        const char* tipo = nullptr;
        const char* orden = nullptr;
        if (sqlite3_table_column_metadata(db_, "main", tabla.constData(),
                                          claves.columnas[c].toUtf8().constData(), &tipo, &orden,
                                          nullptr, nullptr, nullptr) != SQLITE_OK)
            throw ErrorSistema(NroError::BaseDeDatos, QString::fromUtf8(sqlite3_errmsg(db_)),
                               QStringLiteral("ClsDatos"));
        const QString k = QStringLiteral("k%1").arg(c);
        definicion << k + u' ' + TipoDeAfinidad(tipo) + QStringLiteral(" COLLATE ") +
                          Identificador(QString::fromUtf8(orden ? orden : "BINARY"));
        columnas << Identificador(claves.columnas[c]);
        condicion << QStringLiteral("m.") + k + QStringLiteral(" = ?");
    }
    // The earlier maps, and any a rollback brought back, go.
    const Filas viejas = LeeConValores(
        QStringLiteral("SELECT name FROM temp.sqlite_schema WHERE type = 'table' AND name LIKE ? "
                       "ESCAPE '!'"),
        {mapa.tabla + QStringLiteral("!_%")});
    for (const QVariant& vieja : viejas.valores)
        Ejecuta(QStringLiteral("DROP TABLE temp.") + Identificador(vieja.toString()));
    preparadas_.remove(mapa.consulta);
    mapa.consulta.clear();
    const QString nombre = mapa.tabla + QStringLiteral("_%1").arg(++mapa.generacion);
    Ejecuta(QStringLiteral("CREATE TEMP TABLE ") + nombre + QStringLiteral(" (") +
            definicion.join(QStringLiteral(", ")) + QStringLiteral(", r INTEGER)"));
    Ejecuta(QStringLiteral("INSERT INTO temp.") + nombre + QStringLiteral(" SELECT ") +
            columnas.join(QStringLiteral(", ")) + QStringLiteral(", rowid FROM main.") +
            Identificador(claves.tabla));
    QStringList indice;
    for (qsizetype c = 0; c < claves.columnas.size(); ++c) indice << QStringLiteral("k%1").arg(c);
    Ejecuta(QStringLiteral("CREATE INDEX temp.") + nombre + QStringLiteral("_i ON ") + nombre +
            QStringLiteral(" (") + indice.join(QStringLiteral(", ")) + QStringLiteral(", r)"));
    mapa.consulta = QStringLiteral("SELECT t.* FROM temp.") + nombre +
                    QStringLiteral(" m JOIN main.") + Identificador(claves.tabla) +
                    QStringLiteral(" t ON t.rowid = m.r WHERE ") +
                    condicion.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY m.r");
    mapa.actual = nombre;
}

// The select through the map, made or made again where needed; empty where the table's own
// index serves, or the table is no table of rows with rowids.
QString SesionSqlite::ConsultaPorMapa(const ClavesDeTabla& claves) {
    // Read once per voucher: found by the table's name as given, without building a key.
    MapaDeClaves& mapa = mapas_[claves.tabla];
    if (mapa.decidido && mapa.columnas != claves.columnas) mapa = MapaDeClaves();
    try {
        if (!mapa.decidido) {
            mapa.decidido = true;
            mapa.columnas = claves.columnas;
            const QVariant tipo = Escalar(
                QStringLiteral("SELECT type FROM main.sqlite_schema WHERE name = ? COLLATE NOCASE"),
                {claves.tabla});
            if (tipo.toString() != u"table" || !SinIndiceQueSirva(claves)) return {};
            Lee(QStringLiteral("SELECT rowid FROM main.") + Identificador(claves.tabla) +
                QStringLiteral(" LIMIT 0"));  // raises for a table without rowids
            mapa.tabla = QStringLiteral("remitos_mapa_%1").arg(mapas_.size());
        }
        if (mapa.tabla.isEmpty()) return {};
        // Made again after another connection committed, or when a rollback took it back.
        const qint64 version = VersionDeDatos();
        const QByteArray nombre = mapa.actual.toUtf8();
        if (mapa.consulta.isEmpty() || mapa.version != version ||
            sqlite3_table_column_metadata(db_, "temp", nombre.constData(), "r", nullptr, nullptr,
                                          nullptr, nullptr, nullptr) != SQLITE_OK) {
            HaceMapa(claves, mapa);
            mapa.version = version;
        }
        return mapa.consulta;
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
        mapa.tabla.clear();
        mapa.consulta.clear();
        return {};
    }
}

std::vector<Filas> SesionSqlite::LeePorClaves(const ClavesDeTabla& claves) {
    if (soloReferencia_) return Sesion::LeePorClaves(claves);
    const QString consulta = ConsultaPorMapa(claves);
    return consulta.isEmpty() ? Sesion::LeePorClaves(claves) : LeeCadaClave(consulta, claves);
}

// Prepared once. IS finds a NULL key too, and each value is bound as the literal the run
// writes reads: the column's affinity then treats both alike, whatever the file stores.
std::vector<bool> SesionSqlite::TienenFilas(const ClavesDeTabla& claves) {
    if (soloReferencia_) return Sesion::TienenFilas(claves);
    QString sql =
        QStringLiteral("SELECT COUNT(*) FROM ") + claves.tabla + QStringLiteral(" WHERE ");
    for (qsizetype c = 0; c < claves.columnas.size(); ++c)
        sql += (c ? QStringLiteral(" AND ") : QString()) + claves.columnas[c] +
               QStringLiteral(" IS ?");
    std::vector<bool> tienen;
    tienen.reserve(claves.claves.size());
    for (const QVariantList& clave : claves.claves) {
        QVariantList valores;
        for (qsizetype c = 0; c < claves.columnas.size(); ++c)
            valores << ComoSuLiteral(clave.value(c), claves.delimitadores.value(c));
        tienen.push_back(Escalar(sql, valores).toLongLong() > 0);
    }
    return tienen;
}

// Columns without a declared type take every value as it comes, with its own storage class:
// nothing is converted. The rowid is the number, in the order the INSERT's SELECT gives the
// rows.
TextosDeCaptura SesionSqlite::Captura(const QString& consulta, const QStringList& columnas) const {
    TextosDeCaptura t;
    const QString nombre = QStringLiteral("temp.") + QLatin1String(TextosDeCaptura::kTabla);
    QStringList deLaConsulta;
    for (const QString& c : columnas) deLaConsulta << QStringLiteral("s.") + c;
    const QString lista = columnas.join(QStringLiteral(", "));
    t.descarta = QStringLiteral("DROP TABLE IF EXISTS ") + nombre;
    t.crea << QStringLiteral("CREATE TABLE ") + nombre +
                  QStringLiteral(" (n INTEGER PRIMARY KEY, ") + lista + u')'
           << QStringLiteral("INSERT INTO ") + nombre + QStringLiteral(" (") + lista +
                  QStringLiteral(") SELECT ") + deLaConsulta.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM (") + consulta + QStringLiteral(") s");
    t.cuenta = QStringLiteral("SELECT COUNT(*), MIN(n), MAX(n) FROM ") + nombre;
    t.lectura = QStringLiteral("SELECT ") + lista + QStringLiteral(" FROM ") + nombre +
                QStringLiteral(" WHERE n BETWEEN %1 AND %2 ORDER BY n");
    return t;
}
