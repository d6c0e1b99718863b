/*
 * Builds the DGS view's widgets as hidden children of the host and turns the operator's clicks and
 * list choices into calls on the torvo::CDgsView controller. The controller answers through the
 * private IDgsViewView overrides at the end of the file, which enable or lock the inputs, draw the
 * reference buttons' faces and report errors. While a model is present, the constructor fills the
 * two lists from it and hands the four parameter controls to its binding. Detach() undoes that and
 * leaves the view with an empty model, so its model checks fail from then on.
 */
#include "screens/ui/CDgsViewControls.h"

#include "model/ModelBinding.h"
#include "model/ModelDgs.h"
#include "model/ui/CParamControl.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/DgsComboList.h"
#include "shell/CLDBReader.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/SharedCaptionSize.h"
#include "shell/ui/ShowMessage.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace
{

// Takes points and returns a bold font sized in pixels at 96 pixels per inch, with integer
// division: 8 points give 10 pixels and 10 points give 13.
QFont FaceFont(int points)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(points * 96 / 72);
    return font;
}

// A reference button's face: a sketch of the block (or the plate) above, its caption below, black
// on white (white is transparent on the button). `lines` are stacked, or with `oneLine` drawn
// side by side, the middle one lowered as a subscript.
QImage ReferencePicture(QSize size, const QStringList& lines, int points, bool disabled, bool plate,
                        bool oneLine)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled face has black text and a grey outline; an enabled face has navy text and a black
    // outline.
    const QColor ink = disabled ? QColor(0, 0, 0) : QColor(0, 0, 128);
    p.setPen(QPen(disabled ? QColor(128, 128, 128) : QColor(0, 0, 0), 2));
    const int w = size.width();
    // Height of the sketch band above the caption. Stacked captions always get 80 pixels; side by
    // side, the caption keeps the bottom 40 pixels. With the default 150x200 face this gives 80 or
    // 160.
    const int sketch = oneLine ? size.height() - 40 : 80;
    if (plate) {
        p.drawRect(w / 10, sketch / 2, w * 8 / 10, sketch / 3);
        p.drawRect(w * 2 / 5, sketch / 4, w / 5, sketch / 4);
    } else {
        // Block sketch, worked for w = 150 and sketch = 80: a rectangle at (20, 30) of 110x40 with
        // the upper half of an ellipse at (40, 10) of 70x60 over it. Qt gives the angles in
        // sixteenths of a degree, so 180 * 16 is a half turn.
        p.drawRect(w * 2 / 15, sketch * 3 / 8, w * 11 / 15, sketch / 2);
        p.drawArc(w * 4 / 15, sketch / 8, w * 7 / 15, sketch * 3 / 4, 0, 180 * 16);
    }
    const QFont font = FaceFont(points);
    p.setFont(font);
    p.setPen(ink);
    // The side-by-side path needs exactly three parts. Any other count, such as the single
    // back-wall caption, is joined with newlines and word-wrapped in the centre of the area below
    // the sketch.
    if (!oneLine || lines.size() != 3) {
        const QRect textArea(0, sketch, w, size.height() - sketch);
        p.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap, lines.join(QLatin1Char('\n')));
        return image;
    }
    // Side by side, centred as a whole, bottom-aligned; the index sits lower.
    const QFontMetrics metrics(font);
    const int widthA = metrics.horizontalAdvance(lines[0]);
    const int widthB = metrics.horizontalAdvance(lines[1]);
    const int total = widthA + widthB + metrics.horizontalAdvance(lines[2]);
    const int x0 = (w - total) / 2;
    const int top = sketch;
    const int flags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine;
    p.drawText(QRect(x0, top, w - x0, 27), flags, lines[0]);
    // The middle part's box is 30 pixels high against 27 for the others, and the text is
    // bottom-aligned, so it sits 3 pixels lower.
    p.drawText(QRect(x0 + widthA, top, w - x0 - widthA, 30), flags, lines[1]);
    p.drawText(QRect(x0 + widthA + widthB, top, w - x0 - widthA - widthB, 27), flags, lines[2]);
    return image;
}

} // namespace

