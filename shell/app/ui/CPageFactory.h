#pragma once
// The operating program's page factory: the class of each page by its mode, and what some pages
// need from the program beyond the page context.
#include "shell/app/pages/RealTimeLoggerDialog.h"
#include "shell/app/ui/IPageFactory.h"

struct AppSettings;

class CPageFactory final : public IPageFactory
{
  public:
    // `flags`: the program's options, for the pages that change them. `realTimeLogger` goes to the
    // miscellaneous page; empty: the program has no logger dialog.
    explicit CPageFactory(AppSettings& flags, RealTimeLoggerDialogRunner realTimeLogger = {});

    CPageBase* CreatePage(const PageContext& context, QWidget* parent) override;

  private:
    AppSettings& m_flags;
    RealTimeLoggerDialogRunner m_realTimeLogger;
};
