/*
 * Checks how ModGlobal::CargaOpciones turns the rows of TA_CONFIGURACION into the system's options
 * and colours, on each test backend. A test stores text values with Guarda, runs the load and
 * reads the results from LasOpciones() and Modulo(). The cases cover defaults, yes/no texts,
 * trimming, rounding of colours, overflow part of the way through and a table that does not exist.
 * The system under test holds its own connection to the test's database, so it has to be released
 * before that database goes away.
 */
#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "components/ClsDatos.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"

namespace {

// The load against a real configuration table, on every backend.
class OpcionesTest : public PruebaConBase {
  protected:
    void SetUp() override {
        PruebaConBase::SetUp();
        // A skip or failure in the base SetUp returns only from that call, so execution arrives
        // here without a database and must stop before using one.
        if (!base_) return;
        NuevoSistema();
        // As the start-up leaves them before the load.
        Sistema().Modulo().ColorFondo = 0xFFFFFF;
        Sistema().Modulo().ColorLetra = 0;
    }
    void TearDown() override {
        sistema_.reset();  // the system's connection goes before its database
        PruebaConBase::TearDown();
    }

    // A system of its own, connected to the test's database.
    void NuevoSistema() {
        // The old system goes first, so its connection is closed before the new one opens. The new
        // system also starts with fresh options, which the overflow test relies on.
        sistema_.reset();
        sistema_ = std::make_unique<ModGlobal::Sistema>();
        Base().Conecta(sistema_->Datos());
    }
    ModGlobal::Sistema& Sistema() { return *sistema_; }

    void Guarda(const QString& clave, const QString& valor) {
        QString v = valor;
        // Doubling the quotes keeps a value such as O'Brien inside its SQL literal. Both texts
        // then go in through a single arg call, so a %1 within a value is not replaced again.
        v.replace(u'\'', QStringLiteral("''"));
        Base().Ejecuta(QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) "
                                      "VALUES ('DATOS', '%1', '%2')")
                           .arg(clave, v));
    }
    // Tests that loop over cases empty the table first; otherwise a key would have one row per
    // case already run.
    void Vacia() { Base().Ejecuta(QStringLiteral("DELETE FROM TA_CONFIGURACION")); }

    // The folder is passed with its final separator, because the expected task file path is the
    // folder and the file name simply joined.
    const QString carpeta_ = QStringLiteral("/programa/");
    std::unique_ptr<ModGlobal::Sistema> sistema_;
};

TEST_P(OpcionesTest, TablaVaciaDaLosValoresPorDefecto) {
    ModGlobal::CargaOpciones(Sistema(), carpeta_);
    const ModGlobal::Opciones& o = Sistema().LasOpciones();
    EXPECT_FALSE(o.MostrarStockEnConsultas);
    EXPECT_FALSE(o.ExigeClaveConsultaLike);
    EXPECT_FALSE(o.UsaConsultaLike);
    EXPECT_FALSE(o.UsaMultiplesMonedas);
    EXPECT_FALSE(o.UsaFacturaProforma);
    EXPECT_TRUE(o.ModuloOrdenDeTrabajo);
    EXPECT_TRUE(o.MarcaOpciones);
    EXPECT_EQ(o.TituloClientes, QString());
    EXPECT_EQ(o.TituloProveedores, QString());
    EXPECT_EQ(o.UnidadMedidaM3, QString());
    EXPECT_EQ(o.UnidadMedidaBL, QString());
    EXPECT_EQ(o.UnidadMedidaKG, QString());
    // A missing key gives one space here, not an empty text. A read that fails gives an empty text
    // instead, as the last test checks.
    EXPECT_EQ(o.CantidadDecimales, QStringLiteral(" "));
    EXPECT_EQ(o.ArchivoTareas, QStringLiteral("/programa/CVDOCTareas.cvx"));
    // SetUp left 0xFFFFFF, so this shows that the load replaced it: a missing colour counts as 0,
    // and a background of 0 becomes 0xFFFF00. The letter colour has no such replacement and stays
    // 0.
    EXPECT_EQ(Sistema().Modulo().ColorFondo, 0xFFFF00);
    EXPECT_EQ(Sistema().Modulo().ColorLetra, 0);
}

