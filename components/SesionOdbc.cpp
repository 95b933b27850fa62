#include "components/SesionOdbc.h"

#include <QSet>

#include "components/CadenaOdbc.h"
#include "components/DiagnosticoOdbc.h"

namespace {

ErrorSistema SinConexion(const QString& descripcion, const QString& sentencia) {
    ErrorSistema e(NroError::BaseDeDatos, descripcion, QStringLiteral("ClsDatos"));
    e.sentencia = sentencia;
    e.sqlState = QStringLiteral("08003");
    return e;
}

// A lock wait that ran out, by the server's own codes.
bool EsEsperaAgotada(const ErrorSistema& e) {
    return e.sqlState == u"55P03" || e.sqlState == u"57014" || e.sqlState == u"HYT00" ||
           e.nativo == u"1205" || e.nativo == u"1969" || e.nativo == u"1222";
}

// The server rolled the whole transaction back (a deadlock victim, a serialization failure).
bool DeshizoLaTransaccion(const ErrorSistema& e) {
    return e.sqlState.startsWith(QLatin1String("40")) || e.nativo == u"1213";
}

}  // namespace

SesionOdbc::~SesionOdbc() {
    preparadas_.clear();
    directa_.reset();
}

std::unique_ptr<SesionOdbc> SesionOdbc::Abre(const Datos& datos, QString& error) {
    std::unique_ptr<SesionOdbc> sesion(new SesionOdbc());
    if (!sesion->Conecta(datos, error)) return nullptr;
    try {
        sesion->Reconoce();
        if (datos.soloLectura) sesion->SesionDeSoloLectura();
    } catch (const ErrorSistema& e) {
        error = (datos.soloLectura ? QStringLiteral("No se pudo abrir la sesión de solo lectura: ")
                                   : QStringLiteral("No se pudo preparar la sesión: ")) +
                e.TextoCompleto();
        return nullptr;
    }
    return sesion;
}

bool SesionOdbc::Conecta(const Datos& d, QString& error) {
    const QString base = d.base.trimmed();
    const bool servidorEnBlanco = d.servidor.trimmed().isEmpty();
    if (servidorEnBlanco && base.isEmpty()) {
        error = QStringLiteral("No se indicó base de datos (@DbName)");
        return false;
    }
    QString cadena = servidorEnBlanco ? QStringLiteral("DSN=") + CadenaOdbc::Valor(base)
                                      : CadenaOdbc::DeServidor(d.driver, d.servidor, base);
    if (!d.usuario.isEmpty()) cadena += QStringLiteral(";UID=") + CadenaOdbc::Valor(d.usuario);
    if (!d.password.isEmpty())
        cadena += QStringLiteral(";PWD=") + CadenaOdbc::Valor(d.password, true);
    if (!conexion_.Conecta(cadena, error)) {
        // The driver's words are the only outside text a message carries; the password is
        // in none of the program's own.
        error = SinAtributoDePassword(error);
        return false;
    }
    conexion_.FijaSoloLectura(d.soloLectura);
    return true;
}

QString SesionOdbc::ValorUnico(const QString& consulta) {
    const Filas f = Lee(consulta);
    return f.filas > 0 && !f.valores.empty() ? f.valores.front().toString() : QString();
}

void SesionOdbc::Reconoce() {
    dialecto_ = Dialecto::De(conexion_.Info(SQL_DBMS_NAME));
    switch (dialecto_.ElServidor()) {
        case Dialecto::Servidor::Postgres:
            ReconocePostgres();
            break;
        case Dialecto::Servidor::MariaDb:
            ReconoceMariaDb();
            break;
        case Dialecto::Servidor::SqlServer:
        case Dialecto::Servidor::Generico:
            break;
    }
}

void SesionOdbc::ReconocePostgres() {
    dialecto_.FijaBarrasComoEscapes(ValorUnico(QStringLiteral("SHOW standard_conforming_strings"))
                                        .compare(u"on", Qt::CaseInsensitive) != 0);
    // The server aborts a whole transaction on an error; the driver can undo just the
    // failed statement instead, depending on how its data source is set up. Asked once.
    // A setting made in the transaction must survive the failed statement.
    Inicia();
    try {
        EjecutaSola(QStringLiteral("SET LOCAL remitos.sonda = 'si'"));
        try {
            EjecutaSola(QStringLiteral("SELECT 1/0"));
        } catch (const ConexionPerdida&) {
            throw;
        } catch (const ErrorSistema&) {
        }
        rollbackPorSentencia_ =
            ValorUnico(QStringLiteral("SELECT current_setting('remitos.sonda', true)")) == u"si";
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
    }
    Deshace();
}

