/*
 * Reads a date text into a key of seven numbers, year first, and compares texts by those keys, so
 * that different spellings of one moment are equal. SQLite reaches this through a collation and a
 * function, which Registra attaches to a connection with a day/month order fixed at that time. The
 * collation, the function and the C++ calls share one parser, Interpreta, and so agree on what is
 * a date. CubreColumna brings the collation to columns declared without it, by a temporary view;
 * the collation must be registered before comparisons use that view.
 */
#include "components/datos/sqlite/FechaSqlite.h"

#include <sqlite3.h>

#include <QDate>
#include <array>
#include <cstring>

namespace FechaSqlite {
namespace {

// y, m, d, h, mi, s, microseconds.
using Clave = std::array<int, 7>;

// A cursor over bytes it does not own: the text must outlive it. It only moves forward, and a
// failed read does not restore the position, so callers give up at the first false.
class Lector {
  public:
    explicit Lector(QByteArrayView t) : t_(t) {}
    bool Fin() const { return i_ >= t_.size(); }
    // At the end this gives '\0', so Toma can be asked for a separator there without a check of
    // its own.
    char Actual() const { return Fin() ? '\0' : t_[i_]; }
    bool Toma(char c) {
        if (Actual() != c) return false;
        ++i_;
        return true;
    }
    // Between min and max digits; false when fewer than min.
    bool Numero(int min, int max, int& valor) {
        int n = 0;
        valor = 0;
        // Stops at max digits even when more follow: the rest is left for the next read, which
        // then fails on them if it wants a separator. The callers ask for four digits at most, so
        // the int cannot overflow.
        while (n < max && !Fin() && Actual() >= '0' && Actual() <= '9') {
            valor = valor * 10 + (Actual() - '0');
            ++i_;
            ++n;
        }
        return n >= min;
    }
    void SaltaBlancos() {
        while (!Fin() && (Actual() == ' ' || Actual() == '\t')) ++i_;
    }

