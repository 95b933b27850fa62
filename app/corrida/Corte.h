#pragma once

#include <QDate>
#include <QString>

#include "components/datos/LecturaDeCorte.h"
#include "components/soporte/Ajustes.h"

class ClsDatos;

// The run's cut-off as the connection's server reads it, against the date the operator
// means by it: '01/03/2003' in the order of REMITOS_ORDEN_FECHA (DMY: 1 March 2003). The run
// and the dry run go on only when both are the same date; otherwise they write nothing and
// say what the server read, the setting that made it and the two ways out.
class Corte {
  public:
    static inline const QString kTexto = QStringLiteral("01/03/2003");

    Corte(LecturaDeCorte leida, Ajustes::OrdenFecha orden);
    /// Asks the connection's server; a failure to ask is a reading of no date.
    static Corte Lee(ClsDatos& datos, Ajustes::OrdenFecha orden);

    /// The date the operator's order reads in the cut-off; invalid where it reads none.
    QDate Esperada() const;
    const LecturaDeCorte& Leida() const { return leida_; }
    /// The run may select: the server makes the expected date of the literal (or could not
    /// be asked, and the literal goes as the program always sent it).
    bool Coincide() const;
    /// The one line that stops the run, empty when Coincide.
    QString Detencion() const;
    /// The cut-off as read, for the summary and the dry run's header:
    /// "V_MV_Cpte.FECHA > '01/03/2003', leída como 1 de marzo de 2003 (DateStyle = ISO, DMY)".
    QString Descripcion() const;
    /// "1 de marzo de 2003", whatever the locale.
    static QString EnPalabras(const QDate& fecha);

  private:
    LecturaDeCorte leida_;
    Ajustes::OrdenFecha orden_;
};
