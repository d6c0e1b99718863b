#include "torvo/ui/pages/CProgressChild.h"

#include "link/DataLoggerLayout.h"
#include "link/InstrumentFileService.h"
#include "platform/qt/MessageEvent.h"
#include "shell/TransferMessages.h"
#include "shell/WindowMessages.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace
{

constexpr QSize kSize{360, 110};

// Repaints and posted messages go through; the operator's keys and clicks, and the remote peer's
// socket, wait until the transfer has finished.
void PumpWithoutInput()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

} // namespace

CProgressChild::CProgressChild(QWidget* page, int mode, int pendingLayout, DataLoggerTransfer* loggers)
    : QWidget(page), m_mode(mode), m_pendingLayout(pendingLayout), m_loggers(loggers)
{
    setObjectName(QStringLiteral("progressChild"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(228, 240, 255));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    // Centred over the page's client area, keeping its size.
    const QSize area = page ? page->size() : kSize;
    setGeometry((area.width() - kSize.width()) / 2, (area.height() - kSize.height()) / 2, kSize.width(),
                kSize.height());

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("progressCaption"));
    m_caption->setFont(controls::ControlFont(this, 0, 10, controls::kFontBold));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setGeometry(10, 12, kSize.width() - 20, 36);
    m_caption->setText(
        mode == ModeTransfer
            ? LanguageText(this, 174, QStringLiteral("Transferring data, please wait..."))
            : LanguageText(this, 167, QStringLiteral("Preparing Data Logger File. Please wait...")));

    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(20, 60, kSize.width() - 40, 24);

    if (m_loggers)
        m_previousPump = m_loggers->SetTransferPump(&PumpWithoutInput);
    show();
}

CProgressChild::~CProgressChild()
{
    if (m_loggers)
        m_loggers->SetTransferPump(std::move(m_previousPump));
}

TransferCallback CProgressChild::Reporter()
{
    return torvo::PostTransferMessages(this);
}

int CProgressChild::Position() const
{
    return m_bar->value();
}

QString CProgressChild::Caption() const
{
    return m_caption->text();
}

bool CProgressChild::PostMessage(uint32_t code, uintptr_t wParam, intptr_t lParam)
{
    return torvo::PostWindowMessage(this, {code, wParam, lParam});
}

intptr_t CProgressChild::SendMessage(uint32_t code, uintptr_t wParam, intptr_t lParam)
{
    return Handle({code, wParam, lParam});
}

bool CProgressChild::event(QEvent* e)
{
    if (e->type() == torvo::MessageEvent::Type()) {
        Handle(static_cast<torvo::MessageEvent*>(e)->Message());
        return true;
    }
    return QWidget::event(e);
}

intptr_t CProgressChild::Handle(const torvo::WindowMessage& m)
{
    if (m.code == WM_TRANSFER_PROGRESS)
        return OnProgress(m.wParam);
    if (m.code == WM_TRANSFER_DONE)
        return OnTransferDone(m.wParam, m.lParam);
    return 0;
}

intptr_t CProgressChild::OnProgress(uintptr_t percent)
{
    if (int(percent) != m_bar->value())
        m_bar->setValue(int(std::min<uintptr_t>(percent, 100)));
    return 0;
}

intptr_t CProgressChild::OnTransferDone(uintptr_t percent, intptr_t outcome)
{
    // A transfer's page goes on by itself once the transfer call has returned.
    if (m_mode == ModeTransfer)
        return 0;
    OnProgress(percent);
    if (outcome != DataLogger::kTransferComplete)
        m_failed = true;
    else
        ++m_completed;
    const int pending = m_pendingLayout;
    m_pendingLayout = 0;
    if (pending != 0 && !m_failed) {
        if (!m_loggers) {
            m_failed = true;
        } else {
            // Its own WM_TRANSFER_DONE comes back here and ends the chain.
            m_bar->setValue(0);
            m_loggers->FormatDataLogger(MeasuringFamily::Corrosion, pending, Reporter());
            return 0;
        }
    }
    // A format that fell short is reported to the page, with how many formats of the chain
    // succeeded, so that it can tell the operator which logger failed.
    if (QWidget* page = parentWidget())
        torvo::PostWindowMessage(
            page, {WM_PROGRESS_DONE,
                   uintptr_t(m_failed ? DataLogger::kTransferFailed : DataLogger::kTransferComplete),
                   intptr_t(m_completed)});
    return 0;
}
