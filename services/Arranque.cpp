#include <limits>

#include "components/Ajustes.h"
#include "components/ClsAplicacion.h"
#include "components/ClsConsultas.h"
#include "components/ClsDatos.h"
#include "components/ClsEntorno.h"
#include "components/ClsIni.h"
#include "components/ClsUtil.h"
#include "components/ErrorSistema.h"
#include "components/Plataforma.h"
#include "services/ModGlobal.h"
#include "services/Parametros.h"

namespace ModGlobal {
namespace {

const QString kArchivoIni = QStringLiteral("CN000pr.INI");
const QString kFuente = QStringLiteral("IniciaSistema");

qint16 En16Bits(qint64 valor) {
    if (valor < std::numeric_limits<qint16>::min() || valor > std::numeric_limits<qint16>::max())
        throw ErrorSistema(NroError::Desbordamiento, QStringLiteral("Desbordamiento"), kFuente);
    return static_cast<qint16>(valor);
}

QString SeccionBaseDeDatos() {
    return Entorno().Nombre1().toUpper() + u'|' + Entorno().Nombre2().toUpper() +
           QStringLiteral("BaseDeDatos");
}

QString LeeBaseDeDatos(const QString& clave, const QString& defecto) {
    return Ini().LeeIni(kArchivoIni, SeccionBaseDeDatos(), clave, defecto);
}

// The password must never reach a message, even when the driver repeats it.
QString SinPassword(QString texto, const QString& password) {
    if (!password.isEmpty()) texto.replace(password, QStringLiteral("****"));
    return texto;
}

// Step 8: connects with the values of the parameter string.
void AbreConexion(const QString& cadena) {
    ValoresConexion v;
    CortaParametros(cadena, v, Modulo());
    PasoArranque([&] {
        Datos().setUsuario(v.usuario);
        Datos().setBaseDeDatos(v.baseDeDatos);
        Datos().setPassword(v.password);
        Datos().setServidor(TextoTrasBarra(v.servidor));
    });
    PasoArranque([&] { Datos().Conecta(RecortaEspacios(v.servidor).isEmpty(), 3, QString()); });
    if (PruebaArranque([] { return !Datos().EstaConectado(); })) {
        FinDelPrograma fin;
        fin.codigo = 1;
        fin.motivo = QStringLiteral("No hay conexión con la base de datos: ") +
                     SinPassword(Datos().UltimoError(), v.password);
        throw fin;
    }
    PasoArranque([] { Datos().Conexion()->setCommandTimeout(360); });
}

// Steps 9 to 15: the connection text, the components and the options.
void PreparaComponentes(const QString& carpeta) {
    PasoArranque([] {
        Modulo().CadenaConexion = QStringLiteral("DSN=") + Datos().BaseDeDatos() +
                                  QStringLiteral("; UID=") + Datos().Usuario() +
                                  QStringLiteral("; PWD=") + Datos().Password();
    });
    PasoArranque([&] { Aplicacion().AsignaRuta(carpeta); });
    PasoArranque([] { Consultas().setTextoDatos(Datos().TextoConsultas()); });
    PasoArranque([] { Consultas().setHabilitado(true); });
    PasoArranque([] {
        Consultas().setArchivo(Util().AgregaBarra(Plataforma::DirectorioPrograma()) +
                               QStringLiteral("consultas.cvx"));
    });
    // A dry run (soloLectura) leaves the program folder as it found it.
    if (PruebaArranque([] {
            return !Ajustes::Actuales().soloLectura &&
                   !Plataforma::ExisteArchivo(Consultas().Archivo());
        }))
        PasoArranque([] { CreaConsultas(); });
    if (PruebaArranque([] { return !Datos().BaseDeDatos().isEmpty(); }))
        PasoArranque([&] { CargaOpciones(carpeta); });
}

void Arranca(bool usarIni, const QString& parametros) {
    QString carpeta;
    PasoArranque([&] { carpeta = Util().AgregaBarra(Plataforma::DirectorioPrograma()); });
    PasoArranque([] { Modulo().ColorLetra = 0; });
    PasoArranque([] { Modulo().ColorFondo = 0xFFFFFF; });
    QString cadena;
    PasoArranque(
        [&] { cadena = parametros.isEmpty() ? Plataforma::LineaDeComandos() : parametros; });
    if (PruebaArranque([&] { return RecortaEspacios(cadena).isEmpty() && usarIni; }))
        PasoArranque([&] { cadena = CadenaPorDefecto(); });
    PasoArranque([] {
        Modulo().SeccionIni = Entorno().Nombre1().toUpper() + u'|' + Entorno().Nombre2().toUpper();
    });
    PasoArranque([] {
        Modulo().EstiloBarras = NumeroInicial(Ini().LeeIni(
            kArchivoIni, Modulo().SeccionIni, QStringLiteral("FlatToolbars"), QStringLiteral("1")));
    });
    if (PruebaArranque([] { return !Datos().EstaConectado(); })) AbreConexion(cadena);
    PreparaComponentes(carpeta);
}

}  // namespace

bool PasoArranque(const std::function<void()>& accion) {
    try {
        accion();
        return true;
    } catch (const ErrorSistema& error) {
        if (error.numero != NroError::ArgumentoInvalido) throw;
        return false;
    }
}

bool PruebaArranque(const std::function<bool()>& prueba) {
    bool resultado = true;
    PasoArranque([&] { resultado = prueba(); });
    return resultado;
}

void CortaClave(const QString& cadena, const QString& clave, QString& valor) {
    qint16 p = 0;
    PasoArranque([&] { p = En16Bits(cadena.indexOf(clave, 0, Qt::CaseInsensitive) + 1); });
    if (p == 0) {
        valor.clear();
        return;
    }
    qint16 n = 0;
    PasoArranque([&] {
        const qsizetype fin = cadena.indexOf(u';', p - 1) + 1;
        n = En16Bits(fin - clave.size() - p);
    });
    PasoArranque([&] {
        if (n < 0)
            throw ErrorSistema(NroError::ArgumentoInvalido,
                               QStringLiteral("Argumento no válido: %1 sin ';'").arg(clave),
                               kFuente);
        valor = cadena.mid(p - 1 + clave.size(), n);
    });
    PasoArranque([&] { valor = Util().QuitaCaracter(valor, QStringLiteral("=")); });
    PasoArranque([&] { valor = RecortaEspacios(valor); });
}

void CortaParametros(const QString& cadena, ValoresConexion& conexion, Valores& modulo) {
    CortaClave(cadena, QStringLiteral("@ParametroAdicional"), modulo.ParametroAdicional);
    CortaClave(cadena, QStringLiteral("@Menu"), modulo.Menu);
    CortaClave(cadena, QStringLiteral("@Server"), conexion.servidor);
    CortaClave(cadena, QStringLiteral("@DbName"), conexion.baseDeDatos);
    CortaClave(cadena, QStringLiteral("@Usuario"), conexion.usuario);
    CortaClave(cadena, QStringLiteral("@Password"), conexion.password);
    CortaClave(cadena, QStringLiteral("@UsuarioLogeado"), modulo.UsuarioLogeado);
    CortaClave(cadena, QStringLiteral("@Caja"), modulo.Caja);
}

QString CadenaPorDefecto() {
    const Ajustes& ajustes = Ajustes::Actuales();
    QString servidor = LeeBaseDeDatos(QStringLiteral("Servidor"), QString());
    QString base = LeeBaseDeDatos(QStringLiteral("DbName"), QString());
    QString usuario = Util().Decodifica(
        LeeBaseDeDatos(QStringLiteral("Usuario"), Util().Codifica(ajustes.usuarioBdDefecto)));
    QString password = Util().Decodifica(
        LeeBaseDeDatos(QStringLiteral("UserPassWord"), Util().Codifica(ajustes.passwordBdDefecto)));
    const QString barra = QStringLiteral("|");
    servidor = Util().QuitaCaracter(servidor, barra);
    base = Util().QuitaCaracter(base, barra);
    usuario = Util().QuitaCaracter(usuario, barra);
    password = Util().QuitaCaracter(password, barra);
    return QStringLiteral("@server=") + servidor + QStringLiteral("; @dbname= ") + base +
           QStringLiteral("; @usuario= ") + usuario + QStringLiteral("; @Password= ") + password +
           QStringLiteral("; @ParametroAdicional=; @Caja=1;alfa@");
}

QString RecortaEspacios(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && texto.at(inicio) == u' ') ++inicio;
    while (fin > inicio && texto.at(fin - 1) == u' ') --fin;
    return texto.mid(inicio, fin - inicio);
}

