#pragma once

#include <QString>

class QObject;

// Workstation information: the machine and the user that name the INI sections.
class ClsEntorno {
  public:
    ClsEntorno();
    /// The workstation's name.
    QString Nombre1() const { return nombre1_; }
    /// The logged-in user's name.
    QString Nombre2() const { return nombre2_; }
    /// Records the workstation on the window as the properties "entornoNombre1" and
    /// "entornoNombre2". A null window is left alone.
    void PreparaVentana(QObject* ventana);

  private:
    QString nombre1_, nombre2_;
};
