#pragma once
// The operating program as a process: start-up, the modal main window, and shut-down.
#include <QString>
#include <QStringList>

class CVeloraM1App
{
  public:
    // Runs the program; the process's exit status. 0 also when another copy runs already.
    int InitInstance(const QStringList& arguments);

    // Folder for the operator's set-up files; starts as the data folder.
    const QString& LastSetupFolder() const { return m_lastSetupFolder; }
    const QString& DefaultPrinterName() const { return m_defaultPrinterName; }
    const QString& DataFolder() const { return m_dataFolder; }

  private:
    QString m_lastSetupFolder;
    QString m_defaultPrinterName;
    QString m_dataFolder;
};
