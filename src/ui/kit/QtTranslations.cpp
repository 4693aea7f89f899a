/*
 * Keeps Qt's qtbase translator in step with the interface language. update runs at construction
 * and after each settings change. It swaps the translator only when the wanted language differs
 * from the installed one.
 */
#include "ui/kit/QtTranslations.h"

#include "model/L10n.h"
#include "ui/kit/Retranslate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

QtTranslations::QtTranslations(QObject *parent) : QObject(parent)
{
    Retranslate::bind(this, [this] { update(); });
}

QtTranslations::~QtTranslations()
{
    QCoreApplication::removeTranslator(&m_translator);
}

void QtTranslations::update()
{
    const QString wanted = L10n::isGerman() ? QStringLiteral("de") : QString();
    if (wanted == m_language)
        return;
    QCoreApplication::removeTranslator(&m_translator);
    // Cleared first, so a failed load or install leaves it empty, matching no translator
    // installed.
    m_language.clear();
    // Without the translations installed Qt's texts stay English, as in English mode.
    if (!wanted.isEmpty()
        && m_translator.load(QLocale(wanted), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(&m_translator))
        m_language = wanted;
}
