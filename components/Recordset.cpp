#include "components/Recordset.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "components/ClsDatos.h"
#include "components/ErrorSistema.h"
#include "components/SqliteDirecto.h"

namespace {

constexpr const char* kFuente = "Recordset";

}  // namespace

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
    posicion_ = 0;
}

void Recordset::MoveNext() {
    if (Eof())
        throw ErrorSistema(NroError::SinFilaActual,
                           QStringLiteral("No hay fila actual: el recordset está al final"),
                           QLatin1String(kFuente));
    nuevaFila_ = false;
    ++posicion_;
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
    if (!actual_.empty() && (nuevaFila_ || cambiado_[columna])) return actual_[columna];
    return valores_[static_cast<size_t>(posicion_ * nombres_.size() + columna)];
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
    if (actual_.empty()) {
        actual_.assign(nombres_.size(), QVariant());
        cambiado_.assign(nombres_.size(), false);
    }
    actual_[columna] = valor;
    cambiado_[columna] = true;
}

void Recordset::Cierra() {
    *this = Recordset();
}

void Recordset::Update() {
    ExigeEscritor("Update");
    ExigeFilaActual();
    if (actual_.empty()) return;
    QStringList columnas;
    QVariantList valores;
    for (int i = 0; i < nombres_.size(); ++i)
        if (cambiado_[i]) columnas << nombres_[i], valores << actual_[i];
    QString sql;
    QVariantList parametros = valores;
    if (nuevaFila_) {
        QStringList marcas;
        for (int i = 0; i < columnas.size(); ++i) marcas << QStringLiteral("?");
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(tabla_, columnas.join(u','), marcas.join(u','));
    } else {
        QStringList asignaciones, condiciones;
        for (const QString& c : columnas) asignaciones << c + QStringLiteral(" = ?");
        const size_t base = static_cast<size_t>(posicion_ * nombres_.size());
        if (!columnaIdentidad_.isEmpty()) {
            condiciones << columnaIdentidad_;
            parametros << identidad_[static_cast<size_t>(posicion_)];
        }
        // Optimistic: the changed columns (all of them without a row identity) must still
        // hold what was read, or the row changed under us.
        for (int i = 0; i < nombres_.size(); ++i) {
            if (!cambiado_[i] && !columnaIdentidad_.isEmpty()) continue;
            const QVariant& original = valores_[base + i];
            if (original.isNull()) {
                condiciones << nombres_[i] + QStringLiteral(" IS NULL");
            } else {
                condiciones << nombres_[i] + QStringLiteral(" = ?");
                parametros << original;
            }
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(tabla_, asignaciones.join(QStringLiteral(", ")),
                       condiciones.join(QStringLiteral(" AND ")));
    }
    const bool propia = !nuevaFila_ && columnaIdentidad_.isEmpty() && !datos_->EnTransaccion();
    if (propia) datos_->IniciaTransaccion();
    QSqlQuery q(datos_->Base());
    bool hecho = q.prepare(sql);
    for (const QVariant& v : parametros) q.addBindValue(v);
    hecho = hecho && q.exec();
    if (!hecho) {
        ErrorSistema e = datos_->ErrorDeConsulta(q.lastError(), sql);
        q = QSqlQuery();
        if (propia) datos_->DeshaceTransaccionSilenciosa();
        throw e;
    }
    if (!nuevaFila_ && q.numRowsAffected() != 1) {
        q = QSqlQuery();
        if (propia) datos_->DeshaceTransaccionSilenciosa();
        ErrorSistema e(NroError::ConflictoOptimista,
                       QStringLiteral("La fila cambió o ya no existe desde que se leyó"),
                       QLatin1String(kFuente));
        e.sentencia = sql;
        throw e;
    }
    q = QSqlQuery();
    if (propia) datos_->ConfirmaTransaccion();
    if (nuevaFila_) {
        valores_.insert(valores_.end(), actual_.begin(), actual_.end());
        identidad_.push_back(QVariant());
        posicion_ = filas_++;
    } else {
        const size_t base = static_cast<size_t>(posicion_ * nombres_.size());
        for (int i = 0; i < nombres_.size(); ++i)
            if (cambiado_[i]) valores_[base + i] = actual_[i];
    }
    nuevaFila_ = false;
    actual_.clear();
    cambiado_.clear();
}

namespace {

void Llena(QSqlQuery& q, int primera, std::vector<QVariant>* identidad, QStringList& nombres,
           std::vector<QVariant>& valores, qsizetype& filas) {
    const QSqlRecord registro = q.record();
    // Of two same-named columns the first wins, as a lookup by name finds it.
    for (int i = primera; i < registro.count(); ++i) nombres << registro.fieldName(i);
    const int columnas = registro.count();
    while (q.next()) {
        if (identidad) identidad->push_back(q.value(0));
        for (int i = primera; i < columnas; ++i)
            valores.push_back(q.isNull(i) ? QVariant() : q.value(i));
        ++filas;
    }
}

}  // namespace

void ClsDatos::AbreRecordset(const QString& sql, Recordset& rs, ConexionBD* conexion,
                             qint32 tipoCursor, qint32 tipoBloqueo, qint32 /*opciones*/) {
    rs.Cierra();
    ExigeConexion(sql);
    if (conexion != nullptr && tipoCursor == 2 && tipoBloqueo == 3)
        AbreEscritor(sql, rs);
    else
        AbreLector(sql, rs);
}

void ClsDatos::AbreLector(const QString& sql, Recordset& rs) {
    if (sqlite_) {
        Recordset nuevo;
        SqliteDirecto::Lee(sqlite_, sql, nuevo.nombres_, nuevo.valores_, nuevo.filas_);
        nuevo.abierto_ = true;
        rs = std::move(nuevo);
        return;
    }
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(sql)) Falla(q, sql);
    Recordset nuevo;
    Llena(q, 0, nullptr, nuevo.nombres_, nuevo.valores_, nuevo.filas_);
    if (q.lastError().isValid()) Falla(q, sql);
    nuevo.abierto_ = true;
    rs = std::move(nuevo);
}

void ClsDatos::AbreEscritor(const QString& sql, Recordset& rs) {
    static const QRegularExpression forma(
        QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+([A-Za-z_][A-Za-z0-9_.]*)(\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = forma.match(sql);
    if (!m.hasMatch())
        throw ErrorSistema(
            3251, QStringLiteral("Solo se puede escribir en un recordset de una sola tabla"),
            QStringLiteral("ClsDatos"));
    Recordset nuevo;
    nuevo.tabla_ = m.captured(1);
    QString consulta = sql;
    int primera = 0;
    if (motor_ == MotorBD::Sqlite) {
        nuevo.columnaIdentidad_ = QStringLiteral("rowid = ?");
    } else if (motor_ == MotorBD::Postgres) {
        nuevo.columnaIdentidad_ = QStringLiteral("ctid = CAST(? AS tid)");
    }
    if (!nuevo.columnaIdentidad_.isEmpty()) {
        const QString ident =
            motor_ == MotorBD::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid::text");
        consulta = QStringLiteral("SELECT %1, * FROM %2%3").arg(ident, nuevo.tabla_, m.captured(2));
        primera = 1;
    }
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(consulta)) Falla(q, consulta);
    Llena(q, primera, primera ? &nuevo.identidad_ : nullptr, nuevo.nombres_, nuevo.valores_,
          nuevo.filas_);
    if (q.lastError().isValid()) Falla(q, consulta);
    nuevo.abierto_ = true;
    nuevo.datos_ = this;
    rs = std::move(nuevo);
}
