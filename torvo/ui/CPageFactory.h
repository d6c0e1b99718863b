#pragma once
// The operating program's page factory: the class of each page by its mode, and what some pages
// need from the program beyond the page context.
#include "torvo/ui/IPageFactory.h"
#include "torvo/ui/pages/RealTimeLoggerDialog.h"

struct AppSettings;
class IModelSource;

class CPageFactory final : public IPageFactory
{
  public:
    // `flags`: the program's options, for the pages that change them. `models` (not owned) gives the
    // screens and the flaw set-up pages their model. `realTimeLogger` goes to the miscellaneous
    // page; empty: the program has no logger dialog.
    CPageFactory(AppSettings& flags, const IModelSource& models,
                 RealTimeLoggerDialogRunner realTimeLogger = {});

    CPageBase* CreatePage(const PageContext& context, QWidget* parent) override;

  private:
    AppSettings& m_flags;
    const IModelSource& m_models;
    RealTimeLoggerDialogRunner m_realTimeLogger;
};
