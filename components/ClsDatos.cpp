/*
 * Holds one database connection and passes the callers' work to its session, which is either
 * SQLite or ODBC and is chosen in Conecta. Settings such as the time-out, the waiting notice and
 * the reference flag live in the component, so they can be given before connecting and survive a
 * reconnection. Operations that need the database reach it through LaSesion, which throws when
 * there is none, while several queries about the connection answer with a neutral default instead.
 * Table names are translated to the connection's spelling before the session sees them, and rows
 * come back as Filas that are moved into a Recordset.
 */
#include "components/ClsDatos.h"

#include <QRegularExpression>

#include "components/datos/odbc/EleccionDeDriver.h"
#include "components/datos/odbc/SesionOdbc.h"
#include "components/datos/sqlite/SesionSqlite.h"

// The value is stored even with no connection open; Conecta applies it once the session is up.
void ConexionBD::setCommandTimeout(int segundos) {
    timeout_ = segundos;
    datos_.AplicaTimeout();
}

ClsDatos::ClsDatos() = default;

ClsDatos::~ClsDatos() = default;

void ClsDatos::Configura(const QString& driverOdbc, Ajustes::OrdenFecha ordenFecha) {
    driverOdbc_ = driverOdbc;
    ordenFecha_ = ordenFecha;
}

bool ClsDatos::EstaConectado() const {
    return sesion_ && sesion_->Viva();
}

QString ClsDatos::TextoConsultas() const {
    if (!sesion_) return {};
    return sesion_->TextoConsultas(servidor_, baseDeDatos_);
}

void ClsDatos::Desconecta() {
    // Destroying the session is what closes the connection; server, user and the other settings
    // stay for the next Conecta.
    sesion_.reset();
}

void ClsDatos::Conecta(bool servidorEnBlanco, ModoConexion modo, const QString& /*texto*/) {
    Desconecta();
    ultimoError_.clear();
    eleccionDelDriver_.clear();
    // Must be set before either branch runs, because SoloLectura() reads it to decide how the
    // session is opened.
    modo_ = modo;
    const QString base = baseDeDatos_.trimmed();
    // Both conditions are needed: with a blank server, "stock.db" opens as a file, while "stock"
    // goes to the ODBC branch as a data source.
    if (servidorEnBlanco && EsArchivoDeBase(base)) {
        sesion_ = SesionSqlite::Abre(base, SoloLectura(), ordenFecha_, conexion_.CommandTimeout(),
                                     ultimoError_, aviso_);
    } else {
        SesionOdbc::Datos d;
        d.driver = driverOdbc_.trimmed();
        // A blank server means a data source, which is opened without choosing a driver here; the
        // choice is made just for a given server with none configured.
        if (d.driver.isEmpty() && !servidorEnBlanco) {
            const EleccionDeDriver::Eleccion eleccion =
                EleccionDeDriver::Elige(servidor_, EleccionDeDriver::Instalados());
            eleccionDelDriver_ = EleccionDeDriver::Texto(eleccion, servidor_);
            if (eleccion.driver.isEmpty()) {
                // Returning here leaves sesion_ null, so EstaConectado is false and the
                // explanation of the failed choice doubles as the connection error.
                ultimoError_ = eleccionDelDriver_;
                return;
            }
            d.driver = eleccion.driver;
        }
        d.servidor = servidorEnBlanco ? QString() : servidor_;
        d.base = base;
        d.usuario = usuario_;
        d.password = password_;
        d.soloLectura = SoloLectura();
        d.ordenFecha = ordenFecha_;
        d.esperaDeConexion = esperaDeConexion_;
        sesion_ = SesionOdbc::Abre(d, ultimoError_);
    }
    // A new session knows nothing of what was set on the previous one, so the stored notice,
    // reference flag and time-out are handed over again.
    if (EstaConectado()) {
        sesion_->AlEsperar(aviso_);
        sesion_->FijaSoloReferencia(soloReferencia_);
        AplicaTimeout();
    }
}

int ClsDatos::RemitosPorBloque(PlanDeMovimientos plan) {
    // Without a session a fixed block size is returned, so a caller can plan its blocks before
    // connecting.
    if (!sesion_) return 512;
    plan.insumos = NombreDeTabla(plan.insumos);
    return sesion_->RemitosPorBloque(plan);
}

void ClsDatos::FijaSoloReferencia(bool solo) {
    soloReferencia_ = solo;
    if (sesion_) sesion_->FijaSoloReferencia(solo);
}

bool ClsDatos::TransaccionViva() const {
    // No session counts as alive: false is kept for a transaction the database has undone.
    return !sesion_ || sesion_->TransaccionViva();
}