// The wide conversion of this driver miscounts some characters both ways: texts travel as
// UTF-8. Table names compare with regard to case where the server says so, and a
// backslash is an escape in literals unless the session's mode says otherwise.
void SesionOdbc::ReconoceMariaDb() {
    textos_ = TextoOdbc::Utf8;
    directa_.reset();
    preparadas_.clear();
    EjecutaSola(QStringLiteral("SET NAMES utf8mb4"));
    dialecto_.FijaBarrasComoEscapes(
        !ValorUnico(QStringLiteral("SELECT @@SESSION.sql_mode"))
             .contains(QLatin1String("NO_BACKSLASH_ESCAPES"), Qt::CaseInsensitive));
    const bool sensibles = ValorUnico(QStringLiteral("SELECT @@lower_case_table_names")) == u"0";
    dialecto_.FijaNombresSensibles(sensibles);
    if (!sensibles) return;
    const Filas f = Lee(QStringLiteral(
        "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"));
    for (const QVariant& nombre : f.valores) {
        const QString n = nombre.toString();
        // Two tables whose names differ only in case: neither is guessed.
        const QString clave = n.toUpper();
        tablas_.insert(clave, tablas_.contains(clave) ? QString() : n);
    }
}

void SesionOdbc::SesionDeSoloLectura() {
    const QString sentencia = dialecto_.SesionDeSoloLectura();
    if (!sentencia.isEmpty()) {
        EjecutaSola(sentencia);
        return;
    }
    // No such setting: everything runs in a transaction rolled back when the connection
    // closes.
    Inicia();
    transaccionDeLectura_ = true;
}

bool SesionOdbc::Admite(Capacidad capacidad) const {
    switch (capacidad) {
        case Capacidad::RechazoPorSentencia:
            // Where a rejected statement may still cost the transaction (a driver that
            // undoes it whole, a server the program does not know), one voucher per commit.
            switch (dialecto_.ElServidor()) {
                case Dialecto::Servidor::Postgres:
                    return rollbackPorSentencia_;
                case Dialecto::Servidor::MariaDb:
                case Dialecto::Servidor::SqlServer:
                    return true;
                case Dialecto::Servidor::Generico:
                    return false;
            }
            return false;
        case Capacidad::SentenciasEnBloque:
            return dialecto_.ElServidor() == Dialecto::Servidor::Postgres && rollbackPorSentencia_;
        case Capacidad::BloqueoDeCorrida:
            return !dialecto_.BloqueoDeCorrida().isEmpty();
        case Capacidad::BloqueoDeFila:
            return !dialecto_
                        .SeleccionParaActualizar(QStringLiteral("1"), QStringLiteral("t"),
                                                 QStringLiteral("1 = 1"))
                        .isEmpty();
        case Capacidad::SesionDeSoloLectura:
            return !dialecto_.SesionDeSoloLectura().isEmpty();
        case Capacidad::VersionDeDatos:
            return false;
    }
    return false;
}

QString SesionOdbc::NombreDeTabla(const QString& nombre) const {
    if (!dialecto_.NombresSensibles()) return nombre;
    const QString catalogo = tablas_.value(nombre.toUpper());
    return catalogo.isEmpty() ? nombre : catalogo;
}

void SesionOdbc::FallaConexion(const QString& sentencia) {
    perdida_ = true;
    enTransaccion_ = false;
    throw ConexionPerdida(
        SinConexion(QStringLiteral("Se perdió la conexión con la base de datos"), sentencia));
}

void SesionOdbc::Falla(const SentenciaOdbc& s, const QString& sentencia) {
    ErrorSistema e = s.Error(sentencia);
    if (DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState) || conexion_.Muerta()) {
        perdida_ = true;
        enTransaccion_ = false;
        throw ConexionPerdida(e);
    }
    if (enTransaccion_ && DeshizoLaTransaccion(e)) transaccionDeshecha_ = true;
    if (EsEsperaAgotada(e)) throw EsperaAgotada(e);
    throw e;
}

void SesionOdbc::ExigeViva(const QString& sentencia) const {
    if (perdida_)
        throw ConexionPerdida(
            SinConexion(QStringLiteral("No hay conexión con la base de datos"), sentencia));
}

