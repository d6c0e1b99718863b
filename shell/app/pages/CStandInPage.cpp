/*
 * Builds a black page with a centred title and one button per exit, labelled F1, F2 and so on in
 * order. A click and the matching function key both go to TakeExit. It carries out the exit's
 * instrument action and then calls Leave with Group() and the chosen item. While the instrument is
 * being opened, the page is disabled and gives up the keypad, so no second exit can start. On
 * failure, Restore hands both back.
 */
#include "shell/app/pages/CStandInPage.h"

#include "shell/base/IInstrumentAccess.h"
#include "shell/base/KeypadKey.h"
#include "shell/controls/KeypadEventFilter.h"
#include "shell/controls/ShowMessage.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CStandInPage::CStandInPage(const PageContext& context, QWidget* parent, int textNumber, const char* name,
                           std::vector<Exit> exits)
    : CPageBase(context, parent), m_exits(std::move(exits))
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(12);
    auto* title = new QLabel(LanguageText(textNumber, QString::fromUtf8(name)), this);
    title->setObjectName(QStringLiteral("pageName"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(28);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch();
    // Button i carries the label F(i+1), the same index OnKeypadKey computes from the key.
    for (size_t i = 0; i < m_exits.size(); ++i) {
        const Exit& exit = m_exits[i];
        auto* button = new QPushButton(QStringLiteral("F%1  ").arg(i + 1) +
                                           LanguageText(exit.textNumber, QString::fromUtf8(exit.caption)),
                                       this);
        button->setMinimumHeight(40);
        // The buttons never take focus. Keys reach the page through SetKeypadTarget, not through a
        // focused button.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, i] { TakeExit(i); });
        layout->addWidget(button);
        m_buttons.push_back(button);
    }
    layout->addStretch();
}

void CStandInPage::showEvent(QShowEvent* e)
{
    CPageBase::showEvent(e);
    // Each time the page is shown it takes the keypad again, since an exit gives it up.
    SetKeypadTarget(this);
}

void CStandInPage::OnKeypadKey(int key)
{
    // The page is disabled while OpenForNextPage runs, so keys pressed then are ignored.
    if (!isEnabled())
        return;
    // The key's offset from KeyF1 is the exit index. F3 gives 2, which is taken only when there
    // are at least three exits.
    if (key >= KeyF1 && key <= KeyF12 && size_t(key - KeyF1) < m_exits.size())
        TakeExit(size_t(key - KeyF1));
}

void CStandInPage::Restore()
{
    SetKeypadTarget(this);
    setEnabled(true);
}

bool CStandInPage::OpenForNextPage()
{
    // The page gives up the keypad and is disabled before the attempt, so nothing starts another
    // exit while the error boxes are up.
    SetKeypadTarget(nullptr);
    setEnabled(false);
    IInstrumentAccess* instrument = m_context.instrument;
    // A missing access object and finding no device both get the same message.
    if (!instrument || instrument->EnumerateDevices() < 1) {
        ShowMessage(this, LanguageText(235, "There are no devices connected to your computer"), CaptionText(),
                    MB_OK | MB_ICONERROR);
        Restore();
        return false;
    }
    // Only a result of exactly 1 counts as opened.
    if (instrument->OpenDevice(0) != 1) {
        ShowMessage(this, LanguageText(234, "USB Connection Failed!"), CaptionText(), MB_OK | MB_ICONERROR);
        Restore();
        return false;
    }
    return true;
}

void CStandInPage::TakeExit(size_t index)
{
    // The public entry point repeats the range and enabled checks, because it is reachable without
    // a key or button.
    if (index >= m_exits.size() || !isEnabled())
        return;
    const Exit& exit = m_exits[index];
    IInstrumentAccess* instrument = m_context.instrument;
    int item = exit.item;
    switch (exit.instrument) {
    case Instrument::AsItIs:
        break;
    case Instrument::Open:
        if (!OpenForNextPage())
            return;
        break;
    case Instrument::TryOpen:
        // TryOpen shows no message. A failed find or open only switches the item to otherItem.
        if (!instrument || instrument->EnumerateDevices() < 1 || instrument->OpenDevice(0) != 1)
            item = exit.otherItem;
        break;
    case Instrument::Close:
        if (instrument)
            instrument->CloseDevice();
        break;
    }
    // The keypad is released before leaving, so this page takes no more keys after the exit.
    SetKeypadTarget(nullptr);
    Leave(Group(), item);
}
