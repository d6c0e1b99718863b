/*
 * Draws the menu bar: one caption per cell in a black picture, with the selected cell filled by a
 * yellow-to-olive gradient and its caption in black. The picture and the cell rectangles are
 * rebuilt whenever the control is resized. A left click on another cell goes through
 * SetSelection(), which repaints, tells the current model's binding which page to show and emits a
 * message. Language texts are read only once, in the constructor.
 */
#include "screens/ui/CMenuControl.h"

#include "model/IModelParts.h"
#include "model/IModelSource.h"
#include "model/ModelBinding.h"
#include "shell/CLDBReader.h"
#include "shell/WindowMessages.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlPainting.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace
{

constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kOlive = 0xFFA0A000;
constexpr QRgb kBlack = 0xFF000000;

} // namespace

CMenuControl::CMenuControl(const IModelSource& models, const torvo::CLDBReader& language, QWidget* parent)
    : QWidget(parent), m_models(models)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    // The buffer covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int n : torvo::kMenuCaptionTexts)
        m_captions << QString::fromStdU16String(language.GetText(n, true));
    // The constructor paints into the buffer without repainting; the first paint event shows it.
    Rebuild();
    PaintBuffer(false);
}

CMenuControl::~CMenuControl() = default;

QFont CMenuControl::CaptionFont() const
{
    // Em size in pixels; our pictures are 96 dpi, so points are pixels x 72 / 96.
    const double pixels = torvo::MenuFontPixels(height());
    return controls::ControlFont(this, 0, float(pixels * 72.0 / 96.0), controls::kFontBold);
}

void CMenuControl::SetSelection(int cell)
{
    // Any number that is not a menu cell is ignored and leaves the selection as it was.
    if (!torvo::IsMenuCell(cell))
        return;
    m_selected = cell;
    PaintBuffer(true);
    // The page changes only when a model is present, but the message is sent in either case.
    if (IModelParts* model = m_models.CurrentModel())
        model->Binding().ShowPage(cell);
    emit Message(WM_MENU_CELL_SELECTED, 0, 0);
}

void CMenuControl::Rebuild()
{
    m_buffer = controls::NewImage(size());
    m_cells = torvo::ComputeMenuCells(width(), height());
}

void CMenuControl::PaintBuffer(bool show)
{
    if (!m_buffer.isNull()) {
        // Records whether any caption had to be cut on this pass.
        m_textCut = false;
        m_buffer.fill(kBlack);
        QPainter painter(&m_buffer);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const QFont font = CaptionFont();
        const QFontMetricsF metrics(font, &m_buffer);
        painter.setFont(font);
        for (int i = 0; i < torvo::kMenuCellCount; ++i) {
            const torvo::ClipRect& c = m_cells[size_t(i)];
            const QRect cell(c.left, c.top, c.right - c.left, c.bottom - c.top);
            const QRectF text(cell.left() + 2, cell.top(), cell.width() - 4, cell.height());
            QRgb ink = kYellow;
            if (i == m_selected) {
                // The gradient starts one pixel above the cell's top edge.
                QLinearGradient gradient(QPointF(c.left, c.top - 1), QPointF(c.left, c.bottom));
                gradient.setColorAt(0, QColor::fromRgba(kYellow));
                gradient.setColorAt(1, QColor::fromRgba(kOlive));
                painter.fillRect(cell, gradient);
                ink = kBlack;
            }
            // The text area is 2 pixels narrower on each side, so a cell 4 pixels wide or less
            // gets no text.
            if (text.width() <= 0 || text.height() <= 0)
                continue;
            // One line, cut with an ellipsis where it does not fit.
            const QString shown = metrics.elidedText(m_captions.value(i), Qt::ElideRight, text.width());
            if (shown != m_captions.value(i))
                m_textCut = true;
            painter.setPen(QColor::fromRgba(ink));
            painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, shown);
        }
    }
    if (show)
        repaint();
}

void CMenuControl::paintEvent(QPaintEvent*)
{
    if (m_buffer.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_buffer);
}

void CMenuControl::resizeEvent(QResizeEvent*)
{
    Rebuild();
    PaintBuffer(true);
}

void CMenuControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        const int cell = torvo::MenuCellAt(m_cells, at.x(), at.y());
        // A click on the selected cell or outside every cell changes nothing.
        if (cell >= 0 && cell != m_selected)
            SetSelection(cell);
    }
    // The press ends here; the panel beneath does not see it.
    event->accept();
}
