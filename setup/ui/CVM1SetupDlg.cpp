#include "setup/ui/CVM1SetupDlg.h"

#include "setup/PayloadNames.h"
#include "setup/SetupSession.h"
#include "shell/ui/ControlEnvironment.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace torvo::setup
{

namespace
{

constexpr QColor kNavy(0, 0, 128);
constexpr QColor kBand(228, 240, 255);
constexpr int kInstallId = 1000;
constexpr int kExitId = 2;

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

CVM1SetupDlg::CVM1SetupDlg(SetupSession& session, ICommandRunner& runner, QWidget* parent)
    : QDialog(parent), m_session(session), m_runner(runner)
{
    // A caption and a frame, no system menu; the Esc key still ends the window as Exit does.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, kNavy);
    setPalette(palette);

    m_logo = new QLabel(this);
    m_state = new QLabel(this);
    m_step = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_errors = new QPlainTextEdit(this);
    m_install = new CInstallerButton(this);
    m_exit = new CInstallerButton(this);
    m_install->SetControlId(kInstallId);
    const SetupTexts& say = m_session.Texts();
    m_install->setText(Text(say("Install")));
    m_exit->SetControlId(kExitId);
    m_exit->setText(Text(say("Exit")));
    connect(m_install, &CInstallerButton::clicked, this, &CVM1SetupDlg::OnInstall);
    connect(m_exit, &CInstallerButton::clicked, this, &QDialog::reject);

    const QFont font = controls::MakeFont(QString(), 10.0f, controls::kFontBold);
    for (QLabel* label : {m_state, m_step}) {
        label->setFont(font);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_state->setWordWrap(true);
    m_progress->setTextVisible(false);
    m_errors->setReadOnly(true);
    m_errors->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // long paths wrap too
    m_errors->setFrameShape(QFrame::NoFrame);
    QPalette errorPalette = m_errors->palette();
    errorPalette.setColor(QPalette::Text, kNavy);
    errorPalette.setColor(QPalette::Base, Qt::white);
    m_errors->setPalette(errorPalette);
    m_step->hide();
    m_progress->hide();
    m_errors->hide();

    LayoutControls();
    setWindowIcon(QIcon(QStringLiteral(":/setup/setup-icon.png")));

    // The picture's line under the name is text too: German has a picture of its own.
    QPixmap logo;
    if (say.Language() == SetupLanguage::German)
        logo.load(Text((m_session.UnpackFolder() / kGermanLogoName).string()));
    if (logo.isNull())
        logo.load(Text((m_session.UnpackFolder() / kLogoName).string()));
    if (!logo.isNull())
        m_logo->setPixmap(logo);
    const QString caption = Text(m_session.SetupCaption());
    setWindowTitle(caption);
    m_state->setText(Text(
        say("Welcome to {1}\nIn order to continue click on Install button", {m_session.SetupCaption()})));
    m_progress->setRange(0, std::min(m_session.ProgressRange(), 0xFFFF));
    m_progress->setValue(0);
}

CVM1SetupDlg::~CVM1SetupDlg() = default;

void CVM1SetupDlg::LayoutControls()
{
    setFixedSize(kWidth, m_height);
    const int h = kLogoHeight, w = kWidth, b = m_height, c = kWidth / 2;
    m_logo->setGeometry(0, 0, kLogoWidth, kLogoHeight);
    m_state->setGeometry(20, h + 20, w - 40, 40);
    m_step->setGeometry(30, h + 80, w - 60, 20);
    m_progress->setGeometry(30, h + 100, w - 60, 20);
    // The error list takes the place of the step and the progress bar once the install is over.
    m_errors->setGeometry(20, h + 60, w - 40, b - kBandHeight - h - 66);
    m_install->setGeometry(c - 170, b - 45, 120, 35);
    m_exit->setGeometry(c + 50, b - 45, 120, 35);
}

void CVM1SetupDlg::FitResultList()
{
    // The window grows until the list shows all of it: its last lines say where the programs went
    // and how to remove them. Only a list taller than a screen is left to scroll.
    // Laid out line by line as the list lays out its text, wrapping the same way.
    const qreal margin = m_errors->document()->documentMargin();
    const qreal width = m_errors->width() - 2 * m_errors->frameWidth() - 2 * margin;
    QTextOption option;
    option.setWrapMode(m_errors->wordWrapMode());
    qreal height = 2 * margin + 2 * m_errors->frameWidth();
    for (const QString& text : m_errors->toPlainText().split(QLatin1Char('\n'))) {
        QTextLayout layout(text, m_errors->font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
    }
    const int needed = int(std::ceil(height)) + 2;
    const int grow = std::min(needed - m_errors->height(), kMaxHeight - m_height);
    if (grow > 0) {
        m_height += grow;
        LayoutControls();
    }
    // The list's own layout has the last word: lines it still hides (a word wrapped a little
    // sooner than measured) are added too.
    const int lineHeight = m_errors->fontMetrics().lineSpacing();
    for (int hidden = m_errors->verticalScrollBar()->maximum(); hidden > 0 && m_height < kMaxHeight;
         hidden = m_errors->verticalScrollBar()->maximum()) {
        m_height = std::min(m_height + hidden * lineHeight, kMaxHeight);
        LayoutControls();
    }
}

void CVM1SetupDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(0, height() - kBandHeight, width(), kBandHeight, kBand);
}

void CVM1SetupDlg::ShowNow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CVM1SetupDlg::ShowStep(const std::string& text)
{
    m_exit->setEnabled(false); // the install has its turn: it is never cut off half-way
    m_step->setText(Text(text));
    ShowNow();
}

void CVM1SetupDlg::StepProgress()
{
    m_progress->setValue(std::min(m_progress->value() + 1, m_progress->maximum()));
    ShowNow();
}

bool CVM1SetupDlg::AskYesNo(const std::string& caption, const std::string& text)
{
    return QMessageBox::question(this, Text(caption), Text(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void CVM1SetupDlg::ShowExclamation(const std::string& caption, const std::string& text)
{
    QMessageBox::warning(this, Text(caption), Text(text), QMessageBox::Ok);
}

bool CVM1SetupDlg::KeepWaiting(const std::string& text)
{
    // Another run may take long, or never end: while nothing is installed yet the operator can
    // leave with Exit, Esc or the window's close button.
    m_step->setText(Text(text));
    m_exit->setEnabled(true);
    QCoreApplication::processEvents();
    return !m_closeWhenDone;
}

void CVM1SetupDlg::OnInstall()
{
    m_installing = true;
    const SetupTexts& say = m_session.Texts();
    m_state->setText(Text(say("Installation in progress...")));
    m_install->setEnabled(false);
    m_exit->setEnabled(false);
    m_step->setText(Text(say("Uninstalling previous versions...")));
    m_step->show();
    m_progress->setValue(0);
    m_progress->show();
    ShowNow();

    const InstallOutcome outcome = m_session.Install(*this, m_runner);
    m_installing = false;
    m_status = outcome.status;
    if (outcome.status == InstallOutcome::Stopped) {
        reject();
        return;
    }
    m_exit->setEnabled(true);
    m_exit->setFocus(); // the one button left; Install had the focus until it was disabled
    m_step->hide();
    m_progress->hide();
    QStringList lines;
    for (const std::string& error : outcome.errors)
        lines << Text(error);
    for (const std::string& note : outcome.notes)
        lines << Text(note);
    for (const std::string& line : outcome.where)
        lines << Text(line);
    m_state->setText(
        Text(OutcomeHeadline(outcome.status, say)) +
        (outcome.status == InstallOutcome::InstalledWithErrors ? QStringLiteral(":") : QString()));
    if (!lines.isEmpty()) {
        m_errors->setPlainText(lines.join(QLatin1Char('\n')));
        FitResultList();
        m_errors->show();
    }
    if (m_closeWhenDone)
        reject();
}

void CVM1SetupDlg::RequestClose()
{
    reject();
}

void CVM1SetupDlg::reject()
{
    // An install is never cut off half-way: what it copied and what its record says must match.
    if (m_installing)
        m_closeWhenDone = true;
    else
        QDialog::reject();
}

} // namespace torvo::setup
