/*
 * Ties the plain names and question marks of a T-SQL statement to the tables and columns of a
 * catalog, without parsing the full grammar. The text is cut into pieces, names joined by dots
 * become chains, and Lee decides whether a chain ends in a table or may name a column. Both the
 * rewriting of names to the catalog's spelling and the search for each marker's column start from
 * that reading. TipoDeColumna separately maps a column's catalog type to the ODBC type a marker is
 * bound with. What cannot be resolved stays as written or comes back empty.
 */
#include "components/datos/odbc/Tsql.h"

#include <QSet>
#include <QStringList>

namespace Tsql {

namespace {

// A piece of the text: a plain name, a dot, a marker, or anything else (literals, quoted
// names, variables, comments, numbers, symbols, spaces), kept as written.
struct Pieza {
    enum Clase { Nombre, Punto, Marcador, Otra } clase;
    qsizetype inicio, largo;
};

bool EmpiezaNombre(QChar c) {
    return c.isLetter() || c == u'_' || c == u'#';
}
// Digits, $ and @ may continue a name but not begin one: a leading @ is a variable, which Piezas
// keeps whole as Otra so that it is not looked up.
bool SigueNombre(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$' || c == u'@';
}

// The end of a delimited piece opened at i by abre and closed by cierra, a doubled closer
// being part of it ('it''s', [a]]b], "a""b").
qsizetype FinDelimitado(const QString& sql, qsizetype i, QChar cierra) {
    const qsizetype n = sql.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (sql[j] != cierra) continue;
        // A doubled closer is stepped over as a pair. In 'it''s' the quotes at 3 and 4 are skipped
        // and the one at 6 closes, so the result is 7.
        if (j + 1 < n && sql[j + 1] == cierra) {
            ++j;
            continue;
        }
        return j + 1;
    }
    // An unclosed piece runs to the end of the text, so nothing after its opener is taken for a
    // name or a marker.
    return n;
}

// The pieces cover the text without gaps or overlaps, which lets ConNombresDelCatalogo rebuild it
// by joining them. The order of the tests matters: literals, N'...' included, and comments are
// recognised before names and markers, so a question mark inside them is no marker. A number takes
// its dot along, so 1.5 gives no Punto.
std::vector<Pieza> Piezas(const QString& sql) {
    std::vector<Pieza> piezas;
    const qsizetype n = sql.size();
    const auto en = [&](qsizetype j) { return j < n ? sql[j] : QChar(); };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        // One character unless a branch extends it; hence <= arrives as two pieces, which
        // ColumnasDeMarcadores joins again.
        qsizetype fin = i + 1;
        Pieza::Clase clase = Pieza::Otra;
        if (c == u'\'') {
            fin = FinDelimitado(sql, i, u'\'');
        } else if ((c == u'N' || c == u'n') && en(i + 1) == u'\'') {
            fin = FinDelimitado(sql, i + 1, u'\'');
        } else if (c == u'"') {
            fin = FinDelimitado(sql, i, u'"');
        } else if (c == u'[') {
            fin = FinDelimitado(sql, i, u']');
        } else if (c == u'-' && en(i + 1) == u'-') {
            fin = sql.indexOf(u'\n', i);
            if (fin < 0) fin = n;
        } else if (c == u'/' && en(i + 1) == u'*') {
            fin = sql.indexOf(QLatin1String("*/"), i + 2);
            fin = fin < 0 ? n : fin + 2;
        } else if (c == u'@') {
            while (fin < n && SigueNombre(sql[fin])) ++fin;
        } else if (c.isDigit()) {
            while (fin < n && (sql[fin].isLetterOrNumber() || sql[fin] == u'.')) ++fin;
        } else if (EmpiezaNombre(c)) {
            while (fin < n && SigueNombre(sql[fin])) ++fin;
            clase = Pieza::Nombre;
        } else if (c == u'.') {
            clase = Pieza::Punto;
        } else if (c == u'?') {
            clase = Pieza::Marcador;
        }
        piezas.push_back({clase, i, fin - i});
        i = fin;
    }
    return piezas;
}

