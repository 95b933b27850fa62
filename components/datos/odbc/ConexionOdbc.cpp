#include "components/datos/odbc/ConexionOdbc.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/datos/odbc/DiagnosticoOdbc.h"
#include "components/soporte/ErrorSistema.h"

ConexionOdbc::ConexionOdbc() {
    NuevosManejadores();
}

void ConexionOdbc::NuevosManejadores() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
        env_ = SQL_NULL_HENV;
        return;
    }
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) dbc_ = SQL_NULL_HDBC;
}

ConexionOdbc::~ConexionOdbc() {
    Desconecta();
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void ConexionOdbc::Desconecta() {
    if (!conectada_) return;
    conectada_ = false;
    // What a transaction left open is undone, also on a connection already dead.
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
}

namespace {

// One login attempt on its own handles, which whoever is still waiting at its end frees: the
// connection that gave up on it, or the attempt itself once it returns.
struct Intento {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString cadena;
    SQLRETURN rc = SQL_ERROR;
    bool hecho = false;
    bool abandonado = false;
    std::mutex mutex;
    std::condition_variable fin;

    void Corre() {
        std::vector<SQLWCHAR> salida(1024);
        SQLSMALLINT largo = 0;
        const SQLRETURN r =
            SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR*>(Ancho(cadena)),
                              static_cast<SQLSMALLINT>(cadena.size()), salida.data(),
                              static_cast<SQLSMALLINT>(salida.size()), &largo, SQL_DRIVER_NOPROMPT);
        std::lock_guard<std::mutex> cerrojo(mutex);
        rc = r;
        hecho = true;
        if (abandonado) {
            if (SQL_SUCCEEDED(r)) SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
        fin.notify_all();
    }
};

// Seconds a driver is given beyond the login time-out to honour it itself.
constexpr int kMargen = 2;

}  // namespace

bool ConexionOdbc::Conecta(const QString& cadena, QString& error, int segundos) {
    if (dbc_ == SQL_NULL_HDBC) {
        error = QStringLiteral("No se pudo iniciar el administrador de drivers ODBC");
        return false;
    }
    const auto limite = [this](SQLINTEGER atributo, int s) {
        SQLSetConnectAttrW(dbc_, atributo,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(s, 0))), 0);
    };
    SQLRETURN rc = SQL_ERROR;
    if (segundos <= 0) {
        std::vector<SQLWCHAR> salida(1024);
        SQLSMALLINT largo = 0;
        rc =
            SQLDriverConnectW(dbc_, nullptr, const_cast<SQLWCHAR*>(Ancho(cadena)),
                              static_cast<SQLSMALLINT>(cadena.size()), salida.data(),
                              static_cast<SQLSMALLINT>(salida.size()), &largo, SQL_DRIVER_NOPROMPT);
    } else {
        // A server that accepts the connection and never answers would hold the program
        // without a word: the login gets a limit, and so does every request of the
        // connection while it logs in. Not every driver keeps them all the way (one waits
        // for the server's greeting without any, one for its answer to the login): the
        // attempt runs aside, and one that outlasts the limit is left to end on its own
        // handles while the connection takes new ones.
        limite(SQL_ATTR_LOGIN_TIMEOUT, segundos);
        limite(SQL_ATTR_CONNECTION_TIMEOUT, segundos);
        auto intento = std::make_shared<Intento>();
        intento->env = env_;
        intento->dbc = dbc_;
        intento->cadena = cadena;
        std::thread([intento] { intento->Corre(); }).detach();
        std::unique_lock<std::mutex> cerrojo(intento->mutex);
        if (!intento->fin.wait_for(cerrojo, std::chrono::seconds(segundos + kMargen),
                                   [&] { return intento->hecho; })) {
            intento->abandonado = true;
            env_ = SQL_NULL_HENV;
            dbc_ = SQL_NULL_HDBC;
            cerrojo.unlock();
            NuevosManejadores();
            error = QStringLiteral("el driver no terminó de conectar (SQLSTATE HYT00)");
            return false;
        }
        rc = intento->rc;
    }
    if (!SQL_SUCCEEDED(rc)) {
        const ErrorSistema e = DiagnosticoOdbc::Lee(SQL_HANDLE_DBC, dbc_, QString());
        error = e.sqlState.isEmpty()
                    ? e.descripcion
                    : QStringLiteral("%1 (SQLSTATE %2)").arg(e.descripcion, e.sqlState);
        return false;
    }
    conectada_ = true;
    // The statements have limits of their own (the command time-out, lock waits in slices):
    // a request of the connected session may take longer than a login.
    if (segundos > 0) limite(SQL_ATTR_CONNECTION_TIMEOUT, 0);
    return true;
}

QString ConexionOdbc::Info(SQLUSMALLINT tipo) const {
    SQLWCHAR texto[256] = {0};
    SQLSMALLINT largo = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_, tipo, texto, sizeof texto, &largo))) return {};
    const qsizetype n =
        std::min<qsizetype>(largo / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR)), 255);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(texto), n);
}

bool ConexionOdbc::FijaAutocommit(bool activo) {
    return SQL_SUCCEEDED(SQLSetConnectAttrW(
        dbc_, SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(activo ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0));
}

void ConexionOdbc::FijaSoloLectura(bool soloLectura) {
    SQLSetConnectAttrW(
        dbc_, SQL_ATTR_ACCESS_MODE,
        reinterpret_cast<SQLPOINTER>(soloLectura ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE), 0);
}

bool ConexionOdbc::Termina(bool confirmar) {
    return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, confirmar ? SQL_COMMIT : SQL_ROLLBACK));
}

bool ConexionOdbc::Muerta() const {
    SQLUINTEGER muerta = SQL_CD_FALSE;
    return SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &muerta, 0, nullptr)) &&
           muerta == SQL_CD_TRUE;
}

ErrorSistema ConexionOdbc::Error(const QString& sentencia) const {
    return DiagnosticoOdbc::Lee(SQL_HANDLE_DBC, dbc_, sentencia);
}
