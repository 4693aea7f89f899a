#pragma once

#include <QObject>
#include <QString>
#include <QTranslator>

// Qt's own texts (context menus of text fields, file dialogs, standard buttons) in the interface
// language, switched whenever the language changes. Our own texts come from L10n; these are the
// ones Qt brings, from Debian's Qt translations.
class QtTranslations : public QObject
{
    Q_OBJECT

public:
    explicit QtTranslations(QObject *parent = nullptr);
    ~QtTranslations() override;

    // The language whose translation is installed: "de", or empty for Qt's built-in English.
    QString installedLanguage() const { return m_language; }

private:
    void update();

    QTranslator m_translator;
    QString m_language;
};
