#include "components/ComprobacionDeFila.h"

namespace ComprobacionDeFila {

bool LaCuentaJuzga(CuentaDeActualizacion cuenta) {
    return cuenta != CuentaDeActualizacion::Incierta;
}

Veredicto Juzga(qint64 contadas, CuentaDeActualizacion cuenta) {
    switch (cuenta) {
        case CuentaDeActualizacion::Coincidentes:
            return contadas == 1 ? Veredicto::Hecha : Veredicto::Conflicto;
        case CuentaDeActualizacion::SoloCambiadas:
            if (contadas == 1) return Veredicto::Hecha;
            return contadas == 0 ? Veredicto::SiYaLosTenia : Veredicto::Conflicto;
        case CuentaDeActualizacion::Incierta:
            return Veredicto::Hecha;
    }
    return Veredicto::Conflicto;
}

QStringList Condiciones(const QStringList& columnas, const QVariantList& valores,
                        QVariantList& marcados) {
    QStringList condiciones;
    for (qsizetype i = 0; i < columnas.size(); ++i) {
        const QVariant& v = valores.value(i);
        if (v.isNull()) {
            condiciones << columnas[i] + QStringLiteral(" IS NULL");
        } else {
            condiciones << columnas[i] + QStringLiteral(" = ?");
            marcados << v;
        }
    }
    return condiciones;
}

QString Asignaciones(const QStringList& columnas) {
    QStringList asignaciones;
    for (const QString& c : columnas) asignaciones << c + QStringLiteral(" = ?");
    return asignaciones.join(QStringLiteral(", "));
}

QString Insercion(const QString& tabla, const QStringList& columnas) {
    QStringList marcas;
    for (qsizetype i = 0; i < columnas.size(); ++i) marcas << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(tabla, columnas.join(u','), marcas.join(u','));
}

QString Cuenta(const QString& tabla, const QStringList& condiciones) {
    return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
        .arg(tabla, condiciones.join(QStringLiteral(" AND ")));
}

bool HayFila(Sesion& sesion, const QString& tabla, const QStringList& condiciones,
             const QVariantList& valores) {
    const Filas f = sesion.LeeConValores(Cuenta(tabla, condiciones), valores);
    return f.filas > 0 && !f.valores.empty() && f.valores.front().toLongLong() >= 1;
}

bool HayFilaBloqueada(Sesion& sesion, const QString& tabla, const QStringList& condiciones,
                      const QVariantList& valores) {
    const QString lectura =
        sesion.LecturaConBloqueo(tabla, condiciones.join(QStringLiteral(" AND ")));
    if (lectura.isEmpty()) return HayFila(sesion, tabla, condiciones, valores);
    return sesion.LeeConValores(lectura, valores).filas > 0;
}

}  // namespace ComprobacionDeFila
