#include "plugin/ui/CInstrumentDlg.h"

#include "plugin/ui/ReviewServices.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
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
    // A caption with only a close box (which closes like OK): with a caption alone, the window
    // system is left to decorate the window and gives it buttons to minimise and maximise it.
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_record(record), m_imperial(imperial), m_services(services)
{
    setWindowTitle(m_services.Text(kTextTitle));
    QPalette p = palette();
    p.setColor(QPalette::Window, m_services.background);
    setPalette(p);
    setAutoFillBackground(true);

    m_page = RenderSettings();
    const int clientWidth = m_page.width() + 2 * kMargin;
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

namespace
{

// Room between a column's widest text and the next column.
constexpr double kColumnGap = 12;

// The x of the four sub-columns and the page's width: each column at least where the page puts it
// and clear of the widest text of the one before it, in every band; the page as wide as its
// columns need.
struct ColumnPlan {
    double x[4];
    int width;
};

ColumnPlan PlanColumns(const InstrumentViewPage& page, const QFontMetricsF& rows, const QFontMetricsF& titles,
                       int nominalWidth)
{
    double widest[4] = {0, 0, 0, 0}, titleLeft = 0, titleRight = 0;
    const auto widestOf = [&rows](const std::vector<std::u16string>& texts, double& w) {
        for (const std::u16string& t : texts)
            w = std::max(w, rows.horizontalAdvance(QString::fromStdU16String(t)));
    };
    for (const InstrumentViewBand& band : page) {
        widestOf(band.first.left, widest[0]);
        widestOf(band.first.right, widest[1]);
        widestOf(band.second.left, widest[2]);
        widestOf(band.second.right, widest[3]);
        titleLeft =
            std::max(titleLeft, titles.horizontalAdvance(QString::fromStdU16String(band.first.title)));
        titleRight =
            std::max(titleRight, titles.horizontalAdvance(QString::fromStdU16String(band.second.title)));
    }
    const InstrumentViewBand& first = page[0];
    ColumnPlan plan{};
    plan.x[0] = first.first.leftX;
    plan.x[1] = std::max<double>(first.first.rightX, plan.x[0] + widest[0] + kColumnGap);
    plan.x[2] = std::max(
        {double(first.second.leftX), plan.x[1] + widest[1] + kColumnGap, plan.x[0] + titleLeft + kColumnGap});
    plan.x[3] = std::max<double>(first.second.rightX, plan.x[2] + widest[2] + kColumnGap);
    const double right = std::max(plan.x[3] + widest[3], plan.x[2] + titleRight) + plan.x[0];
    plan.width = std::max(nominalWidth, int(std::ceil(right)));
    for (double& x : plan.x)
        x = std::ceil(x);
    return plan;
}

} // namespace

QImage CInstrumentDlg::RenderSettings()
{
    const QString face = m_services.Face(2);
    const QFont rowFont = controls::MakeFont(face, 8, 0);
    const QFont sectionFont = controls::MakeFont(face, 9, controls::kFontBold);
    const QFont titleFont = controls::MakeFont(face, 10, controls::kFontBold | controls::kFontUnderline);

    const InstrumentViewPage page = BuildInstrumentViewPage(m_record, m_imperial, m_services.texts);
    const ColumnPlan plan =
        PlanColumns(page, controls::Metrics(rowFont), controls::Metrics(sectionFont), kPageWidth);
    const int width = plan.width;
    m_placed.clear();

    QImage work(width, kWorkHeight, QImage::Format_RGB32);
    work.fill(Qt::white);
    QPainter p(&work);
    p.setPen(kNavy);
    p.drawRect(0, 0, width - 1, kWorkHeight - 1);

    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRectF(1, 1, width - 2, 40), Qt::AlignCenter, windowTitle());

    // Draws one text at (x, y) and gives the height it takes.
    const auto put = [&](const QFont& font, double x, double y, const std::u16string& text) {
        p.setFont(font);
        const QString s = QString::fromStdU16String(text);
        p.drawText(QRectF(x, y, width, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
        const QFontMetricsF metrics = controls::Metrics(font);
        m_placed.push_back({QRectF(x, y, metrics.horizontalAdvance(s), metrics.height()), s});
        return metrics.height();
    };
    const auto column = [&](double x, double y, const std::vector<std::u16string>& rows) {
        for (const std::u16string& row : rows)
            y += put(rowFont, x, y, row);
        return y;
    };
    // Draws a section from y with its columns at x[0] and x[1]; gives where its left column ended.
    const auto section = [&](const InstrumentViewSection& s, const double* x, double y) {
        y += put(sectionFont, x[0], y, s.title);
        column(x[1], y, s.right);
        return column(x[0], y, s.left);
    };

    double y = 50;
    for (size_t band = 0; band < page.size(); ++band) {
        const double end = section(page[band].first, &plan.x[0], y);
        section(page[band].second, &plan.x[2], y);
        // The next band starts 10 below the left band's left column, so that no section title
        // sits on the rows above it.
        y = end + 10;
    }
    // y now is 10 below where the last band's left column ended.
    const int height = std::min(kWorkHeight, static_cast<int>(std::lround(y)));
    p.end();

    QImage pageImage = work.copy(0, 0, width, height);
    QPainter bottom(&pageImage);
    bottom.setPen(kNavy);
    bottom.drawLine(0, height - 1, width - 1, height - 1);
    return pageImage;
}

double CInstrumentDlg::GapAbove(const QString& text) const
{
    const auto it =
        std::find_if(m_placed.begin(), m_placed.end(), [&](const Placed& p) { return p.text == text; });
    if (it == m_placed.end())
        return -1;
    double above = 0;
    for (const Placed& p : m_placed)
        if (p.rect.top() < it->rect.top())
            above = std::max(above, p.rect.bottom());
    return it->rect.top() - above;
}

std::vector<QString> CInstrumentDlg::CutTexts() const
{
    std::vector<QString> cut;
    // Inside the frame, and clear of every other text (rounding may let neighbours touch).
    const QRectF inside(1, 1, m_page.width() - 2, m_page.height() - 2);
    for (size_t i = 0; i < m_placed.size(); ++i) {
        const QRectF shown = m_placed[i].rect.adjusted(0.5, 0.5, -0.5, -0.5);
        bool whole = inside.contains(shown);
        for (size_t j = 0; whole && j < m_placed.size(); ++j)
            whole = i == j || !shown.intersects(m_placed[j].rect.adjusted(0.5, 0.5, -0.5, -0.5));
        if (!whole)
            cut.push_back(m_placed[i].text);
    }
    return cut;
}

void CInstrumentDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(kMargin, kMargin, m_page);
}

void CInstrumentDlg::keyPressEvent(QKeyEvent* event)
{
    // OK is the view's only button, but not a push button that a dialog presses on Enter: either
    // Enter key closes the view as a click on OK does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
