#pragma once

#include <QString>
#include <cstdio>

#include "app/LineaDeComandos.h"
#include "app/corrida/SentenciasRemito.h"

class ClsDatos;
struct LineaDeComandos;
class Lote;
class Recordset;
namespace ModGlobal {
class Sistema;
}

// The dry run (--dry-run): the pending vouchers and the INSERT statements the back-fill run
// would execute for them, built by the run's own code, printed and never executed. The output
// is an SQL script: vouchers and totals are comments. Nothing is written to the database,
// no configuration key, no run log.
class Simulacion {
  public:
    struct Totales {
        qsizetype remitos = 0;
        qsizetype sinInsumos = 0;
        qsizetype movimientos = 0;
        qsizetype noArmados = 0;      // line items whose statement cannot be built
        qsizetype fallasInsumos = 0;  // vouchers whose line items could not be read
        qsizetype fallasRemito = 0;   // voucher rows lacking a field the run reads
        bool seleccionFallida = false;
        qsizetype fechasIlegibles = 0;  // pending vouchers whose date the cut-off cannot judge
        bool fechasSinRevisar = false;  // they could not be looked for
        bool salidaPerdida = false;     // the output could not be written: it is lost
        QString motivoSalida;

        bool HuboFallas() const;
    };

    // formato: the SQL script, or CSV: a header line and one line per movement, each value
    // as the database would read it.
    Simulacion(std::FILE* salida, Lote& avisos,
               OpcionesDeCorrida::Formato formato = OpcionesDeCorrida::Formato::Sql);

    // The program's dry run with the options of its command line; a QCoreApplication must
    // exist. Returns the exit status.
    static int Corre(ModGlobal::Sistema& sistema, const LineaDeComandos& linea);

    // Lists every pending voucher and its statements on the connection as it is.
    void Recorre(ClsDatos& datos);
    const Totales& Resultado() const { return totales_; }
    void ImprimeTotales();

  private:
    void MuestraFechasIlegibles(ClsDatos& datos);
    void MuestraRemito(ClsDatos& datos, const Recordset& remito,
                       const SentenciasRemito::ColumnasRemito* columnas, Recordset& insumos);
    void Imprime(const QString& texto);
    void Comenta(const QString& texto);
    void Falla(const QString& texto);
    static QString LineaCsv(const QVariantList& valores);

    std::FILE* salida_;
    Lote& avisos_;
    Totales totales_;
    bool csv_;
};
