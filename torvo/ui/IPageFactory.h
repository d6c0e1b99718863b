#pragma once
// Makes the window of a page. One factory makes every page, so replacing one page's class is
// local to it.
#include "shell/ui/CPageBase.h"

class IPageFactory
{
  public:
    virtual ~IPageFactory() = default;
    virtual CPageBase* CreatePage(const PageContext& context, QWidget* parent) = 0;
};
