/*
 * Loads Qt's Spanish catalogue and installs it in the application, which does not own the
 * translator: the caller must keep the returned pointer.
 */
#include "app/TraduccionQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>

std::unique_ptr<QTranslator> InstalaTraduccionDeQt() {
    auto traduccion = std::make_unique<QTranslator>();
    if (!traduccion->load(QStringLiteral("qtbase_es"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(traduccion.get()))
        return nullptr;
    return traduccion;
}
