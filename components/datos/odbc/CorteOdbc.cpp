#include "components/datos/odbc/SesionOdbc.h"

// How the server reads the cut-off: the column's type from the catalog, then the literal
// converted to that type (as the comparison of the selection converts it), as an ISO text
// that no date-order setting changes, and the setting that made it.
LecturaDeCorte SesionOdbc::LeeCorte(const QString& literal, const QString& tabla,
                                    const QString& columna) {
    LecturaDeCorte l;
    l.literal = literal;
    const QString deTipo = dialecto_.TipoDeColumna(tabla, columna);
    const QString deAjuste = dialecto_.AjusteDeFechas();
    if (dialecto_.LecturaDeFecha(literal, QString()).isEmpty() && deTipo.isEmpty()) {
        l.preguntada = false;
        return l;
    }
    // The setting only names the cause: a server that will not tell it still reads the date.
    try {
        if (!deAjuste.isEmpty()) {
            const Filas f = LeeTalCual(deAjuste);
            QStringList valores;
            for (const QVariant& v : f.valores) valores << v.toString().trimmed();
            if (dialecto_.ElServidor() == Dialecto::Servidor::Postgres)
                l.ajuste = QStringLiteral("DateStyle = ") + valores.value(0);
            else if (valores.size() >= 2)
                l.ajuste = QStringLiteral("idioma %1, DATEFORMAT %2").arg(valores[0], valores[1]);
        }
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
    }
    try {
        // A column the catalog does not show (no table yet, a name it spells otherwise) is
        // the selection's own failure to report: the server's plain date type still shows
        // how the setting reads the literal.
        QString tipo = dialecto_.TipoDeFechaComun();
        if (!deTipo.isEmpty()) {
            Filas f;
            try {
                f = LeeTalCual(deTipo);
            } catch (const ConexionPerdida&) {
                throw;
            } catch (const ErrorSistema&) {
            }
            if (f.filas > 0 && f.valores.size() >= 2) {
                const QString suyo = f.valores[0].toString().trimmed();
                if (!dialecto_.EsTipoDeFecha(suyo, f.valores[1].toString().trimmed())) {
                    l.error = QStringLiteral(
                                  "%1.%2 es de tipo %3: el servidor compara el corte como "
                                  "texto, no como fecha")
                                  .arg(tabla, columna, suyo);
                    return l;
                }
                tipo = suyo;
            }
        }
        const Filas f = LeeTalCual(dialecto_.LecturaDeFecha(literal, tipo));
        const QString iso =
            f.filas > 0 && !f.valores.empty() ? f.valores.front().toString() : QString();
        l.fecha = QDate::fromString(iso.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
        if (!l.fecha.isValid()) l.error = QStringLiteral("el servidor no lo lee como una fecha");
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema& e) {
        l.error = e.descripcion.section(u'\n', 0, 0).simplified();
    }
    return l;
}
