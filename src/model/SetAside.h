#pragma once

#include <QString>

#include <optional>

// Moves the file `name` in the open folder `folder` out of the way of the next save, to
// "<name>.<why>-<UTC time it was last written>" (with "-2", "-3", ... when that name is taken),
// never over another file. The name it took, or nothing when the file stays where it is.
std::optional<QString> setAside(int folder, const char *name, const QString &why);