double NumeroInicial(const QString& texto) {
    // Blanks are passed over anywhere in the number, as the classic Val does.
    QString numero;
    for (QChar c : texto)
        if (c != u' ' && c != u'\t' && c != u'\n') numero.append(c);
    qsizetype i = 0;
    if (i < numero.size() && (numero[i] == u'+' || numero[i] == u'-')) ++i;
    const auto digitos = [&] {
        const qsizetype desde = i;
        while (i < numero.size() && numero[i].isDigit() && numero[i].unicode() < 0x80) ++i;
        return i - desde;
    };
    qsizetype cifras = digitos();
    if (i < numero.size() && numero[i] == u'.') {
        ++i;
        cifras += digitos();
    }
    if (cifras == 0) return 0.0;
    qsizetype finMantisa = i;
    if (i < numero.size() && QStringLiteral("eEdD").contains(numero[i])) {
        ++i;
        if (i < numero.size() && (numero[i] == u'+' || numero[i] == u'-')) ++i;
        if (digitos() > 0) finMantisa = i;
    }
    QString leido = numero.left(finMantisa);
    leido.replace(u'd', u'e').replace(u'D', u'e');
    return leido.toDouble();
}

void IniciaSistema(bool usarIni, const QString& parametros) {
    try {
        Arranca(usarIni, parametros);
    } catch (const ErrorSistema&) {
        // Any failure other than an invalid argument ends the start-up without a message;
        // the values set so far stay and the window opens.
    } catch (const std::exception&) {
    }
}

QString TextoTrasBarra(const QString& texto) {
    const qsizetype barra = texto.indexOf(u'/');
    if (barra < 0) return texto;
    return texto.mid(barra + 1);
}

}  // namespace ModGlobal
