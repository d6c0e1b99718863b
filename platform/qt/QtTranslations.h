#pragma once
// Qt's own texts (file dialogs, standard buttons, key names such as "Ctrl") in the operator's
// language. Our language files name a language by its own name ("Deutsch"); Qt's translations are
// found by locale, so the name is matched against the names the locales give themselves.
#include <QLocale>
#include <QString>

#include <memory>

class QTranslator;

namespace torvo
{

class QtTranslations
{
  public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Installs Qt's translations for the language called `languageName` on the application in place
    // of those of an earlier call (which are removed either way). A name no locale carries, or a
    // language Qt has no translation for, leaves Qt's English texts: false.
    bool Apply(const QString& languageName);
    // The folder Qt's translations are read from (the Qt installation's).
    static QString Folder();

    // The locale whose language is called `name`, in its own words or in English, ignoring case;
    // the C locale when there is none.
    static QLocale LocaleOfLanguage(const QString& name);

  private:
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace torvo
