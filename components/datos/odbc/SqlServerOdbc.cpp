#include "components/datos/odbc/SesionOdbc.h"

// What SQL Server's drivers need beyond the dialect's texts.

// A database whose collation compares with regard to case would reject the mixed spellings
// of the system's statements (V_MV_Stock, V_MV_STOCK; IdComplemento, IDCOMPLEMENTO): tables
// take the catalog's spelling, and so do columns (ConNombres), of each table the statements
// name, read when first named.
void SesionOdbc::ReconoceSqlServer() {
    bool sensibles = false;
    try {
        sensibles = ValorUnico(dialecto_.NombresSinMayusculas()) == u"0";
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
    }
    dialecto_.FijaNombresSensibles(sensibles);
    // Read also where names compare without regard to case: the markers' columns are found
    // by their tables' names (TiposDeMarcadores).
    Filas f;
    try {
        f = LeeSola(dialecto_.NombresDeTablas());
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
        if (sensibles) throw;  // elsewhere the markers keep their values' own types
    }
    for (const QVariant& nombre : f.valores) {
        const QString n = nombre.toString();
        // Two tables whose names differ only in case: neither is guessed.
        const QString clave = n.toUpper();
        tablas_.insert(clave, tablas_.contains(clave) ? QString() : n);
    }
}

// The driver stays in autocommit: the server's own COMMIT or ROLLBACK ends what its BEGIN
// opened. A commit that fails leaves nothing open.
void SesionOdbc::TerminaPorSentencia(bool confirmar) {
    try {
        EjecutaSola(dialecto_.FinDeTransaccion(confirmar));
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
        if (confirmar) {
            try {
                EjecutaSola(dialecto_.FinDeTransaccion(false));
            } catch (const ConexionPerdida&) {
                throw;
            } catch (const ErrorSistema&) {
            }
        }
        throw;
    }
}

// A batch may give results without columns (counts, a procedure's messages) before the one
// it is run for: the first result with columns is read, none when there is none.
Filas SesionOdbc::LeeResultadoConColumnas(const QString& lote) {
    ExigeViva(lote);
    SentenciaOdbc& s = Directa();
    Filas f;
    if (!s.Ejecuta(lote)) Falla(s, lote);
    bool ok = true;
    while (s.Columnas() == 0) {
        if (!s.MasResultados(ok)) {
            if (!ok) Falla(s, lote);
            s.Cierra();
            return f;
        }
    }
    f.nombres = s.Nombres();
    while (s.Siguiente(ok)) {
        for (int c = 0; c < f.nombres.size(); ++c) {
            f.valores.push_back(s.Valor(c, ok));
            if (!ok) Falla(s, lote);
        }
        ++f.filas;
    }
    if (!ok) Falla(s, lote);
    s.Cierra();
    return f;
}

const SesionOdbc::ColumnasSqlServer* SesionOdbc::ColumnasDe(const QString& tabla) {
    const QString clave = tabla.toUpper();
    auto hallada = columnas_.find(clave);
    if (hallada == columnas_.end()) {
        std::optional<ColumnasSqlServer> leidas;
        try {
            // Not through ConNombres: the catalog's own query names none of the tables.
            const QString sql = dialecto_.ColumnasDe(NombreDeTabla(tabla));
            const Filas f = LeeTalCual(sql);
            leidas.emplace();
            const qsizetype ancho = f.nombres.size();
            for (qsizetype r = 0; ancho >= 5 && r < f.filas; ++r) {
                const auto fila = f.valores.begin() + r * ancho;
                ColumnaSqlServer c{fila[0].toString(), fila[1].toString().toLower(),
                                   fila[2].toInt(), fila[3].toInt(), fila[4].toInt()};
                const QString nombre = c.nombre.toUpper();
                if (leidas->contains(nombre)) c.nombre.clear();  // two differ only in case
                leidas->insert(nombre, c);
            }
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema&) {
            leidas.reset();  // unknown: names as written, every text column taken for national
        }
        hallada = columnas_.insert(clave, leidas);
    }
    return hallada->has_value() ? &**hallada : nullptr;
}

Tsql::Catalogo SesionOdbc::CatalogoSqlServer() {
    return {[this](const QString& nombre) { return tablas_.value(nombre.toUpper()); },
            [this](const QString& tabla, const QString& columna) {
                const ColumnasSqlServer* columnas = ColumnasDe(tabla);
                return columnas ? columnas->value(columna.toUpper()).nombre : QString();
            }};
}

