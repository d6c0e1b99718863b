/*
 * Supplies the viewer's icons. The instrument and sort-arrow icons are painted in code onto
 * transparent pixmaps at 16 and 32 pixels. The folder, drive and file icons are loaded from
 * resource PNGs at the same two sizes. The resource icons are built once in function-local statics
 * and then returned as copies, while the painted ones are redrawn on each call.
 */
#include "viewer/ui/ViewerIcons.h"

#include <QPainter>
#include <QPixmap>

namespace
{

// A hand-held instrument: a dark case, a blue screen with a green echo trace, two keys.
QPixmap DrawInstrument(int size, bool withTrace)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 32-unit drawing grid onto the pixmap, so one set of coordinates serves every size:
    // at size 16 the factor is 0.5.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(40, 40, 48), 1.2));
    p.setBrush(QColor(70, 74, 88));
    p.drawRoundedRect(QRectF(4, 2, 24, 28), 3, 3);
    p.setBrush(QColor(20, 60, 140));
    p.drawRect(QRectF(7, 5, 18, 13));
    if (withTrace) {
        p.setPen(QPen(QColor(90, 240, 90), 1.2));
        const QPointF trace[] = {{8, 16},  {11, 16}, {12, 7},  {13, 16},
                                 {18, 16}, {19, 11}, {20, 16}, {24, 16}};
        p.drawPolyline(trace, 8);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(228, 240, 255));
    p.drawEllipse(QRectF(9, 21, 5, 5));
    p.drawEllipse(QRectF(18, 21, 5, 5));
    return pm;
}

// A small grey triangle for a column heading, pointing up or down.
QPixmap DrawSortArrow(int size, bool up)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Same idea on a 16-unit grid: at size 32 each unit becomes 2 pixels.
    p.scale(size / 16.0, size / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 96, 104));
    const QPointF upward[] = {{8, 4}, {13, 11}, {3, 11}};
    const QPointF downward[] = {{3, 5}, {13, 5}, {8, 12}};
    p.drawPolygon(up ? upward : downward, 3);
    return pm;
}

// Adds one file per size under the name pattern, e.g. "folder" gives ":/viewer/folder-16.png" and
// ":/viewer/folder-32.png".
QIcon FromResources(const char* name)
{
    QIcon icon;
    for (const int size : {16, 32})
        icon.addFile(QStringLiteral(":/viewer/%1-%2.png").arg(QLatin1String(name)).arg(size),
                     QSize(size, size));
    return icon;
}

} // namespace

namespace ViewerIcons
{

QIcon Folder()
{
    // Built on the first call only; later calls return copies of the same icon.
    static const QIcon icon = FromResources("folder");
    return icon;
}

QIcon HomeFolder()
{
    static const QIcon icon = FromResources("home");
    return icon;
}

QIcon Drive()
{
    static const QIcon icon = FromResources("drive");
    return icon;
}

QIcon File()
{
    static const QIcon icon = FromResources("file");
    return icon;
}

QIcon Document()
{
    static const QIcon icon = FromResources("document");
    return icon;
}

QIcon Program()
{
    // The program shows itself as the instrument it serves.
    return Instrument();
}

QIcon SortArrow(bool up)
{
    QIcon icon;
    icon.addPixmap(DrawSortArrow(16, up));
    icon.addPixmap(DrawSortArrow(32, up));
    return icon;
}

// Not cached, unlike the resource icons: both pixmaps are painted again on every call.
QIcon Instrument()
{
    QIcon icon;
    icon.addPixmap(DrawInstrument(16, true));
    icon.addPixmap(DrawInstrument(32, true));
    return icon;
}

} // namespace ViewerIcons
