#pragma once

#include <QTranslator>
#include <memory>

// Qt's own Spanish catalogue (qtbase_es, from the system's Qt translations), installed in the
// application whatever the desktop's language: the program speaks Spanish only, so the
// standard buttons of its boxes read as on a Spanish desktop ("Reintentar", "Aceptar").
// Removed from the application when the returned object goes; null, and nothing installed,
// when the catalogue is not there (the buttons then keep Qt's English).
std::unique_ptr<QTranslator> InstalaTraduccionDeQt();
