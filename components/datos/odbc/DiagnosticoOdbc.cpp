/*
 * Reads the first diagnostic record of an ODBC handle into an ErrorSistema and tells from its
 * SQLSTATE whether the connection was lost. Lee has to run before another ODBC operation on that
 * handle, which would discard the records.
 */
#include "components/datos/odbc/DiagnosticoOdbc.h"

#include <sqlext.h>

#include <vector>

#include "components/soporte/ErrorSistema.h"

namespace DiagnosticoOdbc {

ErrorSistema Lee(SQLSMALLINT tipo, SQLHANDLE h, const QString& sentencia) {
    ErrorSistema e(NroError::BaseDeDatos, QString(), QStringLiteral("ClsDatos"));
    e.sentencia = sentencia;
    SQLWCHAR estado[6] = {0};
    SQLINTEGER codigo = 0;
    SQLSMALLINT largo = 0;
    std::vector<SQLWCHAR> mensaje(1024);
    SQLRETURN rc = SQLGetDiagRecW(tipo, h, 1, estado, &codigo, mensaje.data(),
                                  static_cast<SQLSMALLINT>(mensaje.size()), &largo);
    // A cut message reports its full length without the terminator: 1500 units get a buffer of
    // 1501 and a second read of the same record.
    if (rc == SQL_SUCCESS_WITH_INFO && largo >= static_cast<SQLSMALLINT>(mensaje.size())) {
        mensaje.resize(static_cast<size_t>(largo) + 1);
        rc = SQLGetDiagRecW(tipo, h, 1, estado, &codigo, mensaje.data(),
                            static_cast<SQLSMALLINT>(mensaje.size()), &largo);
    }
    if (!SQL_SUCCEEDED(rc)) {
        e.descripcion = QStringLiteral("Error del driver ODBC sin diagnóstico");
        return e;
    }
    e.sqlState = QString::fromUtf16(reinterpret_cast<const char16_t*>(estado), 5);
    e.nativo = QString::number(codigo);
    // Capped because largo counts the whole message even where the buffer holds less of it.
    const qsizetype n = std::min<qsizetype>(largo, static_cast<qsizetype>(mensaje.size()) - 1);
    e.descripcion = QString::fromUtf16(reinterpret_cast<const char16_t*>(mensaje.data()), n);
    return e;
}

bool EsPerdidaDeConexion(const QString& sqlState) {
    return sqlState.startsWith(QLatin1String("08")) || sqlState == u"57P01" ||
           sqlState == u"57P02" || sqlState == u"57P03";
}

}  // namespace DiagnosticoOdbc
