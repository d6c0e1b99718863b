// The DGS view of the flaw-detection screen: the probe and reflector lists, the four DGS parameter
// controls, the two reference buttons and "Modify", "Apply" and "Close" in place of the lower part
// of the screen, while the A-scan above stays live and shows the DGS curves.
#include "model/CKamsel.h"
#include "model/ui/CParamControl.h"
#include "screens/DgsBlockCaption.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CTorvoDlg.h"
#include "screens/ui/DgsComboList.h"
#include "shell/CLDBReader.h"
#include "shell/controls/CLargeButton.h"
#include "shell/controls/CSmallButton.h"
#include "shell/ui/ShowMessage.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>

namespace
{

QString Text(int n)
{
    return QString::fromStdU16String(torvo::LanguageDb().GetText(n, true));
}

constexpr int kGain = 4;
const QSize kReferencePicture(150, 200);

// A reference button's face: a sketch of the block (or the plate) and the lines of text under it,
// black on white (white is transparent on the button).
QImage ReferencePicture(const QStringList& lines, int points, bool disabled, bool plate)
{
    QImage image(kReferencePicture, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = disabled ? QColor(128, 128, 128) : QColor(0, 0, 0);
    p.setPen(QPen(ink, 2));
    if (plate) {
        p.drawRect(15, 40, 120, 30);   // the plate
        p.drawRect(60, 22, 30, 18);    // the probe on it
    } else {
        p.drawRect(20, 30, 110, 40);   // the block
        p.drawArc(40, 10, 70, 60, 0, 180 * 16);
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPointSizeF(points);
    p.setFont(font);
    p.setPen(ink);
    const QRect textArea(0, 80, kReferencePicture.width(), kReferencePicture.height() - 80);
    p.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap, lines.join(QLatin1Char('\n')));
    return image;
}

} // namespace

void CTorvoDlg::LayoutDgsView()
{
    m_dgsProbeHeading = MakeStatic({10, 392, 190, 16}, 11, false);
    m_dgsProbeHeading->setText(Text(152));
    m_dgsProbes = new QComboBox(this);
    m_dgsProbes->setGeometry(10, 408, 190, 26);
    m_dgsDiaHeading = MakeStatic({10, 436, 190, 16}, 11, false);
    m_dgsDiaHeading->setText(Text(191));
    m_dgsDiameters = new QComboBox(this);
    m_dgsDiameters->setGeometry(10, 452, 190, 26);
    for (QComboBox* box : {m_dgsProbes, m_dgsDiameters}) {
        QFont font = box->font();
        font.setPointSize(10);
        box->setFont(font);
        box->hide();
    }
    m_dgsProbeList = std::make_unique<DgsComboList>(m_dgsProbes);
    m_dgsDiameterList = std::make_unique<DgsComboList>(m_dgsDiameters);
    connect(m_dgsProbes, &QComboBox::currentIndexChanged, this, [this] { OnDgsProbeSelected(); });
    connect(m_dgsDiameters, &QComboBox::currentIndexChanged, this, [this] { OnDgsDiameterSelected(); });

    const int ids[4] = {1052, 1038, 1039, 1040};
    for (int i = 0; i < 4; ++i) {
        auto* control = new CParamControl(this);
        control->Create(QRect(220, 412 + 40 * i, 250, 40), ids[i]);
        control->SetSlot(5);
        control->hide();
        m_dgsControls[static_cast<size_t>(i)] = control;
    }

    const struct {
        CSmallButton** button;
        int id, text, top;
    } small[] = {{&m_dgsModify, 1045, 177, 482}, {&m_dgsApply, 1046, 178, 520}, {&m_dgsClose, 1047, 179, 558}};
    for (const auto& s : small) {
        auto* b = new CSmallButton(this);
        b->SetControlId(s.id);
        b->setGeometry(50, s.top, 110, 36);
        b->SetFontSize(11);
        b->setText(Text(s.text));
        b->hide();
        *s.button = b;
    }
    connect(m_dgsModify, &CSmallButton::clicked, this, &CTorvoDlg::OnDgsModify);
    connect(m_dgsApply, &CSmallButton::clicked, this, &CTorvoDlg::OnDgsApply);
    connect(m_dgsClose, &CSmallButton::clicked, this, &CTorvoDlg::OnDgsClose);

    m_dgsBlock = new CLargeButton(this);
    m_dgsBlock->SetControlId(1000);
    m_dgsBlock->setGeometry(480, 392, 150, 200);
    m_dgsBackwall = new CLargeButton(this);
    m_dgsBackwall->SetControlId(1001);
    m_dgsBackwall->setGeometry(640, 392, 150, 200);
    for (CLargeButton* b : {m_dgsBlock, m_dgsBackwall})
        b->hide();
    connect(m_dgsBlock, &CLargeButton::clicked, this, &CTorvoDlg::OnDgsEquivalentReference);
    connect(m_dgsBackwall, &CLargeButton::clicked, this, &CTorvoDlg::OnDgsBackwallReference);

    if (m_model) {
        m_model->FillDGSCombos(m_dgsProbeList.get(), m_dgsDiameterList.get());
        for (int i = 0; i < 4; ++i)
            m_model->SetDedicatedControl(m_dgsControls[static_cast<size_t>(i)], i);
    }
}

void CTorvoDlg::DetachDgsView()
{
    if (!m_model || m_mode != 0)
        return;
    for (int i = 0; i < 4; ++i)
        m_model->SetDedicatedControl(nullptr, i);
    m_model->FillDGSCombos(nullptr, nullptr);
}

QList<QWidget*> CTorvoDlg::MeasuringWidgets() const
{
    QList<QWidget*> widgets{m_save, m_open, m_back, m_freeze, m_readout, m_leds[0], m_leds[1]};
    for (QLabel* key : {m_panelSwitch, m_panelPage})
        if (key)
            widgets.append(key);
    return widgets;
}

QList<QWidget*> CTorvoDlg::DgsWidgets() const
{
    QList<QWidget*> widgets{m_dgsProbeHeading, m_dgsProbes, m_dgsDiaHeading, m_dgsDiameters, m_dgsModify,
                            m_dgsApply,        m_dgsClose,  m_dgsBlock,      m_dgsBackwall};
    for (CParamControl* c : m_dgsControls)
        widgets.append(c);
    return widgets;
}

void CTorvoDlg::EnterDgsView()
{
    if (!m_model || m_mode != 0 || m_dgsView || !m_dgsProbes)
        return;
    for (QWidget* w : MeasuringWidgets())
        w->hide();
    for (CSmallButton* key : m_softKeys)
        key->hide();
    for (QWidget* w : DgsWidgets())
        w->show();
    m_model->EnterDGSMode();
    DrawDgsPictures();
    m_dgsView = true;
    if (m_tick)
        m_tick->SetDgsViewOn(true);
    SetDgsInputsEnabled(true);
    update();
}

void CTorvoDlg::SetDgsInputsEnabled(bool on)
{
    m_dgsBlock->setEnabled(on);
    m_dgsBackwall->setEnabled(on);
    for (CParamControl* c : m_dgsControls)
        c->SetDisabled(on ? 0 : 1);
    m_dgsProbes->setEnabled(on);
    m_dgsDiameters->setEnabled(on);
    m_dgsModify->setEnabled(!on);
    m_dgsApply->setEnabled(!on);
    m_painter->Painter().SetEditLock(on ? 0 : 1);
}

void CTorvoDlg::DrawDgsPictures()
{
    if (!m_model)
        return;
    const torvo::DgsBlockCaption c = torvo::MakeDgsBlockCaption(
        m_model->Param(8)->GetValue(), m_model->GetDGSProbeCorrection(), torvo::LanguageDb().GetText(14, true));
    const QStringList block{QString::fromStdU16String(c.block), QString::fromStdU16String(c.variant),
                            QString::fromStdU16String(c.correction)};
    m_dgsBlock->SetBitmaps(ReferencePicture(block, 8, false, false), ReferencePicture(block, 8, true, false), 0,
                           qRgb(255, 255, 255));
    const QStringList backwall{Text(180)};
    m_dgsBackwall->SetBitmaps(ReferencePicture(backwall, 10, false, true),
                              ReferencePicture(backwall, 10, true, true), 0, qRgb(255, 255, 255));
}

void CTorvoDlg::OnDgsProbeSelected()
{
    if (!m_dgsView || !m_model)
        return;
    m_model->ApplyDGSProbe();
    DrawDgsPictures();
}

void CTorvoDlg::OnDgsDiameterSelected()
{
    if (m_dgsView && m_model)
        m_model->ApplyDGSDiameter();
}

void CTorvoDlg::OnDgsEquivalentReference()
{
    if (!m_dgsView || !m_model)
        return;
    if (m_model->ApplyReflectorGain(1) == 0) {
        ShowMessage(this, Text(75), Text(76), MB_OK | MB_ICONWARNING);
        return;
    }
    SetDgsInputsEnabled(false);
}

void CTorvoDlg::OnDgsBackwallReference()
{
    if (!m_dgsView || !m_model)
        return;
    if (m_model->ApplyReflectorGain(0) != 0)
        SetDgsInputsEnabled(false);
}

void CTorvoDlg::OnDgsModify()
{
    if (!m_dgsView || !m_model)
        return;
    m_model->ReleaseDGSCurve();
    SetDgsInputsEnabled(true);
    m_dgsControls[0]->SetHighlight(1);
}

void CTorvoDlg::OnDgsApply()
{
    if (!m_dgsView || !m_model)
        return;
    m_model->ApplyDGSCurve();
    m_dgsApply->setEnabled(false);
}

void CTorvoDlg::OnDgsClose()
{
    if (!m_dgsView)
        return;
    if (m_model)
        m_model->LeaveDGSMode();
    m_dgsView = false;
    if (m_tick)
        m_tick->SetDgsViewOn(false);
    for (QWidget* w : DgsWidgets())
        w->hide();
    for (QWidget* w : MeasuringWidgets())
        w->show();
    m_painter->Painter().SetEditLock(0);
    ShowSoftKeyPage(m_page);
    update();
}
