#pragma once
// An X server of a test's own, for the clicks that only a window system delivers, and xdotool to
// find windows and click.
#include "ProgramRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace e2e
{

class VirtualDisplay
{
  public:
    ~VirtualDisplay() { Stop(m_server); }
    // False when Xvfb is missing or no display could be had.
    bool Start()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return false;
        // Xvfb takes a free display number itself, settled by its lock file when another test's
        // server starts at the same moment, and writes it once it accepts connections.
        m_server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!m_server.waitForStarted(5000))
            return false;
        QByteArray said;
        WaitUntil(
            [&] {
                said += m_server.readAllStandardOutput();
                return said.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            10000);
        bool isNumber = false;
        const int n = said.trimmed().toInt(&isNumber);
        if (m_server.state() == QProcess::Running && isNumber) {
            name = QString(":%1").arg(n);
            return true;
        }
        Stop(m_server);
        return false;
    }
    // Runs xdotool with `args`; its output.
    QString Tool(const QStringList& args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    // The visible windows titled `title`, by id, with where they lie on the screen.
    std::vector<std::pair<QString, QRect>> Windows(const QString& title) const
    {
        std::vector<std::pair<QString, QRect>> out;
        const QStringList ids =
            Tool({"search", "--onlyvisible", "--name", "^" + title + "$"}).split('\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            QRect r;
            for (const QString& line : Tool({"getwindowgeometry", "--shell", id}).split('\n')) {
                const int v = line.section('=', 1).toInt();
                if (line.startsWith("X="))
                    r.moveLeft(v);
                else if (line.startsWith("Y="))
                    r.moveTop(v);
                else if (line.startsWith("WIDTH="))
                    r.setWidth(v);
                else if (line.startsWith("HEIGHT="))
                    r.setHeight(v);
            }
            out.emplace_back(id, r);
        }
        return out;
    }

    QString name;

  private:
    QProcess m_server;
};

} // namespace e2e
