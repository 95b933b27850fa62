#pragma once

#include <QString>

// The query-definition component: where its definitions file is and what data it serves.
class ClsConsultas {
  public:
    void setTextoDatos(const QString& texto) { textoDatos_ = texto; }
    QString TextoDatos() const { return textoDatos_; }
    QString Archivo() const { return archivo_; }
    void setArchivo(const QString& ruta) { archivo_ = ruta; }
    void setHabilitado(bool habilitado) { habilitado_ = habilitado; }
    bool Habilitado() const { return habilitado_; }

  private:
    QString textoDatos_, archivo_;
    bool habilitado_ = false;
};