  private:
    QByteArrayView t_;
    qsizetype i_ = 0;
};

// Fills hour to microseconds (k[3] to k[6]) and demands that nothing but blanks follows. No time
// at all is accepted and leaves the zeros set by Interpreta, so a bare date equals the same date
// at 00:00:00.
bool LeeHora(Lector& l, Clave& k) {
    l.SaltaBlancos();
    if (l.Fin()) return true;
    if (!l.Numero(1, 2, k[3]) || !l.Toma(':') || !l.Numero(2, 2, k[4])) return false;
    if (l.Toma(':')) {
        if (!l.Numero(2, 2, k[5])) return false;
        if (l.Toma('.')) {
            int digitos = 0, fraccion = 0;
            while (!l.Fin() && l.Actual() >= '0' && l.Actual() <= '9') {
                // Digits past the sixth are consumed but not added: ".1234567" gives 123456. This
                // also keeps the int within range however long the fraction is.
                if (digitos < 6) fraccion = fraccion * 10 + (l.Actual() - '0');
                ++digitos;
                l.Toma(l.Actual());
            }
            if (digitos == 0) return false;
            // Scales a short fraction to microseconds: ".5" has one digit, so 5 is multiplied by
            // ten five times and gives 500000.
            for (int d = digitos; d < 6; ++d) fraccion *= 10;
            k[6] = fraccion;
        }
    }
    // A closing Z is accepted but changes nothing in the key.
    l.Toma('Z');
    l.SaltaBlancos();
    return l.Fin() && k[3] < 24 && k[4] < 60 && k[5] < 60;
}

// The key is meaningful only when this returns true; on failure it may be half filled. A dash
// after the first number means ISO whatever the order is; a slash or a dot makes the order decide.
bool Interpreta(QByteArrayView texto, Ajustes::OrdenFecha orden, Clave& k) {
    // Callers pass an uninitialised key, and the parts a text does not give must compare as zero.
    k = {0, 0, 0, 0, 0, 0, 0};
    Lector l(texto);
    l.SaltaBlancos();
    int a = 0, b = 0, c = 0;
    if (!l.Numero(1, 4, a)) return false;
    if (l.Toma('-')) {  // ISO: yyyy-mm-dd, as the embedded database stores dates
        if (!l.Numero(1, 2, b) || !l.Toma('-') || !l.Numero(1, 2, c)) return false;
        k[0] = a, k[1] = b, k[2] = c;
        // After the day only a T, a space or the end may come, so "2003-03-01x" is no date.
        if (!l.Toma('T') && !l.Fin() && l.Actual() != ' ') return false;
    } else if (l.Toma('/') || l.Toma('.')) {
        if (!l.Numero(1, 4, b) || !(l.Toma('/') || l.Toma('.')) || !l.Numero(1, 4, c)) return false;
        // "01/03/2003" reads as a=1, b=3, c=2003: day first gives the key 2003, 3, 1 (1 March),
        // month first 2003, 1, 3 (3 January).
        switch (orden) {
            case Ajustes::OrdenFecha::DiaMesAnio:
                k[0] = c, k[1] = b, k[2] = a;
                break;
            case Ajustes::OrdenFecha::MesDiaAnio:
                k[0] = c, k[1] = a, k[2] = b;
                break;
            case Ajustes::OrdenFecha::AnioMesDia:
                k[0] = a, k[1] = b, k[2] = c;
                break;
        }
    } else {
        return false;
    }
    if (!LeeHora(l, k)) return false;
    // The numbers must also make a day of the calendar: 31/02/2003 parses but is refused here.
    return QDate::isValid(k[0], k[1], k[2]) && k[0] >= 1;
}

// Byte order, with the shorter text first when one is the beginning of the other. memcmp is
// skipped for an empty text, whose data pointer may be null.
int ComparaBinario(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const int r = n ? std::memcmp(a.data(), b.data(), static_cast<size_t>(n)) : 0;
    if (r != 0) return r;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// SQLite passes lengths with the bytes, which need not end in '\0'. The first argument is the
// order given at registration.
int Colacion(void* orden, int n1, const void* s1, int n2, const void* s2) {
    return Compara(QByteArrayView(static_cast<const char*>(s1), n1),
                   QByteArrayView(static_cast<const char*>(s2), n2),
                   *static_cast<Ajustes::OrdenFecha*>(orden));
}

// SQLite calls this when the collation or the function is dropped, replaced or its connection
// closes.
void Libera(void* orden) {
    delete static_cast<Ajustes::OrdenFecha*>(orden);
}

// Only a text is compared under the collation: a number or a blob never is, whatever it holds.
void EsFechaSql(sqlite3_context* contexto, int, sqlite3_value** valores) {
    bool fecha = false;
    if (sqlite3_value_type(valores[0]) == SQLITE_TEXT) {
        const auto* texto = reinterpret_cast<const char*>(sqlite3_value_text(valores[0]));
        // The length is asked after the text, so that it counts the UTF-8 bytes just obtained.
        const int largo = sqlite3_value_bytes(valores[0]);
        Clave k;
        fecha = Interpreta(QByteArrayView(texto, largo),
                           *static_cast<Ajustes::OrdenFecha*>(sqlite3_user_data(contexto)), k);
    }
    sqlite3_result_int(contexto, fecha ? 1 : 0);
}

}  // namespace

bool EsFecha(QByteArrayView texto, Ajustes::OrdenFecha orden) {
    Clave k;
    return Interpreta(texto, orden, k);
}

QDate Fecha(QByteArrayView texto, Ajustes::OrdenFecha orden) {
    Clave k;
    if (!Interpreta(texto, orden, k)) return {};
    return QDate(k[0], k[1], k[2]);
}

// Dates compare by key, a date comes after any text that is none, and two such texts compare by
// bytes. Every pair must have one consistent order, since SQLite sorts and searches indexes by it.
int Compara(QByteArrayView a, QByteArrayView b, Ajustes::OrdenFecha orden) {
    Clave ka, kb;
    const bool fa = Interpreta(a, orden, ka);
    const bool fb = Interpreta(b, orden, kb);
    if (fa && fb) return ka < kb ? -1 : (kb < ka ? 1 : 0);
    if (fa != fb) return fa ? 1 : -1;
    return ComparaBinario(a, b);
}

namespace {
// Doubles inner quotes so that any name stays one identifier: a"b becomes "a""b".
QByteArray Identificador(const char* nombre) {
    QByteArray id(nombre);
    id.replace('"', "\"\"");
    return '"' + id + '"';
}
}  // namespace

namespace {

// "table", "view", or empty when the file has no such object.
QByteArray TipoDeObjeto(sqlite3* conexion, const char* nombre) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conexion,
                           "SELECT type FROM main.sqlite_master WHERE type IN ('table', 'view') "
                           "AND name = ?1 COLLATE NOCASE",
                           -1, &st, nullptr) != SQLITE_OK)
        return {};
    sqlite3_bind_text(st, 1, nombre, -1, SQLITE_STATIC);
    QByteArray tipo;
    // The text belongs to the statement, so it is copied before the finalize.
    if (sqlite3_step(st) == SQLITE_ROW)
        tipo = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return tipo;
}

}  // namespace

