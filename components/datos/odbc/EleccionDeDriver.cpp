/*
 * Finds out which database server answers at an address and picks an installed ODBC driver for it.
 * Elige splits the address, probes the given port or the three usual ones through Sondea, and
 * falls back on the port number when the probe recognises nothing. It then matches the resulting
 * Familia against the driver names in its list, which Instalados can supply. Texto turns the
 * resulting Eleccion into a line for the operator, whether or not a driver was found. No state is
 * kept between calls, and the probes block the caller while they wait.
 */
#include "components/datos/odbc/EleccionDeDriver.h"

#include <netdb.h>
#include <poll.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace EleccionDeDriver {
namespace {

// A socket closed however the probe ends.
struct Enchufe {
    // -1 stands for no socket, so a failed connection leaves the destructor nothing to close.
    int fd = -1;
    ~Enchufe() {
        if (fd >= 0) ::close(fd);
    }
};

// True only when one of the requested events is reported; a time-out, a poll error or a bare
// hang-up gives false. A signal that interrupts the wait starts it again.
bool Espera(int fd, short eventos, int milisegundos) {
    pollfd p{fd, eventos, 0};
    int r;
    do r = ::poll(&p, 1, milisegundos);
    while (r < 0 && errno == EINTR);
    return r == 1 && (p.revents & eventos);
}

// Connects within the time; -1 when nothing listens there.
int ConectaTcp(const QString& host, int puerto, int milisegundos) {
    // The family stays unspecified, so both IPv4 and IPv6 addresses of the host are tried.
    addrinfo pista{};
    pista.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(puerto).constData(), &pista,
                      &lista) != 0)
        return -1;
    int conectado = -1;
    // Addresses are tried in the resolver's order until one connects. The time applies to each
    // address, so a host with two silent ones can take 3000 ms at 1500 ms each.
    for (addrinfo* a = lista; a && conectado < 0; a = a->ai_next) {
        // Non-blocking, so that connect returns at once with EINPROGRESS and the wait is bounded
        // by poll, not by the system's own connection time-out. A socket also turns writable when
        // the connection fails, which is why SO_ERROR is read before it is accepted.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int error = 0;
        socklen_t largo = sizeof error;
        if ((::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ||
             (errno == EINPROGRESS && Espera(fd, POLLOUT, milisegundos) &&
              ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &largo) == 0 && error == 0)))
            conectado = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(lista);
    return conectado;
}

// host and port of "host" or "host:port"; port 0 when none is given.
std::pair<QString, int> Direccion(const QString& servidor) {
    QString host = servidor.trimmed();
    const qsizetype dosPuntos = host.lastIndexOf(u':');
    // "db:5433" gives "db" and 5433. With nothing after the colon, or something that is no 16-bit
    // number, as in "db:x", the whole text stays the host and the port is 0.
    if (dosPuntos > 0 && dosPuntos + 1 < host.size()) {
        bool esNumero = false;
        const int puerto = host.mid(dosPuntos + 1).toUShort(&esNumero);
        if (esNumero) return {host.left(dosPuntos), puerto};
    }
    return {host, 0};
}

}  // namespace

QStringList Instalados() {
    QStringList nombres;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return nombres;
    // The driver manager needs the ODBC version declared before it accepts other calls on the
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR nombre[512];
    SQLCHAR atributos[2048];
    SQLSMALLINT largoNombre = 0, largoAtributos = 0;
    SQLUSMALLINT direccion = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env, direccion, nombre, sizeof nombre, &largoNombre, atributos,
                                    sizeof atributos, &largoAtributos))) {
        nombres << QString::fromUtf8(reinterpret_cast<const char*>(nombre));
        // The first call starts the list and later ones advance it; the loop ends on SQL_NO_DATA
        // or on an error, keeping the names read so far.
        direccion = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return nombres;
}

// Matches fragments of the lower-cased name, so "PostgreSQL Unicode" gives Postgres; a name with
// none of them gives Ninguna and is passed over by Elige.
Familia DeDriver(const QString& nombre) {
    const QString n = nombre.toLower();
    if (n.contains(u"postgres") || n.contains(u"psql")) return Familia::Postgres;
    if (n.contains(u"mariadb") || n.contains(u"mysql")) return Familia::MariaDb;
    if (n.contains(u"sql server") || n.contains(u"freetds")) return Familia::SqlServer;
    return Familia::Ninguna;
}

Familia DelPuerto(int puerto) {
    switch (puerto) {
        case 5432:
            return Familia::Postgres;
        case 3306:
            return Familia::MariaDb;
        case 1433:
            return Familia::SqlServer;
        default:
            return Familia::Ninguna;
    }
}

