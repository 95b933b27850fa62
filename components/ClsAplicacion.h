#pragma once

#include <QString>

// The application component: knows the program's folder.
class ClsAplicacion {
  public:
    void AsignaRuta(const QString& ruta) { ruta_ = ruta; }
    QString Ruta() const { return ruta_; }

  private:
    QString ruta_;
};