// Every yes/no key with the same stored value: "SI" in any case is yes, untrimmed; the
// work-order module is on unless the trimmed value is "NO".
TEST_P(OpcionesTest, SiYNoSegunLaClave) {
    struct Caso {
        const char* valor;
        bool si;
        bool ordenDeTrabajo;
    };
    // " no " shows both rules at once: the five plain keys compare it untrimmed with SI and are
    // off, while the work-order key trims it, finds NO and is off too. " SI" leaves the plain keys
    // off but the module on.
    for (const Caso c :
         {Caso{"SI", true, true}, Caso{"si", true, true}, Caso{"sI", true, true},
          Caso{" SI", false, true}, Caso{"SI ", false, true}, Caso{"NO", false, false},
          Caso{" no ", false, false}, Caso{"No", false, false}, Caso{"", false, true},
          Caso{"N O", false, true}, Caso{"S", false, true}}) {
        SCOPED_TRACE(c.valor);
        Vacia();
        // These are the keys as the load looks them up, and they can differ from the field names:
        // UsaMultilesMonedas fills UsaMultiplesMonedas.
        for (const char* clave :
             {"MostrarStockenConsultas", "EXIGECLAVECONSULTALIKEARTICULOS", "UsaConsultaLike",
              "UsaMultilesMonedas", "UsaFacturaProforma", "ModuloOrdenDeTrabajo"})
            Guarda(QString::fromLatin1(clave), QString::fromLatin1(c.valor));

        ModGlobal::CargaOpciones(Sistema(), carpeta_);

        const ModGlobal::Opciones& o = Sistema().LasOpciones();
        EXPECT_EQ(o.MostrarStockEnConsultas, c.si);
        EXPECT_EQ(o.ExigeClaveConsultaLike, c.si);
        EXPECT_EQ(o.UsaConsultaLike, c.si);
        EXPECT_EQ(o.UsaMultiplesMonedas, c.si);
        EXPECT_EQ(o.UsaFacturaProforma, c.si);
        EXPECT_EQ(o.ModuloOrdenDeTrabajo, c.ordenDeTrabajo);
    }
}

TEST_P(OpcionesTest, TextosRecortadosSalvoLaCantidadDeDecimales) {
    Guarda(QStringLiteral("TituloClientes"), QStringLiteral("  Clientes  "));
    Guarda(QStringLiteral("TituloProveedores"), QStringLiteral(" Proveedores"));
    Guarda(QStringLiteral("CantidadDecimales"), QStringLiteral(" 2 "));
    Guarda(QStringLiteral("UNIDADDEMEDIDA_M3"), QStringLiteral("Metro cúbico "));
    Guarda(QStringLiteral("UNIDADDEMEDIDA_BL"), QStringLiteral(" Bulto"));
    Guarda(QStringLiteral("UNIDADDEMEDIDA_KG"), QStringLiteral(" Kilo "));

    // A folder with backslashes checks that the path is joined as given, without converting its
    // separators.
    ModGlobal::CargaOpciones(Sistema(), QStringLiteral("C:\\Programa\\"));

    const ModGlobal::Opciones& o = Sistema().LasOpciones();
    EXPECT_EQ(o.TituloClientes, QStringLiteral("Clientes"));
    EXPECT_EQ(o.TituloProveedores, QStringLiteral("Proveedores"));
    EXPECT_EQ(o.CantidadDecimales, QStringLiteral(" 2 "));
    EXPECT_EQ(o.UnidadMedidaM3, QStringLiteral("Metro cúbico"));
    EXPECT_EQ(o.UnidadMedidaBL, QStringLiteral("Bulto"));
    EXPECT_EQ(o.UnidadMedidaKG, QStringLiteral("Kilo"));
    EXPECT_EQ(o.ArchivoTareas, QStringLiteral("C:\\Programa\\CVDOCTareas.cvx"));
}

