#pragma once
// The readout panel: six black cells in two columns of three showing the measured-value captions
// of one gate page. Drawn double-buffered: a picture of the empty cells made once per size, copied
// into a work picture on every redraw, the texts written over it, the result painted in one go.
#include "screens/MeasGridLayout.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>

namespace torvo
{

class CMeasGrid : public QWidget
{
    Q_OBJECT
  public:
    explicit CMeasGrid(QWidget* parent = nullptr);

    void SetModel(IMeasGridModel* model) { m_model = model; }

    void Show();
    void Hide();
    void Redraw();
    int NextPage();
    int GetPage() const { return m_page; }
    int IsShowingValues() const { return m_enabled && m_page >= 0 ? 1 : 0; }
    const QFont& GetFont() const { return m_font; }

    const MeasGridLayout& Layout() const { return m_layout; }
    // What the panel shows (or would show when visible).
    const QImage& WorkImage() const { return m_work; }

  protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

  private:
    bool GateOn(ParamId switchParam) const;

    IMeasGridModel* m_model = nullptr;
    MeasGridLayout m_layout;
    QImage m_background;
    QImage m_work;
    // What m_work shows, so that a redraw with nothing new repaints nothing.
    bool m_workValid = false;
    bool m_workHasTexts = false;
    std::array<QString, 6> m_workTexts;
    QFont m_font;
    bool m_enabled = false;
    int m_page = -1;
};

} // namespace torvo
