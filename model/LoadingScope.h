#pragma once
#include "model/ModelGlobals.h"

// Sets LoadingFlag for its lifetime and restores the previous value, so nothing reaches the
// instrument or the remote peer while a model is built or a set-up is applied.
class LoadingScope
{
  public:
    LoadingScope() : m_saved(torvo::LoadingFlag) { torvo::LoadingFlag = true; }
    ~LoadingScope() { torvo::LoadingFlag = m_saved; }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

  private:
    bool m_saved;
};
