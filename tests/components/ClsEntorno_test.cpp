/*
 * Checks where the environment component takes the machine and user names from, that they stay
 * fixed once the object is built, and that it records them as properties on the objects it
 * prepares. A scope guard changes USER and LOGNAME for each case and puts them back, so the tests
 * do not affect one another.
 */
#include "components/ClsEntorno.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSysInfo>
#include <QWidget>
#include <optional>

namespace {

// Sets or clears an environment variable for one scope.
class VariableDeEntorno {
  public:
    // An empty optional removes the variable, which differs from setting it to an empty text. The
    // earlier value is saved first so that the destructor can restore it.
    VariableDeEntorno(const char* nombre, std::optional<QByteArray> valor) : nombre_(nombre) {
        if (qEnvironmentVariableIsSet(nombre)) anterior_ = qgetenv(nombre);
        if (valor)
            qputenv(nombre, *valor);
        else
            qunsetenv(nombre);
    }
    ~VariableDeEntorno() {
        if (anterior_)
            qputenv(nombre_, *anterior_);
        else
            qunsetenv(nombre_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* nombre_;
    std::optional<QByteArray> anterior_;
};

TEST(ClsEntorno, NombresDelEquipoYDelUsuario) {
    // USER wins when it has text. Unset or empty, it gives way to LOGNAME, and with neither the
    // name is "usuario".
    const struct {
        std::optional<QByteArray> user, logname;
        const char* esperado;
    } casos[] = {
        {QByteArray("ana"), QByteArray("luis"), "ana"},
        {std::nullopt, QByteArray("luis"), "luis"},
        {QByteArray(""), QByteArray("luis"), "luis"},
        {std::nullopt, std::nullopt, "usuario"},
    };
    for (const auto& caso : casos) {
        // The guards come before the object because the names are taken when it is built.
        VariableDeEntorno user("USER", caso.user), logname("LOGNAME", caso.logname);
        const ClsEntorno entorno;
        EXPECT_EQ(entorno.Nombre1(), QSysInfo::machineHostName());
        EXPECT_EQ(entorno.Nombre2(), QString::fromUtf8(caso.esperado));
    }
}

TEST(ClsEntorno, LosNombresNoCambianDuranteLaCorrida) {
    VariableDeEntorno user("USER", QByteArray("ana"));
    const ClsEntorno entorno;
    qputenv("USER", "otro");
    EXPECT_EQ(entorno.Nombre2(), QStringLiteral("ana"));
}

TEST(ClsEntorno, PreparaVentanaAnotaElEquipo) {
    VariableDeEntorno user("USER", QByteArray("ana"));
    ClsEntorno entorno;
    QWidget ventana;
    QObject otraCosa;
    for (QObject* objeto : {static_cast<QObject*>(&ventana), &otraCosa}) {
        entorno.PreparaVentana(objeto);
        EXPECT_EQ(objeto->property("entornoNombre1").toString(), QSysInfo::machineHostName());
        EXPECT_EQ(objeto->property("entornoNombre2").toString(), QStringLiteral("ana"));
    }
    // A null object must be accepted without a crash.
    entorno.PreparaVentana(nullptr);
}

}  // namespace
