#pragma once
// The family set-ups kept on the PC for an instrument that did not take them, as a page that erases
// the instrument's family set-ups (a new measurement unit does) tells them: a kept set-up whose
// family file that instrument held can never go to it afterwards. Other instruments of the same
// identity are no reason to drop a kept set-up; this is.
class IKeptSetups
{
  public:
    virtual ~IKeptSetups() = default;
    // Before the change: notes the kept set-ups over the family files the instrument open now holds.
    virtual void BeforeFamilySetupsErased() = 0;
    // The change is decided: those noted are set aside; the operator is told on the next page.
    virtual void FamilySetupsErased() = 0;
};
