#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// What the system needs of its environment: its own directory, its command line, a
// file-exists test and immediate termination. One instance per program, handed with the
// system's context.
class Plataforma {
  public:
    /// carpetaPropia, when not empty, replaces the program's own directory.
    explicit Plataforma(QString carpetaPropia = {});

    /// The directory the program was started from, without a trailing separator.
    QString DirectorioPrograma() const;
    /// Whether that directory was given (REMITOS_CARPETA) rather than the executable's own.
    bool CarpetaFijada() const { return !carpetaPropia_.isEmpty(); }

    /// The command-line argument text without the program's name: the arguments joined by
    /// one space. The front-end sets it after taking out the options it recognises.
    QString LineaDeComandos() const { return linea_; }
    void FijaLineaDeComandos(const QString& texto) { linea_ = texto; }

    /// True when a regular file exists at the path; hidden files and folders do not count.
    static bool ExisteArchivo(const QString& ruta);

    /// Ends the program at once, with no further event processed. Tests replace the action
    /// (which must not return normally for the program to end).
    [[noreturn]] void TerminaYa(int codigo) const;
    void FijaTerminacion(std::function<void(int)> accion) { terminar_ = std::move(accion); }

  private:
    QString carpetaPropia_;
    QString linea_;
    std::function<void(int)> terminar_;
};

// The character set of the locale the program was started in (LC_ALL, LC_CTYPE, LANG): the
// command line arrives in it, and messages and file names go out in it. A UTF-8 or plain
// ASCII locale is taken as UTF-8, as the toolkit takes it.
class JuegoDeCaracteres {
  public:
    /// nombre: a character set as the C library names it ("ISO-8859-1", "UTF-8").
    explicit JuegoDeCaracteres(QByteArray nombre);

    /// The environment's (LC_ALL, LC_CTYPE, LANG), read on first use; the front-end asks for
    /// it before the toolkit starts, which may set a locale of its own.
    static const JuegoDeCaracteres& DelEntorno();

    QByteArray Nombre() const { return nombre_; }
    bool EsUtf8() const { return utf8_; }
    /// Bytes of the set as text; a sequence the set does not define becomes U+FFFD.
    QString Decodifica(const QByteArray& bytes) const;
    /// The text in the set; a character the set lacks becomes "?".
    QByteArray Codifica(const QString& texto) const;

  private:
    QByteArray nombre_;
    bool utf8_;
};