std::vector<ResultadoDeRemito> ClsDatos::EscribeBloque(PlanDeMovimientos plan,
                                                       const std::vector<QVariantList>& remitos) {
    // An empty block returns before LaSesion, so it succeeds even with no connection. The plan is
    // taken by value, which lets the names be rewritten without touching the caller's copy.
    if (remitos.empty()) return {};
    Sesion& sesion = LaSesion(plan.movimientos);
    plan.movimientos = NombreDeTabla(plan.movimientos);
    plan.existentes = NombreDeTabla(plan.existentes);
    plan.insumos = NombreDeTabla(plan.insumos);
    return sesion.EscribeBloque(plan, remitos);
}

// The single gate to the session. It checks that a session exists, not that it is still alive, and
// sentencia serves just to tell the error what was being attempted. SQLSTATE 08003 is the standard
// code for a connection that does not exist.
Sesion& ClsDatos::LaSesion(const QString& sentencia) const {
    if (!sesion_) {
        ErrorSistema e(NroError::BaseDeDatos,
                       QStringLiteral("No hay conexión con la base de datos"),
                       QStringLiteral("ClsDatos"));
        e.sentencia = sentencia;
        e.sqlState = QStringLiteral("08003");
        throw e;
    }
    return *sesion_;
}

void ClsDatos::AplicaTimeout() {
    if (EstaConectado()) sesion_->FijaTiempoDeEspera(conexion_.CommandTimeout());
}

void ClsDatos::CierraRecordset(Recordset& rs) {
    rs.Cierra();
}

void ClsDatos::Ejecuta(const QString& sentencia) {
    // Cleared first so that a statement that throws leaves 0 and not the count of the previous
    // one.
    filasAfectadas_ = 0;
    filasAfectadas_ = LaSesion(sentencia).Ejecuta(sentencia);
}

QString ClsDatos::FormatoSQL(const QVariant& valor, const QString& delimitador) const {
    // With no session the default literal rules apply, so text built before connecting may differ
    // from what the connection would write.
    return LiteralSql(valor, delimitador, sesion_ ? sesion_->Literales() : ReglasLiterales{});
}

void ClsDatos::AgregaFormatoSQL(QString& destino, const QVariant& valor,
                                const QString& delimitador) const {
    AgregaLiteralSql(destino, valor, delimitador,
                     sesion_ ? sesion_->Literales() : ReglasLiterales{});
}

bool ClsDatos::Admite(Capacidad capacidad) const {
    return sesion_ && sesion_->Admite(capacidad);
}

void ClsDatos::AbreRecordsetConValores(const QString& sql, const QVariantList& valores,
                                       Recordset& rs) {
    // Closed before the query runs, so if it throws the caller is left with a closed recordset and
    // not with the old rows. The new rows are filled into a separate object and moved in once
    // complete.
    rs.Cierra();
    Recordset nuevo;
    nuevo.Llena(LaSesion(sql).LeeConValores(sql, valores));
    rs = std::move(nuevo);
}

QString ClsDatos::OrdenNatural() const {
    return sesion_ ? sesion_->OrdenNatural() : QString();
}

QVariant ClsDatos::Escalar(const QString& sql, const QVariantList& valores) {
    return LaSesion(sql).Escalar(sql, valores);
}

std::vector<std::vector<Rechazo>> ClsDatos::Inserta(Inserciones inserciones) {
    if (inserciones.grupos.empty()) return {};
    // The session is fetched with the name as given, so a missing connection is reported with the
    // caller's spelling; the translation comes after.
    Sesion& sesion = LaSesion(inserciones.tabla);
    inserciones.tabla = NombreDeTabla(inserciones.tabla);
    return sesion.Inserta(inserciones);
}

ReglasLiterales ClsDatos::Literales() const {
    return sesion_ ? sesion_->Literales() : ReglasLiterales{};
}

void ClsDatos::AlEsperar(AvisoDeEspera aviso) {
    // Kept here as well as passed on, since Conecta gives the stored notice to the next session.
    aviso_ = std::move(aviso);
    if (sesion_) sesion_->AlEsperar(aviso_);
}

std::vector<std::vector<Rechazo>> ClsDatos::EjecutaGrupos(const std::vector<QStringList>& grupos) {
    if (grupos.empty()) return {};
    // value(0) yields an empty text when the first group has no statements, where indexing would
    // fail.
    return LaSesion(grupos.front().value(0)).EjecutaGrupos(grupos);
}

