#pragma once

#include <QString>

// Trims blanks (space separators) and tabs at both ends, and nothing else: line breaks stay,
// unlike QString::trimmed().
QString trimSpacesAndTabs(const QString &text);
