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
    // Another install or removal of this user runs: called about ten times a second until it ends,
    // with the text that says so. False stops waiting, and nothing is installed.
    virtual bool KeepWaiting(const std::string& text)
    {
        ShowStep(text);
        return true;
    }
};

} // namespace torvo::setup