void ClsDatos::AbreRecordsets(const QStringList& consultas, std::vector<Recordset>& recordsets,
                              std::vector<bool>& leidos) {
    // Both vectors are sized before the database is reached: three queries give three empty
    // recordsets and three false flags, so positions match the queries even if the read throws.
    recordsets.assign(static_cast<size_t>(consultas.size()), Recordset());
    leidos.assign(static_cast<size_t>(consultas.size()), false);
    if (consultas.isEmpty()) return;
    std::vector<Filas> filas;
    LaSesion(consultas.first()).LeeVarias(consultas, filas, leidos);
    for (size_t i = 0; i < filas.size(); ++i)
        if (leidos[i]) recordsets[i].Llena(std::move(filas[i]));
}

std::vector<bool> ClsDatos::TienenFilas(const ClavesDeTabla& claves) {
    if (claves.claves.empty()) return {};
    // claves is const, so the table name is translated in a copy; the original name goes to
    // LaSesion for the error.
    ClavesDeTabla deEsta = claves;
    deEsta.tabla = NombreDeTabla(claves.tabla);
    return LaSesion(claves.tabla).TienenFilas(deEsta);
}

std::vector<Recordset> ClsDatos::LeePorClaves(const ClavesDeTabla& claves) {
    std::vector<Recordset> recordsets;
    if (claves.claves.empty()) return recordsets;
    ClavesDeTabla deEsta = claves;
    deEsta.tabla = NombreDeTabla(claves.tabla);
    std::vector<Filas> filas = LaSesion(claves.tabla).LeePorClaves(deEsta);
    recordsets.resize(filas.size());
    // Recordset i holds the rows of the session's result i, so the session's order is the order
    // the caller sees.
    for (size_t i = 0; i < filas.size(); ++i) recordsets[i].Llena(std::move(filas[i]));
    return recordsets;
}

void ClsDatos::TomaBloqueoDeCorrida() {
    LaSesion(QStringLiteral("LOCK")).TomaBloqueoDeCorrida();
}

void ClsDatos::BloqueaFilas(const ClavesDeTabla& claves) {
    ClavesDeTabla deEsta = claves;
    deEsta.tabla = NombreDeTabla(claves.tabla);
    LaSesion(claves.tabla).BloqueaFilas(deEsta);
}

QString ClsDatos::NombreDeTabla(const QString& nombre) const {
    // Safe to call with no session: the name comes back unchanged.
    return sesion_ ? sesion_->NombreDeTabla(nombre) : nombre;
}

QString ClsDatos::LiteralDeCorte(const QString& corte) const {
    return sesion_ ? sesion_->LiteralDeCorte(corte) : u'\'' + corte + u'\'';
}

LecturaDeCorte ClsDatos::LeeCorte(const QString& corte) {
    // Fetched outside the try, so a missing connection is thrown, while a date the session cannot
    // write as a literal is reported in the result.
    Sesion& sesion = LaSesion(corte);
    LecturaDeCorte l;
    try {
        l.literal = sesion.LiteralDeCorte(corte);
    } catch (const ErrorSistema& e) {
        // The plain quoted form is returned beside the error, so the caller can show what was
        // attempted: 01/03/2003 becomes '01/03/2003'.
        l.literal = u'\'' + corte + u'\'';
        l.error = e.descripcion;
        return l;
    }
    return sesion.LeeCorte(l.literal, NombreDeTabla(QStringLiteral("V_MV_Cpte")),
                           QStringLiteral("FECHA"));
}

QString ClsDatos::CondicionDeFechaIlegible(const QString& columna) const {
    return sesion_ ? sesion_->CondicionDeFechaIlegible(columna)
                   : columna + QStringLiteral(" IS NULL");
}

QString ClsDatos::ConsultaDeTabla(const QString& tabla) {
    return QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" WHERE 1 = 0");
}

// A query that reads no row costs the database nothing. Only an error that says the table is
// not there counts: a table held locked by another program or closed to this user is there.
QStringList ClsDatos::TablasQueFaltan(const QStringList& tablas) {
    QStringList faltan;
    for (const QString& tabla : tablas) {
        const QString consulta = ConsultaDeTabla(NombreDeTabla(tabla));
        try {
            LaSesion(consulta).Lee(consulta);
        } catch (const ConexionPerdida&) {
            // Passed on so that a lost connection ends the check instead of returning a list that
            // covers part of the tables.
            throw;
        } catch (const ErrorSistema& e) {
            // The name is added as the caller gave it, not as NombreDeTabla spelled it for the
            // query.
            if (sesion_ && sesion_->FaltaLaTabla(e)) faltan << tabla;
        }
    }
    return faltan;
}

QString ClsDatos::NombreDelServidor() const {
    return sesion_ ? sesion_->Servidor() : QString();
}

bool ClsDatos::ServidorConocido() const {
    return !sesion_ || sesion_->ServidorConocido();
}

qint64 ClsDatos::VersionDeDatos() {
    return sesion_ ? sesion_->VersionDeDatos() : -1;
}