// A dotted name (dbo.T, T.c, c): the pieces of its parts.
struct Cadena {
    std::vector<size_t> partes;
};

std::vector<Cadena> Cadenas(const std::vector<Pieza>& piezas) {
    std::vector<Cadena> cadenas;
    for (size_t i = 0; i < piezas.size(); ++i) {
        if (piezas[i].clase != Pieza::Nombre) continue;
        Cadena c;
        c.partes.push_back(i);
        // Only a dot directly between two plain names continues a chain. A space, a quoted part or
        // the star of T.* ends it.
        while (i + 2 < piezas.size() && piezas[i + 1].clase == Pieza::Punto &&
               piezas[i + 2].clase == Pieza::Nombre) {
            i += 2;
            c.partes.push_back(i);
        }
        cadenas.push_back(std::move(c));
    }
    return cadenas;
}

// What each dotted name is: a table (its spelling), a column of a known table, or a column
// of one of the statement's tables.
struct Lectura {
    std::vector<Pieza> piezas;
    std::vector<Cadena> cadenas;
    std::vector<QString> tablaDe;   // per chain: the table of its last part's column, if named
    std::vector<bool> esTabla;      // per chain: its last part is a table
    std::vector<QString> escritas;  // per chain: the catalog's spelling of its table part
    QStringList tablas;             // the tables the statement names, as the catalog has them
};

// Reads the whole statement before any column is resolved, since a SELECT names its columns ahead
// of the tables in FROM. The three vectors get one entry per chain and share its index.
Lectura Lee(const QString& sql, const Catalogo& catalogo) {
    Lectura l;
    l.piezas = Piezas(sql);
    l.cadenas = Cadenas(l.piezas);
    const auto texto = [&](size_t p) { return sql.mid(l.piezas[p].inicio, l.piezas[p].largo); };
    for (const Cadena& c : l.cadenas) {
        const size_t n = c.partes.size();
        QString tabla, escrita;
        bool esTabla = false;
        // The part before the last is tried first as a table. In T.c it is T, so c is a column; in
        // dbo.T the catalog has no table dbo, so T itself is looked up. With an alias, as in m.c,
        // neither is found and the chain is left to ColumnaDe.
        if (n >= 2) tabla = catalogo.tabla(texto(c.partes[n - 2]));
        if (tabla.isEmpty()) {
            escrita = catalogo.tabla(texto(c.partes[n - 1]));
            esTabla = !escrita.isEmpty();
        } else {
            escrita = tabla;
        }
        if (!escrita.isEmpty() && !l.tablas.contains(escrita)) l.tablas << escrita;
        l.tablaDe.push_back(tabla);
        l.esTabla.push_back(esTabla);
        l.escritas.push_back(escrita);
    }
    return l;
}

// The column a chain's last part names, as the catalog spells it, and its table; empty when
// it is no column of the statement's tables or they spell it more than one way.
ColumnaDeMarcador ColumnaDe(const QString& sql, const Lectura& l, size_t cadena,
                            const Catalogo& catalogo) {
    const Cadena& c = l.cadenas[cadena];
    const Pieza& ultima = l.piezas[c.partes.back()];
    const QString nombre = sql.mid(ultima.inicio, ultima.largo);
    if (l.esTabla[cadena]) return {};
    // A column qualified by its table is sought there alone; its name is empty if the catalog
    // lacks it.
    if (!l.tablaDe[cadena].isEmpty())
        return {l.tablaDe[cadena], catalogo.columna(l.tablaDe[cadena], nombre)};
    ColumnaDeMarcador hallada;
    for (const QString& t : l.tablas) {
        const QString escrita = catalogo.columna(t, nombre);
        if (escrita.isEmpty()) continue;
        // Different spellings in two tables leave the column unresolved. Where the spellings
        // agree, the first table named is kept, and its column gives the marker's type.
        if (!hallada.columna.isEmpty() && hallada.columna != escrita) return {};
        if (hallada.columna.isEmpty()) hallada = {t, escrita};
    }
    return hallada;
}

}  // namespace

