#pragma once

// The standard streams as the program was given them. One that was closed is opened on
// /dev/null before anything else is opened, so that no file the program opens (the database,
// the run log) takes its number and receives what is printed there.
namespace Descriptores {

/// Call first in main.
void Protege();
/// Standard output was closed when the program started.
bool SalidaCerrada();

}  // namespace Descriptores
