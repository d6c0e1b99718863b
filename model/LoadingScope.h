#pragma once
// Sets the models' loading flag for its lifetime and restores the previous value, so nothing
// reaches the instrument or the remote peer while a model is built or a set-up is applied.
#include "model/ModelServices.h"

class LoadingScope
{
  public:
    explicit LoadingScope(ModelServices& services) : m_services(services), m_saved(services.Loading())
    {
        m_services.SetLoading(true);
    }
    ~LoadingScope() { m_services.SetLoading(m_saved); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

  private:
    ModelServices& m_services;
    bool m_saved;
};