bool ClsDatos::ComparaComoFecha(const char* tabla, const char* columna) {
    // True without a session, unlike Admite and EnTransaccion, which answer false.
    return !sesion_ || sesion_->ComparaComoFecha(tabla, columna);
}

bool ClsDatos::EnTransaccion() const {
    return sesion_ && sesion_->EnTransaccion();
}

bool ClsDatos::EsArchivoDeBase(const QString& nombre) {
    return SesionSqlite::EsNombreDeArchivo(nombre);
}

void ClsDatos::AbreRecordset(const QString& sql, Recordset& rs, ConexionBD* conexion,
                             TipoCursor tipoCursor, TipoBloqueo tipoBloqueo,
                             OpcionesRecordset /*opciones*/) {
    rs.Cierra();
    // Called for its exception alone: with no connection it throws here, before the kind of
    // recordset is decided.
    LaSesion(sql);
    // All three conditions make a writer; any other combination falls back to a reader. The
    // pointer is just tested for null, and the session used is this component's own.
    if (conexion != nullptr && tipoCursor == TipoCursor::Dinamico &&
        tipoBloqueo == TipoBloqueo::Optimista)
        AbreEscritor(sql, rs);
    else
        AbreLector(sql, rs);
}

void ClsDatos::AbreLector(const QString& sql, Recordset& rs) {
    Recordset nuevo;
    nuevo.Llena(LaSesion(sql).Lee(sql));
    rs = std::move(nuevo);
}

void ClsDatos::AbreLectorDeColumnas(const QString& sql, const QStringList& columnas,
                                    Recordset& rs) {
    rs.Cierra();
    Recordset nuevo;
    nuevo.Llena(LaSesion(sql).LeeColumnas(sql, columnas));
    rs = std::move(nuevo);
}

void ClsDatos::AbreLectorPorPaginas(const QString& sql, const QStringList& columnas,
                                    Recordset& rs) {
    rs.Cierra();
    Sesion& sesion = LaSesion(sql);
    quint64 captura = 0;
    // A negative count means the rows were not captured, either because paging is off
    // (filasPorPagina_ is 0) or because the session could not do it; the whole read below then
    // takes over. Zero is a valid capture with no rows.
    const qint64 filas = filasPorPagina_ > 0 ? sesion.CapturaFilas(sql, columnas, captura) : -1;
    if (filas < 0) {
        AbreLectorDeColumnas(sql, columnas, rs);
        return;
    }
    Recordset nuevo;
    // The recordset receives this component and the capture number instead of rows, and
    // LeeCapturadas and DescartaCaptura take that number to read a range or release it.
    nuevo.LlenaPorPaginas(this, captura, filas, filasPorPagina_);
    rs = std::move(nuevo);
}

Filas ClsDatos::LeeCapturadas(quint64 captura, qint64 desde, qint64 hasta) {
    return LaSesion(QStringLiteral("SELECT")).LeeCapturadas(captura, desde, hasta);
}

void ClsDatos::DescartaCaptura(quint64 captura) {
    // Does nothing once the session is gone, whereas LeeCapturadas throws in that case.
    if (sesion_) sesion_->DescartaCaptura(captura);
}

void ClsDatos::AbreEscritor(const QString& sql, Recordset& rs) {
    // Group 1 is the table and group 2 the rest with its leading space. "SELECT * FROM Remitos
    // WHERE Id = 5" gives "Remitos" and " WHERE Id = 5"; a column list, or a comma after the table
    // as in "FROM A, B", does not match and raises 3251.
    static const QRegularExpression forma(
        QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+([A-Za-z_][A-Za-z0-9_.]*)(\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = forma.match(sql);
    if (!m.hasMatch())
        throw ErrorSistema(
            3251, QStringLiteral("Solo se puede escribir en un recordset de una sola tabla"),
            QStringLiteral("ClsDatos"));
    Sesion& sesion = LaSesion(sql);
    const QString identidad = sesion.IdentidadDeFila();
    // The row's identity is put ahead of the columns so the writer can address the row it changes:
    // with an identity of rowid, the example reads "SELECT rowid, * FROM Remitos WHERE Id = 5".
    // The three values go in one arg call because chained calls would also replace a %1 inside the
    // caller's own text, such as LIKE '%1'.
    const QString consulta =
        identidad.isEmpty()
            ? sql
            : QStringLiteral("SELECT %1, * FROM %2%3").arg(identidad, m.captured(1), m.captured(2));
    Recordset nuevo;
    nuevo.LlenaEscritor(sesion.Lee(consulta), this, m.captured(1), sesion.CondicionDeIdentidad());
    rs = std::move(nuevo);
}
