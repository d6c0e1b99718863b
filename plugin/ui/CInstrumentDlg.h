#pragma once
// The instrument-settings view of a viewed record: every setting drawn once, when the window
// opens, into one page in the manner of the instrument's own settings screen; painting copies it.
#include "plugin/InstrumentViewPage.h"
#include "plugin/InstrumentViewRecord.h"

#include <QDialog>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace torvo
{
class CSmallButton;
}
struct ReviewServices;

class CInstrumentDlg : public QDialog
{
    Q_OBJECT
  public:
    // The page is this wide unless its texts need more.
    static constexpr int kPageWidth = 500;

    CInstrumentDlg(const InstrumentViewRecord& record, bool imperial, const ReviewServices& services,
                   QWidget* parent = nullptr);

    // Draws the page for the record and returns it: 500 pixels wide or as wide as its columns
    // need, as high as its rows need.
    QImage RenderSettings();
    const QImage& Page() const { return m_page; }
    // The texts of the page that are not shown whole: running into another or over the frame.
    std::vector<QString> CutTexts() const;
    // The room between the bottom of the lowest text above the one drawn as `text` and its top;
    // -1 when `text` is not on the page.
    Q_INVOKABLE double GapAbove(const QString& text) const;
    torvo::CSmallButton* OkButton() const { return m_ok; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    InstrumentViewRecord m_record;
    bool m_imperial;
    const ReviewServices& m_services;
    QImage m_page;
    struct Placed {
        QRectF rect;
        QString text;
    };
    std::vector<Placed> m_placed; // every text drawn on the page, with its box
    torvo::CSmallButton* m_ok = nullptr;
};