bool CubreColumna(sqlite3* conexion, const char* tabla, const char* columna) {
    const QByteArray tipo = TipoDeObjeto(conexion, tabla);
    if (tipo.isEmpty()) return true;
    // The catalog tells a table's collation, not a view's: a view is always covered.
    if (tipo == "table") {
        const char* declarado = nullptr;
        const char* colacion = nullptr;
        int noNulo = 0, clave = 0, autoinc = 0;
        if (sqlite3_table_column_metadata(conexion, "main", tabla, columna, &declarado, &colacion,
                                          &noNulo, &clave, &autoinc) != SQLITE_OK)
            return true;
        // Collation names are compared without regard to case, as SQLite does.
        if (colacion && sqlite3_stricmp(colacion, kNombreColacion) == 0) return true;
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray pragma = "PRAGMA main.table_info(" + Identificador(tabla) + ")";
    if (sqlite3_prepare_v2(conexion, pragma.constData(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    QByteArray columnas;
    bool tieneColumna = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const char* nombre = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (!columnas.isEmpty()) columnas += ", ";
        columnas += Identificador(nombre);
        // The view keeps every column in its order and changes only this one. For columns ID and
        // DIA, with DIA asked for, the list is "ID", "DIA" COLLATE FECHA AS "DIA"; without the
        // alias the column's name would not be assured.
        if (sqlite3_stricmp(nombre, columna) == 0) {
            columnas += QByteArray(" COLLATE ") + kNombreColacion + " AS " + Identificador(nombre);
            tieneColumna = true;
        }
    }
    // Finalize repeats the error of a failed step, so a column list cut short never becomes a
    // view.
    if (sqlite3_finalize(st) != SQLITE_OK) return false;
    if (!tieneColumna) return true;
    // An unqualified name finds the temp schema before main, so statements naming the table now
    // read the view. The view itself must say main, or it would refer to itself.
    const QByteArray vista = "CREATE TEMP VIEW IF NOT EXISTS " + Identificador(tabla) +
                             " AS SELECT " + columnas + " FROM main." + Identificador(tabla);
    return sqlite3_exec(conexion, vista.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Registra(sqlite3* conexion, Ajustes::OrdenFecha orden) {
    // The collation and the function each get their own copy, because each frees its own through
    // Libera.
    auto* dato = new Ajustes::OrdenFecha(orden);
    const int rc = sqlite3_create_collation_v2(conexion, kNombreColacion, SQLITE_UTF8, dato,
                                               &Colacion, &Libera);
    if (rc != SQLITE_OK) {
        // SQLite does not call the destructor when registering a collation fails, so the copy is
        // freed here.
        delete dato;
        return false;
    }
    auto* deFuncion = new Ajustes::OrdenFecha(orden);
    // Here SQLite calls Libera itself on failure: deleting deFuncion as well would free it twice.
    return sqlite3_create_function_v2(
               conexion, kNombreFuncion, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
               deFuncion, &EsFechaSql, nullptr, nullptr, &Libera) == SQLITE_OK;
}

}  // namespace FechaSqlite
