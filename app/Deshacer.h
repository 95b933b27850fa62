#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/corrida/RegistroDeCorridas.h"
#include "components/Transaccion.h"

class ClsDatos;
class Diario;
class ErrorSistema;
class Lote;
struct LineaDeComandos;
namespace ModGlobal {
class Sistema;
}

// The undo of one run (--deshacer): the movements its journal says it wrote are removed,
// voucher by voucher, each whole or not at all, in commit groups under the run lock as a
// run's (a voucher the database refuses undoes its group, whose vouchers are then taken again
// each in a transaction of its own), and only where
// every row of the voucher is still there as written (compared by the database, column by
// column, with the literals the run wrote) and no other row has joined them. A voucher
// changed or added to since is left whole and named. The configuration key is left as it is.
// The dry run (simular) prints what would be removed and writes nothing.
class Deshacer {
  public:
    struct Totales {
        qsizetype borrados = 0, movimientos = 0;  // vouchers removed, and their movements
        qsizetype ausentes = 0;                   // none of their movements was there any more
        qsizetype conservados = 0;                // changed or added to since: left whole
        qsizetype fallas = 0;                     // the database refused or the connection was lost
        QStringList nombrados;                    // the first vouchers left, each with why
    };

    // diario: the undo's own journal (none in the dry run); salida: where the dry run
    // prints.
    Deshacer(ClsDatos& datos, Diario* diario, std::FILE* salida);

    /// One voucher of the run's journal, in the open group. Raises ConexionPerdida when the
    /// connection is gone: the group's vouchers and this one are counted as failures.
    void Remito(const RegistroDeCorridas::Remito& remito);
    /// Commits the open group, if any, and journals it; raises as Remito.
    void Termina();
    const Totales& Resultado() const { return totales_; }
    /// The closing line: what was removed and what was left.
    QString Texto(const QString& id) const;

    // The program's --deshacer; a QCoreApplication must exist. Returns the exit status.
    static int Corre(ModGlobal::Sistema& sistema, const LineaDeComandos& linea);
    // The program's --corridas.
    static int Lista(ModGlobal::Sistema& sistema, const LineaDeComandos& linea);

  private:
    enum class Hallado { Intacto, Ausente, Cambiado };
    // A voucher decided in the open group, told once the group commits.
    struct Decidido {
        RegistroDeCorridas::Remito remito;
        Hallado hallado;
        QString motivo;
    };
    Hallado Decide(const RegistroDeCorridas::Remito& remito, QString& motivo);
    void Aplica(const RegistroDeCorridas::Remito& remito, Hallado hallado, const QString& motivo);
    void Falla(const RegistroDeCorridas::Remito& remito, const ErrorSistema& error);
    void AbreGrupo();
    void Confirma();
    void Rehace(const RegistroDeCorridas::Remito* ademas);
    void Solo(const RegistroDeCorridas::Remito& remito);
    Hallado Juzga(const RegistroDeCorridas::Remito& remito, QString& motivo);
    void Borra(const RegistroDeCorridas::Remito& remito);
    void Conserva(const RegistroDeCorridas::Remito& remito, const QString& motivo);
    QString Condicion(const QVariantList& fila, int columnas) const;
    qint64 Cuenta(const QString& condicion);

    ClsDatos& datos_;
    Diario* diario_;
    std::FILE* salida_;
    QString tabla_;
    Totales totales_;
    std::optional<Transaccion> grupo_;
    QElapsedTimer reloj_;
    std::vector<Decidido> delGrupo_;
    std::vector<QJsonObject> lineas_;  // the journal's lines of the group being told
};
