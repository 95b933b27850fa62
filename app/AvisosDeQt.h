#pragma once

// The toolkit's own warnings that a run without a window has no use for: "QStandardPaths:
// XDG_RUNTIME_DIR not set, defaulting to ..." and its kin about the runtime folder, which
// cron's environment (no session, no XDG_RUNTIME_DIR) brings on every run and mails to the
// administrator. Every other message of the toolkit passes as before.
namespace AvisosDeQt {

/// Drops those warnings from here on.
void CallaCarpetaDeEjecucion();
/// Lets them through again.
void Restablece();

}  // namespace AvisosDeQt
