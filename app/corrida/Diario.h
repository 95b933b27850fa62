#pragma once

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "app/corrida/DiarioDeGrupo.h"

class ClsDatos;

// The journal of one run that writes (a back-fill run or an undo): a file of JSON Lines
// beside the run log, "corrida-<id>.jsonl". Its first line tells when, on which database
// (never the password), by which user and program version; then one line per voucher the
// run wrote or removed, each written and flushed to the disk right after the commit that
// kept it; the last line tells how the run ended. A run killed on the way leaves every line
// up to its last commit.
class Diario final : public DiarioDeGrupo {
  public:
    static inline const QString kPrefijo = QStringLiteral("corrida-");
    static inline const QString kExtension = QStringLiteral(".jsonl");
    static constexpr int kFormato = 2;

    // Who the run is and where it writes, for the first line.
    struct Encabezado {
        QString tipo;  // "corrida" or "deshacer"
        QString servidor, base, usuario;
        QString corte;    // the cut-off as the server is given it
        QString deshace;  // an undo: the id of the run it undoes
    };
    // The database as journals name it: its server and database, a file by its absolute path.
    static void Identifica(const ClsDatos& datos, Encabezado& encabezado);

    Diario() = default;
    ~Diario() override;
    Diario(const Diario&) = delete;
    Diario& operator=(const Diario&) = delete;

    /// Creates the journal in carpeta (ending in a separator) and writes its first line.
    /// False when it cannot be; Error() says why.
    bool Abre(const QString& carpeta, const Encabezado& encabezado);
    /// The same, but the file is made only with the first commit it is told of: a run that
    /// writes nothing leaves no journal. A file that cannot be made then is a Fallo.
    void Prepara(const QString& carpeta, const Encabezado& encabezado);
    bool EstaAbierto() const { return archivo_.isOpen(); }
    bool Creado() const { return creado_; }
    QString Id() const { return id_; }
    QString Ruta() const { return archivo_.fileName(); }
    QString Error() const { return error_; }
    /// A write failed: the journal is behind what was committed since.
    bool Fallo() const { return fallo_; }

    /// A written voucher's "remito" line, for its group to keep until it commits.
    void Agrega(EscritosDelGrupo& escritos, const QString& remito,
                const std::vector<QVariantList>& filas) const override;
    /// The vouchers a run committed: their lines, then to the disk.
    void Confirmados(const EscritosDelGrupo& escritos) override;
    /// One line of any kind (the undo's lines), flushed to the disk.
    void Anota(const QJsonObject& registro);
    /// Several lines in one write and one flush to the disk (an undo's commit group).
    void Anota(const std::vector<QJsonObject>& registros);
    /// The last line ("fin", with resultado's fields) and the file closed. A journal that
    /// holds no voucher is removed when borrarVacio: the run wrote nothing.
    void Cierra(QJsonObject resultado, bool borrarVacio);

    qsizetype Remitos() const { return remitos_; }
    qsizetype Movimientos() const { return movimientos_; }

    // A movement's fifteen values as a JSON array in the first line's "columnas" order, each
    // value as the database reads its literal (texts and dates as text, numbers as numbers,
    // null).
    static QJsonArray Fila(const QVariantList& valores);
    // The values back, in the columns' order, as the undo compares them; a movement of a
    // format 1 journal (an object by column name) too.
    static QVariantList Valores(const QJsonValue& fila);
    static QString Ahora();

  private:
    void Escribe(const QByteArray& lineas);
    bool Crea();

    QFile archivo_;
    QString id_, error_;
    bool fallo_ = false, creado_ = false, preparado_ = false;
    QString carpeta_;
    Encabezado encabezado_;
    QDateTime inicio_;
    qsizetype remitos_ = 0, movimientos_ = 0;
};
