/*
 * Draws the readout panel from a model that reports the two gate switches and gives caption texts.
 * Show() picks a page from the switches, and Redraw() checks the page against the switches again
 * before it writes that page's captions into the cells. Redraw() remembers the texts it last drew
 * and draws nothing when they have not changed. A resize rebuilds the cell picture and clears that
 * memory.
 */
#include "screens/ui/CMeasGrid.h"

#include "model/ParamId.h"
#include "platform/NumberFormat.h"
#include "screens/ui/PainterFonts.h"

#include <QPainter>

#include <cstring>

namespace torvo
{

namespace
{

constexpr ParamId kSwitchA = ParamId::aSwitch;
constexpr ParamId kSwitchB = ParamId::bSwitch;

} // namespace

CMeasGrid::CMeasGrid(QWidget* parent) : QWidget(parent), m_font(PainterFont(this, 20, true))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_layout = ComputeMeasGridLayout(width(), height());
}

bool CMeasGrid::GateOn(ParamId switchParam) const
{
    // Without a model both gates count as off; otherwise the switch value is rounded, and any
    // non-zero result means on.
    return m_model && RoundToInt32(m_model->GetParamValue(switchParam)) != 0;
}

void CMeasGrid::Show()
{
    m_page = MeasGridShowPage(GateOn(kSwitchA), GateOn(kSwitchB));
    m_enabled = true;
    Redraw();
}

void CMeasGrid::Hide()
{
    m_enabled = false;
    Redraw();
}

void CMeasGrid::Redraw()
{
    if (m_enabled)
        m_page = MeasGridValidatePage(m_page, GateOn(kSwitchA), GateOn(kSwitchB));
    const bool visible = isVisible();
    // An enabled panel that is not visible keeps its old picture. A disabled one still clears its
    // cells, so the picture is empty when the panel shows again.
    if (m_enabled && !visible)
        return;
    // The captions the cells show now (none while hidden or without a page).
    const bool withTexts = visible && m_enabled && m_page >= 0 && m_model && !m_work.isNull();
    std::array<QString, 6> texts;
    if (withTexts)
        for (int cell = 0; cell < 6; ++cell) {
            const int caption = MeasGridCaption(m_page, cell);
            if (caption >= 0)
                texts[static_cast<size_t>(cell)] = QString::fromStdU16String(m_model->GetCaption(caption));
        }
    // The tick redraws the panel ten times a second; most of those times nothing in it changed.
    if (m_workValid && withTexts == m_workHasTexts && texts == m_workTexts)
        return;
    // Restores the empty cells byte for byte. Both pictures come from the same resize, so they
    // have the same format and size, and the size check covers the null picture.
    if (!m_work.isNull() && m_work.size() == m_background.size())
        std::memcpy(m_work.bits(), m_background.constBits(), static_cast<size_t>(m_work.sizeInBytes()));
    if (withTexts) {
        QPainter p(&m_work);
        p.setFont(m_font);
        p.setPen(Qt::white);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        for (int cell = 0; cell < 6; ++cell) {
            const QString& text = texts[static_cast<size_t>(cell)];
            if (text.isEmpty())
                continue;
            const ClipRect& c = m_layout.cells[static_cast<size_t>(cell)];
            const QRect r(c.left, c.top, c.right - c.left, c.bottom - c.top);
            // The clip keeps a long caption inside its cell.
            p.setClipRect(r);
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }
    m_workValid = true;
    m_workHasTexts = withTexts;
    m_workTexts = std::move(texts);
    if (visible)
        update();
}

int CMeasGrid::NextPage()
{
    const int next = MeasGridNextPage(m_page, GateOn(kSwitchA), GateOn(kSwitchB));
    // The panel redraws only when the page changes; the page is returned either way.
    if (next != m_page) {
        m_page = next;
        Redraw();
    }
    return m_page;
}

void CMeasGrid::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_layout = ComputeMeasGridLayout(width(), height());
    m_background = QImage(m_layout.width, m_layout.height, QImage::Format_RGB32);
    m_background.fill(Qt::white);
    {
        QPainter p(&m_background);
        for (const ClipRect& c : m_layout.cells)
            if (!c.Empty())
                p.fillRect(QRect(c.left, c.top, c.right - c.left, c.bottom - c.top), Qt::black);
    }
    m_work = m_background.copy();
    // Forces the next Redraw() to draw even though the texts have not changed.
    m_workValid = false;
    Redraw();
}

void CMeasGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_work);
}

} // namespace torvo
