#pragma once
// The operating program's page factory: the class of each page by its mode, and what some pages
// need from the program beyond the page context.
#include "shell/app/pages/RealTimeLoggerDialog.h"
#include "shell/app/ui/IPageFactory.h"

class CPageFactory final : public IPageFactory
{
  public:
    // `realTimeLogger` goes to the miscellaneous page; empty: the program has no logger dialog.
    explicit CPageFactory(RealTimeLoggerDialogRunner realTimeLogger = {});

    CPageBase* CreatePage(const PageContext& context, QWidget* parent) override;

  private:
    RealTimeLoggerDialogRunner m_realTimeLogger;
};
