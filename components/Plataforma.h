#pragma once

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
