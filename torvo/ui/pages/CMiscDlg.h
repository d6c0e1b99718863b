#pragma once
// The miscellaneous page of flaw detection: probe geometry, X value, the display-delay option, the
// real-time logger (hardware variant 1 only, which gets an 800 x 600 page) and back to the screen.
#include "torvo/ui/pages/CMenuPage.h"
#include "torvo/ui/pages/RealTimeLoggerDialog.h"

class CLargeButton;

class CMiscDlg : public CMenuPage
{
    Q_OBJECT
  public:
    // `realTimeLogger` runs the logger dialog; empty when the program has none.
    CMiscDlg(const PageContext& context, QWidget* parent, RealTimeLoggerDialogRunner realTimeLogger = {});

    QSize ClientSize() const override { return m_large ? QSize(800, 600) : QSize(640, 480); }

    CLargeButton* GeometryButton() const { return m_geometry; }
    CLargeButton* XValueButton() const { return m_xValue; }
    CLargeButton* BackButton() const { return m_back; }
    CLargeButton* DisplayDelayButton() const { return m_displayDelay; }
    CLargeButton* RealTimeLoggerButton() const { return m_logger; }

    void OnGeometry();
    void OnXValue();
    void OnDisplayDelay();
    void OnBack();
    void OnRealTimeLogger();

  private:
    void LayoutPage();

    int m_filterFlag = 1;
    CLargeButton* m_geometry = nullptr;
    CLargeButton* m_xValue = nullptr;
    CLargeButton* m_back = nullptr;
    CLargeButton* m_displayDelay = nullptr;
    CLargeButton* m_logger = nullptr;
    bool m_large = false;
    RealTimeLoggerDialogRunner m_realTimeLogger;
};
