#pragma once

#include <QList>

// The password of the parameter string, overwritten in the process's own argument memory once
// the front-end has read it: every user of the machine can read a process's arguments (ps,
// /proc/PID/cmdline) for as long as it runs. Each byte of the value of every "@Password" key
// (letter case ignored), up to its ";" or the end of the string, becomes "x", except its
// equals signs; the rest of the command line stays as it was.
namespace PasswordEnArgumentos {

/// argv: the program's arguments; indices: those of argv (counted with the program's name
/// as 0) that make the parameter string, in order, joined by one space. Returns the number
/// of bytes overwritten.
qsizetype Oculta(char** argv, const QList<qsizetype>& indices);

}  // namespace PasswordEnArgumentos
