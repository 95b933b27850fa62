#include "components/DiagnosticoOdbc.h"

#include <sqlext.h>

#include <QSqlQuery>
#include <QSqlResult>

#include "components/ErrorSistema.h"

namespace DiagnosticoOdbc {

void Lee(SQLSMALLINT tipo, SQLHANDLE h, QString& sqlState, QString& nativo) {
    SQLCHAR estado[6] = {0};
    SQLINTEGER codigo = 0;
    SQLCHAR mensaje[8];
    SQLSMALLINT largo = 0;
    if (SQL_SUCCEEDED(
            SQLGetDiagRecA(tipo, h, 1, estado, &codigo, mensaje, sizeof mensaje, &largo))) {
        sqlState = QString::fromLatin1(reinterpret_cast<const char*>(estado));
        nativo = QString::number(codigo);
    }
}

void CompletaEstado(const QSqlQuery& q, ErrorSistema& e) {
    SQLHANDLE hstmt = nullptr;
    if (q.result() && HandleDe(q.result()->handle(), "SQLHANDLE", hstmt)) {
        QString estado, nativo;
        Lee(SQL_HANDLE_STMT, hstmt, estado, nativo);
        if (!estado.isEmpty()) e.sqlState = estado;
        if (!nativo.isEmpty()) e.nativo = nativo;
    }
}

// Class 08 holds the connection exceptions; the 57P states are PostgreSQL's shutdown, crash and
// not-yet-accepting codes.
bool EsPerdidaDeConexion(const QString& sqlState) {
    return sqlState.startsWith(QLatin1String("08")) || sqlState == u"57P01" ||
           sqlState == u"57P02" || sqlState == u"57P03";
}

}  // namespace DiagnosticoOdbc
