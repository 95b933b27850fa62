#include "components/datos/odbc/SesionOdbc.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include "components/datos/LiteralSql.h"
#include "components/datos/odbc/CadenaOdbc.h"
#include "components/datos/odbc/DiagnosticoOdbc.h"

namespace {

// Seconds of one lock wait before the server gives it up and the session waits again.
constexpr int kRebanada = 1;

ErrorSistema SinConexion(const QString& descripcion, const QString& sentencia) {
    ErrorSistema e(NroError::BaseDeDatos, descripcion, QStringLiteral("ClsDatos"));
    e.sentencia = sentencia;
    e.sqlState = QStringLiteral("08003");
    return e;
}

// A lock wait that ran out, by the server's own codes: the lock's own time-out (one slice of
// the wait), or the statement's.
bool EsEsperaDeBloqueo(const ErrorSistema& e) {
    return e.sqlState == u"55P03" || e.nativo == u"1205" || e.nativo == u"1222";
}
bool EsTiempoAgotado(const ErrorSistema& e) {
    return e.sqlState == u"57014" || e.sqlState == u"HYT00" || e.nativo == u"1969";
}

// What a statement waits on, for the operator: the table the server names, else the one
// table the statement reads or writes; of a statement on several, which one is locked is not
// known, and none is named as if it were (a table function such as unnest is no table).
QString Motivo(const QString& sentencia, const ErrorSistema& error) {
    if (sentencia.contains(QLatin1String("_lock"), Qt::CaseInsensitive) ||
        sentencia.contains(QLatin1String("GET_LOCK"), Qt::CaseInsensitive) ||
        sentencia.contains(QLatin1String("sp_getapplock"), Qt::CaseInsensitive))
        return QStringLiteral("otra corrida del proceso está escribiendo en la base de datos");
    static const QRegularExpression delServidor(QStringLiteral("relation \"([^\"]+)\""));
    const QRegularExpressionMatch dicho = delServidor.match(error.descripcion);
    if (dicho.hasMatch())
        return QStringLiteral("otra sesión tiene bloqueada la tabla %1").arg(dicho.captured(1));
    static const QRegularExpression tabla(
        QStringLiteral("\\b(INTO|FROM|JOIN|UPDATE|TABLE)\\s+([A-Za-z_][A-Za-z0-9_.]*)(\\s*\\()?"),
        QRegularExpression::CaseInsensitiveOption);
    // Names the statement itself defines (WITH x AS (...), y AS (...)) are no tables.
    static const QRegularExpression propia(
        QStringLiteral("(?:\\bWITH|,)\\s*([A-Za-z_][A-Za-z0-9_]*)\\s+AS\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    QStringList propias;
    for (auto it = propia.globalMatch(sentencia); it.hasNext();) propias << it.next().captured(1);
    QStringList tablas;
    for (auto it = tabla.globalMatch(sentencia); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (propias.contains(m.captured(2), Qt::CaseInsensitive)) continue;
        const bool funcion =
            !m.captured(3).isEmpty() && (m.captured(1).compare(u"FROM", Qt::CaseInsensitive) == 0 ||
                                         m.captured(1).compare(u"JOIN", Qt::CaseInsensitive) == 0);
        if (!funcion && !tablas.contains(m.captured(2), Qt::CaseInsensitive))
            tablas << m.captured(2);
    }
    if (tablas.size() == 1)
        return QStringLiteral("otra sesión tiene bloqueada la tabla %1").arg(tablas.front());
    return QStringLiteral("otra sesión tiene bloqueada una tabla que la sentencia necesita") +
           (tablas.isEmpty() ? QString()
                             : QStringLiteral(" (%1)").arg(tablas.join(QStringLiteral(", "))));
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
        sesion->dialecto_.FijaOrdenDeFechas(datos.ordenFecha);
        sesion->soloLectura_ = datos.soloLectura;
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
    QElapsedTimer reloj;
    reloj.start();
    if (!conexion_.Conecta(cadena, error, d.esperaDeConexion)) {
        // The driver's words are the only outside text a message carries; the password is
        // in none of the program's own.
        error = SinAtributoDePassword(error);
        // A login that ran out of time names the server that did not answer, and the wait.
        if (d.esperaDeConexion > 0 && (error.contains(QLatin1String("HYT00")) ||
                                       reloj.elapsed() >= qint64(d.esperaDeConexion) * 1000 - 500))
            error = QStringLiteral("el servidor %1 no respondió en %2 s (%3)")
                        .arg(servidorEnBlanco ? QStringLiteral("del origen de datos ") + base
                                              : d.servidor.trimmed())
                        .arg((reloj.elapsed() + 500) / 1000)
                        .arg(error);
        return false;
    }
    // Texts travel as UTF-8 with this driver (see ReconoceMariaDb): the connection's own
    // character set must be the one that holds every character.
    const Dialecto dialecto = Dialecto::De(conexion_.Info(SQL_DBMS_NAME));
    if (dialecto.ElServidor() == Dialecto::Servidor::MariaDb &&
        !cadena.contains(QLatin1String("CHARSET="), Qt::CaseInsensitive)) {
        conexion_.Desconecta();
        if (!conexion_.Conecta(cadena + QStringLiteral(";CHARSET=utf8mb4"), error,
                               d.esperaDeConexion)) {
            error = SinAtributoDePassword(error);
            return false;
        }
    }
    conexion_.FijaSoloLectura(d.soloLectura);
    return true;
}

QString SesionOdbc::ValorUnico(const QString& consulta) {
    const Filas f = LeeSola(consulta);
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
            ReconoceSqlServer();
            break;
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
    dialecto_.FijaBarrasComoEscapes(
        !ValorUnico(QStringLiteral("SELECT @@SESSION.sql_mode"))
             .contains(QLatin1String("NO_BACKSLASH_ESCAPES"), Qt::CaseInsensitive));
    // Each statement reads what is committed when it runs, as on the other servers: a line
    // item another session changed during the run is read as it is now, not as it was when
    // the transaction first read.
    EjecutaSola(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    const bool sensibles = ValorUnico(QStringLiteral("SELECT @@lower_case_table_names")) == u"0";
    dialecto_.FijaNombresSensibles(sensibles);
    if (!sensibles) return;
    const Filas f = LeeSola(QStringLiteral(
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
        case Capacidad::EscrituraEnServidor:
            return !soloReferencia_ && ((dialecto_.ElServidor() == Dialecto::Servidor::Postgres &&
                                         rollbackPorSentencia_) ||
                                        PorValoresMultiples());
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
    // A read-only transaction or database (PostgreSQL), a read-only server or transaction
    // (MariaDB).
    if (e.sqlState == u"25006" || e.nativo == u"1290" || e.nativo == u"1792") throw SinEscritura(e);
    if (EsEsperaDeBloqueo(e) || EsTiempoAgotado(e)) {
        EsperaAgotada espera(e);
        espera.rebanada = EsEsperaDeBloqueo(e);
        throw espera;
    }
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
        if (tiempo_ > 0 && dialecto_.TiempoDeEspera(tiempo_, kRebanada).isEmpty())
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

bool SesionOdbc::Natural() const {
    return rollbackPorSentencia_ || dialecto_.ElServidor() == Dialecto::Servidor::MariaDb ||
           dialecto_.ElServidor() == Dialecto::Servidor::SqlServer;
}

// Where the server aborts the whole transaction on an error, a savepoint around each
// statement undoes a rejected (or waiting) one alone and the rest of the transaction stands.
template <typename F>
auto SesionOdbc::ConPunto(F& intento) -> decltype(intento()) {
    const QString punto = dialecto_.PuntoDeGuardado();
    const bool conPunto = enTransaccion_ && !rollbackPorSentencia_ &&
                          dialecto_.ElServidor() != Dialecto::Servidor::MariaDb && !punto.isEmpty();
    if (conPunto) EjecutaSola(punto);
    try {
        auto resultado = intento();
        if (conPunto && !dialecto_.LiberaPunto().isEmpty()) EjecutaSola(dialecto_.LiberaPunto());
        return resultado;
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
        if (enTransaccion_ && !conPunto && !Natural()) {
            // A server the program does not know: what it kept of the transaction after a
            // failed statement cannot be told, so none of it is committed.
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

// One statement's attempt, waited again while a lock wait runs out one slice at a time:
// whoever asked is told what it waits on, until the connection's time-out.
template <typename F>
auto SesionOdbc::Intenta(const QString& sentencia, F&& intento) -> decltype(intento()) {
    ExigeViva(sentencia);
    if (transaccionDeshecha_) throw TransaccionDeshecha(sentencia);
    QElapsedTimer reloj;
    reloj.start();
    for (;;) {
        try {
            return ConPunto(intento);
        } catch (const EsperaAgotada& e) {
            const int segundos = static_cast<int>(reloj.elapsed() / 1000);
            if (!e.rebanada || tiempo_ <= 0 || segundos >= tiempo_ || transaccionDeshecha_) {
                EsperaAgotada final(e);
                final.descripcion =
                    Motivo(sentencia, e) + QStringLiteral("; se esperó %1 s").arg(segundos);
                throw final;
            }
            if (aviso_) aviso_(Motivo(sentencia, e), segundos, tiempo_);
        }
    }
}

int SesionOdbc::Ejecuta(const QString& escrita) {
    const QString sentencia = ConNombres(escrita);
    return Intenta(sentencia, [&] { return EjecutaSola(sentencia); });
}

int SesionOdbc::EjecutaConValores(const QString& escrita, const QVariantList& valores) {
    const QString sentencia = ConNombres(escrita);
    ExigeViva(sentencia);
    SentenciaOdbc s(conexion_, textos_);
    if (!s.Prepara(sentencia) || !s.EjecutaCon(valores, TiposDeMarcadores(sentencia)))
        Falla(s, sentencia);
    return static_cast<int>(s.FilasAfectadas());
}

namespace {
bool LeeResultado(SentenciaOdbc& s, Filas& f, const QStringList& pedidas = {}) {
    bool ok = true;
    const QStringList nombres = s.Nombres();
    const std::vector<bool> quedan = Filas::Quedan(nombres, pedidas);
    std::vector<int> leidas;
    for (int c = 0; c < nombres.size(); ++c)
        if (quedan[static_cast<size_t>(c)]) leidas.push_back(c), f.nombres << nombres[c];
    while (s.Siguiente(ok)) {
        for (const int c : leidas) {
            f.valores.push_back(s.Valor(c, ok));
            if (!ok) return false;
        }
        ++f.filas;
    }
    return ok;
}
}  // namespace

Filas SesionOdbc::LeeSola(const QString& consulta, const QStringList& columnas) {
    ExigeViva(consulta);
    SentenciaOdbc& s = Directa();
    Filas f;
    if (!s.Ejecuta(consulta) || !LeeResultado(s, f, columnas)) Falla(s, consulta);
    s.Cierra();
    return f;
}

Filas SesionOdbc::Lee(const QString& escrita) {
    const QString consulta = ConNombres(escrita);
    return Intenta(consulta, [&] { return LeeSola(consulta); });
}

Filas SesionOdbc::LeeTalCual(const QString& consulta) {
    return Intenta(consulta, [&] { return LeeSola(consulta); });
}

Filas SesionOdbc::LeeColumnas(const QString& escrita, const QStringList& columnas) {
    const QString consulta = ConNombres(escrita);
    if (PorArreglos()) return LeePorCursor(consulta, columnas);
    return Intenta(consulta, [&] { return LeeSola(consulta, columnas); });
}

// PostgreSQL's driver holds a whole result in memory before the first row is read: a large
// result comes through a cursor of the server instead, some thousand rows at a time, so that
// only the columns kept are held (WITH HOLD: it outlives the statement's own transaction).
Filas SesionOdbc::LeePorCursor(const QString& consulta, const QStringList& columnas) {
    static const QString kCierra = QStringLiteral("CLOSE remitos_lectura");
    return Intenta(consulta, [&] {
        ExigeViva(consulta);
        Filas f;
        try {
            EjecutaSola(QStringLiteral("DECLARE remitos_lectura NO SCROLL CURSOR WITH HOLD FOR ") +
                        consulta);
            SentenciaOdbc& s = Directa();
            for (;;) {
                Filas tanda;
                if (!s.Ejecuta(QStringLiteral("FETCH FORWARD 5000 FROM remitos_lectura")) ||
                    !LeeResultado(s, tanda, columnas))
                    Falla(s, consulta);
                s.Cierra();
                if (f.nombres.isEmpty()) f.nombres = tanda.nombres;
                if (tanda.filas == 0) break;
                f.valores.insert(f.valores.end(), std::make_move_iterator(tanda.valores.begin()),
                                 std::make_move_iterator(tanda.valores.end()));
                f.filas += tanda.filas;
            }
            EjecutaSola(kCierra);
        } catch (const ConexionPerdida&) {
            throw;
        } catch (const ErrorSistema&) {
            try {
                EjecutaSola(kCierra);
            } catch (const ConexionPerdida&) {
                throw;
            } catch (const ErrorSistema&) {
            }
            throw;
        }
        return f;
    });
}

QVariant SesionOdbc::Escalar(const QString& escrita, const QVariantList& valores) {
    const QString sql = ConNombres(escrita);
    return Intenta(sql, [&] { return EscalarSolo(sql, valores); });
}

SentenciaOdbc& SesionOdbc::Preparada(const QString& sql) {
    std::shared_ptr<SentenciaOdbc>& preparada = preparadas_[sql];
    if (!preparada) {
        preparada = std::make_shared<SentenciaOdbc>(conexion_, textos_);
        if (!preparada->Prepara(sql)) {
            const std::shared_ptr<SentenciaOdbc> fallida = preparada;
            preparadas_.remove(sql);
            Falla(*fallida, sql);
        }
    }
    return *preparada;
}

QVariant SesionOdbc::EscalarSolo(const QString& sql, const QVariantList& valores) {
    ExigeViva(sql);
    SentenciaOdbc& s = Preparada(sql);
    bool ok = true;
    if (!s.EjecutaCon(valores, TiposDeMarcadores(sql))) Falla(s, sql);
    QVariant valor;
    if (s.Columnas() > 0 && s.Siguiente(ok)) valor = s.Valor(0, ok);
    if (!ok) Falla(s, sql);
    s.Cierra();
    return valor;
}

Filas SesionOdbc::LeeConValoresSola(const QString& sql, const QVariantList& valores) {
    ExigeViva(sql);
    SentenciaOdbc& s = Preparada(sql);
    Filas f;
    if (!s.EjecutaCon(valores, TiposDeMarcadores(sql)) || !LeeResultado(s, f)) Falla(s, sql);
    s.Cierra();
    return f;
}

Filas SesionOdbc::LeeConValores(const QString& escrita, const QVariantList& valores) {
    const QString sql = ConNombres(escrita);
    return Intenta(sql, [&] { return LeeConValoresSola(sql, valores); });
}

// A statement that writes and returns rows (MariaDB's INSERT ... RETURNING), on a handle of
// its own, read to its last result so that the connection is free for the next statement.
Filas SesionOdbc::LeeDeUnaVez(const QString& sql) {
    return Intenta(sql, [&] {
        ExigeViva(sql);
        SentenciaOdbc s(conexion_, textos_);
        Filas f;
        if (!s.Ejecuta(sql) || !LeeResultado(s, f)) Falla(s, sql);
        bool ok = true;
        while (s.MasResultados(ok)) {
        }
        if (!ok) Falla(s, sql);
        s.Cierra();
        return f;
    });
}

void SesionOdbc::Inicia() {
    ExigeViva(QStringLiteral("BEGIN"));
    if (!dialecto_.InicioDeTransaccion().isEmpty()) {
        EjecutaSola(dialecto_.InicioDeTransaccion());
        enTransaccion_ = true;
        return;
    }
    if (!conexion_.FijaAutocommit(false)) {
        if (conexion_.Muerta()) FallaConexion(QStringLiteral("BEGIN"));
        throw conexion_.Error(QStringLiteral("BEGIN"));
    }
    enTransaccion_ = true;
}

// Ends the transaction and goes back to autocommit; a run lock of the session goes with it.
void SesionOdbc::TerminaTransaccion(bool confirmar) {
    if (!dialecto_.FinDeTransaccion(confirmar).isEmpty()) {
        TerminaPorSentencia(confirmar);
        return;
    }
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

// Every server gets the limit in its own syntax; one without gets ODBC's own query time-out
// on each statement. A lock wait is given up by the server after a second and waited again
// here, so that whoever asked hears of it while it lasts.
void SesionOdbc::FijaTiempoDeEspera(int segundos) {
    if (perdida_) return;
    tiempo_ = segundos;
    const QStringList sentencias = dialecto_.TiempoDeEspera(segundos, kRebanada);
    for (const QString& sentencia : sentencias) {
        try {
            EjecutaSola(sentencia);
        } catch (const ConexionPerdida&) {
            throw;
        } catch (const ErrorSistema&) {
        }
    }
    if (directa_) directa_->FijaTiempo(sentencias.isEmpty() ? segundos : 0);
}

void SesionOdbc::TomaBloqueoDeCorrida() {
    const QString sentencia = dialecto_.BloqueoDeCorrida();
    if (sentencia.isEmpty()) return;
    Intenta(sentencia, [&] {
        const Filas f = LeeResultadoConColumnas(sentencia);
        const int resultado = f.filas > 0 && !f.valores.empty() ? f.valores.back().toInt() : -1;
        // A lock of the session answers 1 when taken, 0 when its wait ran out; the lock of a
        // transaction on SQL Server a negative number when not granted.
        const bool deSesion = !dialecto_.LiberaBloqueoDeCorrida().isEmpty();
        if ((deSesion && resultado != 1) ||
            (dialecto_.ElServidor() == Dialecto::Servidor::SqlServer && resultado < 0)) {
            ErrorSistema e(
                NroError::BaseDeDatos,
                QStringLiteral("el bloqueo de la corrida no se concedió (%1)").arg(resultado),
                QStringLiteral("ClsDatos"));
            e.sentencia = sentencia;
            EsperaAgotada espera(e);
            espera.rebanada = true;
            throw espera;
        }
        if (deSesion) bloqueoTomado_ = true;
        return true;
    });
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
    // Several statements in one text: PostgreSQL's driver, with each undone alone.
    if (!PorArreglos() || !rollbackPorSentencia_ || sentencias.size() < 2) return false;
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

std::vector<std::vector<Rechazo>> SesionOdbc::EjecutaGrupos(
    const std::vector<QStringList>& grupos) {
    QStringList todas;
    for (const QStringList& g : grupos) todas << g;
    SentenciaOdbc* s = nullptr;
    std::vector<std::vector<Rechazo>> hechas;
    if (grupos.size() > 1 && EnviaJuntas(todas, s)) {
        s->Cierra();
        for (const QStringList& g : grupos) hechas.emplace_back(static_cast<size_t>(g.size()));
        return hechas;
    }
    // Group by group: each in one round trip, and a rejected one statement by statement.
    for (const QStringList& g : grupos) {
        if (EnviaJuntas(g, s)) {
            s->Cierra();
            hechas.emplace_back(static_cast<size_t>(g.size()));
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

// PostgreSQL with a rejected statement undone alone: many rows go as arrays in one statement.
bool SesionOdbc::PorArreglos() const {
    return dialecto_.ElServidor() == Dialecto::Servidor::Postgres;
}

// MariaDB undoes a rejected statement alone, whole: many rows go in one multi-row VALUES, and
// many keys are read in one UNION ALL of the statements each would have had.
bool SesionOdbc::PorValoresMultiples() const {
    return dialecto_.ElServidor() == Dialecto::Servidor::MariaDb;
}

QStringList SesionOdbc::ClavePrimaria(const QString& tabla) {
    const QString clave = tabla.toUpper();
    if (!clavesPrimarias_.contains(clave)) {
        const Filas f = LeeSola(
            QStringLiteral("SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE "
                           "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ") +
            Literal(NombreDeTabla(tabla), QStringLiteral("'")) +
            QStringLiteral(" AND CONSTRAINT_NAME = 'PRIMARY' ORDER BY ORDINAL_POSITION"));
        QStringList columnas;
        for (const QVariant& v : f.valores) columnas << v.toString();
        clavesPrimarias_.insert(clave, columnas);
    }
    return clavesPrimarias_.value(clave);
}

std::vector<ArreglosPostgres::Columna> SesionOdbc::TiposDe(const QString& tabla,
                                                           const QStringList& columnas) {
    const QString clave = tabla.toUpper();
    if (!tipos_.contains(clave)) {
        QHash<QString, ArreglosPostgres::Columna>& suyas = tipos_[clave];
        const Filas f = LeeSola(
            QStringLiteral("SELECT a.attname, format_type(a.atttypid, NULL), t.typcategory FROM "
                           "pg_attribute a JOIN pg_type t ON t.oid = a.atttypid WHERE "
                           "a.attrelid = ") +
            Literal(tabla, QStringLiteral("'")) +
            QStringLiteral("::regclass AND a.attnum > 0 AND NOT a.attisdropped"));
        for (qsizetype r = 0; r < f.filas; ++r) {
            const auto fila = f.valores.begin() + r * 3;
            suyas.insert(fila[0].toString().toUpper(),
                         {fila[1].toString(), fila[2].toString() == u"S"});
        }
    }
    std::vector<ArreglosPostgres::Columna> tipos;
    for (const QString& c : columnas) tipos.push_back(tipos_[clave].value(c.toUpper()));
    return tipos;
}

// The block's movements by the server's own statement, where it has one.
std::vector<ResultadoDeRemito> SesionOdbc::EscribeBloque(const PlanDeMovimientos& plan,
                                                         const std::vector<QVariantList>& remitos) {
    if (remitos.empty()) return {};
    if (!Admite(Capacidad::EscrituraEnServidor)) return Sesion::EscribeBloque(plan, remitos);
    return PorArreglos() ? BloquePostgres(plan, remitos) : BloqueMariaDb(plan, remitos);
}

// SQL Server reads the re-check with a lock of its own; elsewhere each key's own select.
std::vector<bool> SesionOdbc::TienenFilas(const ClavesDeTabla& claves) {
    if (!dialecto_.CuentaConBloqueo(claves.tabla, QString()).isEmpty())
        return TienenFilasConBloqueo(claves);
    return Sesion::TienenFilas(claves);
}

// Where no index leads with one of the line items' key columns, each block's statement reads
// the whole table once: larger blocks make fewer such passes.
int SesionOdbc::RemitosPorBloque(const PlanDeMovimientos& plan) {
    constexpr int kConIndice = kRemitosConIndice, kSinIndice = kRemitosSinIndice;
    if (!Admite(Capacidad::EscrituraEnServidor)) return kConIndice;
    const QString clave = plan.insumos.toUpper();
    const auto hallado = porBloque_.constFind(clave);
    if (hallado != porBloque_.constEnd()) return *hallado;
    int bloque = kConIndice;
    try {
        QStringList columnas;
        for (const QString& c : plan.columnasInsumos)
            columnas << Literal(PorArreglos() ? c.toLower() : c, QStringLiteral("'"));
        const QString sql = PorArreglos()
                                ? QStringLiteral(
                                      "SELECT count(*) FROM pg_index x JOIN pg_attribute a ON "
                                      "a.attrelid = x.indrelid AND a.attnum = x.indkey[0] WHERE "
                                      "x.indrelid = ") +
                                      Literal(plan.insumos, QStringLiteral("'")) +
                                      QStringLiteral("::regclass AND lower(a.attname) IN (") +
                                      columnas.join(u',') + u')'
                                : QStringLiteral(
                                      "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE "
                                      "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ") +
                                      Literal(NombreDeTabla(plan.insumos), QStringLiteral("'")) +
                                      QStringLiteral(" AND SEQ_IN_INDEX = 1 AND COLUMN_NAME IN (") +
                                      columnas.join(u',') + u')';
        if (ValorUnico(sql).toLongLong() == 0) {
            bloque = kSinIndice;
            // MariaDB joins a block's values to line items without an index by a hash of the
            // join's columns (collation-aware, as the comparison) instead of comparing every
            // pair; only then, since with an index it would choose the hash over it.
            if (PorValoresMultiples())
                EjecutaSola(QStringLiteral("SET SESSION join_cache_level = 4"));
        }
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
    }
    porBloque_.insert(clave, bloque);
    return bloque;
}

QString SesionOdbc::OrdenDeFilas(const QString& tabla) {
    if (!PorArreglos() && !PorValoresMultiples()) return {};
    const QString clave = tabla.toUpper();
    const auto hallado = ordenes_.constFind(clave);
    if (hallado != ordenes_.constEnd()) return *hallado;
    QString orden;
    try {
        orden = PorArreglos() ? OrdenPostgres(tabla) : OrdenMariaDb(tabla);
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
    }
    ordenes_.insert(clave, orden);
    return orden;
}

bool SesionOdbc::TransaccionViva() const {
    return !transaccionDeshecha_ && !perdida_;
}

// SQL Server orders a key's rows by the primary key its catalog names; elsewhere each key's
// own select, in OrdenDeFilas.
std::vector<Filas> SesionOdbc::LeePorClaves(const ClavesDeTabla& claves) {
    if (!dialecto_.ClavePrimariaDe(claves.tabla).isEmpty()) return LeePorClavePrimaria(claves);
    return Sesion::LeePorClaves(claves);
}

bool SesionOdbc::MarcaGrupo() {
    if (dialecto_.PuntoDeGuardado().isEmpty()) return false;
    // Alone, not inside the savepoint each statement may get, whose release would take it.
    EjecutaSola(dialecto_.PuntoDeGuardado(QStringLiteral("remitos_remito")));
    return true;
}

void SesionOdbc::DeshaceGrupo() {
    if (transaccionDeshecha_) return;
    EjecutaSola(dialecto_.VuelveAlPunto(QStringLiteral("remitos_remito")));
    LiberaGrupo();
}

void SesionOdbc::LiberaGrupo() {
    const QString libera = dialecto_.LiberaPunto(QStringLiteral("remitos_remito"));
    if (!libera.isEmpty() && !transaccionDeshecha_) EjecutaSola(libera);
}

void SesionOdbc::BloqueaFilas(const ClavesDeTabla& claves) {
    if (claves.claves.empty()) return;
    const QString sql = dialecto_.SeleccionParaActualizar(
        claves.columnas.value(0), claves.tabla, Condicion(claves, claves.claves.front(), true));
    if (!sql.isEmpty()) Lee(sql);
}