QString ConNombresDelCatalogo(const QString& sql, const Catalogo& catalogo) {
    const Lectura l = Lee(sql, catalogo);
    if (l.tablas.isEmpty()) return sql;
    // Each piece's replacement, by its place in the text.
    std::vector<QString> reemplazo(l.piezas.size());
    // An empty replacement means the piece stays as written. For dbo.T.c the parts T and c may be
    // replaced, while dbo is left alone.
    for (size_t k = 0; k < l.cadenas.size(); ++k) {
        const Cadena& c = l.cadenas[k];
        const size_t n = c.partes.size();
        if (l.esTabla[k]) {
            reemplazo[c.partes[n - 1]] = l.escritas[k];
            continue;
        }
        if (!l.tablaDe[k].isEmpty()) reemplazo[c.partes[n - 2]] = l.escritas[k];
        const ColumnaDeMarcador col = ColumnaDe(sql, l, k, catalogo);
        if (!col.columna.isEmpty()) reemplazo[c.partes[n - 1]] = col.columna;
    }
    QString escrito;
    escrito.reserve(sql.size());
    for (size_t p = 0; p < l.piezas.size(); ++p)
        escrito +=
            reemplazo[p].isEmpty() ? sql.mid(l.piezas[p].inicio, l.piezas[p].largo) : reemplazo[p];
    return escrito;
}

