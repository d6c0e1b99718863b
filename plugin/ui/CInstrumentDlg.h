#pragma once
// The instrument-settings view of a viewed record: every setting drawn once, when the window
// opens, into one page in the manner of the instrument's own settings screen; painting copies it.
#include "plugin/InstrumentViewPage.h"
#include "plugin/InstrumentViewRecord.h"

#include <QDialog>
#include <QImage>

namespace torvo
{
class CSmallButton;
}
struct ReviewServices;

class CInstrumentDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kPageWidth = 500;

    CInstrumentDlg(const InstrumentViewRecord& record, bool imperial, const ReviewServices& services,
                   QWidget* parent = nullptr);

    // Draws the page for the record and returns it: 500 pixels wide, as high as its rows need.
    QImage RenderSettings();
    const QImage& Page() const { return m_page; }
    torvo::CSmallButton* OkButton() const { return m_ok; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    InstrumentViewRecord m_record;
    bool m_imperial;
    const ReviewServices& m_services;
    QImage m_page;
    torvo::CSmallButton* m_ok = nullptr;
};
