#pragma once
// Small helpers for the owner-drawn control tests: one application object, the program's texts,
// synthetic mouse presses, short event-loop waits and ink bounding boxes of rendered pictures.
#include "shell/CLDBReader.h"
#include "shell/ui/ControlEnvironment.h"
#include "support/BinDir.h"
#include "support/TestLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>

// Text n of the language that tests load into the shared database (the one their windows are
// given), or `fallback` when it is empty: what a window shows for LoadedText(owner, n, fallback).
inline QString LoadedText(int n, const QString& fallback = {})
{
    const std::u16string& text = torvo::LanguageDb().GetText(n);
    return text.empty() ? fallback : QString::fromStdU16String(text);
}

// For a window built alone: the environment that gives it that language.
inline const controls::ControlEnvironment& LoadedLanguage()
{
    static const controls::ControlEnvironment environment{&torvo::LanguageDb(), {}, nullptr};
    return environment;
}

namespace controls_test
{

inline void EnsureApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: widgets of later tests need it.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// The program's own language file, so texts read as the operator sees them.
inline void LoadProgramLanguage()
{
    const std::string path = torvo::test::BinDir() + "/Torvo.vlg";
    ASSERT_TRUE(torvo::LanguageDb().Load(path)) << path;
    torvo::LanguageDb().SelectLanguage(torvo::LanguageDb().LanguageName(0));
}

// First member of a fixture whose widgets are members: the application exists before them.
struct AppFirst {
    AppFirst() { EnsureApp(); }
};

inline void SendMouse(QWidget& w, QEvent::Type type, QPoint at = QPoint(5, 5))
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
inline void Press(QWidget& w, QPoint at = QPoint(5, 5))
{
    SendMouse(w, QEvent::MouseButtonPress, at);
}
inline void Release(QWidget& w, QPoint at = QPoint(5, 5))
{
    SendMouse(w, QEvent::MouseButtonRelease, at);
}
inline void Click(QWidget& w, QPoint at = QPoint(5, 5))
{
    Press(w, at);
    Release(w, at);
}

// Runs the event loop until `done` holds or `ms` pass; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Delivers what has been posted, deferred deletions included.
inline void Pump()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Runs the event loop for `ms` milliseconds.
inline void Pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Bounding box of the pixels inside `region` whose colour is not `background`.
inline QRect InkBounds(const QImage& image, const QRect& region, QRgb background)
{
    QRect box;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) != (background | 0xFF000000u))
                box |= QRect(x, y, 1, 1);
    return box;
}

inline bool HasColour(const QImage& image, QRgb colour, const QRect& region = QRect())
{
    const QRect r = region.isNull() ? image.rect() : region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u))
                return true;
    return false;
}

inline int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u))
                ++n;
    return n;
}

inline QRgb Rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

// What a widget shows on screen (its paint), as an image.
inline QImage Shown(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace controls_test