CDgsViewControls::CDgsViewControls(QWidget& host, const DgsViewModel& model,
                                   torvo::AScanPainterWidget& painter, const Layout& layout,
                                   const torvo::CLDBReader& language)
    : m_host(host), m_model(model), m_painter(painter), m_layout(layout), m_language(language),
      m_controller(*this, [&language](int n) { return language.GetText(n, true); })
{
    // Hands the controller the model parts before any widget exists; the controller itself was
    // built with this object as its view and with a lookup of language texts.
    m_controller.Attach(model.dgs, model.params);
    // Makes one hidden bold heading label with the layout's pixel size and style sheet, captioned
    // with language text `text`.
    auto heading = [&](const QRect& r, int text) {
        auto* label = new QLabel(&host);
        label->setGeometry(r);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setBold(true);
        font.setPixelSize(layout.headingPixels);
        label->setFont(font);
        label->setStyleSheet(layout.headingStyle);
        label->setText(Text(text));
        label->hide();
        return label;
    };
    m_probeHeading = heading(layout.probeHeading, 152);
    m_probes = new QComboBox(&host);
    m_probes->setGeometry(layout.probes);
    m_diameterHeading = heading(layout.diameterHeading, 191);
    m_diameters = new QComboBox(&host);
    m_diameters->setGeometry(layout.diameters);
    for (QComboBox* box : {m_probes, m_diameters}) {
        QFont font = box->font();
        font.setPointSize(layout.listPoints);
        box->setFont(font);
        box->hide();
    }
    // The list adapters wrap the combo boxes; the model fills the boxes through them, never
    // through the boxes themselves.
    m_probeList = std::make_unique<DgsComboList>(m_probes);
    m_diameterList = std::make_unique<DgsComboList>(m_diameters);
    // The host is the connection context, so the connections go when the host does. They are made
    // before the lists are filled below, so an index change caused by the filling reaches the
    // controller as well.
    QObject::connect(m_probes, &QComboBox::currentIndexChanged, &host, [this] { OnProbeSelected(); });
    QObject::connect(m_diameters, &QComboBox::currentIndexChanged, &host, [this] { OnDiameterSelected(); });

    const int ids[4] = {1052, 1038, 1039, 1040};
    for (int i = 0; i < 4; ++i) {
        auto* control = new CParamControl(&host);
        control->Create(layout.controls[static_cast<size_t>(i)], ids[i]);
        // With a base, the four controls get consecutive slot ids: a base of 20 gives 20, 21, 22
        // and 23 in the order of `ids`.
        if (layout.controlSlotBase >= 0)
            control->SetSlot(5, layout.controlSlotBase + i);
        else
            control->SetSlot(5);
        control->hide();
        m_controls[static_cast<size_t>(i)] = control;
    }

    // Each entry points at the member that receives its button, so one loop can make all three
    // buttons.
    const struct {
        torvo::CSmallButton** button;
        int id, text;
    } small[] = {{&m_modify, 1045, 177}, {&m_apply, 1046, 178}, {&m_close, 1047, 179}};
    for (size_t i = 0; i < 3; ++i) {
        auto* b = new torvo::CSmallButton(&host);
        b->SetControlId(small[i].id);
        b->setGeometry(layout.buttons[i]);
        b->SetFontSize(layout.buttonPoints);
        b->setText(Text(small[i].text));
        b->hide();
        *small[i].button = b;
    }
    // Runs after all three buttons exist, so they share one caption size.
    controls::ShareCaptionSize({m_modify, m_apply, m_close});
    QObject::connect(m_modify, &torvo::CSmallButton::clicked, &host, [this] { OnModify(); });
    QObject::connect(m_apply, &torvo::CSmallButton::clicked, &host, [this] { OnApply(); });
    // "Close" reaches the screen only through Close(), which forwards it only while the view is
    // on.
    QObject::connect(m_close, &torvo::CSmallButton::clicked, &host, [this] { Close(); });

    m_block = new CLargeButton(&host);
    m_block->SetControlId(1000);
    m_block->setGeometry(layout.block);
    m_backwall = new CLargeButton(&host);
    m_backwall->SetControlId(1001);
    m_backwall->setGeometry(layout.backwall);
    for (CLargeButton* b : {m_block, m_backwall})
        b->hide();
    QObject::connect(m_block, &CLargeButton::clicked, &host, [this] { OnEquivalentReference(); });
    QObject::connect(m_backwall, &CLargeButton::clicked, &host, [this] { OnBackwallReference(); });

    // Without a DGS model the lists stay empty and the controls are not handed to any binding.
    if (m_model.dgs) {
        m_model.dgs->FillDGSCombos(m_probeList.get(), m_diameterList.get());
        m_diameterList->SetDropHeight(16);
        // Dedicated slot i gets the control in position i of `ids`.
        for (int i = 0; i < 4; ++i)
            m_model.binding->SetDedicatedControl(m_controls[static_cast<size_t>(i)], i);
    }
}

