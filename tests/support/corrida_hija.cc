// A back-fill run in a process of its own, for tests that kill runs or start two at once.
//
//   remitos-prueba-hija <servidor> <base> <usuario> <password> <carpeta> <matar-tras>
//
// Connects like the program does, runs the whole back-fill and prints one line of totals.
// On an SQLite file, <matar-tras> = N > 0 makes the process kill itself with SIGKILL right
// after the N-th movement this run inserts: between two line items, inside a voucher.
#include <sqlite3.h>

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "app/corrida/InterfazProceso.h"
#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"

namespace {

class Silenciosa : public InterfazProceso {
  public:
    void MuestraEstado(const QString&) override {}
    void Cede() override {}
    void MensajeFinal(const QString&) override {}
    qint16 PreguntaError(const ErrorSistema& e, const QString& p) override {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(p), qUtf8Printable(e.TextoCompleto()));
        return 3;
    }
};

void Matar(sqlite3_context*, int, sqlite3_value**) {
    std::raise(SIGKILL);
}

// Every connection this process opens from now on gets the function the trigger calls: the
// program's own connection is opened by the start-up, which hands out no engine handle.
int RegistraMatar(sqlite3* conexion, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(conexion, "remitos_matar", 0, SQLITE_UTF8, nullptr, &Matar,
                                   nullptr, nullptr);
}

bool PreparaMuerte(ClsDatos& datos, int matarTras) {
    try {
        const qlonglong limite =
            datos.Escalar(QStringLiteral("SELECT count(*) FROM V_MV_STOCK"), {}).toLongLong() +
            matarTras;
        datos.Ejecuta(
            QStringLiteral("CREATE TEMP TRIGGER remitos_matar AFTER INSERT ON main.V_MV_STOCK "
                           "WHEN (SELECT count(*) FROM main.V_MV_STOCK) >= %1 "
                           "BEGIN SELECT remitos_matar(); END")
                .arg(limite));
    } catch (const ErrorSistema&) {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 7) {
        std::fprintf(stderr, "uso: %s servidor base usuario password carpeta matar-tras\n",
                     argv[0]);
        return 2;
    }
    Ajustes ajustes = Ajustes::DesdeEntorno();
    ajustes.carpetaPrograma = a[5];
    ModGlobal::Sistema sistema(ajustes);
    ClsDatos& datos = sistema.Datos();
    datos.setServidor(a[1]);
    datos.setBaseDeDatos(a[2]);
    datos.setUsuario(a[3]);
    datos.setPassword(a[4]);
    const int matarTras = a[6].toInt();
    if (matarTras > 0) sqlite3_auto_extension(reinterpret_cast<void (*)()>(&RegistraMatar));
    datos.Conecta(a[1].trimmed().isEmpty(), ModoConexion::LecturaEscritura, QString());
    if (!datos.EstaConectado()) {
        std::fprintf(stderr, "sin conexión: %s\n", qUtf8Printable(datos.UltimoError()));
        return 3;
    }
    datos.Conexion()->setCommandTimeout(60);
    if (matarTras > 0 && !PreparaMuerte(datos, matarTras)) {
        std::fprintf(stderr, "no se pudo preparar la interrupción\n");
        return 4;
    }
    Silenciosa interfaz;
    sistema.FijaInterlocutor(&interfaz);
    ProcesoRemitos proceso(sistema, interfaz);
    proceso.Ejecuta();
    const ResumenProceso& r = proceso.Resumen();
    std::printf("remitos=%lld completados=%lld omitidos=%lld movimientos=%lld fallas=%lld\n",
                static_cast<long long>(r.remitos), static_cast<long long>(r.remitosCompletados),
                static_cast<long long>(r.remitosOmitidos), static_cast<long long>(r.movimientos),
                static_cast<long long>(r.fallasRemito));
    return r.HuboFallas() ? 1 : 0;
}
