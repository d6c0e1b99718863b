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
        for (int n = 140 + int(::getpid() % 60); n < 300; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            m_server.start(xvfb, {QString(":%1").arg(n), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
            if (!m_server.waitForStarted(5000))
                return false;
            WaitUntil([&] { return fs::exists(socket) || m_server.state() == QProcess::NotRunning; }, 10000);
            if (m_server.state() == QProcess::Running && fs::exists(socket)) {
                name = QString(":%1").arg(n);
                return true;
            }
            Stop(m_server); // another one took that number first
        }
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
