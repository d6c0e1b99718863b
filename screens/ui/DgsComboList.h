#pragma once
// A drop-down list of the DGS view as the DGS data fills and reads it.
#include "model/IDgsList.h"

#include <QComboBox>
#include <QSignalBlocker>

class DgsComboList final : public IDgsList
{
  public:
    explicit DgsComboList(QComboBox* box) : m_box(box) {}

    // Filling and selecting from the DGS data is not an operator's choice: no change signal.
    void Clear() override
    {
        const QSignalBlocker quiet(m_box);
        m_box->clear();
    }
    void Add(const std::u16string& text) override
    {
        const QSignalBlocker quiet(m_box);
        m_box->addItem(QString::fromStdU16String(text));
    }
    void Select(int index) override
    {
        const QSignalBlocker quiet(m_box);
        m_box->setCurrentIndex(index);
    }
    int Selection() const override { return m_box->currentIndex(); }
    void SetDropHeight(int items) override { m_box->setMaxVisibleItems(items > 0 ? items : 1); }

  private:
    QComboBox* m_box;
};