SentenciaOdbc& SesionOdbc::Directa() {
    if (!directa_) {
        directa_ = std::make_unique<SentenciaOdbc>(conexion_, textos_);
        if (tiempo_ > 0 && dialecto_.TiempoDeEspera(tiempo_).isEmpty())
            directa_->FijaTiempo(tiempo_);
    }
    directa_->Cierra();
    return *directa_;
}

int SesionOdbc::EjecutaSola(const QString& sentencia) {
    ExigeViva(sentencia);
    SentenciaOdbc& s = Directa();
    if (!s.Ejecuta(sentencia)) Falla(s, sentencia);
    const qint64 filas = s.FilasAfectadas();
    s.Cierra();
    return static_cast<int>(filas);
}

int SesionOdbc::Ejecuta(const QString& sentencia) {
    ExigeViva(sentencia);
    if (transaccionDeshecha_) throw TransaccionDeshecha(sentencia);
    // Where the server aborts the whole transaction on an error, a savepoint around each
    // statement undoes a rejected one alone and the rest of the transaction stands.
    const bool natural =
        rollbackPorSentencia_ || dialecto_.ElServidor() == Dialecto::Servidor::MariaDb;
    const QString punto = dialecto_.PuntoDeGuardado();
    const bool conPunto = enTransaccion_ && !natural && !punto.isEmpty();
    if (conPunto) EjecutaSola(punto);
    try {
        const int filas = EjecutaSola(sentencia);
        if (conPunto && !dialecto_.LiberaPunto().isEmpty()) EjecutaSola(dialecto_.LiberaPunto());
        return filas;
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
        if (enTransaccion_ && !natural && !conPunto) {
            // A server the program does not know: what it kept of the transaction after a
            // rejected statement cannot be told, so none of it is committed.
            transaccionDeshecha_ = true;
        } else if (conPunto && !transaccionDeshecha_) {
            // A driver set to undo the whole transaction on an error has done so already,
            // savepoint and all: what the transaction wrote so far is gone.
            try {
                EjecutaSola(dialecto_.VuelveAlPunto());
            } catch (const ConexionPerdida&) {
                throw;
            } catch (const ErrorSistema&) {
                transaccionDeshecha_ = true;
            }
        }
        throw;
    }
}

int SesionOdbc::EjecutaConValores(const QString& sentencia, const QVariantList& valores) {
    ExigeViva(sentencia);
    SentenciaOdbc s(conexion_, textos_);
    if (!s.Prepara(sentencia) || !s.EjecutaCon(valores)) Falla(s, sentencia);
    return static_cast<int>(s.FilasAfectadas());
}

namespace {
bool LeeResultado(SentenciaOdbc& s, Filas& f) {
    bool ok = true;
    const int columnas = s.Columnas();
    f.nombres = s.Nombres();
    while (s.Siguiente(ok)) {
        for (int c = 0; c < columnas; ++c) {
            f.valores.push_back(s.Valor(c, ok));
            if (!ok) return false;
        }
        ++f.filas;
    }
    return ok;
}
}  // namespace

Filas SesionOdbc::Lee(const QString& consulta) {
    ExigeViva(consulta);
    SentenciaOdbc& s = Directa();
    Filas f;
    if (!s.Ejecuta(consulta) || !LeeResultado(s, f)) Falla(s, consulta);
    s.Cierra();
    return f;
}

QVariant SesionOdbc::Escalar(const QString& sql, const QVariantList& valores) {
    ExigeViva(sql);
    std::shared_ptr<SentenciaOdbc>& preparada = preparadas_[sql];
    if (!preparada) {
        preparada = std::make_shared<SentenciaOdbc>(conexion_, textos_);
        if (!preparada->Prepara(sql)) {
            const std::shared_ptr<SentenciaOdbc> fallida = preparada;
            preparadas_.remove(sql);
            Falla(*fallida, sql);
        }
    }
    SentenciaOdbc& s = *preparada;
    bool ok = true;
    if (!s.EjecutaCon(valores)) Falla(s, sql);
    QVariant valor;
    if (s.Columnas() > 0 && s.Siguiente(ok)) valor = s.Valor(0, ok);
    if (!ok) Falla(s, sql);
    s.Cierra();
    return valor;
}

