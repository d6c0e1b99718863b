#pragma once
// The classic panel's page selector: eight captions in two rows of four cells, one of them
// selected. Selecting a cell makes the current model show that page in the panel's five slot
// controls and tells the panel. Mouse only: the strip takes no keyboard input.
//
// Notices to the parent come through Message(code, wParam, lParam), synchronously:
// WM_MENU_CELL_SELECTED with wParam 0 and lParam 0 after every selection.
#include "screens/MenuStripLayout.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class IModelSource;
namespace torvo
{
class CLDBReader;
}

class CMenuControl : public QWidget
{
    Q_OBJECT
  public:
    // Selects cell 0 (without showing a page or telling anyone) and reads the captions from the
    // language database; they stay until the strip goes.
    // `models` (not owned) gives the current model.
    // The captions come from `language` at construction.
    CMenuControl(const IModelSource& models, const torvo::CLDBReader& language, QWidget* parent = nullptr);
    ~CMenuControl() override;

    // Selects `cell`, repaints at once, has the current model show page `cell` and tells the
    // parent, also when `cell` is already selected. A value outside 0..7 is ignored.
    void SetSelection(int cell);
    int GetSelection() const { return m_selected; }

    // State views.
    const QStringList& Captions() const { return m_captions; }
    const torvo::MenuCells& Cells() const { return m_cells; }
    // The picture last painted (null for an empty client).
    const QImage& Buffer() const { return m_buffer; }
    // The captions' font for the present height.
    QFont CaptionFont() const;
    // The last painting could not show every caption whole.
    bool TextCut() const { return m_textCut; }

  signals:
    void Message(uint32_t code, quintptr wParam, qintptr lParam);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // Makes the buffer and the cells for the present client size.
    void Rebuild();
    void PaintBuffer(bool show);

    const IModelSource& m_models;
    QStringList m_captions;
    bool m_textCut = false;
    torvo::MenuCells m_cells{};
    int m_selected = 0;
    QImage m_buffer;
};
