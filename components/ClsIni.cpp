#include "components/ClsIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// The INI file is written on Windows, where names ignore case: an exact match first, then
// the first entry of the folder whose name matches without regard to case.
QString BuscaEnCarpeta(const QString& carpeta, const QString& nombre) {
    const QDir dir(carpeta);
    const QFileInfo exacto(dir.filePath(nombre));
    if (exacto.isFile()) return exacto.absoluteFilePath();
    // Sorted by name, so that when several entries differ only in case the choice does not depend
    // on the order the file system lists them.
    const QStringList entradas = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& entrada : entradas)
        if (entrada.compare(nombre, Qt::CaseInsensitive) == 0) return dir.absoluteFilePath(entrada);
    return {};
}

// UTF-8 when the file says so with a BOM and really is; otherwise the ANSI code page, which
// decodes any byte.
QString DecodificaIni(const QByteArray& contenido, PaginaDeCodigos pagina) {
    static const QByteArray bom("\xEF\xBB\xBF");
    if (!contenido.startsWith(bom)) return DesdeTextoAnsi(contenido, pagina);
    const QByteArray resto = contenido.mid(bom.size());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString texto = utf8.decode(resto);
    // The fallback decodes the bytes after the BOM, so the mark never shows up as stray characters
    // before the first line.
    return utf8.hasError() ? DesdeTextoAnsi(resto, pagina) : texto;
}

bool MismoNombre(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString ClsIni::UbicaArchivo(const QString& archivo) const {
    if (archivo.isEmpty()) return {};
    if (archivo.contains(u'/')) {
        const QFileInfo info(archivo);
        return info.isFile() ? info.absoluteFilePath() : QString();
    }
    for (const QString& carpeta : {carpeta_, configuracion_}) {
        if (carpeta.isEmpty()) continue;
        const QString hallado = BuscaEnCarpeta(carpeta, archivo);
        if (!hallado.isEmpty()) return hallado;
    }
    return BuscaEnCarpeta(QDir::currentPath(), archivo);
}

// Sets valor only when it returns true; otherwise the caller's text stays as it was.
bool ClsIni::BuscaEnTexto(const QByteArray& contenido, const QString& seccion, const QString& clave,
                          QString& valor, PaginaDeCodigos pagina) {
    const QString texto = DecodificaIni(contenido, pagina);
    const QString seccionBuscada = seccion.trimmed();
    const QString claveBuscada = clave.trimmed();
    const QStringView todo(texto);
    bool enSeccion = false;
    qsizetype inicio = 0;
    // The "<=" together with fin + 1 ends the loop after a last line without a newline: for "a=1"
    // fin is 3, inicio becomes 4 and exceeds the size.
    while (inicio <= todo.size()) {
        qsizetype fin = todo.indexOf(u'\n', inicio);
        if (fin < 0) fin = todo.size();
        // Trimming also removes the "\r" of Windows line ends.
        const QStringView linea = todo.mid(inicio, fin - inicio).trimmed();
        inicio = fin + 1;
        if (linea.isEmpty() || linea.front() == u';' || linea.front() == u'#') continue;
        if (linea.front() == u'[') {
            const qsizetype cierre = linea.indexOf(u']');
            // For "[Red]" cierre is 4 and mid(1, 3) gives "Red"; without a "]" the rest of the
            // line is the name.
            const QStringView nombre = linea.mid(1, cierre < 0 ? -1 : cierre - 1).trimmed();
            enSeccion = MismoNombre(nombre, seccionBuscada);
            continue;
        }
        if (!enSeccion) continue;
        const qsizetype igual = linea.indexOf(u'=');
        if (igual < 0 || !MismoNombre(linea.left(igual).trimmed(), claveBuscada)) continue;
        // Only the first "=" separates, so "clave=a=b" gives "a=b". Quotes and any ";" inside the
        // value are kept.
        valor = linea.mid(igual + 1).trimmed().toString();
        return true;
    }
    return false;
}

QString ClsIni::LeeIni(const QString& archivo, const QString& seccion, const QString& clave,
                       const QVariant& defecto) const {
    const QString porDefecto = defecto.isNull() ? QStringLiteral("") : defecto.toString();
    const QString ruta = UbicaArchivo(archivo);
    if (ruta.isEmpty()) return porDefecto;
    QFile file(ruta);
    if (!file.open(QIODevice::ReadOnly)) return porDefecto;
    QString valor;
    return BuscaEnTexto(file.readAll(), seccion, clave, valor, pagina_) ? valor : porDefecto;
}
