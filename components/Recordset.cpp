/*
 * Keeps rows as one flat row-major list and walks them by a current position, as a full reader, a
 * paged reader or a writer. The three filling methods reset the object and settle its form:
 * paginas_ set means paged, datos_ set means writable. Moves on a paged reader fetch the page
 * before the position changes, and the capture is released once it has no more use. Edits wait in
 * actual_ and cambiado_ until Update sends them, checks that the row still held what was read, and
 * copies them into valores_.
 */
#include "components/Recordset.h"

#include <optional>

#include "components/ClsDatos.h"
#include "components/ComprobacionDeFila.h"
#include "components/Transaccion.h"
#include "components/soporte/ErrorSistema.h"

namespace {

constexpr const char* kFuente = "Recordset";

}  // namespace

// No move takes posicion_ below 0, so an open recordset with rows never reports Bof; an empty one
// reports both Bof and Eof.
bool Recordset::Bof() const {
    return !abierto_ || filas_ == 0 || posicion_ < 0;
}
bool Recordset::Eof() const {
    return !abierto_ || posicion_ >= filas_;
}

void Recordset::MoveFirst() {
    if (!abierto_)
        throw ErrorSistema(NroError::SinFilaActual, QStringLiteral("El recordset no está abierto"),
                           QLatin1String(kFuente));
    nuevaFila_ = false;
    if (paginas_ != nullptr && primera_ != 0 && filas_ > 0) LeePagina(0);
    posicion_ = 0;
}

void Recordset::MoveNext() {
    if (Eof())
        throw ErrorSistema(NroError::SinFilaActual,
                           QStringLiteral("No hay fila actual: el recordset está al final"),
                           QLatin1String(kFuente));
    nuevaFila_ = false;
    const qsizetype siguiente = posicion_ + 1;
    // Read before advancing: if the page fails, LeePagina has already put the position at the end
    // and raised, and the assignment below must not run. With pages of 100, stepping from row 99
    // to 100 reads rows 100 to 199.
    if (paginas_ != nullptr && siguiente < filas_ && siguiente >= primera_ + enPagina_)
        LeePagina(siguiente);
    posicion_ = siguiente;
}

void Recordset::MueveA(qsizetype fila) {
    // filas_ itself is allowed and means the end; numbers outside the range are pulled to the
    // nearest limit.
    fila = std::clamp<qsizetype>(fila, 0, filas_);
    // The new page begins at the requested row, not at a multiple of the page size: with 100 per
    // page, asking for row 150 loads 150 to 249, and going back to 149 then loads another page.
    if (paginas_ != nullptr && fila < filas_ && (fila < primera_ || fila >= primera_ + enPagina_))
        LeePagina(fila);
    posicion_ = fila;
    if (fila == filas_) DescartaPaginas();  // nothing after the end to read
}

void Recordset::LlenaPorPaginas(ClsDatos* datos, quint64 captura, qsizetype filas,
                                qsizetype porPagina) {
    *this = Recordset();
    paginas_ = datos;
    captura_ = captura;
    filas_ = filas;
    // A page of zero rows would let the position advance onto rows that valores_ does not hold.
    porPagina_ = std::max<qsizetype>(1, porPagina);
    abierto_ = true;
    if (filas_ > 0)
        LeePagina(0);
    else
        DescartaPaginas();
}

// The last page read, the capture is no longer needed: it is dropped at once.
void Recordset::LeePagina(qsizetype fila) {
    // Rows count from 0 here but from 1 in the capture, so hasta is exclusive here and inclusive
    // there. With 250 rows, pages of 100 and fila 200, hasta is 250 and rows 201 to 250 are
    // requested, 50 in all.
    const qsizetype hasta = std::min(filas_, fila + porPagina_);
    try {
        Filas f = paginas_->LeeCapturadas(captura_, fila + 1, hasta);
        // Every number of the range is there once: anything else is not the capture.
        if (f.filas != hasta - fila || (!nombres_.isEmpty() && f.nombres.size() != nombres_.size()))
            throw ErrorSistema(NroError::BaseDeDatos,
                               QStringLiteral("Se esperaban %1 filas de la selección desde la %2 y "
                                              "se leyeron %3")
                                   .arg(hasta - fila)
                                   .arg(fila + 1)
                                   .arg(f.filas),
                               QLatin1String(kFuente));
        // Names come from the first page only; later pages must bring the same number of columns,
        // or the offsets into valores_ would be wrong.
        if (nombres_.isEmpty()) nombres_ = std::move(f.nombres);
        valores_ = std::move(f.valores);
        primera_ = fila;
        enPagina_ = f.filas;
    } catch (const ErrorSistema&) {
        valores_.clear();
        // With the position at filas_, Eof holds and a caller that catches the error cannot read a
        // value from the emptied page.
        primera_ = posicion_ = filas_;
        enPagina_ = 0;
        DescartaPaginas();
        throw;
    }
    if (hasta == filas_) DescartaPaginas();
}