QString SesionOdbc::ConNombres(const QString& sql) {
    if (dialecto_.ElServidor() != Dialecto::Servidor::SqlServer || !dialecto_.NombresSensibles())
        return sql;
    return Tsql::ConNombresDelCatalogo(sql, CatalogoSqlServer());
}

// A wide bound value compared with a VARCHAR column converts the column on every row: each
// marker is bound as the type of its column, where the text says which.
std::vector<TipoDeParametro> SesionOdbc::TiposDeMarcadores(const QString& sql) {
    if (dialecto_.ElServidor() != Dialecto::Servidor::SqlServer || !sql.contains(u'?')) return {};
    const auto hallados = tiposDeMarcadores_.constFind(sql);
    if (hallados != tiposDeMarcadores_.constEnd()) return *hallados;
    std::vector<TipoDeParametro> tipos;
    for (const Tsql::ColumnaDeMarcador& m : Tsql::ColumnasDeMarcadores(sql, CatalogoSqlServer())) {
        const ColumnasSqlServer* columnas = m.columna.isEmpty() ? nullptr : ColumnasDe(m.tabla);
        const auto c = columnas ? columnas->constFind(m.columna.toUpper())
                                : ColumnasSqlServer::const_iterator();
        tipos.push_back(columnas && c != columnas->constEnd()
                            ? Tsql::TipoDeColumna(c->tipo, c->largo, c->precision, c->escala)
                            : TipoDeParametro());
    }
    tiposDeMarcadores_.insert(sql, tipos);
    return tipos;
}

// A national literal (N'...') or a wide bound value compared with a VARCHAR column converts
// the column on every row, under an SQL collation without its index: a key text goes as a
// plain literal where its column is of no national type and every code page holds it.
QString SesionOdbc::CondicionPorTipo(const ClavesDeTabla& claves, const QVariantList& clave) {
    const ColumnasSqlServer* columnas = ColumnasDe(claves.tabla);
    const auto nacional = [&](const QString& columna) {
        if (!columnas) return true;
        static const QStringList kNacionales = {QStringLiteral("nchar"), QStringLiteral("nvarchar"),
                                                QStringLiteral("ntext")};
        const auto c = columnas->constFind(columna.toUpper());
        return c == columnas->constEnd() || kNacionales.contains(c->tipo);
    };
    QList<bool> nacionales;
    for (const QString& c : claves.columnas) nacionales << nacional(c);
    return dialecto_.CondicionDeClave(claves.columnas, claves.delimitadores, clave, nacionales);
}

// Under READ COMMITTED (or a snapshot) a plain count takes no lock: another program could
// insert the voucher's movements between the check and the write. The count keeps the key
// range it read locked until the transaction ends.
std::vector<bool> SesionOdbc::TienenFilasConBloqueo(const ClavesDeTabla& claves) {
    std::vector<bool> tienen;
    tienen.reserve(claves.claves.size());
    for (const QVariantList& clave : claves.claves) {
        const Filas f =
            Lee(dialecto_.CuentaConBloqueo(claves.tabla, CondicionPorTipo(claves, clave)));
        tienen.push_back(f.filas > 0 && !f.valores.empty() && f.valores.front().toLongLong() > 0);
    }
    return tienen;
}

// Without ORDER BY the server returns rows in whatever order its plan gives: the line items
// come in the order of the table's primary key, where it has one (SECUENCIA follows it).
std::vector<Filas> SesionOdbc::LeePorClavePrimaria(const ClavesDeTabla& claves) {
    const QString clave = claves.tabla.toUpper();
    if (!clavesPrimarias_.contains(clave)) {
        QStringList columnas;
        for (const QVariant& v : LeeTalCual(dialecto_.ClavePrimariaDe(claves.tabla)).valores)
            columnas << v.toString();
        clavesPrimarias_.insert(clave, columnas);
    }
    const QStringList orden = clavesPrimarias_.value(clave);
    // Each key's own statement, its values as literals of the column's type (no wide bound
    // value against a VARCHAR key).
    std::vector<Filas> filas;
    filas.reserve(claves.claves.size());
    for (const QVariantList& valores : claves.claves)
        filas.push_back(
            Lee(dialecto_.FilasEnOrden(claves.tabla, CondicionPorTipo(claves, valores), orden)));
    return filas;
}
