#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "components/datos/Sesion.h"

class ClsDatos;

// A recordset in the manner of the classic data objects. The rows of a reader are read in
// full when it is opened, so the connection is free for other statements while the caller
// walks it and a later open replaces every row of an earlier one. A paged reader
// (ClsDatos::AbreLectorPorPaginas) holds one page of rows captured on the connection and reads
// the next page when a move leaves the one it holds: such a move raises when the page cannot
// be read, and leaves the reader at its end. A writer (opened with a connection and a
// dynamic, optimistic cursor) also offers AddNew, Asigna and Update.
class Recordset {
  public:
    Recordset() = default;

    bool EstaAbierto() const { return abierto_; }
    // True when there is no current row before the first one (an empty result).
    bool Bof() const;
    // True when there is no current row after the last one (also for an empty result).
    bool Eof() const;
    void MoveFirst();
    void MoveNext();

    // The value of a field of the current row, looked up by name without regard to case.
    // A null value is a null QVariant. Raises 3021 without a current row, 3265 for no such field.
    QVariant Valor(const QString& campo) const;
    // The column of a field name (3265 when there is none) and a value by column, for
    // callers that read the same fields of many rows.
    int Indice(const QString& campo) const { return IndiceCampo(campo); }
    const QVariant& Valor(int columna) const;
    int CantidadCampos() const { return static_cast<int>(nombres_.size()); }
    QString NombreCampo(int indice) const { return nombres_.value(indice); }
    qsizetype CantidadFilas() const { return filas_; }
    // The current row's number from 0, and a move to any row (a paged reader reads its page).
    qsizetype Posicion() const { return posicion_; }
    void MueveA(qsizetype fila);
    // Rows a paged reader holds at a time; 0 for any other recordset.
    qsizetype FilasPorPagina() const { return paginas_ != nullptr ? porPagina_ : 0; }

    // Writer form only.
    void AddNew();
    void Asigna(const QString& campo, const QVariant& valor);
    void Update();

    // Empties the recordset; it may be opened again.
    void Cierra();
    // Makes it a reader of rows read elsewhere, on its first row.
    void Llena(Filas filas);

  private:
    friend class ClsDatos;

    // A writer of the single table the rows were read from; with a row identity, it is
    // the first column read and condicionIdentidad finds the row by it ("rowid = ?").
    void LlenaEscritor(Filas filas, ClsDatos* datos, const QString& tabla,
                       const QString& condicionIdentidad);
    // A paged reader of filas rows of capture number captura on datos, on its first row.
    void LlenaPorPaginas(ClsDatos* datos, quint64 captura, qsizetype filas, qsizetype porPagina);
    // Reads the page that begins at row fila (from 0); failing, leaves the reader at its end
    // and raises.
    void LeePagina(qsizetype fila);
    void DescartaPaginas();
    size_t Base() const { return static_cast<size_t>((posicion_ - primera_) * nombres_.size()); }
    bool Tomo(Sesion& sesion, qint64 contadas, const QStringList& condicion,
              const QVariantList& deCondicion, const QStringList& columnas,
              const QVariantList& valores) const;
    int IndiceCampo(const QString& campo) const;
    void ExigeFilaActual() const;
    void ExigeEscritor(const char* operacion) const;

    bool abierto_ = false;
    QStringList nombres_;
    std::vector<QVariant> valores_;  // row-major, the rows from primera_ on x nombres_.size()
    qsizetype filas_ = 0;
    qsizetype posicion_ = 0;  // current row; == filas_ at EOF

    // Paged reader state.
    ClsDatos* paginas_ = nullptr;  // where the pages are read; null for any other recordset
    quint64 captura_ = 0;
    qsizetype porPagina_ = 0;
    qsizetype primera_ = 0;   // the row of valores_'s first
    qsizetype enPagina_ = 0;  // rows in valores_

    // Writer state.
    ClsDatos* datos_ = nullptr;
    QString tabla_;
    std::vector<QVariant> identidad_;  // row identity per row (rowid, ctid), empty if none
    QString columnaIdentidad_;         // condition on the identity ("rowid = ?"), empty if none
    bool nuevaFila_ = false;
    std::vector<QVariant> actual_;  // edited copy of the current or new row
    std::vector<bool> cambiado_;
};