void SesionOdbc::Inicia() {
    ExigeViva(QStringLiteral("BEGIN"));
    if (!conexion_.FijaAutocommit(false)) {
        if (conexion_.Muerta()) FallaConexion(QStringLiteral("BEGIN"));
        throw conexion_.Error(QStringLiteral("BEGIN"));
    }
    enTransaccion_ = true;
}

// Ends the transaction and goes back to autocommit; a run lock of the session goes with it.
void SesionOdbc::TerminaTransaccion(bool confirmar) {
    const QString sentencia = confirmar ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK");
    const bool hecho = conexion_.Termina(confirmar);
    ErrorSistema error = hecho ? ErrorSistema() : conexion_.Error(sentencia);
    if (!hecho && (DiagnosticoOdbc::EsPerdidaDeConexion(error.sqlState) || conexion_.Muerta())) {
        perdida_ = true;
        throw ConexionPerdida(error);
    }
    if (!hecho && confirmar) conexion_.Termina(false);
    conexion_.FijaAutocommit(true);
    if (bloqueoTomado_) {
        bloqueoTomado_ = false;
        try {
            EjecutaSola(dialecto_.LiberaBloqueoDeCorrida());
        } catch (const ConexionPerdida&) {
            throw;
        } catch (const ErrorSistema&) {
        }
    }
    if (!hecho) throw error;
}

void SesionOdbc::Confirma() {
    enTransaccion_ = false;
    // The server ended the session and with it the transaction: nothing is left to commit,
    // and a driver may report the commit of a dead connection as done.
    if (perdida_)
        throw ConexionPerdida(
            SinConexion(QStringLiteral("Se perdió la conexión: la transacción no se confirmó"),
                        QStringLiteral("COMMIT")));
    if (transaccionDeshecha_) {
        transaccionDeshecha_ = false;
        TerminaTransaccion(false);
        throw TransaccionDeshecha(QStringLiteral("COMMIT"));
    }
    TerminaTransaccion(true);
}

void SesionOdbc::Deshace() {
    enTransaccion_ = false;
    transaccionDeshecha_ = false;
    if (perdida_) return;
    TerminaTransaccion(false);
}

// Every server gets the limit in its own syntax; one without gets ODBC's own query
// time-out on each statement.
void SesionOdbc::FijaTiempoDeEspera(int segundos) {
    if (perdida_) return;
    tiempo_ = segundos;
    const QString sentencia = dialecto_.TiempoDeEspera(segundos);
    if (!sentencia.isEmpty()) {
        try {
            EjecutaSola(sentencia);
        } catch (const ConexionPerdida&) {
            throw;
        } catch (const ErrorSistema&) {
        }
    }
    if (directa_) directa_->FijaTiempo(sentencia.isEmpty() ? segundos : 0);
}

void SesionOdbc::TomaBloqueoDeCorrida() {
    const QString sentencia = dialecto_.BloqueoDeCorrida();
    if (sentencia.isEmpty()) return;
    const Filas f = Lee(sentencia);
    const QVariant resultado = f.filas > 0 && !f.valores.empty() ? f.valores.back() : QVariant();
    if (!dialecto_.LiberaBloqueoDeCorrida().isEmpty()) {
        // A lock of the session: 1 when taken, 0 when the wait ran out.
        if (resultado.toInt() != 1) {
            ErrorSistema e(NroError::BaseDeDatos,
                           QStringLiteral("Otra corrida tiene el bloqueo de la base: se agotó la "
                                          "espera"),
                           QStringLiteral("ClsDatos"));
            e.sentencia = sentencia;
            throw EsperaAgotada(e);
        }
        bloqueoTomado_ = true;
    } else if (dialecto_.ElServidor() == Dialecto::Servidor::SqlServer && resultado.toInt() < 0) {
        ErrorSistema e(
            NroError::BaseDeDatos,
            QStringLiteral("No se obtuvo el bloqueo de la corrida (%1)").arg(resultado.toInt()),
            QStringLiteral("ClsDatos"));
        e.sentencia = sentencia;
        throw EsperaAgotada(e);
    }
}

QString SesionOdbc::IdentidadDeFila() const {
    return dialecto_.ElServidor() == Dialecto::Servidor::Postgres ? QStringLiteral("ctid::text")
                                                                  : QString();
}

QString SesionOdbc::CondicionDeIdentidad() const {
    return dialecto_.ElServidor() == Dialecto::Servidor::Postgres
               ? QStringLiteral("ctid = CAST(? AS tid)")
               : QString();
}

