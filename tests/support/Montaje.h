#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

// A file system over a test's folder, taken off when it goes out of scope: a read-only view
// of the folder, or a small memory file system that fills up. Only a privileged user may
// mount; an unprivileged one gets a read-only folder from its permissions instead, and no
// memory file system at all (the test is skipped with the reason returned).
class Montaje {
  public:
    Montaje() = default;
    ~Montaje();
    Montaje(const Montaje&) = delete;
    Montaje& operator=(const Montaje&) = delete;

    // The folder itself, read-only. Empty on success, else why not.
    QString SoloLectura(const QString& carpeta);
    // An empty memory file system of kb kilobytes in place of the folder.
    QString Memoria(const QString& carpeta, int kb);

    // A file of that many bytes, to take up room; the test fails when it cannot be written.
    static void Rellena(const QString& ruta, qsizetype bytes);

  private:
    QByteArray ruta_;
    bool montado_ = false;
    std::optional<QFileDevice::Permissions> permisos_;
};

// A count of the batch summary ("  movimientos escritos:      12"); -1 without the row.
qsizetype DelResumenDeLote(const QByteArray& errores, const char* fila);
