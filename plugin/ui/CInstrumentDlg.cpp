#include "plugin/ui/CInstrumentDlg.h"

#include "plugin/ui/ReviewServices.h"
#include "shell/controls/CSmallButton.h"
#include "shell/controls/ControlEnvironment.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace
{

constexpr int kTextOk = 5, kTextTitle = 188;
constexpr int kWorkHeight = 400;
const QColor kNavy(0, 0, 128);
// The page sits 5 pixels inside the client area; below it the OK button's band.
constexpr int kMargin = 5, kButtonBand = 45;

} // namespace

CInstrumentDlg::CInstrumentDlg(const InstrumentViewRecord& record, bool imperial,
                               const ReviewServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_record(record),
      m_imperial(imperial), m_services(services)
{
    setWindowTitle(m_services.Text(kTextTitle));
    QPalette p = palette();
    p.setColor(QPalette::Window, m_services.background);
    setPalette(p);
    setAutoFillBackground(true);

    m_page = RenderSettings();
    const int clientWidth = kPageWidth + 2 * kMargin;
    const int clientHeight = m_page.height() + kMargin + kButtonBand;
    setFixedSize(clientWidth, clientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(clientWidth / 2, clientHeight / 2));

    m_ok = new torvo::CSmallButton(this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setGeometry((clientWidth - 100) / 2, clientHeight - 5 - 35, 100, 35);
    m_ok->SetFontSize(12);
    m_ok->setText(m_services.Text(kTextOk));
    connect(m_ok, &torvo::CSmallButton::clicked, this, &QDialog::accept);
}

QImage CInstrumentDlg::RenderSettings()
{
    const QString face = m_services.Face(2);
    const QFont rowFont = controls::MakeFont(face, 8, 0);
    const QFont sectionFont = controls::MakeFont(face, 9, controls::kFontBold);
    const QFont titleFont = controls::MakeFont(face, 10, controls::kFontBold | controls::kFontUnderline);

    QImage work(kPageWidth, kWorkHeight, QImage::Format_RGB32);
    work.fill(Qt::white);
    QPainter p(&work);
    p.setPen(kNavy);
    p.drawRect(0, 0, kPageWidth - 1, kWorkHeight - 1);

    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRectF(1, 1, kPageWidth - 2, 40), Qt::AlignCenter, windowTitle());

    // Draws one text at (x, y) and gives the height it takes.
    const auto put = [&p](const QFont& font, double x, double y, const std::u16string& text) {
        p.setFont(font);
        const QString s = QString::fromStdU16String(text);
        p.drawText(QRectF(x, y, kPageWidth, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
        return controls::Metrics(font).height();
    };
    const auto column = [&](int x, double y, const std::vector<std::u16string>& rows) {
        for (const std::u16string& row : rows)
            y += put(rowFont, x, y, row);
        return y;
    };
    // Draws a section from y; gives where its left column ended.
    const auto section = [&](const InstrumentViewSection& s, double y) {
        y += put(sectionFont, s.leftX, y, s.title);
        column(s.rightX, y, s.right);
        return column(s.leftX, y, s.left);
    };

    const InstrumentViewPage page = BuildInstrumentViewPage(m_record, m_imperial, m_services.texts);
    double y = 50;
    for (size_t band = 0; band < page.size(); ++band) {
        const double end = section(page[band].first, y);
        section(page[band].second, y);
        // The next band starts under the left band's left column; from the third band on, 10 below.
        y = band == 0 ? end : end + 10;
    }
    // y now is 10 below where the last band's left column ended.
    const int height = std::min(kWorkHeight, static_cast<int>(std::lround(y)));
    p.end();

    QImage pageImage = work.copy(0, 0, kPageWidth, height);
    QPainter bottom(&pageImage);
    bottom.setPen(kNavy);
    bottom.drawLine(0, height - 1, kPageWidth - 1, height - 1);
    return pageImage;
}

void CInstrumentDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(kMargin, kMargin, m_page);
}