// Recognises MariaDB/MySQL and PostgreSQL only. SqlServer is not among its results: Elige reaches
// that family through DelPuerto, when the address itself gives port 1433.
Familia Sondea(const QString& host, int puerto, int milisegundos) {
    Enchufe e;
    e.fd = ConectaTcp(host, puerto, milisegundos);
    if (e.fd < 0) return Familia::Ninguna;
    unsigned char saludo[5];
    // A MariaDB or MySQL server speaks first: a packet (3 bytes of length, 1 of sequence) of
    // its protocol version 10, or of an error (0xFF) when it turns this host away.
    if (Espera(e.fd, POLLIN, milisegundos / 2)) {
        const ssize_t leidos = ::recv(e.fd, saludo, sizeof saludo, MSG_WAITALL);
        return leidos == 5 && (saludo[4] == 0x0A || saludo[4] == 0xFF) ? Familia::MariaDb
                                                                       : Familia::Ninguna;
    }
    // A PostgreSQL server waits for the client, and answers its request for encryption
    // (SSLRequest) with one byte, "S" or "N".
    static const unsigned char kPideSsl[8] = {0, 0, 0, 8, 0x04, 0xD2, 0x16, 0x2F};
    // MSG_NOSIGNAL turns a connection the peer has closed into an error return instead of a
    // SIGPIPE that would end the process.
    if (::send(e.fd, kPideSsl, sizeof kPideSsl, MSG_NOSIGNAL) != sizeof kPideSsl)
        return Familia::Ninguna;
    // Half the time goes to the greeting and half to this reply: 750 ms each with the default of
    // 1500.
    if (!Espera(e.fd, POLLIN, milisegundos / 2)) return Familia::Ninguna;
    unsigned char respuesta = 0;
    if (::recv(e.fd, &respuesta, 1, 0) == 1 && (respuesta == 'S' || respuesta == 'N'))
        return Familia::Postgres;
    return Familia::Ninguna;
}

QString NombreDe(Familia familia) {
    switch (familia) {
        case Familia::Postgres:
            return QStringLiteral("PostgreSQL");
        case Familia::MariaDb:
            return QStringLiteral("MariaDB/MySQL");
        case Familia::SqlServer:
            return QStringLiteral("SQL Server");
        case Familia::Ninguna:
            break;
    }
    return {};
}

Eleccion Elige(const QString& servidor, const QStringList& instalados) {
    Eleccion e;
    e.instalados = instalados;
    const auto [host, puerto] = Direccion(servidor);
    // A given port is the only one probed. Without one the three usual ports are tried in this
    // order and the first recognised answer wins, even if another server runs on the same host.
    const QList<int> puertos = puerto > 0 ? QList<int>{puerto} : QList<int>{5432, 3306, 1433};
    for (int p : puertos) {
        const Familia respondio = Sondea(host, p);
        if (respondio == Familia::Ninguna) continue;
        e.familia = respondio;
        e.motivo = QStringLiteral("en %1:%2 responde un servidor %3")
                       .arg(host)
                       .arg(p)
                       .arg(NombreDe(respondio));
        break;
    }
    // Without a port in the address puerto is 0, DelPuerto gives Ninguna and this fallback does
    // not apply.
    if (e.familia == Familia::Ninguna && DelPuerto(puerto) != Familia::Ninguna) {
        e.familia = DelPuerto(puerto);
        e.motivo = QStringLiteral("nada respondió en %1:%2, el puerto habitual de %3")
                       .arg(host)
                       .arg(puerto)
                       .arg(NombreDe(e.familia));
    }
    if (e.familia == Familia::Ninguna) return e;
    for (const QString& nombre : instalados) {
        if (DeDriver(nombre) != e.familia) continue;
        // The first matching driver is taken and gives way only to a Unicode one: "PostgreSQL
        // ANSI" followed by "PostgreSQL Unicode" ends with the second, while a later Unicode
        // driver does not replace an earlier one.
        if (e.driver.isEmpty() ||
            (!e.driver.contains(QStringLiteral("Unicode"), Qt::CaseInsensitive) &&
             nombre.contains(QStringLiteral("Unicode"), Qt::CaseInsensitive)))
            e.driver = nombre;
    }
    return e;
}

QString Texto(const Eleccion& e, const QString& servidor) {
    const QString variable = QStringLiteral("REMITOS_DRIVER_ODBC");
    if (!e.driver.isEmpty())
        return QStringLiteral("driver ODBC \"%1\" (%2; %3 indica otro)")
            .arg(e.driver, e.motivo, variable);
    const QString instalados =
        e.instalados.isEmpty()
            ? QStringLiteral("no hay ninguno instalado (odbcinst -q -d)")
            : QStringLiteral("instalados: \"") + e.instalados.join(QStringLiteral("\", \"")) + u'"';
    // Without a driver there are two cases: the server was not recognised, or it was and no
    // installed driver serves it. Only the second has a motivo to show.
    const QString cual = e.familia == Familia::Ninguna
                             ? QStringLiteral(
                                   "no se pudo saber qué servidor hay en %1 (nada respondió como "
                                   "PostgreSQL o MariaDB/MySQL)")
                                   .arg(servidor.trimmed())
                             : QStringLiteral("ningún driver ODBC instalado es para %1 (%2)")
                                   .arg(NombreDe(e.familia), e.motivo);
    return cual + QStringLiteral("; ") + instalados + QStringLiteral("; indique el driver en ") +
           variable;
}

}  // namespace EleccionDeDriver