void Recordset::DescartaPaginas() {
    // A zero captura_ marks it as already released, so repeated calls do nothing.
    if (paginas_ == nullptr || captura_ == 0) return;
    paginas_->DescartaCaptura(captura_);
    captura_ = 0;
}

int Recordset::IndiceCampo(const QString& campo) const {
    // A handful of columns: a scan without allocating beats hashing a lower-cased copy.
    for (int i = 0; i < nombres_.size(); ++i)
        if (nombres_[i].size() == campo.size() &&
            nombres_[i].compare(campo, Qt::CaseInsensitive) == 0)
            return i;
    throw ErrorSistema(NroError::CampoInexistente,
                       QStringLiteral("No existe el campo %1").arg(campo), QLatin1String(kFuente));
}

void Recordset::ExigeFilaActual() const {
    // A row begun with AddNew counts as current even when the recordset is empty or at its end.
    if (!nuevaFila_ && (Bof() || Eof()))
        throw ErrorSistema(NroError::SinFilaActual,
                           QStringLiteral("No hay fila actual (BOF o EOF)"),
                           QLatin1String(kFuente));
}

QVariant Recordset::Valor(const QString& campo) const {
    return Valor(IndiceCampo(campo));
}

const QVariant& Recordset::Valor(int columna) const {
    if (columna < 0 || columna >= nombres_.size())
        throw ErrorSistema(NroError::CampoInexistente,
                           QStringLiteral("No existe la columna %1").arg(columna),
                           QLatin1String(kFuente));
    ExigeFilaActual();
    // Pending edits hide the stored values. A new row is read wholly from actual_, its unassigned
    // fields null; an existing row takes only its changed columns from there.
    if (!actual_.empty() && (nuevaFila_ || cambiado_[columna])) return actual_[columna];
    // Base is relative to the loaded page: row 205 in a page starting at 200, with 4 columns,
    // begins at 20, so column 2 is element 22.
    return valores_[Base() + static_cast<size_t>(columna)];
}

void Recordset::ExigeEscritor(const char* operacion) const {
    if (!abierto_ || datos_ == nullptr)
        throw ErrorSistema(3251,
                           QStringLiteral("El recordset es de solo lectura: %1 no admitido")
                               .arg(QLatin1String(operacion)),
                           QLatin1String(kFuente));
}

void Recordset::AddNew() {
    ExigeEscritor("AddNew");
    nuevaFila_ = true;
    actual_.assign(nombres_.size(), QVariant());
    cambiado_.assign(nombres_.size(), false);
}

void Recordset::Asigna(const QString& campo, const QVariant& valor) {
    ExigeEscritor("asignar un campo");
    const int columna = IndiceCampo(campo);
    ExigeFilaActual();
    // The first assignment to an existing row creates the buffer. cambiado_ is what tells a field
    // set to null from one left alone.
    if (actual_.empty()) {
        actual_.assign(nombres_.size(), QVariant());
        cambiado_.assign(nombres_.size(), false);
    }
    actual_[columna] = valor;
    cambiado_[columna] = true;
}

void Recordset::Cierra() {
    // Must precede the reset, which clears the pointer and capture number needed to release it.
    DescartaPaginas();
    *this = Recordset();
}

// Whether the UPDATE of the current row took, by its count: where the backend counts only
// changed rows, none counted is no conflict when the row that still holds what was read holds
// the new values already. Where the count cannot tell, the row was held before the update.
bool Recordset::Tomo(Sesion& sesion, qint64 contadas, const QStringList& condicion,
                     const QVariantList& deCondicion, const QStringList& columnas,
                     const QVariantList& valores) const {
    using ComprobacionDeFila::Veredicto;
    switch (ComprobacionDeFila::Juzga(contadas, sesion.CuentaDeUpdate())) {
        case Veredicto::Hecha:
            return true;
        case Veredicto::Conflicto:
            return false;
        // Old and new values are required together. Setting 5 over 5 may count no rows, yet a row
        // with 5 satisfies both, so the update took; changing 5 to 6 cannot satisfy both, so it is
        // a conflict.
        case Veredicto::SiYaLosTenia: {
            QVariantList todos = deCondicion;
            return ComprobacionDeFila::HayFila(
                sesion, tabla_,
                condicion + ComprobacionDeFila::Condiciones(columnas, valores, todos), todos);
        }
    }
    return false;
}

