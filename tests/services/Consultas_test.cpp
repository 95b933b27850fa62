/*
 * Checks the file that ModGlobal::CreaConsultas writes: four default records of 1202 bytes, added
 * after the whole records already there. The tests point the system at a path, usually in their
 * own temporary folder, prepare earlier content where they need it, run the creation and compare
 * the bytes on disk with records built here by hand. Limits and failures are checked by error
 * number: a file that has reached the highest record number, a path that cannot be opened and a
 * full device.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "components/ClsConsultas.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"

namespace {

constexpr qint64 kLargo = 1202;

// The expected record, laid out field by field at its documented offsets.
QByteArray RegistroEsperado(const char* nombre, const char* tabla, const char* campos) {
    // The record starts as spaces, so whatever a text does not fill stays padded. Each replace
    // removes as many bytes as it inserts, which keeps the length at 1202.
    QByteArray r(kLargo, ' ');
    r.replace(0, qstrlen(nombre), nombre);
    r.replace(100, qstrlen(tabla), tabla);
    r.replace(200, qstrlen(campos), campos);
    r[1200] = '\r';
    r[1201] = '\n';
    return r;
}

QByteArray DefectosEsperados() {
    return RegistroEsperado("ARTICULOS", "V_MA_ARTICULOS", "|DESCRIPCION|IDARTICULO|") +
           RegistroEsperado("CLIENTES", "VT_CLIENTES", "|RAZON_SOCIAL|CODIGO|CONTACTO|") +
           RegistroEsperado("PROVEEDORES", "VT_PROVEEDORES", "|RAZON_SOCIAL|CODIGO|") +
           RegistroEsperado("CONTACTOS", "MA_CONTACTOS",
                            "|Nombre_y_Apellido|Domicilio|Localidad|Telefono|");
}

QByteArray Lee(const QString& ruta) {
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.errorString().toStdString();
    return f.readAll();
}

void Escribe(const QString& ruta, const QByteArray& contenido) {
    QFile f(ruta);
    // A failed ASSERT leaves only this helper, not the test that called it. The file is flushed
    // and closed when f goes out of scope, before the creation opens it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
    ASSERT_EQ(f.write(contenido), contenido.size());
}

// Bytes that look nothing like a record: no spaces, no CR LF.
QByteArray Relleno(qint64 largo) {
    QByteArray b(largo, '\0');
    // The letters depend on the position: 1202 % 26 is 6, so the first record starts with A and
    // the second with G, and a shifted or swapped record shows up.
    for (qint64 i = 0; i < largo; ++i) b[i] = static_cast<char>('A' + i % 26);
    return b;
}

int NumeroDeError(const std::function<void()>& accion) {
    try {
        accion();
    } catch (const ErrorSistema& e) {
        return e.numero;
    }
    return 0;
}

class ConsultasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ruta_ = dir_.filePath(QStringLiteral("consultas.cvx"));
        sistema_.Consultas().setArchivo(ruta_);
    }

    // The number of the error the file's creation raised, 0 when none.
    int ErrorAlCrear() {
        return NumeroDeError([this] { ModGlobal::CreaConsultas(sistema_); });
    }

    // Declared before sistema_, so it is destroyed after it and the folder outlives the system
    // that uses it.
    QTemporaryDir dir_;
    QString ruta_;
    ModGlobal::Sistema sistema_;
};

TEST_F(ConsultasTest, NuevoArchivoTieneLosCuatroRegistrosExactos) {
    ModGlobal::CreaConsultas(sistema_);
    const QByteArray contenido = Lee(ruta_);
    ASSERT_EQ(contenido.size(), 4808);
    EXPECT_EQ(contenido, DefectosEsperados());
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(contenido.at(n * kLargo + 1200), '\r') << "registro " << n + 1;
        EXPECT_EQ(contenido.at(n * kLargo + 1201), '\n') << "registro " << n + 1;
    }
}

// Existing content: whole records are kept, a partial tail is written over from the last
// whole-record boundary.
TEST_F(ConsultasTest, AgregaTrasElUltimoRegistroCompleto) {
    struct Caso {
        qint64 previo;
        qint64 primerRegistro;
    };
    // With 2 * 1202 + 500 = 2904 earlier bytes, two records are whole, so the new ones start at
    // 2404 and the file ends at 7212. With 1201 bytes none is whole and writing starts at 0.
    for (const Caso c : {Caso{2 * kLargo, 2 * kLargo}, Caso{2 * kLargo + 500, 2 * kLargo},
                         Caso{kLargo - 1, 0}, Caso{kLargo, kLargo}}) {
        SCOPED_TRACE(c.previo);
        QFile::remove(ruta_);
        const QByteArray previo = Relleno(c.previo);
        Escribe(ruta_, previo);

        ModGlobal::CreaConsultas(sistema_);

        const QByteArray contenido = Lee(ruta_);
        ASSERT_EQ(contenido.size(), c.primerRegistro + 4808);
        EXPECT_EQ(contenido.left(c.primerRegistro), previo.left(c.primerRegistro));
        EXPECT_EQ(contenido.mid(c.primerRegistro), DefectosEsperados());
    }
}

TEST_F(ConsultasTest, ArchivoConTodosLosRegistrosPosiblesDesbordaSinEscribir) {
    QFile f(ruta_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(32767 * kLargo));  // sparse: cheap on disk
    f.close();

    EXPECT_EQ(ErrorAlCrear(), NroError::Desbordamiento);
    EXPECT_EQ(QFileInfo(ruta_).size(), 32767 * kLargo);
}

TEST_F(ConsultasTest, ElDesbordeDejaLosRegistrosYaEscritos) {
    QFile f(ruta_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(32766 * kLargo));
    f.close();

    // The first default becomes record 32767, the highest number; the second would be 32768 and
    // overflows. The file therefore grows by one record, not four, and nothing is rolled back.
    EXPECT_EQ(ErrorAlCrear(), NroError::Desbordamiento);

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_EQ(f.size(), 32767 * kLargo);
    ASSERT_TRUE(f.seek(32766 * kLargo));
    EXPECT_EQ(f.read(kLargo), DefectosEsperados().left(kLargo));
}

TEST_F(ConsultasTest, RutaQueNoSePuedeAbrirLevantaError) {
    const QString sinCarpeta = dir_.filePath(QStringLiteral("no-existe/consultas.cvx"));
    const QString esCarpeta = dir_.path();
    for (const QString& ruta : {sinCarpeta, esCarpeta, QString()}) {
        SCOPED_TRACE(ruta.toStdString());
        sistema_.Consultas().setArchivo(ruta);
        EXPECT_EQ(ErrorAlCrear(), NroError::AccesoDenegado);
    }
    EXPECT_FALSE(QFileInfo::exists(sinCarpeta));
}

TEST_F(ConsultasTest, DiscoLlenoLevantaError61) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "sin /dev/full";
    // On Linux this device opens normally and fails every write for lack of space, so the error
    // comes from writing and not from opening.
    sistema_.Consultas().setArchivo(QStringLiteral("/dev/full"));
    EXPECT_EQ(ErrorAlCrear(), 61);
}

}  // namespace