// Returns one entry per marker, in text order, because the caller matches types to parameters by
// position. A marker without a known column gets an empty entry instead of being left out.
std::vector<ColumnaDeMarcador> ColumnasDeMarcadores(const QString& sql, const Catalogo& catalogo) {
    const Lectura l = Lee(sql, catalogo);
    const std::vector<Pieza>& p = l.piezas;
    const auto texto = [&](size_t i) { return sql.mid(p[i].inicio, p[i].largo).trimmed(); };
    // The chain each name piece ends, and the pieces that are no spaces.
    std::vector<int> cadenaQueTermina(p.size(), -1);
    for (size_t k = 0; k < l.cadenas.size(); ++k)
        cadenaQueTermina[l.cadenas[k].partes.back()] = static_cast<int>(k);
    std::vector<size_t> visibles;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i].clase != Pieza::Otra || !texto(i).isEmpty()) visibles.push_back(i);

    // INSERT INTO <table> (<columns>) VALUES (<values>): the values' markers by position.
    std::vector<ColumnaDeMarcador> deInsercion;
    // Both helpers accept an index past the end and answer false, so the code below can look ahead
    // in a statement that is cut short.
    const auto palabra = [&](size_t v, const char* w) {
        return v < visibles.size() && p[visibles[v]].clase == Pieza::Nombre &&
               texto(visibles[v]).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    const auto simbolo = [&](size_t v, const char* s) {
        return v < visibles.size() && texto(visibles[v]) == QLatin1String(s);
    };
    std::vector<size_t> marcadoresDeValores;
    if (palabra(0, "INSERT")) {
        size_t v = palabra(1, "INTO") ? 2 : 1;
        QString tabla;
        while (v < visibles.size() && !simbolo(v, "(")) {
            const int k = cadenaQueTermina[visibles[v]];
            if (k >= 0 && l.esTabla[static_cast<size_t>(k)])
                tabla = l.escritas[static_cast<size_t>(k)];
            ++v;
        }
        QStringList columnas;
        for (++v; v < visibles.size() && !simbolo(v, ")"); ++v) {
            const int k = cadenaQueTermina[visibles[v]];
            // A plain name that cannot be resolved still adds an empty entry, so the names after
            // it keep their positions.
            if (k >= 0 && !tabla.isEmpty())
                columnas << catalogo.columna(tabla, texto(visibles[v]));
            else if (k >= 0)
                columnas << QString();
        }
        if (palabra(v + 1, "VALUES") && simbolo(v + 2, "(")) {
            // Commas advance the position, whatever the value is. In INSERT INTO T (A, B, C)
            // VALUES (?, 0, ?) the second marker stands at position 2 and takes C.
            qsizetype posicion = 0;
            for (size_t w = v + 3; w < visibles.size() && !simbolo(w, ")"); ++w) {
                if (simbolo(w, ",")) {
                    ++posicion;
                } else if (p[visibles[w]].clase == Pieza::Marcador && posicion < columnas.size() &&
                           !columnas[posicion].isEmpty()) {
                    marcadoresDeValores.push_back(visibles[w]);
                    deInsercion.push_back({tabla, columnas[posicion]});
                }
            }
        }
    }

    static const QSet<QString> kComparaciones = {
        QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
        QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
    std::vector<ColumnaDeMarcador> columnas;
    size_t insercion = 0;
    for (size_t v = 0; v < visibles.size(); ++v) {
        const size_t i = visibles[v];
        if (p[i].clase != Pieza::Marcador) continue;
        // The markers of VALUES were collected in text order too, so one cursor is enough to pair
        // them with their columns.
        if (insercion < marcadoresDeValores.size() && marcadoresDeValores[insercion] == i) {
            columnas.push_back(deInsercion[insercion++]);
            continue;
        }
        // <column> <comparison> ?, the comparison of one or two symbol pieces.
        ColumnaDeMarcador col;
        QString comparacion;
        size_t w = v;
        // Collects the symbols before the marker backwards until a name or two characters are
        // reached: for A >= ? first =, then >. The assignment in SET A = ? matches as well. With
        // LIKE nothing is collected, and with IN (?) it is a parenthesis, so those markers stay
        // without a column.
        while (w > 0 && p[visibles[w - 1]].clase == Pieza::Otra && comparacion.size() < 2) {
            comparacion.prepend(texto(visibles[w - 1]));
            --w;
        }
        if (w > 0 && kComparaciones.contains(comparacion)) {
            const int k = cadenaQueTermina[visibles[w - 1]];
            if (k >= 0) col = ColumnaDe(sql, l, static_cast<size_t>(k), catalogo);
        }
        columnas.push_back(col);
    }
    return columnas;
}

// Expects the type name in lower case, as ColumnasDe stores it.
TipoDeParametro TipoDeColumna(const QString& tipo, int largo, int precision, int escala) {
    const auto texto = [&](SQLSMALLINT tipoSql, int bytesPorLetra) {
        // The length comes in bytes and the size is wanted in letters: an nvarchar of 40 bytes
        // gives 20, a varchar of 40 gives 40. A length of zero or less gives size 0.
        return TipoDeParametro{tipoSql, largo > 0 ? static_cast<SQLULEN>(largo / bytesPorLetra) : 0,
                               0};
    };
    const auto numero = [](SQLSMALLINT tipoSql, SQLULEN digitos, SQLSMALLINT decimales = 0) {
        return TipoDeParametro{tipoSql, digitos, decimales};
    };
    if (tipo == u"varchar" || tipo == u"char") return texto(SQL_VARCHAR, 1);
    if (tipo == u"nvarchar" || tipo == u"nchar") return texto(SQL_WVARCHAR, 2);
    if (tipo == u"tinyint") return numero(SQL_TINYINT, 3);
    if (tipo == u"smallint") return numero(SQL_SMALLINT, 5);
    if (tipo == u"int") return numero(SQL_INTEGER, 10);
    if (tipo == u"bigint") return numero(SQL_BIGINT, 19);
    if (tipo == u"bit") return numero(SQL_BIT, 1);
    // Precision and scale come from the catalog, held to at least 1 digit and 0 decimals.
    if (tipo == u"decimal" || tipo == u"numeric")
        return numero(tipo == u"decimal" ? SQL_DECIMAL : SQL_NUMERIC,
                      static_cast<SQLULEN>(std::max(precision, 1)),
                      static_cast<SQLSMALLINT>(std::max(escala, 0)));
    if (tipo == u"money") return numero(SQL_DECIMAL, 19, 4);
    if (tipo == u"smallmoney") return numero(SQL_DECIMAL, 10, 4);
    if (tipo == u"float") return numero(SQL_DOUBLE, 15);
    if (tipo == u"real") return numero(SQL_REAL, 7);
    // Other types, dates among them, get the default TipoDeParametro, the same a marker without a
    // known column receives.
    return {};
}

}  // namespace Tsql