// Any error leaves before the buffers are cleared, so the edits stay pending and valores_ keeps
// what was read.
void Recordset::Update() {
    ExigeEscritor("Update");
    ExigeFilaActual();
    if (actual_.empty()) return;
    Sesion& sesion = datos_->LaSesion(tabla_);
    QStringList columnas;
    QVariantList valores;
    for (int i = 0; i < nombres_.size(); ++i)
        if (cambiado_[i]) columnas << nombres_[i], valores << actual_[i];
    QString sql;
    QStringList condicion;
    QVariantList deCondicion;  // the condition's own markers' values
    if (nuevaFila_) {
        sql = ComprobacionDeFila::Insercion(tabla_, columnas);
    } else {
        if (!columnaIdentidad_.isEmpty()) {
            // The identity goes first in both lists, keeping the condition's markers and their
            // values in the same order.
            condicion << columnaIdentidad_;
            deCondicion << identidad_[static_cast<size_t>(posicion_)];
        }
        // Optimistic: the changed columns (all of them without a row identity) must still
        // hold what was read, or the row changed under us.
        QStringList leidas;
        QVariantList originales;
        const size_t base = static_cast<size_t>(posicion_ * nombres_.size());
        for (int i = 0; i < nombres_.size(); ++i) {
            // With an identity, a change made elsewhere to a column not edited here is no
            // conflict; without one, every column read takes part in finding the row.
            if (!cambiado_[i] && !columnaIdentidad_.isEmpty()) continue;
            leidas << nombres_[i];
            originales << valores_[base + i];
        }
        condicion << ComprobacionDeFila::Condiciones(leidas, originales, deCondicion);
        const QString asigna = ComprobacionDeFila::Asignaciones(columnas);
        const QString donde = condicion.join(QStringLiteral(" AND "));
        sql = columnaIdentidad_.isEmpty()
                  ? sesion.ActualizacionDeUnaFila(tabla_, asigna, donde)
                  : QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(tabla_, asigna, donde);
    }
    // Without a row identity the condition may match more than one row: the change is
    // undone then, inside a transaction of its own when none is open.
    std::optional<Transaccion> propia;
    // Opened before the locking read and the UPDATE so that it covers both. Inside a caller's
    // transaction none is added, and the outcome is the caller's to commit or undo.
    if (!nuevaFila_ && columnaIdentidad_.isEmpty() && !datos_->EnTransaccion())
        propia.emplace(*datos_);
    const auto conflicto = [&] {
        ErrorSistema e(NroError::ConflictoOptimista,
                       QStringLiteral("La fila cambió o ya no existe desde que se leyó"),
                       QLatin1String(kFuente));
        e.sentencia = sql;
        return e;
    };
    // A count that cannot judge the update (a trigger's counts with it): the row is found and
    // held until commit first, so that the update cannot miss it.
    if (!nuevaFila_ && !ComprobacionDeFila::LaCuentaJuzga(sesion.CuentaDeUpdate()) &&
        !ComprobacionDeFila::HayFilaBloqueada(sesion, tabla_, condicion, deCondicion))
        throw conflicto();
    // The SET markers come before those of the WHERE: changing a field from 5 to 6 in the row with
    // identity 7 binds 6, 7, 5. An insert has no condition values.
    const int contadas = sesion.EjecutaConValores(sql, valores + deCondicion);
    if (!nuevaFila_ && !Tomo(sesion, contadas, condicion, deCondicion, columnas, valores))
        throw conflicto();
    // Committed before memory is touched, so a commit that raises leaves the rows as read.
    if (propia) propia->Confirma();
    if (nuevaFila_) {
        // The row is appended and becomes current: with 3 rows, posicion_ becomes 3 and filas_ 4.
        // Fields not assigned stay null here, whatever default the database stored.
        valores_.insert(valores_.end(), actual_.begin(), actual_.end());
        identidad_.push_back(QVariant());
        posicion_ = filas_++;
    } else {
        // The stored values must follow the update, because the next Update of this row compares
        // against them and would otherwise conflict with its own change.
        const size_t base = Base();
        for (int i = 0; i < nombres_.size(); ++i)
            if (cambiado_[i]) valores_[base + i] = actual_[i];
    }
    nuevaFila_ = false;
    actual_.clear();
    cambiado_.clear();
}

void Recordset::Llena(Filas filas) {
    DescartaPaginas();
    *this = Recordset();
    nombres_ = std::move(filas.nombres);
    valores_ = std::move(filas.valores);
    filas_ = filas.filas;
    abierto_ = true;
}

void Recordset::LlenaEscritor(Filas filas, ClsDatos* datos, const QString& tabla,
                              const QString& condicionIdentidad) {
    *this = Recordset();
    if (condicionIdentidad.isEmpty()) {
        Llena(std::move(filas));
    } else {
        // The identity is the first column: kept apart, out of the fields.
        const qsizetype todas = filas.nombres.size();
        nombres_ = filas.nombres.mid(1);
        valores_.reserve(static_cast<size_t>(filas.filas * (todas - 1)));
        for (qsizetype f = 0; f < filas.filas; ++f) {
            // With 4 columns read, row 2 starts at element 8: that one goes to identidad_ and
            // elements 9 to 11 become its fields.
            const auto fila = filas.valores.begin() + f * todas;
            identidad_.push_back(*fila);
            valores_.insert(valores_.end(), std::make_move_iterator(fila + 1),
                            std::make_move_iterator(fila + todas));
        }
        filas_ = filas.filas;
        abierto_ = true;
    }
    // Set last, since Llena resets the whole object and would wipe the writer state, leaving a
    // plain reader.
    datos_ = datos;
    tabla_ = tabla;
    columnaIdentidad_ = condicionIdentidad;
}