CDgsViewControls::~CDgsViewControls() = default;

QString CDgsViewControls::Text(int n) const
{
    return QString::fromStdU16String(m_language.GetText(n, true));
}

void CDgsViewControls::Detach(bool unbind)
{
    // Unbinding touches the model, so it happens only when asked for. When the model may already
    // be gone, the controls only release their parameters.
    if (m_model.dgs && unbind) {
        for (int i = 0; i < 4; ++i)
            m_model.binding->SetDedicatedControl(nullptr, i);
        m_model.dgs->FillDGSCombos(nullptr, nullptr);
    }
    for (CParamControl* c : m_controls)
        c->ReleaseParam();
    // Clears all three pointers, so a second Detach() unbinds nothing.
    m_model = {};
    m_controller.Detach();
}

QList<QWidget*> CDgsViewControls::Widgets() const
{
    // Thirteen widgets: the nine named ones followed by the four parameter controls.
    QList<QWidget*> widgets{m_probeHeading, m_probes, m_diameterHeading, m_diameters, m_modify,
                            m_apply,        m_close,  m_block,           m_backwall};
    for (CParamControl* c : m_controls)
        widgets.append(c);
    return widgets;
}

void CDgsViewControls::Show(bool on)
{
    for (QWidget* w : Widgets())
        w->setVisible(on);
}

void CDgsViewControls::Enter()
{
    m_controller.Enter();
}

void CDgsViewControls::Leave()
{
    m_controller.Leave();
}

void CDgsViewControls::Close()
{
    // Does nothing while the view is off or the screen has set no handler.
    if (m_controller.On() && onClose)
        onClose();
}

// The inputs and the two command buttons are mutually exclusive. Enabling the inputs disables
// "Modify" and "Apply", and disabling them sets the painter's edit lock.
void CDgsViewControls::SetInputsEnabled(bool on)
{
    m_block->setEnabled(on);
    m_backwall->setEnabled(on);
    for (CParamControl* c : m_controls)
        c->SetDisabled(on ? 0 : 1);
    m_probes->setEnabled(on);
    m_diameters->setEnabled(on);
    m_modify->setEnabled(!on);
    m_apply->setEnabled(!on);
    m_painter.Painter().SetEditLock(on ? 0 : 1);
    // The screen's hook runs last, so its own lock rule can override what was just set.
    if (onInputsChanged)
        onInputsChanged();
}

void CDgsViewControls::SetApplyEnabled(bool on)
{
    m_apply->setEnabled(on);
}

void CDgsViewControls::HighlightFirstControl()
{
    m_controls[0]->SetHighlight(1);
}

void CDgsViewControls::ReleaseGainLock()
{
    // Clears the painter's edit lock whatever state the inputs are in.
    m_painter.Painter().SetEditLock(0);
}

void CDgsViewControls::ShowReferenceError()
{
    ShowMessage(&m_host, Text(75), Text(76), MB_OK | MB_ICONWARNING);
}

void CDgsViewControls::DrawPictures(const torvo::DgsBlockCaption& c)
{
    // The block caption has three parts in the order block, variant, correction. With a one-line
    // layout the middle part becomes the lowered index.
    const QStringList block{QString::fromStdU16String(c.block), QString::fromStdU16String(c.variant),
                            QString::fromStdU16String(c.correction)};
    const QSize size = m_layout.picture;
    const bool oneLine = m_layout.captionInOneLine;
    // Each button gets an enabled and a disabled face; the block is drawn at 8 points. The back
    // wall has a one-part caption drawn at 10 points, so it is always stacked; with a one-line
    // layout only its sketch band grows.
    m_block->SetBitmaps(ReferencePicture(size, block, 8, false, false, oneLine),
                        ReferencePicture(size, block, 8, true, false, oneLine), 0, qRgb(255, 255, 255));
    const QStringList backwall{Text(180)};
    m_backwall->SetBitmaps(ReferencePicture(size, backwall, 10, false, true, oneLine),
                           ReferencePicture(size, backwall, 10, true, true, oneLine), 0, qRgb(255, 255, 255));
}
