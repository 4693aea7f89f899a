/*
 * Runs the callback once now, then on every AppSettings change until context is destroyed.
 */
#include "ui/kit/Retranslate.h"

#include "model/AppSettings.h"

void Retranslate::bind(QObject *context, std::function<void()> retranslate)
{
    retranslate();
    QObject::connect(&AppSettings::shared(), &AppSettings::changed, context, std::move(retranslate));
}
