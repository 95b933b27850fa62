#include "components/datos/odbc/ConexionOdbc.h"

#include <vector>

#include "components/datos/odbc/DiagnosticoOdbc.h"
#include "components/soporte/ErrorSistema.h"

ConexionOdbc::ConexionOdbc() {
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

bool ConexionOdbc::Conecta(const QString& cadena, QString& error) {
    if (dbc_ == SQL_NULL_HDBC) {
        error = QStringLiteral("No se pudo iniciar el administrador de drivers ODBC");
        return false;
    }
    std::vector<SQLWCHAR> salida(1024);
    SQLSMALLINT largo = 0;
    const SQLRETURN rc =
        SQLDriverConnectW(dbc_, nullptr, const_cast<SQLWCHAR*>(Ancho(cadena)),
                          static_cast<SQLSMALLINT>(cadena.size()), salida.data(),
                          static_cast<SQLSMALLINT>(salida.size()), &largo, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        const ErrorSistema e = DiagnosticoOdbc::Lee(SQL_HANDLE_DBC, dbc_, QString());
        error = e.sqlState.isEmpty()
                    ? e.descripcion
                    : QStringLiteral("%1 (SQLSTATE %2)").arg(e.descripcion, e.sqlState);
        return false;
    }
    conectada_ = true;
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
