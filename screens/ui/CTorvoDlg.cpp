#include "screens/ui/CTorvoDlg.h"

namespace {

using Exit = CStandInPage::Exit;
using Instrument = CStandInPage::Instrument;

const char* ScreenName(const PageFields& f) {
  static const char* const names[3][2] = {{"Flaw detection", "Flaw detection"},
                                          {"Thickness calibration", "Thickness measurement"},
                                          {"Corrosion calibration", "Corrosion measurement"}};
  const int family = f.screenFamily >= 0 && f.screenFamily <= 2 ? f.screenFamily : 0;
  return names[family][f.screenStage == 1 ? 1 : 0];
}

std::vector<Exit> ScreenExits(const PageFields& f) {
  if (f.screenFamily == 0)
    return {{1, 0, "Start page", Instrument::AsItIs, 0},
            {2, 0, "Miscellaneous", Instrument::AsItIs, 0},
            {3, 0, "Classic panel", Instrument::AsItIs, 0}};
  return {{1, 8, "Back", Instrument::AsItIs, 0}};
}

} // namespace

CTorvoDlg::CTorvoDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 0, ScreenName(context.fields), ScreenExits(context.fields)) {}