// Colours round to the nearest whole number, halves to the even one.
TEST_P(OpcionesTest, ColoresRedondeadosYFondoCeroAmarillo) {
    struct Caso {
        const char* fondo;
        const char* letra;
        qint32 colorFondo;
        qint32 colorLetra;
    };
    // 12.5 goes down to 12 and 13.5 up to 14, both even. 0.4 rounds to 0 before the zero test, so
    // the background becomes 0xFFFF00. 2147483646.5 rounds to 2147483646 and so still fits in 32
    // bits.
    for (const Caso c : {Caso{"255", "8421504", 255, 8421504}, Caso{"0", "0", 0xFFFF00, 0},
                         Caso{"abc", "", 0xFFFF00, 0}, Caso{"12.5", "13.5", 12, 14},
                         Caso{"-2.5", "2.4999", -2, 2}, Caso{"0.4", "0.6", 0xFFFF00, 1},
                         Caso{"2147483647", "-2147483648", 2147483647, -2147483647 - 1},
                         Caso{"2147483646.5", "-2147483648.5", 2147483646, -2147483647 - 1}}) {
        SCOPED_TRACE(std::string(c.fondo) + " / " + c.letra);
        Vacia();
        Guarda(QStringLiteral("CFondo"), QString::fromLatin1(c.fondo));
        Guarda(QStringLiteral("CLetra"), QString::fromLatin1(c.letra));

        ModGlobal::CargaOpciones(Sistema(), carpeta_);

        EXPECT_EQ(Sistema().Modulo().ColorFondo, c.colorFondo);
        EXPECT_EQ(Sistema().Modulo().ColorLetra, c.colorLetra);
    }
}

// An overflow ends the load at its step: what came before is loaded, the rest keeps its
// earlier value, and the error goes to the caller.
TEST_P(OpcionesTest, ColorFueraDeRangoCortaLaCargaEnEsePaso) {
    struct Caso {
        const char* fondo;
        const char* letra;
        qint32 colorFondo;  // after the failed load
    };
    // 2147483647.5 is a tie whose even neighbour is 2147483648, one above the largest qint32. In
    // the last case the background loads as 0 and the letter colour overflows; the background
    // stays 0, so its replacement by 0xFFFF00 comes after the letter colour is read.
    for (const Caso c : {Caso{"2147483648", "5", 0x123456}, Caso{"2147483647.5", "5", 0x123456},
                         Caso{"0", "-2147483649", 0}}) {
        SCOPED_TRACE(std::string(c.fondo) + " / " + c.letra);
        NuevoSistema();
        Sistema().Modulo().ColorFondo = 0x123456;
        // 7 is not among the stored values, so finding it afterwards proves that the letter colour
        // was not assigned.
        Sistema().Modulo().ColorLetra = 7;
        Vacia();
        Guarda(QStringLiteral("CFondo"), QString::fromLatin1(c.fondo));
        Guarda(QStringLiteral("CLetra"), QString::fromLatin1(c.letra));
        Guarda(QStringLiteral("UNIDADDEMEDIDA_KG"), QStringLiteral("KG"));
        Guarda(QStringLiteral("ModuloOrdenDeTrabajo"), QStringLiteral("SI"));

        int numero = 0;
        try {
            ModGlobal::CargaOpciones(Sistema(), carpeta_);
        } catch (const ErrorSistema& e) {
            numero = e.numero;
        }

        EXPECT_EQ(numero, NroError::Desbordamiento);
        EXPECT_EQ(Sistema().LasOpciones().UnidadMedidaKG, QStringLiteral("KG"));
        EXPECT_TRUE(Sistema().LasOpciones().MarcaOpciones);
        EXPECT_EQ(Sistema().Modulo().ColorFondo, c.colorFondo);
        EXPECT_EQ(Sistema().Modulo().ColorLetra, 7);
        // The table says SI, yet the option is still false as in a new system: this key is read
        // after the colours and the load did not get that far.
        EXPECT_FALSE(Sistema().LasOpciones().ModuloOrdenDeTrabajo);
    }
}

// Without the table every read fails: Cfg reports it (nobody answers, so it gives up) and
// returns "", which the load takes like any other text.
TEST_P(OpcionesTest, LecturasFallidasLleganComoTextoVacio) {
    // The database belongs to this test alone, so the table need not be put back.
    Base().Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    ModGlobal::CargaOpciones(Sistema(), carpeta_);
    const ModGlobal::Opciones& o = Sistema().LasOpciones();
    EXPECT_TRUE(o.CantidadDecimales.isEmpty());
    EXPECT_FALSE(o.UsaConsultaLike);
    EXPECT_TRUE(o.ModuloOrdenDeTrabajo);
    EXPECT_TRUE(o.MarcaOpciones);
    EXPECT_EQ(Sistema().Modulo().ColorFondo, 0xFFFF00);
}

// Each TEST_P above runs once per backend, with the backend's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Bases, OpcionesTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

}  // namespace
