/*
 * A frameless tool window with a centred label above a bar running from 0 to 100. The caller
 * creates it over a widget, feeds percents to OnLoadProgress, and can read Percent and Text back.
 */
#include "plugin/ui/CProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CProgressDlg::CProgressDlg(QWidget* over, const QString& text, const QFont& font)
    : QWidget(over, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(text, this);
    m_text->setFont(font);
    m_text->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    setFixedSize(360, 90);
    // Sized first, so rect().center() is the centre of the final 360 by 90 box and lands on the
    // centre of `over`.
    if (over)
        move(over->mapToGlobal(over->rect().center()) - rect().center());
}

void CProgressDlg::OnLoadProgress(int percent)
{
    m_bar->setValue(percent);
}

int CProgressDlg::Percent() const
{
    return m_bar->value();
}

QString CProgressDlg::Text() const
{
    return m_text->text();
}