// One round trip for the lot where the driver undoes a failed batch as a whole; false when
// it cannot or the batch was rejected (the caller goes one by one).
bool SesionOdbc::EnviaJuntas(const QStringList& sentencias, SentenciaOdbc*& s) {
    if (!Admite(Capacidad::SentenciasEnBloque) || sentencias.size() < 2) return false;
    ExigeViva(sentencias.first());
    s = &Directa();
    if (s->Ejecuta(sentencias.join(u';'))) return true;
    const ErrorSistema e = s->Error(QString());
    s->Cierra();
    if (DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState) || conexion_.Muerta()) {
        perdida_ = true;
        throw ConexionPerdida(e);
    }
    return false;
}

std::vector<std::vector<bool>> SesionOdbc::EjecutaGrupos(const std::vector<QStringList>& grupos) {
    QStringList todas;
    for (const QStringList& g : grupos) todas << g;
    SentenciaOdbc* s = nullptr;
    std::vector<std::vector<bool>> hechas;
    if (grupos.size() > 1 && EnviaJuntas(todas, s)) {
        s->Cierra();
        for (const QStringList& g : grupos)
            hechas.emplace_back(static_cast<size_t>(g.size()), true);
        return hechas;
    }
    // Group by group: each in one round trip, and a rejected one statement by statement.
    for (const QStringList& g : grupos) {
        if (EnviaJuntas(g, s)) {
            s->Cierra();
            hechas.emplace_back(static_cast<size_t>(g.size()), true);
        } else {
            hechas.push_back(Sesion::EjecutaGrupos({g}).front());
        }
    }
    return hechas;
}

void SesionOdbc::LeeVarias(const QStringList& consultas, std::vector<Filas>& filas,
                           std::vector<bool>& leidas) {
    SentenciaOdbc* s = nullptr;
    if (EnviaJuntas(consultas, s)) {
        filas.assign(static_cast<size_t>(consultas.size()), Filas());
        bool ok = true;
        size_t i = 0;
        do {
            if (i >= filas.size() || !LeeResultado(*s, filas[i])) break;
            ++i;
        } while (s->MasResultados(ok));
        s->Cierra();
        if (i == filas.size() && ok) {
            leidas.assign(filas.size(), true);
            return;
        }
    }
    Sesion::LeeVarias(consultas, filas, leidas);
}

// One statement for the lot: the block's keys as a row-value list.
std::vector<bool> SesionOdbc::TienenFilas(const ClavesDeTabla& claves) {
    if (dialecto_.ElServidor() != Dialecto::Servidor::Postgres || claves.claves.empty())
        return Sesion::TienenFilas(claves);
    const QString columnas = claves.columnas.join(u',');
    const auto literalDe = [&](const QVariantList& clave) {
        QStringList valores;
        for (qsizetype c = 0; c < claves.columnas.size(); ++c)
            valores << Literal(clave.value(c), claves.delimitadores.value(c));
        return valores.join(u',');
    };
    QStringList filas;
    for (const QVariantList& clave : claves.claves) filas << u'(' + literalDe(clave) + u')';
    const Filas hallados =
        Lee(QStringLiteral("SELECT ") + columnas + QStringLiteral(" FROM ") + claves.tabla +
            QStringLiteral(" WHERE (") + columnas + QStringLiteral(") IN (") + filas.join(u',') +
            QStringLiteral(") GROUP BY ") + columnas);
    QSet<QString> conFilas;
    const qsizetype n = hallados.nombres.size();
    for (qsizetype f = 0; f < hallados.filas; ++f) {
        QVariantList clave;
        for (qsizetype c = 0; c < n; ++c) clave << hallados.valores[static_cast<size_t>(f * n + c)];
        conFilas.insert(literalDe(clave));
    }
    std::vector<bool> tienen;
    for (const QVariantList& clave : claves.claves)
        tienen.push_back(conFilas.contains(literalDe(clave)));
    return tienen;
}

void SesionOdbc::BloqueaFilas(const ClavesDeTabla& claves) {
    if (claves.claves.empty()) return;
    const QString sql = dialecto_.SeleccionParaActualizar(claves.columnas.value(0), claves.tabla,
                                                          Condicion(claves, claves.claves.front()));
    if (!sql.isEmpty()) Lee(sql);
}
