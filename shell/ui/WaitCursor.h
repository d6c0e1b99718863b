#pragma once
// The busy cursor for the length of a scope: shown when made, the previous cursor back when gone,
// however the scope is left.
#include <QApplication>

class WaitCursor
{
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
