#pragma once
// What the install shows and asks while it runs: the installer's window, or the terminal when it
// runs unattended.
#include <string>

namespace torvo::setup
{

class ISetupObserver
{
  public:
    virtual ~ISetupObserver() = default;
    // The current step ("Copying new files...").
    virtual void ShowStep(const std::string& text) = 0;
    // One more unit of the progress range.
    virtual void StepProgress() = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
    // A warning the operator acknowledges.
    virtual void ShowExclamation(const std::string& caption, const std::string& text) = 0;
};

} // namespace torvo::setup
