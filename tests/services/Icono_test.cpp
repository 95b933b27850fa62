#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include "components/soporte/Ajustes.h"
#include "services/ModGlobal.h"

// Windows whose type name is the MDI frame's, in two spellings.
class FrmMdi : public QWidget {
    Q_OBJECT
};
class frmMDI : public QWidget {
    Q_OBJECT
};

namespace {

QIcon IconoLiso(QColor color) {
    QPixmap p(16, 16);
    p.fill(color);
    return QIcon(p);
}

QRgb ColorCentral(const QIcon& icono) {
    return icono.pixmap(16, 16).toImage().pixel(8, 8);
}

QIcon IconoDe(const QObject& ventana) {
    return ventana.property("windowIcon").value<QIcon>();
}

Ajustes AjustesConCarpeta(const QString& carpeta) {
    Ajustes ajustes = Ajustes::DesdeEntorno();
    ajustes.carpetaPrograma = carpeta;
    return ajustes;
}

// Each test runs in its own folder, which is both the program folder of its system (where the
// INI is found) and the current directory (where "corvane.ico" is looked for).
class IconoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        actualPrevio_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    void TearDown() override { QDir::setCurrent(actualPrevio_); }

    void EscribeIni(const QByteArray& nombreIcono) {
        QFile f(dir_.filePath(QStringLiteral("CN000pr.INI")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Iconos]\r\nIconoDelSistema=" + nombreIcono + "\r\n");
    }

    void EscribeCorvane(QColor color) {
        QImage imagen(16, 16, QImage::Format_ARGB32);
        imagen.fill(color);
        QImageWriter escritor(dir_.filePath(QStringLiteral("corvane.ico")), "ico");
        ASSERT_TRUE(escritor.write(imagen)) << escritor.errorString().toStdString();
    }

    QTemporaryDir dir_;
    QString actualPrevio_;
    ModGlobal::Sistema sistema_{AjustesConCarpeta(dir_.path())};
};

TEST(IconoDelPrograma, EsUnIcoDe32x32y16ColoresQueQtLee) {
    QFile f(QStringLiteral(":/iconos/1.ico"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray ico = f.readAll();
    ASSERT_EQ(ico.size(), 22 + 744);
    EXPECT_EQ(quint8(ico[6]), 32);  // width
    EXPECT_EQ(quint8(ico[7]), 32);  // height
    EXPECT_EQ(quint8(ico[8]), 16);  // colours
    EXPECT_EQ(quint8(ico[12]), 4);  // bits per pixel
    EXPECT_EQ(qFromLittleEndian<quint32>(ico.constData() + 14), 744u);

    const QImage imagen(QStringLiteral(":/iconos/1.ico"));
    ASSERT_FALSE(imagen.isNull());
    EXPECT_EQ(imagen.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(imagen.pixel(0, 0)), 0);      // the mask makes the corner transparent
    EXPECT_EQ(imagen.pixel(2, 1), qRgb(0, 0, 0));  // the note's outline
}

// Step 2 with different names: only a name of one of the program's icon resources changes
// the designed icon.
TEST_F(IconoTest, SoloUnNombreDeRecursoCambiaElIconoDiseniado) {
    const QImage delRecurso = QIcon(QStringLiteral(":/iconos/1.ico")).pixmap(32, 32).toImage();
    struct Caso {
        const char* ini;  // nullptr: no INI file, the default name is used
        bool cambia;
    };
    for (const Caso c : {Caso{nullptr, false}, Caso{"ICONCORVANEMC", false}, Caso{"OTRO", false},
                         Caso{"1", true}, Caso{"", false}}) {
        SCOPED_TRACE(c.ini ? c.ini : "(sin INI)");
        QFile::remove(dir_.filePath(QStringLiteral("CN000pr.INI")));
        if (c.ini) EscribeIni(c.ini);
        EscribeCorvane(Qt::green);  // never used: the window already has an icon
        QWidget ventana;
        const QIcon diseniado = IconoLiso(Qt::red);
        ventana.setWindowIcon(diseniado);

        ModGlobal::AsignaIcono(sistema_, &ventana);

        if (c.cambia) {
            EXPECT_EQ(IconoDe(ventana).pixmap(32, 32).toImage(), delRecurso);
        } else {
            EXPECT_EQ(IconoDe(ventana).cacheKey(), diseniado.cacheKey());
        }
    }
}

TEST_F(IconoTest, VentanaSinIconoTomaCorvaneDelDirectorioActual) {
    EscribeCorvane(Qt::blue);
    QWidget ventana;
    ASSERT_TRUE(IconoDe(ventana).isNull());

    ModGlobal::AsignaIcono(sistema_, &ventana);

    ASSERT_FALSE(IconoDe(ventana).isNull());
    EXPECT_EQ(ColorCentral(IconoDe(ventana)), QColor(Qt::blue).rgb());
}

TEST_F(IconoTest, SinIconoNiCorvaneLaVentanaQuedaSinIcono) {
    QWidget ventana;
    ModGlobal::AsignaIcono(sistema_, &ventana);
    EXPECT_TRUE(IconoDe(ventana).isNull());

    QFile basura(dir_.filePath(QStringLiteral("corvane.ico")));
    ASSERT_TRUE(basura.open(QIODevice::WriteOnly));
    basura.write("no es una imagen");
    basura.close();
    ModGlobal::AsignaIcono(sistema_, &ventana);
    EXPECT_TRUE(IconoDe(ventana).isNull());
}

// An object with no windowIcon of its own gets none made up for it.
TEST_F(IconoTest, ObjetoSinIconoNoRecibePropiedadesInventadas) {
    EscribeIni("1");
    EscribeCorvane(Qt::blue);
    QObject objeto;
    ModGlobal::AsignaIcono(sistema_, &objeto);
    EXPECT_FALSE(objeto.dynamicPropertyNames().contains("windowIcon"));
    EXPECT_FALSE(objeto.dynamicPropertyNames().contains("StyleBar"));
}

// Builds the window with the three toolbar controls, runs AsignaIcono and tells what the
// non-MDI steps did.
struct Observado {
    bool preparada = false;
    QVariant estilos[3];
    bool cedio = false;
};

Observado Observa(ModGlobal::Sistema& sistema, QWidget& ventana) {
    const char* nombres[] = {"UtilCor1", "TBarRep1", "Util0011"};
    QObject* controles[3];
    for (int i = 0; i < 3; ++i) {
        controles[i] = new QWidget(&ventana);
        controles[i]->setObjectName(QString::fromLatin1(nombres[i]));
    }
    bool cedio = false;
    QMetaObject::invokeMethod(
        &ventana, [&cedio] { cedio = true; }, Qt::QueuedConnection);
    ModGlobal::AsignaIcono(sistema, &ventana);
    Observado o;
    o.cedio = cedio;
    o.preparada = ventana.property("entornoNombre1").isValid();
    for (int i = 0; i < 3; ++i) o.estilos[i] = controles[i]->property("StyleBar");
    QCoreApplication::processEvents();  // leave nothing queued for the next case
    return o;
}

TEST_F(IconoTest, VentanaComunSePreparaRecibeEstiloYCede) {
    sistema_.Modulo().EstiloBarras = 1.0;
    QWidget ventana;
    const Observado o = Observa(sistema_, ventana);
    EXPECT_TRUE(o.preparada);
    for (const QVariant& estilo : o.estilos) EXPECT_EQ(estilo, QVariant(1.0));
    EXPECT_TRUE(o.cedio);
}

TEST_F(IconoTest, FrmMdiEnCualquierMayusculaSoloRecibeElIcono) {
    sistema_.Modulo().EstiloBarras = 1.0;
    EscribeCorvane(Qt::blue);
    FrmMdi mdi;
    frmMDI mdiMinusculas;
    for (QWidget* ventana : {static_cast<QWidget*>(&mdi), static_cast<QWidget*>(&mdiMinusculas)}) {
        SCOPED_TRACE(ventana->metaObject()->className());
        const Observado o = Observa(sistema_, *ventana);
        EXPECT_FALSE(o.preparada);
        for (const QVariant& estilo : o.estilos) EXPECT_FALSE(estilo.isValid());
        EXPECT_FALSE(o.cedio);
        EXPECT_EQ(ColorCentral(IconoDe(*ventana)), QColor(Qt::blue).rgb());
    }
}

// Before the start-up has read "FlatToolbars" the style handed over is empty.
TEST_F(IconoTest, EstiloVacioAntesDelArranque) {
    QWidget ventana;
    auto* barra = new QWidget(&ventana);
    barra->setObjectName(QStringLiteral("TBarRep1"));
    barra->setProperty("StyleBar", 3);
    ModGlobal::AsignaIcono(sistema_, &ventana);
    EXPECT_FALSE(barra->property("StyleBar").isValid());
}

TEST_F(IconoTest, VentanaSinBarrasSePreparaYNoGanaPropiedades) {
    sistema_.Modulo().EstiloBarras = 1.0;
    QWidget ventana;
    auto* otra = new QWidget(&ventana);
    otra->setObjectName(QStringLiteral("CmdEjecutar"));
    ModGlobal::AsignaIcono(sistema_, &ventana);
    EXPECT_TRUE(ventana.property("entornoNombre1").isValid());
    EXPECT_FALSE(ventana.dynamicPropertyNames().contains("StyleBar"));
    EXPECT_FALSE(otra->property("StyleBar").isValid());
}

}  // namespace

#include "Icono_test.moc"
